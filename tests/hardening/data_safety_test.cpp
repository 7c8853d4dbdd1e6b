// No run loses, cuts or replaces data it was not asked to, and no run calls a bad archive
// good: the real binary on real files, links, small disks, injected failures and a second
// process that changes files while a run works on them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_header.h"
#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

std::string Text(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return text;
}

bool StraceMayInject() {
  static const bool usable = [] {
    RunOptions options;
    options.timeoutMs = 20000;
    return RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                       "inject=fsync:delay_enter=1000", "true"},
                      options)
               .exitCode == 0;
  }();
  return usable;
}

RunResult RunHere(const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& keys = "") {
  RunOptions options;
  options.cwd = cwd;
  options.input = keys;
  return Run(args, options);
}

// Runs under strace with `inject` on the system calls that touch `path`.
RunResult RunInjected(const std::string& cwd, const std::vector<std::string>& args,
                      const std::string& path, const std::string& inject,
                      const std::string& keys = "") {
  RunOptions options;
  options.cwd = cwd;
  options.input = keys;
  options.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e",
                    "inject=" + inject};
  options.env = TracedEnvironment();
  return Run(args, options);
}

int64_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Waits (up to 30 s) until `path` holds exactly `size` bytes; false on timeout.
bool WaitForSize(const std::string& path, int64_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (SizeOf(path) == size) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// "Write a new file, rename it over the old one", as editors save.
void SaveOver(const std::string& path, const std::string& bytes) {
  const std::string fresh = path + ".new";
  WriteFileBytes(fresh, bytes);
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

std::string Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos ? "" : "missing: " + needle;
}

// ---- 1. Shortening cuts only the file the user named, alone, on the output's disk --------

constexpr uint64_t kDiskBytes = 1024 * 1024;
constexpr size_t kBigFile = 700000;  // more than half of the disk

TEST(ShorteningTargets, ALinkToAFileOnAnotherDiskIsNeverCut) {
  SmallTmpfs disk(kDiskBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  TempDir elsewhere;
  const std::string bytes = NoiseData(kBigFile);
  WriteFileBytes(elsewhere.Path("big.bin"), bytes);
  // The disk is filled so that the archive does not fit: only cutting could make room, and
  // cutting a file on another disk makes none.
  WriteFileBytes(disk.Path("filler"), std::string(500000, 'f'));
  ASSERT_EQ(symlink(elsewhere.Path("big.bin").c_str(), disk.Path("src.bin").c_str()), 0);

  const RunResult run = RunHere(disk.path(), {"p", "-ms", "src.bin"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "Insufficient disk space ! Retry ?"), "") << run.out;
  EXPECT_TRUE(ReadFileBytes(elsewhere.Path("big.bin")) == bytes) << "the link's target was cut";
  EXPECT_TRUE(std::filesystem::is_symlink(disk.Path("src.bin")));
  EXPECT_FALSE(PathExists(disk.Path("kavp$$$.$$$")));
}

TEST(ShorteningTargets, AFileWithASecondNameIsNeverCut) {
  SmallTmpfs disk(kDiskBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string bytes = NoiseData(kBigFile);
  WriteFileBytes(disk.Path("src.bin"), bytes);
  ASSERT_EQ(link(disk.Path("src.bin").c_str(), disk.Path("other.bin").c_str()), 0);

  const RunResult run = RunHere(disk.path(), {"p", "-ms", "src.bin"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "Insufficient disk space ! Retry ?"), "") << run.out;
  EXPECT_TRUE(ReadFileBytes(disk.Path("other.bin")) == bytes) << "the second name holds cut data";
  EXPECT_TRUE(ReadFileBytes(disk.Path("src.bin")) == bytes);
}

// ---- 6. From the first cut on, the temporary file holds bytes found nowhere else ---------

TEST(ShorteningTargets, AWriteErrorAfterTheCutKeepsTheTemporaryFile) {
  SmallTmpfs disk(kDiskBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  const std::string bytes = NoiseData(kBigFile);
  WriteFileBytes(disk.Path("src.bin"), bytes);
  // About four blocks fit before the first cut; the ninth write comes after it.
  const RunResult run = RunInjected(disk.path(), {"p", "-ms", "src.bin"},
                                    disk.Path("kavp$$$.$$$"), "write:error=EIO:when=9");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "Error: Error writing file \"" + DosName(disk.Path("kavp$$$.$$$")) +
                                  "\"."),
            "")
      << run.out;
  EXPECT_EQ(Contains(run.out, "was shortened; the part cut off it is in \"" +
                                  DosName(disk.Path("kavp$$$.$$$")) + "\"."),
            "")
      << run.out;
  ASSERT_TRUE(PathExists(disk.Path("kavp$$$.$$$"))) << run.out;
  ASSERT_TRUE(PathExists(disk.Path("src.bin"))) << run.out;
  // Every byte is in one of the two: the stored bytes from the front, the source the rest.
  const std::string kept = ReadFileBytes(disk.Path("kavp$$$.$$$")).substr(kHeaderSize);
  const std::string rest = ReadFileBytes(disk.Path("src.bin"));
  ASSERT_LT(rest.size(), bytes.size()) << "no cut happened; the test proves nothing";
  EXPECT_TRUE(kept == bytes.substr(0, kept.size()));
  EXPECT_TRUE(rest == bytes.substr(bytes.size() - rest.size()));
  EXPECT_LE(bytes.size() - rest.size(), kept.size()) << "bytes between the two were lost";
}

TEST(ShorteningTargets, QuitAtAReadErrorAfterTheCutSaysWhereTheCutBytesAre) {
  SmallTmpfs disk(kDiskBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  const std::string bytes = NoiseData(kBigFile);
  // The reads of the source include those of the cut itself (whose failure is a run-time
  // error); the first injected read that the reader's question gets, after a cut, is taken.
  for (int when = 11; when <= 30; ++when) {
    RemoveTree(disk.Path("src.sol"));
    RemoveTree(disk.Path("kavp$$$.$$$"));
    WriteFileBytes(disk.Path("src.bin"), bytes);
    const RunResult run =
        RunInjected(disk.path(), {"p", "-ms", "src.bin"}, disk.Path("src.bin"),
                    "read:error=EIO:when=" + std::to_string(when));
    if (run.out.find("Error: Can't read file ") == std::string::npos) continue;
    const std::string rest = ReadFileBytes(disk.Path("src.bin"));
    if (rest.size() == bytes.size()) continue;  // before the first cut
    SCOPED_TRACE(when);
    EXPECT_EQ(run.exitCode, 1);
    // The part written takes the archive's name (as after any Quit at a read error), and
    // the run says that it holds the cut bytes.
    EXPECT_EQ(Contains(run.out, "was shortened; the part cut off it is in \"" +
                                    DosName(disk.Path("src.sol")) + "\"."),
              "")
        << run.out;
    const std::string kept = ReadFileBytes(disk.Path("src.sol")).substr(kHeaderSize);
    EXPECT_TRUE(kept == bytes.substr(0, kept.size()));
    EXPECT_TRUE(rest == bytes.substr(bytes.size() - rest.size()));
    EXPECT_LE(bytes.size() - rest.size(), kept.size()) << "bytes between the two were lost";
    return;
  }
  FAIL() << "no injected read came after a cut";
}

// ---- 2. p and u delete the file they read, not whatever has the name now -----------------

TEST(DeletionChecks, AnEditorsSaveDuringPackIsKept) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  TempDir dir;
  const std::string original = Text(3000);
  WriteFileBytes(dir.Path("src.txt"), original);
  const std::string saved = "the user's new text\n";
  // The output's flush to the disk waits three seconds; the save comes in that time.
  std::thread editor([&] {
    if (WaitForSize(dir.Path("kavp$$$.$$$"), kHeaderSize + static_cast<int64_t>(original.size()))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SaveOver(dir.Path("src.txt"), saved);
    }
  });
  const RunResult run = RunInjected(dir.path(), {"p", "-ms", "src.txt"}, dir.Path("kavp$$$.$$$"),
                                    "fsync:delay_enter=3000000:when=1");
  editor.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "is no longer the file that was read: it is not deleted."), "")
      << run.out;
  ASSERT_TRUE(PathExists(dir.Path("src.txt"))) << "the saved file was deleted\n" << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), saved);
  EXPECT_TRUE(PathExists(dir.Path("src.sol")));
}

TEST(DeletionChecks, AFileWrittenAfterItWasReadIsKept) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  TempDir dir;
  const std::string original = Text(3000);
  WriteFileBytes(dir.Path("src.txt"), original);
  const std::string more = "a line the user added meanwhile\n";
  // The same file, under the same name, written after the run has read it.
  std::thread writer([&] {
    if (WaitForSize(dir.Path("kavp$$$.$$$"), kHeaderSize + static_cast<int64_t>(original.size()))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      FILE* file = std::fopen(dir.Path("src.txt").c_str(), "a");
      ASSERT_NE(file, nullptr);
      std::fputs(more.c_str(), file);
      std::fclose(file);
    }
  });
  const RunResult run = RunInjected(dir.path(), {"p", "-ms", "src.txt"}, dir.Path("kavp$$$.$$$"),
                                    "fsync:delay_enter=3000000:when=1");
  writer.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "is no longer the file that was read: it is not deleted."), "")
      << run.out;
  ASSERT_TRUE(PathExists(dir.Path("src.txt"))) << "the written file was deleted\n" << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), original + more);
}

TEST(DeletionChecks, AnArchiveRenamedIntoPlaceDuringUpdateIsKept) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  TempDir dir;
  const std::string original = Text(3000);
  WriteFileBytes(dir.Path("src.txt"), original);
  ASSERT_EQ(RunHere(dir.path(), {"a", "src.txt"}).exitCode, 1);
  ASSERT_EQ(RunHere(dir.path(), {"a", "-ms", "src.txt", "other.sol"}).exitCode, 1);
  const std::string other = ReadFileBytes(dir.Path("other.sol"));
  RemoveTree(dir.Path("src.txt"));
  std::thread mover([&] {
    if (WaitForSize(dir.Path("kavp$$$.$$$"), static_cast<int64_t>(original.size()))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_EQ(std::rename(dir.Path("other.sol").c_str(), dir.Path("src.sol").c_str()), 0);
    }
  });
  const RunResult run = RunInjected(dir.path(), {"u", "src.sol"}, dir.Path("kavp$$$.$$$"),
                                    "fsync:delay_enter=3000000:when=1");
  mover.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, ": Ok"), "") << run.out;
  EXPECT_EQ(Contains(run.out, "is no longer the file that was read: it is not deleted."), "")
      << run.out;
  ASSERT_TRUE(PathExists(dir.Path("src.sol"))) << "the other archive was deleted\n" << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.sol")), other);
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), original);
}

// ---- 3. A source that changes while it is read gives no archive --------------------------

class ChangedInPlace : public ::testing::TestWithParam<std::string> {};

TEST_P(ChangedInPlace, GivesNoArchiveAndKeepsTheSource) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  TempDir dir;
  const std::string source = dir.Path("src.txt");
  const std::string first = Text(2000);
  WriteFileBytes(source, first);
  // The read that finds the end of the file waits; meanwhile the file is rewritten in place
  // with as many bytes (a size check alone does not see it).
  std::string changed = first;
  for (size_t i = 0; i < changed.size(); i += 97) changed[i] = '#';
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    FILE* file = std::fopen(source.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(changed.data(), 1, changed.size(), file), changed.size());
    std::fclose(file);
  });
  const RunResult run = RunInjected(dir.path(), {"p", "-m" + GetParam(), "src.txt"}, source,
                                    "read:delay_enter=1500000:when=2");
  writer.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "changed while it was read: no archive is made."), "") << run.out;
  ASSERT_TRUE(PathExists(source)) << run.out;
  EXPECT_EQ(ReadFileBytes(source), changed);
  EXPECT_FALSE(PathExists(dir.Path("src.sol"))) << run.out;
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$"))) << run.out;
}

INSTANTIATE_TEST_SUITE_P(OnePassAndTwoPassMethods, ChangedInPlace,
                         ::testing::Values("s", "a", "h", "b"),
                         [](const ::testing::TestParamInfo<std::string>& method) {
                           return "method_" + method.param;
                         });

TEST(ChangingSource, AFileWhoseBytesDoNotMatchItsSizeGivesNoArchive) {
  TempDir dir;
  // A file of /proc says it is empty and yet has bytes.
  const RunResult run = RunHere(dir.path(), {"a", "/proc/self/status", "status.sol"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "changed while it was read: no archive is made."), "") << run.out;
  EXPECT_FALSE(PathExists(dir.Path("status.sol"))) << run.out;
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$"))) << run.out;
}

// ---- 4. No archive beyond what the program itself can open -------------------------------

TEST(OutputLimit, AStoredArchivePastTheLargestSizeIsNotMadeAndTheSourceStays) {
  TempDir dir;
  const std::string source = dir.Path("huge.bin");
  const int64_t size = 2147483620;  // fits, but its stored archive would not
  {
    FILE* file = std::fopen(source.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  ASSERT_EQ(truncate(source.c_str(), size), 0);  // sparse: no data written
  const RunResult run = RunHere(dir.path(), {"p", "-ms", "huge.bin"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "would pass 2147483647 bytes: too large to process !"), "")
      << run.out;
  EXPECT_EQ(SizeOf(source), size);
  EXPECT_FALSE(PathExists(dir.Path("huge.sol")));
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$")));
}

// ---- 5. A failed flush or close never leads to a deletion --------------------------------

struct FlushFailure {
  const char* name;
  const char* command;
  const char* target;  // "temp", "archive" or "directory": what the failure is injected on
  const char* inject;
  const char* report;  // the start of the report line
};

void PrintTo(const FlushFailure& c, std::ostream* out) { *out << c.name; }

class FailedFlush : public ::testing::TestWithParam<FlushFailure> {};

TEST_P(FailedFlush, KeepsBothFiles) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  const FlushFailure& c = GetParam();
  TempDir dir;
  const std::string original = Text(3000);
  WriteFileBytes(dir.Path("src.txt"), original);
  std::string input = "src.txt";
  std::string output = "src.sol";
  if (std::string(c.command) == "u") {
    ASSERT_EQ(RunHere(dir.path(), {"a", "src.txt"}).exitCode, 1);
    RemoveTree(dir.Path("src.txt"));
    input = "src.sol";
    output = "src.txt";
  }
  const std::string inputBytes = ReadFileBytes(dir.Path(input));
  const std::string target = std::string(c.target) == "temp"      ? dir.Path("kavp$$$.$$$")
                             : std::string(c.target) == "archive" ? dir.Path(output)
                                                                  : dir.path();
  const RunResult run = RunInjected(dir.path(), {c.command, input}, target, c.inject);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, c.report), "") << run.out;
  ASSERT_TRUE(PathExists(dir.Path(input))) << "the input was deleted\n" << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path(input)), inputBytes);
  EXPECT_TRUE(PathExists(dir.Path(output)) || PathExists(dir.Path("kavp$$$.$$$"))) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    FsyncAndClose, FailedFlush,
    ::testing::Values(
        FlushFailure{"pack_file_sync", "p", "temp", "fsync,fdatasync:error=EIO",
                     "Error: Error writing file "},
        FlushFailure{"pack_directory_sync", "p", "directory", "fsync,fdatasync:error=EIO",
                     "Error: Error writing file "},
        FlushFailure{"pack_close", "p", "archive", "close:error=EIO", "Error: Can't close file "},
        FlushFailure{"update_file_sync", "u", "temp", "fsync,fdatasync:error=EIO",
                     "Error: Error writing file "},
        FlushFailure{"update_close", "u", "archive", "close:error=EIO",
                     "Error: Can't close file "}),
    [](const ::testing::TestParamInfo<FlushFailure>& c) { return std::string(c.param.name); });

// ---- 7, 8, 9. Restoring over an existing file ---------------------------------------------

// An archive of `bytes` named src.txt made with `method`, in `dir`.
std::string MakeArchive(const TempDir& dir, const std::string& bytes, const std::string& method) {
  WriteFileBytes(dir.Path("src.txt"), bytes);
  EXPECT_EQ(RunHere(dir.path(), {"a", "-m" + method, "src.txt"}).exitCode, 1);
  RemoveTree(dir.Path("src.txt"));
  return ReadFileBytes(dir.Path("src.sol"));
}

uint32_t GetLittleEndian(const uint8_t* bytes, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void PutLittleEndian(uint8_t* bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rewrites a header field at `offset` and the check byte to match, as a careful forger
// (or a bit flip with a lucky check) would.
std::string WithHeaderField(std::string archive, size_t offset, uint32_t value, int width) {
  PutLittleEndian(reinterpret_cast<uint8_t*>(&archive[offset]), value, width);
  const auto* h = reinterpret_cast<const uint8_t*>(archive.data());
  const auto field = [&](size_t at, int n) { return GetLittleEndian(h + at, n); };
  archive[5] = static_cast<char>(HeaderCheck(
      field(6, 4), field(10, 4), static_cast<uint16_t>(field(14, 2)),
      static_cast<uint16_t>(field(16, 2)), static_cast<int32_t>(field(18, 4)),
      static_cast<int32_t>(field(22, 4)), field(26, 4), h[30], archive.substr(31, 12)));
  return archive;
}

TEST(RestoringOver, ADamagedArchiveNeverReplacesAGoodFile) {
  TempDir dir;
  std::string archive = MakeArchive(dir, Text(3000), "b");
  archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x10);
  WriteFileBytes(dir.Path("src.sol"), archive);
  const std::string good = "the good file\n";
  WriteFileBytes(dir.Path("src.txt"), good);

  const RunResult run = RunHere(dir.path(), {"x", "src.sol"}, "y");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "Bad"), "") << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), good) << run.out;
  EXPECT_EQ(Contains(run.out, "Message: File \"" + DosName(dir.Path("src.txt")) +
                                  "\" is kept as it was; the restored data are in \"" +
                                  DosName(dir.Path("kavp$$$.$$$")) + "\"."),
            "")
      << run.out;
  EXPECT_TRUE(PathExists(dir.Path("kavp$$$.$$$")));
}

TEST(RestoringOver, ADamagedArchiveWithNoFileInTheWayIsRestoredAsBefore) {
  TempDir dir;
  std::string archive = MakeArchive(dir, Text(3000), "b");
  archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x10);
  WriteFileBytes(dir.Path("src.sol"), archive);
  const RunResult run = RunHere(dir.path(), {"x", "src.sol"});
  EXPECT_EQ(Contains(run.out, "Bad"), "") << run.out;
  EXPECT_TRUE(PathExists(dir.Path("src.txt")));
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$")));
  EXPECT_EQ(run.out.find("the restored data are in"), std::string::npos) << run.out;
}

TEST(RestoringOver, AFailedRenameLeavesTheOldFileInPlace) {
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not inject here";
  TempDir dir;
  const std::string bytes = Text(3000);
  MakeArchive(dir, bytes, "b");
  const std::string old = "the old file\n";
  WriteFileBytes(dir.Path("src.txt"), old);
  const RunResult run = RunInjected(dir.path(), {"x", "src.sol"}, dir.Path("kavp$$$.$$$"),
                                    "rename,renameat,renameat2:error=EXDEV", "y");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contains(run.out, "Error: Can't rename file "), "") << run.out;
  ASSERT_TRUE(PathExists(dir.Path("src.txt"))) << "neither file is left\n" << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), old);
}

TEST(RestoringOver, ReplacingIsOneRenameOverTheOldFile) {
  TempDir dir;
  const std::string bytes = Text(3000);
  MakeArchive(dir, bytes, "b");
  WriteFileBytes(dir.Path("src.txt"), "old");
  RunOptions options;
  options.cwd = dir.path();
  options.input = "y";
  options.prefix = {"strace", "-f", "-qq", "-o", dir.Path("trace"), "-e",
                    "trace=unlink,unlinkat,rename,renameat,renameat2"};
  options.env = TracedEnvironment();
  if (!StraceMayInject()) GTEST_SKIP() << "strace is missing or may not trace here";
  const RunResult run = test::Run({"x", "src.sol"}, options);
  EXPECT_EQ(Contains(run.out, ": Ok"), "") << run.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("src.txt")), bytes);
  const std::string trace = ReadFileBytes(dir.Path("trace"));
  EXPECT_EQ(trace.find("src.txt\", "), std::string::npos) << "src.txt was deleted first:\n"
                                                           << trace;
  EXPECT_EQ(trace.find("unlink(\"" + dir.Path("src.txt")), std::string::npos) << trace;
}

// Every method compares the restored size with the header's, and a stored archive's two
// checksums with each other.
class RestoredSize : public ::testing::TestWithParam<std::string> {};

TEST_P(RestoredSize, ThatDiffersFromTheHeaderIsBad) {
  TempDir dir;
  const std::string bytes = Text(3000);
  const std::string archive = MakeArchive(dir, bytes, GetParam());
  for (const uint32_t size : {2u, static_cast<uint32_t>(bytes.size() - 1),
                              static_cast<uint32_t>(bytes.size() + 1)}) {
    SCOPED_TRACE(size);
    WriteFileBytes(dir.Path("src.sol"), WithHeaderField(archive, 22, size, 4));
    const RunResult run = RunHere(dir.path(), {"x", "src.sol"}, "y");
    EXPECT_EQ(Contains(run.out, "Bad"), "") << run.out;
    EXPECT_EQ(run.out.find(": Ok"), std::string::npos) << run.out;
    // Nothing past the header's size reaches the disk.
    EXPECT_LE(SizeOf(dir.Path("src.txt")), static_cast<int64_t>(size));
    RemoveTree(dir.Path("src.txt"));
    RemoveTree(dir.Path("kavp$$$.$$$"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfMethod, RestoredSize, ::testing::Values("s", "h", "a", "b"),
                         [](const ::testing::TestParamInfo<std::string>& method) {
                           return "method_" + method.param;
                         });

TEST(RestoredSize, AStoredArchiveWithAWrongInternalChecksumIsBad) {
  TempDir dir;
  const std::string archive = MakeArchive(dir, Text(3000), "s");
  const uint32_t internal =
      GetLittleEndian(reinterpret_cast<const uint8_t*>(archive.data()) + 10, 4);
  WriteFileBytes(dir.Path("src.sol"), WithHeaderField(archive, 10, internal ^ 1, 4));
  const RunResult run = RunHere(dir.path(), {"x", "src.sol"});
  EXPECT_EQ(Contains(run.out, "Bad"), "") << run.out;
  EXPECT_EQ(run.out.find(": Ok"), std::string::npos) << run.out;
}

// ---- 10. x never overwrites the archive it reads -------------------------------------------

TEST(RestoringOver, AnArchiveThatNamesItselfIsNotRestoredOverItself) {
  TempDir dir;
  WriteFileBytes(dir.Path("foo.sol"), Text(3000));
  ASSERT_EQ(RunHere(dir.path(), {"a", "foo.sol", "arch.sol"}).exitCode, 1);
  TempDir other;
  const std::string archive = ReadFileBytes(dir.Path("arch.sol"));
  WriteFileBytes(other.Path("foo.sol"), archive);
  const RunResult run = RunHere(other.path(), {"x", "foo.sol"}, "y");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Contains(run.out, "Error: File \"" + DosName(other.Path("foo.sol")) +
                                  "\" can't be both the archive and the restored file !"),
            "")
      << run.out;
  EXPECT_EQ(ReadFileBytes(other.Path("foo.sol")), archive);
  EXPECT_EQ(run.out.find("already exist"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kavsol::test
