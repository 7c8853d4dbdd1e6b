// The structure of the streams the program writes, read back token by token: the opening
// escape, block headers, the end of the stream, the tokens of the filter modes and the mode
// switches of the multimedia analysis.
#include <gtest/gtest.h>

#include <set>

#include "lzbah/lzbah_symbols.h"
#include "lzbah_runs.h"
#include "stream_reader.h"
#include "test_data.h"

namespace kavsol {
namespace {

using namespace test;

// Compresses the input in a temporary directory and lists the archive's data. The size check
// cannot be an ASSERT, which needs a function returning void, so a short archive records a failure
// and gives a listing without blocks.
StreamListing CompressAndList(const Bytes& input, const std::string& letter, uint16_t method) {
  TempDir dir;
  WriteBytes(dir.Path("data.bin"), input);
  const Bytes archive = Compress(dir, "data.bin", letter);
  EXPECT_GE(archive.size(), 43u);
  if (archive.size() < 43) return {};
  // ListStream starts in this mode, and a wrong one would make it misread the fields of the first
  // runs.
  EXPECT_EQ(Field(archive, 14, 2), method);
  return ListStream(DataOf(archive), method);
}

// Collects the switches in stream order across all blocks. The escape kind has to be tested, as
// newMode is also 0 in tokens that are no switch.
std::vector<uint16_t> ModeSwitches(const StreamListing& listing) {
  std::vector<uint16_t> modes;
  for (const StreamBlock& block : listing.blocks) {
    for (const StreamToken& token : block.tokens) {
      if (token.symbol == kSymEscape && token.escapeKind == kEscapeModeSwitch) {
        modes.push_back(token.newMode);
      }
    }
  }
  return modes;
}

TEST(StreamStructure, OneBlockFile) {
  KAVSOL_REQUIRE_PROGRAM();
  const StreamListing listing = CompressAndList(WordText(5000, 1), "b", 3);
  ASSERT_EQ(listing.problem, "");
  EXPECT_TRUE(listing.startsWithEndOfBlock);
  ASSERT_EQ(listing.blocks.size(), 1u);
  const StreamBlock& block = listing.blocks[0];
  EXPECT_EQ(block.nearSlotLimit, 15);
  EXPECT_TRUE(block.newCodes[0] && block.newCodes[1] && block.newCodes[2]);
  // Three literals and the closing escape make four, so the indexing below stays in range. A
  // distance slot cannot reach back less than 3 bytes, which rules out such a match for the first
  // tokens.
  ASSERT_GE(block.tokens.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_LT(block.tokens[i].symbol, 256) << i;
  EXPECT_EQ(block.tokens.back().symbol, kSymEscape);
  EXPECT_EQ(block.tokens.back().escapeKind, kEscapeEndOfStream);
  EXPECT_TRUE(listing.endOfStream);
  EXPECT_TRUE(listing.endsAtLastByte);
}

TEST(StreamStructure, BlocksCloseWhereTheDataChange) {
  KAVSOL_REQUIRE_PROGRAM();
  // Analysis points need more input than one buffer holds.
  Bytes input = WordText(100000, 2);
  Append(input, RandomBytes(60000, 3));
  Append(input, WordText(100000, 4));
  const StreamListing listing = CompressAndList(input, "n", 3);
  ASSERT_EQ(listing.problem, "");
  ASSERT_GE(listing.blocks.size(), 3u);
  for (size_t b = 0; b < listing.blocks.size(); ++b) {
    const StreamBlock& block = listing.blocks[b];
    // Safe on every listed block, because ListStream reads a header and the first token in the
    // same pass.
    EXPECT_EQ(block.tokens.back().symbol, kSymEscape);
    EXPECT_EQ(block.tokens.back().escapeKind,
              b + 1 == listing.blocks.size() ? kEscapeEndOfStream : kEscapeEndOfBlock);
    if (b == 0) {
      EXPECT_EQ(block.nearSlotLimit, 15);
    } else {
      EXPECT_GE(block.nearSlotLimit, 10);
      EXPECT_LE(block.nearSlotLimit, 29);
    }
  }
  EXPECT_TRUE(listing.endsAtLastByte);
}

TEST(StreamStructure, FilterModesCodeOnlyLiteralsZeroRunsAndEscapes) {
  KAVSOL_REQUIRE_PROGRAM();
  Bytes input = StereoSamples(30000, 0);
  // The flat tail is there to bring out runs; the count at the end makes sure that the run checks
  // were really reached.
  Append(input, Bytes(5000, 0x80));
  const StreamListing listing = CompressAndList(input, "m2", 5);
  ASSERT_EQ(listing.problem, "");
  int runs = 0;
  for (const StreamBlock& block : listing.blocks) {
    for (const StreamToken& token : block.tokens) {
      EXPECT_TRUE(token.symbol < 256 || token.symbol == kSymRun || token.symbol == kSymEscape)
          << token.symbol;
      if (token.symbol == kSymRun) {
        ++runs;
        EXPECT_GE(token.length, 6u);
      }
      if (token.symbol == kSymEscape) {
        // Here the method is 5 from the header on, unlike the "m" tests, which start at 3 and
        // change mode by tokens.
        EXPECT_NE(token.escapeKind, kEscapeModeSwitch);
      }
    }
  }
  EXPECT_GT(runs, 0);
}

TEST(StreamStructure, SamplesFromTheStartOpenWithAModeSwitch) {
  KAVSOL_REQUIRE_PROGRAM();
  const StreamListing listing = CompressAndList(StereoSamples(20000, 0), "m", 3);
  ASSERT_EQ(listing.problem, "");
  ASSERT_FALSE(listing.blocks.empty());
  // The header still gives method 3, so the change to 5 has to come before any sample is coded.
  const StreamToken& first = listing.blocks[0].tokens.at(0);
  EXPECT_EQ(first.symbol, kSymEscape);
  EXPECT_EQ(first.escapeKind, kEscapeModeSwitch);
  EXPECT_EQ(first.newMode, 5);
}

TEST(StreamStructure, MixedDataSwitchesModesSeveralTimes) {
  KAVSOL_REQUIRE_PROGRAM();
  Bytes input;
  // Seeds and phases differ from part to part, so that no stretch is a plain copy of an earlier
  // one. With the closing text there are nine stretches and eight borders between them.
  for (int part = 0; part < 4; ++part) {
    Append(input, WordText(40000, 10 + part));
    Append(input, StereoSamples(40000, part * 1000.0));
  }
  Append(input, WordText(70000, 20));
  const StreamListing listing = CompressAndList(input, "m", 3);
  ASSERT_EQ(listing.problem, "");
  const std::vector<uint16_t> modes = ModeSwitches(listing);
  // Text, samples, text, ...: every part after the first brings a switch.
  EXPECT_EQ(modes.size(), 8u);
  // Only 3 and 5 may occur, and the loop below forbids repeats starting from 3, so together the
  // checks leave just the order 5, 3, 5, 3 and so on.
  const std::set<uint16_t> seen(modes.begin(), modes.end());
  EXPECT_EQ(seen, (std::set<uint16_t>{3, 5}));
  // A switch is never to the mode already in force.
  uint16_t mode = 3;
  for (uint16_t m : modes) {
    EXPECT_NE(m, mode);
    mode = m;
  }
}

}  // namespace
}  // namespace kavsol
