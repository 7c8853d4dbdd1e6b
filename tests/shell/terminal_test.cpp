// The program in a pseudo-terminal: the coloured banner, the progress redrawn in place, the
// cursor hidden while it runs, and a question that is gone once it has been answered.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

std::string DosName(const std::string& hostPath) {
  std::string name = "C:" + std::filesystem::canonical(hostPath).string();
  for (char& c : name) {
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// Feeds the output one character or escape sequence at a time, calling `seen` after each:
// the way to look at what a person saw before it was drawn over.
void Replay(const std::string& output, VirtualTerminal& screen,
            const std::function<void(const VirtualTerminal&)>& seen) {
  size_t i = 0;
  while (i < output.size()) {
    size_t end = i + 1;
    const auto lead = static_cast<unsigned char>(output[i]);
    if (lead == 0x1B && end < output.size() && output[end] == '[') {
      ++end;
      while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7E)) ++end;
      ++end;
    } else if (lead >= 0xC0) {
      end = i + (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2);
    }
    screen.Feed(output.substr(i, end - i));
    seen(screen);
    i = end;
  }
}

constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kHideCursor = "\x1b[?25l";
const std::string kFrame = "▀▀▀▀▀▀";

TEST(Terminal, BannerInColourAndTheCursorShownAtTheEnd) {
  TempDir dir;
  TerminalOptions options;
  options.cwd = dir.path();
  const TerminalResult result = RunInTerminal({"z"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  const std::string& out = result.output;

  // Frame blocks light grey on blue around the green title; the lower frame red on black;
  // the message in the terminal's own light grey on black.
  const size_t upper = out.find("\x1b[0;44m" + kFrame + "\x1b[0;32m  KAVSOL  (version 0.6");
  ASSERT_NE(upper, std::string::npos) << out;
  EXPECT_NE(out.find("single files   \x1b[0;44m" + kFrame, upper), std::string::npos);
  const size_t lower = out.find("\x1b[0;31m" + kFrame + std::string(67, ' ') + kFrame, upper);
  EXPECT_NE(lower, std::string::npos);
  EXPECT_NE(out.find("\x1b[0mMessage: Wrong format !", lower), std::string::npos);

  VirtualTerminal screen;
  screen.Feed(out);
  EXPECT_EQ(screen.Line(0), "");
  EXPECT_EQ(screen.Line(1), kFrame + "  KAVSOL  (version 0.6, build  2). A compressor for single files   " + kFrame);
  EXPECT_EQ(screen.Line(2), kFrame + std::string(67, ' ') + kFrame);
  EXPECT_EQ(screen.Line(3), "Message: Wrong format ! Type KAVSOL h for more information.");
  EXPECT_EQ(screen.absoluteMoves, 0);

  // Hidden before anything is drawn, shown again at the end.
  const size_t hidden = out.find(kHideCursor);
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_LT(hidden, upper);
  EXPECT_GT(out.rfind(kShowCursor), out.rfind("information."));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
}

TEST(Terminal, ProgressIsRedrawnInPlace) {
  TempDir dir;
  // Forty blocks of the input stream: the percentage is drawn after each of them.
  const std::string bytes(40 * 65000, 'b');
  WriteFileBytes(dir.Path("big.bin"), bytes);
  TerminalOptions options;
  options.cwd = dir.path();
  const TerminalResult result = RunInTerminal({"c", "big.bin"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1);

  // Every percentage was shown at the same place, after the label, with the cursor hidden.
  const std::string label = "Calculating CRC of " + DosName(dir.path()) + "\\BIG.BIN: ";
  std::set<std::string> shown;
  bool cursorSeenWhileDrawing = false;
  VirtualTerminal screen;
  Replay(result.output, screen, [&](const VirtualTerminal& now) {
    const std::string line = now.Line(3);
    if (line.size() == label.size() + 4 && line.compare(0, label.size(), label) == 0 &&
        line.back() == '%') {
      shown.insert(line.substr(label.size()));
      cursorSeenWhileDrawing = cursorSeenWhileDrawing || now.cursorVisible();
    }
  });
  for (const char* percent : {"  0%", " 10%", " 50%", " 90%", " 98%"}) {
    EXPECT_EQ(shown.count(percent), 1u) << percent;
  }
  EXPECT_GE(shown.size(), 30u);
  EXPECT_FALSE(cursorSeenWhileDrawing);

  // The line ends with the checksum alone (40 x 65000 bytes of 'b'), the time line below.
  EXPECT_EQ(screen.Line(3), label + "CRC = A72AECC9");
  EXPECT_EQ(screen.Line(4).substr(0, 6), "Time: ");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen.Line(row).find('%'), std::string::npos);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.absoluteMoves, 0);
}

TEST(Terminal, AnsweredQuestionLeavesNoTrace) {
  TempDir dir;
  WriteFileBytes(dir.Path("pict.sol"), "old");
  for (const char* key : {"y", "q"}) {
    TerminalOptions options;
    options.cwd = dir.path();
    // The key waits until the program is reading keys: the terminal itself echoes what is
    // typed ahead of that.
    options.steps = {{"(Q)uit", key, 300}};
    const TerminalResult result = RunInTerminal({"a", "pict.bmp"}, options);
    ASSERT_FALSE(result.timedOut) << key;
    EXPECT_FALSE(result.stepTimedOut) << key;
    EXPECT_EQ(result.exitCode, *key == 'y' ? 0 : 1) << key;

    // It was asked on the line below the cursor (a long directory name makes it wrap) ...
    const std::string question = "Message: File \"" + DosName(dir.path()) +
                                 "\\PICT.SOL\" already exist. Continue ? (Y)es/(Q)uit";
    const std::string echo = *key == 'y' ? " - Yes" : " - Quit";
    bool asked = false;
    bool answered = false;
    VirtualTerminal screen;
    Replay(result.output, screen, [&](const VirtualTerminal& now) {
      std::string shown = now.Line(4);
      if (!now.Line(5).empty()) shown = (shown + std::string(80, ' ')).substr(0, 80) + now.Line(5);
      asked = asked || shown == question;
      answered = answered || shown == question + echo;
    });
    EXPECT_TRUE(asked) << key;
    EXPECT_TRUE(answered) << key;

    // ... and then the screen shows what it showed before it.
    const std::string after = *key == 'y'
        ? "Error: File \"" + DosName(dir.path()) + "\\PICT.BMP\" not found !" : "";
    EXPECT_EQ(screen.Line(3), after) << key;
    EXPECT_EQ(screen.Line(4), "") << key;
    EXPECT_EQ(screen.Line(5), "") << key;
    EXPECT_TRUE(screen.cursorVisible()) << key;
    EXPECT_TRUE(result.canonical) << key;
  }
  EXPECT_EQ(ReadFileBytes(dir.Path("pict.sol")), "old");
}

}  // namespace
}  // namespace kavsol::test
