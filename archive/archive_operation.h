// Opening and validating archives, the t command, and dispatch to the decoders.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

enum ArchiveMode : int { kModeTest = 1, kModeContents = 2, kModeExtractRemove = 3, kModeExtract = 4 };

void ArchiveOperation(const FileInfo& archive, const Text& destDir, int mode);
void TestArchive(const FileInfo& archive, uint32_t externalCrc);

// The decoder contract, shared by every decoder.
// Start: opens the archive with the checksum over everything after the header.
void OpenArchiveData(const FileInfo& archive, bool removeArchive, const Text& label);
// End: flushes the output, compares both registers, shows "Ok      " or "Bad     " and the
// message, and puts the restored file in place.
void FinishDecoding(uint32_t externalCrc, uint32_t internalCrc);

}  // namespace kavsol
