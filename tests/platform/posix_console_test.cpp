// The POSIX host's console and keys, run in a child process: the transcript on a pipe, the
// ANSI mirror in a pseudo-terminal, keys from either, the interrupt key, and the exit.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/posix_platform.h"
#include "support/virtual_terminal.h"

namespace kavsol {
namespace {

using test::VirtualTerminal;

// The program a child runs; PosixMain needs a plain function.
std::function<void()> g_program;
void RunChildProgram() { g_program(); }

// Reap fills either exitCode or signal, and the other keeps its default: -1 for no normal exit, 0
// for no signal. The two terminal modes are set only by RunOnTerminal and tell how the child left
// the terminal.
struct ChildResult {
  int exitCode = -1;
  int signal = 0;
  std::string out;
  bool canonical = false;
  bool echo = false;
};

// kBytes gives the child a pipe that ends after the input, at once if that is empty. kClosed
// starts it without any descriptor 0.
enum class Input { kBytes, kClosed };

// Runs in the forked child, so setting g_program does not touch the parent's copy. _exit keeps the
// child from returning into the test runner and from running the exit handlers inherited from it.
[[noreturn]] void StartChild(const std::function<void()>& program) {
  g_program = program;
  char name[] = "kavsol";
  char* argv[] = {name, nullptr};
  _exit(PosixMain(1, argv, RunChildProgram));
}

void Reap(pid_t pid, ChildResult& result) {
  int status = 0;
  // A child that hangs is a failure of its own; it must not hang the suite.
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    // One round sleeps about a millisecond, so the limit is about 20 seconds. The count goes on
    // after the kill, so the failure is added once and the loop ends when waitpid collects the
    // killed child.
    if (waited == 20000) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "the child did not end";
    }
    usleep(1000);
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Runs `program` on the POSIX host with standard output a pipe.
ChildResult RunOnPipe(const std::function<void()>& program, const std::string& input,
                      Input mode = Input::kBytes) {
  ChildResult result;
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  // Text still buffered here would be copied into the child by fork, and a flush there would put
  // it into the captured output.
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Descriptors 0 and 1 now refer to the pipes. The spare copies must go: a child holding the
    // writing end of its own input would never see that input end.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (mode == Input::kClosed) close(0);
    StartChild(program);
  }
  // The parent gives up the child's ends. With out[1] still open here, the read loop below would
  // wait forever, since the pipe would keep a writer.
  close(in[0]);
  close(out[1]);
  (void)!write(in[1], input.data(), input.size());
  // Closing gives the child the end of input after the last byte. The whole input is written
  // before any output is read, so it has to fit into the pipe's buffer.
  close(in[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  // Waiting comes after the output is drained; a child with more output than the pipe holds would
  // otherwise block and never end.
  Reap(pid, result);
  return result;
}

// Runs `program` inside a pseudo-terminal; each key is typed once `after` has been written.
struct Typing {
  // Searched for from the end of the previous match, so two entries with the same text wait for
  // two separate appearances.
  std::string after;
  std::string keys;
};
ChildResult RunOnTerminal(const std::function<void()>& program, std::vector<Typing> typing = {}) {
  ChildResult result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  fflush(stdout);
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) StartChild(program);
  size_t next = 0;
  size_t from = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // The search covers all output so far, so a prompt split over two reads is still found. The
    // loop types the keys of several entries if one read brought all their texts.
    while (next < typing.size()) {
      const size_t at = result.out.find(typing[next].after, from);
      if (at == std::string::npos) break;
      from = at + typing[next].after.size();
      (void)!write(master, typing[next].keys.data(), typing[next].keys.size());
      ++next;
    }
    pollfd fd = {master, POLLIN, 0};
    // The wait is cut to 50 ms so that a silent child still lets the loop reach the deadline
    // check.
    if (poll(&fd, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        result.out.append(buffer, static_cast<size_t>(got));
        continue;
      }
      break;  // the child's side is closed
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  // Read while the master is still open, after the child's output has ended. Line mode and echo
  // both being on shows that the program undid its key-reading modes.
  termios modes{};
  if (tcgetattr(master, &modes) == 0) {
    result.canonical = (modes.c_lflag & ICANON) != 0;
    result.echo = (modes.c_lflag & ECHO) != 0;
  }
  // The child is collected before the master is closed, because closing it hangs up the terminal
  // and the resulting signal could replace the child's own result.
  Reap(pid, result);
  close(master);
  return result;
}

// The brackets keep neighbouring codes apart: 'y' gives [121], the end of input [-1].
Text KeyText(int key) { return "[" + std::to_string(key) + "]"; }

// The steps of a question as the program asks one: below the cursor, screen saved.
void AskQuestion(Platform& host, const Text& question) {
  int column = 1;
  int row = 1;
  host.GetCursor(column, row);
  // The copy is taken before the cursor moves. RestoreScreen then brings back both the text and
  // the cursor, and the caller's next write continues its interrupted line.
  const ScreenCopy copy = host.SaveScreen();
  host.SetCursor(1, row + 1);
  host.ConsoleWrite(question + " ? (Y)es/(Q)uit");
  int key = host.ReadKey();
  while (key != 'y' && key != 'q' && key != kEndOfInput) key = host.ReadKey();
  host.ConsoleWrite(key == 'y' ? " - Yes" : " - Quit");
  host.Delay(500);
  host.RestoreScreen(copy);
  // Without the flush the removal of the question might not be shown until some later output.
  host.FlushConsole();
}

TEST(PosixTranscript, LinesAppearOnceWithoutEscapeSequences) {
  const ChildResult result = RunOnPipe([] {
    Platform& host = Host();
    host.SetCursorVisible(false);
    host.ConsoleWrite("\r\n");
    host.SetTextColor(kGreen, kBlue);
    host.ConsoleWrite("\xDF\xDF title   \r\n");
    host.SetTextColor(kLightGrey, kBlack);
    host.ConsoleWrite("Compression of A.TXT ");
    int column = 0, row = 0;
    host.GetCursor(column, row);
    for (const char* step : {"\xB0\xB0\xB0\xB0  0%", "\xDB\xB2\xB0\xB0 45%", "\xDB\xDB\xDB\xDB""100%"}) {
      // Each step is written over the one before at the saved position. Steps that were
      // overwritten before the line ended do not reach the transcript.
      host.SetCursor(column, row);
      host.ConsoleWrite(step);
      host.FlushConsole();
    }
    host.SetCursor(column, row);
    // Eight characters, as wide as the last step with its four blocks and "100%", so nothing of it
    // shows behind the Ok. The trailing blanks are dropped from the transcript line.
    host.ConsoleWrite("Ok      \r\n");
    // Clearing does not take back lines already in the transcript. The text after it has no line
    // end of its own and gets one at the exit.
    host.ClearScreen();
    host.ConsoleWrite("after the clear");
    host.SetCursorVisible(true);
    host.Exit(1);
  }, "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "\n▀▀ title\nCompression of A.TXT Ok\nafter the clear\n");
}

TEST(PosixTranscript, AQuestionShowsWithTheAnswersEcho) {
  const ChildResult result = RunOnPipe([] {
    Platform& host = Host();
    host.ConsoleWrite("Analyzing file A.TXT ");
    AskQuestion(host, "File A.TXT exists, overwrite");
    host.ConsoleWrite("Ok\r\n");
    host.Exit(0);
  }, "xy");
  EXPECT_EQ(result.exitCode, 0);
  // The 'x' is no answer and is skipped, 'y' is taken. The question comes first because the line
  // it interrupted is written out only when "Ok" ends it.
  EXPECT_EQ(result.out, "File A.TXT exists, overwrite ? (Y)es/(Q)uit - Yes\nAnalyzing file A.TXT Ok\n");
}

TEST(PosixKeys, StandardInputBytesAreTheKeysDecodedFromUtf8) {
  const ChildResult result = RunOnPipe([] {
    Platform& host = Host();
    for (int i = 0; i < 6; ++i) host.ConsoleWrite(KeyText(host.ReadKey()));
    host.Exit(0);
  }, "y\xD0\xB4\xD0\x92\xE2\x82\xAC\xFF");  // y д В € and a broken byte
  // D0 B4 is one key, 164 in code page 866, and D0 92 is 130. The euro sign has no place there and
  // gives one '_' (95), as does the broken byte; the sixth read finds the end.
  EXPECT_EQ(result.out, "[121][164][130][95][95][-1]\n");
}

TEST(PosixKeys, AClosedOrEmptyInputIsTheEndOfInput) {
  const auto program = [] {
    Platform& host = Host();
    host.ConsoleWrite(KeyText(host.ReadKey()) + KeyText(host.ReadKey()));
    // A closed input is put on /dev/null, so no file opened later can take its place.
    host.ConsoleWrite(fcntl(0, F_GETFD) != -1 ? "" : " descriptor 0 free");
    host.Exit(0);
  };
  EXPECT_EQ(RunOnPipe(program, "").out, "[-1][-1]\n");
  EXPECT_EQ(RunOnPipe(program, "", Input::kClosed).out, "[-1][-1]\n");
}

TEST(PosixKeys, NoPauseWhenTheKeysDoNotComeFromATerminal) {
  // A pause of ten minutes would outlast the child's time limit.
  const ChildResult result = RunOnPipe([] {
    Host().Delay(600000);
    Host().ConsoleWrite("done");
    Host().Exit(0);
  }, "");
  EXPECT_EQ(result.out, "done\n");
}

TEST(PosixTerminal, TheMirrorUsesColoursAndRelativeMovesOnly) {
  const ChildResult result = RunOnTerminal([] {
    Platform& host = Host();
    host.SetCursorVisible(false);
    host.ConsoleWrite("\r\n");
    host.SetTextColor(kRed, kBlack);
    host.ConsoleWrite("red");
    host.SetTextColor(kLightGrey, kBlue);
    host.ConsoleWrite("grey on blue\r\n");
    host.SetTextColor(kLightGrey, kBlack);
    host.ConsoleWrite("Compression of A ");
    int column = 0, row = 0;
    host.GetCursor(column, row);
    for (const char* step : {"  0%", " 50%", "100%"}) {
      host.SetCursor(column, row);
      host.ConsoleWrite(step);
      host.FlushConsole();
    }
    host.SetCursor(column, row);
    // Four characters, to cover the four of "100%".
    host.ConsoleWrite("Ok  \r\n");
    host.SetCursorVisible(true);
    host.Exit(1);
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("\x1b[?25l"), std::string::npos);
  // The sequence starts from a reset and names only what differs from light grey on black: 31 for
  // the red text, 44 for the blue background below.
  EXPECT_NE(result.out.find("\x1b[0;31mred"), std::string::npos);
  EXPECT_NE(result.out.find("\x1b[0;44mgrey on blue"), std::string::npos);
  VirtualTerminal screen;
  screen.Feed(result.out);
  // The program may start on any row of the user's terminal, so a move to an absolute position
  // would land on text that is not its own.
  EXPECT_EQ(screen.absoluteMoves, 0);
  EXPECT_EQ(screen.unknownSequences, 0);
  EXPECT_EQ(screen.Line(0), "");
  EXPECT_EQ(screen.Line(1), "redgrey on blue");
  EXPECT_EQ(screen.Line(2), "Compression of A Ok");
  // Rows count from 0 here: the empty line, the coloured line and the progress line fill 0 to 2,
  // leaving the cursor on 3.
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(PosixTerminal, AnAnsweredQuestionIsGoneAndTheKeyIsNotEchoed) {
  const ChildResult result = RunOnTerminal([] {
    Platform& host = Host();
    host.SetCursorVisible(false);
    host.ConsoleWrite("Analyzing file A.TXT ");
    AskQuestion(host, "Overwrite");
    termios modes{};
    // Asked inside the child right after the question, so it shows that the terminal is back in
    // its normal modes between keys and not just at the exit. "RAW" on the screen would fail the
    // line check below.
    tcgetattr(0, &modes);
    host.ConsoleWrite((modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0 ? "Ok" : "RAW");
    host.ConsoleWrite("\r\n");
    host.SetCursorVisible(true);
    host.Exit(0);
  }, {{"(Q)uit", "y"}});
  EXPECT_EQ(result.exitCode, 0);
  VirtualTerminal screen;
  screen.Feed(result.out);
  EXPECT_EQ(screen.absoluteMoves, 0);
  EXPECT_EQ(screen.Line(0), "Analyzing file A.TXT Ok");
  EXPECT_EQ(screen.Line(1), "");  // the question is gone
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 0);
  // An echoed key would stand directly behind the prompt, since it is typed as soon as the prompt
  // appears.
  EXPECT_EQ(result.out.find("(Q)uity"), std::string::npos);  // no echo of the key
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
}

TEST(PosixTerminal, ScrollingFollowsTheModel) {
  const ChildResult result = RunOnTerminal([] {
    Platform& host = Host();
    // Thirty lines and "end" make 31 on a screen of 25 rows, so the first ones scroll off.
    // AllLines still has them, which shows that none was lost or drawn twice.
    for (int i = 1; i <= 30; ++i) host.ConsoleWrite("line " + std::to_string(i) + "\r\n");
    host.FlushConsole();
    host.ConsoleWrite("end");
    host.Exit(0);
  });
  VirtualTerminal screen;
  screen.Feed(result.out);
  const std::vector<std::string> lines = screen.AllLines();
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "line 1");
  EXPECT_EQ(lines[29], "line 30");
  EXPECT_EQ(lines[30], "end");
  EXPECT_EQ(screen.absoluteMoves, 0);
}

TEST(PosixTerminal, TheInterruptKeyEndsAtOnceAndGivesTheTerminalBack) {
  const ChildResult result = RunOnTerminal([] {
    Platform& host = Host();
    host.SetCursorVisible(false);
    host.ConsoleWrite("Overwrite ? (Y)es/(Q)uit");
    (void)host.ReadKey();
    host.ConsoleWrite("not reached");
    // Reached only if the interrupt key was handed over as an ordinary key; the child would then
    // exit with 0 and signal would stay 0.
    host.Exit(0);
  }, {{"(Q)uit", "\x03"}});
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
  EXPECT_EQ(result.out.find("not reached"), std::string::npos);
  const size_t shown = result.out.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos);
  // The last "show cursor" must come after the first "hide cursor": the interrupted program has to
  // make the cursor visible again before the signal ends it.
  EXPECT_GT(shown, result.out.find("\x1b[?25l"));
}

TEST(PosixTerminal, ClearingTheScreenClearsTheTerminal) {
  const ChildResult result = RunOnTerminal([] {
    Platform& host = Host();
    host.ConsoleWrite("before\r\n");
    // Brings "before" to the terminal first, so that the clearing has something to remove there
    // and not just in the screen model.
    host.FlushConsole();
    host.ClearScreen();
    host.ConsoleWrite("page");
    host.Exit(0);
  });
  VirtualTerminal screen;
  screen.Feed(result.out);
  EXPECT_EQ(screen.Line(0), "page");
  EXPECT_EQ(screen.Line(1), "");
}

}  // namespace
}  // namespace kavsol
