// The fake platform: its in-memory files behave like the host's, and single operations fail
// on demand.
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kavsol {
namespace {

// Reads with a single call of at most 1024 bytes and trims the buffer to the count reported, so a
// longer file would come back cut. The status must be 0; an empty result means nothing was read.
std::string ReadAll(FakePlatform& fake, int handle) {
  std::string bytes(1024, '\0');
  uint32_t done = 0;
  EXPECT_EQ(fake.ReadFile(handle, reinterpret_cast<uint8_t*>(bytes.data()), 1024, done), 0);
  bytes.resize(done);
  return bytes;
}

// Expects status 0 and returns the count instead of checking it, because a short write also
// reports success. Callers compare the result with the length they passed.
uint32_t Write(FakePlatform& fake, int handle, const std::string& bytes) {
  uint32_t done = 0;
  EXPECT_EQ(fake.WriteFile(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), done), 0);
  return done;
}

TEST(FakePlatform, FilesAreFoundInAnyCaseAndNewOnesAreLowerCase) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\Pict.bmp", "image");
  // No AddDirectory came before, so this also shows that AddFile makes the directories on its
  // path. The short names below are relative to C:\WORK from here on.
  ASSERT_EQ(fake.ChangeDirectory("c:\\work"), 0);
  EXPECT_EQ(fake.CurrentDirectory(0), "C:\\WORK");
  int handle = kNoHandle;
  ASSERT_EQ(fake.OpenFile("PICT.BMP", OpenMode::kReadShared, handle), 0);
  EXPECT_EQ(ReadAll(fake, handle), "image");
  EXPECT_EQ(fake.CloseFile(handle), 0);
  ASSERT_EQ(fake.CreateFile("C:\\WORK\\PICT.SOL", handle), 0);
  EXPECT_EQ(Write(fake, handle, "packed"), 6u);
  EXPECT_EQ(fake.CloseFile(handle), 0);
  // An added file keeps the spelling it was given, while a name made through CreateFile is stored
  // in small letters: PICT.SOL becomes pict.sol.
  EXPECT_EQ(fake.List("C:\\WORK"), (std::vector<Text>{"Pict.bmp", "pict.sol"}));
  EXPECT_EQ(fake.FileBytes("pict.SOL"), "packed");
  EXPECT_EQ(fake.MakeDirectory("NEW"), 0);
  EXPECT_TRUE(fake.HasDirectory("C:\\WORK\\new"));
  EXPECT_NE(fake.ChangeDirectory("D:\\"), 0);
  // The name exists but is a file, so the error is ENOTDIR and not the one for a missing name.
  EXPECT_EQ(fake.ChangeDirectory("PICT.BMP"), ENOTDIR);
}

// Plain and read-only entries are found with mask 0; hidden files and directories are found only
// if the mask has their bit.
TEST(FakePlatform, DirectorySearchFollowsTheMaskRule) {
  FakePlatform fake;
  fake.AddFile("C:\\A.TXT", "12", kAttrArchive | kAttrReadOnly);
  fake.AddFile("C:\\H.TXT", "x", kAttrArchive | kAttrHidden);
  fake.AddDirectory("C:\\SUB");
  DirEntry entry;
  ASSERT_TRUE(fake.FindEntry("a.txt", 0, entry));
  EXPECT_EQ(entry.attr, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(entry.size, 2);
  EXPECT_EQ(entry.time, FakePlatform::kDefaultTime);
  // The directory bit adds directories to the search but not hidden files, so H.TXT stays out
  // until kAttrAny asks for it.
  EXPECT_FALSE(fake.FindEntry("H.TXT", kAttrDirectory, entry));
  EXPECT_TRUE(fake.FindEntry("H.TXT", kAttrAny, entry));
  EXPECT_FALSE(fake.FindEntry("SUB", 0, entry));
  EXPECT_TRUE(fake.FindEntry("SUB", kAttrDirectory, entry));
  EXPECT_FALSE(fake.FindEntry("..", kAttrDirectory, entry));  // none at the root
  // The same search for ".." that failed at the root succeeds once the current directory has a
  // parent.
  ASSERT_EQ(fake.ChangeDirectory("SUB"), 0);
  EXPECT_TRUE(fake.FindEntry("..", kAttrDirectory, entry));
}

TEST(FakePlatform, TheWriteLockAndTheReadOnlyBitAreKept) {
  FakePlatform fake;
  fake.AddFile("C:\\KAVP$$$.$$$", "another run");
  int first = kNoHandle;
  int second = kNoHandle;
  ASSERT_EQ(fake.OpenFile("KAVP$$$.$$$", OpenMode::kReadWriteDenyWrite, first), 0);
  // The refusal has to come before the file is emptied. The next check would find no contents if
  // CreateFile truncated first and looked at the lock afterwards.
  EXPECT_EQ(fake.CreateFile("KAVP$$$.$$$", second), EAGAIN);
  EXPECT_EQ(fake.FileBytes("KAVP$$$.$$$"), "another run");
  EXPECT_EQ(fake.CloseFile(first), 0);
  EXPECT_EQ(fake.SetFileAttributes("KAVP$$$.$$$", kAttrReadOnly | kAttrHidden), 0);
  EXPECT_EQ(fake.FileAttributes("KAVP$$$.$$$"), kAttrArchive | kAttrReadOnly);  // only read-only
  // The first handle is closed by now, so it is the read-only bit that refuses the writing mode:
  // EACCES, where the lock gave EAGAIN.
  EXPECT_EQ(fake.OpenFile("KAVP$$$.$$$", OpenMode::kReadWriteDenyWrite, first), EACCES);
  // One open succeeded and was closed; the refused create and the refused open must not leave a
  // handle behind.
  EXPECT_EQ(fake.OpenHandleCount(), 0);
}

TEST(FakePlatform, ATemporaryFileIsAlwaysANewFileOfTheRunsOwn) {
  FakePlatform fake;
  fake.AddFile("C:\\KAVP$$$.$$$", "left behind");
  ASSERT_EQ(fake.SetFileAttributes("KAVP$$$.$$$", kAttrReadOnly), 0);
  int mine = kNoHandle;
  // The leftover is read-only, yet it is replaced. Empty contents and a plain archive attribute
  // afterwards show a new file, not the old one opened again.
  ASSERT_EQ(fake.CreateTemporaryFile("KAVP$$$.$$$", mine), 0);  // the leftover goes
  EXPECT_EQ(fake.FileBytes("KAVP$$$.$$$"), "");
  EXPECT_EQ(fake.FileAttributes("KAVP$$$.$$$"), kAttrArchive);
  int other = kNoHandle;
  // The name is still open through the first handle, so it may not be replaced the way the
  // leftover was. kNameHeld tells the caller that this name cannot be had.
  EXPECT_EQ(fake.CreateTemporaryFile("KAVP$$$.$$$", other), kNameHeld);  // held by this run
  ASSERT_EQ(fake.MakeDirectory("KAVP$$$.$01"), 0);
  EXPECT_EQ(fake.CreateTemporaryFile("KAVP$$$.$01", other), kNameHeld);  // a directory stays
  EXPECT_EQ(fake.CloseFile(mine), 0);
}

TEST(FakePlatform, RenameReplacesDeleteLeavesOpenHandlesTheirData) {
  FakePlatform fake;
  fake.AddFile("C:\\NEW.TMP", "new");
  fake.AddFile("C:\\Old.Sol", "old");
  // The target exists under another spelling. Its contents are replaced but the entry keeps its
  // own name, so the listing shows Old.Sol and neither NEW.TMP nor OLD.SOL.
  EXPECT_EQ(fake.RenameFile("NEW.TMP", "OLD.SOL"), 0);
  EXPECT_EQ(fake.List("C:\\"), (std::vector<Text>{"Old.Sol"}));
  EXPECT_EQ(fake.FileBytes("OLD.SOL"), "new");
  int handle = kNoHandle;
  ASSERT_EQ(fake.OpenFile("OLD.SOL", OpenMode::kReadShared, handle), 0);
  // As on a POSIX host, the name disappears at once while the open handle still reads the data. A
  // second delete therefore finds nothing and gives ENOENT.
  EXPECT_EQ(fake.DeleteFile("OLD.SOL"), 0);
  EXPECT_FALSE(fake.HasFile("OLD.SOL"));
  EXPECT_EQ(ReadAll(fake, handle), "new");
  EXPECT_EQ(fake.DeleteFile("OLD.SOL"), ENOENT);
  EXPECT_EQ(fake.CloseFile(handle), 0);
}

TEST(FakeFailures, TheNthCallOfAnOperationFails) {
  FakePlatform fake;
  // The arguments are the operation, which call of it fails, counted from 1, and the error
  // returned: the third write gives 5, and the calls around it work.
  fake.FailNth(FakeOp::kWriteFile, 3, 5);
  int handle = kNoHandle;
  ASSERT_EQ(fake.CreateFile("OUT.BIN", handle), 0);
  uint32_t done = 0;
  const uint8_t byte = 'b';
  EXPECT_EQ(fake.WriteFile(handle, &byte, 1, done), 0);
  EXPECT_EQ(fake.WriteFile(handle, &byte, 1, done), 0);
  EXPECT_EQ(fake.WriteFile(handle, &byte, 1, done), 5);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(fake.WriteFile(handle, &byte, 1, done), 0);
  // The failed call is counted too: four calls, of which three stored a byte, hence "bbb".
  EXPECT_EQ(fake.CallCount(FakeOp::kWriteFile), 4);
  EXPECT_EQ(fake.FileBytes("OUT.BIN"), "bbb");
}

TEST(FakeFailures, CallsOnMatchingNamesFailAsOftenAsAsked) {
  FakePlatform fake;
  fake.AddDirectory("C:\\WORK");
  // The pattern is in small letters and still matches KAVP$$$ inside a full path. Error 13 is
  // given twice; the create of OTHER.BIN in between does not match and uses up neither failure.
  fake.FailMatching(FakeOp::kCreateFile, "kavp$$$", 13, 2);
  int handle = kNoHandle;
  EXPECT_EQ(fake.CreateFile("C:\\WORK\\KAVP$$$.$$$", handle), 13);
  EXPECT_EQ(fake.CreateFile("C:\\WORK\\OTHER.BIN", handle), 0);
  EXPECT_EQ(fake.CreateFile("C:\\WORK\\KAVP$$$.$$$", handle), 13);
  EXPECT_FALSE(fake.HasFile("C:\\WORK\\KAVP$$$.$$$"));
  EXPECT_EQ(fake.CreateFile("C:\\WORK\\KAVP$$$.$$$", handle), 0);  // the third try works
}

TEST(FakeFailures, AShortWriteAndAFullDiskLookTheSame) {
  FakePlatform fake;
  FakeFailure shortWrite;
  shortWrite.op = FakeOp::kWriteFile;
  shortWrite.nth = 1;
  // The write still reports status 0 but stores three bytes fewer than asked: 6 - 3 = 3.
  shortWrite.shortBy = 3;
  fake.AddFailure(shortWrite);
  int handle = kNoHandle;
  ASSERT_EQ(fake.CreateFile("OUT.BIN", handle), 0);
  EXPECT_EQ(Write(fake, handle, "abcdef"), 3u);
  // Three bytes are already stored, so a capacity of 10 leaves 7. The ten-byte write then stores
  // its first seven and, like the short write, reports success with a smaller count.
  fake.diskCapacity = 10;
  EXPECT_EQ(fake.FreeSpace(0), 7);
  EXPECT_EQ(Write(fake, handle, "0123456789"), 7u);
  EXPECT_EQ(fake.FreeSpace(0), 0);
  EXPECT_EQ(fake.FileBytes("OUT.BIN"), "abc0123456");
}

TEST(FakeFailures, FiguresCanBeSetAndQueued) {
  FakePlatform fake;
  EXPECT_EQ(fake.FreeSpace(0), 1 << 30);
  // Queued readings are used up first, one for each call whichever drive is asked: 100 for drive
  // 0, 200 for drive 3. Only then does the override of 5 apply, and drive 1 gives -1 in spite of
  // it.
  fake.freeSpaceReadings = {100, 200};
  fake.freeSpaceOverride = 5;
  EXPECT_EQ(fake.FreeSpace(0), 100);
  EXPECT_EQ(fake.FreeSpace(3), 200);
  EXPECT_EQ(fake.FreeSpace(0), 5);
  EXPECT_EQ(fake.FreeSpace(1), -1);
  fake.driveStatusReadings = {3};
  EXPECT_EQ(fake.DriveStatus(0), 3);
  EXPECT_EQ(fake.DriveStatus(0), 0);
  fake.freeMemory = 1000;
  EXPECT_EQ(fake.FreeMemory(), 1000);
  // A queued reading leaves the clock itself alone. The second call returns 8639999 and then steps
  // by 2; 8640001 passes the 8640000 hundredths of a day and wraps to 1.
  fake.clockReadings = {8639990};
  fake.clock = 8639999;
  fake.clockStep = 2;
  EXPECT_EQ(fake.TimeOfDay(), 8639990);
  EXPECT_EQ(fake.TimeOfDay(), 8639999);
  EXPECT_EQ(fake.TimeOfDay(), 1);  // past midnight
}

TEST(FakeConsole, KeysScreenTranscriptAndExit) {
  FakePlatform fake;
  // Host() returns this fake until the scope ends, so the calls below go through the same access
  // point as the program's.
  ScopedHost host(fake);
  fake.QueueKeys("y");
  Host().ConsoleWrite("first\r\nsecond");
  EXPECT_EQ(Host().ReadKey(), 'y');
  EXPECT_EQ(Host().ReadKey(), kEndOfInput);
  EXPECT_EQ(fake.ScreenRow(1), "first");
  // A line enters the transcript only once it is ended: "second" is still being written and is
  // missing here.
  EXPECT_EQ(fake.Transcript(), "first\n");
  Host().ConsoleWrite("\xDB");
  // The fake's Exit throws ProgramExit instead of ending the process, so the test can go on. It
  // also completes the open line, which is why the transcript below ends in a line feed.
  try {
    Host().Exit(7);
    FAIL() << "Exit returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 7);
  }
  EXPECT_EQ(fake.Transcript(), "first\nsecond\xDB\n");
  EXPECT_EQ(fake.TranscriptUtf8(), "first\nsecond█\n");
}

TEST(FakeConsole, ScopedHostPutsThePreviousHostBack) {
  FakePlatform outer;
  FakePlatform inner;
  ScopedHost first(outer);
  {
    ScopedHost second(inner);
    EXPECT_EQ(&Host(), &inner);
  }
  EXPECT_EQ(&Host(), &outer);
}

}  // namespace
}  // namespace kavsol
