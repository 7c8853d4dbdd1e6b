// Whether a named file exists, decided by a directory search as the program always has.
#pragma once

#include "platform/platform.h"

namespace kavsol {

// Makes the file's directory current and searches it for the file's name with any
// attributes; false when the directory or the entry is missing. The current directory is
// left where the search left it.
bool LookUpFile(const Text& name, DirEntry& entry);

}  // namespace kavsol
