// Every failure of the file layer, run through the whole program on the fake platform: the
// question, the report and its stop lines, what is cleaned up, and that a stop never takes
// the source away.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

constexpr const char* kStop1 = "Program stopped, because of an error in file processing !";
constexpr const char* kStop2 =
    "Suggestions: check disk space, lock (sharing) violations and file access.";
constexpr const char* kSource = "C:\\WORK\\SRC.BIN";
constexpr const char* kArchive = "C:\\WORK\\SRC.SOL";
// Output grows under this name and is renamed to the destination afterwards, so its presence at
// the end shows whether the clean-up took place.
constexpr const char* kTemp = "C:\\WORK\\KAVP$$$.$$$";

std::string SourceBytes() {
  std::string bytes(150000, '\0');
  // The first term alone would repeat after 256 bytes. Adding one more for each 300 bytes makes
  // distant blocks differ, so a block that was lost or moved would change the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 300);
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when `expected` appear as whole lines of `text`, in this order.
bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& expected) {
  // Other lines may stand between the expected ones. A line of the text satisfies at most one
  // expected line, so the row that expects the same disk space question twice needs it shown
  // twice. An empty list is met at once.
  const std::vector<std::string> lines = Lines(text);
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

struct FailureCase {
  const char* name;
  std::vector<Text> arguments;
  std::function<void(FakePlatform&)> setUp;
  // These answer the questions in turn. With no key queued a question ends in Quit, as the first
  // row shows.
  std::string keys;
  std::vector<std::string> lines;   // whole lines, in this order
  // Searched for as parts of the text, not as whole lines: "Error" here excludes an error report
  // of whatever wording.
  std::vector<std::string> absent;  // texts that must not appear
  bool sourceStays = true;
  // A partial file counts as made: after Quit at a later read or at a drive problem, the part
  // written so far is put in place, provided the destination did not exist.
  bool archiveMade = false;
  bool tempLeft = false;
};

// The write stores 10 bytes too few without an error code being set here. The program has to
// compare the stored size with the requested one, and its row expects the same report as for a
// write that fails outright.
FakeFailure ShortWrite() {
  FakeFailure failure;
  failure.op = FakeOp::kWriteFile;
  failure.nameContains = "KAVP";
  failure.shortBy = 10;
  return failure;
}

// Selects a read by its count instead of by file name, and fails it once, so that a repeated read
// could succeed.
FakeFailure NthRead(int nth) {
  FakeFailure failure;
  failure.op = FakeOp::kReadFile;
  failure.nth = nth;
  failure.times = 1;
  return failure;
}

// A completed `p` removes the source and `a` keeps it. Rows with kPack therefore set sourceStays
// to false where the run succeeds, while a stop must leave the source under either command.
const std::vector<Text> kPack = {"p", "-ms", "src.bin"};
const std::vector<Text> kAdd = {"a", "-ms", "src.bin"};

std::vector<FailureCase> Cases() {
  return {
      {"input open, Quit", kPack,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kOpenFile, "SRC.BIN", 5); }, "",
       {"Can't open file \"C:\\WORK\\SRC.BIN\". Retry ? (Y)es/(Q)uit - Quit",
        "Error: Can't open file \"C:\\WORK\\SRC.BIN\".", kStop1, kStop2},
       {"Time:"}},
      {"input open, Yes then it opens", kPack,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kOpenFile, "SRC.BIN", 5, 1); }, "y",
       {"Can't open file \"C:\\WORK\\SRC.BIN\". Retry ? (Y)es/(Q)uit - Yes",
        "Storing file C:\\WORK\\SRC.BIN: 100%", "Time: 00:00:00.00"},
       {"Error"}, false, true},
      {"input read, Yes reads again", kAdd,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kReadFile, "SRC.BIN", 5, 1); }, "y",
       {"Can't read file \"C:\\WORK\\SRC.BIN\". Retry ? (Y)es/(Q)uit - Yes",
        "Storing file C:\\WORK\\SRC.BIN: 100%"},
       {"Error"}, true, true},
      {"input read at a later block, Quit: the part written is put in place", kPack,
       [](FakePlatform& f) { f.AddFailure(NthRead(2)); }, "q",
       {"Can't read file \"C:\\WORK\\SRC.BIN\". Retry ? (Y)es/(Q)uit - Quit",
        "Error: Can't read file \"C:\\WORK\\SRC.BIN\".", kStop1, kStop2},
       {"Time:"}, true, true},
      {"output create, Quit", kPack,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kCreateFile, "KAVP", 13); }, "q",
       {"Can't create file \"C:\\WORK\\KAVP$$$.$$$\". Retry ? (Y)es/(Q)uit - Quit",
        "Error: Can't create file \"C:\\WORK\\KAVP$$$.$$$\".", kStop1, kStop2},
       {"Time:"}},
      {"drive problem, Quit: no stop lines", kPack, [](FakePlatform& f) { f.driveStatus = 3; },
       "q",
       {"Disk C write protect ! Retry ? (Y)es/(Q)uit - Quit", "Error: Disk C write protect !"},
       {kStop1, "Time:"}, true, true},
      {"drive problem, Yes after it is cured", kAdd,
       [](FakePlatform& f) { f.driveStatusReadings = {0x80}; }, "y",
       {"Environment error on disk C ! Retry ? (Y)es/(Q)uit - Yes", "Time: 00:00:00.00"},
       {"Error"}, true, true},
      {"free space, asked again on Yes, Quit deletes the temporary file", kPack,
       [](FakePlatform& f) { f.freeSpaceOverride = 0; }, "yyq",
       {"Insufficient disk space ! Retry ? (Y)es/(Q)uit - Yes",
        "Insufficient disk space ! Retry ? (Y)es/(Q)uit - Yes",
        "Insufficient disk space ! Retry ? (Y)es/(Q)uit - Quit", "Error: Insufficient disk space !",
        kStop1, kStop2},
       {"Time:"}},
      {"free space unknown counts as too little", kAdd,
       [](FakePlatform& f) { f.freeSpaceOverride = -1; }, "q",
       {"Insufficient disk space ! Retry ? (Y)es/(Q)uit - Quit", "Error: Insufficient disk space !"},
       {"Time:"}},
      {"free space, Quit, the close fails: the file stays", kPack,
       [](FakePlatform& f) {
         // Quit at the disk space question normally closes and deletes the temporary file. Here
         // the close fails, so the deletion does not happen and the file stays; the close error is
         // reported after the stop lines.
         f.freeSpaceOverride = 0;
         f.FailMatching(FakeOp::kCloseFile, "KAVP", 5);
       },
       "q",
       {"Error: Insufficient disk space !", kStop1, kStop2,
        "Error: Can't close file \"C:\\WORK\\KAVP$$$.$$$\"."},
       {"Time:"}, true, false, true},
      {"write fails", kPack, [](FakePlatform& f) { f.FailMatching(FakeOp::kWriteFile, "KAVP", 5); },
       "", {"Error: Error writing file \"C:\\WORK\\KAVP$$$.$$$\".", kStop1, kStop2}, {"Time:"}},
      {"write stores less (full disk)", kPack, [](FakePlatform& f) { f.AddFailure(ShortWrite()); },
       "", {"Error: Error writing file \"C:\\WORK\\KAVP$$$.$$$\".", kStop1, kStop2}, {"Time:"}},
      {"write fails, then its deletion fails", kPack,
       [](FakePlatform& f) {
         // Both rules match the temporary file: the failed write stops the run, and the clean-up
         // then fails too. The second report follows the stop lines, and the file is left behind,
         // unlike in the row where only the write fails.
         f.FailMatching(FakeOp::kWriteFile, "KAVP", 5);
         f.FailMatching(FakeOp::kDeleteFile, "KAVP", 5);
       },
       "",
       {"Error: Error writing file \"C:\\WORK\\KAVP$$$.$$$\".", kStop1, kStop2,
        "Error: Can't delete file \"C:\\WORK\\KAVP$$$.$$$\"."},
       {"Time:"}, true, false, true},
      {"input close at the end: reported, the run goes on", kAdd,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kCloseFile, "SRC.BIN", 5); }, "",
       {"Error: Can't close file \"C:\\WORK\\SRC.BIN\".", "Time: 00:00:00.00"}, {kStop1}, true,
       true},
      {"input delete at the end of p: reported, the run goes on", kPack,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kDeleteFile, "SRC.BIN", 5); }, "",
       {"Error: Can't delete file \"C:\\WORK\\SRC.BIN\".", "Time: 00:00:00.00"}, {kStop1}, true,
       true},
      {"output close at the end: reported, the run goes on", kAdd,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kCloseFile, "KAVP", 5); }, "",
       {"Error: Can't close file \"C:\\WORK\\KAVP$$$.$$$\".", "Time: 00:00:00.00"}, {kStop1}, true,
       true},
      {"an existing destination is replaced by the rename, never deleted first", kPack,
       [](FakePlatform& f) {
         // The delete failure is a trap: a program that deleted the old archive before renaming
         // would run into it and show "Can't delete". As an archive exists from the start, it is
         // the vanished source and the "Time:" line that show the run was completed.
         f.AddFile(kArchive, "old");
         f.FailMatching(FakeOp::kDeleteFile, "SRC.SOL", 5);
       },
       "y",
       {"Message: File \"C:\\WORK\\SRC.SOL\" already exist. Continue ? (Y)es/(Q)uit - Yes",
        "Time: 00:00:00.00"},
       {"Can't delete", kStop1}, false, true, false},
      {"rename of the temporary file", kPack,
       [](FakePlatform& f) { f.FailMatching(FakeOp::kRenameFile, "KAVP", 18); }, "",
       {"Error: Can't rename file \"C:\\WORK\\KAVP$$$.$$$(temp)\".", kStop1, kStop2}, {"Time:"}},
      {"rename, then the temporary file cannot be deleted", kPack,
       [](FakePlatform& f) {
         // Once the rename has failed the temporary file should be deleted, and that fails as
         // well. Both reports name the file with "(temp)" added, though the file on the disk does
         // not carry it.
         f.FailMatching(FakeOp::kRenameFile, "KAVP", 18);
         f.FailMatching(FakeOp::kDeleteFile, "KAVP", 5);
       },
       "",
       {"Error: Can't rename file \"C:\\WORK\\KAVP$$$.$$$(temp)\".", kStop1, kStop2,
        "Error: Can't delete file \"C:\\WORK\\KAVP$$$.$$$(temp)\"."},
       {"Time:"}, true, false, true},
      {"too little memory for the buffers: a silent stop", kPack,
       [](FakePlatform& f) { f.largestFreeBlock = 2100; }, "", {}, {"Error", "Time:"}},
  };
}

class FailureTable : public ::testing::TestWithParam<size_t> {};

TEST_P(FailureTable, QuestionReportAndCleanUp) {
  // Held by value because the vector from Cases() is gone after this statement; a reference to its
  // element would dangle.
  const FailureCase c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  FakePlatform fake;
  const std::string source = SourceBytes();
  fake.AddFile(kSource, source);
  fake.AddDirectory("C:\\ELSE");
  fake.ChangeDirectory("C:\\WORK");
  c.setUp(fake);
  fake.QueueKeys(c.keys);

  // The result is 1 for the rows that succeed as well as for those that stop, so it tells nothing
  // about the outcome. That has to be read from the transcript and the files.
  EXPECT_EQ(test::RunOnFake(fake, c.arguments), 1);
  const std::string shown = fake.TranscriptUtf8();
  EXPECT_TRUE(HasLinesInOrder(shown, c.lines)) << shown;
  for (const std::string& text : c.absent) {
    EXPECT_EQ(shown.find(text), std::string::npos) << text << "\n" << shown;
  }
  if (c.sourceStays) {
    // Compares the contents, so a source that still exists but was altered fails too.
    EXPECT_EQ(fake.FileBytes(kSource), source);
  } else {
    EXPECT_FALSE(fake.HasFile(kSource));
  }
  EXPECT_EQ(fake.HasFile(kArchive), c.archiveMade);
  EXPECT_EQ(fake.HasFile(kTemp), c.tempLeft);
  EXPECT_EQ(fake.CurrentDirectory(0), "C:\\WORK");  // the start directory, after every end
  EXPECT_TRUE(fake.CursorVisible());
  // This holds for the rows with a failing close as well: the handle must not count as open
  // afterwards.
  EXPECT_EQ(fake.OpenHandleCount(), 0);
}

// The range excludes its end, giving the indexes 0 to size - 1; a row added to Cases() is run
// without a change here.
INSTANTIATE_TEST_SUITE_P(EveryRow, FailureTable, ::testing::Range<size_t>(0, Cases().size()));

TEST(TemporaryName, ADestinationOfThatNameIsWrittenInPlace) {
  FakePlatform fake;
  fake.AddFile(kSource, SourceBytes());
  fake.ChangeDirectory("C:\\WORK");
  EXPECT_EQ(test::RunOnFake(fake, {"a", "-ms", "src.bin", "kavp$$$.$$$"}), 1);
  // The destination in capitals is the temporary name itself, so the finished output is found
  // there: the 150000 source bytes and 43 more.
  EXPECT_EQ(fake.FileBytes(kTemp).size(), 150043u) << fake.TranscriptUtf8();
  EXPECT_EQ(fake.TranscriptUtf8().find("Error"), std::string::npos);
}

// A stop before the output is complete never replaces a file that is there already with the
// part written so far: the old file stays as it was, the part under the temporary name.
struct StopOverExisting {
  const char* name;
  std::function<void(FakePlatform&)> setUp;
  std::string keys;
};

class StopsKeepAnExistingDestination : public ::testing::TestWithParam<StopOverExisting> {};

TEST_P(StopsKeepAnExistingDestination, OldFileStaysAndThePartStaysUnderTheTemporaryName) {
  const StopOverExisting& c = GetParam();
  SCOPED_TRACE(c.name);
  FakePlatform fake;
  fake.AddFile(kSource, SourceBytes());
  fake.AddFile(kArchive, "the archive made yesterday");
  fake.ChangeDirectory("C:\\WORK");
  c.setUp(fake);
  // The existing archive brings up the overwrite question before the failure is reached. Without
  // the leading "y" the key meant for the failure would answer that question instead.
  fake.QueueKeys("y" + c.keys);  // Yes to the overwrite question first
  EXPECT_EQ(test::RunOnFake(fake, kAdd), 1);
  EXPECT_EQ(fake.FileBytes(kArchive), "the archive made yesterday") << fake.TranscriptUtf8();
  // In the table above the same kinds of stop put the part in place, because no file had the
  // destination's name. Here that would destroy a complete archive, so the part stays where it was
  // written.
  EXPECT_TRUE(fake.HasFile(kTemp));
  EXPECT_EQ(fake.FileBytes(kSource), SourceBytes());
  EXPECT_EQ(fake.OpenHandleCount(), 0);
}

// In the second case the drive status that raises the write protect question, 3, comes as the
// second reading, after a first one of 0.
INSTANTIATE_TEST_SUITE_P(
    Stops, StopsKeepAnExistingDestination,
    ::testing::Values(StopOverExisting{"input read at a later block, Quit",
                                       [](FakePlatform& f) { f.AddFailure(NthRead(2)); }, "q"},
                      StopOverExisting{"drive problem, Quit",
                                       [](FakePlatform& f) { f.driveStatusReadings = {0, 3}; },
                                       "q"}));

TEST(FailureTableRussian, FreeSpaceQuestionAndThreeStopLines) {
  FakePlatform fake;
  fake.AddFile(kSource, SourceBytes());
  fake.ChangeDirectory("C:\\WORK");
  fake.environment["LANG"] = "russian";
  fake.freeSpaceOverride = 0;
  // No key is queued, so the question ends in Quit, shown here by its Russian word. The
  // suggestions take two lines in this language, which makes three stop lines instead of two.
  EXPECT_EQ(test::RunOnFake(fake, kPack), 1);
  const std::string shown = fake.TranscriptUtf8();
  EXPECT_TRUE(HasLinesInOrder(
      shown, {"Недостаточно места на диске для записи ! Повторить ? (Д)а,(Y)es/(В)ыход,(Q)uit - "
              "Выход",
              "Ошибка: Недостаточно места на диске для записи !",
              "Программа прервана из-за ошибки обработки файла !",
              "Предположения: нет места на диске, нет доступа к файлу или",
              "               файл используется другим приложением."}))
      << shown;
  EXPECT_EQ(fake.FileBytes(kSource), SourceBytes());
}

}  // namespace
}  // namespace kavsol
