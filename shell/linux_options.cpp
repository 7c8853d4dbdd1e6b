// The --help and --version options.
#include "shell/linux_options.h"

#include <cstdlib>

#include "shell/console.h"

namespace kavsol {

bool AsksForHelp(const std::vector<Text>& arguments) {
  return arguments.size() == 1 && arguments[0] == "--help";
}

bool AsksForVersion(const std::vector<Text>& arguments) {
  return arguments.size() == 1 && arguments[0] == "--version";
}

Text VersionOption() {
  Text build = BuildText();  // right-aligned in two columns for the banner
  while (!build.empty() && build.front() == ' ') build.erase(0, 1);
  return "KAVSOL " + VersionText() + " build " + build;
}

void ShowVersionAndExit() {
  WriteText(VersionOption());
  NewLine();
  SetCursorVisible(true);
  Host().Exit(0);
  std::abort();  // not reached: Exit never returns
}

}  // namespace kavsol
