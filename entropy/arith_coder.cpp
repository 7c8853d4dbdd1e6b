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
// reciprocals from a table made at compile time. That decoder tries the most frequent symbol
// before it searches, its ends kept in registers and moved by every update below it: data
// with long runs of one byte then decode without waiting for a search. Its AVX2 build finds
// the group from products that wait for less than the exact ones (checked with one product
// beside the chain), and updates the model by adding rows of a table of steps made at compile
// time, a whole 256-bit vector at a time.
#include "entropy/arith_coder.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "core/byte_order.h"
#include "core/cpu_features.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define KAVSOL_ARITH_V3 1
#include <immintrin.h>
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

// The update of symbol `lane` of `group`; the decoder knows both before it knows the symbol.
// Without kHalve the caller halves the counts itself once the total passes the maximum.
template <bool kHalve = true>
[[gnu::always_inline]] inline void UpdateModelAt(ArithModel& model, unsigned group, unsigned lane) {
  ++model.Counts[group * kArithGroupSize + lane];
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
  if constexpr (kHalve) {
    if (ModelTotal(model) > kArithMaxTotal) [[unlikely]] HalveCounts(model);
  }
}

[[gnu::always_inline]] inline void UpdateModel(ArithModel& model, unsigned s) {
  UpdateModelAt(model, s / kArithGroupSize, s % kArithGroupSize);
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

// The word-wise decoder keeps the coder in another form, which gives the same numbers with
// fewer dependent steps per symbol:
//  - lowTop: Low in the upper 16 bits, zeros below;
//  - range: High - Low + 1 (after each renormalization above 4000 hex);
//  - window: Value - Low (the offset, below range) in the upper 16 bits and the next bits
//    of the input below it down to bit fillAt + 1, then whatever the last fill brought of
//    the bytes after them (the same bits the next fill brings). A renormalization by k bits is
//    then one shift of the window, which takes the next k bits into the offset; Low and High
//    share their leading bits with Value, and a widening step takes 4000 hex from all
//    three, so the offset keeps its meaning.
// `next` is the first byte of the input block none of whose bits is in the window.
struct WordState {
  uint32_t lowTop;
  uint32_t range;
  uint64_t window;
  unsigned fillAt;  // 0..47: where the next byte's top bit goes; 47 - the bits held
  const uint8_t* next;
  const uint8_t* end;  // just past the block's last byte
};

// Takes over the coder and the input's position: the window is filled up to a byte boundary.
inline WordState LoadWordState(const ArithCoder& coder) {
  const InputStream& in = *coder.In;
  WordState w;
  w.lowTop = static_cast<uint32_t>(coder.Low) << 16;
  w.range = static_cast<uint32_t>(coder.High) - coder.Low + 1u;
  const uint8_t* at = in.Buffer + in.Pos;
  const uint64_t bits = LoadBigEndian64(at) << in.BitPos;
  w.fillAt = 7u + in.BitPos;
  const uint64_t taken = (bits >> 16) & ~((uint64_t{1} << (w.fillAt + 1u)) - 1u);
  w.window = (static_cast<uint64_t>(static_cast<uint16_t>(coder.Value - coder.Low)) << 48) | taken;
  w.next = at + 5;
  w.end = in.Buffer + in.Count + 1;
  return w;
}

// Gives the coder and the position back: the first bit not taken is 47 - fillAt bits before
// next.
inline void StoreWordState(ArithCoder& coder, const WordState& w) {
  InputStream& in = *coder.In;
  const size_t bit = static_cast<size_t>(w.next - in.Buffer) * 8u - (47u - w.fillAt);
  in.Pos = static_cast<uint16_t>(bit / 8u);
  in.BitPos = static_cast<uint8_t>(bit % 8u);
  in.CurrentByte = in.Buffer[in.Pos];
  const uint32_t low = w.lowTop >> 16;
  coder.Low = static_cast<uint16_t>(low);
  coder.High = static_cast<uint16_t>(low + w.range - 1u);
  coder.Value = static_cast<uint16_t>(low + static_cast<uint32_t>(w.window >> 48));
}

// The count of leading zeros of x, which is never 0 here (High's lower half is all ones, and
// the widening count looks at a word with ones at bits `same` to 16 + `same`): no test for
// zero, which a processor without LZCNT would add, and a fuzzer's build would trace.
[[gnu::always_inline]] inline unsigned LeadingZerosOfNonZero(uint32_t x) {
  return static_cast<unsigned>(__builtin_clz(x));
}

// While eight bytes lie before the block's end: fills the window below the bits it holds
// with whole bytes, to 40 bits or more. The top bit of the word goes to bit fillAt, so the
// shift is 63 - fillAt, which is the complement of fillAt in six bits: one instruction, and
// the top 16 bits of the shifted word are zeros, since fillAt is at most 47.
[[gnu::always_inline]] inline void FillWindow(WordState& w) {
  w.window |= LoadBigEndian64(w.next) >> (~w.fillAt & 63u);
  w.next += w.fillAt / 8u;
  w.fillAt %= 8u;
}

#if KAVSOL_ARITH_V3
// One bit per 32-bit lane of a comparison's result, in lane order.
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t LaneSigns(__m256i lanes) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
}

// The smallest 16-bit value of a and b lane by lane, in bits 0..15, and its lane (0..7)
// above them.
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t SmallestOfEither(__m128i a, __m128i b) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_min_epu16(a, b))));
}

// The group holding the target, found from products of the group starts, without waiting
// for the division that gives the target nor for the renormalization's last steps.
//
// Exactly: start <= target is start * range <= (offset + 1) * total - 1, so a start is
// above the target when start * range > offset * total + total - 1.
//
// Early: the caller keeps the interval's length before its last shift by k (span; the range
// is span << k) and an estimate (V * total) >> 32, where V is the window's upper 48 bits
// before that shift (the offset and the stream bits after it; the new offset is
// V >> (32 - k)). start * span > estimate exactly when (start * span) << k >
// (V * total) >> (32 - k), which is at least offset * total; so a start not above the
// estimate is never above the target, whatever k, and the estimate's test needs neither k
// nor the new offset. The group it gives is thus never above the exact one, and is the exact
// one unless the next group's start is not above the target either: one product that the
// caller tests beside the chain of dependent steps (a start above the estimate but not
// above the target is rare: its product must lie within one total of the offset's, about
// one symbol in 1,300 of the corpus stream), and only then GroupOfBound is asked.
//
// The products stay below 2^31 (starts and padding below 8000 hex, span and range at most
// 2^16), the estimate and the bound below 2^30. AVX2 only; not always inlined, since the
// portable build of the body must not take it in, but the AVX2 build flattens it into its
// loop.
// The starts whose products GroupOfEstimate tests: those of the groups of the bytes.
constexpr unsigned kStartsTested = 16;
static_assert(kStartsTested * kArithGroupSize == kArithEndSymbol && kStartsTested < kArithGroups);

[[gnu::target("avx2")]] inline unsigned GroupOfEstimate(const ArithModel& model, uint32_t span,
                                                       uint32_t estimate) {
  const __m256i early = _mm256_set1_epi32(static_cast<int>(span));
  const __m256i e = _mm256_set1_epi32(static_cast<int>(estimate));
  const auto* starts = reinterpret_cast<const __m128i*>(model.GroupStart);
  const __m256i s0 = _mm256_cvtepu16_epi32(_mm_load_si128(starts));
  const __m256i s1 = _mm256_cvtepu16_epi32(_mm_load_si128(starts + 1));
  const uint32_t above = LaneSigns(_mm256_cmpgt_epi32(_mm256_mullo_epi32(s0, early), e)) |
                         (LaneSigns(_mm256_cmpgt_epi32(_mm256_mullo_epi32(s1, early), e)) << 8);
  // The first start above is the group's successor. The last three groups hold the end
  // symbol and the symbols that no encoder codes, so only the first 16 starts are tested:
  // bit 16 set whatever the products say, the group is at most 15, and a target in a later
  // group (the end symbol, or damaged data) fails the caller's check with the next start,
  // which then counts the starts exactly.
  return static_cast<unsigned>(std::countr_zero(above | (1u << kStartsTested))) - 1u;
}

// The same from the exact test, for the rare target that the early one places too low.
[[gnu::target("avx2"), gnu::noinline]] unsigned GroupOfBound(const ArithModel& model, uint32_t range,
                                                           uint32_t bound) {
  unsigned group = 0;
  for (unsigned g = 1; g < kArithGroups; ++g) {
    group += model.GroupStart[g] * range <= bound ? 1u : 0u;
  }
  return group;
}
#endif

#if KAVSOL_ARITH_V3
// The symbol of group g whose share holds target, with its low and high ends, without a
// second trip through memory: the group's lanes plus its start are the low ends of its
// symbols (below 8000 hex, padding 4000 hex plus a start of at most 8192). target minus a
// low end, taken as unsigned, is small exactly for the symbols not above the target, and
// the smallest of them belongs to the last such symbol: its lane and its distance, so its
// low end, come from one minimum-and-position step (of the two halves' smaller values, the
// half is known from lane 8 alone, since the low ends rise). Likewise a low end minus
// target + 1 is small exactly for the later symbols, and the smallest is the high end, or
// the next group's start when no symbol of the group lies above the target (the padding
// lanes of the last group lie above the total, which is its next start).
struct SymbolBounds {
  unsigned Lane;
  uint32_t Low;
  uint32_t High;
};

[[gnu::target("avx2")]] inline SymbolBounds SymbolInGroupBounds(const ArithModel& model, unsigned g,
                                                                uint32_t target) {
  // The group's lanes at one shift of its number from the first group's.
  const auto* lanes = reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(model.WithinGroup) +
                                                       (static_cast<size_t>(g) << 5));
  const uint32_t start = model.GroupStart[g];
  // Broadcast straight from memory: the lanes then wait for one load, not for a load, a
  // move into the vector unit and a broadcast.
  const __m128i s = _mm_broadcastw_epi16(_mm_loadu_si16(model.GroupStart + g));
  const __m128i first = _mm_add_epi16(_mm_load_si128(lanes), s);
  const __m128i second = _mm_add_epi16(_mm_load_si128(lanes + 1), s);
  const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
  const __m128i fromFirst = _mm_sub_epi16(t, first);
  const __m128i fromSecond = _mm_sub_epi16(t, second);
  const uint32_t below = SmallestOfEither(fromFirst, fromSecond);
  // A low end minus target + 1 is the complement of target minus that low end, and the
  // smallest of the complements is the complement of the largest.
  const __m128i largest = _mm_max_epu16(fromFirst, fromSecond);
  const uint32_t above = static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(largest, _mm_set1_epi16(-1)))));
  // 8 when lane 8's low end is not above the target: the sign of their difference.
  const unsigned half = ((~(target - (start + model.WithinGroup[g][8]))) >> 31) << 3;
  SymbolBounds b;
  b.Lane = half + ((below >> 16) & 7u);
  b.Low = target - (below & 0xFFFFu);
  const uint32_t nextStart = model.GroupStart[g + 1];
  // With no later symbol in the group the sum is above 8000 hex, beyond every start.
  b.High = std::min(target + 1u + (above & 0xFFFFu), nextStart);
  return b;
}
#endif

#if KAVSOL_ARITH_V3
// What an update adds, per lane and per group: 1 to every later lane of the symbol's group
// and to every later start (the total's slot included, the padding never), so that the update
// is one load of steps, one add and one store per vector, without moving the lane and the
// group into the vector unit and comparing there.
struct UpdateSteps {
  alignas(32) uint16_t Lanes[kArithGroupSize][kArithGroupSize];
  alignas(32) uint16_t Starts[kArithGroups][32];
};

constexpr UpdateSteps MakeUpdateSteps() {
  UpdateSteps steps{};
  for (int lane = 0; lane < kArithGroupSize; ++lane) {
    for (int k = 0; k < kArithGroupSize; ++k) steps.Lanes[lane][k] = k > lane ? 1 : 0;
  }
  for (int group = 0; group < kArithGroups; ++group) {
    for (int k = 0; k < 32; ++k) steps.Starts[group][k] = k > group && k <= kArithGroups ? 1 : 0;
  }
  return steps;
}

constexpr UpdateSteps kUpdateSteps = MakeUpdateSteps();

// UpdateModelAt<false> in whole 256-bit vectors: the group's 16 lanes, the first 16 starts
// and the last 8 slots of the starts.
[[gnu::target("avx2")]] inline void UpdateModelWide(ArithModel& model, unsigned group, unsigned lane) {
  ++model.Counts[group * kArithGroupSize + lane];
  auto* lanes = reinterpret_cast<__m256i*>(model.WithinGroup[group]);
  const auto* laneSteps = reinterpret_cast<const __m256i*>(kUpdateSteps.Lanes[lane]);
  _mm256_store_si256(lanes, _mm256_add_epi16(_mm256_load_si256(lanes), _mm256_load_si256(laneSteps)));
  auto* starts = reinterpret_cast<__m256i*>(model.GroupStart);
  const auto* startSteps = reinterpret_cast<const __m256i*>(kUpdateSteps.Starts[group]);
  _mm256_storeu_si256(starts, _mm256_add_epi16(_mm256_loadu_si256(starts), _mm256_load_si256(startSteps)));
  auto* rest = reinterpret_cast<__m128i*>(model.GroupStart + 16);
  const auto* restSteps = reinterpret_cast<const __m128i*>(startSteps + 1);
  _mm_store_si128(rest, _mm_add_epi16(_mm_load_si128(rest), _mm_load_si128(restSteps)));
}
#endif

// The symbol with the largest count (the first of equal ones) and its low and high ends: the
// decoder tries it before searching.
struct LikelySymbol {
  unsigned Symbol;
  uint32_t Low;
  uint32_t High;
};

inline LikelySymbol MostFrequentSymbol(const ArithModel& model) {
  unsigned best = 0;
  for (unsigned i = 1; i < kArithSymbols; ++i) best = model.Counts[i] > model.Counts[best] ? i : best;
  const uint32_t low = CumLow(model, best);
  return LikelySymbol{best, low, low + model.Counts[best]};
}

// The body of DecodeArithBytes, compiled once for every x86-64 and once more for processors
// with AVX2 and the bit manipulation sets. The decoder is one chain of dependent steps per
// symbol (the quotient, the two searches, the new bounds, the renormalization that the next
// quotient needs), so every step taken off it counts.
template <bool kWide>
[[gnu::always_inline]] inline uint32_t DecodeBytes(ArithCoder& coder, uint8_t* bytes,
                                                  uint32_t capacity, uint16_t& stopSymbol) {
  ArithModel& model = coder.Model;
  WordState w = LoadWordState(coder);
  // The next byte's place: one register, where a count and the buffer's start took two.
  uint8_t* out = bytes;
  uint8_t* const outEnd = bytes + capacity;
  uint32_t t = ModelTotal(model);  // kept here: reading it back from the model waits on the update
  LikelySymbol likely = MostFrequentSymbol(model);
  for (;;) {
    // Symbols in a batch need no test of the room, the capacity or the total: a symbol takes
    // at most 16 bits, so the fills move on by at most 2 bytes each and every fill still has
    // its 8 bytes, and the counts are halved only after the batch, once the total has passed
    // the maximum (the last symbol of a batch may take it one above). One test per symbol is
    // what a fuzzer's instrumented build pays for most.
    const ptrdiff_t room = w.end - w.next - 8;
    if (room < 0 || out == outEnd) break;
    uint32_t batch = std::min(static_cast<uint32_t>(outEnd - out), kArithMaxTotal + 1u - t);
    batch = std::min(batch, static_cast<uint32_t>(room / 2) + 1u);
    bool stopped = false;
    // The range before its last shift, and the estimate of GroupOfEstimate, for the next
    // symbol.
    uint32_t span = w.range;
    auto estimate = static_cast<uint32_t>(((w.window >> 16) * t) >> 32);
    for (uint32_t i = 0; i < batch; ++i) {
      // The offset is whole before the fill, which only adds bits below it: taken first, it
      // does not wait for the fill.
      const uint32_t offset = static_cast<uint32_t>(w.window >> 48);
      FillWindow(w);
      const uint32_t offsetTimesTotal = offset * t;
      unsigned group;
      unsigned lane;
      uint32_t cl;
      uint32_t ch;
      // The most frequent symbol first: its share holds the target exactly when
      // low * range <= offset * total + total - 1 < high * range, one unsigned comparison
      // of differences (below 2^29 each). When it holds, the next symbol's chain runs from
      // this symbol's bounds straight to the next ones, with no search between them. The
      // branch pays where the processor predicts it: through runs of one byte it follows
      // the hits, and where the symbol is one among many (a space in text) it expects a
      // miss and the search goes on as before; a hit there costs about what it saves.
      const uint32_t bound = offsetTimesTotal + t - 1u;
      if (bound - likely.Low * w.range < (likely.High - likely.Low) * w.range) {
        group = likely.Symbol / kArithGroupSize;
        lane = likely.Symbol % kArithGroupSize;
        cl = likely.Low;
        ch = likely.High;
        ++likely.High;
      } else {
        // Low <= Value <= High whatever the bits, so the offset is below the range and the
        // quotient below the total.
        const uint32_t quotient = bound / w.range;
#if KAVSOL_ARITH_V3
        if constexpr (kWide) {
          // The quotient serves only as a number here, never as an index.
          group = GroupOfEstimate(model, span, estimate);
          if (model.GroupStart[group + 1] * w.range <= bound) [[unlikely]] {
            group = GroupOfBound(model, w.range, bound);
          }
          const SymbolBounds b = SymbolInGroupBounds(model, group, quotient);
          lane = b.Lane;
          cl = b.Low;
          ch = b.High;
        } else
#endif
        {
          // The bound is kept so that no input can lead the searches outside the model.
          const uint32_t target = std::min(quotient, t - 1u);
          group = GroupOf(model, target);
          const uint32_t start = model.GroupStart[group];
          lane = SymbolInGroup(model, group, target - start);
          cl = start + model.WithinGroup[group][lane];
          ch = cl + model.Counts[group * kArithGroupSize + lane];
        }
        // The update moves the likely symbol's share up when this one lies below it, and this
        // one becomes the likely one when its count passes the likely one's.
        const unsigned decoded = group * kArithGroupSize + lane;
        const uint32_t below = decoded < likely.Symbol ? 1u : 0u;
        likely.Low += below;
        likely.High += below;
        if (ch + 1u - cl > likely.High - likely.Low) likely = LikelySymbol{decoded, cl, ch + 1u};
      }
      const unsigned s = group * kArithGroupSize + lane;
      // range * count / total as one product: range * multiplier is below 2^48 and the count
      // at most 2^13, so the whole product fits in 64 bits.
      const uint64_t scale = static_cast<uint64_t>(w.range) * kReciprocals.Multiplier[t];
      const unsigned shift = ReciprocalShift(t);
      const auto bl = static_cast<uint32_t>((cl * scale) >> shift);
      const auto bh = static_cast<uint32_t>((ch * scale) >> shift);
#if KAVSOL_ARITH_V3
      if constexpr (kWide) {
        UpdateModelWide(model, group, lane);
      } else
#endif
      {
        UpdateModelAt<false>(model, group, lane);
      }
      ++t;

      // The new Low and High, each in the upper half; High's lower half all ones, the bits a
      // shift brings into it, which also stop the leading-bit count at 16.
      const uint32_t low = w.lowTop + (bl << 16);
      const uint32_t high = w.lowTop + (bh << 16) - 1u;
      // The decided bits, then the widening steps: from the first bit where Low and High
      // differ (Low 0, High 1), the following bits where Low is 1 and High is 0. Both in one
      // count: where Low and High differ, the bit of (Low xor High) xor ((Low and not High)
      // << 1) is 0 exactly while the next bit is a widening step, and above the first
      // difference every bit is 0; the shifted-in ones below stop the count where the bits
      // of Low end, at 16 at most.
      const unsigned k = LeadingZerosOfNonZero((low ^ high) ^ ((low & ~high) << 1));
      // Each widening step clears bit 15 of Low and sets that of High; the difference and so
      // the range doubles with every step, as the offset does.
      w.lowTop = (low << k) & 0x7FFF0000u;
      span = bh - bl;
      w.range = span << k;
      const uint64_t shifted = w.window - (static_cast<uint64_t>(bl) << 48);
      w.window = shifted << k;
      // With the total that the next symbol sees (the product stays below 2^62).
      estimate = static_cast<uint32_t>(((shifted >> 16) * t) >> 32);
      w.fillAt += k;

      if (s > 0xFF) {
        stopSymbol = static_cast<uint16_t>(s);
        stopped = true;
        break;
      }
      *out++ = static_cast<uint8_t>(s);
    }
    if (t > kArithMaxTotal) {
      HalveCounts(model);
      t = ModelTotal(model);
      likely = MostFrequentSymbol(model);
    }
    if (stopped) break;
  }
  StoreWordState(coder, w);
  return static_cast<uint32_t>(out - bytes);
}

uint32_t PortableBody(ArithCoder& coder, uint8_t* bytes, uint32_t capacity, uint16_t& stopSymbol) {
  return DecodeBytes<false>(coder, bytes, capacity, stopSymbol);
}

#if KAVSOL_ARITH_V3
[[gnu::target("avx2,bmi,bmi2,lzcnt"), gnu::flatten]] uint32_t DecodeBytesV3(ArithCoder& coder,
                                                                             uint8_t* bytes,
                                                                             uint32_t capacity,
                                                                             uint16_t& stopSymbol) {
  return DecodeBytes<true>(coder, bytes, capacity, stopSymbol);
}
#endif

}  // namespace

namespace {

// Loading the state reads eight bytes from the current one, and a symbol wants eight more.
bool RoomForWords(const InputStream& in) {
  return static_cast<int>(in.Count) - static_cast<int>(in.Pos) + 1 >= 16;
}

}  // namespace

uint32_t DecodeArithBytes(ArithCoder& coder, uint8_t* bytes, uint32_t capacity,
                          uint16_t& stopSymbol) {
  stopSymbol = kArithNoSymbol;
  if (!RoomForWords(*coder.In)) return 0;
#if KAVSOL_ARITH_V3
  static const bool v3 = CpuHasAvx2AndBitManipulation();
  if (v3) return DecodeBytesV3(coder, bytes, capacity, stopSymbol);
#endif
  return PortableBody(coder, bytes, capacity, stopSymbol);
}

uint32_t DecodeArithBytesPortable(ArithCoder& coder, uint8_t* bytes, uint32_t capacity,
                                  uint16_t& stopSymbol) {
  stopSymbol = kArithNoSymbol;
  if (!RoomForWords(*coder.In)) return 0;
  return PortableBody(coder, bytes, capacity, stopSymbol);
}

}  // namespace kavsol
