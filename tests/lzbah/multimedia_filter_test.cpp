// The difference filters, their inverse, the per-stride statistics and the mode decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "lzbah/media_stats.h"
#include "lzbah/mode_decision.h"
#include "lzbah/multimedia_filter.h"
#include "scene.h"
#include "token_fields.h"

namespace kavsol {
namespace {

std::vector<uint8_t> Filtered(uint16_t mode, const std::vector<uint8_t>& bytes) {
  FilterState state;
  std::vector<uint8_t> out;
  for (uint8_t x : bytes) out.push_back(FilterByte(state, mode, x));
  return out;
}

TEST(MultimediaFilter, StrideOneOnAConstantFileLeavesZeros) {
  const std::vector<uint8_t> residuals = Filtered(4, std::vector<uint8_t>(10, 77));
  EXPECT_EQ(residuals[0], 77);
  for (size_t i = 1; i < residuals.size(); ++i) EXPECT_EQ(residuals[i], 0) << i;
}

TEST(MultimediaFilter, StrideTwoOnInterleavedRamps) {
  FilterState state;
  std::vector<uint8_t> firstStage;
  std::vector<uint8_t> residuals;
  for (uint8_t x : {10, 20, 12, 22, 14, 24}) {
    const uint8_t before = state.history[state.position];
    firstStage.push_back(static_cast<uint8_t>(x - before));
    residuals.push_back(FilterByte(state, 5, x));
  }
  EXPECT_EQ(std::vector<uint8_t>(firstStage.begin() + 2, firstStage.end()),
            (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_EQ(residuals, (std::vector<uint8_t>{10, 10, 238, 0, 0, 0}));
}

TEST(MultimediaFilter, ResidualsWrapModulo256) {
  EXPECT_EQ(Filtered(4, {250, 5})[1], 11);
}

TEST(MultimediaFilter, UnfilterInvertsEveryStride) {
  std::mt19937 random(42);
  std::vector<uint8_t> bytes(5000);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  for (uint16_t mode = 4; mode <= 7; ++mode) {
    FilterState encoder;
    FilterState decoder;
    for (uint8_t x : bytes) {
      ASSERT_EQ(UnfilterByte(decoder, mode, FilterByte(encoder, mode, x)), x) << mode;
    }
  }
}

MediaStats StatsOf(const std::vector<uint8_t>& bytes) {
  StatsCounter counter;
  for (uint8_t x : bytes) AccumulateStats(counter, x);
  MediaStats stats;
  FinishStats(counter, static_cast<int32_t>(bytes.size()), stats);
  return stats;
}

TEST(MediaStats, CountsPerStride) {
  // Stride 2 predicts 10, 20, 12, 22, ... exactly from the third byte on.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100; ++i) {
    bytes.push_back(static_cast<uint8_t>(10 + 2 * i));
    bytes.push_back(static_cast<uint8_t>(100 + i));
  }
  const MediaStats stats = StatsOf(bytes);
  EXPECT_EQ(stats.hits[2], 197);
  EXPECT_LT(stats.hits[1], 10);
  // The second stage leaves +-1 (the channels climb by 2 and 1) and never 0: the balance
  // is the marker value.
  EXPECT_EQ(stats.ratio[2], 1000.0);
  EXPECT_GT(stats.near[2], 0.97);
}

TEST(MediaStats, ResidualsAreSignedNotModulo256) {
  // The filter turns 250, 5 into the residual 11; the statistics see -245.
  const MediaStats stats = StatsOf({250, 5});
  EXPECT_EQ(stats.hits[1], 0);
  EXPECT_DOUBLE_EQ(stats.near[1], 0.0);
}

TEST(MediaStats, RatioAndNear) {
  // Residuals at stride 1: 5 (first byte), then +1, -1, 0, +1, -1, 0, ...
  std::vector<uint8_t> bytes = {5};
  const int steps[] = {1, -1, 0};
  for (int i = 0; i < 99; ++i) bytes.push_back(static_cast<uint8_t>(bytes.back() + steps[i % 3]));
  const MediaStats stats = StatsOf(bytes);
  EXPECT_EQ(stats.hits[1], 99);
  EXPECT_DOUBLE_EQ(stats.ratio[1], 66.0 / 33.0);
  EXPECT_DOUBLE_EQ(stats.near[1], 1.0);
}

MediaStats Hits(int32_t h1, int32_t h2, int32_t h3, int32_t h4) {
  MediaStats stats;
  stats.hits = {0, h1, h2, h3, h4};
  stats.ratio = {0, 2.0, 2.0, 2.0, 2.0};
  stats.near = {0, 0.9, 0.9, 0.9, 0.9};
  return stats;
}

TEST(ModeDecision, Rules) {
  struct Case {
    MediaStats stats;
    uint16_t mode;
  };
  MediaStats unbalanced = Hits(10, 900, 20, 30);
  unbalanced.ratio[2] = 8.0;
  MediaStats spread = Hits(10, 900, 20, 30);
  spread.near[2] = 0.875;
  const Case cases[] = {
      {Hits(0, 0, 0, 0), 3},          // a probe that read nothing
      {Hits(10, 900, 20, 30), 5},     // stride 2
      {Hits(100, 900, 900, 30), 3},   // the largest is shared: no stride
      {Hits(900, 451, 20, 30), 4},    // stride 1 with stride 2 above half of it
      {Hits(900, 450, 20, 30), 3},    // stride 2 at exactly half: not enough
      {Hits(10, 20, 30, 900), 7},     // stride 4
      {unbalanced, 3},
      {spread, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseMode(c.stats), c.mode) << c.stats.hits[1] << " " << c.stats.hits[2];
  }
}

TEST(ModeDecision, SwitchWritesATokenAndResetsTheFilterOnlyOnAChange) {
  auto state = test::EncoderScene("abcdefgh", 3);
  state->mode = 5;
  state->finder.hashing = false;
  state->stats = Hits(10, 900, 20, 30);
  state->filter.history[0] = 9;
  EXPECT_FALSE(DecideMode(*state));
  EXPECT_EQ(state->tokens.filled, 0u);
  EXPECT_EQ(state->tokens.count, 0u);
  EXPECT_EQ(state->filter.history[0], 9);

  state->stats = Hits(0, 0, 0, 0);
  EXPECT_TRUE(DecideMode(*state));
  EXPECT_EQ(state->mode, 3);
  EXPECT_TRUE(state->finder.hashing);
  EXPECT_EQ(state->filter.history[0], 0);
  test::FieldReader read(state->tokens);
  EXPECT_EQ(read(9), 296u);
  EXPECT_EQ(read(2), 2u);
  EXPECT_EQ(read(16), 3u);
}

// The decoder's stretch-wise inverse against the byte-wise one: every mode, every stretch
// length around the word size, from every channel position and from states with history,
// one stretch after another (so that each starts where the last left the state), in place
// and apart.
TEST(UnfilterBytes, RestoresWhatUnfilterByteRestoresStretchByStretch) {
  std::mt19937 random(4);
  for (uint16_t mode = 4; mode <= 7; ++mode) {
    for (int round = 0; round < 300; ++round) {
      FilterState bytewise;
      // A state reached by restoring some bytes first, so that history and position vary.
      const int lead = static_cast<int>(random() % 7);
      for (int k = 0; k < lead; ++k) {
        (void)UnfilterByte(bytewise, mode, static_cast<uint8_t>(random()));
      }
      FilterState stretchwise = bytewise;
      for (int stretch = 0; stretch < 4; ++stretch) {
        const size_t n = round % 3 == 0 ? random() % 200 : random() % 20;
        std::vector<uint8_t> residuals(n);
        for (uint8_t& y : residuals) y = static_cast<uint8_t>(random());
        if (round % 2 == 1 && n > 0) {
          // A run of the residual 0 somewhere in it, as the filter modes' runs make.
          const size_t from = random() % n;
          const size_t to = from + random() % (n - from + 1);
          std::fill(residuals.begin() + static_cast<ptrdiff_t>(from),
                    residuals.begin() + static_cast<ptrdiff_t>(to), uint8_t{0});
        }
        std::vector<uint8_t> expected(n);
        for (size_t i = 0; i < n; ++i) expected[i] = UnfilterByte(bytewise, mode, residuals[i]);
        std::vector<uint8_t> restored = residuals;
        if (stretch % 2 == 0) {
          UnfilterBytes(stretchwise, mode, restored.data(), restored.data(), n);  // in place
        } else {
          std::vector<uint8_t> apart(n);
          UnfilterBytes(stretchwise, mode, residuals.data(), apart.data(), n);
          restored = apart;
        }
        ASSERT_EQ(restored, expected) << "mode " << mode << ", round " << round;
        ASSERT_EQ(stretchwise.history, bytewise.history) << "mode " << mode;
        ASSERT_EQ(stretchwise.previousDifference, bytewise.previousDifference);
        ASSERT_EQ(stretchwise.position, bytewise.position);
      }
    }
  }
}

}  // namespace
}  // namespace kavsol
