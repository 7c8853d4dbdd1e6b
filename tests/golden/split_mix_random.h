// A small deterministic generator (splitmix64) for the golden suite's inputs and cases, so
// that they are the same on every machine and with every standard library.
#pragma once

#include <cstdint>

namespace kavsol::test {

class SplitMixRandom {
 public:
  explicit SplitMixRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  // -spread..spread
  int32_t Noise(int32_t spread) {
    return static_cast<int32_t>(Below(static_cast<uint32_t>(2 * spread + 1))) - spread;
  }

 private:
  uint64_t state_;
};

}  // namespace kavsol::test
