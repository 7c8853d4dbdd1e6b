// Statistics of the data ahead that tell whether, and with which stride, a difference filter
// would predict it well: per stride, how many residuals are 0 or +-1, and how many are small.
#pragma once

#include <array>
#include <cstdint>

namespace kavsol {

// Index 1..4 is the stride; index 0 is unused.
struct MediaStats {
  std::array<double, 5> ratio{};   // balance of residuals 0 and +-1: larger / smaller count
  std::array<int32_t, 5> hits{};   // residuals with |e| <= 1
  std::array<double, 5> near{};    // share of residuals with |e| <= 32
};

// The counting state of one probe: the residuals are computed in signed integers, with their
// own history per stride, all zero at the start of the probe.
struct StatsCounter {
  std::array<int32_t, 4> previous{};     // previous[j]: the byte j + 1 positions back
  std::array<int32_t, 5> difference{};   // stride 2..4: first-stage difference of the last byte
  std::array<int32_t, 5> zero{};
  std::array<int32_t, 5> one{};
  std::array<int32_t, 5> small{};
};

void AccumulateStats(StatsCounter& counter, uint8_t x);
// After n >= 1 bytes: hits, near and ratio of every stride.
void FinishStats(const StatsCounter& counter, int32_t n, MediaStats& stats);

}  // namespace kavsol
