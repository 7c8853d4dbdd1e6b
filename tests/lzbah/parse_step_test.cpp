// The parse decisions of one step: searches skipped after an empty look-ahead, deferred
// matches, runs against matches, and the rules for 3-byte matches.
#include <gtest/gtest.h>

#include <string>

#include "lzbah/lzbah_encoder.h"
#include "shell/method_letters.h"
#include "lzbah/parse_step.h"
#include "scene.h"

namespace kavsol {
namespace {

using test::EncoderScene;
using test::Noise;

class ParseStepTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Strength; }
  void TearDown() override { Strength = saved_; }
  LzbahStrength saved_;
};

TEST(BitCost, FromBlockCounts) {
  EXPECT_EQ(BitCost(0, 1000), 9);
  EXPECT_EQ(BitCost(1, 1), 0);
  EXPECT_EQ(BitCost(255, 1000), 2);
  EXPECT_EQ(BitCost(1, 1000), 9);
  EXPECT_EQ(BitCost(3, 4), 1);
}

TEST_F(ParseStepTest, AnEmptyLookaheadSearchSkipsTheNextStepsSearches) {
  auto state = EncoderScene(Noise(300, 1), 100);
  state->pending = {true, 0, 0, 0};
  state->finder.aheadLen = 77;
  EXPECT_EQ(ParseStep(*state, 1).kind, TokenKind::kLiteral);
  EXPECT_EQ(state->finder.aheadLen, 77);  // no search made
  EXPECT_FALSE(state->pending.active);
  state->pending = {true, 2, 0, 0};
  EXPECT_EQ(ParseStep(*state, 4).kind, TokenKind::kRun);
  EXPECT_FALSE(state->pending.active);
}

TEST_F(ParseStepTest, ALongerMatchAheadDefersTheMatchByOneLiteral) {
  // At cur "KLM" occurs 3 bytes long earlier, and "LMNOPQRS" (from cur + 1) 8 bytes long.
  std::string data = Noise(40, 2);
  data += "KLMxx" + Noise(20, 3) + "yLMNOPQRS" + Noise(20, 4);
  const size_t at = data.size();
  data += "KLMNOPQRS" + Noise(20, 5);
  auto state = EncoderScene(data, at);
  ParseChoice choice = ParseStep(*state, 1);
  EXPECT_EQ(choice.kind, TokenKind::kLiteral);
  ASSERT_TRUE(state->pending.active);
  EXPECT_EQ(state->pending.len, 8);
  const uint16_t source = static_cast<uint16_t>(data.find("LMNOPQRS"));
  EXPECT_EQ(state->pending.pos, source);

  state->finder.Advance(1);
  choice = ParseStep(*state, 1);
  EXPECT_EQ(choice.kind, TokenKind::kMatch);
  EXPECT_EQ(choice.length, 8);
  EXPECT_EQ(choice.position, source);
}

TEST_F(ParseStepTest, ARunAsLongAsTheBestMatchWins) {
  std::string data = Noise(40, 6);
  data += "aaaaX" + Noise(20, 7);
  const size_t at = data.size();
  data += "aaaaY" + Noise(20, 8);
  auto state = EncoderScene(data, at);
  EXPECT_EQ(ParseStep(*state, 4).kind, TokenKind::kRun);
}

TEST_F(ParseStepTest, AThreeByteMatchMustBeNearAndCheaperThanItsLiterals) {
  std::string data = Noise(40, 9);
  data += "abcX" + Noise(100, 10);
  const size_t at = data.size();
  data += "abcY" + Noise(20, 11);
  const uint16_t source = 40;

  // Nothing counted yet: 9 bits for every symbol. Distance 104 has slot 11 and 5 extra
  // bits: 9 + 9 + 5 = 23 against 27 for three literals.
  auto state = EncoderScene(data, at);
  ParseChoice choice = ParseStep(*state, 1);
  EXPECT_EQ(choice.kind, TokenKind::kMatch);
  EXPECT_EQ(choice.length, 3);
  EXPECT_EQ(choice.position, source);

  // The same match beyond nearSlotLimit.
  state = EncoderScene(data, at);
  state->nearSlotLimit = 10;
  EXPECT_EQ(ParseStep(*state, 1).kind, TokenKind::kLiteral);

  // Frequent literals: 1 bit each, the match costs more.
  state = EncoderScene(data, at);
  state->counts.tokenCount = 1000;
  for (char c : std::string("abc")) state->counts.mainFreq[static_cast<uint8_t>(c)] = 500;
  EXPECT_EQ(ParseStep(*state, 1).kind, TokenKind::kLiteral);
}

TEST_F(ParseStepTest, APendingCandidateOfTheFullLengthIsTakenWithoutASearchHere) {
  // The ahead search, one entry deep, sees only the newer "jLMNOPQz"; the carried candidate
  // is the older, longer "KLMNOPQR".
  Strength.AheadSearchDepth = 1;
  std::string data = Noise(40, 12);
  data += "KLMNOPQR" + Noise(30, 13) + "jLMNOPQz" + Noise(30, 14);
  const size_t at = data.size();
  data += "KLMNOPQR" + Noise(30, 15);
  auto state = EncoderScene(data, at);
  state->pending = {true, 8, 40, 1};
  const ParseChoice choice = ParseStep(*state, 1);
  EXPECT_EQ(state->finder.aheadLen, 6);
  EXPECT_EQ(state->finder.hereLen, 0);  // no search at cur
  EXPECT_EQ(choice.kind, TokenKind::kMatch);
  EXPECT_EQ(choice.length, 8);
  EXPECT_EQ(choice.position, 40);
}

}  // namespace
}  // namespace kavsol
