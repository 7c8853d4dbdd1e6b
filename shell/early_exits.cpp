// The early exits of a run: a message, an empty line, the cursor shown, exit code 0.
#include "shell/early_exits.h"

#include <cstdlib>

#include "fileio/file_errors.h"
#include "fileio/paths.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/program.h"

namespace kavsol {

namespace {

[[noreturn]] void LeaveWith(const Text& line, bool backToStart) {
  WriteText(line);
  NewLine();
  NewLine();
  SetCursorVisible(true);
  if (backToStart) (void)ChangeDir(StartDirectory);
  Host().Exit(0);
  std::abort();  // not reached: Exit never returns
}

}  // namespace

void ExitWrongFormat() { LeaveWith(Message(kMsgWrongFormat), false); }

void ExitFileNotFound(const Text& name) {
  LeaveWith(Message(kMsgFileError) + Quoted(name) + " " + Message(kMsgNotFound), true);
}

void ExitPathNotFound(const Text& path) {
  LeaveWith(Message(kMsgPathError) + Quoted(path) + " " + Message(kMsgNotFound), true);
}

void ExitNoMemory() { LeaveWith(Message(kMsgNoMemory) + "210 Kb.", true); }

void ExitRefused(const Text& line) { LeaveWith(line, true); }

}  // namespace kavsol
