// The decoder on streams built token by token: codes kept by a 0 flag, the reserved escape,
// overlapping copies, copies across the window's end, every match kind and mode switches;
// and streams no encoder writes, which must end in "Bad" without harm.
#include <gtest/gtest.h>

#include <string>

#include "lzbah_runs.h"
#include "stream_builder.h"

namespace kavsol {
namespace {

using namespace test;

// The archive of the stream; `claimed` bytes follow the restored ones in the data that its
// header says the stream restores.
Bytes ArchiveOf(const StreamBuilder& stream, const Bytes& claimed = {}, uint16_t method = 3) {
  Bytes restored = stream.restored();
  restored.insert(restored.end(), claimed.begin(), claimed.end());
  return MakeArchive(method, stream.data(), CrcUpdate(0xFFFFFFFFu, restored.data(), restored.size()),
                     static_cast<int32_t>(restored.size()), "HAND.BIN");
}

RunResult ExtractArchive(const TempDir& dir, const Bytes& archive) {
  WriteBytes(dir.Path("hand.sol"), archive);
  return Extract(dir, "hand.sol");
}

// Extracts the stream's archive, expects "Ok" and the bytes the builder restored, and
// returns what was restored.
Bytes ExpectRestored(const StreamBuilder& stream) {
  TempDir dir;
  const RunResult run = ExtractArchive(dir, ArchiveOf(stream));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(ShowsResult(run, "Ok")) << run.out;
  const Bytes restored = ReadBytes(dir.Path("out/hand.bin"));
  EXPECT_TRUE(restored == stream.restored());
  return restored;
}

// Runs whose bytes climb until the output holds `until` bytes.
void FillWithRuns(StreamBuilder& stream, size_t until) {
  uint8_t b = 1;
  while (stream.restoredSize() + 2056 + 3 <= until) stream.Run(b++, 2056);
  stream.Run(b, static_cast<uint32_t>(until - stream.restoredSize()));
}

TEST(HandBuiltStream, EveryTokenKindAcrossTheWindowEnd) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream;
  stream.KeepCodesHeader(15);
  for (char c : std::string("abcd")) stream.Literal(static_cast<uint8_t>(c));
  stream.Escape(3);         // reserved: skipped
  stream.Match(4, 10);      // overlapping: abcdabcdab
  FillWithRuns(stream, 64040);
  for (char c : std::string("0123456789ABCDEFGHIJ")) stream.Literal(static_cast<uint8_t>(c));
  // 64060 bytes out: the window position is 10, and 14 back is 64046.
  stream.Match(14, 8);          // 64046..64049 then 0..3: "6789ABCD"
  stream.RecentDistance(1, 5);  // 14 back again
  stream.Repeat();              // the last match's start and length: 5 bytes
  stream.RecentStart(3, 6);     // where the 8-byte match began
  stream.EndOfBlock(12);        // a second header, codes kept again
  stream.Match(200, 4);         // slot 15 > 12: the length is coded as 4 + 0
  stream.ModeSwitch(5);
  for (uint8_t b : {10, 20, 12, 22, 14, 24, 16, 26}) stream.Literal(b);
  stream.Run(0, 9);             // a run of the residual 0 carries no byte
  stream.ModeSwitch(3);
  stream.Literal('z');
  stream.EndOfStream();

  const Bytes restored = ExpectRestored(stream);
  ASSERT_GT(restored.size(), 64080u);
  EXPECT_EQ(std::string(restored.begin() + 4, restored.begin() + 14), "abcdabcdab");
  EXPECT_EQ(std::string(restored.begin() + 64060, restored.begin() + 64068), "6789ABCD");
}

// Sources that reach positions nothing was restored to yet read the window's first bytes,
// 0xFF: a recent start still at its initial 0 (the position being written) and a distance
// further back than the data. With a long tail the first tokens go through the decoder's
// fast loop, without one through its careful one.
TEST(HandBuiltStream, SourcesBeforeTheFirstByteReadTheInitialWindow) {
  KAVSOL_REQUIRE_PROGRAM();
  for (const uint32_t tail : {0u, 3000u}) {
    SCOPED_TRACE(testing::Message() << tail << " bytes of tail");
    StreamBuilder stream;
    stream.KeepCodesHeader(15);
    stream.RecentStart(1, 3);  // starts at 0: the source is the position written
    stream.Literal('a');
    stream.Literal('b');
    stream.Match(1000, 6);     // 1000 back from position 5
    stream.Literal('c');
    stream.Match(9, 4);        // back over "ab" and the 0xFF bytes copied after it
    for (uint32_t i = 0; i < tail; ++i) stream.Literal(static_cast<uint8_t>('A' + i % 26));
    stream.EndOfStream();

    const Bytes restored = ExpectRestored(stream);
    ASSERT_GE(restored.size(), 16u);
    EXPECT_EQ(std::string(restored.begin(), restored.begin() + 16),
              std::string("\xFF\xFF\xFF" "ab" "\xFF\xFF\xFF\xFF\xFF\xFF" "c" "ab\xFF\xFF"));
  }
}

// A match from three to seven back repeats the bytes it starts from with that period at
// every length: shorter than the period, up to and past the span the decoder makes byte
// by byte before it copies in groups, and long. With a long tail the tokens go through the
// decoder's fast loop, without one through its careful one.
TEST(HandBuiltStream, ShortDistanceMatchesRepeatTheirPeriodAtEveryLength) {
  KAVSOL_REQUIRE_PROGRAM();
  for (const uint32_t tail : {0u, 3000u}) {
    SCOPED_TRACE(testing::Message() << tail << " bytes of tail");
    StreamBuilder stream;
    stream.KeepCodesHeader(15);
    uint8_t next = 1;
    for (uint32_t distance = 3; distance <= 7; ++distance) {
      for (const uint32_t length : {3u, 4u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u,
                                    22u, 23u, 24u, 31u, 100u, 2000u}) {
        for (uint32_t i = 0; i < distance; ++i) stream.Literal(next++);
        stream.Match(distance, length);
      }
    }
    for (uint32_t i = 0; i < tail; ++i) stream.Literal(static_cast<uint8_t>('A' + i % 26));
    stream.EndOfStream();
    ExpectRestored(stream);
  }
}

// Streams with one impossible token after a valid start, whose header claims more data than
// the valid part gives. The packed data's checksum is right, so the end reports the restored
// data as wrong.
void ExpectRefused(const StreamBuilder& stream, bool stopsAtTheToken = true) {
  TempDir dir;
  const RunResult run = ExtractArchive(dir, ArchiveOf(stream, ToBytes("more")));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(ShowsResult(run, "Bad")) << run.out;
  EXPECT_NE(run.out.find(kInternalErrorMessage), std::string::npos) << run.out;
  EXPECT_TRUE(PathExists(dir.Path("hand.sol")));
  // Decoding stops at the impossible token: what came before it is restored.
  if (stopsAtTheToken) {
    EXPECT_TRUE(ReadBytes(dir.Path("out/hand.bin")) == stream.restored());
  }
}

StreamBuilder ValidStart() {
  StreamBuilder stream;
  stream.KeepCodesHeader(15);
  for (char c : std::string("some bytes first")) stream.Literal(static_cast<uint8_t>(c));
  return stream;
}

TEST(HandBuiltStream, DistanceBeyondTheWindowStops) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream = ValidStart();
  stream.SlotMatch(29, 16383, 10);  // 49150 + 16383 + 3 = 65536
  for (int i = 0; i < 100; ++i) stream.Bits(0xAB, 8);
  stream.EndOfStream();
  ExpectRefused(stream);
}

TEST(HandBuiltStream, ModeOutsideThreeToSevenStops) {
  KAVSOL_REQUIRE_PROGRAM();
  for (uint16_t mode : {0, 2, 8, 65535}) {
    SCOPED_TRACE(mode);
    StreamBuilder stream = ValidStart();
    stream.ModeSwitch(mode);
    for (int i = 0; i < 100; ++i) stream.Bits(0xAB, 8);
    stream.EndOfStream();
    ExpectRefused(stream);
  }
}

// Literals and matches, enough for the decoder's fast loop to take most of them.
void MixedTokens(StreamBuilder& stream, int tokens) {
  for (int i = 0; i < tokens; ++i) {
    stream.Literal(static_cast<uint8_t>(i * 31 + 7));
    const auto k = static_cast<uint32_t>(i);
    if (k % 3 == 2) stream.Match(3 + k % 40, 4 + k % 11);
  }
}

TEST(HandBuiltStream, LengthsDescribedAgainGiveTheSameCode) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream;  // after the opening escape
  // The first header gives the main code the lengths its previous lengths hold: the same
  // numbers as before, but not the code the stream started with, whose tree came from
  // counts.
  stream.PresetMainHeader(15, 0);
  MixedTokens(stream, 3000);
  // The same lengths again: the same code.
  stream.Escape(kEscapeEndOfBlock);
  stream.PresetMainHeader(15, 0);
  MixedTokens(stream, 3000);
  // Other lengths, then those again under another near-slot limit.
  stream.Escape(kEscapeEndOfBlock);
  stream.PresetMainHeader(15, 25);
  MixedTokens(stream, 3000);
  stream.Escape(kEscapeEndOfBlock);
  stream.PresetMainHeader(3, 0);
  MixedTokens(stream, 3000);
  stream.EndOfStream();
  ExpectRestored(stream);
}

// Every kind of token, `rounds` times over: literals, matches on both sides of the near-slot
// limit, recent starts and distances, repeats and runs (with their byte in plain mode).
void EveryTokenKind(StreamBuilder& stream, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    const auto k = static_cast<uint32_t>(i);
    for (const char c : std::string("KAV")) stream.Literal(static_cast<uint8_t>(c));
    stream.Literal(static_cast<uint8_t>(k));
    stream.Match(3 + k % 50, 3 + k % 9);
    stream.Match(5000 + 97 * (k % 300), 4 + k % 5);  // a slot beyond every limit used here
    stream.RecentDistance(1 + k % 4, 3 + k % 4);
    stream.RecentStart(1 + k % 4, 3);
    stream.Repeat();
    stream.Run(stream.mode() == kModePlain ? static_cast<uint8_t>(k * 7) : 0, 9 + k % 20);
  }
}

// Streams that decode on the initial codes, which the decoder holds made when the program
// was compiled: from the start of a stream without its block header, after a header that
// keeps them, after one that keeps them under another near-slot limit (for which their
// tables are made as for any code) and one that goes back to the first limit, in plain mode
// and in a filter mode. With many rounds most tokens go through the decoder's fast loop,
// with few through its careful one.
TEST(HandBuiltStream, StreamsOnTheInitialCodesDecodeWhereverTheirTablesCameFrom) {
  KAVSOL_REQUIRE_PROGRAM();
  for (const bool opening : {false, true}) {
    for (const int rounds : {1, 400}) {
      SCOPED_TRACE(testing::Message() << (opening ? "a header first, " : "no header, ")
                                      << rounds << " rounds");
      StreamBuilder stream(opening);
      if (opening) stream.KeepCodesHeader(kInitialNearSlotLimit);
      EveryTokenKind(stream, rounds);
      stream.EndOfBlock(25);
      EveryTokenKind(stream, rounds);
      stream.EndOfBlock(kInitialNearSlotLimit);
      EveryTokenKind(stream, rounds);
      stream.ModeSwitch(6);
      EveryTokenKind(stream, rounds);
      stream.EndOfStream();
      ExpectRestored(stream);
    }
  }
}

TEST(HandBuiltStream, DamagedTableDescriptionStops) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream = ValidStart();
  stream.Escape(1);
  stream.Bits(15, 5);
  stream.Bits(1, 1);    // a new main code ...
  stream.Bits(1, 1);    // ... by preset ...
  stream.Bits(200, 8);  // ... number 200
  for (int i = 0; i < 100; ++i) stream.Bits(0x5A, 8);
  ExpectRefused(stream);
}

TEST(HandBuiltStream, MoreDataThanTheHeaderSaysStops) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream = ValidStart();
  for (int i = 0; i < 2000; ++i) stream.Run(static_cast<uint8_t>(i), 2056);
  stream.EndOfStream();
  const Bytes& restored = stream.restored();
  Bytes archive = MakeArchive(3, stream.data(), CrcUpdate(0xFFFFFFFFu, restored.data(), restored.size()),
                              100, "HAND.BIN");
  TempDir dir;
  const RunResult run = ExtractArchive(dir, archive);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(ShowsResult(run, "Bad")) << run.out;
  EXPECT_NE(run.out.find(kInternalErrorMessage), std::string::npos) << run.out;
  // Decoding ended with the token that passed the size, not 4 MB later.
  EXPECT_LE(ReadBytes(dir.Path("out/hand.bin")).size(), 100u + 2056u);
}

TEST(HandBuiltStream, StreamWithoutEndStops) {
  KAVSOL_REQUIRE_PROGRAM();
  StreamBuilder stream = ValidStart();
  stream.Literal('!');
  // The zero bits that fill the last byte may still decode as a symbol.
  ExpectRefused(stream, false);
}

}  // namespace
}  // namespace kavsol
