// The ARI method's adaptive zero-order model and 16-bit arithmetic coder.
//
// Algorithm
//
// Every symbol starts with a count of 1 (total 297). After a symbol has been coded with the
// counts as they were, its count and the total grow by 1; when the total passes 8192 every
// count is halved, but never below 1, so symbols 257..296, which are never coded, keep their
// share and every symbol stays codable. The coder narrows [Low, High] to the symbol's share
// of the range, sends each leading bit on which Low and High agree, and, when the interval
// straddles the middle too closely (Low = 01..., High = 10...), widens it around the middle
// and owes the opposite of the next decided bit (Pending). Range * count stays below 2^29
// (range <= 2^16, total <= 8192), so every product is exact in 32 bits.
//
// Optimizations
//
// The symbols sit in 19 groups of 16 with the count of everything before each group kept
// apart. A symbol's low end is its group's start plus at most 15 counts of its group; an
// update touches one count and the starts of the later groups; the decoder finds the group
// by a binary search over the starts and the symbol by a scan inside it. Pending bits leave
// in runs of up to 16 bits per write instead of one by one.
#include "entropy/arith_coder.h"

#include "fileio/bit_reader.h"
#include "fileio/bit_writer.h"

namespace kavsol {

namespace {

static_assert(uint64_t{65536} * kArithMaxTotal < (uint64_t{1} << 32),
              "range * count must fit in 32 bits");

void RebuildStarts(ArithModel& model) {
  uint16_t sum = 0;
  for (int g = 0; g < kArithGroups; ++g) {
    model.GroupStart[g] = sum;
    const int end = g * kArithGroupSize + kArithGroupSize < kArithSymbols
                        ? g * kArithGroupSize + kArithGroupSize
                        : kArithSymbols;
    for (int s = g * kArithGroupSize; s < end; ++s) sum = static_cast<uint16_t>(sum + model.Counts[s]);
  }
  model.GroupStart[kArithGroups] = sum;
}

inline uint16_t CumLow(const ArithModel& model, unsigned s) {
  const unsigned group = s / kArithGroupSize;
  unsigned cum = model.GroupStart[group];
  for (unsigned i = group * kArithGroupSize; i < s; ++i) cum += model.Counts[i];
  return static_cast<uint16_t>(cum);
}

inline void UpdateModel(ArithModel& model, unsigned s) {
  ++model.Counts[s];
  for (int g = static_cast<int>(s / kArithGroupSize) + 1; g <= kArithGroups; ++g) {
    ++model.GroupStart[g];
  }
  if (ModelTotal(model) > kArithMaxTotal) {
    for (uint16_t& count : model.Counts) {
      count = static_cast<uint16_t>(count / 2);
      if (count == 0) count = 1;
    }
    RebuildStarts(model);
  }
}

// Writes `bit` followed by `pending` copies of its opposite.
inline void WriteBitPlusPending(unsigned bit, uint32_t pending) {
  // First write: the bit and up to 15 owed bits.
  unsigned run = pending < 15 ? static_cast<unsigned>(pending) : 15u;
  const uint32_t ones = (1u << run) - 1u;
  WriteBits(bit != 0 ? (1u << run) : ones, run + 1);
  pending -= run;
  const uint32_t fill = bit != 0 ? 0u : 0xFFFFu;
  while (pending >= 16) {
    WriteBits(fill, 16);
    pending -= 16;
  }
  if (pending != 0) WriteBits(fill & ((1u << pending) - 1u), pending);
}

// Narrows [Low, High] to [cl, ch) of t.
inline void Narrow(ArithCoder& coder, uint32_t cl, uint32_t ch, uint32_t t) {
  const uint32_t range = static_cast<uint32_t>(coder.High) - coder.Low + 1u;
  coder.High = static_cast<uint16_t>(coder.Low + (range * ch) / t - 1u);
  coder.Low = static_cast<uint16_t>(coder.Low + (range * cl) / t);
}

}  // namespace

void InitModel(ArithModel& model) {
  for (uint16_t& count : model.Counts) count = 1;
  RebuildStarts(model);
}

void InitEncoder(ArithCoder& coder) {
  coder.Low = 0;
  coder.High = 0xFFFF;
  coder.Pending = 0;
}

void EncodeArith(ArithCoder& coder, uint16_t s) {
  ArithModel& model = coder.Model;
  const uint32_t cl = CumLow(model, s);
  const uint32_t ch = cl + model.Counts[s];
  const uint32_t t = ModelTotal(model);
  UpdateModel(model, s);
  Narrow(coder, cl, ch, t);

  uint32_t low = coder.Low;
  uint32_t high = coder.High;
  while (((low ^ high) & 0x8000u) == 0) {
    WriteBitPlusPending(low >> 15, coder.Pending);
    coder.Pending = 0;
    low = (low << 1) & 0xFFFFu;
    high = ((high << 1) | 1u) & 0xFFFFu;
  }
  while ((low & 0x4000u) != 0 && (high & 0x4000u) == 0) {
    ++coder.Pending;
    low = (low << 1) & 0x7FFFu;
    high = ((high << 1) | 0x8001u) & 0xFFFFu;
  }
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(high);
}

void FinishArith(ArithCoder& coder) {
  ++coder.Pending;
  WriteBitPlusPending((coder.Low >> 14) & 1u, coder.Pending);
  coder.Pending = 0;
}

void InitDecoder(ArithCoder& coder) {
  coder.Low = 0;
  coder.High = 0xFFFF;
  coder.Value = ReadBits(16);
}

uint16_t DecodeArith(ArithCoder& coder) {
  ArithModel& model = coder.Model;
  const uint32_t t = ModelTotal(model);
  const uint32_t range = static_cast<uint32_t>(coder.High) - coder.Low + 1u;
  const uint32_t offset = static_cast<uint16_t>(coder.Value - coder.Low);
  uint32_t target = ((offset + 1u) * t - 1u) / range;
  // Low <= Value <= High holds whatever bits arrive, so target < t; the bound is kept
  // explicit so that no input can lead the search outside the model.
  if (target >= t) target = t - 1u;

  // The last group whose start is not above the target.
  int lo = 0;
  int hi = kArithGroups - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (model.GroupStart[mid] <= target) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  unsigned s = static_cast<unsigned>(lo) * kArithGroupSize;
  uint32_t cl = model.GroupStart[lo];
  const unsigned groupEnd = s + kArithGroupSize < kArithSymbols ? s + kArithGroupSize : kArithSymbols;
  while (s + 1 < groupEnd && cl + model.Counts[s] <= target) {
    cl += model.Counts[s];
    ++s;
  }
  const uint32_t ch = cl + model.Counts[s];
  UpdateModel(model, s);
  Narrow(coder, cl, ch, t);

  uint32_t low = coder.Low;
  uint32_t high = coder.High;
  uint32_t value = coder.Value;
  while (((low ^ high) & 0x8000u) == 0) {
    value = ((value << 1) & 0xFFFFu) + ReadBit();
    low = (low << 1) & 0xFFFFu;
    high = ((high << 1) | 1u) & 0xFFFFu;
  }
  while ((low & 0x4000u) != 0 && (high & 0x4000u) == 0) {
    value = (((value << 1) & 0xFFFFu) ^ 0x8000u) + ReadBit();
    low = (low << 1) & 0x7FFFu;
    high = ((high << 1) | 0x8001u) & 0xFFFFu;
  }
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(high);
  coder.Value = static_cast<uint16_t>(value);
  return static_cast<uint16_t>(s);
}

}  // namespace kavsol
