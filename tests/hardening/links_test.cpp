// Links, FIFOs and directories in the places the real binary writes: the temporary name and
// the destination, for a and for x, set up before the run or swapped in while the overwrite
// question waits. A victim file elsewhere keeps its bytes, mode and time stamp; the run ends
// without hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

enum class Thing { kSymlink, kHardLink, kFifo, kDirectory };

const char* ThingName(Thing thing) {
  switch (thing) {
    case Thing::kSymlink:
      return "symbolic_link";
    case Thing::kHardLink:
      return "hard_link";
    case Thing::kFifo:
      return "FIFO";
    case Thing::kDirectory:
      return "directory";
  }
  return "?";
}

struct PlaceCase {
  char command;    // 'a' or 'x'
  bool temporary;  // the thing is put at the temporary name (else at the destination)
  Thing thing;
  std::string keys;  // answers to the questions
  bool written;      // the run ends with its file in place
};

std::string CaseName(const PlaceCase& c) {
  std::string name = std::string(1, c.command) + "_" +
                     (c.temporary ? "temporary_" : "destination_") + ThingName(c.thing);
  if (!c.temporary) name += c.keys.empty() ? "_Quit" : "_Yes";
  return name;
}

std::vector<PlaceCase> PlaceCases() {
  std::vector<PlaceCase> cases;
  for (char command : {'a', 'x'}) {
    // A link or a FIFO at the temporary name is removed (the entry, never what it leads
    // to), and a file of the run's own made; a directory there stays, and the run takes the
    // next temporary name.
    cases.push_back({command, true, Thing::kSymlink, "", true});
    cases.push_back({command, true, Thing::kHardLink, "", true});
    cases.push_back({command, true, Thing::kFifo, "", true});
    cases.push_back({command, true, Thing::kDirectory, "", true});
    // At the destination: the overwrite question; Yes replaces the entry itself.
    for (Thing thing : {Thing::kSymlink, Thing::kHardLink, Thing::kFifo}) {
      cases.push_back({command, false, thing, "", false});
      cases.push_back({command, false, thing, "y", true});
    }
    // A directory cannot be replaced by a file: the run refuses it before anything is
    // written, without a question (see RefusedDestination below).
    cases.push_back({command, false, Thing::kDirectory, "y", false});
  }
  return cases;
}

constexpr char kVictimBytes[] = "the victim's bytes, which nothing may change\n";

class Places : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path("work");
    victim_ = elsewhere_.Path("victim");
    std::filesystem::create_directories(work_ + "/out");
    WriteFileBytes(victim_, kVictimBytes);
    ASSERT_EQ(chmod(victim_.c_str(), 0444), 0);
    // An old time stamp, so that any touch would show.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, victim_.c_str(), times, 0), 0);
    before_ = Fingerprint(victim_);
    source_.clear();
    for (int i = 0; i < 400; ++i)
      source_ += "line " + std::to_string(i * 37 % 101) + " of the source\n";
    WriteFileBytes(work_ + "/sample.dat", source_);
  }

  // Makes `thing` at `path` (the directory holds a file, to see that it stays).
  void Make(Thing thing, const std::string& path) {
    switch (thing) {
      case Thing::kSymlink:
        ASSERT_EQ(symlink(victim_.c_str(), path.c_str()), 0);
        break;
      case Thing::kHardLink:
        // A hard link needs the victim on the same file system: it lives beside the work.
        victim_ = dir_.Path("victim");
        WriteFileBytes(victim_, kVictimBytes);
        ASSERT_EQ(chmod(victim_.c_str(), 0444), 0);
        {
          const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
          ASSERT_EQ(utimensat(AT_FDCWD, victim_.c_str(), times, 0), 0);
        }
        before_ = Fingerprint(victim_);
        ASSERT_EQ(link(victim_.c_str(), path.c_str()), 0);
        break;
      case Thing::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case Thing::kDirectory:
        std::filesystem::create_directories(path);
        WriteFileBytes(path + "/inside", "inside the directory");
        break;
    }
  }

  TempDir dir_;
  TempDir elsewhere_;
  std::string work_;
  std::string victim_;
  std::string source_;
  FileFingerprint before_;
};

// The temporary name beside `path`.
std::string PathOf(const std::string& path, const std::string& name) {
  return path.substr(0, path.rfind('/') + 1) + name;
}

class PlacesOfTheOutput : public Places, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlacesOfTheOutput, NeverReachTheVictimNorHang) {
  const PlaceCase& c = GetParam();
  // For x, the archive is made first, in a run of its own.
  std::vector<std::string> args;
  std::string destination;
  std::string temporary;
  if (c.command == 'a') {
    args = {"a", "sample.dat", "sample.sol"};
    destination = work_ + "/sample.sol";
    temporary = work_ + "/kavp$$$.$$$";
  } else {
    ChildOptions make;
    make.cwd = work_;
    ASSERT_EQ(RunChild({"a", "sample.dat", "sample.sol"}, make).exitCode, 1);
    args = {"x", "sample.sol", "out"};
    destination = work_ + "/out/sample.dat";
    temporary = work_ + "/out/kavp$$$.$$$";
  }
  Make(c.thing, c.temporary ? temporary : destination);

  ChildOptions options;
  options.cwd = work_;
  options.input = c.keys;
  options.timeoutMs = 30000;
  const ChildRun run = RunChild(args, options);
  EXPECT_FALSE(run.timedOut) << CaseName(c);
  const bool refused = !c.temporary && c.thing == Thing::kDirectory;
  EXPECT_EQ(run.exitCode, refused ? 0 : 1) << run.out << run.err;
  if (refused) {
    EXPECT_NE(run.out.find("is a directory: it can't be replaced by a file !"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("already exist"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(PathOf(destination, "kavp$$$.$$$"))) << run.out;
  }
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Fingerprint(victim_), before_) << "the victim changed\n" << run.out;

  struct stat info {};
  const bool there = lstat(destination.c_str(), &info) == 0;
  if (c.written) {
    ASSERT_TRUE(there && S_ISREG(info.st_mode) && info.st_nlink == 1)
        << "the destination is not a file of its own\n"
        << run.out;
    if (c.command == 'x') {
      EXPECT_EQ(ReadFileBytes(destination), source_);
    } else {
      TempDir restored;
      ChildOptions check;
      check.cwd = work_;
      const ChildRun x = RunChild({"x", "sample.sol", restored.path()}, check);
      EXPECT_EQ(ClassifyTranscript(x.out), Outcome::kOk) << x.out;
      EXPECT_EQ(ReadFileBytes(restored.Path("sample.dat")), source_);
    }
  } else if (!c.temporary) {
    // Quit, or a directory that stays: the thing is still there as it was.
    EXPECT_TRUE(there) << run.out;
    if (c.thing == Thing::kDirectory) {
      EXPECT_EQ(ReadFileBytes(destination + "/inside"), "inside the directory");
    }
  }
  if (c.temporary && !c.written) {
    EXPECT_NE(run.out.find("Error: Can't create file "), std::string::npos) << run.out;
  }
  if (c.temporary && c.thing == Thing::kDirectory) {
    EXPECT_EQ(ReadFileBytes(temporary + "/inside"), "inside the directory") << run.out;
  }
  if (c.temporary) {
    const std::string alternate = temporary.substr(0, temporary.size() - 2) + "01";
    EXPECT_FALSE(std::filesystem::exists(alternate)) << "a temporary file was left";
  }
  EXPECT_EQ(ReadFileBytes(work_ + "/sample.dat"), source_);
}

INSTANTIATE_TEST_SUITE_P(LinksFifosDirectories, PlacesOfTheOutput,
                         ::testing::ValuesIn(PlaceCases()),
                         [](const ::testing::TestParamInfo<PlaceCase>& place) {
                           return CaseName(place.param);
                         });

// The overwrite question is held open while the destination is swapped for a link to the
// victim; Yes then replaces the link, and its target stays as it was.
TEST_F(Places, DestinationSwappedForALinkDuringTheQuestionIsReplaced) {
  for (const char* command : {"a", "x"}) {
    std::vector<std::string> args;
    std::string destination;
    if (std::string(command) == "a") {
      args = {"a", "sample.dat", "sample.sol"};
      destination = work_ + "/sample.sol";
      WriteFileBytes(destination, "an old archive");
    } else {
      ChildOptions make;
      make.cwd = work_;
      make.input = "y";
      ASSERT_EQ(RunChild({"a", "sample.dat", "sample.sol"}, make).exitCode, 1);
      args = {"x", "sample.sol", "out"};
      destination = work_ + "/out/sample.dat";
      WriteFileBytes(destination, "an old file");
    }
    ChildOptions options;
    options.cwd = work_;
    // The answer comes a second after the start: the question is on the screen by then.
    options.prefix = {"sh", "-c", "(sleep 1; printf y) | \"$0\" \"$@\""};
    std::thread swap([&] {
      usleep(400000);
      std::filesystem::remove(destination);
      (void)symlink(victim_.c_str(), destination.c_str());
    });
    const ChildRun run = RunChild(args, options);
    swap.join();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("already exist. Continue ? (Y)es/(Q)uit - Yes"), std::string::npos)
        << run.out;
    EXPECT_EQ(Fingerprint(victim_), before_) << command << ": the victim changed";
    struct stat info {};
    ASSERT_EQ(lstat(destination.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << command << ": the link was written through";
    if (std::string(command) == "x") {
      EXPECT_EQ(ReadFileBytes(destination), source_);
    }
  }
}

}  // namespace
}  // namespace kavsol::test
