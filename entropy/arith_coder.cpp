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
// apart, and inside each group the count of everything before each symbol. A symbol's low
// end is its group's start plus one number of its group; an update touches one count, the
// later lanes of its group and the starts of the later groups; the decoder finds the group
// by counting the starts not above its target and the symbol by counting the lanes of the
// group not above the rest. Both rows rise strictly, so what is counted is a run of low
// bits of a comparison mask, found with one count of trailing zeros (no population count,
// which the baseline x86-64 instruction set lacks). The starts are padded to three vectors
// of eight 16-bit lanes and a group is two, so the searches and the update take a few SSE2
// steps, without branches.
//
// Renormalization moves all decided bits in one shift (counting the leading bits Low and
// High share), and the widening steps in a second one, without a branch: a shift by zero
// changes nothing. Owed bits leave in runs of up to 16 per write. While the input's block
// holds enough bytes, the decoder takes its bits from a 64-bit word refilled before every
// symbol, and the two divisions by the total (at most 8192) are multiplications by exact
// reciprocals from a table made at compile time.
#include "entropy/arith_coder.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "core/cpu_features.h"
#include "core/word_bit_reader.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define KAVSOL_ARITH_V3 1
#else
#define KAVSOL_ARITH_V3 0
#endif

namespace kavsol {

namespace {

static_assert(uint64_t{65536} * kArithMaxTotal < (uint64_t{1} << 32),
              "range * count must fit in 32 bits");

void RebuildStarts(ArithModel& model) {
  uint16_t sum = 0;
  for (int g = 0; g < kArithGroups; ++g) {
    model.GroupStart[g] = sum;
    uint16_t within = 0;
    for (int i = 0; i < kArithGroupSize; ++i) {
      const int s = g * kArithGroupSize + i;
      model.WithinGroup[g][i] = s < kArithSymbols ? within : kArithPastLastSymbol;
      within = static_cast<uint16_t>(within + model.Counts[s]);
    }
    sum = static_cast<uint16_t>(sum + within);
  }
  model.GroupStart[kArithGroups] = sum;
  for (int g = kArithGroups + 1; g < kArithStartSlots; ++g) model.GroupStart[g] = 0x7FFF;
}

[[gnu::noinline]] void HalveCounts(ArithModel& model) {
  for (unsigned i = 0; i < kArithSymbols; ++i) {
    const auto half = static_cast<uint16_t>(model.Counts[i] / 2);
    model.Counts[i] = half == 0 ? uint16_t{1} : half;
  }
  RebuildStarts(model);
}

inline uint32_t CumLow(const ArithModel& model, unsigned s) {
  const unsigned group = s / kArithGroupSize;
  return static_cast<uint32_t>(model.GroupStart[group]) + model.WithinGroup[group][s % kArithGroupSize];
}

#if defined(__SSE2__)
// Lane k of vector i holds 8 i + k.
[[gnu::always_inline]] inline __m128i LaneIndex(int i) {
  return _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<int16_t>(8 * i)));
}

// One bit per 16-bit lane of a and b (a's lanes first) that is above x; every value is
// below 8000 hex, so they compare as signed numbers.
[[gnu::always_inline]] inline uint32_t LanesAbove(__m128i a, __m128i b, __m128i x) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(a, x), _mm_cmpgt_epi16(b, x))));
}
#endif

// The group holding target (< total): the last whose start is not above it. The starts rise
// strictly (every count is at least 1) and the total and padding are above every target,
// so the starts not above it are the first ones.
[[gnu::always_inline]] inline unsigned GroupOf(const ArithModel& model, uint32_t target) {
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
  const auto* starts = reinterpret_cast<const __m128i*>(model.GroupStart);
  const __m128i third = _mm_load_si128(starts + 2);
  const uint32_t above = LanesAbove(_mm_load_si128(starts), _mm_load_si128(starts + 1), t) |
                         (LanesAbove(third, third, t) << 16);
  return static_cast<unsigned>(std::countr_zero(above)) - 1u;
#else
  unsigned group = 0;
  for (unsigned g = 1; g < kArithGroups; ++g) group += model.GroupStart[g] <= target ? 1u : 0u;
  return group;
#endif
}

// The symbol of group g whose share holds rest (below the group's sum of counts): lane 0 is
// 0 and the lanes rise strictly, those past the last symbol above every rest.
[[gnu::always_inline]] inline unsigned SymbolInGroup(const ArithModel& model, unsigned g, uint32_t rest) {
#if defined(__SSE2__)
  const auto* lanes = reinterpret_cast<const __m128i*>(model.WithinGroup[g]);
  const uint32_t above =
      LanesAbove(_mm_load_si128(lanes), _mm_load_si128(lanes + 1), _mm_set1_epi16(static_cast<int16_t>(rest)));
  return static_cast<unsigned>(std::countr_zero(above | 0x10000u)) - 1u;
#else
  unsigned i = 0;
  for (unsigned k = 1; k < kArithGroupSize; ++k) i += model.WithinGroup[g][k] <= rest ? 1u : 0u;
  return i;
#endif
}

[[gnu::always_inline]] inline void UpdateModel(ArithModel& model, unsigned s) {
  ++model.Counts[s];
  const unsigned group = s / kArithGroupSize;
  const unsigned lane = s % kArithGroupSize;
#if defined(__SSE2__)
  // Every later lane of the group and every later start grows by one: a lane whose index is
  // above subtracts -1. The padding starts never move: their index lanes are -1.
  auto* lanes = reinterpret_cast<__m128i*>(model.WithinGroup[group]);
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(lane));
  for (int k = 0; k < 2; ++k) {
    _mm_store_si128(lanes + k, _mm_sub_epi16(_mm_load_si128(lanes + k), _mm_cmpgt_epi16(LaneIndex(k), l)));
  }
  const __m128i g = _mm_set1_epi16(static_cast<int16_t>(group));
  auto* starts = reinterpret_cast<__m128i*>(model.GroupStart);
  const __m128i padding = _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1);
  for (int k = 0; k < kArithStartSlots / 8; ++k) {
    __m128i later = _mm_cmpgt_epi16(LaneIndex(k), g);
    if (k == 2) later = _mm_andnot_si128(padding, later);
    _mm_store_si128(starts + k, _mm_sub_epi16(_mm_load_si128(starts + k), later));
  }
#else
  for (unsigned k = lane + 1; k < kArithGroupSize; ++k) ++model.WithinGroup[group][k];
  for (unsigned g = group + 1; g <= kArithGroups; ++g) ++model.GroupStart[g];
#endif
  if (ModelTotal(model) > kArithMaxTotal) [[unlikely]] HalveCounts(model);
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
[[gnu::always_inline]] inline unsigned SameLeadingBits(uint32_t low, uint32_t high) {
  return static_cast<unsigned>(std::countl_zero(static_cast<uint16_t>(low ^ high)));
}

// With Low = 0... and High = 1...: how many positions from bit 14 down have Low 1 and High 0,
// each one a widening step around the middle.
[[gnu::always_inline]] inline unsigned StraddlingBits(uint32_t low, uint32_t high) {
  const auto straddling = static_cast<uint16_t>(((low & ~high) << 1) | 1u);
  return static_cast<unsigned>(std::countl_one(straddling));
}

// Exact division by a total t (1..8192) of a product range * count (below 2^30): with
// l = ceil(log2 t), the multiplier m = floor(2^(30 + l) / t) + 1 (at most 2^31) gives
// floor(n m / 2^(30 + l)) = floor(n / t) for every n below 2^30, since
// 2^(30 + l) < m t <= 2^(30 + l) + 2^l.
constexpr unsigned kQuotientBits = 30;
static_assert(uint64_t{65536} * kArithMaxTotal < (uint64_t{1} << kQuotientBits));

constexpr unsigned ReciprocalShift(uint32_t t) {
  return kQuotientBits + static_cast<unsigned>(std::bit_width(t - 1u));
}

struct ReciprocalTable {
  uint32_t Multiplier[kArithMaxTotal + 1];
};

constexpr ReciprocalTable MakeReciprocals() {
  ReciprocalTable table{};
  for (uint32_t t = 1; t <= kArithMaxTotal; ++t) {
    table.Multiplier[t] = static_cast<uint32_t>((uint64_t{1} << ReciprocalShift(t)) / t + 1u);
  }
  return table;
}

constexpr ReciprocalTable kReciprocals = MakeReciprocals();

[[gnu::always_inline]] constexpr uint32_t DivideByTotal(uint32_t n, uint32_t t) {
  return static_cast<uint32_t>((static_cast<uint64_t>(n) * kReciprocals.Multiplier[t]) >> ReciprocalShift(t));
}

static_assert(DivideByTotal((1u << 29), 8192) == 65536 && DivideByTotal((1u << 29) - 1u, 8192) == 65535);
static_assert(DivideByTotal(65536u * 8191u, 8191) == 65536 && DivideByTotal(65536u * 8191u - 1u, 8191) == 65535);
static_assert(DivideByTotal(65536u * 297u, 297) == 65536 && DivideByTotal(65536u * 297u - 1u, 297) == 65535);
static_assert(DivideByTotal(1000000007u % (1u << 29), 4099) == (1000000007u % (1u << 29)) / 4099);

// Narrows [Low, High] to [cl, ch) of t.
inline void Narrow(ArithCoder& coder, uint32_t cl, uint32_t ch, uint32_t t) {
  const uint32_t range = static_cast<uint32_t>(coder.High) - coder.Low + 1u;
  coder.High = static_cast<uint16_t>(coder.Low + DivideByTotal(range * ch, t) - 1u);
  coder.Low = static_cast<uint16_t>(coder.Low + DivideByTotal(range * cl, t));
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

  // The last group whose start is not above the target, then the symbol inside it.
  const unsigned group = GroupOf(model, target);
  const uint32_t start = model.GroupStart[group];
  const unsigned lane = SymbolInGroup(model, group, target - start);
  const unsigned s = group * kArithGroupSize + lane;
  const uint32_t cl = start + model.WithinGroup[group][lane];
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

namespace {

// The body of DecodeArithBytes, compiled once for every x86-64 and once more for processors
// with AVX2 and the bit manipulation sets, where broadcasts, shifts by a register and counts
// of leading zeros take one instruction each: the decoder is one chain of dependent steps, and
// every cycle of it counts.
[[gnu::always_inline]] inline uint32_t DecodeBytes(ArithCoder& coder, uint8_t* bytes,
                                                  uint32_t capacity, uint16_t& stopSymbol) {
  ArithModel& model = coder.Model;
  WordBitReader bits;
  bits.Load(*coder.In);
  uint32_t low = coder.Low;
  uint32_t high = coder.High;
  uint32_t value = coder.Value;
  uint32_t done = 0;
  uint32_t t = ModelTotal(model);  // kept here: reading it back from the model waits on the update
  while (done < capacity && bits.Roomy(0)) {
    bits.Refill();
    const uint32_t range = high - low + 1u;
    const uint32_t offset = (value - low) & 0xFFFFu;
    const uint32_t target = std::min(((offset + 1u) * t - 1u) / range, t - 1u);
    const unsigned group = GroupOf(model, target);
    const uint32_t start = model.GroupStart[group];
    const unsigned lane = SymbolInGroup(model, group, target - start);
    const unsigned s = group * kArithGroupSize + lane;
    const uint32_t cl = start + model.WithinGroup[group][lane];
    const uint32_t ch = cl + model.Counts[s];
    high = (low + DivideByTotal(range * ch, t) - 1u) & 0xFFFFu;
    low = (low + DivideByTotal(range * cl, t)) & 0xFFFFu;
    UpdateModel(model, s);
    t = t < kArithMaxTotal ? t + 1u : ModelTotal(model);

    // The decided bits and then the widening steps in one shift of the value. A shift by
    // 16 empties Low and fills High, as 16 single steps would.
    const unsigned same = SameLeadingBits(low, high);
    low = (low << same) & 0xFFFFu;
    high = ((high << same) | ((1u << same) - 1u)) & 0xFFFFu;
    const unsigned straddle = StraddlingBits(low, high);
    low = (low << straddle) & 0x7FFFu;
    high = ((high << straddle) | ((1u << straddle) - 1u) | 0x8000u) & 0xFFFFu;
    const unsigned shift = same + straddle;
    // Every widening step flips bit 15 of the shifted value; only the last flip stays.
    const uint32_t flip = straddle != 0 ? 0x8000u : 0u;
    value = (((value << shift) | static_cast<uint32_t>(bits.Peek(32) >> (32u - shift))) & 0xFFFFu) ^ flip;
    bits.Consume(shift);

    if (s > 0xFF) {
      stopSymbol = static_cast<uint16_t>(s);
      break;
    }
    bytes[done++] = static_cast<uint8_t>(s);
  }
  bits.Store();
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(high);
  coder.Value = static_cast<uint16_t>(value);
  return done;
}

uint32_t DecodeBytesPortable(ArithCoder& coder, uint8_t* bytes, uint32_t capacity, uint16_t& stopSymbol) {
  return DecodeBytes(coder, bytes, capacity, stopSymbol);
}

#if KAVSOL_ARITH_V3
[[gnu::target("avx2,bmi,bmi2,lzcnt")]] uint32_t DecodeBytesV3(ArithCoder& coder, uint8_t* bytes,
                                                              uint32_t capacity, uint16_t& stopSymbol) {
  return DecodeBytes(coder, bytes, capacity, stopSymbol);
}
#endif

}  // namespace

uint32_t DecodeArithBytes(ArithCoder& coder, uint8_t* bytes, uint32_t capacity,
                          uint16_t& stopSymbol) {
  stopSymbol = kArithNoSymbol;
  // A symbol takes at most 16 + 14 bits: a refill before each one leaves at least 56.
  if (!WordBitReader::RoomyAtInput(*coder.In, 0)) return 0;
#if KAVSOL_ARITH_V3
  static const bool v3 = CpuHasAvx2AndBitManipulation();
  if (v3) return DecodeBytesV3(coder, bytes, capacity, stopSymbol);
#endif
  return DecodeBytesPortable(coder, bytes, capacity, stopSymbol);
}

}  // namespace kavsol
