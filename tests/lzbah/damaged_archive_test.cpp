// Damaged LZBAH archives: truncated data and flipped bits in block headers and tokens end in
// "Bad" with the external checksum message, quickly and without harm, for x and u alike.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lzbah_runs.h"
#include "test_data.h"

namespace kavsol {
namespace {

using namespace test;

Bytes Original() {
  Bytes input = WordText(60000, 1);
  Append(input, StereoSamples(50000, 0));
  Append(input, RandomBytes(20000, 2));
  Append(input, WordText(60000, 3));
  return input;
}

void ExpectDamageReported(const TempDir& dir, const Bytes& archive, const std::string& command) {
  WriteBytes(dir.Path("bad.sol"), archive);
  RunOptions options;
  options.cwd = dir.path();
  options.input = "yyyy";
  options.timeoutMs = 20000;
  std::filesystem::create_directories(dir.Path("out"));
  const RunResult run = Run({command, "bad.sol", "out"}, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(ShowsResult(run, "Bad")) << run.out;
  EXPECT_NE(run.out.find(kExternalCrcMessage), std::string::npos) << run.out;
  // The archive stays on disk, even for u.
  EXPECT_TRUE(PathExists(dir.Path("bad.sol")));
}

class DamagedArchive : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!ProgramRuns()) GTEST_SKIP() << "the kavsol binary does not run here";
    WriteBytes(dir_.Path("data.bin"), Original());
    archive_ = Compress(dir_, "data.bin", GetParam());
    ASSERT_GT(archive_.size(), 1000u);
  }
  TempDir dir_;
  Bytes archive_;
};

TEST_P(DamagedArchive, Truncated) {
  const size_t dataBytes = archive_.size() - 43;
  for (size_t keep : {dataBytes / 2, dataBytes / 10, size_t{40}, size_t{1}}) {
    SCOPED_TRACE(keep);
    Bytes cut(archive_.begin(), archive_.begin() + 43 + static_cast<std::ptrdiff_t>(keep));
    SealHeader(cut);
    ExpectDamageReported(dir_, cut, "x");
  }
}

TEST_P(DamagedArchive, FlippedBitsInBlockHeadersAndTokens) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 24; ++trial) {
    Bytes damaged = archive_;
    // The first trials hit the opening escape and the first block header.
    const size_t span = trial < 8 ? 60 : damaged.size() - 43;
    const size_t at = 43 + random() % span;
    damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
    SCOPED_TRACE("byte " + std::to_string(at - 43));
    ExpectDamageReported(dir_, damaged, trial % 4 == 0 ? "u" : "x");
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, DamagedArchive, ::testing::Values("f", "b", "m", "m2"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace kavsol
