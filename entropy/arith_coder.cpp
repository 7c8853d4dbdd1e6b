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
// by counting the starts not above its target and the symbol by a short scan inside it. The
// starts are padded to three vectors of eight 16-bit lanes, and both the count and the
// update take three SSE2 steps, without branches.
// Renormalization
// moves all decided bits in one shift (counting the leading bits Low and High share) instead
// of one bit per pass, and owed bits leave in runs of up to 16 per write.
#include "entropy/arith_coder.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bit_reader.h"
#include "core/bit_writer.h"

namespace kavsol {

namespace {

static_assert(uint64_t{65536} * kArithMaxTotal < (uint64_t{1} << 32),
              "range * count must fit in 32 bits");

void RebuildStarts(ArithModel& model) {
  uint16_t sum = 0;
  for (int g = 0; g < kArithGroups; ++g) {
    model.GroupStart[g] = sum;
    for (int i = 0; i < kArithGroupSize; ++i) {
      sum = static_cast<uint16_t>(sum + model.Counts[g * kArithGroupSize + i]);
    }
  }
  model.GroupStart[kArithGroups] = sum;
  for (int g = kArithGroups + 1; g < kArithStartSlots; ++g) model.GroupStart[g] = 0x7FFF;
}

inline uint32_t CumLow(const ArithModel& model, unsigned s) {
  const unsigned group = s / kArithGroupSize;
  uint32_t sum = model.GroupStart[group];
  for (unsigned i = group * kArithGroupSize; i < s; ++i) sum += model.Counts[i];
  return sum;
}

#if defined(__SSE2__)
// Lane g of the three vectors of group starts holds g, and -1 in the padding slots, which
// are never counted nor moved.
inline __m128i StartIndex(int k) {
  alignas(16) static constexpr int16_t kIndex[kArithStartSlots] = {
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -1, -1, -1, -1};
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kIndex) + k);
}
#endif

// The number of groups g >= 1 whose start is not above target (< total): the group holding
// the target.
inline unsigned GroupOf(const ArithModel& model, uint32_t target) {
#if defined(__SSE2__)
  // Every start and the target are below 8194: they compare as signed 16-bit numbers. Slot 0
  // (start 0) always counts, the total and the padding never do.
  const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
  const auto* starts = reinterpret_cast<const __m128i*>(model.GroupStart);
  unsigned above = 0;
  for (int k = 0; k < kArithStartSlots / 8; ++k) {
    const __m128i gt = _mm_cmpgt_epi16(_mm_load_si128(starts + k), t);
    above += static_cast<unsigned>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(gt))));
  }
  return kArithStartSlots - above / 2 - 1;
#else
  unsigned group = 0;
  for (unsigned g = 1; g < kArithGroups; ++g) group += model.GroupStart[g] <= target ? 1u : 0u;
  return group;
#endif
}

inline void UpdateModel(ArithModel& model, unsigned s) {
  ++model.Counts[s];
  const unsigned group = s / kArithGroupSize;
#if defined(__SSE2__)
  // Every later start grows by one: a lane whose index is above the group subtracts -1.
  const __m128i g = _mm_set1_epi16(static_cast<int16_t>(group));
  auto* starts = reinterpret_cast<__m128i*>(model.GroupStart);
  for (int k = 0; k < kArithStartSlots / 8; ++k) {
    const __m128i later = _mm_cmpgt_epi16(StartIndex(k), g);
    _mm_store_si128(starts + k, _mm_sub_epi16(_mm_load_si128(starts + k), later));
  }
#else
  for (unsigned g = 0; g <= kArithGroups; ++g) {
    model.GroupStart[g] = static_cast<uint16_t>(model.GroupStart[g] + (g > group ? 1u : 0u));
  }
#endif
  if (ModelTotal(model) > kArithMaxTotal) {
    for (unsigned i = 0; i < kArithSymbols; ++i) {
      const auto half = static_cast<uint16_t>(model.Counts[i] / 2);
      model.Counts[i] = half == 0 ? uint16_t{1} : half;
    }
    RebuildStarts(model);
  }
}

// Writes `bit` followed by `pending` copies of its opposite.
inline void WriteBitPlusPending(OutputStream& out, unsigned bit, uint32_t pending) {
  // First write: the bit and up to 15 owed bits.
  const unsigned run = pending < 15 ? static_cast<unsigned>(pending) : 15u;
  const uint32_t ones = (1u << run) - 1u;
  WriteBits(out, bit != 0 ? (1u << run) : ones, run + 1);
  pending -= run;
  const uint32_t fill = bit != 0 ? 0u : 0xFFFFu;
  while (pending >= 16) {
    WriteBits(out, fill, 16);
    pending -= 16;
  }
  if (pending != 0) WriteBits(out, fill & ((1u << pending) - 1u), pending);
}

// How many leading bits Low and High share (0..16): the bits that are decided.
inline unsigned SameLeadingBits(uint32_t low, uint32_t high) {
  return static_cast<unsigned>(std::countl_zero(static_cast<uint16_t>(low ^ high)));
}

// With Low = 0... and High = 1...: how many positions from bit 14 down have Low 1 and High 0,
// each one a widening step around the middle.
inline unsigned StraddlingBits(uint32_t low, uint32_t high) {
  const auto straddling = static_cast<uint16_t>(((low & ~high) << 1) | 1u);
  return static_cast<unsigned>(std::countl_one(straddling));
}

// Narrows [Low, High] to [cl, ch) of t.
inline void Narrow(ArithCoder& coder, uint32_t cl, uint32_t ch, uint32_t t) {
  const uint32_t range = static_cast<uint32_t>(coder.High) - coder.Low + 1u;
  coder.High = static_cast<uint16_t>(coder.Low + (range * ch) / t - 1u);
  coder.Low = static_cast<uint16_t>(coder.Low + (range * cl) / t);
}

}  // namespace

void InitModel(ArithModel& model) {
  for (uint16_t& count : model.Counts) count = 0;
  for (unsigned i = 0; i < kArithSymbols; ++i) model.Counts[i] = 1;
  RebuildStarts(model);
}

void InitEncoder(ArithCoder& coder, OutputStream& out) {
  coder.Out = &out;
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
  // The shared leading bits leave together: the first with the bits owed before it.
  const unsigned same = SameLeadingBits(low, high);
  if (same != 0) {
    const uint32_t bits = low >> (16 - same);
    WriteBitPlusPending(*coder.Out, bits >> (same - 1), coder.Pending);
    coder.Pending = 0;
    if (same > 1) WriteBits(*coder.Out, bits & ((1u << (same - 1)) - 1u), same - 1);
    low = (low << same) & 0xFFFFu;
    high = ((high << same) | ((1u << same) - 1u)) & 0xFFFFu;
  }
  // Then the widening steps, each owing one bit.
  const unsigned straddle = StraddlingBits(low, high);
  if (straddle != 0) {
    coder.Pending += straddle;
    low = (low << straddle) & 0x7FFFu;
    high = ((high << straddle) | ((1u << straddle) - 1u) | 0x8000u) & 0xFFFFu;
  }
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(high);
}

void FinishArith(ArithCoder& coder) {
  ++coder.Pending;
  WriteBitPlusPending(*coder.Out, (coder.Low >> 14) & 1u, coder.Pending);
  coder.Pending = 0;
}

void InitDecoder(ArithCoder& coder, InputStream& in) {
  coder.In = &in;
  coder.Low = 0;
  coder.High = 0xFFFF;
  coder.Value = ReadBits(in, 16);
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

  // The last group whose start is not above the target, then the symbol inside it (every
  // count is at least 1, so the scan ends inside the group).
  const unsigned group = GroupOf(model, target);
  unsigned s = group * kArithGroupSize;
  uint32_t cl = model.GroupStart[group];
  while (cl + model.Counts[s] <= target) {
    cl += model.Counts[s];
    ++s;
  }
  const uint32_t ch = cl + model.Counts[s];
  UpdateModel(model, s);
  Narrow(coder, cl, ch, t);

  uint32_t low = coder.Low;
  uint32_t high = coder.High;
  uint32_t value = coder.Value;
  const unsigned same = SameLeadingBits(low, high);
  if (same != 0) {
    value = ((value << same) & 0xFFFFu) | ReadBits(*coder.In, same);
    low = (low << same) & 0xFFFFu;
    high = ((high << same) | ((1u << same) - 1u)) & 0xFFFFu;
  }
  const unsigned straddle = StraddlingBits(low, high);
  if (straddle != 0) {
    // Every step flips bit 15 of the shifted value; only the last flip stays in the register.
    value = (((value << straddle) & 0xFFFFu) ^ 0x8000u) | ReadBits(*coder.In, straddle);
    low = (low << straddle) & 0x7FFFu;
    high = ((high << straddle) | ((1u << straddle) - 1u) | 0x8000u) & 0xFFFFu;
  }
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(high);
  coder.Value = static_cast<uint16_t>(value);
  return static_cast<uint16_t>(s);
}

}  // namespace kavsol
