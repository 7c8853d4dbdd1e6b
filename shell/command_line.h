// The command line: its checks, the command, the method switch and the names as typed.
#pragma once

#include <vector>

#include "shell/method_letters.h"
#include "platform/platform.h"

namespace kavsol {

struct CommandLine {
  bool Valid = false;   // false: the wrong-format message ends the run
  char Command = 0;     // A, C, H, I, P, R, T, U or X
  MethodChoice Method;  // for A and P
  bool RemoveSource = false;  // P
  Text Source;   // the file to compress or to read, upper-cased, not yet completed
  Text Archive;  // the archive to create (A, P) or the destination (X, U); may be empty
};

// Reads the arguments after the program name (arguments[0] is the command). Every argument
// used is upper-cased; arguments beyond those a command uses are ignored.
CommandLine ParseCommandLine(const std::vector<Text>& arguments);

}  // namespace kavsol
