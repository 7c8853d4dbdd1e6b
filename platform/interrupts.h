// Signals on a POSIX host: the interrupt keys end a run the Linux way, Ctrl-Z stops it
// cleanly, and a run whose source is already cut is let finish first.
//
// Algorithm
//   The handlers may only use what is safe in a signal handler, so everything they need is
//   noted here beforehand, in plain static storage: the keyboard's own modes and the raw
//   modes of a key wait, whether the cursor is hidden and the terminal's cursor stands past
//   column 1, and the host path of the partial output file. SIGINT, SIGTERM, SIGHUP and
//   SIGQUIT give the terminal back (modes, cursor shown, a line end), delete the partial
//   file and then end the process by the same signal with its default action, so that a
//   shell sees the run as interrupted and stops its loop. Once holding is asked for (a
//   source has been cut), those signals are only noted; the run shows its notice once and
//   ends by the first of them when it is done. SIGTSTP gives the terminal back and stops;
//   SIGCONT puts the key wait's modes and the hidden cursor back and notes that the
//   terminal has been used by others meanwhile.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace kavsol {

// While one lives, the signals wait: for a change to the noted state, or for a file to be
// created and noted as partial in one step.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Installs the handlers. `keyboard` holds the terminal's modes to give back, or null when
// standard input is not a terminal; `cursorSequences` says whether the output is a terminal
// the program hides the cursor of, `colours` whether colour sequences may be sent there.
void InstallInterruptHandling(const termios* keyboard, bool cursorSequences, bool colours);

// Modes of the program's own are in force from now (`raw` non-null: a key wait's, or no echo
// while interrupts are held), to be given back on every end and stop and put back on continue;
// null: the keyboard's own modes are back.
void NoteKeyWait(const termios* raw);
void NoteCursorHidden(bool hidden);
// The terminal's cursor stands on a line with text after it (a line end is owed).
void NoteLineOpen(bool open);
// The file the run is writing and would leave incomplete; "" when there is none.
void NotePartialFile(const std::string& hostPath);
const std::string& PartialFile();

// From now on the ending signals wait for the end of the run.
void HoldEndingSignals();
// True once, when an ending signal has come while held and the notice is still owed.
bool TakeHeldNotice();
// True once after the process has been continued following a stop.
bool TakeResumed();
// Ends the process by the signal that was held, if one was; returns otherwise.
void EndByHeldSignal();

}  // namespace kavsol
