// The redundancy estimate of a byte histogram.
#include "entropy/redundancy.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace kavsol {
namespace {

TEST(RedundancyOf, ZeroOrderEstimates) {
  std::array<int32_t, 297> counts{};
  counts.fill(1);
  EXPECT_NEAR(RedundancyOf(counts.data(), 256), 0.0, 1e-12);

  counts.fill(0);
  counts[10] = 128;
  counts[200] = 128;
  EXPECT_NEAR(RedundancyOf(counts.data(), 256), 0.875, 1e-12);

  counts.fill(0);
  counts[7] = 5000;
  EXPECT_DOUBLE_EQ(RedundancyOf(counts.data(), 5000), 1.0);

  counts.fill(0);
  EXPECT_EQ(RedundancyOf(counts.data(), 0), 0.0);
}

TEST(RedundancyOf, OnlyByteValuesCount) {
  std::array<int32_t, 297> counts{};
  counts[65] = 100;
  counts[256] = 12345;  // beyond the byte values: no part of the sum
  counts[296] = 1;
  EXPECT_DOUBLE_EQ(RedundancyOf(counts.data(), 100), 1.0);
}

TEST(RedundancyOf, SumsInIncreasingByteOrderFromZero) {
  // The same terms in the same order as the program adds them, without contraction.
  std::array<int32_t, 297> counts{};
  for (int i = 0; i < 256; ++i) counts[static_cast<size_t>(i)] = (i * 37) % 11;
  int32_t total = 0;
  for (int i = 0; i < 256; ++i) total += counts[static_cast<size_t>(i)];
  const double n = total;
  const double a = std::log(n);
  const double b = n * std::log(256.0);
  double r = 0.0;
  for (int i = 0; i < 256; ++i) {
    const double c = counts[static_cast<size_t>(i)];
    if (c == 0) continue;
    const double product = c * (std::log(c) - a);
    r = r + product / b;
  }
  EXPECT_EQ(RedundancyOf(counts.data(), total), r + 1.0);
}

}  // namespace
}  // namespace kavsol
