// Files the program refuses to work on, checked before anything is written.
#pragma once

#include "platform/platform.h"

namespace kavsol {

// Offsets and sizes of a file are signed 32-bit numbers throughout the file layer and the
// archive header, so no larger file can be read.
inline constexpr int64_t kLargestFileSize = 2147483647;

// Ends the run (as the not-found exit does) when the file found for `name` is too large.
void RefuseOversizedFile(const Text& name, const DirEntry& entry);
// Ends the run when the source and the archive named are one file: the archive would be
// written over the file that is being read.
void RefuseSourceAsArchive(const Text& source, const Text& archive);

// Ends the run when the file to be written (an archive, a restored file) is found to be a
// directory: no file can take its name, and it is refused before anything is written.
void RefuseDirectory(const Text& name, const DirEntry& entry);

}  // namespace kavsol
