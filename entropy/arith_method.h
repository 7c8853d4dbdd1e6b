// The ARI method: adaptive zero-order arithmetic coding with 16-bit registers.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

void ArithCompress(const FileInfo& source, const FileInfo& archive, bool removeSource);
void ArithExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                  uint32_t internalCrc, bool removeArchive);

}  // namespace kavsol
