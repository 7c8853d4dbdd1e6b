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

// -1 until the processor has been asked, then whether it can fold.
std::atomic<int> g_foldAnswer{-1};

bool CanFold(size_t length) {
  int answer = g_foldAnswer.load(std::memory_order_relaxed);
  if (answer < 0) {
    if (length < kAskMinimum) return false;
    answer = CpuHasCarrylessMultiply() ? 1 : 0;
    g_foldAnswer.store(answer, std::memory_order_relaxed);
  }
  return answer != 0;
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

// The register after `length` bytes (at least 64, a multiple of 16).
KAVSOL_FOLD_TARGET uint32_t Fold(uint32_t crc, const uint8_t* data, size_t length) {
  alignas(16) static const uint64_t k512[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k128[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k64[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t barrett[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  length -= 64;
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
#endif

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t length) {
#if KAVSOL_CRC_FOLDING
  if (length >= kFoldMinimum && CanFold(length)) {
    const size_t folded = length & ~size_t{15};
    crc = Fold(crc, data, folded);
    data += folded;
    length -= folded;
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
