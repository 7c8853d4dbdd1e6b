// The terminal mirror: what a terminal shows after replaying its output, and its colours.
#include "platform/terminal_mirror.h"

#include <gtest/gtest.h>

#include "support/virtual_terminal.h"

namespace kavsol {
namespace {

using test::VirtualTerminal;

// The question is 85 characters long, 70 q and 15 more, so it fills screen row 3 and leaves
// "Q)uit" on row 4. VirtualTerminal counts lines from 0, which makes that Line(3).
TEST(TerminalMirror, AQuestionRemovedByRestoringIsErasedInPlace) {
  ScreenModel screen;
  TerminalMirror mirror;
  VirtualTerminal terminal;
  screen.Write("\r\nAnalyzing file A ");
  terminal.Feed(mirror.Sync(screen, false));
  const ScreenCopy copy = screen.Save();
  screen.SetCursor(1, 3);
  screen.Write(Text(70, 'q') + " ? (Y)es/(Q)uit");  // wraps onto a fourth line
  terminal.Feed(mirror.Sync(screen, false));
  EXPECT_EQ(terminal.Line(3), "Q)uit");
  screen.Restore(copy);
  screen.Write("Ok\r\n");
  // After the restore both question lines must come out empty and the cursor must stand on screen
  // row 3, terminal row 2. No absolute cursor move is allowed, so the mirror has to erase with
  // relative movement alone.
  terminal.Feed(mirror.Sync(screen, true));
  EXPECT_EQ(terminal.Line(1), "Analyzing file A Ok");
  EXPECT_EQ(terminal.Line(2), "");
  EXPECT_EQ(terminal.Line(3), "");
  EXPECT_EQ(terminal.cursorRow(), 2);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.absoluteMoves, 0);
  EXPECT_EQ(terminal.unknownSequences, 0);
}

TEST(TerminalMirror, LinesThatCameAndWentBetweenTwoSyncsAreShown) {
  ScreenModel screen;
  TerminalMirror mirror;
  VirtualTerminal terminal;
  for (int i = 1; i <= 100; ++i) screen.Write("line " + std::to_string(i) + "\r\n");
  terminal.Feed(mirror.Sync(screen, true));
  const std::vector<std::string> lines = terminal.AllLines();
  ASSERT_EQ(lines.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "line " + std::to_string(i + 1));
  EXPECT_EQ(terminal.cursorRow(), 24);
}

TEST(TerminalMirror, NothingChangedMeansNothingWritten) {
  ScreenModel screen;
  TerminalMirror mirror;
  screen.Write("text");
  (void)mirror.Sync(screen, false);
  // The first Sync brings the mirror level with the screen, so the second one has no difference to
  // send, not even a cursor move.
  EXPECT_EQ(mirror.Sync(screen, false), "");
}

TEST(TerminalMirror, PcColoursBecomeAnsiColours) {
  struct Case {
    uint8_t foreground;
    uint8_t background;
    const char* sequence;
  };
  // PC colour numbers carry blue in the lowest bit and ANSI ones carry red there, so PC blue 1
  // becomes 34 and PC red 4 becomes 31. Bright colours use the 90s, and the leading 0 resets
  // whatever was set before.
  const Case cases[] = {
      {kLightGrey, kBlack, "\x1b[0m"},     // the terminal's own colours
      {kBlue, kBlack, "\x1b[0;34m"},
      {kRed, kBlack, "\x1b[0;31m"},
      {kCyan, kBlack, "\x1b[0;36m"},
      {kYellow, kBlack, "\x1b[0;93m"},
      {kWhite, kRed, "\x1b[0;97;41m"},
      {kLightGrey, kBlue, "\x1b[0;44m"},
      {kBlack, kLightGrey, "\x1b[0;30;47m"},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    TerminalMirror mirror;
    screen.SetColor(kGreen, kBlack);
    // Green on black is in none of the cases, so the next character must bring a colour sequence
    // with it.
    screen.Write("-");
    (void)mirror.Sync(screen, true);
    screen.SetColor(c.foreground, c.background);
    screen.Write("x");
    // Adding 1 skips the escape byte, which keeps a failure message from colouring the terminal
    // that prints it.
    EXPECT_EQ(mirror.Sync(screen, true), std::string(c.sequence) + "x") << c.sequence + 1;
  }
}

TEST(TerminalMirror, ClearingClearsTheTerminal) {
  ScreenModel screen;
  TerminalMirror mirror;
  VirtualTerminal terminal;
  screen.Write("old\r\nold\r\n");
  terminal.Feed(mirror.Sync(screen, true));
  screen.Clear();
  screen.Write("new");
  const std::string out = mirror.Sync(screen, true);
  // The clear has to appear in the output itself; the lines checked below then show that no old
  // row outlived it.
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Line(0), "new");
  EXPECT_EQ(terminal.Line(1), "");
}

}  // namespace
}  // namespace kavsol
