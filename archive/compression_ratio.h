// The "[ratio%] " text that ends the progress line of a compression.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

// "[" + archive size / source size * 100 with width 4 and one decimal + "%] "; "100.0" for an
// empty source.
Text CompressionRatioText(int32_t archiveSize, int32_t sourceSize);

}  // namespace kavsol
