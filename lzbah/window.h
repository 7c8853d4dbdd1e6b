// Window positions of the LZBAH coder: indices 0..64049 of the circular window, with the
// position arithmetic that encoder and decoder share.
#pragma once

#include <cstdint>

namespace kavsol {

// Not 65536: the window is 64050 bytes so that it and every table indexed by a position fit
// one 64 KB block together with a little slack, and all arithmetic is modulo this size.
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
