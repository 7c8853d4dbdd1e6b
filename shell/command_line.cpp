// The command-line checks, in the order in which the first failing one decides.
#include "shell/command_line.h"

#include <string_view>

#include "shell/console.h"

namespace kavsol {

namespace {

Text ArgumentAt(const std::vector<Text>& arguments, size_t index) {
  return index < arguments.size() ? UpcaseText(arguments[index]) : Text();
}

bool IsCompression(char command) { return command == 'A' || command == 'P'; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<Text>& arguments) {
  CommandLine line;
  const Text command = ArgumentAt(arguments, 0);
  const Text second = ArgumentAt(arguments, 1);
  const Text third = ArgumentAt(arguments, 2);

  // 1. One of the command letters, alone.
  if (command.size() != 1 || std::string_view("ACHIPRTUX").find(command[0]) == std::string_view::npos) {
    return line;
  }
  line.Command = command[0];
  // 2. Something to work on, except for the help.
  if (second.empty() && line.Command != 'H') return line;
  // 3. A method switch of a and p: -M and known letters, with a source after it.
  const bool hasSwitch = IsCompression(line.Command) && !second.empty() && second[0] == '-';
  if (hasSwitch) {
    if (second.size() < 3 || second[1] != 'M' || third.empty() ||
        !ChooseMethod(second.substr(2), line.Method)) {
      return line;
    }
  }
  // 4. Commands that take one name take no second one.
  if (std::string_view("CHIRT").find(line.Command) != std::string_view::npos && !third.empty()) {
    return line;
  }

  line.Valid = true;
  line.RemoveSource = line.Command == 'P';
  if (hasSwitch) {
    line.Source = third;
    line.Archive = ArgumentAt(arguments, 3);
  } else {
    line.Source = second;
    line.Archive = third;
  }
  return line;
}

}  // namespace kavsol
