// The interrupt key in the middle of a long compression and a long extraction: the real
// binary ends at once with exit code 255, the source, the archive and an existing
// destination stay as they were, the temporary file stays behind, and on a terminal the
// cursor is shown and the keyboard mode given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hardening_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace kavsol::test {
namespace {

constexpr int64_t kLongSource = 200 << 20;  // sparse zeros: long to code, nothing on disk
// "At once": the program stops between two blocks of work at the latest. The bound is
// generous for slow, shared machines and sanitizer builds.
constexpr double kAtOnceSeconds = 2.0;

void MakeSparse(const std::string& path, int64_t size) {
  std::filesystem::resize_file((std::ofstream(path), path), static_cast<uintmax_t>(size));
}

// The file is `size` zero bytes (it may be sparse).
::testing::AssertionResult AllZeros(const std::string& path, int64_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  int64_t total = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    const auto got = static_cast<size_t>(in.gcount());
    if (block.find_first_not_of('\0') < got)
      return ::testing::AssertionFailure() << path << " changed";
    total += static_cast<int64_t>(got);
  }
  if (total != size) return ::testing::AssertionFailure() << path << " holds " << total << " bytes";
  return ::testing::AssertionSuccess();
}

void ExpectEndedAtOnce(const ChildRun& run) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.interrupted) << "the run ended before it could be interrupted\n" << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
  EXPECT_LT(run.secondsAfterInterrupt, kAtOnceSeconds);
  EXPECT_EQ(run.out.find("Time: "), std::string::npos) << "the run went on to its end";
}

class Interrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path("work");
    std::filesystem::create_directories(work_ + "/out");
    MakeSparse(work_ + "/big.dat", kLongSource);
  }
  TempDir dir_;
  std::string work_;
};

TEST_F(Interrupt, DuringCompressionEndsWith255AndKeepsSourceAndArchive) {
  for (const char* command : {"a", "p"}) {
    const std::string oldArchive = "an archive from before, to be overwritten";
    WriteFileBytes(work_ + "/big.sol", oldArchive);
    ChildOptions options;
    options.cwd = work_;
    options.input = "y";  // overwrite the old archive
    options.interruptWhenExists = work_ + "/kavp$$$.$$$";
    options.interruptAtBytes = 43 + 1;  // the header is out, the data have begun
    const ChildRun run = RunChild({command, "-mb", "big.dat", "big.sol"}, options);
    ExpectEndedAtOnce(run);
    EXPECT_TRUE(AllZeros(work_ + "/big.dat", kLongSource)) << command;
    EXPECT_EQ(ReadFileBytes(work_ + "/big.sol"), oldArchive) << command;
    EXPECT_TRUE(PathExists(work_ + "/kavp$$$.$$$")) << command << ": the temporary file stays";
    std::filesystem::remove(work_ + "/kavp$$$.$$$");
  }
}

TEST_F(Interrupt, DuringExtractionEndsWith255AndKeepsArchiveAndDestination) {
  ChildOptions make;
  make.cwd = work_;
  make.timeoutMs = 180000;
  ASSERT_EQ(RunChild({"a", "-mh", "big.dat", "big.sol"}, make).exitCode, 1);
  const std::string archive = ReadFileBytes(work_ + "/big.sol");
  for (const char* command : {"x", "u"}) {
    const std::string oldFile = "a file from before, to be overwritten";
    WriteFileBytes(work_ + "/out/big.dat", oldFile);
    ChildOptions options;
    options.cwd = work_;
    options.input = "y";
    options.interruptWhenExists = work_ + "/out/kavp$$$.$$$";
    options.interruptAtBytes = 1 << 20;
    const ChildRun run = RunChild({command, "big.sol", "out"}, options);
    ExpectEndedAtOnce(run);
    EXPECT_TRUE(ReadFileBytes(work_ + "/big.sol") == archive) << command << ": the archive changed";
    EXPECT_EQ(ReadFileBytes(work_ + "/out/big.dat"), oldFile) << command;
    EXPECT_TRUE(PathExists(work_ + "/out/kavp$$$.$$$")) << command;
    std::filesystem::remove(work_ + "/out/kavp$$$.$$$");
  }
}

// On a terminal: the interrupt key (the terminal turns it into SIGINT) while the progress
// line is drawn.
void ExpectTerminalGivenBack(const TerminalResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(result.stepTimedOut) << result.output;
  EXPECT_EQ(result.exitCode, 255) << result.output;
  EXPECT_TRUE(result.canonical) << "the keyboard is left without line editing";
  EXPECT_TRUE(result.echo) << "the keyboard is left without echo";
  const size_t shown = result.output.rfind("\x1b[?25h");
  const size_t hidden = result.output.rfind("\x1b[?25l");
  ASSERT_NE(shown, std::string::npos) << "the cursor is never shown";
  EXPECT_TRUE(hidden == std::string::npos || hidden < shown) << "the cursor is left hidden";
  VirtualTerminal screen;
  screen.Feed(result.output);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST_F(Interrupt, OnATerminalTheCursorAndKeyboardModeComeBack) {
  TerminalOptions compress;
  compress.cwd = work_;
  compress.steps = {{"Compression of", "\x03", 300}};
  ExpectTerminalGivenBack(RunInTerminal({"a", "-mb", "big.dat", "big.sol"}, compress));
  EXPECT_FALSE(PathExists(work_ + "/big.sol"));
  EXPECT_TRUE(AllZeros(work_ + "/big.dat", kLongSource));

  std::filesystem::remove(work_ + "/kavp$$$.$$$");
  ChildOptions make;
  make.cwd = work_;
  make.timeoutMs = 180000;
  ASSERT_EQ(RunChild({"a", "-mh", "big.dat", "big.sol"}, make).exitCode, 1);
  TerminalOptions extract;
  extract.cwd = work_;
  // Soon after the label: the 200 MB of zeros restore in a few tenths of a second.
  extract.steps = {{"Decompression of", "\x03", 50}};
  ExpectTerminalGivenBack(RunInTerminal({"x", "big.sol", "out"}, extract));
  EXPECT_FALSE(PathExists(work_ + "/out/big.dat"));
  EXPECT_TRUE(PathExists(work_ + "/big.sol"));
}

}  // namespace
}  // namespace kavsol::test
