// Per-stride residual statistics of the look-ahead.
#include "lzbah/media_stats.h"

namespace kavsol {

namespace {

// Residuals of one probe are gathered byte by byte and condensed into per-stride figures at its
// end. AccumulateStats predicts every byte at strides 1 to 4, Count sorts each residual by
// magnitude, and FinishStats reads the totals.
void Count(StatsCounter& counter, int s, int32_t e) {
  if (e < 0) e = -e;
  if (e == 0) {
    ++counter.zero[s];
    ++counter.small[s];
  } else if (e == 1) {
    ++counter.one[s];
    ++counter.small[s];
  } else if (e <= 32) {
    ++counter.small[s];
  }
}

}  // namespace

void AccumulateStats(StatsCounter& counter, uint8_t x) {
  const int32_t value = x;
  Count(counter, 1, value - counter.previous[0]);
  for (int s = 2; s <= 4; ++s) {
    // At stride 2, the bytes 10, 50, 12, 52 give d = 2 for the last byte and 2 for the one before,
    // so its residual is 0.
    const int32_t d = value - counter.previous[s - 1];
    Count(counter, s, d - counter.difference[s]);
    counter.difference[s] = d;
  }
  // Oldest first, so that each value is copied before it is overwritten.
  counter.previous[3] = counter.previous[2];
  counter.previous[2] = counter.previous[1];
  counter.previous[1] = counter.previous[0];
  counter.previous[0] = value;
}

void FinishStats(const StatsCounter& counter, int32_t n, MediaStats& stats) {
  for (int s = 1; s <= 4; ++s) {
    const int32_t zero = counter.zero[s];
    const int32_t one = counter.one[s];
    stats.hits[s] = zero + one;
    stats.near[s] = static_cast<double>(counter.small[s]) / static_cast<double>(n);
    if (zero > one) {
      // Avoids a division by zero; 1000 fails ChooseMode's limit of 8.
      stats.ratio[s] = one == 0 ? 1000.0 : static_cast<double>(zero) / static_cast<double>(one);
    } else {
      stats.ratio[s] = zero == 0 ? 1000.0 : static_cast<double>(one) / static_cast<double>(zero);
    }
  }
}

}  // namespace kavsol
