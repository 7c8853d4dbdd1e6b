// The POSIX host's files: names in either case, new names in lower case, the write lock,
// links never written through, attributes, time stamps, directories and drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/cp866.h"
#include "platform/fat_time.h"
#include "platform/host_paths.h"
#include "platform/posix_platform.h"
#include "platform/recent_lookups.h"
#include "support/temp_dir.h"

namespace kavsol {
namespace {

using test::PathExists;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// argv holds pointers to non-const char, so the program name lives in a writable array instead of
// a string literal, and the argument list ends with a null pointer as a real argv does.
char kProgramName[] = "kavsol";
char* kNoArguments[] = {kProgramName, nullptr};

// Each test gets a temporary directory of its own and a host whose current directory is that
// directory. Tests hand bare DOS names to host_ and check the outcome through dir_ with host
// paths, so the two views confirm each other. The kept lookups are reached through free functions
// and not through host_, so a new host object alone does not start a test with none.
class PosixFiles : public ::testing::Test {
 protected:
  PosixFiles() : host_(1, kNoArguments) {}
  void SetUp() override {
    // Each test makes its directory and files behind the host's back, within moments of the
    // test before; a run of the program makes every change of its own through the host.
    ForgetLookups();
    // A fatal failure here keeps the test body from running, so no test creates or deletes names
    // in whatever directory the process was started from.
    ASSERT_EQ(host_.ChangeDirectory(Dos(dir_.path())), 0);
  }

  static Text Dos(const std::string& hostPath) { return DosPathOfHost(hostPath); }
  // Uses lstat, so a symbolic link is reported as a link and not as its target. The link tests
  // depend on that. If the call fails, the zeroed mode is returned after the failure is recorded.
  mode_t Mode(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(lstat(dir_.Path(name).c_str(), &info), 0) << name;
    return info.st_mode;
  }
  // Makes a single read from the handle's current position and cuts the buffer to the count the
  // host reports. More than 4096 bytes would come back shortened, so the tests keep their files
  // small.
  std::string ReadAll(int handle) {
    std::string bytes(4096, '\0');
    uint32_t done = 0;
    EXPECT_EQ(host_.ReadFile(handle, reinterpret_cast<uint8_t*>(bytes.data()), 4096, done), 0);
    bytes.resize(done);
    return bytes;
  }
  // The host reports a short write with error 0, as the full-disk test shows, so the count must be
  // checked besides the return value.
  void Write(int handle, const std::string& bytes) {
    uint32_t done = 0;
    EXPECT_EQ(host_.WriteFile(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), done), 0);
    EXPECT_EQ(done, bytes.size());
  }

  // Declared before host_, so it is constructed first and destroyed last: the directory outlives
  // the host that works in it.
  TempDir dir_;
  PosixPlatform host_;
};

TEST_F(PosixFiles, ArgumentsArriveInDosForm) {
  char a1[] = "a";
  char a2[] = "/tmp/a.txt";
  char a3[] = "sub/a.txt";
  char a4[] = "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";  // файл
  char* argv[] = {kProgramName, a1, a2, a3, a4, nullptr};
  // The count of 5 includes the program name, so the host reports four arguments.
  PosixPlatform host(5, argv);
  EXPECT_EQ(host.ArgumentCount(), 4);
  EXPECT_EQ(host.Argument(1), "a");
  // An absolute host path gains the drive C:, while a relative one only has its slashes turned.
  EXPECT_EQ(host.Argument(2), "C:\\tmp\\a.txt");
  EXPECT_EQ(host.Argument(3), "sub\\a.txt");
  // Eight UTF-8 bytes become four CP866 bytes: D1 84 gives E4, D0 B0 gives A0, D0 B9 gives A9 and
  // D0 BB gives AB.
  EXPECT_EQ(host.Argument(4), "\xE4\xA0\xA9\xAB");
  // An index past the last argument, and index 0 for the program name, give an empty text and no
  // error.
  EXPECT_EQ(host.Argument(5), "");
  EXPECT_EQ(host.Argument(0), "");
}

TEST_F(PosixFiles, TheCurrentDirectoryIsKeptInDosForm) {
  EXPECT_EQ(host_.CurrentDirectory(0), Dos(dir_.path()));
  // Drive 0 means the current drive, 3 is C: and 4 is D:. Only C: exists on this host, so 4 gives
  // an empty text.
  EXPECT_EQ(host_.CurrentDirectory(3), Dos(dir_.path()));
  EXPECT_EQ(host_.CurrentDirectory(4), "");
  mkdir(dir_.Path("Sub").c_str(), 0755);
  // The typed SUB matches Sub on disk, and the current directory then carries the spelling on
  // disk, not the typed one.
  EXPECT_EQ(host_.ChangeDirectory("SUB"), 0);
  EXPECT_EQ(host_.CurrentDirectory(0), Dos(dir_.Path("Sub")));
  EXPECT_EQ(host_.ChangeDirectory(".."), 0);
  EXPECT_EQ(host_.CurrentDirectory(0), Dos(dir_.path()));
  EXPECT_EQ(host_.ChangeDirectory("C:\\"), 0);
  EXPECT_EQ(host_.CurrentDirectory(0), "C:\\");
  EXPECT_NE(host_.ChangeDirectory("D:\\"), 0);  // no other drive exists
  EXPECT_EQ(host_.CurrentDirectory(0), "C:\\");
}

TEST_F(PosixFiles, ChangingIntoAFileOrNothingFails) {
  WriteFileBytes(dir_.Path("file"), "x");
  // The error tells a name that is no directory from a name that does not exist. Neither failure
  // may move the current directory.
  EXPECT_EQ(host_.ChangeDirectory("FILE"), ENOTDIR);
  EXPECT_EQ(host_.ChangeDirectory("MISSING"), ENOENT);
  EXPECT_EQ(host_.CurrentDirectory(0), Dos(dir_.path()));
}

TEST_F(PosixFiles, FilesAreFoundInAnyCaseAndCreatedInLowerCase) {
  WriteFileBytes(dir_.Path("Data.TXT"), "hello");
  int handle = kNoHandle;
  ASSERT_EQ(host_.OpenFile("DATA.TXT", OpenMode::kReadShared, handle), 0);
  EXPECT_EQ(ReadAll(handle), "hello");
  EXPECT_EQ(host_.CloseFile(handle), 0);
  // The first close gave the handle up, so a second one is an error and not a silent success.
  EXPECT_EQ(host_.CloseFile(handle), EBADF);

  ASSERT_EQ(host_.CreateFile("PICT.SOL", handle), 0);
  Write(handle, "packed");
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("pict.sol")), "packed");
  // The mode is fixed by the host: the usual 0644 of a new file would let others read the data.
  EXPECT_EQ(Mode("pict.sol") & 0777, mode_t{0600});  // readable by the owner only

  EXPECT_EQ(host_.MakeDirectory("NEWDIR"), 0);
  EXPECT_TRUE(PathExists(dir_.Path("newdir")));
  // The name differs from newdir only in case, so it counts as taken. Without that match a host
  // that tells case apart could hold both directories.
  EXPECT_EQ(host_.MakeDirectory("NewDir"), EEXIST);
  EXPECT_EQ(host_.OpenFile("MISSING.TXT", OpenMode::kReadShared, handle), ENOENT);
  // A failed open leaves kNoHandle behind, so a caller cannot go on with the number of an earlier
  // file.
  EXPECT_EQ(handle, kNoHandle);
}

TEST_F(PosixFiles, ReadWriteSeekSizeAndTruncate) {
  int handle = kNoHandle;
  ASSERT_EQ(host_.CreateFile("A.BIN", handle), 0);
  Write(handle, "0123456789");
  int64_t size = 0;
  EXPECT_EQ(host_.FileSize(handle, size), 0);
  EXPECT_EQ(size, 10);
  // Position 4 of 0123456789 leaves the six bytes 456789 to read.
  EXPECT_EQ(host_.SeekFile(handle, 4), 0);
  EXPECT_EQ(ReadAll(handle), "456789");
  EXPECT_EQ(host_.SeekFile(handle, 2), 0);
  Write(handle, "ab");
  // Truncation cuts at the current position. After the seek to 2 and the two bytes written, that
  // is 4, so 01ab remains.
  EXPECT_EQ(host_.TruncateFile(handle), 0);
  // A negative position is refused before the close, and the handle can still be closed normally.
  EXPECT_EQ(host_.SeekFile(handle, -1), EINVAL);
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("a.bin")), "01ab");
}

TEST_F(PosixFiles, AnOpenedFilesStateIsAskedAnewOnceItIsReadOrAFileIsTouched) {
  WriteFileBytes(dir_.Path("grow.bin"), "0123");
  // The mode is set explicitly because the umask of whoever runs the tests would otherwise decide
  // it, and the exact value is compared below.
  ASSERT_EQ(chmod(dir_.Path("grow.bin").c_str(), 0644), 0);
  int handle = kNoHandle;
  ASSERT_EQ(host_.OpenFile("GROW.BIN", OpenMode::kReadShared, handle), 0);
  int64_t size = 0;
  // The size, identity and permissions of an open handle may be answered from one kept state.
  // These first questions fill it with size 4 and mode 0644, so later answers show whether it was
  // dropped.
  EXPECT_EQ(host_.FileSize(handle, size), 0);
  EXPECT_EQ(size, 4);
  FileIdentity identity;
  EXPECT_EQ(host_.HandleIdentity(handle, identity), 0);
  EXPECT_EQ(identity.size, 4);
  EXPECT_EQ(host_.HandlePermissions(handle), 0644u);

  // Another program lengthens it: a read of the handle, and then any question, sees it.
  WriteFileBytes(dir_.Path("grow.bin"), "0123456");
  // The read starts at position 0 and returns all seven bytes. It also ends the kept state, so the
  // next size is 7 and not the earlier 4.
  EXPECT_EQ(ReadAll(handle), "0123456");
  EXPECT_EQ(host_.FileSize(handle, size), 0);
  EXPECT_EQ(size, 7);

  // Opened anew; a change made through another handle ends the kept answer as well.
  EXPECT_EQ(host_.CloseFile(handle), 0);
  int other = kNoHandle;
  ASSERT_EQ(host_.OpenFile("GROW.BIN", OpenMode::kReadWriteDenyWrite, other), 0);
  // Moving the writer to the end makes the two bytes written below lengthen the file from 7 to 9
  // instead of overwriting its start.
  ASSERT_EQ(host_.SeekFile(other, 7), 0);
  // This handle is opened before the write, so a state kept from the opening would still say 7
  // when its identity is asked.
  ASSERT_EQ(host_.OpenFile("GROW.BIN", OpenMode::kReadShared, handle), 0);
  Write(other, "89");
  EXPECT_EQ(host_.HandleIdentity(handle, identity), 0);
  EXPECT_EQ(identity.size, 9);
  EXPECT_EQ(host_.CloseFile(other), 0);
  // The mode changes behind the host's back. Once the other handle is closed and this one has been
  // moved, the question must give the new mode and not the 0644 seen earlier.
  ASSERT_EQ(chmod(dir_.Path("grow.bin").c_str(), 0600), 0);
  EXPECT_EQ(host_.SeekFile(handle, 0), 0);
  EXPECT_EQ(host_.HandlePermissions(handle), 0600u);
  EXPECT_EQ(host_.CloseFile(handle), 0);
}

TEST_F(PosixFiles, DirectoriesAndFifosAreNotOpenedAsFiles) {
  mkdir(dir_.Path("dir").c_str(), 0755);
  // A plain open of a FIFO for reading waits until a writer appears. No writer ever comes here, so
  // a host that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0600), 0);
  int handle = kNoHandle;
  EXPECT_EQ(host_.OpenFile("DIR", OpenMode::kReadShared, handle), EISDIR);
  EXPECT_NE(host_.OpenFile("FIFO", OpenMode::kReadShared, handle), 0);  // and it does not hang
  EXPECT_NE(host_.CreateFile("FIFO", handle), 0);
  EXPECT_NE(host_.CreateFile("DIR", handle), 0);
  // The refused create must also leave the FIFO in place, neither removed nor replaced by a
  // regular file.
  EXPECT_TRUE(S_ISFIFO(Mode("fifo")));
}

TEST_F(PosixFiles, TheWriteLockBarsASecondWriterAndIsTakenBeforeEmptying) {
  WriteFileBytes(dir_.Path("kavp$$$.$$$"), "another run's data");
  int first = kNoHandle;
  ASSERT_EQ(host_.OpenFile("KAVP$$$.$$$", OpenMode::kReadWriteDenyWrite, first), 0);
  int second = kNoHandle;
  // The lock holds even between two handles of the same process, so a lock that bars only other
  // processes would not pass.
  EXPECT_NE(host_.OpenFile("KAVP$$$.$$$", OpenMode::kReadWriteDenyWrite, second), 0);
  // Creating an existing file empties it, so the lock has to be gained first. Emptying at the open
  // and locking afterwards would destroy the other run's data even though the call fails, which
  // the next check would show.
  EXPECT_NE(host_.CreateFile("KAVP$$$.$$$", second), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("kavp$$$.$$$")), "another run's data");
  int reader = kNoHandle;
  EXPECT_EQ(host_.OpenFile("KAVP$$$.$$$", OpenMode::kReadShared, reader), 0);  // reading is fine
  EXPECT_EQ(host_.CloseFile(reader), 0);
  EXPECT_EQ(host_.CloseFile(first), 0);
  // With the writer gone the same create succeeds and empties the file.
  ASSERT_EQ(host_.CreateFile("KAVP$$$.$$$", second), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("kavp$$$.$$$")), "");
  int third = kNoHandle;
  // A handle from CreateFile holds the write lock just as one from OpenFile does.
  EXPECT_NE(host_.OpenFile("KAVP$$$.$$$", OpenMode::kReadWriteDenyWrite, third), 0);
  EXPECT_EQ(host_.CloseFile(second), 0);
}

TEST_F(PosixFiles, CreatingNeverWritesThroughALink) {
  WriteFileBytes(dir_.Path("victim"), "precious");
  // The mode differs from the 0600 of created files, so a change of mode that went through the
  // link would show as well as a change of contents.
  chmod(dir_.Path("victim").c_str(), 0644);
  ASSERT_EQ(symlink(dir_.Path("victim").c_str(), dir_.Path("kavp$$$.$$$").c_str()), 0);
  int handle = kNoHandle;
  // The link itself gives way to a new regular file under the same name. Its former target keeps
  // both bytes and mode.
  ASSERT_EQ(host_.CreateFile("KAVP$$$.$$$", handle), 0);
  Write(handle, "new");
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_TRUE(S_ISREG(Mode("kavp$$$.$$$")));
  EXPECT_EQ(Mode("kavp$$$.$$$") & 0777, mode_t{0600});
  EXPECT_EQ(ReadFileBytes(dir_.Path("victim")), "precious");
  EXPECT_EQ(Mode("victim") & 0777, mode_t{0644});

  // A dangling link, and a hard link that shares the victim's bytes.
  ASSERT_EQ(symlink(dir_.Path("nowhere").c_str(), dir_.Path("dangling").c_str()), 0);
  // Opening a dangling link with plain O_CREAT would create the file it points to. Here the name
  // becomes a regular file and the place it pointed to stays empty.
  ASSERT_EQ(host_.CreateFile("DANGLING", handle), 0);
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_TRUE(S_ISREG(Mode("dangling")));
  EXPECT_FALSE(PathExists(dir_.Path("nowhere")));
  // A hard link is a regular file to lstat, so a test for symbolic links alone would not catch it.
  // Emptying it in place would empty victim too, so the name must get a file of its own.
  ASSERT_EQ(link(dir_.Path("victim").c_str(), dir_.Path("hard").c_str()), 0);
  ASSERT_EQ(host_.CreateFile("HARD", handle), 0);
  Write(handle, "other");
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("victim")), "precious");
  EXPECT_EQ(ReadFileBytes(dir_.Path("hard")), "other");
}

TEST_F(PosixFiles, SettingAttributesNeverChangesALinksTarget) {
  WriteFileBytes(dir_.Path("victim"), "x");
  chmod(dir_.Path("victim").c_str(), 0444);
  ASSERT_EQ(symlink("victim", dir_.Path("link").c_str()), 0);
  // Attributes without the read-only bit would turn 0444 into 0644 on a plain file. On a link the
  // call reports success, yet the target must stay at 0444.
  EXPECT_EQ(host_.SetFileAttributes("LINK", kAttrArchive), 0);
  EXPECT_EQ(Mode("victim") & 0777, mode_t{0444});
}

TEST_F(PosixFiles, WhatADirectoryBelowTellsOfEnteringReachesOnlyTheDirectoriesAbove) {
  ASSERT_EQ(mkdir(dir_.Path("d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.Path("d/inner").c_str(), 0755), 0);
  WriteFileBytes(dir_.Path("d/in"), "a file whose name begins the directory's");
  ASSERT_EQ(symlink("inner", dir_.Path("d/link").c_str()), 0);
  // A directory that can be entered proves that the directories above it can be entered too, so
  // this answer may also serve for d. The order matters: the deepest path is asked first, so that
  // the later questions meet a kept answer.
  EXPECT_EQ(RecentAccess(dir_.Path("d/inner")), 0);
  EXPECT_EQ(RecentAccess(dir_.Path("d")), 0);
  // The path d/in is a prefix of d/inner as text but not as a directory. Comparing without regard
  // to the separator would call this file a directory that may be entered. The missing d/inn is
  // the same trap.
  EXPECT_EQ(RecentAccess(dir_.Path("d/in")), ENOTDIR);
  EXPECT_EQ(RecentAccess(dir_.Path("d/inn")), ENOENT);
  EXPECT_EQ(RecentAccess(dir_.Path("d/link")), 0);
  // Nothing below a file or a missing name stands for it.
  EXPECT_EQ(RecentAccess(dir_.Path("d/in/x")), ENOTDIR);
  EXPECT_EQ(RecentAccess(dir_.Path("d/none/x")), ENOENT);
  EXPECT_EQ(host_.ChangeDirectory("D"), 0);
  // The same distinction must hold through the host, which looks for IN inside the directory just
  // entered.
  EXPECT_EQ(host_.ChangeDirectory("IN"), ENOTDIR);
}

TEST_F(PosixFiles, DeleteAndRenameActOnLinksThemselves) {
  WriteFileBytes(dir_.Path("target"), "kept");
  ASSERT_EQ(symlink("target", dir_.Path("link").c_str()), 0);
  // The link is moved, not its target, and the new name is made in lower case as for a created
  // file.
  EXPECT_EQ(host_.RenameFile("LINK", "MOVED"), 0);
  EXPECT_TRUE(S_ISLNK(Mode("moved")));
  // Deleting takes away only the link, so the target's bytes are still there and a second delete
  // finds no name.
  EXPECT_EQ(host_.DeleteFile("MOVED"), 0);
  EXPECT_FALSE(PathExists(dir_.Path("moved")));
  EXPECT_EQ(ReadFileBytes(dir_.Path("target")), "kept");
  EXPECT_EQ(host_.DeleteFile("MOVED"), ENOENT);
}

TEST_F(PosixFiles, RenameReplacesAnExistingNameAndKeepsItsSpelling) {
  WriteFileBytes(dir_.Path("kavp$$$.$$$"), "new");
  WriteFileBytes(dir_.Path("Pict.Sol"), "old");
  // The typed target matches Pict.Sol in another case, so that entry is replaced. Renaming to a
  // fresh pict.sol would leave the old archive beside the new one, which the last check rules out.
  EXPECT_EQ(host_.RenameFile("KAVP$$$.$$$", "PICT.SOL"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("Pict.Sol")), "new");
  EXPECT_FALSE(PathExists(dir_.Path("kavp$$$.$$$")));
  EXPECT_FALSE(PathExists(dir_.Path("pict.sol")));
}

TEST_F(PosixFiles, ChangingDirectoryTellsADirectoryFromWhatIsNone) {
  // Asked afresh (one question) and after a directory search (its stat kept): the same
  // answer either way, links followed.
  mkdir(dir_.Path("sub").c_str(), 0755);
  WriteFileBytes(dir_.Path("file"), "x");
  ASSERT_EQ(symlink("sub", dir_.Path("linkdir").c_str()), 0);
  ASSERT_EQ(symlink("file", dir_.Path("linkfile").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir_.Path("dangling").c_str()), 0);
  struct Case {
    Text name;
    int error;
  };
  // Links are judged by where they lead: LINKDIR can be entered, LINKFILE is no directory, and
  // DANGLING fails like a missing name although the link itself exists.
  const Case cases[] = {{"SUB", 0},          {"LINKDIR", 0},      {"FILE", ENOTDIR},
                        {"LINKFILE", ENOTDIR}, {"DANGLING", ENOENT}, {"MISSING", ENOENT}};
  for (const bool searchedFirst : {false, true}) {
    for (const Case& c : cases) {
      // Without this, answers kept from the previous turn would serve this one, and the turns with
      // no search first would no longer test a fresh question.
      ForgetLookups();
      if (searchedFirst) {
        DirEntry entry;
        (void)host_.FindEntry(c.name, kAttrAny, entry);
      }
      EXPECT_EQ(host_.ChangeDirectory(c.name), c.error) << c.name << " " << searchedFirst;
      if (c.error == 0) {
        ASSERT_EQ(host_.ChangeDirectory(".."), 0);
      }
      // This holds after a failed change as well as after the way in and out, so one case cannot
      // disturb the next.
      EXPECT_EQ(host_.CurrentDirectory(0), Dos(dir_.path())) << c.name;
    }
  }
}

TEST_F(PosixFiles, AStatAfterAnLstatOfTheSameNameStillFollowsALink) {
  // A typed name is asked with lstat first: its answer may stand for stat only where the
  // name is no link.
  WriteFileBytes(dir_.Path("target"), "1234567");
  WriteFileBytes(dir_.Path("plain"), "12");
  ASSERT_EQ(symlink("target", dir_.Path("link").c_str()), 0);
  struct stat info {};
  // The second argument says whether links are followed: false asks as lstat does, true as stat
  // does.
  ASSERT_EQ(RecentStat(dir_.Path("link"), false, info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(RecentStat(dir_.Path("link"), true, info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 7);
  // For a name that is no link both questions have the same answer, so the kept lstat may serve
  // the stat that follows.
  ASSERT_EQ(RecentStat(dir_.Path("plain"), false, info), 0);
  ASSERT_EQ(RecentStat(dir_.Path("plain"), true, info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 2);
  // A missing name has nothing to follow, so both questions give the same error.
  EXPECT_EQ(RecentStat(dir_.Path("missing"), false, info), ENOENT);
  EXPECT_EQ(RecentStat(dir_.Path("missing"), true, info), ENOENT);
  // Through the directory search of a typed name: the entry shows what the link leads to.
  RememberTypedNames("link");
  DirEntry entry;
  ASSERT_TRUE(host_.FindEntry("LINK", kAttrAny, entry));
  EXPECT_EQ(entry.size, 7);
  // The remembered names are set through a free function and do not belong to this host, so they
  // are dropped before another test runs.
  ForgetTypedNames();
}

TEST_F(PosixFiles, AnEntryMadeInADirectoryDropsItsStatButNotWhetherItMayBeEntered) {
  mkdir(dir_.Path("sub").c_str(), 0755);
  const std::string sub = dir_.Path("sub");
  struct stat info {};
  ASSERT_EQ(RecentStat(sub, true, info), 0);
  ASSERT_EQ(RecentAccess(sub), 0);
  // Gone behind the program's back within the moment: what was said of it is given again
  // until the program's own change to the directory drops what that change can alter.
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  // The directory is already gone, so success here can only come from the kept answer. The check
  // relies on running within the time that answers stay valid.
  EXPECT_EQ(RecentStat(sub, true, info), 0);
  // A new entry alters a directory's own stat, such as its modification time, so that answer is
  // dropped and the next question meets the missing directory. No file is really made: only the
  // note matters.
  NoteEntryChange(sub, "new.txt", EntryChange::kFileMade);
  EXPECT_EQ(RecentStat(sub, true, info), ENOENT);
  // Making a file does not change whether its directory may be entered, so that answer survives,
  // out of date as it is here.
  EXPECT_EQ(RecentAccess(sub), 0);
  // The directory's own entry going away from its parent does end it, so the host is asked again
  // and reports ENOENT.
  NoteEntryChange(dir_.path(), "sub", EntryChange::kGone);
  EXPECT_EQ(RecentAccess(sub), ENOENT);
}

TEST_F(PosixFiles, DirectorySearchGivesAttributesTimeAndSize) {
  WriteFileBytes(dir_.Path("plain.txt"), "12345");
  WriteFileBytes(dir_.Path("locked.txt"), "x");
  chmod(dir_.Path("locked.txt").c_str(), 0444);
  WriteFileBytes(dir_.Path(".hidden"), "x");
  mkdir(dir_.Path("Sub").c_str(), 0755);
  struct Case {
    Text name;
    uint8_t mask;
    bool found;
    uint8_t attr;
  };
  // The mask works as in a DOS search. Plain and read-only files are found even with mask 0, while
  // hidden files and directories are found only when the mask asks for them. A leading dot makes a
  // file hidden, and a missing write permission makes it read-only.
  const Case cases[] = {
      {"PLAIN.TXT", 0, true, kAttrArchive},
      {"PLAIN.TXT", kAttrDirectory, true, kAttrArchive},
      {"LOCKED.TXT", 0, true, kAttrArchive | kAttrReadOnly},
      {".HIDDEN", kAttrDirectory, false, 0},
      {".HIDDEN", kAttrAny, true, kAttrArchive | kAttrHidden},
      {"SUB", 0, false, 0},
      {"SUB", kAttrDirectory, true, kAttrDirectory},
      {"MISSING", kAttrAny, false, 0},
      {"..", kAttrDirectory, true, kAttrDirectory},
  };
  for (const Case& c : cases) {
    DirEntry entry;
    EXPECT_EQ(host_.FindEntry(c.name, c.mask, entry), c.found) << c.name << " " << int(c.mask);
    if (c.found) {
      EXPECT_EQ(entry.attr, c.attr) << c.name;
    }
  }
  DirEntry entry;
  ASSERT_TRUE(host_.FindEntry("PLAIN.TXT", kAttrAny, entry));
  // The entry carries the name as spelled on disk, not as typed.
  EXPECT_EQ(entry.name, "plain.txt");
  EXPECT_EQ(entry.size, 5);
  struct stat info {};
  stat(dir_.Path("plain.txt").c_str(), &info);
  // The expected value goes through the same packing, because FAT time counts in steps of two
  // seconds and cannot hold every st_mtime exactly.
  EXPECT_EQ(entry.time, PackFatTime(info.st_mtime));
  ASSERT_EQ(host_.ChangeDirectory("C:\\"), 0);
  EXPECT_FALSE(host_.FindEntry("..", kAttrAny, entry));  // the root has none
  EXPECT_FALSE(host_.FindEntry(".", kAttrAny, entry));
}

TEST_F(PosixFiles, OnlyTheReadOnlyBitReachesTheHost) {
  WriteFileBytes(dir_.Path("a.txt"), "x");
  chmod(dir_.Path("a.txt").c_str(), 0664);
  EXPECT_EQ(host_.SetFileAttributes("A.TXT", kAttrReadOnly | kAttrHidden | kAttrArchive), 0);
  // Read-only takes the write bit from owner and group alike. The hidden and archive bits have no
  // counterpart in the mode and are accepted without effect.
  EXPECT_EQ(Mode("a.txt") & 0777, mode_t{0444});
  EXPECT_EQ(host_.SetFileAttributes("A.TXT", kAttrArchive), 0);
  // Only the owner's write bit comes back: the group's bit from the first 0664 is not remembered,
  // so the result is 0644.
  EXPECT_EQ(Mode("a.txt") & 0777, mode_t{0644});
  int handle = kNoHandle;
  ASSERT_EQ(host_.OpenFile("A.TXT", OpenMode::kReadShared, handle), 0);
  // The handle gives the same result as the name, even though it was opened only for reading.
  EXPECT_EQ(host_.SetHandleAttributes(handle, kAttrReadOnly), 0);
  EXPECT_EQ(Mode("a.txt") & 0777, mode_t{0444});
  EXPECT_EQ(host_.SetHandleAttributes(handle, 0), 0);
  EXPECT_EQ(Mode("a.txt") & 0777, mode_t{0644});
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_EQ(host_.SetFileAttributes("MISSING", 0), ENOENT);
}

TEST_F(PosixFiles, TheTimeStampSetIsTheModificationTime) {
  int handle = kNoHandle;
  ASSERT_EQ(host_.CreateFile("T.BIN", handle), 0);
  // The date is in the high word: year 21 after 1980, month 9, day 9. The low word holds hour 13,
  // minute 14 and 7 steps of two seconds, so the stamp is 2001-09-09 13:14:14. Even seconds let it
  // survive the way there and back unchanged.
  const uint32_t packed = (uint32_t{(2001 - 1980) << 9 | 9 << 5 | 9} << 16) | (13 << 11 | 14 << 5 | 7);
  EXPECT_EQ(host_.SetFileTime(handle, packed), 0);
  // The file is closed before the check, so the stamp must also outlast the close.
  EXPECT_EQ(host_.CloseFile(handle), 0);
  struct stat info {};
  ASSERT_EQ(stat(dir_.Path("t.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, UnpackFatTime(packed));
  DirEntry entry;
  ASSERT_TRUE(host_.FindEntry("T.BIN", kAttrAny, entry));
  EXPECT_EQ(entry.time, packed);
}

// Walks ask the host the same questions many times within a moment; the answers are kept
// that long, so every change the program makes must drop the ones it makes wrong.
TEST_F(PosixFiles, TheProgramsOwnChangesAreSeenAtOnce) {
  DirEntry entry;
  // These questions come first on purpose: they leave answers of absence behind, which the create
  // and the new directory below must drop.
  EXPECT_FALSE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_FALSE(host_.FindEntry("SUB", kAttrDirectory, entry));
  EXPECT_NE(host_.ChangeDirectory("SUB"), 0);

  int handle = kNoHandle;
  ASSERT_EQ(host_.CreateFile("NEW.TXT", handle), 0);
  ASSERT_TRUE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_EQ(entry.size, 0);
  Write(handle, "abc");
  // The file is still open, so the write itself must end the kept size of 0. Waiting for the close
  // would be too late.
  ASSERT_TRUE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_EQ(entry.size, 3);
  EXPECT_EQ(host_.SetHandleAttributes(handle, kAttrReadOnly), 0);
  ASSERT_TRUE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_NE(entry.attr & kAttrReadOnly, 0);
  EXPECT_EQ(host_.CloseFile(handle), 0);
  EXPECT_EQ(host_.SetFileAttributes("NEW.TXT", kAttrArchive), 0);
  ASSERT_TRUE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_EQ(entry.attr & kAttrReadOnly, 0);

  // A rename makes two kept answers wrong at once: the old name must vanish and the new one
  // appear.
  EXPECT_EQ(host_.RenameFile("NEW.TXT", "OTHER.TXT"), 0);
  EXPECT_FALSE(host_.FindEntry("NEW.TXT", kAttrAny, entry));
  EXPECT_TRUE(host_.FindEntry("OTHER.TXT", kAttrAny, entry));
  EXPECT_EQ(host_.DeleteFile("OTHER.TXT"), 0);
  EXPECT_FALSE(host_.FindEntry("OTHER.TXT", kAttrAny, entry));

  EXPECT_EQ(host_.MakeDirectory("SUB"), 0);
  EXPECT_TRUE(host_.FindEntry("SUB", kAttrDirectory, entry));
  ASSERT_EQ(host_.ChangeDirectory("SUB"), 0);
  EXPECT_FALSE(host_.FindEntry("INNER.TXT", kAttrAny, entry));
  ASSERT_EQ(host_.ChangeDirectory(".."), 0);
  // The file is made from the parent through a path, while its absence was learned from inside
  // SUB. The answer to drop therefore belongs to the directory the path leads to, not to the
  // current one.
  ASSERT_EQ(host_.CreateFile("SUB\\INNER.TXT", handle), 0);
  EXPECT_EQ(host_.CloseFile(handle), 0);
  ASSERT_EQ(host_.ChangeDirectory("SUB"), 0);
  EXPECT_TRUE(host_.FindEntry("INNER.TXT", kAttrAny, entry));
}

TEST_F(PosixFiles, AnotherProgramsChangesAreSeenOnceTheMomentHasPassed) {
  DirEntry entry;
  EXPECT_FALSE(host_.FindEntry("OUTSIDE.TXT", kAttrAny, entry));
  WriteFileBytes(dir_.Path("Outside.txt"), "12345");
  // Twice the time answers are kept, so the absence learned above has surely run out.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kLookupFreshness) * 2);
  ASSERT_TRUE(host_.FindEntry("OUTSIDE.TXT", kAttrAny, entry));
  EXPECT_EQ(entry.name, "Outside.txt");
  EXPECT_EQ(entry.size, 5);

  WriteFileBytes(dir_.Path("Outside.txt"), "1234567");
  // The entry was found a moment ago, so this checks the other direction: a kept presence runs out
  // like a kept absence.
  ASSERT_EQ(unlink(dir_.Path("Outside.txt").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::nanoseconds(kLookupFreshness) * 2);
  EXPECT_FALSE(host_.FindEntry("OUTSIDE.TXT", kAttrAny, entry));
}

TEST_F(PosixFiles, AnExactNameIsFoundInADirectoryThatCannotBeListed) {
  // Root passes permission checks, so the directory below could still be listed and the case would
  // not be tested.
  if (geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  ASSERT_EQ(mkdir(dir_.Path("shut").c_str(), 0700), 0);
  WriteFileBytes(dir_.Path("shut/FILE.TXT"), "x");
  WriteFileBytes(dir_.Path("shut/other.txt"), "x");
  ASSERT_EQ(chmod(dir_.Path("shut").c_str(), 0100), 0);  // enter, but not list
  DirEntry entry;
  // Matching in any case needs a listing, which mode 0100 forbids. The name is then tried as
  // typed, which finds FILE.TXT.
  ASSERT_TRUE(host_.FindEntry("SHUT\\FILE.TXT", kAttrAny, entry));
  EXPECT_EQ(entry.name, "FILE.TXT");
  // The typed spelling does not exist here, so the lower-case form is the one that finds the file.
  // A mixed-case name could not be found this way.
  ASSERT_TRUE(host_.FindEntry("SHUT\\OTHER.TXT", kAttrAny, entry));  // as a new name would be
  EXPECT_EQ(entry.name, "other.txt");
  // Read and write permission are given back so that the directory can be listed and emptied when
  // the test ends.
  ASSERT_EQ(chmod(dir_.Path("shut").c_str(), 0700), 0);
}

// Its listing is not kept (only what was looked up in it), so it costs no memory.
TEST_F(PosixFiles, AVeryLargeDirectoryIsReadAfreshForEveryName) {
  // The bound is inclusive, so the directory holds one entry more than the most that are kept.
  for (size_t i = 0; i <= kMostKeptEntries; ++i) {
    WriteFileBytes(dir_.Path("f" + std::to_string(i)), "");
  }
  DirEntry entry;
  EXPECT_FALSE(host_.FindEntry("LATE.TXT", kAttrAny, entry));
  WriteFileBytes(dir_.Path("other.txt"), "x");
  // No pause and no ForgetLookups stand between the two searches. Had the first one kept its
  // listing, the file made from outside would still be missing here.
  EXPECT_TRUE(host_.FindEntry("OTHER.TXT", kAttrAny, entry));
}

TEST_F(PosixFiles, SameFileKnowsTheHostFileBehindTheNames) {
  WriteFileBytes(dir_.Path("a.txt"), "x");
  WriteFileBytes(dir_.Path("b.txt"), "x");
  link(dir_.Path("a.txt").c_str(), dir_.Path("c.txt").c_str());
  // A relative name and a full path to one file agree, whatever their case.
  EXPECT_TRUE(host_.SameFile("A.TXT", Dos(dir_.path()) + "\\a.txt"));
  // Two names of one inode are the same file, while b.txt has equal contents but is a file of its
  // own. A missing name is the same as nothing.
  EXPECT_TRUE(host_.SameFile("A.TXT", "C.TXT"));
  EXPECT_FALSE(host_.SameFile("A.TXT", "B.TXT"));
  EXPECT_FALSE(host_.SameFile("A.TXT", "MISSING.TXT"));
}

TEST_F(PosixFiles, SyncReachesFilesAndDirectories) {
  int handle = kNoHandle;
  ASSERT_EQ(host_.CreateFile("S.BIN", handle), 0);
  EXPECT_EQ(host_.SyncFile(handle), 0);
  EXPECT_EQ(host_.CloseFile(handle), 0);
  // The directory is named with its trailing backslash, the form left when a file name is cut from
  // a path.
  EXPECT_EQ(host_.SyncDirectory(Dos(dir_.path()) + "\\"), 0);
  EXPECT_NE(host_.SyncDirectory("MISSING\\"), 0);
}

TEST_F(PosixFiles, FreeSpaceDriveStatusAndMemory) {
  const int64_t free = host_.FreeSpace(0);
  EXPECT_GE(free, 0);
  // The result is held to the largest signed 32-bit value, however much room a modern disk has.
  EXPECT_LE(free, 2147483647);
  // Drive 1 is A:, which this host does not have, so the answer is -1 and not a size of 0.
  EXPECT_EQ(host_.FreeSpace(1), -1);
  EXPECT_EQ(host_.DriveStatus(0), 0);
  EXPECT_EQ(host_.DriveStatus(3), 0);
  EXPECT_GT(host_.FreeMemory(), 300000);
  EXPECT_GT(host_.LargestFreeBlock(), 300000);
}

TEST_F(PosixFiles, EnvironmentAndClock) {
  // The variable is set in UTF-8 and read back in CP866: D0 B4 gives A4 and D0 B0 gives A0.
  setenv("KAVSOL_PLATFORM_TEST", "\xD0\xB4\xD0\xB0", 1);  // да
  Text value;
  ASSERT_TRUE(host_.GetEnvironment("KAVSOL_PLATFORM_TEST", value));
  EXPECT_EQ(value, "\xA4\xA0");
  unsetenv("KAVSOL_PLATFORM_TEST");
  EXPECT_FALSE(host_.GetEnvironment("KAVSOL_PLATFORM_TEST", value));
  const int32_t now = host_.TimeOfDay();
  EXPECT_GE(now, 0);
  // The clock counts hundredths of a second since midnight: an hour has 360000 of them, so a day
  // ends before 8640000.
  EXPECT_LT(now, 24 * 360000);
}

// A real small file system, for the full disk and the write-protected drive.
class PosixMounted : public PosixFiles {
 protected:
  // The mount comes before the base set-up, because the current directory must be entered on the
  // mounted file system and not on the directory it covers. A skip here returns at once and the
  // test body does not run.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    PosixFiles::SetUp();
  }
  // Runs after a skipped set-up too, hence the flag. It runs before dir_ is destroyed, so the
  // directory is uncovered again by the time it is removed.
  void TearDown() override {
    if (mounted_) {
      (void)host_.ChangeDirectory("C:\\");
      // A lazy unmount succeeds even if a failed test has left a file open on the mount.
      umount2(dir_.path().c_str(), MNT_DETACH);
    }
  }
  bool mounted_ = false;
};

TEST_F(PosixMounted, AFullDiskShortensTheWriteWithoutAnError) {
  int handle = kNoHandle;
  ASSERT_EQ(host_.CreateFile("BIG.BIN", handle), 0);
  // Twice the 64 KiB of the mount, so the write cannot fit whatever the file system needs for
  // itself.
  const std::string block(128 * 1024, 'z');
  uint32_t done = 0;
  EXPECT_EQ(host_.WriteFile(handle, reinterpret_cast<const uint8_t*>(block.data()),
                            static_cast<uint32_t>(block.size()), done), 0);
  // As in DOS, a full disk is told by the count alone: the return value is 0 and the caller must
  // compare done with what it asked for.
  EXPECT_LT(done, block.size());
  EXPECT_LT(host_.FreeSpace(0), 4096);
  EXPECT_EQ(host_.CloseFile(handle), 0);
}

TEST_F(PosixMounted, AReadOnlyMountIsWriteProtected) {
  // Remounting changes the flags of the mount already in place, so the host's current directory
  // stays valid.
  ASSERT_EQ(mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  // Status 3 marks the write-protected drive, where the ordinary drive in the test above gives 0.
  EXPECT_EQ(host_.DriveStatus(0), 3);
  int handle = kNoHandle;
  EXPECT_EQ(host_.CreateFile("X.BIN", handle), EROFS);
}

}  // namespace
}  // namespace kavsol
