// The screen model: cursor, wrapping, scrolling, copies, and the line transcript.
#include "platform/screen_model.h"

#include <gtest/gtest.h>

namespace kavsol {
namespace {

// What the transcript holds after a flush.
std::string Flushed(ScreenModel& screen) {
  screen.EmitEndedLines();
  return screen.TakeTranscript();
}

TEST(ScreenModel, WritesAtTheCursorInTheCurrentColour) {
  ScreenModel screen;
  screen.SetColor(kYellow, kBlue);
  screen.Write("ab");
  EXPECT_EQ(screen.Cell(1, 1).ch, 'a');
  EXPECT_EQ(screen.Cell(2, 1).color, 0x1E);
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 1);
  screen.Write("\r");
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 1);
  screen.Write("xy\n");  // a line feed keeps the column
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(screen.RowText(1), "xy");
}

TEST(ScreenModel, WritingInColumn80WrapsAtOnceAndRow25Scrolls) {
  ScreenModel screen;
  screen.SetCursor(79, 25);
  screen.Write("AB");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(screen.RowText(24), Text(78, ' ') + "AB");
  EXPECT_EQ(screen.ScrollCount(), 1);
  screen.SetCursor(200, -4);
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 80);
  EXPECT_EQ(row, 1);
}

// At the end every row not written yet is written when it holds any character but a blank,
// wherever in the row that character stands and whatever the colours: blanks of another
// colour are still blank.
TEST(Transcript, TheEndWritesEveryRowWithACharacterAndNoBlankOne) {
  struct Case {
    int column;
    uint8_t ch;
    std::string line;  // what the transcript gets for the row, "" for nothing
  };
  const Case cases[] = {
      {1, 'a', "a\n"},
      {4, 'b', "   b\n"},
      {41, 'c', std::string(40, ' ') + "c\n"},
      {79, 'd', std::string(78, ' ') + "d\n"},
      {2, 0xFF, std::string(" \xFF\n")},  // the code page's last character is no blank
      {3, 0x00, std::string("  ") + '\0' + "\n"},
      {6, ' ', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    ScreenModel screen;
    screen.SetColor(kWhite, kRed);
    screen.SetCursor(1, 12);
    screen.Write(Text(79, ' '));  // blanks in a colour of their own, and no line end
    screen.SetCursor(c.column, 7);
    screen.SetColor(kYellow, kBlue);
    screen.Write(Text(1, static_cast<char>(c.ch)));
    screen.EmitRemainingLines();
    EXPECT_EQ(screen.TakeTranscript(), c.line);
  }
}

// A text written at once leaves what its characters written one at a time leave: the same
// cells and colours, cursor, scrolling and transcript, wherever in the row it starts and
// however it crosses the last column, line ends and the bottom of the screen.
TEST(ScreenModel, ATextAtOnceIsItsCharactersOneByOne) {
  const Text longLine(170, 'q');
  const Text texts[] = {"ab", longLine, "abc\r\nxyz\n" + longLine + "\rEND", Text(79, 'w') + "\n",
                        Text(80, 'v') + "\r\n", "\n\n" + Text(81, 'u')};
  for (const int column : {1, 2, 40, 78, 79, 80}) {
    for (const int row : {1, 24, 25}) {
      for (const Text& text : texts) {
        SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row << ", "
                                        << text.size() << " characters");
        ScreenModel atOnce;
        ScreenModel oneByOne;
        for (ScreenModel* screen : {&atOnce, &oneByOne}) {
          screen->Write("before\n");
          screen->SetColor(kGreen, kBlack);
          screen->SetCursor(column, row);
        }
        atOnce.Write(text);
        for (const char c : text) oneByOne.Write(Text(1, c));
        for (int r = 1; r <= kScreenRows; ++r) {
          for (int c = 1; c <= kScreenColumns; ++c) {
            ASSERT_EQ(atOnce.Cell(c, r).ch, oneByOne.Cell(c, r).ch) << c << "," << r;
            ASSERT_EQ(atOnce.Cell(c, r).color, oneByOne.Cell(c, r).color) << c << "," << r;
          }
        }
        int columnA = 0, rowA = 0, columnB = 0, rowB = 0;
        atOnce.GetCursor(columnA, rowA);
        oneByOne.GetCursor(columnB, rowB);
        EXPECT_EQ(columnA, columnB);
        EXPECT_EQ(rowA, rowB);
        EXPECT_EQ(atOnce.ScrollCount(), oneByOne.ScrollCount());
        atOnce.EmitRemainingLines();
        oneByOne.EmitRemainingLines();
        EXPECT_EQ(atOnce.TakeTranscript(), oneByOne.TakeTranscript());
      }
    }
  }
}

TEST(ScreenModel, RestoringACopyPutsBackCellsAndCursor) {
  ScreenModel screen;
  screen.Write("keep\r\n");
  const ScreenCopy copy = screen.Save();
  screen.SetCursor(5, 10);
  screen.SetColor(kWhite, kRed);
  screen.Write("question");
  screen.Restore(copy);
  EXPECT_EQ(screen.RowText(10), "");
  EXPECT_EQ(screen.RowText(1), "keep");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 2);
}

TEST(Transcript, EachLineAppearsOnceWhenEndedWithTrailingBlanksTrimmed) {
  ScreenModel screen;
  screen.Write("\r\nfirst   \r\n");
  EXPECT_EQ(Flushed(screen), "\nfirst\n");
  screen.Write("second");
  EXPECT_EQ(Flushed(screen), "");  // not ended yet
  screen.Write("\r\n");
  EXPECT_EQ(Flushed(screen), "second\n");
  EXPECT_EQ(Flushed(screen), "");
}

TEST(Transcript, AProgressLineShowsOnlyItsFinalText) {
  ScreenModel screen;
  screen.Write("Compression of A.TXT ");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  for (const char* step : {"  0%", " 45%", "100%"}) {
    screen.SetCursor(column, row);
    screen.Write(step);
    EXPECT_EQ(Flushed(screen), "");
  }
  screen.SetCursor(column, row);
  screen.Write("Ok      \r\n");
  EXPECT_EQ(Flushed(screen), "Compression of A.TXT Ok\n");
}

TEST(Transcript, AQuestionAppearsWithItsEchoWhenTheCopyRemovesIt) {
  ScreenModel screen;
  screen.Write("Analyzing file A.TXT  45%");
  const ScreenCopy copy = screen.Save();
  screen.SetCursor(1, 2);
  screen.Write("File exists, overwrite ? (Y)es/(Q)uit");
  EXPECT_EQ(Flushed(screen), "");
  screen.Write(" - Yes");
  screen.Restore(copy);
  EXPECT_EQ(Flushed(screen), "File exists, overwrite ? (Y)es/(Q)uit - Yes\n");
  screen.Write("\r\n");
  EXPECT_EQ(Flushed(screen), "Analyzing file A.TXT  45%\n");
}

TEST(Transcript, ALineScrolledUpToMakeRoomForAQuestionKeepsItsTurn) {
  ScreenModel screen;
  for (int i = 0; i < 24; ++i) screen.Write("line\r\n");
  std::string lines;
  for (int i = 0; i < 24; ++i) lines += "line\n";
  EXPECT_EQ(Flushed(screen), lines);
  screen.Write("Compression of B ");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  ASSERT_EQ(row, 25);
  // No row below the last: scroll once and come back.
  screen.SetCursor(column, 25);
  screen.Write("\n");
  screen.SetCursor(column, 24);
  const ScreenCopy copy = screen.Save();
  screen.SetCursor(1, 25);
  screen.Write("Retry ? (Y)es/(Q)uit - Yes");
  screen.Restore(copy);
  EXPECT_EQ(Flushed(screen), "Retry ? (Y)es/(Q)uit - Yes\n");
  screen.Write("Ok\r\n");
  EXPECT_EQ(Flushed(screen), "Compression of B Ok\n");
}

TEST(Transcript, AProgressLineMovedUpFromTheBottomRowAppearsOnceWithItsFinalText) {
  ScreenModel screen;
  for (int i = 0; i < 24; ++i) screen.Write("line\r\n");
  screen.Write("Analyzing file C.TXT: ");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  ASSERT_EQ(row, 25);
  screen.Write("\r\n");  // the indicator goes one row up, with a free row below it
  (void)screen.TakeTranscript();
  for (const char* step : {"-", "\\", "Ok"}) {
    screen.SetCursor(column, 24);
    screen.Write(step);
    EXPECT_EQ(screen.TakeTranscript(), "");
  }
  screen.Write("\r\n");
  screen.Write("Time");
  EXPECT_EQ(screen.TakeTranscript(), "Analyzing file C.TXT: Ok\n");
}

TEST(Transcript, ALineEndedTwiceWithoutChangeAppearsOnce) {
  ScreenModel screen;
  screen.Write("once\r\n");
  EXPECT_EQ(Flushed(screen), "once\n");
  screen.SetCursor(1, 1);
  screen.Write("\n");
  EXPECT_EQ(Flushed(screen), "");
}

TEST(Transcript, WrappedLinesAreWrittenAsOneLine) {
  ScreenModel screen;
  const Text eighty(80, 'x');
  screen.Write(eighty + "tail\r\n");
  EXPECT_EQ(Flushed(screen), eighty + "tail\n");
  screen.Write(eighty + "\r\n");  // exactly 80: the wrap ends the row, the empty next row ends
  EXPECT_EQ(Flushed(screen), eighty + "\n");
}

TEST(Transcript, ClearingAndTheEndWriteLinesWithTextNotYetWritten) {
  ScreenModel screen;
  screen.Write("page one\r\nPress a key");
  screen.Clear();
  EXPECT_EQ(Flushed(screen), "page one\nPress a key\n");
  screen.Write("\r\n");  // a blank line ended after the clear
  screen.Write("last words");
  screen.EmitRemainingLines();
  EXPECT_EQ(screen.TakeTranscript(), "\nlast words\n");
  screen.EmitRemainingLines();
  EXPECT_EQ(screen.TakeTranscript(), "");
}

TEST(Transcript, LinesScrolledOffTheTopAreNotLost) {
  ScreenModel screen;
  screen.Write("top");  // never ended
  screen.SetCursor(1, 25);
  screen.Write("\n");
  EXPECT_EQ(screen.TakeTranscript(), "top\n");
}

TEST(Transcript, OpenLineIsTheCursorsRowUntilItIsWritten) {
  ScreenModel screen;
  screen.Write("done\r\n");
  screen.Write("Label: 10%");
  EXPECT_EQ(screen.OpenLine(), "Label: 10%");
  EXPECT_EQ(Flushed(screen), "done\n");
  screen.Write("\r\n");
  EXPECT_EQ(screen.OpenLine(), "");  // a fresh row holds nothing yet
  EXPECT_EQ(Flushed(screen), "Label: 10%\n");
}

TEST(Transcript, LineInsertedAboveTheProgressComesBeforeItAndKeepsItsRow) {
  ScreenModel screen;
  screen.Write("first\r\n");
  screen.Write("Label: 10%");
  screen.InsertLineAbove("notice");
  int column = 0, row = 0;
  screen.GetCursor(column, row);
  EXPECT_EQ(row, 2);  // the progress stays where its caller draws it
  EXPECT_EQ(screen.RowText(1), "notice");
  EXPECT_EQ(screen.ScrollCount(), 1);
  EXPECT_EQ(screen.ScrolledLine(1)->at(0).ch, 'f');
  screen.SetCursor(8, 2);
  screen.Write("99%\r\n");
  screen.EmitRemainingLines();
  EXPECT_EQ(screen.TakeTranscript(), "first\nnotice\nLabel: 99%\n");
}

TEST(Transcript, LineInsertedAboveTheTopRowGoesStraightOffTheScreen) {
  ScreenModel screen;
  screen.Write("Label: 10%");
  screen.InsertLineAbove("notice");
  EXPECT_EQ(screen.TakeTranscript(), "notice\n");
  EXPECT_EQ(screen.ScrollCount(), 1);
  EXPECT_EQ(screen.RowText(1), "Label: 10%");
}

}  // namespace
}  // namespace kavsol
