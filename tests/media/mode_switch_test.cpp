// The multimedia analysis on real media, read back from the token stream: files alternating
// text with sound or pixels switch between plain LZ and a filter at every change of the
// data, and sample data of each layout open with a switch to its own stride.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../lzbah/lzbah_runs.h"
#include "../lzbah/stream_reader.h"
#include "lzbah/lzbah_symbols.h"
#include "media_inputs.h"

namespace kavsol {
namespace {

using namespace test;
using media::ToolMedia;

constexpr uint16_t kPlain = 3;

struct ModeSwitch {
  uint16_t mode = 0;
  size_t at = 0;  // offset in the file of the first byte coded under the new mode
};

// The mode switches of a listed stream, with the file offset at which each takes effect.
std::vector<ModeSwitch> SwitchesOf(const StreamListing& listing) {
  std::vector<ModeSwitch> switches;
  size_t at = 0;
  uint32_t lastMatchLength = 0;
  for (const StreamBlock& block : listing.blocks) {
    for (const StreamToken& token : block.tokens) {
      if (token.symbol < kSymMatchSlot) {
        at += 1;
      } else if (token.symbol < kSymRepeatMatch) {
        lastMatchLength = token.length;
        at += token.length;
      } else if (token.symbol == kSymRepeatMatch) {
        at += lastMatchLength;  // the reader lists no length for it: it is the last match's
      } else if (token.symbol == kSymRun) {
        at += token.length;
      } else if (token.escapeKind == kEscapeModeSwitch) {
        switches.push_back({token.newMode, at});
      }
    }
  }
  return switches;
}

// The modes in force somewhere within [begin, end) of the file.
std::set<uint16_t> ModesWithin(const std::vector<ModeSwitch>& switches, size_t begin, size_t end) {
  uint16_t mode = kPlain;
  std::set<uint16_t> modes;
  for (const ModeSwitch& s : switches) {
    if (s.at <= begin) {
      mode = s.mode;
    } else if (s.at < end) {
      modes.insert(s.mode);
    }
  }
  modes.insert(mode);
  return modes;
}

std::string Describe(const std::vector<ModeSwitch>& switches) {
  std::string text;
  for (const ModeSwitch& s : switches) {
    text += " " + std::to_string(s.mode) + "@" + std::to_string(s.at);
  }
  return text.empty() ? " none" : text;
}

// Compresses `bytes` with -mm and lists the stream; the archive must restore them.
StreamListing CompressAnalysedAndList(const Bytes& bytes) {
  TempDir dir;
  WriteBytes(dir.Path("media.bin"), bytes);
  const RunResult packed = RunIn(dir, {"a", "-mm", "media.bin", "media.sol"});
  EXPECT_EQ(packed.exitCode, 1) << packed.out << packed.err;
  const Bytes archive = ReadBytes(dir.Path("media.sol"));
  if (archive.size() < 43) {
    ADD_FAILURE() << "no archive";
    return {};
  }
  EXPECT_EQ(Field(archive, 14, 2), kPlain);  // the header keeps the method of -mm
  std::filesystem::create_directory(dir.Path("out"));
  const RunResult restored = RunIn(dir, {"x", "media.sol", "out"});
  EXPECT_TRUE(ShowsResult(restored, "Ok")) << restored.out;
  EXPECT_TRUE(ReadBytes(dir.Path("out/media.bin")) == bytes) << "the restored file differs";
  return ListStream(DataOf(archive), kPlain);
}

// Makes the media input of `label` in a directory of its own.
ToolMedia Make(const std::string& label) {
  const media::MediaInput* input = media::FindMediaInput(label);
  if (input == nullptr) return ToolMedia{{}, "no media input " + label};
  TempDir dir;
  return input->make(dir.path());
}

struct MixedCase {
  const char* label;      // an alternating file of media_inputs
  uint16_t samplesMode;   // the filter its samples get; 0: any filter
};
void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.label; }

class MixedFile : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedFile, SwitchesToAFilterForEverySampleStretchAndBackForText) {
  KAVSOL_REQUIRE_PROGRAM();
  const ToolMedia made = Make(GetParam().label);
  if (!made.whyNot.empty()) GTEST_SKIP() << made.whyNot;
  const StreamListing listing = CompressAnalysedAndList(made.bytes);
  ASSERT_EQ(listing.problem, "");
  const std::vector<ModeSwitch> switches = SwitchesOf(listing);
  SCOPED_TRACE("switches:" + Describe(switches));

  // Text first, then samples, kMixedParts times; then the tail of text.
  ASSERT_GE(switches.size(), 2u * media::kMixedParts);
  uint16_t mode = kPlain;
  for (const ModeSwitch& s : switches) {
    EXPECT_NE(s.mode, mode) << "a switch to the mode in force";
    mode = s.mode;
  }
  for (int part = 0; part < media::kMixedParts; ++part) {
    const size_t text = 2 * part * media::kMixedStretch;
    const size_t samples = text + media::kMixedStretch;
    SCOPED_TRACE("part " + std::to_string(part));
    if (part > 0) {
      EXPECT_TRUE(ModesWithin(switches, text, samples).count(kPlain))
          << "text coded only through a filter";
    }
    const std::set<uint16_t> modes = ModesWithin(switches, samples, samples + media::kMixedStretch);
    const bool filtered =
        std::any_of(modes.begin(), modes.end(), [](uint16_t m) { return m != kPlain; });
    EXPECT_TRUE(filtered) << "samples coded without a filter";
    if (GetParam().samplesMode != 0) {
      for (uint16_t m : modes) {
        if (m != kPlain) {
          EXPECT_EQ(m, GetParam().samplesMode);
        }
      }
    }
  }
  const size_t tail = 2 * media::kMixedParts * media::kMixedStretch;
  EXPECT_EQ(ModesWithin(switches, tail + media::kMixedStretch, tail + media::kMixedTail),
            std::set<uint16_t>{kPlain});
}

INSTANTIATE_TEST_SUITE_P(Media, MixedFile,
                         ::testing::Values(MixedCase{"TextAndSound", 0},
                                           MixedCase{"TextAndPixels", 6},
                                           MixedCase{"TextAndSpeech", 4}),
                         [](const ::testing::TestParamInfo<MixedCase>& p) {
                           return std::string(p.param.label);
                         });

struct FirstByteCase {
  const char* label;  // a sound or picture of media_inputs; its samples or pixels alone are coded
  uint16_t mode;      // the stride its layout asks for
};
void PrintTo(const FirstByteCase& c, std::ostream* os) { *os << c.label; }

class SampleDataFromTheFirstByte : public ::testing::TestWithParam<FirstByteCase> {};

// The stream tests of the encoder see this for one layout of generated samples; here for
// real sound and pictures of other strides.
TEST_P(SampleDataFromTheFirstByte, OpensWithAModeSwitchToItsStride) {
  KAVSOL_REQUIRE_PROGRAM();
  const ToolMedia made = Make(GetParam().label);
  if (!made.whyNot.empty()) GTEST_SKIP() << made.whyNot;
  const StreamListing listing = CompressAnalysedAndList(media::PayloadOf(made.bytes));
  ASSERT_EQ(listing.problem, "");
  ASSERT_FALSE(listing.blocks.empty());
  ASSERT_FALSE(listing.blocks[0].tokens.empty());
  const StreamToken& first = listing.blocks[0].tokens[0];
  EXPECT_EQ(first.symbol, kSymEscape);
  EXPECT_EQ(first.escapeKind, kEscapeModeSwitch);
  EXPECT_EQ(first.newMode, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Media, SampleDataFromTheFirstByte,
                         ::testing::Values(FirstByteCase{"Speech8BitMono", 4},
                                           FirstByteCase{"Shapes8BitPalette", 4},
                                           FirstByteCase{"Shapes24Bit", 6},
                                           FirstByteCase{"Plasma24Bit", 6}),
                         [](const ::testing::TestParamInfo<FirstByteCase>& p) {
                           return std::string(p.param.label);
                         });

}  // namespace
}  // namespace kavsol
