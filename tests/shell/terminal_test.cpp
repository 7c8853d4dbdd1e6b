// The program in a pseudo-terminal: the coloured banner, the progress redrawn in place, the
// cursor hidden while it runs, and a question that is gone once it has been answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "run_program.h"
#include "temp_dir.h"
#include "terminal_screen.h"

namespace kavsol::test {
namespace {

std::string DosName(const std::string& hostPath) {
  std::string name = "C:" + std::filesystem::canonical(hostPath).string();
  for (char& c : name) {
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// 40 x 65000 bytes of 'b'.
constexpr const char* kCrcOfTheBigFile = "A72AECC9";

constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kHideCursor = "\x1b[?25l";

TEST(Terminal, BannerInColourAndTheCursorShownAtTheEnd) {
  TempDir dir;
  TerminalOptions options;
  options.cwd = dir.path();
  const TerminalResult result = RunInTerminal({"z"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);

  TerminalScreen screen(result.output);
  EXPECT_EQ(screen.Line(1), "");
  // Frame blocks light grey on blue, the title green on black, the lower frame red.
  for (int column : {1, 6, 74, 79}) {
    EXPECT_EQ(screen.At(2, column).ch, "▀") << column;
    EXPECT_EQ(screen.At(2, column).background, 44) << column;
    EXPECT_EQ(screen.At(2, column).foreground, 39) << column;
    EXPECT_EQ(screen.At(3, column).ch, "▀") << column;
    EXPECT_EQ(screen.At(3, column).foreground, 31) << column;
    EXPECT_EQ(screen.At(3, column).background, 49) << column;
  }
  EXPECT_EQ(screen.At(2, 9).ch, "K");
  EXPECT_EQ(screen.At(2, 9).foreground, 32);
  EXPECT_EQ(screen.At(2, 9).background, 49);
  EXPECT_EQ(screen.Line(4), "Message: Wrong format ! Type KAVSOL h for more information.");
  EXPECT_EQ(screen.At(4, 1).foreground, 39);

  // Hidden before anything is drawn, shown again at the end.
  const size_t hidden = result.output.find(kHideCursor);
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_LT(hidden, result.output.find("KAVSOL"));
  EXPECT_GT(result.output.rfind(kShowCursor), result.output.rfind("information."));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
}

TEST(Terminal, ProgressIsRedrawnInPlace) {
  TempDir dir;
  // Forty blocks of the input stream: the percentage is drawn after each of them.
  WriteFileBytes(dir.Path("big.bin"), std::string(40 * 65000, 'b'));
  TerminalOptions options;
  options.cwd = dir.path();
  const TerminalResult result = RunInTerminal({"c", "big.bin"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1);

  // Every percentage was shown at the same place, after the label, with the cursor hidden.
  const std::string label = "Calculating CRC of " + DosName(dir.path()) + "\\BIG.BIN: ";
  std::set<std::string> shown;
  bool cursorSeenWhileDrawing = false;
  TerminalScreen screen;
  screen.Replay(result.output, [&](const TerminalScreen& now) {
    const std::string line = now.Line(4);
    if (line.size() == label.size() + 4 && line.back() == '%') {
      shown.insert(line.substr(label.size()));
      cursorSeenWhileDrawing = cursorSeenWhileDrawing || now.cursorVisible();
    }
  });
  for (const char* percent : {"  0%", " 10%", " 50%", " 90%", " 98%"}) {
    EXPECT_EQ(shown.count(percent), 1u) << percent;
  }
  EXPECT_GE(shown.size(), 30u);
  EXPECT_FALSE(cursorSeenWhileDrawing);
  EXPECT_EQ(screen.LineCount() >= 5, true);

  // The line ends with the checksum alone, the time line below it.
  EXPECT_EQ(screen.Line(4), label + "CRC = " + kCrcOfTheBigFile);
  EXPECT_EQ(screen.Line(5).substr(0, 6), "Time: ");
  EXPECT_EQ(screen.Text().find('%'), std::string::npos);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(Terminal, AnsweredQuestionLeavesNoTrace) {
  TempDir dir;
  WriteFileBytes(dir.Path("pict.sol"), "old");
  for (const char* key : {"y", "q"}) {
    TerminalOptions options;
    options.cwd = dir.path();
    options.steps = {{"(Q)uit", key, 0}};
    const TerminalResult result = RunInTerminal({"a", "pict.bmp"}, options);
    ASSERT_FALSE(result.timedOut) << key;
    EXPECT_FALSE(result.stepTimedOut) << key;
    EXPECT_EQ(result.exitCode, *key == 'y' ? 0 : 1) << key;

    // It was asked on the line below the cursor ...
    const std::string question = "Message: File \"" + DosName(dir.path()) +
                                 "\\PICT.SOL\" already exist. Continue ? (Y)es/(Q)uit";
    bool asked = false;
    bool answered = false;
    TerminalScreen screen;
    screen.Replay(result.output, [&](const TerminalScreen& now) {
      // A long directory name makes the question wrap onto a second line.
      const std::string shown = now.Lines(5, 6);
      asked = asked || shown == question;
      answered = answered || shown == question + (*key == 'y' ? " - Yes" : " - Quit");
    });
    EXPECT_TRUE(asked) << key;
    EXPECT_TRUE(answered) << key;
    // ... and then the screen shows what it showed before it.
    EXPECT_EQ(screen.Text().find("already exist"), std::string::npos) << screen.Text();
    EXPECT_EQ(screen.Text().find(" - "), std::string::npos) << screen.Text();
    if (*key == 'y') {
      EXPECT_EQ(screen.Line(4), "Error: File \"" + DosName(dir.path()) + "\\PICT.BMP\" not found !");
    } else {
      EXPECT_EQ(screen.Line(4), "");
    }
    EXPECT_EQ(screen.Lines(5, 6), "");
    EXPECT_TRUE(screen.cursorVisible()) << key;
    EXPECT_TRUE(result.canonical);
  }
}

}  // namespace
}  // namespace kavsol::test
