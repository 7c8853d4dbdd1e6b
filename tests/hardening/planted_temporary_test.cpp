// A temporary file planted by another user in a directory everyone may write to (mode 1777):
// the run never writes into it. It is removed and a file of the run's own made, readable by
// its owner only; where it cannot be removed (another user's file in a sticky directory),
// the run takes the next temporary name and leaves the planted file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr uid_t kNobody = 65534;
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
constexpr char kPlanted[] = "planted by another user\n";

std::string Secret() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "secret line " + std::to_string(i * 31 % 977) + "\n";
  return text;
}

// A directory of mode 1777 below a directory nobody may pass; skips when the test cannot
// run as root with setpriv, or nobody cannot start the binary there.
class PlantedTemporaryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
    shared_ = root_.Path("shared");
    ASSERT_EQ(mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    std::vector<std::string> probe = kAsNobody;
    probe.push_back(KavsolBinary());
    RunOptions options;
    options.cwd = shared_;
    if (RunCommand(probe, options).exitCode != 0) {
      GTEST_SKIP() << "nobody cannot start " << KavsolBinary() << " in " << shared_;
    }
  }

  // Plants the temporary name as `owner`'s file with `mode`.
  void Plant(uid_t owner, mode_t mode) {
    planted_ = shared_ + "/kavp$$$.$$$";
    WriteFileBytes(planted_, kPlanted);
    ASSERT_EQ(chown(planted_.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(planted_.c_str(), mode), 0);
  }

  static struct stat Stat(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }

  TempDir root_;
  std::string shared_;
  std::string planted_;
};

// Root packs a secret file where nobody has planted the temporary name, mode 0666, and
// keeps it open: nothing of the secret is ever readable through that descriptor, and the
// archive is root's own with the source's permissions.
TEST_F(PlantedTemporaryFile, IsNeverWrittenByARootRun) {
  Plant(kNobody, 0666);
  const std::string source = shared_ + "/secret.txt";
  WriteFileBytes(source, Secret());
  ASSERT_EQ(chmod(source.c_str(), 0600), 0);
  const int held = open(planted_.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  RunOptions options;
  options.cwd = shared_;
  const RunResult run = kavsol::test::Run({"p", "secret.txt"}, options);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;

  std::string seen(1 << 16, '\0');
  const ssize_t got = pread(held, seen.data(), seen.size(), 0);
  close(held);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<size_t>(got));
  EXPECT_EQ(seen, kPlanted) << "the run wrote into the planted file";
  EXPECT_FALSE(PathExists(planted_)) << "the planted file was not removed";

  const std::string archive = shared_ + "/secret.sol";
  ASSERT_TRUE(PathExists(archive)) << run.out;
  const struct stat info = Stat(archive);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 1u);

  const RunResult restore = kavsol::test::Run({"u", "secret.sol"}, options);
  EXPECT_EQ(ReadFileBytes(source), Secret()) << restore.out;
}

// Nobody packs in the same directory where root's file has the temporary name: nobody may
// not remove it there, so the run takes KAVP$$$.$01 and leaves root's file alone, whether
// nobody may write it or not.
TEST_F(PlantedTemporaryFile, ThatCannotBeRemovedMakesTheRunTakeTheNextName) {
  for (const mode_t mode : {mode_t{0666}, mode_t{0644}, mode_t{0600}}) {
    SCOPED_TRACE(mode);
    Plant(0, mode);
    const std::string source = shared_ + "/mine.txt";
    WriteFileBytes(source, Secret());
    ASSERT_EQ(chown(source.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);

    RunOptions options;
    options.cwd = shared_;
    options.prefix = kAsNobody;
    const RunResult run = kavsol::test::Run({"p", "mine.txt"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;

    EXPECT_EQ(ReadFileBytes(planted_), kPlanted);
    EXPECT_EQ(Stat(planted_).st_uid, 0u);
    EXPECT_EQ(Stat(planted_).st_mode & 07777, mode);
    EXPECT_FALSE(PathExists(shared_ + "/kavp$$$.$01")) << "the temporary file was left";
    const std::string archive = shared_ + "/mine.sol";
    ASSERT_TRUE(PathExists(archive)) << run.out;
    EXPECT_EQ(Stat(archive).st_uid, kNobody);
    EXPECT_FALSE(PathExists(source));

    const RunResult restore = kavsol::test::Run({"u", "mine.sol"}, options);
    EXPECT_EQ(run.exitCode, 1) << restore.out;
    EXPECT_EQ(ReadFileBytes(source), Secret()) << restore.out;
    EXPECT_EQ(Stat(source).st_uid, kNobody);
    EXPECT_EQ(ReadFileBytes(planted_), kPlanted);
    ASSERT_EQ(unlink(source.c_str()), 0);
    ASSERT_EQ(unlink(planted_.c_str()), 0);
  }
}

}  // namespace
}  // namespace kavsol::test
