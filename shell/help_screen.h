// The help screen: usage, commands, methods and notes on three pages.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace kavsol {

inline constexpr int kHelpPages = 3;

// The lines of page 1..3 in the chosen language (code page 866), each shown with a line end.
std::vector<Text> HelpPageLines(int page);

// Shows the pages one after the other, waiting for a key between them, then ends the program
// with exit code 0 (no time line).
[[noreturn]] void HelpScreen();

}  // namespace kavsol
