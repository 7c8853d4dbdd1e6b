// The program's side of the archive header: filled from and into FileInfo records.
#pragma once

#include <cstdint>

#include "core/archive_header.h"
#include "fileio/file_info.h"

namespace kavsol {

struct ArchiveHeader {
  char Identifier[3] = {'K', 'A', 'V'};
  uint16_t Version = 0;
  uint8_t Check = 0;
  uint32_t ExternalCrc = 0;
  uint32_t InternalCrc = 0;
  uint16_t Method = 0;
  uint16_t Reserved = 0;
  int32_t PackedSize = 0;
  FileInfo Stored;  // Name: the 12 stored characters with their padding; Size, Time, Attr
};

// Appends the header with Check 0 to the output stream.
void WriteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method, uint16_t reserved,
                 int32_t packedSize, const FileInfo& info);
// The 12 bytes of the Name field for `name`: name and extension cut to 8.3, blank-padded.
Text HeaderNameField(const Text& name);
// After the last flush: Check, ExternalCrc and InternalCrc at offset 5, and PackedSize at
// offset 18 (output size - 43) when `writePackedSize`.
void CompleteHeader(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    const FileInfo& source, bool writePackedSize);
// Reads the header of `archive`; true when it is valid (check byte and size relation).
bool ReadHeader(const FileInfo& archive, ArchiveHeader& header);

}  // namespace kavsol
