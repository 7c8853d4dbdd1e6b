// Path operations: splitting, drive colons, walking, creating chains, the read-only bit and
// the drive status texts.
#include <gtest/gtest.h>

#include "fileio/file_errors.h"
#include "fileio/paths.h"
#include "platform/cp866.h"
#include "platform/fake_platform.h"
#include "support/program_on_fake.h"
#include "shell/messages.h"

namespace kavsol {
namespace {

// Checks the functions that take path texts apart and those that walk, change and create
// directories. The splitting and colon tests compare texts alone; the PathsOnFake tests work on a
// small tree on drive C: of a fake platform and look at its state afterwards. The current
// directory is shared by the calls of a test: FileExists and ChangeDir move it, so the order of
// the steps matters and relative names depend on what ran before. The drive test sets the status
// the platform reports and compares the resulting text in both languages.
struct PartCase {
  const char* path;
  int part;
  const char* expected;
};

TEST(PathPart, SplitsWholeComponents) {
  const PartCase cases[] = {
      {"C:\\DATA\\TUNE.WAV", kNameAndExtension, "TUNE.WAV"},
      {"C:\\DATA\\TUNE.WAV", kName, "TUNE"},
      {"C:\\DATA\\TUNE.WAV", kExtension, ".WAV"},
      {"C:\\DATA\\TUNE.WAV", kDirectory, "C:\\DATA\\"},
      {"C:\\DATA\\TUNE.WAV", kDirectoryAndName, "C:\\DATA\\TUNE"},
      {"C:\\DATA\\TUNE.WAV", kDriveRoot, "C:\\"},
      // The first full stop splits: the extension keeps the rest.
      {"A.B.C", kName, "A"},
      {"A.B.C", kExtension, ".B.C"},
      {"A.B.C", kDirectory, ""},
      {"A.B.C", kDriveRoot, ""},
      // Names that reach files keep their whole length.
      {"C:\\W\\LONGFILENAME.TEXT", kName, "LONGFILENAME"},
      {"C:\\W\\LONGFILENAME.TEXT", kExtension, ".TEXT"},
      {"D:NAME.EXT", kDirectory, "D:"},
      {"D:NAME.EXT", kNameAndExtension, "NAME.EXT"},
      {"D:NAME.EXT", kDriveRoot, "D:\\"},
      {"SUB\\NAME", kExtension, ""},
      {"SUB\\NAME", kDirectoryAndName, "SUB\\NAME"},
      {"C:\\DIR\\", kNameAndExtension, ""},
      // A full stop in a directory is no extension.
      {"C:\\A.B\\NAME", kName, "NAME"},
      {"C:\\A.B\\NAME", kExtension, ""},
      {"C:\\A.B\\NAME", kDirectoryAndName, "C:\\A.B\\NAME"},
      {"C:\\A.B\\N.E", kDirectoryAndName, "C:\\A.B\\N"},
      {"Q:", kDriveRoot, "Q:\\"},
      {"Q:", kNameAndExtension, ""},
  };
  for (const PartCase& c : cases) {
    EXPECT_EQ(PathPart(c.path, c.part), c.expected) << c.path << " part " << c.part;
  }
}

TEST(ShortName, CutsToEightAndThree) {
  // The name is cut to eight characters and the extension to three after its full stop.
  EXPECT_EQ(ShortName("C:\\W\\LONGFILENAME.TEXT"), "LONGFILE.TEX");
  EXPECT_EQ(ShortName("C:\\W\\TUNE.WAV"), "TUNE.WAV");
  // The name is A and the extension .B.C, four characters with its first full stop, so nothing is
  // cut.
  EXPECT_EQ(ShortName("A.B.C"), "A.B.C");
  // MY_REPORT has nine characters and loses its T.
  EXPECT_EQ(ShortName("C:\\MY_REPORT.TXT"), "MY_REPOR.TXT");
  EXPECT_EQ(ShortName("NOEXTENSIONNAME"), "NOEXTENS");
}

TEST(FixDriveColon, AddsTheRootBackslash) {
  EXPECT_EQ(FixDriveColon("D:"), "D:\\");
  // The backslash goes in right after the colon, so the rest is taken from the root of the drive.
  // A path that has it already, has no drive or is empty comes back unchanged.
  EXPECT_EQ(FixDriveColon("D:WORK"), "D:\\WORK");
  EXPECT_EQ(FixDriveColon("D:\\WORK"), "D:\\WORK");
  EXPECT_EQ(FixDriveColon("WORK"), "WORK");
  EXPECT_EQ(FixDriveColon(""), "");
}

class PathsOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.AddFile("C:\\DATA\\TUNE.WAV", "x");
    // A file without extension, to stand where a path expects a directory.
    fake_.AddFile("C:\\DATA\\PLAIN", "y");
    fake_.AddDirectory("C:\\WORK\\SUB");
    fake_.ChangeDirectory("C:\\WORK");
  }
  FakePlatform fake_;
  ScopedHost host_{fake_};
};

TEST_F(PathsOnFake, FileExistsWalksEveryDirectory) {
  EXPECT_TRUE(FileExists("C:\\DATA\\TUNE.WAV"));
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\DATA");  // left at the last directory reached
  // Letter case does not matter in finding a file.
  EXPECT_TRUE(FileExists("c:\\data\\tune.wav"));
  EXPECT_FALSE(FileExists("C:\\DATA\\NONE.WAV"));
  EXPECT_FALSE(FileExists("C:\\NONE\\TUNE.WAV"));
  // A directory that is a file: the walk cannot enter it.
  EXPECT_FALSE(FileExists("C:\\DATA\\PLAIN\\TUNE.WAV"));
  // The fake has no drive D:, which counts as not found rather than as an error.
  EXPECT_FALSE(FileExists("D:\\DATA\\TUNE.WAV"));
  // A drive without backslash is taken from the drive's root.
  EXPECT_TRUE(FileExists("C:DATA\\TUNE.WAV"));
}

TEST_F(PathsOnFake, DirExists) {
  EXPECT_TRUE(DirExists("C:\\WORK\\SUB"));
  EXPECT_TRUE(DirExists("C:\\WORK\\SUB\\"));
  EXPECT_TRUE(DirExists("C:\\"));
  // A drive without backslash stands for its root.
  EXPECT_TRUE(DirExists("C:"));
  EXPECT_FALSE(DirExists("C:\\DATA\\PLAIN"));
  EXPECT_FALSE(DirExists("C:\\WORK\\NONE"));
  EXPECT_FALSE(DirExists("E:\\"));
}

TEST_F(PathsOnFake, ChangeDirTakesTheDriveAndDropsTheLastBackslash) {
  EXPECT_EQ(ChangeDir("C:\\WORK\\SUB\\"), 0);
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK\\SUB");
  // The drive alone leads to its root, not to the directory that was current on it.
  EXPECT_EQ(ChangeDir("C:"), 0);
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\");
  // A failure gives a nonzero result and leaves the current directory alone: the relative WORK
  // below is still found from the root.
  EXPECT_NE(ChangeDir("C:\\DATA\\PLAIN"), 0);
  EXPECT_NE(ChangeDir("D:\\"), 0);
  // Relative names: a plain component as it is, a longer one without its last backslash.
  EXPECT_EQ(ChangeDir("WORK"), 0);
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK");
  EXPECT_EQ(ChangeDir("SUB\\"), 0);
  EXPECT_EQ(fake_.CurrentDirectory(0), "C:\\WORK\\SUB");
}

TEST_F(PathsOnFake, PrepareNameCompletesAndCreatesTheMissingChain) {
  fake_.ChangeDirectory("C:\\WORK");
  Text name = "NEW.TXT";
  // The result tells whether the file is there already; the name is completed in place from the
  // current directory.
  EXPECT_FALSE(PrepareName(name));
  EXPECT_EQ(name, "C:\\WORK\\NEW.TXT");

  name = "C:\\OUT\\A\\B\\C\\FILE.BIN";
  EXPECT_FALSE(PrepareName(name));
  EXPECT_TRUE(fake_.HasDirectory("C:\\OUT\\A\\B\\C"));
  EXPECT_FALSE(fake_.HasFile("C:\\OUT\\A\\B\\C\\FILE.BIN"));  // no file is made here

  // Here the file exists, so the result is true, and the missing backslash after the colon is
  // filled in.
  name = "C:DATA\\TUNE.WAV";
  EXPECT_TRUE(PrepareName(name));
  EXPECT_EQ(name, "C:\\DATA\\TUNE.WAV");
}

TEST_F(PathsOnFake, MakeDirsStopsAtAFileInTheWay) {
  // PLAIN is a file, so the chain cannot go on below it. The checks make sure that DEEPER was not
  // made beside it or in the root instead.
  MakeDirs("C:\\DATA\\PLAIN\\DEEPER\\");
  EXPECT_FALSE(fake_.HasDirectory("C:\\DATA\\PLAIN\\DEEPER"));
  EXPECT_FALSE(fake_.HasDirectory("C:\\DATA\\DEEPER"));
  EXPECT_FALSE(fake_.HasDirectory("C:\\DEEPER"));
  // Set again so that the relative name starts from a known directory, wherever the call above
  // ended.
  fake_.ChangeDirectory("C:\\WORK");
  MakeDirs("REL\\TIVE");  // relative to the directory current now
  EXPECT_TRUE(fake_.HasDirectory("C:\\WORK\\REL\\TIVE"));
}

TEST_F(PathsOnFake, MakeDirsFailureIsARuntimeError) {
  fake_.FailMatching(FakeOp::kMakeDirectory, "NEWDIR", 13);
  // The failure ends the run, so the call goes through CallOnFake. The platform's error 13 becomes
  // the exit code and is shown in the text.
  const int code = test::CallOnFake(fake_, [] { MakeDirs("C:\\NEWDIR\\"); });
  EXPECT_EQ(code, 13);
  EXPECT_NE(fake_.Transcript().find("Runtime error 13: make directory."), std::string::npos);
}

TEST_F(PathsOnFake, ClearReadOnlyOnlyWhenTheBitIsSet) {
  fake_.AddFile("C:\\DATA\\RO.TXT", "r", kAttrArchive | kAttrReadOnly);
  // The attributes passed in decide, not those of the file: without the read-only bit in them the
  // call succeeds and changes nothing.
  EXPECT_EQ(ClearReadOnly("C:\\DATA\\RO.TXT", kAttrArchive), 0);
  EXPECT_EQ(fake_.FileAttributes("C:\\DATA\\RO.TXT") & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(ClearReadOnly("C:\\DATA\\RO.TXT", kAttrArchive | kAttrReadOnly), 0);
  EXPECT_EQ(fake_.FileAttributes("C:\\DATA\\RO.TXT") & kAttrReadOnly, 0);
}

struct DriveCase {
  int status;
  const char* english;
  const char* russian;
};

TEST_F(PathsOnFake, CheckDriveGivesEveryStatusText) {
  // Status 7 has no text of its own and gets the same general text as 0x100.
  const DriveCase cases[] = {
      {1, "Command error on disk C !", "Ошибка команды на диске C !"},
      {2, "Can't find address marker on disk C !", "Не могу найти маркер адреса на диске C !"},
      {3, "Disk C write protect !", "Диск C защищен от записи !"},
      {4, "Sector not found on disk C !", "Не найден сектор на диске C !"},
      {8, "DMA error on disk C !", "Ошибка DMA на диске C !"},
      {9, "Access over 64k on diskC !", "Доступ за 64k на диске C !"},
      {0x20, "Disk drive controller error on disk C !", "Ошибка контройлера диска C !"},
      {0x40, "Set up error on diskC !", "Ошибка установки на диске C !"},
      {0x80, "Environment error on disk C !", "Инструментальная ошибка на диске C !"},
      {0x100, "Failed while reading disk C !", "Не могу прочитать диск C !"},
      {7, "Failed while reading disk C !", "Не могу прочитать диск C !"},
  };
  for (const DriveCase& c : cases) {
    fake_.driveStatus = c.status;
    Text problem;
    RussianTexts = false;
    // Drives count from 1 for A:, so 3 is C:.
    EXPECT_FALSE(CheckDrive(3, problem));
    EXPECT_EQ(problem, c.english);
    RussianTexts = true;
    // The flag alone switches the language here: unlike the file error texts, these need no new
    // fill.
    EXPECT_FALSE(CheckDrive(3, problem));
    EXPECT_EQ(problem, Utf8ToCp866(c.russian)) << c.status;
  }
  // The fixture has no TearDown, so the language is put back here for the tests that follow.
  RussianTexts = false;
  fake_.driveStatus = 0;
  Text problem = "untouched";
  EXPECT_TRUE(CheckDrive(3, problem));
  EXPECT_FALSE(CheckDrive(1, problem));  // no drive A: on this host
  EXPECT_EQ(problem, "Failed while reading disk A !");
}

}  // namespace
}  // namespace kavsol
