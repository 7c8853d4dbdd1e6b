// The program's side of the archive header: filled from and into FileInfo records.
#pragma once

#include <cstdint>

#include "core/archive_header.h"
#include "fileio/file_info.h"

namespace kavsol {

// The fields as read; the stored name, size, time and attributes also as the program's
// record of a file.
struct ArchiveHeader : HeaderFields {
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
