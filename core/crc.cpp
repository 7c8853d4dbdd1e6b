// CRC-32 register updates, table driven, and folded with carry-less multiplication where
// the processor has it.
//
// Optimizations
//   The table loop takes eight bytes per step (eight tables, one look-up per byte, the
//   eight look-ups independent of each other). On x86 processors with PCLMULQDQ, a block of
//   64 bytes or more is folded instead, 64 bytes per step: four 128-bit lanes of the data
//   are each multiplied, without carries, by x to the power that moves them 512 bits ahead
//   modulo the polynomial and added to the next 64 bytes; at the end the lanes are folded
//   into one, then to 64 bits, and reduced to the 32-bit register by Barrett's method. The
//   constants are those powers of x modulo the reflected polynomial and Barrett's quotient,
//   the ones of the usual folding method for this CRC. The result is the register the table
//   loop gives; the bytes a fold leaves over (fewer than 16) go through the table loop.
//   Where the processor also has AVX-512 with VPCLMULQDQ, blocks of 256 bytes or more fold
//   sixteen lanes at once in four 512-bit registers, 256 bytes per step (each lane moved
//   2048 bits ahead), about three times the rate of the four lanes; the registers are then
//   folded into four lanes and the 128-bit fold finishes. The output of a restoration, which
//   feeds every byte it writes to the checksum, was spending a twentieth of its time here.
#include "core/crc.h"

#include <array>
#include <atomic>

#include "core/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KAVSOL_CRC_FOLDING 1
#else
#define KAVSOL_CRC_FOLDING 0
#endif

namespace kavsol {

namespace {

struct CrcTables {
  // table[0] is the classic byte table; table[k] advances a byte that is k positions
  // further from the end, so eight bytes are folded in per step.
  std::array<std::array<uint32_t, 256>, 8> table{};
  constexpr CrcTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      table[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
      for (size_t k = 1; k < 8; ++k) {
        const uint32_t previous = table[k - 1][n];
        table[k][n] = (previous >> 8) ^ table[0][previous & 0xFFu];
      }
    }
  }
};

constexpr CrcTables kCrc;

#if KAVSOL_CRC_FOLDING
// Blocks shorter than this are not worth the fold's set-up and final reduction.
constexpr size_t kFoldMinimum = 64;
// The processor is first asked for a block this long: the question is one CPUID, which a
// virtual machine traps (several microseconds, about what the tables take for this many
// bytes), so a run that only sees small blocks never asks. Once the answer is known, every
// block of kFoldMinimum bytes or more folds.
constexpr size_t kAskMinimum = 16384;

// Blocks from this long on take the 512-bit fold where the processor has it.
constexpr size_t kWideFoldMinimum = 256;

// -1 until the processor has been asked, then 0 (no fold), 1 (the 128-bit fold) or 2 (the
// 512-bit fold as well).
std::atomic<int> g_foldAnswer{-1};

int FoldWay(size_t length) {
  int answer = g_foldAnswer.load(std::memory_order_relaxed);
  if (answer < 0) {
    if (length < kAskMinimum) return 0;
    answer = !CpuHasCarrylessMultiply() ? 0 : CpuHasWideCarrylessMultiply() ? 2 : 1;
    g_foldAnswer.store(answer, std::memory_order_relaxed);
  }
  return answer;
}

#define KAVSOL_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

KAVSOL_FOLD_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// a * k (low halves) + a * k (high halves) + b: lane a moved ahead onto lane b.
KAVSOL_FOLD_TARGET inline __m128i Ahead(__m128i a, __m128i k, __m128i b) {
  const __m128i low = _mm_clmulepi64_si128(a, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(a, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), b);
}

// The register after the four lanes x1..x4, which hold the 64 bytes before `data` folded
// with everything before them, and then `length` more bytes (a multiple of 16).
KAVSOL_FOLD_TARGET uint32_t FoldLanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                      const uint8_t* data, size_t length) {
  alignas(16) static const uint64_t k512[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k128[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k64[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t barrett[] = {0x01db710641, 0x01f7011641};
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k512));
  while (length >= 64) {
    x1 = Ahead(x1, k, Load(data));
    x2 = Ahead(x2, k, Load(data + 16));
    x3 = Ahead(x3, k, Load(data + 32));
    x4 = Ahead(x4, k, Load(data + 48));
    data += 64;
    length -= 64;
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k128));
  x1 = Ahead(x1, k, x2);
  x1 = Ahead(x1, k, x3);
  x1 = Ahead(x1, k, x4);
  while (length >= 16) {
    x1 = Ahead(x1, k, Load(data));
    data += 16;
    length -= 16;
  }
  // 128 bits to 64, then Barrett's reduction to 32.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k64));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00),
                     _mm_srli_si128(x1, 4));
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(barrett));
  __m128i x = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x), 1));
}

// The register after `length` bytes (at least 64, a multiple of 16).
KAVSOL_FOLD_TARGET uint32_t Fold(uint32_t crc, const uint8_t* data, size_t length) {
  const __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  return FoldLanes(x1, Load(data + 16), Load(data + 32), Load(data + 48), data + 64,
                   length - 64);
}

// The same 64 bytes a step, four steps at once in the 512-bit registers: sixteen lanes of 128
// bits, each moved 2048 bits ahead per step; then the four registers folded into one, 512
// bits a step, as the four lanes of Fold are; from there on Fold's own lanes.
#define KAVSOL_WIDE_FOLD_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

KAVSOL_WIDE_FOLD_TARGET inline __m512i WideAhead(__m512i a, __m512i k, __m512i b) {
  const __m512i low = _mm512_clmulepi64_epi128(a, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(a, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, b, 0x96);  // low ^ high ^ b
}

KAVSOL_WIDE_FOLD_TARGET inline __m512i WideLoad(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}

// The register after `length` bytes (at least kWideFoldMinimum, a multiple of 16).
KAVSOL_WIDE_FOLD_TARGET uint32_t WideFold(uint32_t crc, const uint8_t* data, size_t length) {
  // x^(2048+32) and x^(2048-32) modulo the polynomial, reflected, as k512 of FoldLanes is
  // for 512 bits; the pair stands in each 128-bit lane.
  const __m512i k2048 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
                                         0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a);
  const __m512i k512 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4,
                                        0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
  __m512i z0 = _mm512_xor_si512(
      WideLoad(data), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       static_cast<int>(crc)));
  __m512i z1 = WideLoad(data + 64);
  __m512i z2 = WideLoad(data + 128);
  __m512i z3 = WideLoad(data + 192);
  data += 256;
  length -= 256;
  while (length >= 256) {
    z0 = WideAhead(z0, k2048, WideLoad(data));
    z1 = WideAhead(z1, k2048, WideLoad(data + 64));
    z2 = WideAhead(z2, k2048, WideLoad(data + 128));
    z3 = WideAhead(z3, k2048, WideLoad(data + 192));
    data += 256;
    length -= 256;
  }
  z0 = WideAhead(z0, k512, z1);
  z0 = WideAhead(z0, k512, z2);
  z0 = WideAhead(z0, k512, z3);
  // (The zeroing forms of the extraction: the plain ones trip a false warning of GCC 12.)
  return FoldLanes(_mm512_maskz_extracti32x4_epi32(0xF, z0, 0),
                   _mm512_maskz_extracti32x4_epi32(0xF, z0, 1),
                   _mm512_maskz_extracti32x4_epi32(0xF, z0, 2),
                   _mm512_maskz_extracti32x4_epi32(0xF, z0, 3), data, length);
}
#endif

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t length) {
#if KAVSOL_CRC_FOLDING
  if (length >= kFoldMinimum) {
    const int way = FoldWay(length);
    if (way != 0) {
      const size_t folded = length & ~size_t{15};
      crc = way == 2 && folded >= kWideFoldMinimum ? WideFold(crc, data, folded)
                                                   : Fold(crc, data, folded);
      data += folded;
      length -= folded;
    }
  }
#endif
  const auto& t = kCrc.table;
  while (length >= 8) {
    const uint32_t lo = crc ^ (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                               static_cast<uint32_t>(data[2]) << 16 |
                               static_cast<uint32_t>(data[3]) << 24);
    crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    length -= 8;
  }
  while (length-- != 0) crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace kavsol
