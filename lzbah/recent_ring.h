// The rings of the four most recent match starts and match distances.
#pragma once

#include <array>
#include <cstdint>

namespace kavsol {

struct RecentRing {
  std::array<uint16_t, 4> entry{};
  uint8_t index = 0;

  void Push(uint16_t x) {
    entry[index] = x;
    index = index == 0 ? 3 : static_cast<uint8_t>(index - 1);
  }
  // The k-th most recent entry, k = 1..4.
  uint16_t Recent(unsigned k) const { return entry[(index + k) & 3u]; }
};

}  // namespace kavsol
