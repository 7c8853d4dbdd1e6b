// Damaged archives of every method: every truncation over the first and last kilobyte and
// single-bit flips over header and data. t, x and u must end with one of the program's
// messages and exit code 1, write nothing but the restored file, keep a damaged archive
// even for u, and leave no file open; a subset runs the real binary as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "shell/console.h"
#include "shell/program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr char kArchivePath[] = "C:\\WORK\\DAMAGED.SOL";
constexpr char kRestoredPath[] = "C:\\WORK\\OUT\\SAMPLE.DAT";

struct SweepArchive {
  std::string letter;
  std::string sampleName;
  std::string sample;
  std::string archive;
};

const std::vector<SweepArchive>& SweepArchives() {
  static const std::vector<SweepArchive> archives = [] {
    std::vector<SweepArchive> made;
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"text", SampleText()}, {"binary", SampleBinary()}, {"wave", SampleWave()}};
    for (const std::string& letter : AllMethodLetters()) {
      for (const auto& [name, sample] : samples) {
        made.push_back({letter, name, sample, CompressInProcess(sample, letter)});
      }
    }
    return made;
  }();
  return archives;
}

// What one damaged archive may give, for one command.
struct Expectation {
  std::set<Outcome> allowed;
  bool restoresOriginal = false;  // an "Ok" must restore the sample exactly
};

// Truncated archives never match their PackedSize.
Expectation ForTruncation() { return {{Outcome::kSizeError}, false}; }

// The identifier and the version lie outside the check byte; PackedSize is also held
// against the file's size; every other header bit is covered by the check byte; every data
// bit by the external checksum.
Expectation ForFlip(size_t offset, char command) {
  if (offset < 3) return {{Outcome::kOk}, true};
  if (offset < 5) {
    if (command == 'T') return {{Outcome::kOk}, true};
    return {{Outcome::kOk, Outcome::kUnsupported}, true};
  }
  if (offset >= 18 && offset < 22) return {{Outcome::kSizeError}, false};
  if (offset < 43) return {{Outcome::kHeaderDamaged}, false};
  return {{Outcome::kBadExternalCrc}, false};
}

struct Tally {
  int cases = 0;
  int runs = 0;
  std::map<std::string, int> byOutcome;
};

// Runs `command` on `damaged` on a fresh fake and checks everything the run must hold to.
void CheckRun(const SweepArchive& source, const std::string& damaged, char command,
              const Expectation& expected, const std::string& label, Tally& tally) {
  FakePlatform fake;
  fake.AddFile(kArchivePath, damaged);
  fake.AddDirectory("C:\\WORK\\OUT");
  fake.ChangeDirectory("C:\\WORK");
  std::vector<Text> arguments;
  if (command == 'T') {
    arguments = {"t", "damaged.sol"};
  } else {
    arguments = {command == 'X' ? "x" : "u", "damaged.sol", "out"};
  }
  const int code = RunFresh(fake, arguments);
  const Outcome outcome = ClassifyTranscript(fake.Transcript());
  ++tally.runs;
  ++tally.byOutcome[std::string(1, command) + " " + OutcomeName(outcome)];

  const std::string where = label + " (" + command + "): ";
  EXPECT_EQ(code, 1) << where << fake.Transcript();
  EXPECT_TRUE(expected.allowed.count(outcome) != 0)
      << where << "ended with " << OutcomeName(outcome) << "\n"
      << fake.Transcript();
  EXPECT_EQ(fake.OpenHandleCount(), 0) << where;

  // Nothing but the archive and, for x and u, the restored file.
  const bool archiveGone = command == 'U' && outcome == Outcome::kOk;
  for (const Text& found : FilesBelow(fake, "C:\\")) {
    const Text file = UpcaseText(found);
    const bool allowedFile =
        (file == kArchivePath && !archiveGone) || (command != 'T' && file == kRestoredPath);
    EXPECT_TRUE(allowedFile) << where << "left " << file;
  }
  if (!archiveGone) {
    EXPECT_EQ(fake.FileBytes(kArchivePath), damaged) << where << "the archive changed";
  }
  if (outcome == Outcome::kOk && command != 'T' && expected.restoresOriginal) {
    EXPECT_EQ(fake.FileBytes(kRestoredPath), source.sample) << where;
  }
}

// Lengths 0..1023 and the last 1024, without repeats.
std::vector<size_t> TruncationLengths(size_t size) {
  std::set<size_t> lengths;
  for (size_t n = 0; n < size && n < 1024; ++n) lengths.insert(n);
  for (size_t n = size > 1024 ? size - 1024 : 0; n < size; ++n) lengths.insert(n);
  return {lengths.begin(), lengths.end()};
}

void PrintTally(const char* what, const Tally& tally) {
  std::printf("%s: %d cases, %d runs\n", what, tally.cases, tally.runs);
  for (const auto& [outcome, count] : tally.byOutcome) {
    std::printf("  %-28s %d\n", outcome.c_str(), count);
  }
}

TEST(CorruptionSweep, EveryArchiveOfTheSweepIsMadeAndRestores) {
  for (const SweepArchive& a : SweepArchives()) {
    ASSERT_GE(a.archive.size(), 43u) << a.letter << " " << a.sampleName;
    Tally tally;
    CheckRun(a, a.archive, 'X', {{Outcome::kOk}, true}, a.letter + " " + a.sampleName + " intact",
             tally);
  }
}

// One method per test, so that the sweep's parts run side by side.
class SweepOfMethod : public ::testing::TestWithParam<std::string> {};

TEST_P(SweepOfMethod, TruncatedArchivesGiveTheSizeErrorAndWriteNothing) {
  Tally tally;
  for (const SweepArchive& a : SweepArchives()) {
    if (a.letter != GetParam()) continue;
    const std::vector<size_t> lengths = TruncationLengths(a.archive.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      const size_t n = lengths[i];
      const std::string damaged = a.archive.substr(0, n);
      const std::string label = a.letter + " " + a.sampleName + " cut to " + std::to_string(n);
      ++tally.cases;
      // Every length is tested with t; x and u take turns, every 4th length.
      CheckRun(a, damaged, 'T', ForTruncation(), label, tally);
      if (i % 4 == 0) CheckRun(a, damaged, 'X', ForTruncation(), label, tally);
      if (i % 4 == 2) CheckRun(a, damaged, 'U', ForTruncation(), label, tally);
      if (HasFailure()) return;
    }
  }
  PrintTally(("truncations, method " + GetParam()).c_str(), tally);
}

TEST_P(SweepOfMethod, SingleBitFlipsEndWithTheirMessage) {
  Tally tally;
  for (const SweepArchive& a : SweepArchives()) {
    if (a.letter != GetParam()) continue;
    const size_t size = a.archive.size();
    std::vector<std::pair<size_t, int>> flips;
    for (size_t offset = 0; offset < 43 && offset < size; ++offset) {
      for (int bit = 0; bit < 8; ++bit) flips.emplace_back(offset, bit);
    }
    // Every data byte near the start (the first block header and its table descriptions)
    // and near the end, every eleventh one in between; the bit moves from byte to byte.
    for (size_t offset = 43; offset < size; ++offset) {
      if (offset < 43 + 80 || offset + 40 >= size || offset % 11 == 0) {
        flips.emplace_back(offset, static_cast<int>(offset * 3 % 8));
      }
    }
    for (size_t i = 0; i < flips.size(); ++i) {
      const auto [offset, bit] = flips[i];
      std::string damaged = a.archive;
      damaged[offset] = static_cast<char>(damaged[offset] ^ (1 << bit));
      const std::string label = a.letter + " " + a.sampleName + " bit " + std::to_string(bit) +
                                " of byte " + std::to_string(offset);
      ++tally.cases;
      CheckRun(a, damaged, 'T', ForFlip(offset, 'T'), label, tally);
      CheckRun(a, damaged, i % 2 == 0 ? 'X' : 'U', ForFlip(offset, 'X'), label, tally);
      if (HasFailure()) return;
    }
  }
  PrintTally(("bit flips, method " + GetParam()).c_str(), tally);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, SweepOfMethod, ::testing::ValuesIn(AllMethodLetters()),
                         [](const ::testing::TestParamInfo<std::string>& method) {
                           return "method_" + method.param;
                         });

// The same kinds of damage through the real binary: its transcript, its exit code, nothing
// on its standard error (no sanitizer report), nothing written outside the destination.
TEST(CorruptionSweep, TheBinaryEndsDamagedArchivesTheSameWay) {
  TempDir dir;
  Tally tally;
  for (const SweepArchive& a : SweepArchives()) {
    if (a.sampleName != "text") continue;
    const size_t size = a.archive.size();
    std::vector<std::pair<std::string, std::string>> cases;  // label, damaged bytes
    std::vector<Expectation> expectations;
    for (size_t n : {size_t{0}, size_t{42}, size_t{43}, size_t{44}, size / 2, size - 1}) {
      cases.emplace_back("cut to " + std::to_string(n), a.archive.substr(0, n));
      expectations.push_back(ForTruncation());
    }
    for (size_t offset : {size_t{1}, size_t{5}, size_t{19}, size_t{35}, size_t{43}, size_t{50},
                          size / 2, size - 1}) {
      std::string damaged = a.archive;
      damaged[offset] = static_cast<char>(damaged[offset] ^ 0x10);
      cases.emplace_back("flip in byte " + std::to_string(offset), damaged);
      expectations.push_back(ForFlip(offset, 'X'));
    }
    // The cases of one method run side by side, each in a directory of its own.
    std::vector<std::vector<std::string>> args;
    std::vector<ChildOptions> options;
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string work = dir.Path(a.letter + "_" + std::to_string(i));
      std::filesystem::create_directories(work + "/out");
      WriteFileBytes(work + "/damaged.sol", cases[i].second);
      args.push_back({"x", "damaged.sol", "out"});
      ChildOptions o;
      o.cwd = work;
      options.push_back(o);
    }
    const std::vector<ChildRun> runs = RunTogether(args, options);
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string label = a.letter + " " + cases[i].first;
      const std::string& work = options[i].cwd;
      const ChildRun& run = runs[i];
      ++tally.cases;
      ++tally.runs;
      const Outcome outcome = ClassifyTranscript(run.out);
      ++tally.byOutcome[std::string("x ") + OutcomeName(outcome)];
      EXPECT_FALSE(run.timedOut) << label;
      EXPECT_EQ(run.exitCode, 1) << label << "\n" << run.out << run.err;
      EXPECT_EQ(run.err, "") << label;
      EXPECT_TRUE(expectations[i].allowed.count(outcome) != 0)
          << label << ": " << OutcomeName(outcome) << "\n"
          << run.out;
      for (const std::string& entry : HostTree(work)) {
        EXPECT_TRUE(entry == "damaged.sol" || entry == "out" || entry == "out/sample.dat")
            << label << " left " << entry;
      }
      EXPECT_EQ(ReadFileBytes(work + "/damaged.sol"), cases[i].second) << label;
    }
  }
  PrintTally("binary subset", tally);
}

}  // namespace
}  // namespace kavsol::test
