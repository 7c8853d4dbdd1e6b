// The two options every Linux program answers, each as the only argument: --help and --version.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace kavsol {

// The arguments as the host gave them (before any upper-casing): true for exactly "--help"
// or exactly "--version" alone.
bool AsksForHelp(const std::vector<Text>& arguments);
bool AsksForVersion(const std::vector<Text>& arguments);

// "KAVSOL 0.6 build 2": the program's version on one line, as version-reading tools expect.
Text VersionOption();

// Writes the version line and ends the run with exit code 0; nothing else is shown.
[[noreturn]] void ShowVersionAndExit();

}  // namespace kavsol
