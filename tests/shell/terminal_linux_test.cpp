// The terminal as Linux users have it: narrow and dumb terminals, keys that send escape
// sequences, output piped while the keyboard is a terminal, NO_COLOR, and the options every
// program answers.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

// A source in a directory whose name alone is longer than a narrow terminal.
struct LongPathFixture {
  TempDir dir;
  std::string work;
  LongPathFixture() {
    // The two directory names with the slash between them take 28 + 1 + 28 = 57 characters, so a
    // path printed in full cannot fit one 40-column row.
    work = dir.Path("a_rather_long_directory_name/another_level_of_directories");
    std::filesystem::create_directories(work);
    std::string bytes;
    // Multiplying by 7919 modulo 10007 scatters the numbers (0, 7919, 5831 and so on) and repeats
    // none within the first 10007 lines. The loop stops after the line that brings the size to
    // 300000 or more, so the last line is whole.
    for (int i = 0; bytes.size() < 300000; ++i) bytes += "line " + std::to_string(i * 7919 % 10007) + "\n";
    WriteFileBytes(work + "/big.dat", bytes);
    WriteFileBytes(work + "/big.sol", "old");  // so that the overwrite question comes
  }
};

// Two runs differ in their timing, so digits are overwritten in place: "Time: 0.37" becomes "Time:
// 9.99". The length stays the same, which keeps columns and wrapping comparable. Only the first
// "Time: " in the text is handled, and a text without one comes back unchanged.
std::string MaskTime(std::string text) {
  const size_t at = text.find("Time: ");
  if (at != std::string::npos) {
    // The offset 6 skips the label "Time: " itself; the newline bounds the masking, so digits on
    // later lines still count in a comparison.
    for (size_t i = at + 6; i < text.size() && text[i] != '\n'; ++i) {
      if (text[i] >= '0' && text[i] <= '9') text[i] = '9';
    }
  }
  return text;
}

// The transcript cut into the rows a terminal of `columns` shows it in.
std::vector<std::string> WrappedRows(const std::string& transcript, int columns) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < transcript.size()) {
    size_t end = transcript.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1 and
    // ends the outer loop.
    if (end == std::string::npos) end = transcript.size();
    std::string line = transcript.substr(start, end - start);
    // Columns are counted in characters, not bytes: a frame block takes three bytes but one cell,
    // so cutting by bytes would wrap too early and split characters.
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < line.size();) {
      size_t length = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      // The lead byte gives the length of a UTF-8 character: 0xE2 falls in the 0xE0 range and
      // means three bytes. Values below 0xC0 keep the length of one.
      if (lead >= 0xF0) length = 4; else if (lead >= 0xE0) length = 3; else if (lead >= 0xC0) length = 2;
      glyphs.push_back(line.substr(i, length));
      i += length;
    }
    // An empty line yields no glyphs, so the loop below would drop it, yet it takes up a row on
    // the screen.
    if (glyphs.empty()) rows.emplace_back();
    // At 40 columns, 85 glyphs become rows of 40, 40 and 5. Exactly 40 glyphs make a single row
    // with no empty one after it, because a terminal wraps only when a further character comes.
    for (size_t g = 0; g < glyphs.size(); g += static_cast<size_t>(columns)) {
      std::string row;
      for (size_t k = g; k < glyphs.size() && k < g + static_cast<size_t>(columns); ++k) row += glyphs[k];
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    start = end + 1;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Masking comes after the cut into rows. Because it changes no lengths, the screen and the wrapped
// transcript can be masked separately and still be compared row by row.
std::vector<std::string> Masked(std::vector<std::string> rows) {
  for (std::string& row : rows) row = MaskTime(row);
  return rows;
}

struct Screenful {
  std::string transcript;        // the same run with its output piped
  std::vector<std::string> rows;  // what the terminal showed at the end
  // The terminal output before any replay, kept so that tests can look for escape bytes that leave
  // no mark in the rows.
  std::string raw;
  int exitCode = -1;
};

// Runs `args` on a terminal of `columns` and with its output piped, giving `keys` one at a
// time, each once `prompt` has come again.
Screenful RunBoth(const std::vector<std::string>& args, const std::string& cwd, int columns,
                  const std::string& prompt, const std::string& keys,
                  std::vector<std::string> env = {}) {
  Screenful both;
  RunOptions piped;
  piped.cwd = cwd;
  piped.input = keys;
  piped.env = env;
  // The piped run goes first and in the same directory, so the terminal run finds the files it
  // left behind. For "a" an archive exists either way, and the overwrite question comes in both
  // runs.
  both.transcript = test::Run(args, piped).out;
  TerminalOptions options;
  options.cwd = cwd;
  options.columns = columns;
  options.env = env;
  // Each key becomes a step of its own, so two spaces wait for two prompts. With empty keys there
  // are no steps and the prompt goes unused.
  for (char key : keys) options.steps.push_back({prompt, std::string(1, key), 200});
  const TerminalResult result = RunInTerminal(args, options);
  // This has to be an EXPECT: the ASSERT macros return without a value and cannot be used in a
  // function that returns a Screenful.
  EXPECT_FALSE(result.stepTimedOut);
  // The replay must have the same width as the terminal the program ran on, or the rows would wrap
  // at different places.
  VirtualTerminal screen(columns, 25);
  screen.Feed(result.output);
  both.rows = screen.AllLines();
  both.raw = result.output;
  both.exitCode = result.exitCode;
  return both;
}

TEST(NarrowTerminal, ShowsTheTranscriptWithNothingLeftOverOrLost) {
  LongPathFixture fixture;
  WriteFileBytes(fixture.work + "/small.txt", std::string(5000, 'k'));
  RunOptions make;
  make.cwd = fixture.work;
  // Creates small.sol for the "i" case below. Exit code 1 stands for a finished command here,
  // while help and a wrong format end with 0.
  ASSERT_EQ(test::Run({"a", "small.txt"}, make).exitCode, 1);
  struct Case {
    std::vector<std::string> args;
    std::string prompt;
    std::string keys;
  };
  // The help text stops twice for a key, hence two spaces; listing an archive asks nothing, hence
  // no prompt and no keys.
  const std::vector<Case> cases = {
      {{"a", "big.dat"}, "(Q)uit", "y"},
      {{"i", "small.sol"}, "", ""},
      {{"h"}, "continue ...", "  "},
  };
  for (const int columns : {40, 60}) {
    for (const Case& c : cases) {
      // The case before may have replaced big.sol with a real archive; putting it back lets every
      // case start from the same files.
      WriteFileBytes(fixture.work + "/big.sol", "old");
      const Screenful both = RunBoth(c.args, fixture.work, columns, c.prompt, c.keys);
      const std::string what = c.args[0] + " at " + std::to_string(columns);
      EXPECT_EQ(Masked(both.rows), Masked(WrappedRows(both.transcript, columns))) << what;
      EXPECT_EQ(both.raw.find('\x1b'), std::string::npos) << what;  // no cursor moves, no colours
    }
  }
}

TEST(NarrowTerminal, DumbTerminalGetsTheTranscriptAtAnyWidth) {
  LongPathFixture fixture;
  // At 80 columns the width gives no reason to hold back escape sequences, so their absence must
  // come from TERM=dumb.
  const Screenful both = RunBoth({"a", "big.dat"}, fixture.work, 80, "(Q)uit", "y", {"TERM=dumb"});
  EXPECT_EQ(Masked(both.rows), Masked(WrappedRows(both.transcript, 80)));
  EXPECT_EQ(both.raw.find('\x1b'), std::string::npos);
}

// The open line is drawn while it waits: the question before its answer, the progress
// redrawn in place with a carriage return.
TEST(NarrowTerminal, OpenLineIsShownAndRedrawnInPlace) {
  TempDir dir;
  // 40 x 65000 = 2600000 bytes, enough input for the progress to be drawn many times.
  WriteFileBytes(dir.Path("q.txt"), std::string(40 * 65000, 'q'));
  TerminalOptions options;
  options.cwd = dir.path();
  options.columns = 72;
  const TerminalResult result = RunInTerminal({"c", "q.txt"}, options);
  ASSERT_FALSE(result.timedOut);
  size_t redraws = 0;
  for (size_t at = result.output.find('\r'); at != std::string::npos;
       at = result.output.find('\r', at + 1)) {
    // The terminal turns a line feed into CR LF, so a carriage return followed by a line feed is a
    // line end and is not counted. A lone one means that the line is drawn over.
    if (result.output.compare(at, 2, "\r\n") != 0) ++redraws;
  }
  EXPECT_GE(redraws, 10u);
  VirtualTerminal screen(72, 25);
  screen.Feed(result.output);
  const std::vector<std::string> rows = screen.AllLines();
  // Guards the index size() - 2 below, which would wrap around to a huge number with fewer than
  // two rows.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(rows[rows.size() - 2].find("CRC = "), std::string::npos) << rows[rows.size() - 2];
  // The final text has to cover the last percentage completely; a shorter one would leave a %
  // behind.
  for (const std::string& row : rows) EXPECT_EQ(row.find('%'), std::string::npos) << row;
}

TEST(WideTerminal, ShowsTheScreenAsAnEightyColumnOneDoes) {
  LongPathFixture fixture;
  // Index 0 holds the rows at 80 columns and index 1 those at 132. For the two to be equal, a line
  // broken at column 80 must be broken there on the wide terminal as well.
  std::vector<std::string> shown[2];
  int i = 0;
  for (const int columns : {80, 132}) {
    WriteFileBytes(fixture.work + "/big.sol", "old");
    TerminalOptions options;
    options.cwd = fixture.work;
    options.columns = columns;
    options.steps = {{"(Q)uit", "y", 200}};
    const TerminalResult result = RunInTerminal({"a", "big.dat"}, options);
    EXPECT_FALSE(result.stepTimedOut);
    VirtualTerminal screen(columns, 25);
    screen.Feed(result.output);
    shown[i++] = Masked(screen.AllLines());
  }
  EXPECT_EQ(shown[0], shown[1]);
}

// ---- Keys ----------------------------------------------------------------------------

// Runs the program under bash, which reads afterwards whatever the program left unread.
std::vector<std::string> LeftForTheShell() {
  // The caller's program and arguments follow the script, so bash sees them as $0 and $@. After
  // the run, stty makes a read give up after 0.3 seconds without input, dd takes up to 64 waiting
  // bytes, and od prints them readably: an unread up arrow would show as [left:033[A], nothing
  // unread as [left:]. The program's own exit code is saved first and passed on at the end.
  return {"bash", "-c",
          "\"$0\" \"$@\"; status=$?; stty -icanon -echo min 0 time 3; "
          "left=$(dd bs=64 count=1 2>/dev/null | od -An -c | tr -d ' \\n'); "
          "echo \"[left:$left]\"; exit $status"};
}

// One key press arrives as several bytes starting with Escape; a program that reads byte by byte
// would take it for several keys.
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
// F1 and F2 use the ESC O form instead of ESC [, so both introducers are covered.
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kHome = "\x1b[1~";
// Escape alone is also the start of the sequences above; only the lack of further bytes tells them
// apart.
constexpr const char* kEscape = "\x1b";

TEST(Keys, AnEscapeSequenceTurnsAHelpPageOnce) {
  TempDir dir;
  TerminalOptions options;
  options.cwd = dir.path();
  options.prefix = LeftForTheShell();
  options.timeoutMs = 15000;
  // Two pauses, two sequences. If each byte counted as a key, the three bytes of the first would
  // pass both pauses and leave a byte over for the shell.
  options.steps = {{"continue ...", kUp, 300}, {"continue ...", kF1, 300}};
  const TerminalResult result = RunInTerminal({"h"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_FALSE(result.stepTimedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("Thank you for trying the program."), std::string::npos);
  EXPECT_NE(result.output.find("[left:]"), std::string::npos) << result.output.substr(result.output.size() - 80);
}

TEST(Keys, EscapeSequencesAndEscapeAloneAnswerNoQuestion) {
  TempDir dir;
  WriteFileBytes(dir.Path("pict.sol"), "old");
  WriteFileBytes(dir.Path("pict.bmp"), std::string(3000, 'p'));
  TerminalOptions options;
  options.cwd = dir.path();
  options.prefix = LeftForTheShell();
  options.timeoutMs = 15000;
  // F2 sends a Q and Shift-F2 a Q too: neither may answer Quit.
  for (const char* key : {kUp, kDown, kF1, kF2, "\x1b[1;2Q", kHome, "\x1b[H", kEscape}) {
    // The question is written once, so only the first key waits for its text; the empty prompt
    // lets the later ones follow without it.
    options.steps.push_back({options.steps.empty() ? "(Q)uit" : "", key, 300});
  }
  // The y comes right after the lone Escape, so a program still waiting for the rest of a sequence
  // would swallow it.
  options.steps.push_back({"", "y", 300});
  const TerminalResult result = RunInTerminal({"a", "pict.bmp"}, options);
  ASSERT_FALSE(result.timedOut);
  // Quit ends with 1 as well, so the exit code alone proves little; the echo, the time line and
  // the replaced archive below show that the y was accepted.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("- Yes"), std::string::npos);
  EXPECT_EQ(result.output.find("- Quit"), std::string::npos);
  EXPECT_NE(result.output.find("Time: "), std::string::npos);
  EXPECT_NE(result.output.find("[left:]"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir.Path("pict.sol")), "old");
}

// ---- Output piped, keyboard on the terminal ---------------------------------------------

TEST(PipedOutput, QuestionIsWrittenBeforeTheKeyWait) {
  TempDir dir;
  WriteFileBytes(dir.Path("pict.sol"), "old");
  WriteFileBytes(dir.Path("pict.bmp"), std::string(3000, 'p'));
  TerminalOptions options;
  options.cwd = dir.path();
  // PIPESTATUS[0] is the exit code of the program; without it the shell would report that of cat.
  options.prefix = {"bash", "-c", "\"$0\" \"$@\" | cat; exit ${PIPESTATUS[0]}"};
  options.timeoutMs = 10000;
  // cat can pass on only what has been written to the pipe. A question still held in an output
  // buffer would not reach the terminal, and the step would wait in vain.
  options.steps = {{"Continue ? (Y)es/(Q)uit", "y", 300}};
  const TerminalResult result = RunInTerminal({"a", "pict.bmp"}, options);
  EXPECT_FALSE(result.stepTimedOut);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("Continue ? (Y)es/(Q)uit - Yes\r\n"), std::string::npos);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

TEST(PipedOutput, HelpPagesFollowOneAnotherWithoutKeys) {
  TempDir dir;
  TerminalOptions options;
  options.cwd = dir.path();
  options.prefix = {"bash", "-c", "\"$0\" \"$@\" | cat; exit ${PIPESTATUS[0]}"};
  options.timeoutMs = 10000;
  const TerminalResult result = RunInTerminal({"h"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("Thank you for trying the program."), std::string::npos);
  // The same text as a run whose keys come from a pipe.
  RunOptions piped;
  piped.cwd = dir.path();
  // One space for each of the two pauses in the help text.
  piped.input = "  ";
  std::string expected = test::Run({"h"}, piped).out;
  std::string shown = result.output;
  // The terminal puts a carriage return before each line feed, which the piped run does not have.
  std::erase(shown, '\r');
  EXPECT_EQ(shown, expected);
}

// ---- Colours -------------------------------------------------------------------------

bool HasColourSequence(const std::string& out) {
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    // Only the final byte m sets colours: "\x1b[0;44m" matches, while "\x1b[?25l" stops the scan
    // at the question mark and does not.
    if (end < out.size() && out[end] == 'm') return true;
  }
  return false;
}

TEST(NoColor, DropsTheColoursAndKeepsEverythingElse) {
  LongPathFixture fixture;
  std::vector<std::string> lines[3];
  std::string raw[3];
  // The order matters to the checks below: index 0 runs without the variable, 1 with a value, 2
  // with it set to nothing.
  const std::vector<std::vector<std::string>> envs = {{}, {"NO_COLOR=1"}, {"NO_COLOR="}};
  for (size_t i = 0; i < envs.size(); ++i) {
    WriteFileBytes(fixture.work + "/big.sol", "old");
    TerminalOptions options;
    options.cwd = fixture.work;
    options.env = envs[i];
    options.steps = {{"(Q)uit", "y", 200}};
    const TerminalResult result = RunInTerminal({"a", "big.dat"}, options);
    VirtualTerminal screen;
    screen.Feed(result.output);
    lines[i] = Masked(screen.AllLines());
    raw[i] = result.output;
    EXPECT_TRUE(screen.cursorVisible()) << i;
    EXPECT_EQ(screen.absoluteMoves, 0) << i;
  }
  EXPECT_TRUE(HasColourSequence(raw[0]));
  EXPECT_FALSE(HasColourSequence(raw[1]));
  EXPECT_TRUE(HasColourSequence(raw[2]));  // set but empty: as if not set
  // Hiding and showing the cursor must survive NO_COLOR, so the variable may not simply switch off
  // escape sequences altogether.
  EXPECT_NE(raw[1].find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(raw[1].find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(lines[1], lines[0]);
}

// ---- --help and --version ----------------------------------------------------------------

TEST(LinuxOptions, VersionIsOneLineAndExitCodeZero) {
  const RunResult result = test::Run({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  // The comparison is with the whole output, so a banner or an extra empty line would fail it.
  EXPECT_EQ(result.out, "KAVSOL 0.6 build 2\n");
}

TEST(LinuxOptions, HelpShowsTheHelpPages) {
  RunOptions options;
  const RunResult help = test::Run({"--help"}, options);
  const RunResult h = test::Run({"h"}, options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, h.out);
  EXPECT_NE(help.out.find("Usage: KAVSOL <COMMAND>"), std::string::npos);
}

TEST(LinuxOptions, OnlyAsTheOnlyArgumentAndExactlySpelt) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help", "x"}, {"--version", "x"}, {"--HELP"},
                                             {"--Version"}, {"-h"}}) {
    const RunResult result = test::Run(args);
    // A wrong format ends with 0 just as --version does, so it is the message below that tells the
    // two apart.
    EXPECT_EQ(result.exitCode, 0) << args[0];
    EXPECT_NE(result.out.find("Wrong format !"), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace kavsol::test
