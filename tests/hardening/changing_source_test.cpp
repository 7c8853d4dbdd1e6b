// A source that grows while p reads it is not the file its archive describes (the header
// holds the size found at the start, a second pass reads other bytes than the first): the
// real binary keeps it, makes no archive and says so, for every kind of method.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "hardening_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

bool StraceCanDelay() {
  static const bool usable = [] {
    RunOptions options;
    options.timeoutMs = 20000;
    return RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                       "inject=read:delay_enter=1000", "true"},
                      options)
               .exitCode == 0;
  }();
  return usable;
}

// True once some process holds `path` open.
bool SomeoneHasOpen(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::error_code fdError;
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      if (fs::read_symlink(fd.path(), linkError) == path) return true;
    }
  }
  return false;
}

class ChangingSource : public ::testing::TestWithParam<std::string> {};

TEST_P(ChangingSource, ThatGrowsWhileItIsPackedIsKept) {
  if (!StraceCanDelay()) GTEST_SKIP() << "strace is missing or may not delay system calls here";
  TempDir dir;
  const std::string source = dir.Path("src.txt");
  std::string first;
  for (int i = 0; i < 2000; ++i) first += std::to_string(i) + "\n";
  WriteFileBytes(source, first);

  // The first read of the source waits a second; while it waits (the file is open, so it has
  // been found and its size taken) the file grows.
  ChildOptions options;
  options.cwd = dir.path();
  options.prefix = {"strace", "-f",        "-qq",
                    "-o",     "/dev/null", "-P",
                    source,   "-e",        "inject=read:delay_enter=1000000:when=1"};
  options.asanOptions = "detect_leaks=0";
  std::string grown = first;
  std::thread grow([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!SomeoneHasOpen(source) && std::chrono::steady_clock::now() < deadline) usleep(2000);
    const std::string more = "appended while the file was read\n";
    std::ofstream(source, std::ios::app) << more;
    grown += more;
  });
  const ChildRun run = RunChild({"p", "-m" + GetParam(), "src.txt"}, options);
  grow.join();

  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("Error: File \"" + std::string("C:") + "\\"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("changed while it was read: no archive is made."), std::string::npos)
      << run.out;
  ASSERT_TRUE(PathExists(source)) << "the changed source was deleted\n" << run.out;
  EXPECT_EQ(ReadFileBytes(source), grown);
  // No archive claims to hold a file it does not, and nothing is left under the temporary
  // name.
  EXPECT_FALSE(PathExists(dir.Path("src.sol"))) << run.out;
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$$$"))) << run.out;
}

INSTANTIATE_TEST_SUITE_P(OneMethodOfEachKind, ChangingSource,
                         ::testing::Values("s", "h", "a", "b", "m2"),
                         [](const ::testing::TestParamInfo<std::string>& method) {
                           return "method_" + method.param;
                         });

}  // namespace
}  // namespace kavsol::test
