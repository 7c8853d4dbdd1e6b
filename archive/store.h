// The store method: the file's bytes unchanged after the header.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

void StoreCompress(const FileInfo& source, const FileInfo& archive, bool removeSource);
void StoreExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                  uint32_t internalCrc, bool removeArchive);

}  // namespace kavsol
