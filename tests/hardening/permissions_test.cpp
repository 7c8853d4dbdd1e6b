// Permissions of the files the binary makes, as the Unix compressors give them: an archive
// takes its source's permission bits, a restored file its archive's, whatever the umask; a
// read-only source's write bits stay off in the file restored from it. They are set on the
// open file before it takes its name, never on the name afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string SampleText() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "permission line " + std::to_string(i % 83) + "\n";
  return text;
}

// The binary with a umask of its own.
RunOptions WithUmask(const std::string& umask, const std::string& cwd) {
  RunOptions options;
  options.cwd = cwd;
  options.prefix = {"sh", "-c", "umask " + umask + " && exec \"$0\" \"$@\""};
  return options;
}

struct PermissionCase {
  mode_t source;
  mode_t archive;   // what a and p make of it
  mode_t restored;  // what x and u make of that archive
};

class Permissions : public ::testing::TestWithParam<std::string> {};

TEST_P(Permissions, FollowTheFileEachIsMadeFrom) {
  const std::string umask = GetParam();
  // The archive's own attributes are not read-only, so its owner may write it; the
  // restored file takes the source's read-only bit back from the archive's header.
  const std::vector<PermissionCase> cases = {
      {0644, 0644, 0644}, {0755, 0755, 0755}, {0444, 0644, 0444}, {0666, 0666, 0666},
      {0600, 0600, 0600}, {0640, 0640, 0640}, {04755, 0755, 0755},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE("source " + Octal(c.source) + ", umask " + umask);
    for (const char* pack : {"a", "p"}) {
      TempDir dir;
      const std::string source = dir.Path("data.txt");
      WriteFileBytes(source, SampleText());
      ASSERT_EQ(chmod(source.c_str(), c.source), 0);
      const RunResult packed = kavsol::test::Run({pack, "data.txt"}, WithUmask(umask, dir.path()));
      ASSERT_EQ(packed.exitCode, 1) << packed.out << packed.err;
      EXPECT_EQ(Octal(ModeOf(dir.Path("data.sol"))), Octal(c.archive)) << pack;

      const std::string unpack = std::string(pack) == "a" ? "x" : "u";
      if (unpack == "x") {
        ASSERT_EQ(std::remove(source.c_str()), 0);
      }
      const RunResult restored = kavsol::test::Run({unpack, "data.sol"}, WithUmask(umask, dir.path()));
      ASSERT_EQ(restored.exitCode, 1) << restored.out << restored.err;
      ASSERT_TRUE(PathExists(source)) << restored.out;
      EXPECT_EQ(Octal(ModeOf(source)), Octal(c.restored)) << unpack;
      EXPECT_EQ(ReadFileBytes(source), SampleText());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, Permissions, ::testing::Values("022", "077"),
                         [](const ::testing::TestParamInfo<std::string>& umask) {
                           return "umask_" + umask.param;
                         });

// The system calls of one run, by strace; "" when strace cannot run here.
std::string TracedCalls(const std::vector<std::string>& args, const std::string& cwd) {
  const std::string log = cwd + "/../trace.log";
  RunOptions options;
  options.cwd = cwd;
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  options.prefix = {"strace", "-f", "-qq", "-o", log, "-e",
                    "trace=chmod,fchmod,fchmodat,rename,renameat,renameat2"};
  const RunResult run = kavsol::test::Run(args, options);
  if (run.exitCode != 1 || !PathExists(log)) return "";
  return ReadFileBytes(log);
}

TEST(Permissions, AreSetOnTheOpenFileBeforeItTakesItsName) {
  TempDir root;
  const std::string dir = root.Path("work");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  WriteFileBytes(dir + "/data.txt", SampleText());
  ASSERT_EQ(chmod((dir + "/data.txt").c_str(), 0644), 0);
  const std::string calls = TracedCalls({"a", "data.txt"}, dir);
  if (calls.empty()) GTEST_SKIP() << "strace is missing or cannot trace here";
  const size_t chmodAt = calls.find("fchmod(");
  const size_t renameAt = calls.find("rename");
  ASSERT_NE(chmodAt, std::string::npos) << calls;
  ASSERT_NE(renameAt, std::string::npos) << calls;
  EXPECT_LT(chmodAt, renameAt) << calls;
  EXPECT_NE(calls.substr(chmodAt, renameAt - chmodAt).find("0644"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("fchmodat("), std::string::npos) << "a name was changed\n" << calls;
  EXPECT_EQ(calls.find("\nchmod("), std::string::npos) << "a name was changed\n" << calls;
  EXPECT_EQ(Octal(ModeOf(dir + "/data.sol")), "0644");
}

}  // namespace
}  // namespace kavsol::test
