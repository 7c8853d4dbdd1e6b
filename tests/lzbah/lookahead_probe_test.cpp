// The look-ahead probe on an open input: its redundancy, its statistics, and the input left
// exactly where it was.
#include <gtest/gtest.h>

#include <string>

#include "fileio/input_stream.h"
#include "lzbah/lookahead_probe.h"
#include "support/program_on_fake.h"
#include "test_data.h"

namespace kavsol {
namespace {

class ProbeTest : public ::testing::Test {
 protected:
  // Opens `bytes` as the input (no progress drawn) and reads `skip` bytes of it.
  void Open(const std::string& bytes, int skip) {
    fake_.AddFile("C:\\DATA.BIN", bytes);
    test::ResetProgramState();
    FileInfo info{"C:\\DATA.BIN", kAttrArchive, 0, static_cast<int32_t>(bytes.size())};
    OpenInput(info, false, false, false, false, "");
    for (int i = 0; i < skip; ++i) (void)ReadByte();
  }
  void TearDown() override { CloseInput(true, ""); }

  FakePlatform fake_;
  ScopedHost host_{fake_};
  MediaStats stats_;
  CoderEvents events_;
  CodingRun run_{Input, Output, events_};
};

TEST_F(ProbeTest, EqualBytesGiveOne) {
  Open(std::string(20000, 'q'), 0);
  EXPECT_DOUBLE_EQ(ProbeAhead(run_, 7000, false, stats_), 1.0);
}

TEST_F(ProbeTest, EvenlySpreadBytesGiveZero) {
  std::string bytes;
  for (int i = 0; i < 7168; ++i) bytes.push_back(static_cast<char>(i % 256));
  Open(bytes, 0);
  EXPECT_NEAR(ProbeAhead(run_, 7168, false, stats_), 0.0, 1e-12);
}

TEST_F(ProbeTest, TheInputIsLeftWhereItWas) {
  const test::Bytes data = test::RandomBytes(150000, 9);
  const std::string bytes(data.begin(), data.end());
  // Start just before a refill, so that the probe's reads cross into the next block.
  Open(bytes, 64990);
  (void)ProbeAhead(run_, 14000, true, stats_);
  EXPECT_EQ(ReadOffset(), 64990);
  for (int i = 64990; i < 65100; ++i) ASSERT_EQ(ReadByte(), data[static_cast<size_t>(i)]) << i;
}

TEST_F(ProbeTest, AtTheEndItReadsNothingAndClearsTheHits) {
  Open(std::string(300, 'a'), 300);
  ASSERT_TRUE(AtEnd());
  stats_.hits = {0, 5, 6, 7, 8};
  stats_.ratio[1] = 3.5;
  EXPECT_EQ(ProbeAhead(run_, 7000, true, stats_), 0.0);
  EXPECT_EQ(stats_.hits[1] + stats_.hits[2] + stats_.hits[3] + stats_.hits[4], 0);
  EXPECT_EQ(stats_.ratio[1], 3.5);  // kept: nothing was counted
}

TEST_F(ProbeTest, FewerBytesThanAskedUsesWhatRemains) {
  Open(std::string(5000, 'a') + std::string(5000, 'b'), 5000);
  EXPECT_DOUBLE_EQ(ProbeAhead(run_, 7000, true, stats_), 1.0);  // only 'b's are left
  EXPECT_EQ(stats_.hits[1], 4999);  // the first residual is b - 0
}

}  // namespace
}  // namespace kavsol
