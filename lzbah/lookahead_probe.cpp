// The look-ahead probe.
#include "lzbah/lookahead_probe.h"

#include "entropy/redundancy.h"
#include "fileio/input_stream.h"

namespace kavsol {

double ProbeAhead(int32_t n, bool statistics, MediaStats& stats) {
  InputStream& in = Input;
  const int32_t start = ReadOffset();
  // The probe's refills belong to no visible progress.
  in.ShowProgress = false;
  for (int s = 1; s <= 4; ++s) stats.hits[s] = 0;
  int32_t* histogram = ByteCounts.data();
  for (int i = 0; i < 256; ++i) histogram[i] = 0;

  StatsCounter counter;
  int32_t count = 0;
  while (!AtEnd() && count < n) {
    const uint8_t x = ReadByte();
    ++histogram[x];
    ++count;
    if (statistics) AccumulateStats(counter, x);
  }
  in.ShowProgress = true;
  SeekInput(start, 0);

  if (count == 0) return 0.0;
  if (statistics) FinishStats(counter, count, stats);
  return RedundancyOf(histogram, count);
}

}  // namespace kavsol
