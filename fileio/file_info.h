// One file of a command: its complete DOS name and what its directory entry says.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

struct FileInfo {
  Text Name;          // complete upper-cased DOS path
  uint8_t Attr = 0;   // FAT attribute bits
  uint32_t Time = 0;  // packed FAT date (high 16 bits) and time (low 16 bits)
  int32_t Size = 0;   // bytes
};

}  // namespace kavsol
