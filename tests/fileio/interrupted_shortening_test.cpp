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
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

// More than half of the disk: the run must cut. u restores so fast that it gets more data,
// for a fair share of interrupts to come after its first cut.
constexpr uint64_t kDiskBytes = 4u << 20;
constexpr size_t kFileBytes = 2800000;
constexpr uint64_t kUnpackScale = 4;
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
  const bool pack = std::string(GetParam()) == "p";
  const uint64_t scale = pack ? 1 : kUnpackScale;
  SmallTmpfs disk(kDiskBytes * scale);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string source = pack ? "src.bin" : "src.sol";
  const std::string result = pack ? "src.sol" : "src.bin";
  const std::string original = Noise(kFileBytes * scale, 0x9E3779B9u);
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
  ASSERT_LT(disk.FreeBytes(), static_cast<int64_t>(original.size()));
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
    } else if (interrupted.signal == SIGINT && resultWhole && !Exists(disk.Path(source)) &&
               Count(interrupted.out, kNotice) == 1) {
      ++tally.heldToTheEnd;
    } else if (interrupted.signal == SIGINT && resultWhole && !Exists(disk.Path(source)) &&
               interrupted.out.find("\nTime: ") != std::string::npos) {
      // The signal came after the run had done its work and written its time line, while
      // it was ending: nothing was held, and nothing needed to be.
      ++tally.finishedFirst;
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

// On a terminal: Ctrl-C typed after the first cut is held, the notice comes once on a
// line of its own above the progress, nothing is echoed into the screen, and the run ends by
// the signal once the archive is complete.
TEST(HeldInterrupt, OnATerminalTheNoticeComesOnceAndTheRunEndsBySigintWhenDone) {
  SmallTmpfs disk(40u << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string original = Noise(28u << 20, 0x12345u);
  WriteFileBytes(disk.Path("src.bin"), original);
  ASSERT_LT(disk.FreeBytes(), static_cast<int64_t>(original.size()));
  TerminalOptions options;
  options.cwd = disk.path();
  // Ctrl-C as soon as the source has been cut, and once more.
  const std::string source = disk.Path("src.bin");
  TerminalStep afterTheCut{"Compression of", "\x03", 0};
  afterTheCut.until = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(source, error);
    return !error && size < original.size();
  };
  options.steps = {afterTheCut, {"", "\x03", 20}};
  const TerminalResult result = RunInTerminal({"p", "src.bin"}, options);
  EXPECT_FALSE(result.stepTimedOut) << "the run ended before it cut its source";
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(result.canonical);
  EXPECT_TRUE(result.echo);
  EXPECT_EQ(Count(result.output, kNotice), 1u);
  EXPECT_EQ(result.output.find("^C"), std::string::npos);  // no echo into the screen
  VirtualTerminal screen;
  screen.Feed(result.output);
  const std::vector<std::string> lines = screen.AllLines();
  size_t notice = 0;
  while (notice < lines.size() && lines[notice] != kNotice) ++notice;
  ASSERT_LT(notice + 2, lines.size());
  EXPECT_EQ(lines[notice + 1].rfind("Compression of ", 0), 0u) << lines[notice + 1];
  EXPECT_EQ(lines[notice + 2].rfind("Time: ", 0), 0u) << lines[notice + 2];
  EXPECT_FALSE(Exists(disk.Path("src.bin")));
  TempDir check;
  WriteFileBytes(check.Path("src.sol"), ReadFileBytes(disk.Path("src.sol")));
  RunOptions x;
  x.cwd = check.path();
  (void)test::Run({"x", "src.sol"}, x);
  EXPECT_TRUE(ReadFileBytes(check.Path("src.bin")) == original);
}

}  // namespace
}  // namespace kavsol::test
