// Tokens as the TokenBuffer holds them, read back as the fields their words stand for: the
// choice among repeat, recent distance, recent start and distance slot, the rings, and the
// length offsets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lzbah/slot_tables.h"
#include "lzbah/token_writer.h"
#include "scene.h"
#include "token_fields.h"

namespace kavsol {
namespace {

using test::EncoderScene;
using test::FieldReader;
using test::FieldsOf;
using test::Noise;

TEST(RecentRing, PushesGoDownwardsAndLookupsCountFromTheNewest) {
  RecentRing ring;
  for (uint16_t x : {10, 20, 30}) ring.Push(x);
  EXPECT_EQ(ring.Recent(1), 30);
  EXPECT_EQ(ring.Recent(2), 20);
  EXPECT_EQ(ring.Recent(3), 10);
  EXPECT_EQ(ring.Recent(4), 0);
  ring.Push(40);
  ring.Push(50);
  EXPECT_EQ(ring.Recent(1), 50);
  EXPECT_EQ(ring.Recent(4), 20);
  EXPECT_EQ(ring.index, 3);  // 0 -> 3 -> 2 -> 1 -> 0 -> 3
}

TEST(RecentRing, FindGivesTheMostRecentEqualEntryWhereverTheRingStands) {
  // Pushes of 5 to 8 values leave the ring at each of its four rotations; 7 is pushed twice,
  // so the nearer of two equal entries must win, and the largest value must not borrow into
  // a neighbouring lane.
  const uint16_t pushes[] = {1, 7, 0xFFFF, 7, 0, 0x8000, 3, 0x7FFF};
  for (int n = 5; n <= 8; ++n) {
    RecentRing ring;
    for (int i = 0; i < n; ++i) ring.Push(pushes[i]);
    for (uint16_t x : {0, 1, 3, 7, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE}) {
      unsigned expected = 0;
      for (unsigned k = 4; k >= 1; --k) {
        if (ring.Recent(k) == x) expected = k;
      }
      EXPECT_EQ(ring.Find(x), expected) << n << " pushes, x " << x;
    }
  }
}

TEST(TokenBuffer, CountsTheBitsOfItsFieldsAndTheirCompletedBytes) {
  TokenBuffer tokens;
  tokens.Allocate();
  tokens.Clear();
  tokens.Put(0xFF, 9);
  EXPECT_EQ(tokens.filled, 1u);
  tokens.Count(2);
  EXPECT_EQ(tokens.filled, 1u);
  tokens.PadToByte();
  EXPECT_EQ(tokens.filled, 2u);
  tokens.PadToByte();  // already whole: nothing added
  EXPECT_EQ(tokens.bits, 16u);
  tokens.Put(kWordModeSwitch, 6, 27);
  EXPECT_EQ(tokens.count, 3u);
  EXPECT_EQ(tokens.words[1], kWordModeSwitch);
  EXPECT_EQ(tokens.words[2], 6u);
  EXPECT_EQ(tokens.filled, (16u + 27u) / 8u);
}

TEST(TokenBuffer, TheLargestBlockFitsItsWords) {
  // Every word stands for at least 9 bits: a block of nothing but literals, the densest in
  // words, past the limit by the last step's token, a mode switch and the end marker.
  TokenBuffer tokens;
  tokens.Allocate();
  tokens.Clear();
  while (tokens.filled <= kTokenBufferLimit) tokens.Put('a', kSymbolBits);
  tokens.Put(kSymRun, kSymbolBits);
  tokens.Put(kWordRunBytes, 8);
  tokens.Put(kWordLengths + 5, kValueBits);
  tokens.Put(kWordModeSwitch, 4, 27);
  tokens.Count(kSymbolBits + 2);
  tokens.PadToByte();
  EXPECT_LE(tokens.filled, kTokenBufferBytes);
  EXPECT_LE(tokens.count, kTokenWords);
}

TEST(TokenBuffer, InlineSlotEntriesFollowOneAnotherWithoutGaps) {
  uint16_t next = kWordInlineSlots;
  for (int s = 0; s < kInlineSlots; ++s) {
    EXPECT_EQ(InlineSlotEntry(s), next) << "slot " << s;
    next = static_cast<uint16_t>(next + (1u << DistanceSlots[static_cast<size_t>(s)].Extra));
  }
  EXPECT_EQ(next, kWordLengths);
  EXPECT_EQ(kWordRunBytes, kWordLengths + LengthSlots[kLengthSlots].Base);
}

TEST(TokenWriter, FirstMatchFromPositionZeroIsRecentStartOne) {
  const std::string data = "abcdefgh" + Noise(20, 1) + "abcdefgh" + Noise(20, 2);
  auto state = EncoderScene(data, 28);
  WriteMatch(*state, 8, 0);
  FieldReader read(state->tokens);
  EXPECT_EQ(read(9), kSymRecentStart);  // k = 1: all starts are 0 at first
  EXPECT_EQ(read(11), 8u - 3u);
  EXPECT_EQ(state->startRing.Recent(1), 28);
  EXPECT_EQ(state->distanceRing.Recent(1), 28);
  EXPECT_EQ(state->lastMatchStart, 28);
  EXPECT_EQ(state->lastMatchLength, 8);
  EXPECT_EQ(state->counts.tokenCount, 1u);
  EXPECT_EQ(state->counts.lengthCount, 1u);
  EXPECT_EQ(state->counts.mainFreq[kSymRecentStart], 1);
  EXPECT_EQ(state->counts.lengthFreq[5], 1);
}

TEST(TokenWriter, DistanceSlotsCarryExtraBitsAndTheirLengthOffset) {
  // Gaps whose distances fall in a slot with its extra bits in its word and in slots that
  // send them in a word of their own, the largest of 14.
  for (const size_t gap : {size_t{300}, size_t{3000}, size_t{40000}}) {
    const std::string data =
        "xyz" + Noise(5, 4) + "abcdefgh" + Noise(gap, 3) + "abcdefgh" + Noise(9, 5);
    const uint16_t from = 8;
    const uint16_t at = static_cast<uint16_t>(data.rfind("abcdefgh"));
    const uint32_t value = at - from - 3u;
    const int slot = DistanceSlotOf(value);
    for (const uint8_t limit : {static_cast<uint8_t>(slot), static_cast<uint8_t>(slot - 1)}) {
      auto state = EncoderScene(data, at);
      state->nearSlotLimit = limit;
      WriteMatch(*state, 8, from);
      FieldReader read(state->tokens);
      EXPECT_EQ(read(9), kSymMatchSlot + slot) << "gap " << gap;
      EXPECT_EQ(read(DistanceSlots[slot].Extra), value - DistanceSlots[slot].Base) << "gap " << gap;
      EXPECT_EQ(read(11), limit >= slot ? 5u : 4u) << "gap " << gap << ", limit " << int(limit);
      EXPECT_TRUE(read.AtEnd());
      EXPECT_EQ(state->tokens.bits, kSymbolBits + DistanceSlots[slot].Extra + kValueBits);
    }
  }
}

TEST(TokenWriter, RecentStartRepeatAndRecentDistance) {
  std::string data = Noise(40, 7);
  const std::string s12 = data.substr(10, 12);
  const std::string s11 = data.substr(10, 11);
  data += s12 + Noise(30, 8) + s11 + s11 + s11 + Noise(40, 9);
  auto state = EncoderScene(data, 40);
  WriteMatch(*state, 12, 10);  // 30 back: a distance slot
  state->finder.Advance(12);
  for (int i = 0; i < 30; ++i) {
    WriteLiteral(*state);
    state->finder.Advance(1);
  }
  WriteMatch(*state, 11, 40);  // from where the first match began: recent start 1
  state->finder.Advance(11);
  WriteMatch(*state, 11, 82);  // the previous match again, same length: repeat
  state->finder.Advance(11);
  WriteMatch(*state, 5, 93);   // 11 back, the distance of the repeat: recent distance 1
  state->finder.Advance(5);

  FieldReader read(state->tokens);
  const int slot = DistanceSlotOf(27);
  EXPECT_EQ(read(9), kSymMatchSlot + slot);
  EXPECT_EQ(read(DistanceSlots[slot].Extra), 27u - DistanceSlots[slot].Base);
  EXPECT_EQ(read(11), 9u);
  for (int i = 0; i < 30; ++i) EXPECT_LT(read(9), 256u);
  EXPECT_EQ(read(9), kSymRecentStart);
  EXPECT_EQ(read(11), 8u);
  EXPECT_EQ(read(9), kSymRepeatMatch);
  EXPECT_EQ(read(9), kSymRecentDistance);
  EXPECT_EQ(read(11), 2u);
  EXPECT_EQ(state->startRing.Recent(1), 104);
  EXPECT_EQ(state->startRing.Recent(2), 93);
  EXPECT_EQ(state->distanceRing.Recent(1), 11);
  EXPECT_EQ(state->distanceRing.Recent(2), 11);
  EXPECT_EQ(state->distanceRing.Recent(3), 42);
  EXPECT_EQ(state->lastMatchStart, 104);
  EXPECT_EQ(state->lastMatchLength, 5);
}

TEST(TokenWriter, RunsCarryTheirByteOnlyInPlainMode) {
  auto state = EncoderScene("abc" + std::string(20, '\0') + "xyz", 3);
  WriteRun(*state, 20);
  state->mode = 4;
  WriteRun(*state, 20);
  FieldReader read(state->tokens);
  EXPECT_EQ(read(9), kSymRun);
  EXPECT_EQ(read(8), 0u);
  EXPECT_EQ(read(11), 17u);
  EXPECT_EQ(read(9), kSymRun);
  EXPECT_EQ(read(11), 14u);
  EXPECT_EQ(state->counts.runByteFreq[0], 1);
  EXPECT_EQ(state->counts.lengthCount, 2u);
}

TEST(TokenWriter, ControlTokens) {
  TokenBuffer tokens;
  tokens.Allocate();
  tokens.Clear();
  AppendModeSwitch(tokens, 6);
  AppendEndOfBlock(tokens);
  EXPECT_EQ(tokens.filled, 5u);  // 27 bits, then 11 and the fill
  // The end marker ends the replay: it is counted but has no word.
  FieldReader read(tokens);
  EXPECT_EQ(read(9), kSymEscape);
  EXPECT_EQ(read(2), kEscapeModeSwitch);
  EXPECT_EQ(read(16), 6u);
  EXPECT_TRUE(read.AtEnd());
}

}  // namespace
}  // namespace kavsol
