// Source shortening for real, on a small tmpfs: p and u of files larger than half the free
// space, the archive in another directory, and a shortened source that stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

// Runs the real program on a tmpfs too small for the source and its archive together, so that a
// run can finish only by cutting the input as it reads. The fixture writes the source and checks
// that space is short before a test body starts; the bodies then run a command in that directory
// and judge it by its output, the files left and a round trip in a separate directory. The exit
// code alone settles little: 1 is expected both after a success and after a run given up at the
// disk-space prompt.
constexpr uint64_t kDiskBytes = 1024 * 1024;
constexpr size_t kFileBytes = 700000;  // more than half of the disk, which cannot hold two

// A xorshift generator with a fixed nonzero seed, so each run gets the same bytes. They hardly
// compress: a compressible source would give an archive that fits beside it, and no cut would be
// needed.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 0x2545F491u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// `keys` answers the program's prompts, and `prefix` is a command that wraps it, such as strace.
// The environment is replaced only when there is a prefix.
RunResult RunHere(const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& keys = "", const std::vector<std::string>& prefix = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.input = keys;
  options.prefix = prefix;
  if (!prefix.empty()) options.env = TracedEnvironment();
  return Run(args, options);
}

// The nanoseconds stay zero, so the whole seconds read by TimeOf compare exactly. A failed ASSERT
// here leaves only this helper, not the calling test.
void SetTime(const std::string& path, time_t when) {
  struct timespec times[2] = {};
  times[0].tv_sec = when;
  times[1].tv_sec = when;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives 0 when stat fails, so a missing file can't pass for one with a nonzero expected time.
time_t TimeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

class RealShortening : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running.
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << disk_.reason();
    WriteFileBytes(disk_.Path("src.bin"), bytes_);
    ASSERT_LT(disk_.FreeBytes(), static_cast<int64_t>(kFileBytes)) << "the disk must be too small";
  }
  // The archive restored elsewhere equals the original.
  void ExpectRoundTrip(const std::string& archive) {
    // The small disk has no room for a restored copy. Working on a copy of the archive also leaves
    // the one on the disk for a later u.
    TempDir other;
    WriteFileBytes(other.Path("src.sol"), ReadFileBytes(archive));
    const RunResult restored = RunHere(other.path(), {"x", "src.sol"});
    EXPECT_NE(restored.out.find(": Ok"), std::string::npos) << restored.out;
    EXPECT_EQ(ReadFileBytes(other.Path("src.bin")), bytes_);
  }
  SmallTmpfs disk_{kDiskBytes};
  const std::string bytes_ = Noise(kFileBytes);
};

TEST_F(RealShortening, PackInTheSameDirectorySucceeds) {
  const RunResult result = RunHere(disk_.path(), {"p", "-ms", "src.bin"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
  // No prompt means that the space never ran out, not even for a moment.
  EXPECT_EQ(result.out.find("Retry"), std::string::npos) << result.out;
  EXPECT_FALSE(PathExists(disk_.Path("src.bin")));
  EXPECT_FALSE(PathExists(disk_.Path("kavp$$$.$$$")));
  ExpectRoundTrip(disk_.Path("src.sol"));
}

TEST_F(RealShortening, UpdateInTheSameDirectorySucceeds) {
  TempDir elsewhere;
  WriteFileBytes(elsewhere.Path("src.bin"), bytes_);
  ASSERT_EQ(RunHere(elsewhere.path(), {"a", "-ms", "src.bin"}).exitCode, 1);
  // The source has to go first: it and the archive don't fit together.
  RemoveTree(disk_.Path("src.bin"));
  WriteFileBytes(disk_.Path("src.sol"), ReadFileBytes(elsewhere.Path("src.sol")));
  ASSERT_LT(disk_.FreeBytes(), static_cast<int64_t>(kFileBytes));

  const RunResult result = RunHere(disk_.path(), {"u", "src.sol"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find(": Ok"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Retry"), std::string::npos) << result.out;
  EXPECT_FALSE(PathExists(disk_.Path("src.sol")));
  EXPECT_EQ(ReadFileBytes(disk_.Path("src.bin")), bytes_);
}

// Every method that compresses reads its source through the shortened file: the two-pass
// methods go back to the start after their analysis, the LZ coder probes ahead and goes
// back, and the mode switches re-read the look-ahead. Each must still see every byte.
class ShorteningWithEveryMethod : public RealShortening,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(ShorteningWithEveryMethod, PackAndUpdateInTheSameDirectoryRoundTrip) {
  const std::string method = std::string("-m") + GetParam();
  const RunResult packed = RunHere(disk_.path(), {"p", method, "src.bin"});
  EXPECT_EQ(packed.exitCode, 1);
  EXPECT_EQ(packed.out.find("Error"), std::string::npos) << packed.out;
  EXPECT_EQ(packed.out.find("Retry"), std::string::npos) << packed.out;
  EXPECT_FALSE(PathExists(disk_.Path("src.bin")));
  // Checked before u, which removes the archive.
  ExpectRoundTrip(disk_.Path("src.sol"));

  const RunResult unpacked = RunHere(disk_.path(), {"u", "src.sol"});
  EXPECT_NE(unpacked.out.find(": Ok"), std::string::npos) << unpacked.out;
  EXPECT_EQ(unpacked.out.find("Retry"), std::string::npos) << unpacked.out;
  EXPECT_FALSE(PathExists(disk_.Path("src.sol")));
  EXPECT_EQ(ReadFileBytes(disk_.Path("src.bin")), bytes_);
}

INSTANTIATE_TEST_SUITE_P(Methods, ShorteningWithEveryMethod,
                         ::testing::Values("h", "a", "f", "b", "m", "m1"),
                         [](const auto& method) { return std::string(method.param); });

TEST_F(RealShortening, ArchiveInAnotherDirectoryNeverCutsTheSource) {
  // On the same tmpfs, so the free space is equally short and only the directory differs.
  ASSERT_EQ(mkdir(disk_.Path("other").c_str(), 0755), 0);
  const RunResult result = RunHere(disk_.path(), {"p", "-ms", "src.bin", "other/src.sol"}, "q");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Insufficient disk space ! Retry ? (Y)es/(Q)uit - Quit"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Error: Insufficient disk space !"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(disk_.Path("src.bin")), bytes_);
  EXPECT_FALSE(PathExists(disk_.Path("other/kavp$$$.$$$")));
  EXPECT_FALSE(PathExists(disk_.Path("other/src.sol")));
}

TEST_F(RealShortening, AShortenedSourceThatStaysGetsItsTimeStampBack) {
  RunOptions probe;
  if (RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, probe).exitCode != 0) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  // Far in the past, so a time left by the cutting would differ from it.
  const time_t when = 946684800;  // 2000-01-01
  SetTime(disk_.Path("src.bin"), when);
  // The deletion at the end fails, so the shortened source is still there to look at.
  const RunResult result =
      RunHere(disk_.path(), {"p", "-ms", "src.bin"}, "",
              {"strace", "-f", "-qq", "-o", "/dev/null", "-P", disk_.Path("src.bin"), "-e",
               "inject=unlink,unlinkat:error=EACCES"});
  // Shows that the injected failure was hit; -P limits it to calls on src.bin, so other deletions
  // still work.
  EXPECT_NE(result.out.find("Error: Can't delete file"), std::string::npos) << result.out;
  const std::string left = ReadFileBytes(disk_.Path("src.bin"));
  EXPECT_LT(left.size(), bytes_.size());  // it was cut
  // With 200,000 bytes left, for example, they must equal the original from offset 500,000 on.
  EXPECT_EQ(left, bytes_.substr(bytes_.size() - left.size()));  // from the front
  EXPECT_EQ(TimeOf(disk_.Path("src.bin")), when);
  ExpectRoundTrip(disk_.Path("src.sol"));
}

}  // namespace
}  // namespace kavsol::test
