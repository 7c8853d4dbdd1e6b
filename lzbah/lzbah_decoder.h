// The LZBAH decoder for method codes 3 to 7.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

void DecompressLzbah(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                     uint32_t internalCrc, bool removeArchive, uint16_t mode);

}  // namespace kavsol
