// p and u interrupted at random moments on a nearly full disk: once the source has been cut
// the interrupt waits for the end of the run, so every run leaves the source or a complete
// result, never a cut source beside a partial one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr uint64_t kDiskBytes = 4u << 20;
constexpr size_t kFileBytes = 2800000;  // more than half of the disk: the run must cut
constexpr int kRuns = 50;
const std::string kNotice =
    "Message: The source is partly removed already: the run ends after finishing.";

std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed | 1u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

void Empty(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::filesystem::remove_all(entry.path());
  }
}

struct Tally {
  int stoppedBeforeCut = 0;  // ended by the signal, the source whole
  int heldToTheEnd = 0;      // the signal came after a cut: the run finished, then ended by it
  int finishedFirst = 0;     // the run was done before the signal came
  int lost = 0;
};

class InterruptedShortening : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedShortening, SourceOrCompleteResultSurvivesEveryInterrupt) {
  SmallTmpfs disk(kDiskBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const bool pack = std::string(GetParam()) == "p";
  const std::string source = pack ? "src.bin" : "src.sol";
  const std::string result = pack ? "src.sol" : "src.bin";
  const std::string original = Noise(kFileBytes, 0x9E3779B9u);
  std::string archive;
  if (!pack) {
    TempDir other;
    WriteFileBytes(other.Path("src.bin"), original);
    RunOptions make;
    make.cwd = other.path();
    ASSERT_EQ(test::Run({"a", "-ms", "src.bin"}, make).exitCode, 1);
    archive = ReadFileBytes(other.Path("src.sol"));
  }
  const std::string input = pack ? original : archive;
  RunOptions options;
  options.cwd = disk.path();

  // One run without interrupt: how long a run takes, and that it has to cut.
  WriteFileBytes(disk.Path(source), input);
  ASSERT_LT(disk.FreeBytes(), static_cast<int64_t>(kFileBytes));
  const auto start = std::chrono::steady_clock::now();
  const RunResult whole = test::Run({GetParam(), source}, options);
  const int64_t runMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(whole.exitCode, 1) << whole.out;
  ASSERT_FALSE(Exists(disk.Path(source)));

  std::mt19937 random(20261226u + (pack ? 0u : 1u));
  std::uniform_int_distribution<int> moment(0, static_cast<int>(runMs + runMs / 5 + 1));
  Tally tally;
  for (int run = 0; run < kRuns; ++run) {
    Empty(disk.path());
    WriteFileBytes(disk.Path(source), input);
    options.signalAfterMs = moment(random);
    const RunResult interrupted = test::Run({GetParam(), source}, options);
    ASSERT_FALSE(interrupted.timedOut);
    EXPECT_LE(Count(interrupted.out, kNotice), 1u) << interrupted.out;
    // Room again, as the user would make it, before looking at what is left.
    const bool sourceWhole = Exists(disk.Path(source)) && ReadFileBytes(disk.Path(source)) == input;
    bool resultWhole = false;
    if (Exists(disk.Path(result))) {
      if (pack) {
        TempDir check;
        WriteFileBytes(check.Path("src.sol"), ReadFileBytes(disk.Path(result)));
        RunOptions x;
        x.cwd = check.path();
        (void)test::Run({"x", "src.sol"}, x);
        resultWhole = Exists(check.Path("src.bin")) && ReadFileBytes(check.Path("src.bin")) == original;
      } else {
        resultWhole = ReadFileBytes(disk.Path(result)) == original;
      }
    }
    if (interrupted.signal == SIGINT && sourceWhole && !Exists(disk.Path(result))) {
      ++tally.stoppedBeforeCut;
      EXPECT_FALSE(Exists(disk.Path("kavp$$$.$$$"))) << "run " << run;
    } else if (interrupted.signal == SIGINT && resultWhole && !Exists(disk.Path(source))) {
      ++tally.heldToTheEnd;
      EXPECT_EQ(Count(interrupted.out, kNotice), 1u) << interrupted.out;
    } else if (interrupted.exitCode == 1 && resultWhole && !Exists(disk.Path(source))) {
      ++tally.finishedFirst;
    } else {
      ++tally.lost;
      ADD_FAILURE() << GetParam() << " run " << run << " at " << options.signalAfterMs
                    << " ms: neither the source nor a complete result\n" << interrupted.out;
    }
  }
  std::cout << GetParam() << ": " << kRuns << " interrupted runs (a run takes " << runMs
            << " ms): " << tally.stoppedBeforeCut << " stopped before any cut, "
            << tally.heldToTheEnd << " held to the end, " << tally.finishedFirst
            << " finished before the signal, " << tally.lost << " lost\n";
  EXPECT_EQ(tally.lost, 0);
  EXPECT_GT(tally.heldToTheEnd, 0);  // some interrupts did come after a cut
}

INSTANTIATE_TEST_SUITE_P(PackAndUnpack, InterruptedShortening, ::testing::Values("p", "u"));

}  // namespace
}  // namespace kavsol::test
