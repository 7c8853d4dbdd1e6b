// The HUFF method: one static zero-order Huffman code over the whole file.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

void HuffCompress(const FileInfo& source, const FileInfo& archive, bool removeSource);
void HuffExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                 uint32_t internalCrc, bool removeArchive);

}  // namespace kavsol
