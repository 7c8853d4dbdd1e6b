// Table descriptions: writing the cheapest form of a code's lengths and reading any form back
// with every field checked.
//
// Algorithm
//
// A description is one of three forms: the number of a built-in length set (9 bits), an
// explicit list of the symbols of each length, or per symbol a 2-bit difference to the
// lengths described last for the same code. The writer computes the cost of the explicit
// list (E), of the difference list (D) and of the listed form with its data
// (T = min(E, D) + 1 + sum f*L), then the data cost of every built-in set that gives each
// used symbol a code, and writes a set only when one was chosen and it costs less than T
// by more than 8 bits. All sums are signed 32-bit and wrap as such: the choice, and with it
// the archive, depends on them. The flag bits enter the costs exactly as counted here (the
// listed form is charged one flag bit, the set form 8 bits), which is what decides the form.
//
// The reader trusts nothing: a set number above 25, a set that defines symbols beyond the
// alphabet, a symbol number out of range or given two lengths, a length below 0 or above the
// longest bit string an encoder can produce, and fewer than two codes all make it fail. Any
// lengths that pass build a full tree (TreeFromLengths), so the decoder can always walk it;
// lengths that over- or under-fill the code space are accepted, since some built-in sets do
// not fill it and the tree, not the nominal length, is the code.
//
// Optimizations
//
// The fixed sets are expanded at compile time into a table of 297 lengths each, and every
// set is read where it is kept, at the symbols that occur only: the choice costs 26
// multiplications per used symbol and nothing else is searched. The explicit list's cost and its symbols by
// length come from single passes over the symbols rather than one pass per length.
#include "entropy/table_description.h"

#include <algorithm>
#include <array>

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "entropy/fixed_length_sets.h"

namespace kavsol {

namespace {

// No encoder describes a longer length: Huffman lengths are bit strings of at most 48 bits
// (a longer one stops the encoder), and the built-in sets stay at 16.
constexpr unsigned kMaxDescribedLength = 48;

const std::array<LengthSet, kPresetCount>& FixedSets() { return kFixedSets; }

// Per set, one past its last symbol with a length: a code that uses a symbol at or beyond
// it cannot take the set.
constexpr std::array<uint16_t, kPresetCount> MakeSetExtents() {
  std::array<uint16_t, kPresetCount> extents{};
  for (int k = 0; k < kPresetCount; ++k) {
    for (int i = 0; i < kAlphabetMax; ++i) {
      if (kFixedSets[static_cast<size_t>(k)][static_cast<size_t>(i)] != 0) {
        extents[static_cast<size_t>(k)] = static_cast<uint16_t>(i + 1);
      }
    }
  }
  return extents;
}

constexpr std::array<uint16_t, kPresetCount> kSetExtents = MakeSetExtents();

inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Bits of one explicit-list entry for a gap g >= 1 (selector included).
inline unsigned GapBits(unsigned gap) {
  if (gap <= 2) return 2 + 1;
  if (gap <= 10) return 2 + 3;
  if (gap <= 42) return 2 + 5;
  return 2 + 8;
}

void WriteGap(OutputStream& out, unsigned gap) {
  if (gap <= 2) {
    WriteBits(out, 0, 2);
    WriteBits(out, gap - 1, 1);
  } else if (gap <= 10) {
    WriteBits(out, 1, 2);
    WriteBits(out, gap - 3, 3);
  } else if (gap <= 42) {
    WriteBits(out, 2, 2);
    WriteBits(out, gap - 11, 5);
  } else {
    WriteBits(out, 3, 2);
    WriteBits(out, gap - 43, 8);
  }
}

unsigned ReadGap(InputStream& in) {
  switch (ReadBits(in, 2)) {
    case 0:
      return 1u + ReadBits(in, 1);
    case 1:
      return 3u + ReadBits(in, 3);
    case 2:
      return 11u + ReadBits(in, 5);
    default:
      return 43u + ReadBits(in, 8);
  }
}

}  // namespace

void PresetLengths(const HuffmanCode& code, int k, uint16_t* lengths297) {
  std::fill(lengths297, lengths297 + kAlphabetMax, uint16_t{0});
  const size_t n = code.PreviousLengths.size();
  size_t copied = 0;
  switch (k) {
    case 0:
      copied = n;
      break;
    case 1:
      copied = std::min<size_t>(n, 256);
      break;
    case 2:
      copied = std::min<size_t>(n, 18);
      break;
    default: {
      if (k < 0 || k >= kPresetCount) return;
      const LengthSet& set = FixedSets()[static_cast<size_t>(k)];
      std::copy(set.begin(), set.end(), lengths297);
      return;
    }
  }
  std::copy(code.PreviousLengths.begin(), code.PreviousLengths.begin() + copied, lengths297);
}

void WriteTableDescription(OutputStream& out, HuffmanCode& code, const int32_t* frequencies) {
  const unsigned n = code.SymbolCount;
  const unsigned w = BitLength(n - 1u);
  const uint16_t* lengths = code.CodeLengths.data();
  const uint16_t* previous = code.PreviousLengths.data();

  // One pass for what needs only the symbol itself: the longest length, how many lengths
  // differ from the previous ones by more than one, the data's cost under the lengths, and
  // the symbols that occur.
  unsigned maxLength = 0;
  unsigned farDifferences = 0;
  uint32_t dataCost = 0;
  uint16_t used[kAlphabetMax];
  unsigned usedCount = 0;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned length = lengths[i];
    maxLength = std::max(maxLength, length);
    const int diff = static_cast<int>(length) - static_cast<int>(previous[i]);
    farDifferences += (diff >= -1 && diff <= 1) ? 0u : 1u;
    dataCost += static_cast<uint32_t>(frequencies[i]) * length;
    used[usedCount] = static_cast<uint16_t>(i);
    usedCount += frequencies[i] != 0 ? 1u : 0u;
  }

  // Per length: how many symbols have it and the last of them seen so far. The lengths are
  // the depths of a tree of at most 297 leaves (LengthsFromFrequencies), so below 297.
  std::array<int32_t, kAlphabetMax> lastOf;
  std::array<uint16_t, kAlphabetMax> countOf;
  std::fill(lastOf.begin(), lastOf.begin() + maxLength + 1, -1);
  std::fill(countOf.begin(), countOf.begin() + maxLength + 1, uint16_t{0});

  // 1. The explicit list: per length one flag bit, and for a length in use its count and
  // the gap of each of its symbols from the one before. The sums are taken in one pass over
  // the symbols; being sums, they are those of the list's own order.
  uint32_t explicitCost = w + maxLength;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned length = lengths[i];
    if (length == 0) continue;
    explicitCost += GapBits(static_cast<unsigned>(static_cast<int>(i) - lastOf[length]));
    lastOf[length] = static_cast<int32_t>(i);
    ++countOf[length];
  }
  for (unsigned length = 1; length <= maxLength; ++length) {
    if (countOf[length] != 0) explicitCost += std::min(w, length);
  }
  // 2. The differences: 2 bits each, and the length itself after those that differ by more.
  const unsigned lengthBits = BitLength(maxLength);
  const uint32_t differenceCost = 4u + 2u * n + farDifferences * lengthBits;
  // 3. The listed form with its data.
  const int32_t listedCost = Wrap(std::min(explicitCost, differenceCost) + 1u + dataCost);

  // 4. The built-in sets, each read where it is kept: its first `defined` lengths from
  // `set`, 0 for the rest (as PresetLengths lays them out).
  // Only the symbols that occur decide whether a set fits and what it costs (the others
  // add 0 to the sum, which wraps alike in any order), so each set is read at those alone.
  int32_t best = 1000000000;
  int chosen = -1;
  uint16_t preset[kAlphabetMax];
  const size_t previousCount = code.PreviousLengths.size();
  for (int k = 0; k < kPresetCount; ++k) {
    const uint16_t* set = previous;
    size_t defined = previousCount;
    if (k == 1) {
      defined = std::min<size_t>(previousCount, 256);
    } else if (k == 2) {
      defined = std::min<size_t>(previousCount, 18);
    } else if (k >= 3) {
      set = FixedSets()[static_cast<size_t>(k)].data();
      defined = kAlphabetMax;
      if (usedCount != 0 && used[usedCount - 1] >= kSetExtents[static_cast<size_t>(k)]) continue;
    }
    if (n < kAlphabetMax && n < defined && set[n] != 0) continue;
    const unsigned inSet = static_cast<unsigned>(std::min<size_t>(defined, n));
    // The used symbols rise: the last one tells at once whether all lie within the set.
    if (usedCount != 0 && used[usedCount - 1] >= inSet) continue;
    bool fits = true;
    uint32_t cost = 0;
    for (unsigned u = 0; u < usedCount; ++u) {
      const unsigned i = used[u];
      if (set[i] == 0) {
        fits = false;
        break;
      }
      cost += static_cast<uint32_t>(frequencies[i]) * set[i];
    }
    if (!fits) continue;
    if (Wrap(cost) < best) {
      best = Wrap(cost);
      chosen = k;
    }
  }

  // 5./6. Write the cheapest form.
  if (chosen >= 0 && Wrap(static_cast<uint32_t>(best) + 8u) < listedCost) {
    WriteBit1(out);
    WriteBits(out, static_cast<unsigned>(chosen), 8);
    PresetLengths(code, chosen, preset);
    std::copy(preset, preset + n, code.CodeLengths.begin());
  } else if (explicitCost <= differenceCost) {
    WriteBit0(out);
    WriteBit0(out);
    WriteBits(out, maxLength, w);
    // The symbols of each length in rising order: counted above, placed by one more pass.
    // lastOf now marks where each length's run in `bySymbol` starts.
    uint16_t bySymbol[kAlphabetMax];
    int32_t start = 0;
    for (unsigned length = 1; length <= maxLength; ++length) {
      lastOf[length] = start;
      start += countOf[length];
    }
    for (unsigned i = 0; i < n; ++i) {
      if (lengths[i] != 0) bySymbol[lastOf[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    const uint16_t* next = bySymbol;
    for (unsigned length = 1; length <= maxLength; ++length) {
      const unsigned count = countOf[length];
      if (count == 0) {
        WriteBit0(out);
        continue;
      }
      WriteBit1(out);
      WriteBits(out, count - 1, std::min(w, length));
      int lastSymbol = -1;
      for (unsigned c = 0; c < count; ++c) {
        const int i = *next++;
        WriteGap(out, static_cast<unsigned>(i - lastSymbol));
        lastSymbol = i;
      }
    }
  } else {
    WriteBit0(out);
    WriteBit1(out);
    WriteBits(out, lengthBits, 4);
    for (unsigned i = 0; i < n; ++i) {
      const int diff = static_cast<int>(lengths[i]) - static_cast<int>(previous[i]);
      if (diff >= -1 && diff <= 1) {
        WriteBits(out, static_cast<unsigned>(diff + 1), 2);
      } else {
        WriteBits(out, 3, 2);
        WriteBits(out, lengths[i], lengthBits);
      }
    }
  }
  // 7.
  std::copy(code.CodeLengths.begin(), code.CodeLengths.begin() + n,
            code.PreviousLengths.begin());
}

bool ReadTableDescription(InputStream& in, HuffmanCode& code) {
  const unsigned n = code.SymbolCount;
  if (n < 2 || n > kAlphabetMax || code.PreviousLengths.size() < n) return false;
  const unsigned w = BitLength(n - 1u);
  uint16_t lengths[kAlphabetMax] = {};

  if (ReadBit(in) != 0) {
    const unsigned k = ReadBits(in, 8);
    if (k >= static_cast<unsigned>(kPresetCount)) return false;
    uint16_t preset[kAlphabetMax];
    PresetLengths(code, static_cast<int>(k), preset);
    // The encoder never chooses a set that defines symbols the alphabet lacks.
    if (n < kAlphabetMax && preset[n] != 0) return false;
    std::copy(preset, preset + n, lengths);
  } else if (ReadBit(in) == 0) {
    const unsigned maxLength = ReadBits(in, w);
    if (maxLength > kMaxDescribedLength) return false;
    for (unsigned length = 1; length <= maxLength; ++length) {
      if (ReadBit(in) == 0) continue;
      const unsigned count = ReadBits(in, std::min(w, length)) + 1u;
      unsigned symbol = 0;
      bool firstEntry = true;
      for (unsigned c = 0; c < count; ++c) {
        const unsigned gap = ReadGap(in);
        symbol = firstEntry ? gap - 1u : symbol + gap;
        firstEntry = false;
        if (symbol >= n || lengths[symbol] != 0) return false;
        lengths[symbol] = static_cast<uint16_t>(length);
      }
    }
  } else {
    const unsigned lengthBits = ReadBits(in, 4);
    const uint16_t* previous = code.PreviousLengths.data();
    for (unsigned i = 0; i < n; ++i) {
      const unsigned s = ReadBits(in, 2);
      const int length = s < 3 ? static_cast<int>(previous[i]) + static_cast<int>(s) - 1
                               : static_cast<int>(ReadBits(in, lengthBits));
      if (length < 0 || length > static_cast<int>(kMaxDescribedLength)) return false;
      lengths[i] = static_cast<uint16_t>(length);
    }
  }

  unsigned codes = 0;
  for (unsigned i = 0; i < n; ++i) codes += lengths[i] != 0 ? 1u : 0u;
  if (codes < 2) return false;

  std::copy(lengths, lengths + n, code.CodeLengths.begin());
  std::copy(lengths, lengths + n, code.PreviousLengths.begin());
  return true;
}

}  // namespace kavsol
