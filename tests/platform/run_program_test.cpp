// The shared test support: running programs on pipes with bounded time, and in a
// pseudo-terminal, replayed by the virtual terminal.
#include <gtest/gtest.h>

#include <csignal>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

TEST(RunCommand, GivesExitCodeOutputAndErrors) {
  // Each channel carries something different, so mixing up the two streams or losing the code
  // would show.
  const RunResult result = RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
  EXPECT_FALSE(result.timedOut);
}

TEST(RunCommand, FeedsInputAndTakesLargeOutputsWithoutDeadlock) {
  RunOptions options;
  // One MiB is more than a pipe holds. If all input were written before any output was read, cat
  // would block on its full output and the writer on its full input.
  options.input = std::string(1 << 20, 'k');
  const RunResult result = RunCommand({"cat"}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, options.input);
}

TEST(RunCommand, InputCanBeEmptyClosedOrNull) {
  // The shell prints the exit status of cat, which tells an input that ends at once (0) from one
  // that cannot be read at all (1).
  const std::vector<std::string> probe = {"sh", "-c", "cat; echo rc=$?"};
  EXPECT_EQ(RunCommand(probe).out, "rc=0\n");
  RunOptions closed;
  closed.closeInput = true;
  EXPECT_NE(RunCommand(probe, closed).out.find("rc=1"), std::string::npos);
  RunOptions null;
  null.inputFromDevNull = true;
  EXPECT_EQ(RunCommand(probe, null).out, "rc=0\n");
}

TEST(RunCommand, EnvironmentIsSmallAndFixedAndDirectoryIsSet) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"FOO=bar", "LANG=ru_RU.UTF-8"};
  // The form ${LANGUAGE-unset} prints unset only when the variable does not exist, so a value
  // inherited from the caller would show.
  const RunResult result = RunCommand({"sh", "-c", "echo \"$FOO $LANG ${LANGUAGE-unset}\"; pwd"}, options);
  EXPECT_EQ(result.out, "bar ru_RU.UTF-8 unset\n" + dir.path() + "\n");
}

TEST(RunCommand, AProgramThatOutlivesItsTimeIsKilled) {
  RunOptions options;
  options.timeoutMs = 200;
  // The background sleep inherits the output pipes. Killing only the shell would leave them open,
  // and waiting for their end would take the full 30 seconds.
  const RunResult result = RunCommand({"sh", "-c", "sleep 30 & sleep 30"}, options);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
}

TEST(RunCommand, SignalsAreReported) {
  // The shell sends itself SIGTERM, number 15. A program ended by a signal has no exit code, so
  // that field stays at -1.
  const RunResult result = RunCommand({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(result.signal, 15);
  EXPECT_EQ(result.exitCode, -1);
}

TEST(TempDir, IsRemovedWithReadOnlyContents) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    WriteFileBytes(dir.Path("a"), "bytes");
    EXPECT_EQ(ReadFileBytes(dir.Path("a")), "bytes");
    // Mode 555 on ro bars an ordinary user from removing the sub inside it, so the clean-up has to
    // cope with more than plain files.
    RunCommand({"sh", "-c", "mkdir -p " + dir.Path("ro/sub") + " && chmod 555 " + dir.Path("ro")});
    EXPECT_TRUE(PathExists(dir.Path("ro/sub")));
  }
  EXPECT_FALSE(PathExists(path));
}

TEST(RunInTerminal, TheProgramAsksOnATerminalAndTheQuestionIsGoneAfterTheAnswer) {
  TempDir dir;
  WriteFileBytes(dir.Path("a.txt"), "some text to pack, some text to pack, some text to pack\n");
  WriteFileBytes(dir.Path("a.sol"), "old");
  TerminalOptions options;
  options.cwd = dir.path();
  // The answer is sent once the question's text has appeared.
  options.steps = {{"(Q)uit", "y", 0}};
  const TerminalResult result = RunInTerminal({"a", "a.txt"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_FALSE(result.stepTimedOut);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
  VirtualTerminal screen;
  screen.Feed(result.output);
  EXPECT_EQ(screen.absoluteMoves, 0);
  EXPECT_TRUE(screen.cursorVisible());
  // The raw output still contains the question, so it is replayed first and the resulting lines
  // are searched.
  for (const std::string& line : screen.AllLines()) EXPECT_EQ(line.find("(Q)uit"), std::string::npos) << line;
  EXPECT_NE(ReadFileBytes(dir.Path("a.sol")), "old");
}

TEST(RunInTerminal, TheInterruptKeyAtAQuestionEndsBySigintAndATerminalInOrder) {
  TempDir dir;
  WriteFileBytes(dir.Path("a.txt"), "some text to pack, some text to pack, some text to pack\n");
  WriteFileBytes(dir.Path("a.sol"), "old");
  TerminalOptions options;
  options.cwd = dir.path();
  // Byte 03 is what Ctrl+C sends.
  options.steps = {{"(Q)uit", "\x03", 0}};
  const TerminalResult result = RunInTerminal({"a", "a.txt"}, options);
  // The program must end by the signal itself, not by an ordinary exit code, so that its caller
  // sees the interruption.
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
  VirtualTerminal screen;
  screen.Feed(result.output);
  EXPECT_TRUE(screen.cursorVisible());
  // No answer was given, so the existing archive stays as it was.
  EXPECT_EQ(ReadFileBytes(dir.Path("a.sol")), "old");
}

}  // namespace
}  // namespace kavsol::test
