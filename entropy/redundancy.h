// Zero-order redundancy of a file (R = 1 - H/8) and the r command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

// Shared byte counts (entries 0..255 used by the estimate and the look-ahead probe).
extern std::array<int32_t, 297> ByteCounts;
// R of the last whole-file count.
extern double Redundancy;

// Reads the open input from its position to its end, counts bytes into ByteCounts, resets
// the 297-symbol code with leaf weights = counts (end symbol 1), and sets Redundancy.
void FileRedundancy();
// Adds the n bytes at `bytes` to counts[0..255]. Four partial counts take turns, so that a
// byte that repeats does not wait on its own count's last update.
void CountBytes(const uint8_t* bytes, size_t n, int32_t* counts);
// R of a histogram of `total` bytes, summed in increasing byte order.
double RedundancyOf(const int32_t* counts, int32_t total);
void ShowRedundancy(const FileInfo& file);

}  // namespace kavsol
