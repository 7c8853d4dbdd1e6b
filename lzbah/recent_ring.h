// The rings of the four most recent match starts and match distances.
#pragma once

#include <array>
#include <bit>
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

  // The most recent k (1..4) whose entry equals x, or 0. The four entries are compared at
  // once as the 16-bit lanes of one word, rotated so that the most recent comes lowest: a
  // lane that equals x becomes 0, and its top bit is set exactly when it is 0.
  unsigned Find(uint16_t x) const {
    const uint64_t lanes = entry[0] | (uint64_t{entry[1]} << 16) | (uint64_t{entry[2]} << 32) |
                           (uint64_t{entry[3]} << 48);
    constexpr uint64_t kLow15 = 0x7FFF'7FFF'7FFF'7FFFu;
    const uint64_t differ = lanes ^ (x * 0x0001'0001'0001'0001u);
    const uint64_t zero = ~(((differ & kLow15) + kLow15) | differ | kLow15);
    if (zero == 0) return 0;
    const uint64_t inOrder = std::rotr(zero, static_cast<int>(16 * ((index + 1u) & 3u)));
    return static_cast<unsigned>(std::countr_zero(inOrder)) / 16 + 1;
  }
};

}  // namespace kavsol
