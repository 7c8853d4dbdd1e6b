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

// Every method at once, 1 MB and 200 MB side by side: the runs are long, the machine has
// cores to spare, and a peak is the child's own.
TEST(PeakMemory, IsTheSameForOneAndTwoHundredMegabytesForEveryMethod) {
  if (!HaveGnuTime()) {
    GTEST_SKIP() << "GNU time (/usr/bin/time) is missing: no clean peak to measure";
  }
  TempDir dir;
  std::vector<std::vector<std::string>> packArgs;
  std::vector<std::vector<std::string>> restoreArgs;
  std::vector<ChildOptions> options;
  for (const std::string& letter : AllMethodLetters()) {
    for (const auto& [sub, size] : {std::pair<const char*, int64_t>{"small", kSmall},
                                    std::pair<const char*, int64_t>{"large", kLarge}}) {
      const std::string work = dir.Path(letter + "_" + sub);
      std::filesystem::create_directories(work + "/out");
      MakeSparse(work + "/data.bin", size);
      packArgs.push_back({"a", "-m" + letter, "data.bin"});
      restoreArgs.push_back({"x", "data.sol", "out"});
      ChildOptions o;
      o.cwd = work;
      o.timeoutMs = 600000;
      o.measurePeak = true;
      options.push_back(o);
    }
  }
  const std::vector<ChildRun> packed = RunTogether(packArgs, options);
  for (const ChildRun& run : packed) ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
  // The sparse sources are not needed any more; the restored files are written for real.
  for (const ChildOptions& o : options) std::filesystem::remove(o.cwd + "/data.bin");
  const std::vector<ChildRun> restored = RunTogether(restoreArgs, options);
  for (size_t i = 0; i < restored.size(); ++i) {
    ASSERT_EQ(restored[i].exitCode, 1) << restored[i].out << restored[i].err;
    EXPECT_EQ(ClassifyTranscript(restored[i].out), Outcome::kOk) << restored[i].out;
    EXPECT_EQ(std::filesystem::file_size(options[i].cwd + "/out/data.bin"),
              static_cast<uintmax_t>(i % 2 == 0 ? kSmall : kLarge));
    std::filesystem::remove(options[i].cwd + "/out/data.bin");
  }

  for (size_t m = 0; m < AllMethodLetters().size(); ++m) {
    const std::string& letter = AllMethodLetters()[m];
    const size_t small = 2 * m;
    const size_t large = small + 1;
    std::printf("method %-3s peak KB: a %ld / %ld, x %ld / %ld (1 MB / 200 MB)\n", letter.c_str(),
                packed[small].maxRssKb, packed[large].maxRssKb, restored[small].maxRssKb,
                restored[large].maxRssKb);
    for (const auto* runs : {&packed, &restored}) {
      EXPECT_LT((*runs)[small].maxRssKb, kPeakLimitKb) << letter;
      EXPECT_LT((*runs)[large].maxRssKb, kPeakLimitKb) << letter;
      EXPECT_LT((*runs)[large].maxRssKb, (*runs)[small].maxRssKb + kGrowthLimitKb)
          << letter << ": the peak grows with the file";
    }
  }
}

// Every method's archive of a small file with UnpackedSize claiming 2 GB (and, separately,
// a negative size): the decoders allocate nothing by that number and end as usual.
TEST(HugeClaims, ArchivesClaimingHugeSizesAllocateNothingInProportion) {
  if (!HaveGnuTime()) {
    GTEST_SKIP() << "GNU time (/usr/bin/time) is missing: no clean peak to measure";
  }
  TempDir dir;
  const std::string sample = SampleText();
  // Every run in a directory of its own, all of them at once.
  std::vector<std::vector<std::string>> args;
  std::vector<ChildOptions> options;
  std::vector<std::string> labels;
  for (const std::string& letter : AllMethodLetters()) {
    const std::string archive = CompressInProcess(sample, letter);
    ASSERT_GT(archive.size(), 43u) << letter;
    for (uint32_t claim : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::string crafted = archive;
      SetField(crafted, 22, claim, 4);
      Reseal(crafted);
      for (const char* command : {"i", "t", "x"}) {
        const std::string work = dir.Path(std::to_string(labels.size()));
        std::filesystem::create_directories(work + "/out");
        WriteFileBytes(work + "/huge.sol", crafted);
        ChildOptions o;
        o.cwd = work;
        o.measurePeak = true;
        options.push_back(o);
        args.push_back({command, "huge.sol"});
        if (std::string(command) == "x") args.back().push_back("out");
        labels.push_back(letter + " " + command + " claiming " + std::to_string(claim));
      }
    }
  }
  const std::vector<ChildRun> runs = RunTogether(args, options);
  for (size_t i = 0; i < runs.size(); ++i) {
    const ChildRun& run = runs[i];
    const std::string& where = labels[i];
    EXPECT_FALSE(run.timedOut) << where;
    EXPECT_EQ(run.exitCode, 1) << where << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << where;
    EXPECT_GT(run.maxRssKb, 0) << where;
    EXPECT_LT(run.maxRssKb, kPeakLimitKb / 2) << where;
    if (args[i][0] == "x") {
      // The packed data are intact: the file is restored at its real size, or a decoder
      // that holds the data to the stored size stops at it and reports the mismatch.
      const Outcome outcome = ClassifyTranscript(run.out);
      EXPECT_TRUE(outcome == Outcome::kOk || outcome == Outcome::kInternalError) << where << "\n"
                                                                                 << run.out;
      const std::string restored = ReadFileBytes(options[i].cwd + "/out/sample.dat");
      if (outcome == Outcome::kOk) {
        EXPECT_EQ(restored, sample) << where;
      } else {
        EXPECT_LE(restored.size(), sample.size()) << where;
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
        // Restored data that failed a check stay under the temporary name when a file of
        // their name is there already, and the run says so: that one is meant to stay.
        if (fake.TranscriptUtf8().find("the restored data are in \"" + UpcaseText(file) + "\"") !=
            std::string::npos) {
          continue;
        }
        EXPECT_EQ(UpcaseText(file).find("KAVP$$$"), std::string::npos)
            << "run " << runs << ": " << command[0] << " left " << file;
      }
      if (HasFailure()) return;
    }
  }
}

// The same with the binary, fewer times (every method three times over): nothing is left in
// the directory but the files the commands make.
TEST(ManyRuns, RunsOfTheBinaryInARowLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string sample = SampleText().substr(0, 1500);
  WriteFileBytes(dir.Path("sample.dat"), sample);
  std::filesystem::create_directories(dir.Path("out"));
  for (int i = 0; i < 33; ++i) {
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
