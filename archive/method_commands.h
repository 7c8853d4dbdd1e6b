// The compress and restore commands of the coded methods: the files, labels, questions and
// header around the library's coders.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

void HuffCompress(const FileInfo& source, const FileInfo& archive, bool removeSource);
void HuffExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                 uint32_t internalCrc, bool removeArchive);
void ArithCompress(const FileInfo& source, const FileInfo& archive, bool removeSource);
void ArithExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                  uint32_t internalCrc, bool removeArchive);
void CompressLzbah(const FileInfo& source, const FileInfo& archive, bool removeSource,
                   uint16_t methodCode, bool analyse);
void DecompressLzbah(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                     uint32_t internalCrc, bool removeArchive, uint16_t mode);
// The r command.
void ShowRedundancy(const FileInfo& file);

}  // namespace kavsol
