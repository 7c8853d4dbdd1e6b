// Window positions of the LZBAH coder: indices 0..64049 of the circular window, with the
// position arithmetic that encoder and decoder share.
#pragma once

#include <cstdint>

namespace kavsol {

// The window is 64050 bytes, not 65536: positions do not wrap by themselves as 16-bit
// numbers, and every sum and difference of positions is reduced modulo this size,
// identically in encoder and decoder.
inline constexpr uint16_t kWindowSize = 64050;

// p + k for p < kWindowSize and k <= kWindowSize.
constexpr uint16_t WindowAdd(uint32_t p, uint32_t k) {
  uint32_t sum = p + k;
  if (sum >= kWindowSize) sum -= kWindowSize;
  return static_cast<uint16_t>(sum);
}

// p - q for p, q < kWindowSize: the distance of position q seen from position p.
constexpr uint16_t WindowSub(uint32_t p, uint32_t q) {
  return static_cast<uint16_t>(q > p ? p + kWindowSize - q : p - q);
}

static_assert(WindowAdd(64049, 1) == 0);
static_assert(WindowSub(0, 64049) == 1);

}  // namespace kavsol
