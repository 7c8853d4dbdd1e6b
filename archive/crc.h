// The c command and the way the program shows a CRC-32.
#pragma once

#include <cstdint>

#include "core/crc.h"
#include "fileio/file_info.h"

namespace kavsol {

// The c command.
void ShowChecksum(const FileInfo& info);

// Eight upper-case hexadecimal digits.
Text CrcText(uint32_t value);

}  // namespace kavsol
