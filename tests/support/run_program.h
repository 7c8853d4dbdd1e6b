// Test support: runs the real kavsol binary (or any program) with bounded time, on a pipe
// transcript or inside a pseudo-terminal.
//
// Usage:
//   kavsol::test::TempDir dir;
//   kavsol::test::WriteFileBytes(dir.Path("a.txt"), "hello");
//   kavsol::test::RunOptions options;
//   options.cwd = dir.path();
//   options.input = "y";                       // the keys; "" = end of input at once
//   auto result = kavsol::test::Run({"a", "a.txt"}, options);
//   EXPECT_EQ(result.exitCode, 1);  EXPECT_NE(result.out.find("Ok"), std::string::npos);
//
// The child gets a small fixed environment (PATH, HOME, and TZ/TMPDIR when set) with no
// LANG or LANGUAGE, plus options.env; it runs in its own process group, which is killed on
// timeout.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavsol::test {

// The kavsol binary under test.
std::string KavsolBinary();

// Makes a write to a pipe whose reader has gone fail instead of ending this process; set
// once for the whole process. Children get the default again before their exec.
void IgnoreBrokenPipes();

struct RunOptions {
  std::string cwd;                  // working directory; "" keeps the test's
  std::vector<std::string> env;     // "NAME=value" added to (or replacing in) the fixed set
  std::string input;                // standard input bytes (a pipe closed after them)
  bool closeInput = false;          // standard input closed instead (input ignored)
  bool inputFromDevNull = false;    // standard input is /dev/null instead
  int timeoutMs = 60000;            // the child is killed after this
  std::vector<std::string> prefix;  // put in front of the program: {"setpriv", "--reuid=65534", ...}
  int signalAfterMs = -1;           // >= 0: `signal` is sent to the child after this long
  int signal = 2;                   // SIGINT
};

struct RunResult {
  int exitCode = -1;     // exit status; -1 when ended by a signal
  int signal = 0;        // the signal that ended it, else 0
  bool timedOut = false;
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs kavsol with `args` (the arguments after the program name).
RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {});
// Runs any program: argv[0] is looked up on PATH when it has no '/'.
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options = {});

// The environment of a run under strace: the leak checker of a sanitized build cannot work
// under ptrace, so a traced run goes without it.
std::vector<std::string> TracedEnvironment();

// One step of a terminal session: wait until the output written since the previous step
// contains `waitFor` (skipped when empty), then pause `delayMs`, then type `keys`.
// "\x03" is the interrupt key.
struct TerminalStep {
  std::string waitFor;
  std::string keys;
  int delayMs = 0;
  std::function<bool()> until = nullptr;  // when set, also waits until it holds (looked at every 50 ms)
};

struct TerminalOptions {
  std::string cwd;
  std::vector<std::string> env;  // as in RunOptions; TERM=xterm is set
  std::vector<TerminalStep> steps;
  int timeoutMs = 60000;
  int columns = 80;
  int rows = 25;
  // Put in front of the program, as in RunOptions: {"bash", "-c", "\"$0\" \"$@\" | cat"}
  // runs it with its output piped and its keyboard on the terminal.
  std::vector<std::string> prefix;
};

struct TerminalResult {
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;
  bool stepTimedOut = false;   // some step's text never came
  std::string output;          // everything the program wrote to the terminal, raw
  bool canonical = false;      // the terminal's modes after the end: ICANON set
  bool echo = false;           // ECHO set
};

// Runs kavsol inside a pseudo-terminal, 80 x 25 unless asked (standard input, output and
// error).
TerminalResult RunInTerminal(const std::vector<std::string>& args,
                             const TerminalOptions& options = {});

}  // namespace kavsol::test
