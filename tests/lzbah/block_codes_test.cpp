// The LZBAH decoder over blocks whose three codes come from arbitrary code lengths: real
// Huffman codes, sets that under- or over-fill the code space, two symbols only, codes as
// long as an encoder holds (48 bits), codes kept from the block before, in plain mode and in
// every filter mode, over streams long enough to pass the window, the work region and several
// input blocks. Every restored byte must be the one the stream builder restores byte by byte
// with the encoder's bit strings of the same lengths; a description with fewer than two codes
// must stop the restoration as damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "api/archive_codec.h"
#include "core/crc.h"
#include "entropy/huffman_code.h"
#include "lzbah/lzbah_runs.h"
#include "lzbah/stream_builder.h"
#include "golden/split_mix_random.h"

namespace kavsol {
namespace {

using namespace test;
using Random = test::SplitMixRandom;

constexpr std::array<uint16_t, 3> kSymbols = {kMainSymbols, kLengthSymbols, kRunByteSymbols};

// Lengths of one kind for n symbols; `needed` symbols always get a code (the main code's
// escape, so that the stream can end).
std::vector<uint16_t> LengthSet(Random& random, uint16_t n, std::vector<uint16_t> needed) {
  std::vector<uint16_t> lengths(n, 0);
  switch (random.Below(6)) {
    case 0: {  // a real code, from skewed frequencies with many unused symbols
      std::vector<int32_t> f(n, 0);
      for (int32_t& v : f) {
        v = random.Below(3) == 0 ? 0 : static_cast<int32_t>(1u << random.Below(16));
      }
      for (uint16_t s : needed) f[s] = 1 + static_cast<int32_t>(random.Below(100));
      f[0] = f[0] == 0 ? 1 : f[0];
      HuffmanCode code;
      ResetCode(code, n);
      LengthsFromFrequencies(code, f.data());
      std::copy(code.CodeLengths.begin(), code.CodeLengths.begin() + n, lengths.begin());
      return lengths;
    }
    case 1: {  // any lengths: gaps, equal runs, sets that under- and over-fill the code space
      const uint32_t top = 1 + random.Below(14);
      for (uint16_t& l : lengths) {
        l = random.Below(3) == 0 ? 0 : static_cast<uint16_t>(1 + random.Below(top));
      }
      break;
    }
    case 2:  // every symbol the same length: over-full for 297 symbols of 8 bits
      std::fill(lengths.begin(), lengths.end(), static_cast<uint16_t>(1 + random.Below(9)));
      break;
    case 3: {  // a chain down to 48 bits, the longest bit string an encoder holds
      uint16_t depth = 1;
      for (uint16_t s = 0; s < n && depth <= 48; s += static_cast<uint16_t>(1 + random.Below(4))) {
        lengths[s] = depth++;
      }
      break;
    }
    case 4:  // two symbols of one bit each
      lengths[random.Below(n)] = 1;
      break;
    default: {  // a few long codes among short ones
      for (uint16_t& l : lengths) {
        l = random.Below(4) == 0 ? static_cast<uint16_t>(2 + random.Below(8)) : 0;
      }
      for (int k = 0; k < 3; ++k) {
        lengths[random.Below(n)] = static_cast<uint16_t>(20 + random.Below(29));
      }
      break;
    }
  }
  for (uint16_t s : needed) lengths[s] = lengths[s] == 0 ? 1 : lengths[s];
  // At least two codes.
  const auto coded = [](uint16_t l) { return l != 0; };
  if (std::count_if(lengths.begin(), lengths.end(), coded) < 2) {
    lengths[lengths[0] == 0 ? 0 : n - 1] = 1;
  }
  return lengths;
}

// A symbol of code c that has a bit string, or none (-1).
int CodedSymbol(Random& random, const StreamBuilder& stream, size_t c, uint16_t from,
                uint16_t to) {
  for (int tries = 0; tries < 64; ++tries) {
    const auto s = static_cast<uint16_t>(from + random.Below(to - from));
    if (stream.HasCode(c, s)) return s;
  }
  for (uint16_t s = from; s < to; ++s) {
    if (stream.HasCode(c, s)) return s;
  }
  return -1;
}

// About `tokens` tokens of the current block: literals, matches by slot, runs, recent
// distances, each only when its symbols have codes.
void RandomTokens(Random& random, StreamBuilder& stream, int tokens) {
  const auto length = [&](uint32_t offset) -> int64_t {
    const int t = CodedSymbol(random, stream, 1, 0, kLengthSymbols);
    if (t < 0) return -1;
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    return row.Base + random.Below(1u << row.Extra) + offset;
  };
  int matches = 0;
  for (int k = 0; k < tokens; ++k) {
    const uint32_t pick = random.Below(10);
    if (pick < 4) {
      const int b = CodedSymbol(random, stream, 0, 0, 256);
      if (b >= 0) stream.Literal(static_cast<uint8_t>(b));
    } else if (pick < 7) {
      const int symbol = CodedSymbol(random, stream, 0, kSymMatchSlot, kSymRecentStart);
      if (symbol < 0) continue;
      const int slot = symbol - kSymMatchSlot;
      const SlotRow& row = DistanceSlots[static_cast<size_t>(slot)];
      const uint32_t extra = random.Below(1u << row.Extra);
      if (row.Base + extra + 3 >= 64050) continue;
      const int64_t n = length(slot <= stream.nearSlotLimit() ? 3 : 4);
      if (n < 0) continue;
      stream.SlotMatch(slot, extra, static_cast<uint32_t>(n));
      ++matches;
    } else if (pick < 9) {
      if (!stream.HasCode(0, kSymRun)) continue;
      const bool plain = stream.mode() == kModePlain;
      const int b = plain ? CodedSymbol(random, stream, 2, 0, 256) : 0;
      const int64_t n = length(plain ? 3 : 6);
      if (b < 0 || n < 0) continue;
      stream.Run(static_cast<uint8_t>(b), static_cast<uint32_t>(n));
    } else if (matches > 0) {
      const unsigned which = 1 + random.Below(std::min(matches, 4));
      if (!stream.HasCode(0, static_cast<uint16_t>(kSymRecentDistance - 1 + which))) continue;
      const int64_t n = length(3);
      if (n < 0) continue;
      stream.RecentDistance(which, static_cast<uint32_t>(n));
    }
  }
}

CoderResult Restore(const StreamBuilder& stream, uint16_t method, std::vector<uint8_t>& data) {
  const Bytes& restored = stream.restored();
  const Bytes archive = MakeArchive(method, stream.data(),
                                    CrcUpdate(0xFFFFFFFFu, restored.data(), restored.size()),
                                    static_cast<int32_t>(restored.size()), "BLOCKS.BIN");
  CoderEvents events;
  HeaderFields header;
  return RestoreArchive(archive.data(), archive.size(), events, header, data);
}

TEST(BlockCodes, AnyLengthsRestoreAsTheEncodersBitStringsSay) {
  Random random(2021);
  int described = 0;
  int headers = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StreamBuilder stream;
    stream.KeepCodesHeader(15);
    const uint16_t method = static_cast<uint16_t>(3 + round % 5);
    if (method != kModePlain) stream.ModeSwitch(method);  // the filter from the first byte
    // Every tenth stream long: past the window, the first store, the work region and
    // several blocks of input.
    const int blocks = round % 10 == 9 ? 40 : 1 + static_cast<int>(random.Below(6));
    for (int block = 0; block < blocks; ++block) {
      std::array<std::vector<uint16_t>, 3> sets;
      std::array<const std::vector<uint16_t>*, 3> given{};
      for (size_t c = 0; c < 3; ++c) {
        if (block > 0 && random.Below(4) == 0) continue;  // kept from the block before
        sets[c] = LengthSet(random, kSymbols[c], c == 0 ? std::vector<uint16_t>{kSymEscape}
                                                        : std::vector<uint16_t>{});
        given[c] = &sets[c];
      }
      stream.Escape(kEscapeEndOfBlock);
      ++headers;
      const auto limit = static_cast<uint8_t>(random.Below(32));
      if (stream.LengthsHeader(limit, given)) {
        ++described;
      } else {
        stream.KeepCodesHeader(limit);
      }
      RandomTokens(random, stream, blocks > 20 ? 3000 : static_cast<int>(random.Below(600)));
      // A switch of the filter inside the stream now and then.
      if (method != kModePlain && random.Below(8) == 0) {
        stream.ModeSwitch(static_cast<uint16_t>(4 + random.Below(4)));
      }
    }
    stream.EndOfStream();
    std::vector<uint8_t> data;
    ASSERT_EQ(Restore(stream, method, data), CoderResult::kOk);
    const Bytes& expected = stream.restored();
    ASSERT_EQ(data.size(), expected.size());
    const auto first = std::mismatch(data.begin(), data.end(), expected.begin()).first;
    ASSERT_EQ(first - data.begin(), static_cast<ptrdiff_t>(data.size()))
        << "the first difference is at byte " << (first - data.begin());
    if (blocks > 20) {
      EXPECT_GT(expected.size(), 200000u) << "a long stream should pass the region";
      EXPECT_GT(stream.data().size(), 2u * 65000u) << "and several blocks of input";
    }
  }
  // Most headers bring new codes (the others would have needed bit strings too long).
  EXPECT_GT(described, headers * 3 / 4);
}

// A description that leaves a code with one symbol only cannot describe a usable code: the
// restoration stops there, in plain mode and in a filter mode, after the first block's bytes.
TEST(BlockCodes, ACodeOfOneSymbolStopsTheRestorationAsDamaged) {
  for (const uint16_t method : {uint16_t{3}, uint16_t{6}}) {
    for (size_t c = 0; c < 3; ++c) {
      StreamBuilder stream;
      stream.KeepCodesHeader(15);
      if (method != kModePlain) stream.ModeSwitch(method);
      for (int k = 0; k < 300; ++k) stream.Literal(static_cast<uint8_t>(k * 7));
      stream.Escape(kEscapeEndOfBlock);
      stream.Bits(15, 5);
      for (size_t other = 0; other < c; ++other) stream.Bits(0, 1);  // kept
      // A difference list in which every symbol but the last has no code.
      stream.Bits(1, 1);
      stream.Bits(0, 1);
      stream.Bits(1, 1);
      stream.Bits(6, 4);
      for (uint16_t s = 0; s < kSymbols[c]; ++s) {
        stream.Bits(3, 2);
        stream.Bits(s + 1u == kSymbols[c] ? 1u : 0u, 6);
      }
      for (size_t other = c + 1; other < 3; ++other) stream.Bits(0, 1);
      stream.Literal(1);
      stream.EndOfStream();
      std::vector<uint8_t> data;
      EXPECT_EQ(Restore(stream, method, data), CoderResult::kRestoredMismatch)
          << "method " << method << ", code " << c;
    }
  }
}

}  // namespace
}  // namespace kavsol
