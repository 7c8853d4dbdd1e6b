// Table descriptions: the form the writer chooses, its exact bits, and the reader's checks.
#include "entropy/table_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entropy/huffman_code.h"
#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "memory_streams.h"

namespace kavsol {
namespace {

// Expected bits are grouped with blanks for reading, while the writer's come back unbroken, so the
// blanks go before the two are compared.
std::string Without(const std::string& text, char c) {
  std::string out;
  for (char x : text) {
    if (x != c) out += x;
  }
  return out;
}

std::vector<uint16_t> Lengths(const HuffmanCode& code, uint16_t n) {
  return std::vector<uint16_t>(code.CodeLengths.begin(), code.CodeLengths.begin() + n);
}

struct WriteCase {
  const char* name;
  std::vector<uint16_t> previous;  // missing entries: 0; empty: the fresh code's
  std::vector<int32_t> frequencies;
  std::string bits;                 // blanks only for reading
  std::vector<uint16_t> described;  // the lengths afterwards
};

std::vector<int32_t> Frequencies18(std::vector<int32_t> head) {
  head.resize(18, 0);
  return head;
}

TEST(WriteTableDescription, WritesTheCheapestFormBitForBit) {
  // A leading 1 is followed by a set number in 8 bits; 00 starts the explicit list and 01 the
  // differences. In the first case 00001 is the longest length in 5 bits, then 1 says that length
  // 1 is used and the next 1 stands for two symbols. Symbols are given as gaps from the one
  // before, starting at -1: 00 1 is gap 2 (symbol 1) and 01 001 is gap 4 (symbol 5).
  const WriteCase cases[] = {
      {"explicit list of two one-bit codes",
       {},
       Frequencies18({0, 1000, 0, 0, 0, 3}),
       "0 0 00001 1 1 00 1 01 001",
       {0, 1, 0, 0, 0, 1}},
      {"set 12",
       {},
       Frequencies18({10, 1, 1, 5, 5, 0, 3}),
       "1 00001100",
       {2, 2, 3, 3, 4, 5, 5, 6, 6, 6, 6, 6, 5, 7, 8, 8}},
      {"differences to the previous lengths",
       {2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 6},
       Frequencies18({100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 1}),
       "0 1 0011 01010101010101010101 10 11 111 010101010101",
       {2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 7, 7}},
      {"unchanged lengths as set 0",
       {2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 7, 7},
       Frequencies18({100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 1}),
       "1 00000000",
       {2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 7, 7}},
  };
  // Among the differences, 01 keeps a length and 10 adds one; 11 is followed by a value of the
  // width given by 0011, three bits, here 7 for symbol 11. With nothing changed that form would
  // still take 2 + 4 + 18 * 2 = 42 bits, against 9 for set 0.
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanCode code;
    ResetCode(code, 18);
    if (!c.previous.empty()) {
      std::vector<uint16_t> previous = c.previous;
      previous.resize(18, 0);
      code.PreviousLengths = previous;
    }
    LengthsFromFrequencies(code, c.frequencies.data());
    test::StartMemoryOutput();
    WriteTableDescription(Output, code, c.frequencies.data());
    EXPECT_EQ(test::MemoryOutputBits(), Without(c.bits, ' '));
    std::vector<uint16_t> described = c.described;
    described.resize(18, 0);
    // When a set wins, its lengths replace those made from the frequencies: in the set 12 case
    // symbol 5 has frequency 0 and still ends with length 5. Data must be coded with the lengths
    // as they stand after the call.
    EXPECT_EQ(Lengths(code, 18), described);
    EXPECT_EQ(code.PreviousLengths, described);

    // The reader recovers the same lengths from the same previous lengths.
    HuffmanCode reader;
    ResetCode(reader, 18);
    if (!c.previous.empty()) {
      std::vector<uint16_t> previous = c.previous;
      previous.resize(18, 0);
      reader.PreviousLengths = previous;
    }
    // No case describes a length of 77, so an entry the reader left untouched, such as that of a
    // symbol missing from the explicit list, would show.
    reader.CodeLengths.fill(77);
    test::StartMemoryInputBits(c.bits);
    ASSERT_TRUE(ReadTableDescription(Input, reader));
    EXPECT_EQ(Lengths(reader, 18), described);
    EXPECT_EQ(reader.PreviousLengths, described);
  }
}

TEST(WriteTableDescription, HuffDataOfOneByteValueGetAnExplicitList) {
  // 100 bytes of 41 hex and the end symbol: lengths 1 and 1, gaps 66 and 191.
  std::vector<int32_t> frequencies(297, 0);
  frequencies[0x41] = 100;
  frequencies[256] = 1;
  HuffmanCode MainCode;
  ResetCode(MainCode, 297);
  // Going from 9 to 0 or 1 is no short difference, so that form would cost 4 + 297 * 3 = 895 bits.
  // The list costs 9 + 1 + 1 + 10 + 10 = 31: longest length, flag, count and two gaps above 42.
  MainCode.PreviousLengths.assign(297, 9);
  LengthsFromFrequencies(MainCode, frequencies.data());
  test::StartMemoryOutput();
  WriteTableDescription(Output, MainCode, frequencies.data());
  EXPECT_EQ(test::MemoryOutputBits(), Without("0 0 000000001 1 1 11 00010111 11 10010100", ' '));
}

TEST(WriteTableDescription, HuffDataNeverTakeSetsWithoutAnEndSymbol) {
  // Every byte value equally often: set 21 (8 bits for 0..255) would be cheapest, but the end
  // symbol has no code in it, nor in sets 1 and 2.
  std::vector<int32_t> frequencies(297, 0);
  for (int i = 0; i < 256; ++i) frequencies[static_cast<size_t>(i)] = 1000;
  frequencies[256] = 1;
  HuffmanCode code;
  ResetCode(code, 297);
  LengthsFromFrequencies(code, frequencies.data());
  test::StartMemoryOutput();
  WriteTableDescription(Output, code, frequencies.data());
  const std::string bits = test::MemoryOutputBits();
  ASSERT_FALSE(bits.empty());
  // Some other set may still win, and so may a listed form; only sets 1, 2 and 21 are ruled out,
  // by their numbers in binary.
  if (bits[0] == '1') {
    const std::string set = bits.substr(1, 8);
    EXPECT_NE(set, "00000001");
    EXPECT_NE(set, "00000010");
    EXPECT_NE(set, "00010101");
  }
  EXPECT_NE(code.CodeLengths[256], 0);
}

TEST(WriteTableDescription, ListsTheLengthsWhenNoSetCostsLessThanTheInitialBest) {
  // 128 million bytes evenly spread: every set that fits costs at least 10^9 bits, so none
  // is chosen, though the listed form costs more still.
  std::vector<int32_t> frequencies(297, 0);
  // At 8 bits a byte this makes 256 * 500000 * 8 = 1024000000 bits, just over the starting best of
  // 1000000000.
  for (int i = 0; i < 256; ++i) frequencies[static_cast<size_t>(i)] = 500000;
  frequencies[256] = 1;
  HuffmanCode code;
  ResetCode(code, 297);
  LengthsFromFrequencies(code, frequencies.data());
  const std::vector<uint16_t> huffman = Lengths(code, 297);
  test::StartMemoryOutput();
  WriteTableDescription(Output, code, frequencies.data());
  const std::string bits = test::MemoryOutputBits();
  ASSERT_FALSE(bits.empty());
  EXPECT_EQ(bits[0], '0');
  EXPECT_EQ(Lengths(code, 297), huffman);
}

struct ReadCase {
  const char* name;
  uint16_t n;
  std::string bits;
};

TEST(ReadTableDescription, RefusesDamagedDescriptions) {
  // Gap code 11 adds its 8 bits to 43: after symbol 0, 11 00000000 names symbol 43 of an alphabet
  // of 18, and 11 11111111 names symbol 298. In both length cases 110001 is 49, one above the
  // limit.
  const ReadCase cases[] = {
      {"set number 26", 297, "1 00011010"},
      {"set number 255", 18, "1 11111111"},
      {"set 25 defines symbols beyond 18", 18, "1 00011001"},
      {"explicit symbol beyond the alphabet", 18, "0 0 00001 1 1 00 0 11 00000000"},
      {"explicit symbol past 296", 297, "0 0 000000001 1 1 00 0 11 11111111"},
      {"one symbol given two lengths", 18, "0 0 00010 1 0 000 1 00 000"},
      {"only one code", 18, "0 0 00001 1 0 00 0"},
      {"no code at all", 18, "0 0 00000"},
      {"difference below length 0", 18, "0 1 0000 01 01 01 01 01 00"},
      {"length above 48", 18, "0 1 0110 11 110001 11 110001"},
      {"explicit longest length above 48", 297, "0 0 000110001"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanCode code;
    ResetCode(code, c.n);
    if (c.n == 18) code.PreviousLengths.assign(18, 1);
    // Symbol 5 starts from length 0: in the difference case five 01 pairs pass over symbols 0 to
    // 4, and the 00 then asks for length -1.
    code.PreviousLengths[5] = 0;
    test::StartMemoryInputBits(c.bits);
    EXPECT_FALSE(ReadTableDescription(Input, code));
  }
}

TEST(ReadTableDescription, AcceptsLengthsThatDoNotFillTheCodeSpace) {
  // Lengths 1, 1, 2 over-fill the code space, set 25 under-fills it: both build a tree the
  // decoder can walk, and any bits decode to a symbol with a code.
  const ReadCase cases[] = {
      {"two one-bit codes and a two-bit code", 18, "0 0 00010 1 1 000 000 1 00 01000"},
      {"set 25", 297, "1 00011001"},
      {"all lengths 9 (set 0 of a fresh code)", 297, "1 00000000"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanCode code;
    ResetCode(code, c.n);
    test::StartMemoryInputBits(c.bits);
    ASSERT_TRUE(ReadTableDescription(Input, code));
    // Copied before the tree is built, so decoded symbols are checked against the lengths as read,
    // whatever the next two calls do to the code.
    const std::vector<uint16_t> lengths = Lengths(code, c.n);
    TreeFromLengths(code);
    BuildFastTable(code);
    EXPECT_LE(code.FastBits, 8);
    test::StartMemoryInput({0x13, 0x57, 0x9B, 0xDF, 0xFF, 0x00, 0xA5});
    for (int i = 0; i < 20; ++i) {
      const uint16_t s = DecodeSymbol(Input, code);
      ASSERT_LT(s, c.n);
      EXPECT_NE(lengths[s], 0);
    }
  }
}

TEST(PresetLengths, FixedSetsAndSetsFromThePreviousLengths) {
  HuffmanCode code;
  ResetCode(code, 297);
  // The values run from 1 to 13 and are never 0, so a 0 in a set made from them marks where that
  // set is cut off.
  for (uint16_t i = 0; i < 297; ++i) code.PreviousLengths[i] = static_cast<uint16_t>(i % 13 + 1);
  uint16_t set[297];
  PresetLengths(code, 0, set);
  EXPECT_EQ(set[296], 296 % 13 + 1);
  PresetLengths(code, 1, set);
  EXPECT_EQ(set[255], 255 % 13 + 1);
  // The array held a nonzero length here from set 0, so PresetLengths has to write the zeros of a
  // set as well.
  EXPECT_EQ(set[256], 0);
  PresetLengths(code, 2, set);
  EXPECT_EQ(set[17], 17 % 13 + 1);
  EXPECT_EQ(set[18], 0);

  PresetLengths(code, 22, set);
  EXPECT_EQ(set[0], 8);
  EXPECT_EQ(set[1], 9);
  EXPECT_EQ(set[256], 16);
  EXPECT_EQ(set[279], 12);
  EXPECT_EQ(set[296], 13);
  EXPECT_EQ(set[286], 14);
  PresetLengths(code, 23, set);
  EXPECT_EQ(set[271], 13);
  EXPECT_EQ(set[272], 16);
  EXPECT_EQ(set[279], 13);
  EXPECT_EQ(set[296], 11);
  PresetLengths(code, 24, set);
  EXPECT_EQ(set[285], 14);
  EXPECT_EQ(set[290], 0);
  EXPECT_EQ(set[296], 14);

  // The complete sets fill the code space exactly (Kraft sum 1).
  for (int k : {3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 24}) {
    PresetLengths(code, k, set);
    double kraft = 0;
    for (uint16_t length : set) {
      // Length 0 means no code and would wrongly add a whole 1. The other terms are powers of one
      // half, so the sum carries no rounding.
      if (length != 0) kraft += 1.0 / static_cast<double>(1u << length);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "set " << k;
  }
}

// The form the writer must choose after LengthsFromFrequencies, from the costs taken plainly
// over every symbol of the alphabet: "1" and the set's number in 8 bits, "00" for the
// explicit list or "01" for the differences.
std::string PlainChoice(const HuffmanCode& code, const int32_t* f) {
  // Call this between LengthsFromFrequencies and WriteTableDescription: the writer replaces both
  // the lengths and the previous lengths that these costs rest on.
  const unsigned n = code.SymbolCount;
  const unsigned w = BitLength(n - 1u);
  const uint16_t* lengths = code.CodeLengths.data();
  unsigned maxLength = 0;
  for (unsigned i = 0; i < n; ++i) maxLength = std::max<unsigned>(maxLength, lengths[i]);
  uint32_t explicitCost = w + maxLength;
  for (unsigned length = 1; length <= maxLength; ++length) {
    int last = -1;
    for (unsigned i = 0; i < n; ++i) {
      if (lengths[i] != length) continue;
      // The symbol count is written once per used length and needs at most `length` bits, since a
      // prefix code has no more than 2^length codes of that length.
      if (last == -1) explicitCost += std::min(w, length);
      const unsigned gap = static_cast<unsigned>(static_cast<int>(i) - last);
      // Two bits select the range of the gap and 1, 3, 5 or 8 more place it there, so gap 66 costs
      // 10 bits.
      explicitCost += gap <= 2 ? 3 : gap <= 10 ? 5 : gap <= 42 ? 7 : 10;
      last = static_cast<int>(i);
    }
  }
  uint32_t differenceCost = 4;
  for (unsigned i = 0; i < n; ++i) {
    const int diff = static_cast<int>(lengths[i]) - static_cast<int>(code.PreviousLengths[i]);
    differenceCost += diff >= -1 && diff <= 1 ? 2u : BitLength(maxLength) + 2u;
  }
  uint32_t dataCost = 0;
  for (unsigned i = 0; i < n; ++i) dataCost += static_cast<uint32_t>(f[i]) * lengths[i];
  // The first form bit is common to both sides and left out: one further bit tells list from
  // differences, against 8 for a set number. The sums are unsigned, where overflow wraps in a
  // defined way, and are compared as signed.
  const auto listed = static_cast<int32_t>(std::min(explicitCost, differenceCost) + 1u + dataCost);
  int32_t best = 1000000000;
  int chosen = -1;
  for (int k = 0; k < 26; ++k) {
    uint16_t preset[297];
    PresetLengths(code, k, preset);
    // For a smaller alphabet the set must have no code at the first symbol past it. For 297 the
    // first test decides, and preset[297], outside the array, is not read.
    bool fits = n == 297 || preset[n] == 0;
    uint32_t cost = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (f[i] != 0 && preset[i] == 0) fits = false;
      cost += static_cast<uint32_t>(f[i]) * preset[i];
    }
    // Strictly less, so the lowest number wins among sets of equal cost. Further ties go to the
    // listed form over a set, and to the explicit list over the differences.
    if (fits && static_cast<int32_t>(cost) < best) {
      best = static_cast<int32_t>(cost);
      chosen = k;
    }
  }
  if (chosen >= 0 && static_cast<int32_t>(static_cast<uint32_t>(best) + 8u) < listed) {
    std::string bits = "1";
    for (int b = 7; b >= 0; --b) bits += ((chosen >> b) & 1) != 0 ? '1' : '0';
    return bits;
  }
  return explicitCost <= differenceCost ? "00" : "01";
}

TEST(WriteTableDescription, ChoosesTheFormThePlainCostsOverEverySymbolChoose) {
  uint64_t state = 20;
  // With a fixed seed the rounds repeat exactly, as long as the order of calls stays the same. The
  // result is taken from the high bits because the low bits of such a generator have short
  // periods.
  const auto below = [&](uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  for (const uint16_t n : {uint16_t{18}, uint16_t{256}, uint16_t{297}}) {
    HuffmanCode code;  // kept, so that the previous lengths take part
    ResetCode(code, n);
    for (int round = 0; round < 400; ++round) {
      std::vector<int32_t> f(n, 0);
      const uint32_t kind = below(5);
      // Few symbols low down, near a set's last symbol, sparse, dense, or one weight.
      const uint32_t span = kind == 0 ? 3 : kind == 1 ? 2 + below(n - 1) : n;
      for (uint32_t i = 0; i < span; ++i) {
        if (kind == 2 && below(6) != 0) continue;
        f[i] = kind == 4 ? 7 : static_cast<int32_t>(below(kind == 3 ? 100000 : 40));
      }
      if (below(3) == 0) f[below(n)] += 1 + static_cast<int32_t>(below(500));
      int used = 0;
      for (int32_t v : f) used += v != 0 ? 1 : 0;
      // The reader refuses a description with fewer than two codes, so a round that drew too few
      // symbols is given at least two.
      if (used < 2) f[0] = f[1] = 1;
      LengthsFromFrequencies(code, f.data());
      const std::string expected = PlainChoice(code, f.data());
      test::StartMemoryOutput();
      WriteTableDescription(Output, code, f.data());
      const std::string bits = test::MemoryOutputBits();
      // Only the choice is compared: two form bits, or nine when a set is taken.
      ASSERT_EQ(bits.substr(0, expected.size()), expected) << "n " << n << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace kavsol
