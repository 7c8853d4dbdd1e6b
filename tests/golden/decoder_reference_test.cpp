// The LZBAH decoder on long random streams built token by token, against the byte-by-byte
// restoration the stream builder computes: every token kind, distances up to the window's
// end (copies that overlap, and sources behind the window's end), lengths up to the longest,
// block headers, reserved escapes and mode switches, over several input blocks, so that the
// decoder's fast loop and its careful path both take tokens and hand over to each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lzbah/lzbah_runs.h"
#include "lzbah/stream_builder.h"
#include "split_mix_random.h"

namespace kavsol {
namespace {

using namespace test;

using Random = test::SplitMixRandom;

constexpr uint32_t kWindow = 64050;

// Short lengths most of the time, the longest sometimes.
uint32_t Length(Random& random, uint32_t shortest) {
  const uint32_t pick = random.Below(64);
  if (pick == 0) return 2056 + shortest - 3;  // the longest: the last value of the last slot
  if (pick < 3) return random.Between(shortest, 2050);
  if (pick < 10) return random.Between(17, 300);
  return random.Between(shortest, 16);
}

// Near, middle and far distances, the farthest up to the window's last position.
uint32_t Distance(Random& random) {
  switch (random.Below(6)) {
    case 0: return random.Between(kWindow - 20, kWindow - 1);
    case 1: return random.Between(4, 7);
    case 2: return random.Between(100, kWindow - 1);
    default: return random.Between(4, 40);
  }
}

// A stream of about `bytes` bytes.
StreamBuilder RandomStream(uint64_t seed, size_t bytes) {
  Random random(seed);
  StreamBuilder stream;
  uint8_t limit = 15;
  stream.KeepCodesHeader(limit);
  uint16_t mode = kModePlain;
  // Where the matches began, as the builder counts them: a recent start or a repeat is the
  // same source for the builder and the decoder only while it lies inside the window (the
  // decoder keeps window positions, the builder offsets from the start of the data), and
  // the builder copies from no distance 0.
  std::vector<size_t> starts = {0, 0, 0, 0};
  std::vector<size_t> distances = {0, 0, 0, 0};
  while (stream.data().size() < bytes) {
    const size_t at = stream.restoredSize();
    const uint32_t pick = random.Below(100);
    if (pick < 2) {
      limit = static_cast<uint8_t>(random.Between(10, 29));
      stream.EndOfBlock(limit);
    } else if (pick < 3) {
      stream.Escape(3);
    } else if (pick < 4) {
      mode = mode == kModePlain ? static_cast<uint16_t>(random.Between(4, 7)) : kModePlain;
      stream.ModeSwitch(mode);
    } else if (pick < 45) {
      const uint32_t b = random.Below(4) == 0 ? random.Below(256) : 'a' + random.Below(6);
      stream.Literal(static_cast<uint8_t>(b));
    } else if (pick < 55) {
      const uint32_t length = mode == kModePlain ? random.Between(3, 2056) : random.Between(6, 2059);
      stream.Run(mode == kModePlain ? static_cast<uint8_t>(random.Below(256)) : 0,
                 random.Below(16) == 0 ? length : std::min<uint32_t>(length, 40));
    } else if (pick < 80) {
      const uint32_t distance = Distance(random);
      const int slot = DistanceSlotOf(distance - 3);
      stream.Match(distance, Length(random, slot <= limit ? 3 : 4));
      starts.push_back(at);
      distances.push_back(distance);
    } else if (pick < 88) {
      const unsigned k = random.Between(1, 4);
      const size_t distance = distances[distances.size() - k];
      if (distance == 0) continue;
      stream.RecentDistance(k, Length(random, 3));
      starts.push_back(at);
      distances.push_back(distance);
    } else if (pick < 94) {
      const unsigned k = random.Between(1, 4);
      const size_t distance = at - starts[starts.size() - k];
      if (distance == 0 || distance >= kWindow) continue;
      stream.RecentStart(k, Length(random, 3));
      starts.push_back(at);
      distances.push_back(distance);
    } else if (starts.size() > 4 && at - starts.back() < kWindow) {
      stream.Repeat();
      distances.push_back(at - starts.back());
      starts.push_back(at);
    }
  }
  stream.EndOfStream();
  return stream;
}

TEST(DecoderReference, RandomStreamsRestoreAsTheByteByByteCopy) {
  KAVSOL_REQUIRE_PROGRAM();
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const StreamBuilder stream = RandomStream(seed, 200000 + 30000 * seed);
    const Bytes& restored = stream.restored();
    TempDir dir;
    WriteBytes(dir.Path("random.sol"),
               MakeArchive(3, stream.data(), CrcUpdate(0xFFFFFFFFu, restored.data(), restored.size()),
                           static_cast<int32_t>(restored.size()), "RANDOM.BIN"));
    const RunResult run = Extract(dir, "random.sol");
    EXPECT_TRUE(ShowsResult(run, "Ok")) << run.out;
    const Bytes got = ReadBytes(dir.Path("out/random.bin"));
    ASSERT_EQ(got.size(), restored.size());
    size_t first = 0;
    while (first < got.size() && got[first] == restored[first]) ++first;
    EXPECT_EQ(first, restored.size()) << "the first difference is at byte " << first;
    EXPECT_GT(stream.data().size(), 3u * 65000u) << "the stream should span several input blocks";
  }
}

}  // namespace
}  // namespace kavsol
