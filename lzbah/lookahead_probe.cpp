// The look-ahead probe.
#include "lzbah/lookahead_probe.h"

#include <algorithm>

#include "entropy/redundancy.h"

namespace kavsol {

double ProbeAhead(CodingRun& run, int32_t n, bool statistics, MediaStats& stats) {
  InputStream& in = run.in;
  const int32_t start = ReadOffset(in);
  // The probe's refills belong to no visible progress.
  in.ProgressPaused = true;
  for (int s = 1; s <= 4; ++s) stats.hits[s] = 0;
  int32_t* histogram = run.ByteCounts.data();
  for (int i = 0; i < 256; ++i) histogram[i] = 0;

  StatsCounter counter;
  int32_t count = 0;
  while (!AtEnd(in) && count < n) {
    // The bytes of the block before its last straight from the buffer; the last one through
    // ReadByte, which refills.
    const uint8_t* const bytes = in.Buffer + in.Pos;
    const int32_t direct = std::min<int32_t>(in.Count - in.Pos, n - count);
    if (statistics) {
      for (int32_t i = 0; i < direct; ++i) {
        ++histogram[bytes[i]];
        AccumulateStats(counter, bytes[i]);
      }
    } else {
      CountBytes(bytes, static_cast<size_t>(direct), histogram);
    }
    in.Pos = static_cast<uint16_t>(in.Pos + direct);
    count += direct;
    if (count == n) break;
    const uint8_t x = ReadByte(in);
    ++histogram[x];
    ++count;
    if (statistics) AccumulateStats(counter, x);
  }
  in.ProgressPaused = false;
  SeekInput(in, start, 0);

  if (count == 0) return 0.0;
  if (statistics) FinishStats(counter, count, stats);
  return RedundancyOf(histogram, count);
}

}  // namespace kavsol
