// Ctrl-C, SIGTERM, SIGHUP and Ctrl-Z as a shell user expects them: the terminal given back,
// no partial file left, the end by the signal itself, and a stopped run that comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

// Xorshift generator: the same seed gives the same bytes in each run, so a file can be compared
// with them later. The seed must not be zero, as three shifts and XORs of zero give zero again.
// Each byte is the top eight bits of the state. Data this irregular hardly compresses.
std::string Noise(size_t size, uint32_t seed = 0x2545F491u) {
  std::string bytes(size, '\0');
  uint32_t x = seed;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Lists files and subdirectories alike, one level deep. The iterator gives its entries in no fixed
// order, so they are sorted to compare with a literal list; a leftover of whatever name then shows
// up as an extra entry.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Long enough that the interrupt comes while the first progress is on the screen.
constexpr size_t kBigFile = 48u << 20;

struct InterruptCase {
  std::vector<std::string> args;
  std::vector<std::string> before;  // the directory before the run (and after it)
};

TEST(CtrlC, CtrlCRestoresTheTerminalLeavesNoPartFileAndEndsBySigint) {
  TempDir dir;
  const std::string bytes = Noise(kBigFile);
  WriteFileBytes(dir.Path("big.dat"), bytes);
  RunOptions make;
  make.cwd = dir.path();
  // The program ends with 1 on success, not 0. This archive is the input for the x and u cases
  // below, so the test cannot go on without it.
  ASSERT_EQ(test::Run({"a", "-mf", "big.dat", "arc.sol"}, make).exitCode, 1);
  std::filesystem::create_directory(dir.Path("out"));
  const std::vector<InterruptCase> cases = {
      {{"a", "big.dat"}, {"arc.sol", "big.dat", "out"}},
      {{"p", "big.dat"}, {"arc.sol", "big.dat", "out"}},
      {{"x", "arc.sol", "out"}, {"arc.sol", "big.dat", "out"}},
      {{"u", "arc.sol", "out"}, {"arc.sol", "big.dat", "out"}},
  };
  for (const InterruptCase& c : cases) {
    TerminalOptions options;
    options.cwd = dir.path();
    // Well into the work, the temporary file made; restoring is fast, so it is caught early.
    const bool packing = c.args[0] == "a" || c.args[0] == "p";
    // Byte 3 is what the Ctrl-C key sends. It goes out once a percent sign has been printed, which
    // shows that the work has begun.
    options.steps = {{"%", "\x03", packing ? 100 : 20}};
    const TerminalResult result = RunInTerminal(c.args, options);
    const std::string what = c.args[0];
    ASSERT_FALSE(result.timedOut) << what;
    // The run must die by SIGINT rather than exit with a number of its own, because a parent shell
    // can tell the two apart.
    EXPECT_EQ(result.signal, SIGINT) << what << " exit " << result.exitCode;
    EXPECT_TRUE(result.canonical) << what;
    EXPECT_TRUE(result.echo) << what;
    EXPECT_EQ(Names(dir.path()), c.before) << what;
    EXPECT_TRUE(Names(dir.Path("out")).empty()) << what;
    // The shell's prompt comes on a line of its own, with the cursor shown.
    const size_t lineEnd = result.output.rfind("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << what;
    EXPECT_NE(result.output.find("\x1b[?25h", lineEnd), std::string::npos) << what;
    VirtualTerminal screen;
    screen.Feed(result.output);
    // Columns count from 0 here, unlike the fake platform's screen, where the first column is 1.
    EXPECT_EQ(screen.cursorColumn(), 0) << what;
    EXPECT_TRUE(screen.cursorVisible()) << what;
  }
  // The source must come through all four interrupted commands byte for byte, not just keep its
  // name.
  EXPECT_EQ(ReadFileBytes(dir.Path("big.dat")), bytes);
}

TEST(CtrlC, AShellLoopStopsAtTheFirstCtrlC) {
  TempDir dir;
  WriteFileBytes(dir.Path("one.dat"), Noise(kBigFile / 2));
  TerminalOptions options;
  options.cwd = dir.path();
  // After bash -c and its script, the next word becomes $0 and the rest $@, so the loop runs the
  // program with its arguments twice. Bash gives up the loop on Ctrl-C only if the child itself
  // died by SIGINT; an exit with 130 would print the status and start round two.
  options.prefix = {"bash", "-c", "for round in 1 2; do \"$0\" \"$@\"; echo \"[status:$?]\"; done"};
  options.steps = {{"%", "\x03", 0}};
  const TerminalResult result = RunInTerminal({"a", "one.dat"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.output.find("[status:"), std::string::npos);
  const size_t banner = result.output.find("KAVSOL  (version");
  ASSERT_NE(banner, std::string::npos);
  // A second banner would mean that round two had started.
  EXPECT_EQ(result.output.find("KAVSOL  (version", banner + 1), std::string::npos);
}

TEST(CtrlC, TermAndHangUpEndByTheirOwnSignalAndLeaveNoPartFile) {
  TempDir dir;
  WriteFileBytes(dir.Path("big.dat"), Noise(kBigFile / 2));
  // Each round needs the directory as the last one left it, with big.dat alone, so a leftover from
  // one signal would also upset the next.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    RunOptions options;
    options.cwd = dir.path();
    options.signalAfterMs = 150;
    options.signal = signal;
    const RunResult result = test::Run({"a", "big.dat"}, options);
    EXPECT_EQ(result.signal, signal) << result.out;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"big.dat"}) << signal;
  }
}

TEST(CtrlC, ASignalIgnoredFromTheStartStaysIgnored) {
  // A background job of a script, or nohup: the run goes on to its end and its archive.
  TempDir dir;
  WriteFileBytes(dir.Path("big.dat"), Noise(kBigFile / 2));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // Without this, rounds after the first would find the archive already there. Removing a
    // missing file is no error, so the first round passes here too.
    std::filesystem::remove(dir.Path("big.sol"));
    RunOptions options;
    options.cwd = dir.path();
    // An empty trap sets the signal to ignored, and that setting survives exec. With exec the
    // program takes over bash's process, so the signal reaches the program and not a waiting
    // shell.
    options.prefix = {"bash", "-c", "trap '' " + std::to_string(signal) + "; exec \"$0\" \"$@\""};
    options.signalAfterMs = 150;
    options.signal = signal;
    const RunResult result = test::Run({"a", "-mf", "big.dat"}, options);
    EXPECT_EQ(result.signal, 0) << signal;
    EXPECT_EQ(result.exitCode, 1) << signal << result.out;
    EXPECT_NE(result.out.find("Time: "), std::string::npos) << signal << result.out;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.dat", "big.sol"})) << signal;
  }
}

// ---- In a real shell, under tmux --------------------------------------------------------

class Tmux {
 public:
  // The name holds the process id and also names the server socket (-L), so parallel test runs and
  // the user's own tmux sessions stay apart. On failure started_ stays false and reason_ holds the
  // text for the skipped test.
  Tmux(const std::string& name, int columns, int rows) : name_("kavsol-test-" + name + "-" + std::to_string(getpid())) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      reason_ = "tmux is not installed";
      return;
    }
    // env -i and the two bash switches keep the user's settings out, so the prompt is exactly "$
    // ", which a test below searches for.
    started_ = Shell("tmux -L " + name_ + " new-session -d -s " + name_ + " -x " +
                     std::to_string(columns) + " -y " + std::to_string(rows) +
                     " 'env -i PATH=/usr/bin:/bin HOME=/tmp TERM=xterm PS1=\"$ \" bash --norc --noprofile'") == 0;
    if (!started_) reason_ = "tmux could not start a session here";
  }
  ~Tmux() {
    // Ends the private server with its shell; if no session was started there is nothing to end.
    if (started_) (void)Shell("tmux -L " + name_ + " kill-server");
  }
  bool started() const { return started_; }
  const std::string& reason() const { return reason_; }
  // The keys pass through sh first, so literal text needs Quote around it. Unquoted words such as
  // Enter and C-c are key names to tmux.
  void Keys(const std::string& keys) { (void)Shell("tmux -L " + name_ + " send-keys -t " + name_ + " " + keys); }
  // -J joins wrapped lines, so a text broken at the right edge is still found in one piece.
  std::string Capture() { return Output("tmux -L " + name_ + " capture-pane -p -J -t " + name_); }
  std::string Format(const std::string& format) {
    // display -p ends its output with a newline, which is why callers compare with "1\n".
    return Output("tmux -L " + name_ + " display -p -t " + name_ + " '" + format + "'");
  }
  // Waits until the pane shows `text`; false after `ms`.
  bool WaitFor(const std::string& text, int ms = 10000) {
    // Only the sleeps are counted: 10000 ms means 200 looks, 50 ms apart, plus the time the
    // captures take.
    for (int waited = 0; waited < ms; waited += 50) {
      if (Capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  static std::string Output(const std::string& command) {
    std::string out;
    // If the pipe cannot be opened, the result is empty, and WaitFor simply looks again.
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t got = 0;
      while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
      pclose(pipe);
    }
    return out;
  }
  std::string name_;
  std::string reason_;
  bool started_ = false;
};

// The text must hold no single quote. Double quotes and $ reach the pane's shell untouched, so
// "$?" is expanded there and not by the test's own sh.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

TEST(InterruptInShell, CtrlCGivesStatus130AndTheTerminalBack) {
  Tmux tmux("ctrlc", 80, 25);
  if (!tmux.started()) GTEST_SKIP() << tmux.reason();
  TempDir dir;
  WriteFileBytes(dir.Path("big.dat"), Noise(kBigFile));
  tmux.Keys(Quote("cd " + dir.path() + " && clear") + " Enter");
  tmux.Keys(Quote(KavsolBinary() + " a big.dat") + " Enter");
  ASSERT_TRUE(tmux.WaitFor("%"));
  tmux.Keys("C-c");
  // The -- keeps grep from taking the pattern's leading dash for an option. The blank after echo
  // leaves out settings such as echoe, and -o puts each match on a line of its own.
  tmux.Keys(Quote("echo \"[status:$?]\"; stty -a | grep -o -- \"-\\?icanon\\|-\\?echo \"") + " Enter");
  ASSERT_TRUE(tmux.WaitFor("[status:")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  // 130 is 128 plus 2, the number of SIGINT. The typed command shows "$?" in this place, so it
  // cannot match.
  EXPECT_NE(screen.find("[status:130]"), std::string::npos) << screen;
  // The newline before the word ties the match to grep's output, as the typed pattern has other
  // characters before icanon.
  EXPECT_NE(screen.find("\nicanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"big.dat"});
}

TEST(InterruptInShell, CtrlZAtAQuestionGivesTheTerminalBackAndFgTakesItAgain) {
  Tmux tmux("ctrlz", 80, 25);
  if (!tmux.started()) GTEST_SKIP() << tmux.reason();
  TempDir dir;
  WriteFileBytes(dir.Path("pict.bmp"), std::string(3000, 'p'));
  // An archive of this name already there is what brings up the question.
  WriteFileBytes(dir.Path("pict.sol"), "old");
  tmux.Keys(Quote("cd " + dir.path() + " && clear") + " Enter");
  tmux.Keys(Quote(KavsolBinary() + " a pict.bmp") + " Enter");
  ASSERT_TRUE(tmux.WaitFor("(Q)uit"));
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "0\n");
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Capture();
  tmux.Keys(Quote("stty -a | grep -o -- \"-\\?icanon\"; echo \"[shell]\"") + " Enter");
  ASSERT_TRUE(tmux.WaitFor("[shell]"));
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("\nicanon"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1\n");
  tmux.Keys("fg Enter");
  // The first question may still be on the screen, so waiting for its text would prove nothing; a
  // fixed pause is used instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The question is back, the cursor hidden again, and a single key answers it.
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "0\n");
  screen = tmux.Capture();
  // Searching from the last "$ fg" on leaves out the question drawn before the stop.
  const size_t fg = screen.rfind("$ fg");
  ASSERT_NE(fg, std::string::npos) << screen;
  EXPECT_NE(screen.find("(Q)uit", fg), std::string::npos) << screen;
  // No Enter follows, so the answer arrives only if the terminal again passes on single keys.
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitFor("Time: ")) << tmux.Capture();
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1\n");
  EXPECT_NE(ReadFileBytes(dir.Path("pict.sol")), "old");
}

}  // namespace
}  // namespace kavsol::test
