// Zero-order redundancy of an input (R = 1 - H/8).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "entropy/coding_run.h"

namespace kavsol {

// Reads the run's input from its position to its end, counts bytes into its ByteCounts,
// resets its 297-symbol code with leaf weights = counts (end symbol 1), and sets its
// Redundancy (over the size the source is said to have).
void FileRedundancy(CodingRun& run);
// FileRedundancy without the 297-symbol code: for a caller that sets that code up anew
// before it reads it (the LZBAH encoder's analysis pass), to which its reset and weights
// would be lost work (a third of the first pass over a small file).
void MeasureRedundancy(CodingRun& run);
// Adds the n bytes at `bytes` to counts[0..255]. Four partial counts take turns, so that a
// byte that repeats does not wait on its own count's last update.
void CountBytes(const uint8_t* bytes, size_t n, int32_t* counts);
// R of a histogram of `total` bytes, summed in increasing byte order.
double RedundancyOf(const int32_t* counts, int32_t total);

}  // namespace kavsol
