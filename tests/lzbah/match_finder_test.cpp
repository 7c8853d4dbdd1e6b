// The match finder: hashing across the window's end, chain validity by counts, the limits
// of runs, look-ahead and candidate lengths, the search depths and the backward extension.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "lzbah/lzbah_encoder.h"
#include "shell/method_letters.h"
#include "lzbah/match_finder.h"
#include "scene.h"

namespace kavsol {
namespace {

using test::Load;
using test::Noise;

class MatchFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Strength;
    finder_ = std::make_unique<MatchFinder>();
  }
  void TearDown() override { Strength = saved_; }

  MatchFinder& finder() { return *finder_; }

  LzbahStrength saved_;
  std::unique_ptr<MatchFinder> finder_;
};

TEST_F(MatchFinderTest, InitialWindowIsAllOnesAndCountsAreZero) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  EXPECT_EQ(finder().window[0], 0xFF);
  EXPECT_EQ(finder().window[kWindowSize - 1], 0xFF);
  for (uint16_t h = 0; h < kHashBuckets; ++h) ASSERT_EQ(finder().count[h], 0);
  EXPECT_EQ(finder().lookaheadTarget, 260);
}

TEST_F(MatchFinderTest, LastTwoPositionsHashBytesFromTheWindowStart) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().Store(0, 0x12);
  finder().Store(1, 0x34);
  finder().Store(64048, 0x78);
  finder().Store(64049, 0x56);
  EXPECT_EQ(finder().Hash3(64049), ((0x34 << 8) ^ (0x12 << 4) ^ 0x56) & 0x3FFF);
  EXPECT_EQ(finder().Hash3(64048), ((0x12 << 8) ^ (0x56 << 4) ^ 0x78) & 0x3FFF);
}

TEST_F(MatchFinderTest, HashIsOneToOneInTheMiddleByte) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().Store(10, 0xA5);
  finder().Store(12, 0x3C);
  std::set<uint16_t> seen;
  for (int middle = 0; middle < 256; ++middle) {
    finder().Store(11, static_cast<uint8_t>(middle));
    seen.insert(finder().Hash3(10));
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST_F(MatchFinderTest, RunLengthIsBoundedByTheLookahead) {
  Load(finder(), std::string(3, 'x') + std::string(50, 'a'), 3);
  EXPECT_EQ(finder().RunLength(), 50);
  finder().Advance(49);
  EXPECT_EQ(finder().lookaheadCount, 1);
  EXPECT_EQ(finder().RunLength(), 1);
}

TEST_F(MatchFinderTest, AdjustLookaheadLimits) {
  struct Case {
    uint16_t target, len, expected;
  };
  const Case cases[] = {{260, 3, 260},   {261, 3, 260},    {260, 260, 360},
                        {1250, 1300, 1300}, {1300, 1299, 1299}, {1300, 1300, 1300}};
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  for (const Case& c : cases) {
    finder().lookaheadTarget = c.target;
    finder().AdjustLookahead(c.len);
    EXPECT_EQ(finder().lookaheadTarget, c.expected) << c.target << " " << c.len;
  }
}

TEST_F(MatchFinderTest, CandidateStopsBeforeRunningIntoTheSearchPosition) {
  std::string data = "pqr";
  for (int i = 0; i < 20; ++i) data += "abcdef";
  Load(finder(), data, 3);
  // Period 6: a candidate 6 back agrees everywhere but may reach at most 5 bytes.
  EXPECT_EQ(finder().CandidateLength(15, 9, 0, 100), 5);
  // The shortest distance, 4, gives 3 on all-equal bytes.
  Load(finder(), "pqr" + std::string(40, 'z'), 3);
  EXPECT_EQ(finder().CandidateLength(20, 16, 0, 100), 3);
  // A maximum below that wins.
  EXPECT_EQ(finder().CandidateLength(20, 10, 0, 7), 7);
  // The check byte is tested first: 30 bytes on, the search position is past the data.
  EXPECT_EQ(finder().CandidateLength(20, 10, 30, 100), 0);
}

TEST_F(MatchFinderTest, CandidateStringsWrapAtTheWindowEnd) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  const std::string s = "ABCDEFGH";
  for (size_t i = 0; i < s.size(); ++i) {
    finder().Store(WindowAdd(64046, static_cast<uint32_t>(i)), static_cast<uint8_t>(s[i]));
    finder().Store(static_cast<uint16_t>(1000 + i), static_cast<uint8_t>(s[i]));
  }
  finder().Store(1008, 'x');
  EXPECT_EQ(finder().CandidateLength(1000, 64046, 0, 100), 8);
  finder().cur = 1000;
  EXPECT_EQ(finder().CompareRepeat(64046, 20), 8);
}

TEST_F(MatchFinderTest, CompareRepeatStopsAtTheCodingPosition) {
  Load(finder(), "pqr" + std::string(40, 'z'), 10);
  EXPECT_EQ(finder().CompareRepeat(6, 30), 4);
  EXPECT_EQ(finder().CompareRepeat(3, 5), 5);
}

TEST_F(MatchFinderTest, AnEmptyBucketIsNeverWalked) {
  const std::string noise = Noise(200, 7);
  Load(finder(), noise + noise.substr(0, 50), 200);
  const uint16_t h = finder().Hash3(finder().cur);
  ASSERT_GT(finder().count[h], 0);
  finder().count[h] = 0;  // head[h] still names the matching position
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 40;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 2);
  EXPECT_EQ(finder().herePos, kNoPosition);
}

TEST_F(MatchFinderTest, WithoutHashingNothingIsInserted) {
  const std::string noise = Noise(100, 3);
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().hashing = false;
  Load(finder(), noise + noise, 3);
  finder().hashing = false;
  finder().Advance(150);
  for (uint16_t h = 0; h < kHashBuckets; ++h) ASSERT_EQ(finder().count[h], 0);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 0);
}

TEST_F(MatchFinderTest, InsertionLagsThreePositionsAndEvictionFollowsOverwriting) {
  const std::string noise = Noise(100, 11);
  Load(finder(), noise, 50);
  // Positions 0..46 are in the chains; 47 (cur - 3) is not yet.
  EXPECT_EQ(finder().head[finder().Hash3(46)], 46);
  EXPECT_NE(finder().head[finder().Hash3(47)], 47);
  // Wrapping the window counts every position out of its bucket before it is overwritten.
  const uint16_t h5 = finder().Hash3(5);
  const uint16_t before = finder().count[h5];
  while (finder().writePos != 5) finder().AppendByte(0);
  EXPECT_EQ(finder().count[h5], before - 1);
}

// A chain whose most recent entries match 3 bytes and whose oldest entry, at 50, matches
// 20; the search string begins after the '#' at KeyAt(shortOnes).
size_t KeyAt(int shortOnes) { return 100 + 12 * static_cast<size_t>(shortOnes); }

std::string ChainScene(int shortOnes) {
  std::string data = Noise(50, 5);
  const std::string key = "KEYSTRING-0123456789";
  data += key + Noise(30, 6);
  for (int i = 0; i < shortOnes; ++i) data += key.substr(0, 3) + Noise(9, 100 + i);
  data += "#" + key + Noise(10, 9);
  return data;
}

TEST_F(MatchFinderTest, FastSearchHereExaminesOneEntryAndNoneWhenResuming) {
  Strength.CurSearchDepth = 1;
  const std::string data = ChainScene(2);
  const size_t at = KeyAt(2) + 1;
  Load(finder(), data, at);
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 3);

  Strength.CurSearchDepth = 200;
  Load(finder(), data, at);
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 20);
  EXPECT_EQ(finder().herePos, 50);

  // Resuming from a candidate with stepsDone = the depth: nothing is examined.
  Strength.CurSearchDepth = 1;
  Load(finder(), data, at);
  finder().herePos = 50;
  finder().hereLen = 2;
  finder().stepsDone = 1;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 2);
}

TEST_F(MatchFinderTest, FastSearchAheadExaminesTwelveEntries) {
  Strength.AheadSearchDepth = 12;
  // The ahead search runs at cur + 1: code up to the byte before the key.
  std::string data = ChainScene(12);
  size_t at = KeyAt(12);
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 3);

  data = ChainScene(11);
  at = KeyAt(11);
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 20);
  EXPECT_EQ(finder().aheadPos, 50);
  EXPECT_EQ(finder().aheadAge, 12);
  EXPECT_EQ(finder().aheadLen2, 3);
  EXPECT_EQ(finder().aheadAge2, 1);
}

TEST_F(MatchFinderTest, SearchAheadExtendsItsBestCandidateBackwards) {
  std::string data = Noise(40, 21);
  data += "Qabcdefgh" + Noise(20, 22) + "Qabcdefgh" + Noise(10, 23);
  const size_t at = 69;
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 8);
  EXPECT_EQ(finder().aheadPos, 41);
  EXPECT_EQ(finder().hereLen, 9);
  EXPECT_EQ(finder().herePos, 40);
}

TEST_F(MatchFinderTest, TiesKeepTheNearerCandidateAhead) {
  std::string data = Noise(40, 31);
  data += "xabcdefY" + Noise(15, 32) + "zabcdefW" + Noise(15, 33) + "xabcdefV" + Noise(10, 34);
  const size_t at = 86;
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 6);
  EXPECT_EQ(finder().aheadPos, 64);  // the nearer of the two equal ones
  // The farther one still extends backwards, since its byte before is 'x'.
  EXPECT_EQ(finder().hereLen, 7);
  EXPECT_EQ(finder().herePos, 40);
}

}  // namespace
}  // namespace kavsol
