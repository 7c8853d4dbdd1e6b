// Failures of the file layer made for real on Linux: an unwritable directory, a full disk, a
// read-only mount, injected read, close, delete and rename errors, links and locks in the
// temporary file's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/paths.h"
#include "platform/fake_platform.h"
#include "platform/posix_platform.h"
#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

// Makes file operations fail through the system itself and checks what the program says and which
// files it leaves. One group runs the program in a temporary directory, with keys that answer its
// questions, after preparing directory modes, small disks, links, locks or failures injected by
// strace; it then compares the output lines and the bytes left on disk. Another group calls the
// Linux platform in the test process to ask for free space and drive status. Where a mount,
// tracing or a change of user is not possible, the tests that need it are skipped.
constexpr const char* kStop1 = "Program stopped, because of an error in file processing !";
constexpr const char* kStop2 =
    "Suggestions: check disk space, lock (sharing) violations and file access.";

// Produces the same bytes for the same size on each call, from a shift and xor generator with a
// fixed start value. The start must not be zero, since zero would stay zero through every step and
// the data would be all zero bytes.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Cuts the text at each line feed. A line feed at the very end adds no empty line, while a last
// piece without one is kept: "a\n\nb" gives "a", an empty line and "b", and an empty text gives
// nothing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Needed to end the loop: npos + 1 wraps to 0 and the search would start over from the
    // beginning.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// True when `expected` appear as whole lines, in this order (others may come between). An
// expected line ending in '*' matches every line that begins with what precedes the '*'.
bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& expected) {
  // Index of the first expected line not yet found. It moves forward only, which is what enforces
  // the order.
  size_t next = 0;
  for (const std::string& line : Lines(text)) {
    // Everything was found; going on would read past the end of `expected`.
    if (next == expected.size()) break;
    const std::string& want = expected[next];
    const bool prefix = !want.empty() && want.back() == '*';
    // The star itself is left out of the comparison: "Time: *" compares six characters. A line
    // shorter than the prefix does not match.
    if (prefix ? line.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0 : line == want) {
      ++next;
    }
  }
  return next == expected.size();
}

// Counts exact whole lines, for the cases where HasLinesInOrder is not enough because it allows
// further repeats.
size_t CountLines(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (const std::string& l : Lines(text)) count += l == line ? 1 : 0;
  return count;
}

// strace is there and may trace here (a container may forbid ptrace).
bool HaveStrace() {
  // Tried once and kept for the later tests. strace passes on the exit code of the traced command,
  // so 0 means that it started and was allowed to trace.
  static const bool usable = [] {
    RunOptions options;
    options.timeoutMs = 20000;
    return RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, options).exitCode == 0;
  }();
  return usable;
}

// Runs kavsol under strace with one injected failure on the syscalls that touch `path` (or,
// when given, `alsoPath`).
RunResult RunInjected(const std::string& cwd, const std::vector<std::string>& args,
                      const std::string& path, const std::string& inject,
                      const std::string& keys = "", const std::string& alsoPath = "") {
  RunOptions options;
  options.cwd = cwd;
  options.input = keys;
  // -P limits the tracing, and with it the injection, to calls that touch the path, so the
  // program's other files work as usual. The trace goes to /dev/null to keep it out of the output
  // that is compared.
  options.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", path};
  if (!alsoPath.empty()) options.prefix.insert(options.prefix.end(), {"-P", alsoPath});
  // The rule names the calls, the error and optionally which call fails: "read:error=EIO:when=1"
  // fails the first matching read and lets the later ones through. Without "when" every matching
  // call fails.
  options.prefix.insert(options.prefix.end(), {"-e", "inject=" + inject});
  options.env = TracedEnvironment();
  return Run(args, options);
}

// Runs the program without injection. The keys answer its questions in order: "yyq" says Yes twice
// and then Quit.
RunResult RunHere(const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& keys = "") {
  RunOptions options;
  options.cwd = cwd;
  options.input = keys;
  return Run(args, options);
}

TEST(RealFailures, UnwritableDestinationDirectoryAsksToCreateAndKeepsTheSource) {
  TempDir dir;
  // Another user has to be able to enter the directory and read the source in it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string source = dir.Path("src.bin");
  const std::string bytes = Noise(100000);
  WriteFileBytes(source, bytes);
  RunOptions options;
  options.cwd = dir.path();
  options.input = "q";
  if (geteuid() == 0) {
    // Root writes anywhere: the run is made as nobody, who owns the source but not the
    // directory.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    ASSERT_EQ(chown(source.c_str(), 65534, 65534), 0);
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // Tries a harmless command as nobody in the same directory first. If that fails, a failure of
    // the program would say nothing about the file layer.
    RunOptions probe;
    probe.cwd = dir.path();
    std::vector<std::string> argv = options.prefix;
    argv.push_back("true");
    if (RunCommand(argv, probe).exitCode != 0) {
      GTEST_SKIP() << "nobody cannot reach " << dir.path();
    }
  }
  // Write permission goes only after the source is in place, and comes back right after the run so
  // that the directory can be emptied again.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const RunResult result = kavsol::test::Run({"p", "-ms", "src.bin"}, options);
  (void)chmod(dir.path().c_str(), 0755);
  const std::string temp = DosName(dir.Path("KAVP$$$.$$$"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLinesInOrder(
      result.out, {"Can't create file \"" + temp + "\". Retry ? (Y)es/(Q)uit - Quit",
                   "Error: Can't create file \"" + temp + "\".", kStop1, kStop2}))
      << result.out << result.err;
  // The command p removes its source after success; here it must still be there, byte for byte.
  EXPECT_EQ(ReadFileBytes(source), bytes);
  EXPECT_FALSE(PathExists(dir.Path("src.sol")));
}

TEST(RealFailures, FullDiskAsksForEveryBlockAndQuitDeletesTheTemporaryFile) {
  // The disk holds 131,072 bytes and the source has 300,000, stored without compression, so the
  // output cannot fit however often the write is tried again.
  SmallTmpfs disk(128 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  TempDir dir;
  const std::string bytes = Noise(300000);
  WriteFileBytes(dir.Path("src.bin"), bytes);
  const RunResult result = RunHere(dir.path(), {"a", "-ms", "src.bin", disk.Path("src.sol")}, "yyq");
  EXPECT_EQ(result.exitCode, 1);
  const std::string question = "Insufficient disk space ! Retry ? (Y)es/(Q)uit";
  // The two Yes answers find the disk as full as before, so the question comes a third time and
  // gets Quit.
  EXPECT_EQ(CountLines(result.out, question + " - Yes"), 2u) << result.out;
  EXPECT_TRUE(HasLinesInOrder(result.out, {question + " - Quit", "Error: Insufficient disk space !",
                                           kStop1, kStop2}))
      << result.out;
  // The temporary file is made beside the destination, so it is looked for on the small disk and
  // not beside the source.
  EXPECT_FALSE(PathExists(disk.Path("kavp$$$.$$$")));
  EXPECT_FALSE(PathExists(disk.Path("src.sol")));
  EXPECT_EQ(ReadFileBytes(dir.Path("src.bin")), bytes);
}

TEST(RealFailures, ReadOnlyMountRefusesTheTemporaryFile) {
  SmallTmpfs disk(64 * 1024, /*readOnly=*/true);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  TempDir dir;
  WriteFileBytes(dir.Path("src.bin"), Noise(1000));
  // No keys are given: the question then counts as answered with Quit, and the run ends instead of
  // waiting.
  const RunResult result = RunHere(dir.path(), {"a", "-ms", "src.bin", disk.Path("src.sol")});
  const std::string temp = DosName(disk.Path("KAVP$$$.$$$"));
  EXPECT_TRUE(HasLinesInOrder(
      result.out, {"Can't create file \"" + temp + "\". Retry ? (Y)es/(Q)uit - Quit",
                   "Error: Can't create file \"" + temp + "\".", kStop1, kStop2}))
      << result.out;
}

TEST(RealFailures, ReadOnlyMountGivesDriveStatusThree) {
  SmallTmpfs disk(64 * 1024, /*readOnly=*/true);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  char name[] = "kavsol";
  char* argv[] = {name, nullptr};
  PosixPlatform host(1, argv);
  ScopedHost scoped(host);
  Text problem;
  // Drive C: is judged by the file system of the current directory, so the move to the small disk
  // has to come before the check.
  ASSERT_EQ(ChangeDir(DosName(disk.path())), 0);
  EXPECT_FALSE(CheckDrive(3, problem));
  EXPECT_EQ(problem, "Disk C write protect !");
  // The same platform object must notice the change: a status kept from the first check would
  // still say write protected.
  ASSERT_TRUE(disk.Remount(false));
  EXPECT_TRUE(CheckDrive(3, problem));
}

TEST(RealFailures, FreeSpaceAfterAWriteIsAskedAgain) {
  // The query that follows a drive check may take the check's answer, but never across a
  // change the program made to a file.
  SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  char name[] = "kavsol";
  char* argv[] = {name, nullptr};
  PosixPlatform host(1, argv);
  ScopedHost scoped(host);
  ASSERT_EQ(ChangeDir(DosName(disk.path())), 0);
  const int64_t before = host.FreeSpace(3);  // asked, and kept for a query that follows
  // Makes sure that the 64 KiB written below fit, so the write cannot fail for lack of space.
  ASSERT_GT(before, 128 * 1024);
  int handle = -1;
  ASSERT_EQ(host.CreateFile("FILL.BIN", handle), 0);
  const std::string bytes(64 * 1024, 'x');
  uint32_t done = 0;
  ASSERT_EQ(host.WriteFile(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), done), 0);
  ASSERT_EQ(done, bytes.size());
  const int64_t after = host.FreeSpace(3);
  // At most, not exactly: the file system may use more than the bytes written.
  EXPECT_LE(after, before - 64 * 1024);
  EXPECT_EQ(host.CloseFile(handle), 0);
  // After the drive check, the check's own answer serves the query, and the status asked
  // later is the file system's.
  Text problem;
  ASSERT_TRUE(CheckDrive(3, problem));
  EXPECT_EQ(host.FreeSpace(3), after);
  EXPECT_EQ(host.DriveStatus(3), 0);
}

TEST(RealFailures, FlushAsksTheFileSystemThatHoldsTheOutputFile) {
  // A flush's drive check and free-space query ask by the output file's descriptor: a mount
  // that comes over the file's directory afterwards changes where that path leads, not the
  // file system the file's blocks go to.
  SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  // The directory lies on the small disk and later serves as the mount point for the second one.
  ASSERT_EQ(mkdir(disk.Path("out").c_str(), 0777), 0);
  char name[] = "kavsol";
  char* argv[] = {name, nullptr};
  PosixPlatform host(1, argv);
  ScopedHost scoped(host);
  ASSERT_EQ(ChangeDir(DosName(disk.Path("out"))), 0);
  int handle = -1;
  ASSERT_EQ(host.CreateFile("OUT.BIN", handle), 0);
  const std::string bytes(64 * 1024, 'x');
  uint32_t done = 0;
  ASSERT_EQ(host.WriteFile(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), done), 0);
  const int64_t fileSpace = host.FileFreeSpace(3, handle);
  ASSERT_GT(fileSpace, 0);
  // 256 KiB less the 64 KiB just written leave at most 192 KiB.
  ASSERT_LE(fileSpace, 192 * 1024);
  {
    // Sixteen times the size of the first disk, so an answer above 2 MiB can come only from this
    // mount and one of 192 KiB or less only from the disk below.
    SmallTmpfs over(4 * 1024 * 1024, disk.Path("out"));
    if (!over.mounted()) GTEST_SKIP() << over.reason();
    EXPECT_GT(host.FreeSpace(3), 2 * 1024 * 1024);  // the directory's path: the new mount
    EXPECT_EQ(host.FileFreeSpace(3, handle), fileSpace);
    // The check's own answer serves the query that follows it, for the same file only.
    Text problem;
    ASSERT_TRUE(CheckDrive(3, problem, handle));
    // The check was made for the file's disk. Handing its kept answer to this query by directory
    // would give 192 KiB at most.
    EXPECT_GT(host.FreeSpace(3), 2 * 1024 * 1024);
    // Checked again, so that the query by handle comes directly after a check for the same file.
    ASSERT_TRUE(CheckDrive(3, problem, handle));
    EXPECT_EQ(host.FileFreeSpace(3, handle), fileSpace);
    EXPECT_EQ(host.FileDriveStatus(3, handle), 0);
    EXPECT_EQ(host.FileFreeSpace(1, handle), -1);  // no drive A: on this host
    EXPECT_NE(host.FileDriveStatus(1, handle), 0);
    // Closed while the second mount is still there, because the last query needs a closed handle
    // and the larger disk at the current directory.
    ASSERT_EQ(host.CloseFile(handle), 0);
    // A handle that is not open asks by the current directory, as FreeSpace does.
    EXPECT_GT(host.FileFreeSpace(3, handle), 2 * 1024 * 1024);
  }
}

TEST(RealFailures, ReadErrorAsksAndYesReadsAgain) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing or may not trace here";
  TempDir dir;
  const std::string bytes = Noise(150000);
  WriteFileBytes(dir.Path("src.bin"), bytes);
  const std::string name = DosName(dir.Path("src.bin"));
  // Only the first read of the source fails. The y makes the program read again, and the run then
  // completes as if nothing had happened.
  const RunResult result = RunInjected(dir.path(), {"a", "-ms", "src.bin"}, dir.Path("src.bin"),
                                       "read:error=EIO:when=1", "y");
  EXPECT_TRUE(HasLinesInOrder(result.out,
                              {"Can't read file \"" + name + "\". Retry ? (Y)es/(Q)uit - Yes",
                               "Storing file " + name + ": 100%"}))
      << result.out << result.err;
  // The stored data begins after 43 bytes of the archive and must equal the source, with no block
  // missing or doubled by the second attempt.
  EXPECT_EQ(ReadFileBytes(dir.Path("src.sol")).substr(43), bytes);

  // Works on the archive made above. Its first read succeeds and the second fails, and q ends the
  // run with the stop lines.
  const RunResult quit = RunInjected(dir.path(), {"t", "src.sol"}, dir.Path("src.sol"),
                                     "read:error=EIO:when=2", "q");
  const std::string archive = DosName(dir.Path("src.sol"));
  EXPECT_TRUE(HasLinesInOrder(
      quit.out, {"Can't read file \"" + archive + "\". Retry ? (Y)es/(Q)uit - Quit",
                 "Error: Can't read file \"" + archive + "\".", kStop1, kStop2}))
      << quit.out;
}

// One injected failure with the lines the run must show and the files it must leave.
struct InjectedCase {
  const char* name;
  std::vector<std::string> args;
  const char* traced;  // the file whose syscalls fail
  const char* inject;
  // A second name of the same file: the temporary file may be closed after it has taken the
  // destination's name.
  const char* alsoTraced;
  std::vector<std::string> lines;  // "@" stands for the traced file's DOS name
  bool sourceStays;
  bool archiveThere;
};

class InjectedEnd : public ::testing::TestWithParam<InjectedCase> {};

TEST_P(InjectedEnd, ReportedAsTheTableSays) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing or may not trace here";
  const InjectedCase& c = GetParam();
  TempDir dir;
  const std::string bytes = Noise(80000);
  WriteFileBytes(dir.Path("src.bin"), bytes);
  // An empty second name has to stay empty: joined to the directory it would name the directory
  // itself and widen the tracing to it.
  const RunResult result =
      RunInjected(dir.path(), c.args, dir.Path(c.traced), c.inject, "",
                  *c.alsoTraced != '\0' ? dir.Path(c.alsoTraced) : std::string());
  std::vector<std::string> lines;
  // Taken by value, since the mark is replaced in the copy and the table stays as it is.
  for (std::string line : c.lines) {
    const size_t at = line.find('@');
    if (at != std::string::npos) line.replace(at, 1, DosName(dir.Path(c.traced)));
    lines.push_back(line);
  }
  // The same code for runs that go on after the failure and for those that stop, so the lines and
  // files below have to tell them apart.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLinesInOrder(result.out, lines)) << result.out << result.err;
  EXPECT_EQ(PathExists(dir.Path("src.bin")), c.sourceStays);
  if (c.sourceStays) {
    EXPECT_EQ(ReadFileBytes(dir.Path("src.bin")), bytes);
  }
  EXPECT_EQ(PathExists(dir.Path("src.sol")), c.archiveThere);
}

// A failed close or delete is reported and the run goes on to its time line with the archive in
// place. A failed rename stops the run: there is no archive, so the source has to stay even under
// p. Several system calls are listed for deleting and renaming because the C library may use any
// of them.
INSTANTIATE_TEST_SUITE_P(
    CloseDeleteRename, InjectedEnd,
    ::testing::Values(
        InjectedCase{"source close", {"a", "-ms", "src.bin"}, "src.bin", "close:error=EIO", "",
                     {"Error: Can't close file \"@\".", "Time: *"}, true, true},
        InjectedCase{"source delete", {"p", "-ms", "src.bin"}, "src.bin",
                     "unlink,unlinkat:error=EACCES", "",
                     {"Error: Can't delete file \"@\".", "Time: *"}, true, true},
        InjectedCase{"temporary file close", {"a", "-ms", "src.bin"}, "kavp$$$.$$$",
                     "close:error=EIO", "src.sol", {"Error: Can't close file \"@\".", "Time: *"},
                     true, true},
        InjectedCase{"rename", {"p", "-ms", "src.bin"}, "kavp$$$.$$$",
                     "rename,renameat,renameat2:error=EXDEV", "",
                     {"Error: Can't rename file \"@(temp)\".", kStop1, kStop2}, true, false}),
    [](const ::testing::TestParamInfo<InjectedCase>& param) {
      // Test names may hold letters, digits and underscores, so the blanks of the case names are
      // replaced.
      std::string name = param.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(RealFailures, TemporaryNameThatIsALinkNeverReachesItsTarget) {
  TempDir dir;
  TempDir elsewhere;
  const std::string victim = elsewhere.Path("victim");
  WriteFileBytes(victim, "victim bytes");
  // Read-only, so that a change of mode made through the link would show in the comparison below.
  ASSERT_EQ(chmod(victim.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(victim.c_str(), &before), 0);
  WriteFileBytes(dir.Path("src.bin"), Noise(5000));
  ASSERT_EQ(symlink(victim.c_str(), dir.Path("kavp$$$.$$$").c_str()), 0);

  const RunResult result = RunHere(dir.path(), {"a", "-ms", "src.bin"});
  EXPECT_EQ(result.exitCode, 1);
  // 5,000 source bytes and the 43 in front of them: the archive was written in full although the
  // temporary name was taken by a link.
  EXPECT_EQ(ReadFileBytes(dir.Path("src.sol")).size(), 5043u) << result.out;
  struct stat after {};
  ASSERT_EQ(stat(victim.c_str(), &after), 0);
  EXPECT_EQ(ReadFileBytes(victim), "victim bytes");
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$")));
}

TEST(RealFailures, DestinationThatIsALinkIsReplacedNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  const std::string victim = elsewhere.Path("victim");
  WriteFileBytes(victim, "victim bytes");
  ASSERT_EQ(chmod(victim.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(victim.c_str(), &before), 0);
  WriteFileBytes(dir.Path("src.bin"), Noise(5000));
  ASSERT_EQ(symlink(victim.c_str(), dir.Path("src.sol").c_str()), 0);

  // The link counts as an existing destination, and y agrees to replace it.
  const RunResult result = RunHere(dir.path(), {"a", "-ms", "src.bin"}, "y");
  EXPECT_EQ(ReadFileBytes(dir.Path("src.sol")).size(), 5043u) << result.out;
  struct stat link {};
  // lstat looks at the name itself, where stat would follow a link. A regular file here shows that
  // the link was replaced.
  ASSERT_EQ(lstat(dir.Path("src.sol").c_str(), &link), 0);
  EXPECT_TRUE(S_ISREG(link.st_mode));
  struct stat after {};
  ASSERT_EQ(stat(victim.c_str(), &after), 0);
  EXPECT_EQ(ReadFileBytes(victim), "victim bytes");
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// Holds `path` as a live run holds its temporary file: open, with the write lock taken.
int HoldLikeARun(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  // Zeroed, so start and length are 0, which with SEEK_SET covers the whole file however long it
  // grows.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open file and not to the process: reading the same file elsewhere in
  // the test does not drop it, as it would an ordinary record lock. The call does not wait; it
  // fails if another holder is there.
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  // The caller owns the descriptor and keeps the lock until it closes it, so it must stay open for
  // the whole run under test.
  return fd;
}

// Two digits with a leading zero, for numbers from 0 to 99: 1 gives "kavp$$$.$01" and 99 gives
// "kavp$$$.$99".
std::string AlternateName(int number) {
  const char digits[] = {static_cast<char>('0' + number / 10),
                         static_cast<char>('0' + number % 10), '\0'};
  return std::string("kavp$$$.$") + digits;
}

TEST(RealFailures, TemporaryFileHeldByAnotherRunIsNotTouchedAndTheNextNameIsTaken) {
  TempDir dir;
  const std::string source = Noise(5000);
  WriteFileBytes(dir.Path("src.bin"), source);
  const std::string temp = dir.Path("kavp$$$.$$$");
  const int fd = HoldLikeARun(temp, "another run's data");
  ASSERT_GE(fd, 0);

  // No question is expected. If one came, q would end the run and the checks below would fail
  // instead of the test waiting.
  const RunResult result = RunHere(dir.path(), {"p", "-ms", "src.bin"}, "q");
  close(fd);
  EXPECT_EQ(result.out.find("Can't create file"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFileBytes(temp), "another run's data");
  EXPECT_FALSE(PathExists(dir.Path(AlternateName(1)))) << "the alternate name was left";
  EXPECT_FALSE(PathExists(dir.Path("src.bin")));
  // The source is gone after p, so unpacking the archive is the proof that its bytes were kept.
  const RunResult restored = RunHere(dir.path(), {"x", "src.sol"}, "");
  EXPECT_EQ(ReadFileBytes(dir.Path("src.bin")), source) << restored.out;
}

// A run on an alternate temporary name names that file in its messages: the report of a
// failed write says which file was being written.
TEST(RealFailures, MessagesNameTheAlternateTemporaryFileInUse) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing or may not trace here";
  TempDir dir;
  WriteFileBytes(dir.Path("src.bin"), Noise(80000));
  const int fd = HoldLikeARun(dir.Path("kavp$$$.$$$"), "another run's data");
  ASSERT_GE(fd, 0);
  // Every write to the alternate file fails, and none to the held one, so the error must carry the
  // alternate name.
  const RunResult result = RunInjected(dir.path(), {"a", "-ms", "src.bin"},
                                       dir.Path(AlternateName(1)), "write:error=EIO");
  close(fd);
  const std::string name = DosName(dir.Path("KAVP$$$.$01"));
  EXPECT_TRUE(HasLinesInOrder(result.out, {"Error: Error writing file \"" + name + "\"."}))
      << result.out << result.err;
  EXPECT_FALSE(PathExists(dir.Path(AlternateName(1))));
  EXPECT_EQ(ReadFileBytes(dir.Path("kavp$$$.$$$")), "another run's data");
}

TEST(RealFailures, CreateQuestionComesOnlyWhenEveryTemporaryNameIsHeld) {
  TempDir dir;
  WriteFileBytes(dir.Path("src.bin"), Noise(5000));
  std::vector<int> held;
  held.push_back(HoldLikeARun(dir.Path("kavp$$$.$$$"), "run 0"));
  // With the first name this makes 100 held files, which leaves the program no name to take.
  for (int number = 1; number <= 99; ++number) {
    held.push_back(HoldLikeARun(dir.Path(AlternateName(number)), "run " + std::to_string(number)));
  }
  for (const int fd : held) ASSERT_GE(fd, 0);

  const RunResult result = RunHere(dir.path(), {"p", "-ms", "src.bin"}, "q");
  for (const int fd : held) close(fd);
  // The question names the first temporary file, although all the alternates were refused as well.
  const std::string name = DosName(dir.Path("KAVP$$$.$$$"));
  EXPECT_TRUE(HasLinesInOrder(result.out,
                              {"Can't create file \"" + name + "\". Retry ? (Y)es/(Q)uit - Quit",
                               "Error: Can't create file \"" + name + "\"."}))
      << result.out;
  // The first and the last name stand for the whole row: neither may have been emptied or
  // overwritten in the search.
  EXPECT_EQ(ReadFileBytes(dir.Path("kavp$$$.$$$")), "run 0");
  EXPECT_EQ(ReadFileBytes(dir.Path(AlternateName(99))), "run 99");
  EXPECT_EQ(ReadFileBytes(dir.Path("src.bin")).size(), 5000u);
}

}  // namespace
}  // namespace kavsol::test
