// The look-ahead probe: the zero-order redundancy of the next bytes of the source, and
// optionally their per-stride filter statistics, read without moving the source.
#pragma once

#include <cstdint>

#include "entropy/coding_run.h"
#include "lzbah/media_stats.h"

namespace kavsol {

// Reads up to n bytes from the run's input at its current read offset, counts them into the
// run's ByteCounts, and puts the input back where it was. Returns 1 - H/8 of the bytes read (0 when none was left). The hits of
// `stats` are cleared in every case; with `statistics` the whole record is refilled when at
// least one byte was read.
double ProbeAhead(CodingRun& run, int32_t n, bool statistics, MediaStats& stats);

}  // namespace kavsol
