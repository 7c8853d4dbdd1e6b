// The LZBAH decoder for method codes 3 to 7.
#pragma once

#include <cstdint>

#include "entropy/coding_run.h"

namespace kavsol {

// Restores an LZBAH stream that starts in `mode` (3..7) from the run's input position,
// until its end escape, damage, the end of the input, or more than `expectedSize` bytes.
// What it does not read stays in the input; the checksums tell whether the data were intact.
void LzbahDecodeData(CodingRun& run, uint16_t mode, uint32_t expectedSize);

}  // namespace kavsol
