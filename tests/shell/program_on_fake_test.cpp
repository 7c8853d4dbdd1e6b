// The shell on the fake platform: the memory check at start, the time line, the question's
// keys and screen, the progress spinner as it is called, and the dispatch of a, x and u.
#include <gtest/gtest.h>

#include "platform/cp866.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

using test::CallOnFake;
using test::RunOnFake;

// The clock counts hundredths of a second: 60 * 60 * 100 in an hour.
constexpr int32_t kHour = 360000;

class ShellOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.AddDirectory("C:\\WORK");
    fake_.ChangeDirectory("C:\\WORK");
  }
  // The transcript after the banner's three lines.
  std::string AfterBanner() const {
    const std::string all = fake_.TranscriptUtf8();
    size_t at = 0;
    // Each step moves just past the next line end, so after three steps the text starts at the
    // fourth line.
    for (int line = 0; line < 3 && at != std::string::npos; ++line) at = all.find('\n', at) + 1;
    return all.substr(at);
  }

  FakePlatform fake_;
};

TEST_F(ShellOnFake, TooLittleMemoryAtStart) {
  // One byte below the limit. The run ends with 0, the failure code, and the exact transcript
  // shows that the command was not begun.
  fake_.freeMemory = 34999;
  EXPECT_EQ(RunOnFake(fake_, {"c", "a.txt"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Error: There's not enough conventional memory for this operation.\n"
            "       It takes approximately 210 Kb.\n\n");
  EXPECT_TRUE(fake_.CursorVisible());

  FakePlatform russian;
  russian.freeMemory = 34999;
  russian.environment["LANG"] = "RUSSIAN";
  EXPECT_EQ(RunOnFake(russian, {"c", "a.txt"}), 0);
  EXPECT_NE(russian.TranscriptUtf8().find(
                "\nОшибка: Для выполнения данной операции недостаточно оперативной памяти.\n"
                "        Необходимо около 210 Kb.\n\n"),
            std::string::npos);

  // 35,000 bytes are enough.
  FakePlatform enough;
  enough.freeMemory = 35000;
  EXPECT_EQ(RunOnFake(enough, {}), 0);
  EXPECT_EQ(enough.TranscriptUtf8().find("memory"), std::string::npos);
  // With no command the run gets as far as the complaint about the format, which proves that the
  // memory check let it pass.
  EXPECT_NE(enough.TranscriptUtf8().find("Wrong format"), std::string::npos);
}

TEST_F(ShellOnFake, TimeLineAcrossMidnight) {
  // The nine digits are the usual check input for CRC-32, whose known result is CBF43926.
  fake_.AddFile("C:\\WORK\\NINE.TXT", "123456789");
  // The clock is read when the command starts and when it ends.
  fake_.clockReadings = {23 * kHour + 59 * 6000 + 59 * 100 + 50, 100};
  EXPECT_EQ(RunOnFake(fake_, {"c", "nine.txt"}), 1);
  EXPECT_EQ(AfterBanner(),
            "Calculating CRC of C:\\WORK\\NINE.TXT: CRC = CBF43926\nTime: 00:00:01.50\n");

  // From 10:30:10.50 to 10:31:25.80 is 75.30 seconds, which carries into the minutes as
  // 00:01:15.30.
  fake_.clockReadings = {10 * kHour + 30 * 6000 + 10 * 100 + 50,
                         10 * kHour + 31 * 6000 + 25 * 100 + 80};
  EXPECT_EQ(RunOnFake(fake_, {"c", "nine.txt"}), 1);
  // The transcript still holds the first run, so the line is searched for instead of comparing the
  // whole.
  EXPECT_NE(fake_.TranscriptUtf8().find("Time: 00:01:15.30\n"), std::string::npos);
  EXPECT_TRUE(fake_.CursorVisible());
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK");
}

TEST_F(ShellOnFake, QuestionKeysEchoAndPause) {
  struct Case {
    std::string keys;
    bool russian;
    Answer answer;
    const char* echo;  // UTF-8
  };
  // Keys are code page bytes. Keys that are no answer are passed over, Enter and Esc among them,
  // and an empty queue counts as Quit. Russian letters answer in English mode too, and Latin ones
  // in Russian mode.
  const Case cases[] = {
      {"N\r\x1by", false, Answer::kYes, " - Yes"},
      {"xQ", false, Answer::kQuit, " - Quit"},
      {"", false, Answer::kQuit, " - Quit"},
      {"\x84", false, Answer::kYes, " - Yes"},   // Д
      {"\xA4", true, Answer::kYes, " - Да"},     // д
      {"\x82", true, Answer::kQuit, " - Выход"},  // В
      {"n\xA2", true, Answer::kQuit, " - Выход"}, // в
      {"Y", true, Answer::kYes, " - Да"},
      {"q", true, Answer::kQuit, " - Выход"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.QueueKeys(c.keys);
    Answer answer = Answer::kYes;
    CallOnFake(fake, [&] {
      RussianTexts = c.russian;
      answer = QuestionPrompt(1, 3, "Go on", false);
    });
    RussianTexts = false;
    EXPECT_EQ(answer, c.answer) << c.keys;
    const std::string labels = c.russian ? " (Д)а,(Y)es/(В)ыход,(Q)uit" : " (Y)es/(Q)uit";
    EXPECT_EQ(Cp866ToUtf8(fake.ScreenRow(3)), "Go on ?" + labels + c.echo) << c.keys;
    // The echoed answer stays up for half a second; the fake adds up the delays it is asked for.
    EXPECT_EQ(fake.delayedMilliseconds, 500) << c.keys;
    // Nothing may be left in the queue, so the keys passed over were really taken out of it.
    EXPECT_EQ(fake.KeysLeft(), 0u) << c.keys;
    EXPECT_FALSE(fake.CursorVisible());
  }
}

TEST_F(ShellOnFake, QuestionLeavesTheScreenAsItWas) {
  CallOnFake(fake_, [&] {
    WriteText("first line\r\nsecond");
    // A second colour on the screen lets the comparison below catch a restore that brings back the
    // characters but not their colours.
    Host().SetTextColor(kWhite, kBlue);
    Host().ConsoleWrite("!");
  });
  const ScreenCopy before = fake_.Screen().Save();
  fake_.QueueKeys("y");
  // Starts as the opposite of the expected answer, so the check fails if nothing is assigned.
  Answer answer = Answer::kQuit;
  CallOnFake(fake_, [&] { answer = AskBelowCursor("Replace"); });
  EXPECT_EQ(answer, Answer::kYes);
  const ScreenCopy after = fake_.Screen().Save();
  EXPECT_EQ(after.column, before.column);
  EXPECT_EQ(after.row, before.row);
  ASSERT_EQ(after.cells.size(), before.cells.size());
  for (size_t i = 0; i < before.cells.size(); ++i) {
    EXPECT_EQ(after.cells[i].ch, before.cells[i].ch) << i;
    EXPECT_EQ(after.cells[i].color, before.cells[i].color) << i;
  }
  // It was asked at column 1 of the line below the cursor.
  EXPECT_NE(fake_.Transcript().find("Replace ? (Y)es/(Q)uit - Yes"), std::string::npos);
}

TEST_F(ShellOnFake, QuestionOnTheLastRowScrollsFirst) {
  CallOnFake(fake_, [&] {
    // Writes one line fewer than the screen has rows, which leaves the cursor on the last row with
    // no line below it for the question.
    for (int row = 1; row < kScreenRows; ++row) WriteText("line " + std::to_string(row) + "\r\n");
    WriteText("Compression of X: ");
  });
  int column = 0;
  int row = 0;
  fake_.Screen().GetCursor(column, row);
  ASSERT_EQ(row, kScreenRows);
  fake_.QueueKeys("q");
  CallOnFake(fake_, [&] { (void)AskBelowCursor("Disk full"); });
  fake_.Screen().GetCursor(column, row);
  // The scroll moved the label up one row, and the cursor must go with it. The label has 18
  // characters, so the cursor is at column 19, counted from 1.
  EXPECT_EQ(row, kScreenRows - 1);
  EXPECT_EQ(column, 19);
  // ScreenRow gives the row without its trailing blanks, so the label's last one is absent here.
  EXPECT_EQ(fake_.ScreenRow(kScreenRows - 1), "Compression of X:");
  EXPECT_EQ(fake_.ScreenRow(kScreenRows), "");
  EXPECT_EQ(fake_.ScreenRow(1), "line 2");
}

TEST_F(ShellOnFake, SpinnerTurnsEveryFourthCall) {
  std::string drawn;
  CallOnFake(fake_, [&] {
    ProgressStyle = kSpinner;
    for (int call = 0; call < 64; ++call) {
      ProgressBar(5, 2, "", 0.5);
      // The sign stands in column 5, which is index 4 of the row.
      drawn += fake_.ScreenRow(2).substr(4);
    }
    ProgressStyle = kBarPercent;
  });
  // Wherever the run's counter stood, the signs come in runs of four, in turning order.
  const std::string order = "-\\|/";
  // The counter lives on between calls, so the first run may be cut short. It is skipped, and
  // groups of four are checked from the first change of sign.
  size_t start = 0;
  while (start < drawn.size() && drawn[start] == drawn[0]) ++start;
  ASSERT_LE(start, 4u);
  for (size_t i = start; i + 4 <= drawn.size(); i += 4) {
    EXPECT_EQ(drawn.substr(i, 4), std::string(4, drawn[i])) << i;
    const size_t next = i + 4;
    if (next < drawn.size()) {
      // The remainder closes the circle: after "/" at index 3 comes index 0, the "-".
      EXPECT_EQ(order[(order.find(drawn[i]) + 1) % 4], drawn[next]) << i;
    }
  }
}

TEST_F(ShellOnFake, ProgressTextsAreDrawnInPlace) {
  CallOnFake(fake_, [&] {
    WriteText("Label: ");
    ProgressStyle = kBarPercent;
    ProgressBar(8, 1, "", 0.45);
    // The bar has four cells, and 0.45 of them is 1.8: one full, one partly shaded and two empty.
    EXPECT_EQ(Cp866ToUtf8(fake_.ScreenRow(1)), "Label: █▓░░ 45%");
    // The blanks pad the text to eight characters, the width of the bar with its percentage, so
    // nothing of it stays behind. From column 8 this puts the cursor at 16.
    ProgressBar(8, 1, "Ok      ", 0.0);  // a text is drawn as it is, whatever the style
    EXPECT_EQ(fake_.ScreenRow(1), "Label: Ok");
    int column = 0;
    int row = 0;
    Host().GetCursor(column, row);
    EXPECT_EQ(column, 16);
  });
}

TEST_F(ShellOnFake, SmallSourcesAreStoredAndNamesCompleted) {
  // The two sizes stand on either side of the limit: 99 bytes are stored despite -mh, while 100
  // bytes get the method asked for.
  fake_.AddFile("C:\\WORK\\SMALL.TXT", std::string(99, 's'));
  fake_.AddFile("C:\\WORK\\EXACT.TXT", std::string(100, 'e'));
  fake_.AddFile("C:\\DATA\\TUNE.WAV", std::string(400, 't'));
  fake_.AddFile("C:\\WORK\\README", std::string(300, 'r'));
  EXPECT_EQ(RunOnFake(fake_, {"a", "-mh", "small.txt"}), 1);
  EXPECT_EQ(RunOnFake(fake_, {"a", "-mh", "exact.txt"}), 1);
  EXPECT_EQ(RunOnFake(fake_, {"a", "-ms", "c:\\data\\tune.wav"}), 1);
  EXPECT_EQ(RunOnFake(fake_, {"a", "-ms", "readme"}), 1);
  const std::string small = fake_.FileBytes("C:\\WORK\\SMALL.SOL");
  const std::string exact = fake_.FileBytes("C:\\WORK\\EXACT.SOL");
  // The archive adds 43 bytes to the 99 stored ones; a file this small would gain little from
  // compression.
  ASSERT_EQ(small.size(), 43u + 99u);
  ASSERT_GT(exact.size(), 43u);
  EXPECT_EQ(small[14], 1);  // method: store, whatever the switch said
  EXPECT_EQ(exact[14], 2);  // method: Huffman
  // The default archive goes beside its source, not into the current directory.
  EXPECT_TRUE(fake_.HasFile("C:\\DATA\\TUNE.SOL"));
  EXPECT_TRUE(fake_.HasFile("C:\\WORK\\README.SOL"));
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK");
}

TEST_F(ShellOnFake, ExtractionGoesToTheCompletedDestination) {
  fake_.AddFile("C:\\WORK\\PICT.BMP", std::string(5000, 'p'));
  fake_.AddDirectory("C:\\WORK\\OUT");
  EXPECT_EQ(RunOnFake(fake_, {"a", "-ms", "pict.bmp"}), 1);
  // The relative destination is completed from the current directory, and the extra word after it
  // does no harm.
  EXPECT_EQ(RunOnFake(fake_, {"x", "pict.sol", "out", "extra"}), 1);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\OUT\\PICT.BMP"), std::string(5000, 'p'));
  EXPECT_TRUE(fake_.HasFile("C:\\WORK\\PICT.SOL"));
  fake_.AddDirectory("C:\\OTHER");
  // u extracts like x but then removes the archive, so it has to come last.
  EXPECT_EQ(RunOnFake(fake_, {"u", "pict.sol", "c:\\other\\"}), 1);
  EXPECT_EQ(fake_.FileBytes("C:\\OTHER\\PICT.BMP"), std::string(5000, 'p'));
  EXPECT_FALSE(fake_.HasFile("C:\\WORK\\PICT.SOL"));
  EXPECT_NE(fake_.TranscriptUtf8().find("Time: "), std::string::npos);
}

}  // namespace
}  // namespace kavsol
