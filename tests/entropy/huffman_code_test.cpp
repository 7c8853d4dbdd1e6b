// Huffman codes: lengths from frequencies, bit strings from lengths, the first-level table.
#include "entropy/huffman_code.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "memory_streams.h"

namespace kavsol {
namespace {

// The bit string of symbol s as PrepareEncoder stored it ("" when it has none).
std::string CodeString(const HuffmanCode& code, uint16_t s) {
  const SymbolCode& entry = code.Codes[s];
  std::string bits;
  for (unsigned b = 0; b < entry.FullBytes; ++b) {
    for (int i = 7; i >= 0; --i) bits += ((entry.Bits[b] >> i) & 1) != 0 ? '1' : '0';
  }
  for (int i = entry.TailBits - 1; i >= 0; --i) {
    bits += ((entry.Bits[entry.FullBytes] >> i) & 1) != 0 ? '1' : '0';
  }
  return bits;
}

std::vector<std::string> AllCodes(const HuffmanCode& code) {
  std::vector<std::string> codes;
  for (uint16_t s = 0; s < code.SymbolCount; ++s) codes.push_back(CodeString(code, s));
  return codes;
}

std::vector<uint16_t> Lengths(const HuffmanCode& code, uint16_t n) {
  return std::vector<uint16_t>(code.CodeLengths.begin(), code.CodeLengths.begin() + n);
}

void SetLengths(HuffmanCode& code, const std::vector<uint16_t>& lengths) {
  code.CodeLengths.fill(0);
  std::copy(lengths.begin(), lengths.end(), code.CodeLengths.begin());
}

struct FrequencyCase {
  std::vector<int32_t> frequencies;
  std::vector<uint16_t> lengths;
  std::vector<std::string> codes;
};

TEST(LengthsFromFrequencies, GivesTheLengthsAndBitStringsOfTheFormat) {
  const FrequencyCase cases[] = {
      {{10, 1, 1, 5, 5, 0, 3},
       {1, 5, 5, 2, 3, 0, 4},
       {"0", "11110", "11111", "10", "110", "", "1110"}},
      {{5, 1, 1, 1, 2, 2}, {1, 4, 4, 3, 3, 3}, {"0", "1010", "1011", "110", "111", "100"}},
      {{4, 4, 4, 4}, {2, 2, 2, 2}, {"00", "01", "10", "11"}},
      {{0, 7, 0, 0, 1}, {0, 1, 0, 0, 1}, {"", "1", "", "", "0"}},
  };
  for (const FrequencyCase& c : cases) {
    HuffmanCode code;
    const auto n = static_cast<uint16_t>(c.frequencies.size());
    ResetCode(code, n);
    LengthsFromFrequencies(code, c.frequencies.data());
    EXPECT_EQ(Lengths(code, n), c.lengths);
    EXPECT_TRUE(PrepareEncoder(code));
    EXPECT_EQ(AllCodes(code), c.codes);
  }
}

struct LengthCase {
  std::vector<uint16_t> lengths;
  std::vector<std::string> codes;
};

TEST(TreeFromLengths, GivesTheBitStringsOfTheFormat) {
  const LengthCase cases[] = {
      {{3, 3, 3, 3, 3, 3, 3, 3}, {"111", "110", "101", "100", "011", "010", "001", "000"}},
      {{2, 2, 2, 3, 3}, {"00", "11", "10", "011", "010"}},
      {{2, 3, 3, 2, 3, 3}, {"11", "000", "001", "10", "010", "011"}},
      {{1, 1}, {"1", "0"}},
  };
  for (const LengthCase& c : cases) {
    HuffmanCode code;
    const auto n = static_cast<uint16_t>(c.lengths.size());
    ResetCode(code, n);
    SetLengths(code, c.lengths);
    EXPECT_TRUE(PrepareEncoder(code));
    EXPECT_EQ(AllCodes(code), c.codes);
  }
}

// The joining steps of TreeFromLengths exactly as the format gives them: after the sort, the
// entry made last moves towards the front one exchange at a time. Returns the root.
uint16_t JoinByExchanges(HuffmanCode& code, const std::vector<uint16_t>& lengths) {
  const auto n = static_cast<uint16_t>(lengths.size());
  ResetCode(code, n);
  std::vector<uint16_t> list(n);
  for (uint16_t i = 0; i < n; ++i) {
    code.Nodes[i].Weight = lengths[i];
    list[i] = i;
  }
  SortByWeight(code, list.data(), 0, n - 1, false);
  const auto weight = [&](int k) { return code.Nodes[list[k]].Weight; };
  int first = 0;
  while (first < n && weight(first) == 0) ++first;
  int last = n - 1;
  if (first >= last) return first < n ? list[first] : 0;
  uint16_t next = n;
  for (;;) {
    for (int k = last; k >= first + 1 && weight(k) < weight(k - 1); --k) {
      std::swap(list[k], list[k - 1]);
    }
    const uint16_t m = next++;
    code.Nodes[m].Child0 = list[last - 1];
    code.Nodes[m].Child1 = list[last];
    code.Nodes[m].Weight = weight(last - 1) - 1;
    --last;
    list[last] = m;
    if (last == first) break;
  }
  return static_cast<uint16_t>(next - 1);
}

TEST(TreeFromLengths, BuildsTheTreeOfTheStepByStepJoining) {
  // Codes that fill the code space, over- and under-full sets, lone codes, and lengths far
  // beyond any encoder's (which a damaged description can give).
  std::mt19937 random(20);
  for (const uint16_t n : {uint16_t{18}, uint16_t{256}, uint16_t{297}}) {
    for (const int longest : {1, 4, 9, 15, 48, 64, 65, 300}) {
      for (int round = 0; round < 20; ++round) {
        std::vector<uint16_t> lengths(n);
        const int zeros = static_cast<int>(random() % 100);
        for (uint16_t& length : lengths) {
          length = static_cast<int>(random() % 100) < zeros
                       ? 0
                       : static_cast<uint16_t>(1 + random() % static_cast<unsigned>(longest));
        }
        SCOPED_TRACE("n " + std::to_string(n) + ", longest " + std::to_string(longest) +
                     ", round " + std::to_string(round));
        HuffmanCode expected;
        const uint16_t root = JoinByExchanges(expected, lengths);
        HuffmanCode code;
        ResetCode(code, n);
        SetLengths(code, lengths);
        TreeFromLengths(code);
        ASSERT_EQ(code.Root, root);
        for (size_t k = 0; k < 2u * n; ++k) {
          ASSERT_EQ(code.Nodes[k].Child0, expected.Nodes[k].Child0) << "node " << k;
          ASSERT_EQ(code.Nodes[k].Child1, expected.Nodes[k].Child1) << "node " << k;
        }
      }
    }
  }
}

TEST(SortByWeight, LeavesEqualWeightsInThePartitionExchangeOrder) {
  HuffmanCode code;
  ResetCode(code, 8);
  for (uint16_t i = 0; i < 8; ++i) code.Nodes[i].Weight = 3;
  uint16_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  SortByWeight(code, list, 0, 7, false);
  // Middle pivot over equal keys: each pass exchanges its ends inwards, then both halves are
  // sorted again in turn.
  const std::vector<uint16_t> expected = {5, 4, 7, 6, 1, 0, 3, 2};
  EXPECT_EQ(std::vector<uint16_t>(list, list + 8), expected);
}

TEST(BuildFastTable, LowersFastBitsToTheShallowestLeaf) {
  HuffmanCode code;
  ResetCode(code, 297);
  std::vector<uint16_t> lengths(297, 9);
  for (int s = 256; s < 297; ++s) lengths[static_cast<size_t>(s)] = 7;
  SetLengths(code, lengths);
  TreeFromLengths(code);
  EXPECT_EQ(code.FastBits, 7);

  // The code does not fill the code space: the tree's leaves lie at depths 4 to 9.
  EXPECT_TRUE(PrepareEncoder(code));
  size_t shortest = 99;
  size_t longest = 0;
  for (uint16_t s = 0; s < 297; ++s) {
    shortest = std::min(shortest, CodeString(code, s).size());
    longest = std::max(longest, CodeString(code, s).size());
  }
  EXPECT_EQ(shortest, 4u);
  EXPECT_EQ(longest, 9u);

  BuildFastTable(code);
  EXPECT_EQ(code.FastBits, 4);
}

TEST(BuildFastTable, StaysWithinTheTableForNineBitLengths) {
  // 297 lengths of 9 claim no code under 9 bits, yet the tree of 297 leaves has leaves above
  // depth 9; the table must not reach past its 256 entries.
  HuffmanCode code;
  ResetCode(code, 297);
  SetLengths(code, std::vector<uint16_t>(297, 9));
  TreeFromLengths(code);
  BuildFastTable(code);
  EXPECT_LE(code.FastBits, 8);
}

TEST(ResetCode, PreviousLengthsStartAtTheBitLengthOfTheLastSymbol) {
  const struct {
    uint16_t n;
    uint16_t length;
  } cases[] = {{297, 9}, {18, 5}, {256, 8}};
  for (const auto& c : cases) {
    HuffmanCode code;
    ResetCode(code, c.n);
    ASSERT_EQ(code.PreviousLengths.size(), c.n);
    for (uint16_t length : code.PreviousLengths) EXPECT_EQ(length, c.length) << c.n;
    // A later reset leaves them alone.
    code.PreviousLengths[0] = 3;
    ResetCode(code, c.n);
    EXPECT_EQ(code.PreviousLengths[0], 3);
  }
}

// Encodes `symbols` with `code`, then decodes them from the bits written.
std::vector<uint16_t> RoundTrip(HuffmanCode& code, const std::vector<uint16_t>& symbols,
                                bool fastTable) {
  test::StartMemoryOutput();
  EXPECT_TRUE(PrepareEncoder(code));
  for (uint16_t s : symbols) EncodeSymbol(Output, code, s);
  FlushBits(Output);
  test::StartMemoryInput(test::MemoryOutputBytes());
  TreeFromLengths(code);
  if (fastTable) BuildFastTable(code);
  std::vector<uint16_t> decoded;
  for (size_t i = 0; i < symbols.size(); ++i) decoded.push_back(DecodeSymbol(Input, code));
  return decoded;
}

TEST(DecodeSymbol, ReadsBackWhatEncodeSymbolWrote) {
  std::vector<int32_t> frequencies(297, 0);
  std::vector<uint16_t> symbols;
  for (uint16_t s = 0; s < 297; s = static_cast<uint16_t>(s + 3)) {
    frequencies[s] = 1 + (s * 7919) % 1000;
    for (int k = 0; k < 1 + s % 5; ++k) symbols.push_back(s);
  }
  for (bool fastTable : {false, true}) {
    HuffmanCode code;
    ResetCode(code, 297);
    LengthsFromFrequencies(code, frequencies.data());
    EXPECT_EQ(RoundTrip(code, symbols, fastTable), symbols) << fastTable;
  }
}

TEST(DecodeSymbol, LongCodesOfSkewedFrequenciesRoundTrip) {
  // Fibonacci-like counts give the deepest tree that 32-bit counts allow for 40 symbols:
  // bit strings longer than one byte and than the first-level table.
  std::vector<int32_t> frequencies(297, 0);
  int32_t a = 1;
  int32_t b = 1;
  std::vector<uint16_t> symbols;
  for (uint16_t s = 0; s < 40; ++s) {
    frequencies[s] = a;
    const int32_t next = a + b;
    a = b;
    b = next;
    symbols.push_back(s);
  }
  HuffmanCode code;
  ResetCode(code, 297);
  LengthsFromFrequencies(code, frequencies.data());
  EXPECT_GE(code.CodeLengths[0], 30);
  EXPECT_EQ(RoundTrip(code, symbols, true), symbols);
}

}  // namespace
}  // namespace kavsol
