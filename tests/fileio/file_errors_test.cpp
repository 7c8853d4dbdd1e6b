// File errors: the texts in both languages, the report layout, the orderly end of a run and
// the end after an unguarded operation.
#include <gtest/gtest.h>

#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "platform/cp866.h"
#include "platform/fake_platform.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

// Checks the wording and layout of file error reports and the way a run ends after a failure. The
// text tests fill the table in each language and compare it with literals; the fixture tests let
// the program work on a fake platform and read back its transcript, files, cursor and open
// handles. The language flag and the filled texts are global, so a switch of language needs a new
// fill and has to be undone before another test starts. Code that ends the run goes through
// CallOnFake, which hands back the exit code.
struct TextCase {
  FileErrorKind kind;
  const char* english;
  const char* russian;
};

TEST(FileErrorTexts, BothLanguages) {
  const TextCase cases[] = {
      {FileErrorKind::kClose, "Can't close file ", "Ошибка при закрытии файла "},
      {FileErrorKind::kOpen, "Can't open file ", "Невозможно открыть файл "},
      {FileErrorKind::kRead, "Can't read file ", "Невозможно прочитать файл "},
      {FileErrorKind::kDelete, "Can't delete file ", "Ошибка при удалении файла "},
      {FileErrorKind::kRetry, "Retry", "Повторить"},
      {FileErrorKind::kCreate, "Can't create file ", "Невозможно создать файл "},
      {FileErrorKind::kRename, "Can't rename file ", "Невозможно переименовать файл "},
      {FileErrorKind::kSpace, "Insufficient disk space ! ",
       "Недостаточно места на диске для записи ! "},
      {FileErrorKind::kWrite, "Error writing file ", "Ошибка при записи файла "},
      {FileErrorKind::kTemp, "temp", "временный"},
  };
  RussianTexts = false;
  FillFileErrorTexts();
  for (const TextCase& c : cases) EXPECT_EQ(FileErrorText(c.kind), c.english);
  RussianTexts = true;
  FillFileErrorTexts();
  for (const TextCase& c : cases) {
    // The Russian literals are UTF-8 here and the program's texts are code page 866, so the
    // expected text is converted before comparing.
    EXPECT_EQ(FileErrorText(c.kind), Utf8ToCp866(c.russian));
    // The size counts code page 866 bytes, one a character. The disk space text is the longest
    // with 41; in UTF-8 its 33 letters would take two bytes each, 74 in all.
    EXPECT_LE(FileErrorText(c.kind).size(), 48u);
  }
  RussianTexts = false;
  FillFileErrorTexts();
}

TEST(Quoted, TrimsTheNameAndAddsDoubleQuotes) {
  EXPECT_EQ(Quoted("C:\\A.TXT   "), "\"C:\\A.TXT\"");
  EXPECT_EQ(Quoted("X"), "\"X\"");
}

TEST(Quoted, ShowsControlCharactersOfANameAsUnderscores) {
  // Each control byte becomes one underscore, so the name keeps its length. What follows an escape
  // byte stays as plain text, which a terminal no longer takes as a command.
  EXPECT_EQ(Quoted("C:\\A\x1B]0;X\x07\x1B[2JB.TXT"), "\"C:\\A_]0;X__[2JB.TXT\"");
  // The length 10 is passed because the name holds a zero byte, where a plain C string would end.
  // 0x7F counts as a control character too.
  EXPECT_EQ(Quoted(std::string("A\nB\rC\tD\x7F\0E", 10)), "\"A_B_C_D__E\"");
  // Code page 866 letters and signs above 0x7F are characters, shown as they are.
  EXPECT_EQ(PrintableName("\x80\x9B\xB3\xFF"), "\x80\x9B\xB3\xFF");
}

class ReportOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    FillFileErrorTexts();
  }
  // Globals outlive the fixture: without this the Russian texts of one test would reach the next.
  void TearDown() override {
    RussianTexts = false;
    FillFileErrorTexts();
  }
  // Everything shown, as the end of the program writes it.
  std::string Shown() {
    (void)test::CallOnFake(fake_, [this] { fake_.Exit(0); });
    return fake_.TranscriptUtf8();
  }
  FakePlatform fake_;
  // Declared after fake_, so it is destroyed first and never refers to a platform that is gone.
  ScopedHost host_{fake_};
};

// The transcript shows each ended line without its trailing blanks.
TEST_F(ReportOnFake, WithAndWithoutStopLines) {
  // Leaves a line unfinished, so that the report has to end it before its own text.
  WriteText("Storing file C:\\A: ");
  ReportFileError("Can't close file \"C:\\A\".", true, false);
  EXPECT_TRUE(ErrorReported);
  ReportFileError("Insufficient disk space ! ", true, true);
  // A report begins with a line break. Here the first break ends the "Storing file" line; the
  // second report starts at the beginning of a line, so its break shows as an empty line.
  EXPECT_EQ(Shown(),
            "Storing file C:\\A:\n"
            "Error: Can't close file \"C:\\A\".\n"
            "\n"
            "Error: Insufficient disk space !\n"
            "Program stopped, because of an error in file processing !\n"
            "Suggestions: check disk space, lock (sharing) violations and file access.\n");
}

TEST_F(ReportOnFake, NothingWhenTheOperationDidNotFail) {
  // The second argument says whether the operation failed. When it is false the third, which asks
  // for the stop lines, has no effect.
  ReportFileError("Can't close file \"C:\\A\".", false, true);
  EXPECT_FALSE(ErrorReported);
  EXPECT_EQ(Shown(), "");
}

TEST_F(ReportOnFake, RussianStopReportHasThreeLines) {
  RussianTexts = true;
  FillFileErrorTexts();
  ReportFileError(FileErrorText(FileErrorKind::kSpace), true, true);
  EXPECT_EQ(Shown(),
            "\n"
            "Ошибка: Недостаточно места на диске для записи !\n"
            "Программа прервана из-за ошибки обработки файла !\n"
            "Предположения: нет места на диске, нет доступа к файлу или\n"
            "               файл используется другим приложением.\n");
}

TEST_F(ReportOnFake, FinishRunNeverRemovesTheInput) {
  fake_.AddFile("C:\\WORK\\SRC.BIN", "source bytes");
  fake_.AddDirectory("C:\\ELSEWHERE");
  // The current directory differs from StartDirectory, so the check at the end shows that
  // FinishRun went back.
  fake_.ChangeDirectory("C:\\ELSEWHERE");
  StartDirectory = "C:\\WORK\\";
  FileInfo source;
  source.Name = "C:\\WORK\\SRC.BIN";
  source.Size = 12;
  source.Attr = kAttrArchive;
  MemoryReserve = 20000;
  const int code = test::CallOnFake(fake_, [&] {
    // Opened with removal on closing asked for: a normal close could delete the source, the end
    // after an error must not.
    OpenInput(source, /*removeOnClose=*/true, false, /*progressive=*/true, true, "");
    SetCursorVisible(false);
    FinishRun();
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(Input.Finished);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), "source bytes");
  EXPECT_TRUE(fake_.CursorVisible());
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK");
  EXPECT_EQ(fake_.OpenHandleCount(), 0);
}

TEST_F(ReportOnFake, FinishRunDropsAPendingDeletion) {
  fake_.AddFile("C:\\WORK\\SRC.BIN", "source", kAttrArchive | kAttrReadOnly);
  StartDirectory = "C:\\WORK\\";
  FileInfo source;
  source.Name = "C:\\WORK\\SRC.BIN";
  source.Size = 6;
  source.Attr = kAttrArchive | kAttrReadOnly;
  FileInfo archive;
  archive.Name = "C:\\WORK\\SRC.SOL";
  archive.Attr = kAttrArchive;
  MemoryReserve = 20000;
  const int code = test::CallOnFake(fake_, [&] {
    OpenInput(source, true, false, true, true, "");
    // The output has to be open before CloseInput, or there would be nothing for the deletion to
    // wait for.
    CreateOutput(archive, true, false, false);
    CloseInput(true, "");  // the deletion waits for the output
    EXPECT_TRUE(Input.DeletionPending);
    Output.Finished = true;  // as a failure putting the output in place leaves it
    FinishRun();
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), "source");
  // The read-only bit cleared for the deletion is given back.
  EXPECT_EQ(fake_.FileAttributes("C:\\WORK\\SRC.BIN") & kAttrReadOnly, kAttrReadOnly);
}

TEST_F(ReportOnFake, RuntimeErrorEndsWithTheErrorNumber) {
  WriteText("Compression of C:\\A: ");
  // RuntimeError ends the run itself, so the transcript is complete without Shown. Its number 5 is
  // both the exit code and part of the text.
  const int code = test::CallOnFake(fake_, [] { RuntimeError(5, "seek"); });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(fake_.TranscriptUtf8(), "Compression of C:\\A:\nRuntime error 5: seek.\n");
}

}  // namespace
}  // namespace kavsol
