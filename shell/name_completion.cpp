// Name completion. The current directory moves while files are looked up, so every name is
// made complete against the directory the user started in before anything is looked up.
#include "shell/name_completion.h"

#include "fileio/paths.h"

namespace kavsol {

bool HasDrive(const Text& name) { return name.size() >= 2 && name[1] == ':'; }

Text CompleteName(const Text& name, const Text& startDirectory) {
  if (HasDrive(name)) return name;
  if (!name.empty() && name[0] == '\\') return startDirectory.substr(0, 2) + name;
  return startDirectory + name;
}

Text DefaultArchiveName(const Text& completedSource) {
  // The extension is what follows the last full stop, so that data.2023.csv and
  // data.2024.csv get archives of their own; a name whose only full stop is its first
  // character (.bashrc) has none.
  const Text name = PathPart(completedSource, kNameAndExtension);
  const size_t stop = name.rfind('.');
  const Text base = stop == Text::npos || stop == 0 ? name : name.substr(0, stop);
  return PathPart(completedSource, kDirectory) + base + ".SOL";
}

Text CompleteDestination(const Text& destination, const Text& startDirectory) {
  Text completed = CompleteName(destination, startDirectory);
  if (completed.empty() || completed.back() != '\\') completed += '\\';
  return completed;
}

}  // namespace kavsol
