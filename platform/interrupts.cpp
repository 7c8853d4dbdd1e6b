// Signals on a POSIX host: ending by the signal, holding while a source is cut, stop and continue.
#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavsol {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the main flow with the signals blocked, read by the handlers.
struct termios g_keyboard;
struct termios g_raw;
volatile sig_atomic_t g_keyboardSaved = 0;
volatile sig_atomic_t g_rawNow = 0;
volatile sig_atomic_t g_sequences = 0;
volatile sig_atomic_t g_colours = 0;
volatile sig_atomic_t g_cursorHidden = 0;
volatile sig_atomic_t g_lineOpen = 0;
char g_partial[4097];
volatile sig_atomic_t g_partialSet = 0;

volatile sig_atomic_t g_holding = 0;
volatile sig_atomic_t g_heldSignal = 0;
volatile sig_atomic_t g_noticeOwed = 0;
volatile sig_atomic_t g_resumed = 0;

std::string g_partialPath;

void Put(const char* text) { (void)!write(STDOUT_FILENO, text, std::strlen(text)); }

// The sequences that leave the terminal as the shell wants it: keyboard modes, a line end
// when the cursor is not at column 1, the cursor shown.
void GiveTerminalBack(bool lineEnd) {
  if (g_rawNow && g_keyboardSaved) (void)tcsetattr(STDIN_FILENO, TCSANOW, &g_keyboard);
  if (lineEnd && g_lineOpen) {
    Put("\r\n");
    g_lineOpen = 0;
  }
  if (g_sequences && g_cursorHidden) Put(g_colours ? "\x1b[0m\x1b[?25h" : "\x1b[?25h");
}

[[noreturn]] void EndBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  (void)raise(signal);
  (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal);  // only when the default action did not end the process
}

void OnEndingSignal(int signal) {
  if (g_holding) {
    if (g_heldSignal == 0) {
      g_heldSignal = signal;
      g_noticeOwed = 1;
    }
    return;
  }
  GiveTerminalBack(true);
  if (g_partialSet) (void)unlink(g_partial);
  EndBy(signal);
}

bool InForeground() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group != -1 && group == getpgrp();
}

// The key wait's modes and the hidden cursor, as they were before a stop.
void TakeTerminalAgain() {
  if (g_rawNow && g_keyboardSaved && InForeground()) {
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
  }
  if (g_sequences && g_cursorHidden) Put("\x1b[?25l");
}

// The shell writes its own line end before its "Stopped" line.
void OnStop(int) {
  const int savedErrno = errno;
  GiveTerminalBack(false);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  (void)raise(SIGTSTP);
  (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
  (void)sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnStop;
  (void)sigaction(SIGTSTP, &action, nullptr);
  // A process group without a shell to continue it is not stopped at all: the run goes on.
  TakeTerminalAgain();
  errno = savedErrno;
}

// Continued after a stop (also one by SIGSTOP, which no handler sees coming): the shell
// has used the terminal meanwhile.
void OnContinue(int) {
  const int savedErrno = errno;
  TakeTerminalAgain();
  g_resumed = 1;
  errno = savedErrno;
}

// Scopes of SignalsBlocked open in this thread (the signal mask is a thread's own). Only the
// outermost changes the mask: an inner one finds the signals blocked already and would
// put back what it found.
thread_local int t_blockedScopes = 0;

}  // namespace

SignalsBlocked::SignalsBlocked() {
  if (t_blockedScopes++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  (void)sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
  if (--t_blockedScopes > 0) return;
  (void)sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void InstallInterruptHandling(const termios* keyboard, bool cursorSequences, bool colours) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnEndingSignal;
  {
    SignalsBlocked blocked;
    if (keyboard != nullptr) {
      g_keyboard = *keyboard;
      g_keyboardSaved = 1;
    }
    g_sequences = cursorSequences ? 1 : 0;
    g_colours = colours ? 1 : 0;
    for (int signal : kEndingSignals) {
      // A signal ignored from the start stays so: a background job of a script, or nohup.
      // The handler goes in with the same call that tells what was there; an ignored
      // signal gets its disposition back at once, and one that came in between waits in the
      // mask and is dropped with it.
      struct sigaction before {};
      if (sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
        (void)sigaction(signal, &before, nullptr);
      }
    }
  }
  action.sa_handler = OnStop;
  (void)sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  (void)sigaction(SIGCONT, &action, nullptr);
  // A reader that went away is no reason to die in the middle of writing an archive.
  action.sa_handler = SIG_IGN;
  (void)sigaction(SIGPIPE, &action, nullptr);
}

void NoteKeyWait(const termios* raw) {
  SignalsBlocked blocked;
  if (raw != nullptr) g_raw = *raw;
  g_rawNow = raw != nullptr ? 1 : 0;
}

void NoteCursorHidden(bool hidden) { g_cursorHidden = hidden ? 1 : 0; }

void NoteLineOpen(bool open) { g_lineOpen = open ? 1 : 0; }

void NotePartialFile(const std::string& hostPath) {
  SignalsBlocked blocked;
  g_partialPath = hostPath.size() < sizeof g_partial ? hostPath : std::string();
  std::memcpy(g_partial, g_partialPath.c_str(), g_partialPath.size() + 1);
  g_partialSet = g_partialPath.empty() ? 0 : 1;
}

const std::string& PartialFile() { return g_partialPath; }

void HoldEndingSignals() { g_holding = 1; }

bool TakeHeldNotice() {
  if (!g_noticeOwed) return false;
  g_noticeOwed = 0;
  return true;
}

bool TakeResumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

void EndByHeldSignal() {
  const int signal = g_heldSignal;
  if (signal == 0) return;
  GiveTerminalBack(true);
  EndBy(signal);
}

}  // namespace kavsol
