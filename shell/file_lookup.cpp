// File lookup by directory search.
#include "shell/file_lookup.h"

#include "fileio/paths.h"

namespace kavsol {

bool LookUpFile(const Text& name, DirEntry& entry) {
  const Text fileName = PathPart(name, kNameAndExtension);
  // A name without a file part fails here, before ChangeDir, so the current directory stays as it
  // was.
  if (fileName.empty()) return false;
  if (ChangeDir(PathPart(name, kDirectory)) != 0) return false;
  return Host().FindEntry(fileName, kAttrAny, entry);
}

}  // namespace kavsol
