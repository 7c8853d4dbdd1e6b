// Several runs of the real binary at once in one directory, sharing the temporary name:
// every run ends with a correct archive or with a question answered Quit (standard input at
// its end), never with a corrupted archive or a lost source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

std::string CorpusFile(const std::string& relative, size_t bytes) {
  std::ifstream in(std::string(KAVSOL_CORPUS_DIR) + "/" + relative, std::ios::binary);
  std::string data(bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// Distinct sources of about 100 KB, long enough for the runs to overlap.
std::vector<std::string> Sources(int count) {
  const char* files[] = {"canterbury/alice29.txt", "canterbury/asyoulik.txt",
                         "canterbury/lcet10.txt",  "canterbury/plrabn12.txt",
                         "calgary/book1",          "calgary/book2",
                         "calgary/news",           "calgary/obj2"};
  std::vector<std::string> sources;
  for (int i = 0; i < count; ++i) sources.push_back(CorpusFile(files[i % 8], 100000));
  return sources;
}

// How a run ended, by its transcript.
std::string RunEnd(const ChildRun& run) {
  if (run.timedOut) return "timed out";
  if (run.signal != 0) return "signal " + std::to_string(run.signal);
  const std::string& out = run.out;
  if (out.find("already exist. Continue ? (Y)es/(Q)uit - Quit") != std::string::npos) {
    return "overwrite question, Quit";
  }
  if (out.find("Error: Can't create file ") != std::string::npos) return "create question, Quit";
  if (out.find("Error: Can't open file ") != std::string::npos) return "open question, Quit";
  if (out.find("not found !") != std::string::npos) return "source not found";
  if (out.find("Error: Can't delete file ") != std::string::npos)
    return "archive made, source gone";
  // Another run deleted the source while this one read it: this one makes no archive.
  if (out.find("changed while it was read: no archive is made.") != std::string::npos)
    return "source changed, no archive";
  if (out.find("is no longer the file that was read: it is not deleted.") != std::string::npos)
    return "archive made, source kept";
  if (out.find("Error:") != std::string::npos) return "other error";
  if (out.find("Time: ") != std::string::npos) return "archive made";
  return "other";
}

// Restores `archive` with the binary into a fresh directory; the restored bytes, or
// "<failed>" when the run did not end with "Ok".
std::string Restore(const std::string& archive) {
  TempDir out;
  ChildOptions options;
  options.cwd = out.path();
  const ChildRun run = RunChild({"x", archive, out.path()}, options);
  if (run.exitCode != 1 || ClassifyTranscript(run.out) != Outcome::kOk) return "<failed>";
  for (const std::string& entry : HostTree(out.path())) {
    return ReadFileBytes(out.Path(entry));
  }
  return "<nothing restored>";
}

// The archive restores exactly `expected` (the bytes are not printed: they are long).
::testing::AssertionResult Restores(const std::string& archive, const std::string& expected) {
  const std::string restored = Restore(archive);
  if (restored == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << archive << " restores " << restored.size() << " bytes ("
         << (restored.compare(0, 10, "<") == 0 ? restored : std::string("other data"))
         << "), not the " << expected.size() << " expected";
}

::testing::AssertionResult HoldsBytes(const std::string& path, const std::string& expected) {
  if (ReadFileBytes(path) == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " changed";
}

void ExpectNoTemporaryFile(const TempDir& dir) {
  for (const std::string& entry : HostTree(dir.path())) {
    EXPECT_NE(entry.rfind("kavp$$$.$", 0), 0u) << "a temporary file was left: " << entry;
  }
}

struct Together {
  int count;
  int staggerMs;  // each run starts this much after the one before
};

class RunsTogether : public ::testing::TestWithParam<Together> {};

TEST_P(RunsTogether, OnDifferentSourcesEachMakesItsArchiveOrQuits) {
  const int count = GetParam().count;
  TempDir dir;
  const std::vector<std::string> sources = Sources(count);
  std::vector<std::vector<std::string>> args;
  std::vector<ChildOptions> options;
  for (int i = 0; i < count; ++i) {
    const std::string name = "src" + std::to_string(i) + ".txt";
    WriteFileBytes(dir.Path(name), sources[static_cast<size_t>(i)]);
    args.push_back({"a", name});
    ChildOptions o;
    o.cwd = dir.path();
    o.startAfterMs = i * GetParam().staggerMs;
    options.push_back(o);
  }
  const std::vector<ChildRun> runs = RunTogether(args, options);
  std::map<std::string, int> ends;
  for (int i = 0; i < count; ++i) {
    const ChildRun& run = runs[static_cast<size_t>(i)];
    const std::string name = "src" + std::to_string(i);
    const std::string end = RunEnd(run);
    ++ends[end];
    EXPECT_EQ(run.exitCode, 1) << name << ": " << end << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_TRUE(end == "archive made" || end == "create question, Quit")
        << name << ": " << end << "\n"
        << run.out;
    EXPECT_TRUE(HoldsBytes(dir.Path(name + ".txt"), sources[static_cast<size_t>(i)])) << name;
    const bool archived = PathExists(dir.Path(name + ".sol"));
    EXPECT_EQ(archived, end == "archive made") << name << "\n" << run.out;
    if (archived) {
      EXPECT_TRUE(Restores(dir.Path(name + ".sol"), sources[static_cast<size_t>(i)])) << name;
    }
  }
  ExpectNoTemporaryFile(dir);
  for (const auto& [end, n] : ends) {
    std::printf("%d runs, %d ms apart: %-28s %d\n", count, GetParam().staggerMs, end.c_str(), n);
  }
}

INSTANTIATE_TEST_SUITE_P(TwoAndEight, RunsTogether,
                         ::testing::Values(Together{2, 0}, Together{8, 0}, Together{8, 7}),
                         [](const ::testing::TestParamInfo<Together>& together) {
                           return std::to_string(together.param.count) + "_runs_" +
                                  std::to_string(together.param.staggerMs) + "_ms_apart";
                         });

// Eight runs of a, then of p, on one source and one archive name.
void RunEightOnOneSource(const std::string& command, int staggerMs) {
  TempDir dir;
  const std::string source = Sources(1).front();
  WriteFileBytes(dir.Path("same.txt"), source);
  std::vector<std::vector<std::string>> args(8, {command, "same.txt"});
  std::vector<ChildOptions> options(8);
  for (size_t i = 0; i < options.size(); ++i) {
    options[i].cwd = dir.path();
    options[i].startAfterMs = static_cast<int>(i) * staggerMs;
  }
  const std::vector<ChildRun> runs = RunTogether(args, options);
  std::map<std::string, int> ends;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string end = RunEnd(runs[i]);
    ++ends[end];
    EXPECT_FALSE(runs[i].timedOut) << i;
    EXPECT_TRUE(runs[i].exitCode == 1 || (runs[i].exitCode == 0 && end == "source not found"))
        << i << ": " << end << "\n"
        << runs[i].out;
    EXPECT_EQ(runs[i].err, "") << i;
    EXPECT_NE(end, "other error") << runs[i].out;
    EXPECT_NE(end, "other") << runs[i].out;
  }
  const bool sourceThere = PathExists(dir.Path("same.txt"));
  const bool archiveThere = PathExists(dir.Path("same.sol"));
  EXPECT_TRUE(sourceThere || archiveThere) << "source and archive both gone";
  if (sourceThere) {
    EXPECT_TRUE(HoldsBytes(dir.Path("same.txt"), source));
  }
  if (archiveThere) {
    EXPECT_TRUE(Restores(dir.Path("same.sol"), source));
  }
  if (command == "a") {
    EXPECT_TRUE(sourceThere);
    EXPECT_TRUE(archiveThere);
  }
  ExpectNoTemporaryFile(dir);
  for (const auto& [end, n] : ends) {
    std::printf("8 runs of %s on one source, %d ms apart: %-28s %d\n", command.c_str(), staggerMs,
                end.c_str(), n);
  }
}

TEST(RunsTogether, EightAddsOfOneSourceLeaveOneCorrectArchive) {
  RunEightOnOneSource("a", 0);
  RunEightOnOneSource("a", 7);
}

TEST(RunsTogether, EightPacksOfOneSourceNeverLoseIt) {
  RunEightOnOneSource("p", 0);
  RunEightOnOneSource("p", 7);
}

bool StraceCanDelay() {
  static const bool usable = [] {
    RunOptions options;
    options.timeoutMs = 20000;
    return RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                       "inject=rename:delay_enter=1000", "true"},
                      options)
               .exitCode == 0;
  }();
  return usable;
}

// A run that has finished its temporary file but not yet renamed it must still hold the
// file: another run starting then must not empty it and write its own data into it, which
// the first run would then rename to its own archive (and, for p, delete its source).
TEST(RunsTogether, AFinishedTemporaryFileIsNotTakenOverBeforeItHasItsName) {
  if (!StraceCanDelay()) GTEST_SKIP() << "strace is missing or may not delay system calls here";
  TempDir dir;
  const std::string first = Sources(1).front().substr(0, 20000);
  const std::string second = Sources(2).back();
  WriteFileBytes(dir.Path("first.txt"), first);
  WriteFileBytes(dir.Path("second.txt"), second);

  // The first run's rename waits 1.5 s: by then the second run has started and reached the
  // temporary file. The second run's own rename waits longer still, so that it is sure to
  // be writing, or done writing but not renamed, when the first one renames.
  const auto delayedRename = [&](const char* microseconds, int startAfterMs) {
    ChildOptions o;
    o.cwd = dir.path();
    o.prefix = {"strace",
                "-f",
                "-qq",
                "-o",
                "/dev/null",
                "-e",
                std::string("inject=rename,renameat,renameat2:delay_enter=") + microseconds};
    o.timeoutMs = 120000;
    o.startAfterMs = startAfterMs;
    o.asanOptions = "detect_leaks=0";
    return o;
  };
  const ChildOptions slowRename = delayedRename("1500000", 0);
  const ChildOptions later = delayedRename("3000000", 500);
  const std::vector<ChildRun> runs =
      RunTogether({{"p", "first.txt"}, {"a", "second.txt"}}, {slowRename, later});

  EXPECT_EQ(runs[0].exitCode, 1) << runs[0].out << runs[0].err;
  EXPECT_EQ(RunEnd(runs[0]), "archive made") << runs[0].out;
  // The second run finds the first one's temporary file held and takes the next name.
  EXPECT_EQ(RunEnd(runs[1]), "archive made") << runs[1].out;
  const bool firstThere = PathExists(dir.Path("first.txt"));
  if (firstThere) {
    EXPECT_TRUE(HoldsBytes(dir.Path("first.txt"), first));
  } else {
    ASSERT_TRUE(PathExists(dir.Path("first.sol"))) << "the source is gone and no archive";
    EXPECT_TRUE(Restores(dir.Path("first.sol"), first))
        << "the source is gone, its archive is wrong";
  }
  EXPECT_TRUE(HoldsBytes(dir.Path("second.txt"), second));
  if (PathExists(dir.Path("second.sol"))) {
    EXPECT_TRUE(Restores(dir.Path("second.sol"), second));
  }
}

}  // namespace
}  // namespace kavsol::test
