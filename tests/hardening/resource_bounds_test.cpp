// Resource bounds: peak memory that does not grow with the file, archives claiming huge
// sizes that allocate nothing in proportion, and a thousand runs in a row that leave no file
// open and no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "shell/console.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr int64_t kSmall = 1 << 20;
constexpr int64_t kLarge = 200 << 20;
// Generous: the program's own tables and buffers are well under a megabyte each.
constexpr long kPeakLimitKb = 64 * 1024;
// What the larger file may add to the peak (page-cache noise, allocator growth).
constexpr long kGrowthLimitKb = 4 * 1024;

void MakeSparse(const std::string& path, int64_t size) {
  std::ofstream(path).close();
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

class PeakMemory : public ::testing::TestWithParam<std::string> {};

TEST_P(PeakMemory, IsTheSameForOneAndTwoHundredMegabytes) {
  if (!HaveGnuTime())
    GTEST_SKIP() << "GNU time (/usr/bin/time) is missing: no clean peak to measure";
  const std::string& letter = GetParam();
  TempDir dir;
  for (const char* sub : {"small", "large"})
    std::filesystem::create_directories(dir.Path(sub) + "/out");
  MakeSparse(dir.Path("small/data.bin"), kSmall);
  MakeSparse(dir.Path("large/data.bin"), kLarge);

  ChildOptions small;
  small.cwd = dir.Path("small");
  small.timeoutMs = 300000;
  small.measurePeak = true;
  ChildOptions large = small;
  large.cwd = dir.Path("large");
  const std::vector<ChildRun> packed = RunTogether(
      {{"a", "-m" + letter, "data.bin"}, {"a", "-m" + letter, "data.bin"}}, {small, large});
  for (const ChildRun& run : packed) ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
  // The sparse sources are not needed any more; the restored files are written for real.
  std::filesystem::remove(dir.Path("small/data.bin"));
  std::filesystem::remove(dir.Path("large/data.bin"));
  const std::vector<ChildRun> restored =
      RunTogether({{"x", "data.sol", "out"}, {"x", "data.sol", "out"}}, {small, large});
  for (const ChildRun& run : restored) {
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(ClassifyTranscript(run.out), Outcome::kOk) << run.out;
  }
  EXPECT_EQ(std::filesystem::file_size(dir.Path("large/out/data.bin")),
            static_cast<uintmax_t>(kLarge));

  std::printf("method %-3s peak KB: a %ld / %ld, x %ld / %ld (1 MB / 200 MB)\n", letter.c_str(),
              packed[0].maxRssKb, packed[1].maxRssKb, restored[0].maxRssKb, restored[1].maxRssKb);
  for (const auto* runs : {&packed, &restored}) {
    EXPECT_LT((*runs)[0].maxRssKb, kPeakLimitKb);
    EXPECT_LT((*runs)[1].maxRssKb, kPeakLimitKb);
    EXPECT_LT((*runs)[1].maxRssKb, (*runs)[0].maxRssKb + kGrowthLimitKb)
        << "the peak grows with the file";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, PeakMemory, ::testing::ValuesIn(AllMethodLetters()),
                         [](const ::testing::TestParamInfo<std::string>& method) {
                           return "method_" + method.param;
                         });

// Every method's archive of a small file with UnpackedSize claiming 2 GB (and, separately,
// a negative size): the decoders allocate nothing by that number and end as usual.
TEST(HugeClaims, ArchivesClaimingHugeSizesAllocateNothingInProportion) {
  if (!HaveGnuTime())
    GTEST_SKIP() << "GNU time (/usr/bin/time) is missing: no clean peak to measure";
  TempDir dir;
  std::filesystem::create_directories(dir.Path("out"));
  const std::string sample = SampleText();
  for (const std::string& letter : AllMethodLetters()) {
    const std::string archive = CompressInProcess(sample, letter);
    ASSERT_GT(archive.size(), 43u) << letter;
    for (uint32_t claim : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::string crafted = archive;
      SetField(crafted, 22, claim, 4);
      Reseal(crafted);
      WriteFileBytes(dir.Path("huge.sol"), crafted);
      for (const char* command : {"i", "t", "x"}) {
        ChildOptions options;
        options.cwd = dir.path();
        options.input = "y";
        options.measurePeak = true;
        std::vector<std::string> args = {command, "huge.sol"};
        if (std::string(command) == "x") args.push_back("out");
        const ChildRun run = RunChild(args, options);
        const std::string where = letter + " " + command + " claiming " + std::to_string(claim);
        EXPECT_FALSE(run.timedOut) << where;
        EXPECT_EQ(run.exitCode, 1) << where << "\n" << run.out << run.err;
        EXPECT_EQ(run.err, "") << where;
        EXPECT_GT(run.maxRssKb, 0) << where;
        EXPECT_LT(run.maxRssKb, kPeakLimitKb / 2) << where;
        if (std::string(command) == "x") {
          // The packed data are intact: the file is restored at its real size, or a decoder
          // that holds the data to the stored size stops at it and reports the mismatch.
          const Outcome outcome = ClassifyTranscript(run.out);
          EXPECT_TRUE(outcome == Outcome::kOk || outcome == Outcome::kInternalError)
              << where << "\n"
              << run.out;
          const std::string restored = ReadFileBytes(dir.Path("out/sample.dat"));
          if (outcome == Outcome::kOk) {
            EXPECT_EQ(restored, sample) << where;
          } else {
            EXPECT_LE(restored.size(), sample.size()) << where;
          }
        }
      }
    }
  }
}

// A thousand runs of every command on the fake, good and damaged archives mixed: after each
// one no file is open and no temporary file is left anywhere.
TEST(ManyRuns, AThousandRunsLeaveNoOpenFileAndNoTemporaryFile) {
  const std::string sample = SampleText().substr(0, 1500);
  std::vector<std::string> archives;
  for (const std::string& letter : AllMethodLetters())
    archives.push_back(CompressInProcess(sample, letter));
  int runs = 0;
  for (int i = 0; runs < 1000; ++i) {
    FakePlatform fake;
    fake.AddFile("C:\\WORK\\SAMPLE.DAT", sample);
    std::string archive = archives[static_cast<size_t>(i) % archives.size()];
    if (i % 3 == 1)
      archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 4);
    if (i % 7 == 3) archive.resize(archive.size() - 1);
    fake.AddFile("C:\\WORK\\SAMPLE.SOL", archive);
    fake.AddDirectory("C:\\WORK\\OUT");
    fake.ChangeDirectory("C:\\WORK");
    const std::string& letter =
        AllMethodLetters()[static_cast<size_t>(i) % AllMethodLetters().size()];
    const std::vector<std::vector<Text>> commands = {{"a", "-m" + letter, "sample.dat", "new.sol"},
                                                     {"x", "sample.sol", "out"},
                                                     {"t", "sample.sol"},
                                                     {"i", "sample.sol"},
                                                     {"c", "sample.dat"},
                                                     {"r", "sample.dat"},
                                                     {"u", "sample.sol", "out"},
                                                     {"p", "-m" + letter, "sample.dat"}};
    for (const std::vector<Text>& command : commands) {
      fake.QueueKeys("y");
      const int code = RunFresh(fake, command);
      ++runs;
      EXPECT_TRUE(code == 0 || code == 1) << command[0] << " ended with " << code;
      EXPECT_EQ(fake.OpenHandleCount(), 0) << "run " << runs << ": " << command[0];
      for (const Text& file : FilesBelow(fake, "C:\\")) {
        EXPECT_EQ(UpcaseText(file).find("KAVP$$$"), std::string::npos)
            << "run " << runs << ": " << command[0] << " left " << file;
      }
      if (HasFailure()) return;
    }
  }
}

// The same with the binary, fewer times: nothing is left in the directory but the files
// the commands make.
TEST(ManyRuns, RunsOfTheBinaryInARowLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string sample = SampleText().substr(0, 1500);
  WriteFileBytes(dir.Path("sample.dat"), sample);
  std::filesystem::create_directories(dir.Path("out"));
  for (int i = 0; i < 100; ++i) {
    const std::string& letter =
        AllMethodLetters()[static_cast<size_t>(i) % AllMethodLetters().size()];
    ChildOptions options;
    options.cwd = dir.path();
    options.input = "yy";
    const ChildRun packed = RunChild({"a", "-m" + letter, "sample.dat"}, options);
    const ChildRun restored = RunChild({"x", "sample.sol", "out"}, options);
    ASSERT_EQ(packed.exitCode, 1) << packed.out << packed.err;
    ASSERT_EQ(ClassifyTranscript(restored.out), Outcome::kOk) << restored.out;
  }
  const std::vector<std::string> expected = {"out", "out/sample.dat", "sample.dat", "sample.sol"};
  EXPECT_EQ(HostTree(dir.path()), expected);
  EXPECT_EQ(ReadFileBytes(dir.Path("out/sample.dat")), sample);
}

}  // namespace
}  // namespace kavsol::test
