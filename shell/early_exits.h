// The ends of a run that come before any command has run: all leave with exit code 0.
#pragma once

#include "platform/platform.h"

namespace kavsol {

// The wrong-format message and an empty line; no directory was searched yet.
[[noreturn]] void ExitWrongFormat();
// "Error: File "NAME" not found !" and an empty line.
[[noreturn]] void ExitFileNotFound(const Text& name);
// "Error: Path "DIR\" not found !" and an empty line.
[[noreturn]] void ExitPathNotFound(const Text& path);
// The memory message with the amount the start needs, and an empty line.
[[noreturn]] void ExitNoMemory();
// Any other refusal before the command: `line`, an empty line, the start directory current.
[[noreturn]] void ExitRefused(const Text& line);

}  // namespace kavsol
