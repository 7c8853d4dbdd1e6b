// The "[ratio%] " text that ends the progress line of a compression.
#include "archive/compression_ratio.h"

#include <cstdio>

namespace kavsol {

Text CompressionRatioText(int32_t archiveSize, int32_t sourceSize) {
  char number[48] = "100.0";
  if (sourceSize != 0) {
    const double ratio = static_cast<double>(archiveSize) / static_cast<double>(sourceSize) * 100.0;
    std::snprintf(number, sizeof number, "%4.1f", ratio);
  }
  return Text("[") + number + "%] ";
}

}  // namespace kavsol
