// The ARI coder's word-wise decoding against its byte-wise one: both builds of the word-wise
// loop, streams that reach every corner of the model and the renormalization, bits that no
// encoder wrote, input blocks of every size around the loop's hand-over, and whole archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/archive_codec.h"
#include "api/method_choice.h"
#include "core/coder_events.h"
#include "core/coder_result.h"
#include "core/bit_writer.h"
#include "core/crc.h"
#include "core/input_stream.h"
#include "core/memory_sink.h"
#include "core/memory_source.h"
#include "core/output_stream.h"
#include "entropy/arith_coder.h"

namespace kavsol {
namespace {

using Bytes = std::vector<uint8_t>;

// x = x * a + c, the high bits.
struct Lcg {
  uint32_t x;
  uint32_t Next() { return (x = x * 1103515245u + 12345u) >> 16; }
};

Bytes Encode(const Bytes& data) {
  MemorySink sink;
  OutputStream out;
  AttachOutput(out, sink, kLargestStreamBuffer, false);
  ArithCoder coder;
  InitEncoder(coder, out);
  InitModel(coder.Model);
  for (uint8_t b : data) EncodeArith(coder, b);
  EncodeArith(coder, kArithEndSymbol);
  FinishArith(coder);
  FlushBits(out);
  Flush(out);
  return sink.Bytes();
}

enum class Way { kByteWise, kWordWise, kWordWisePortable };

// Decodes `packed`, read in blocks of `block` bytes, until the end symbol, a symbol no
// encoder codes, or 40 bytes of overread; returns the bytes and the symbol it stopped at.
struct Decoded {
  Bytes bytes;
  uint16_t stop = 0;
  bool operator==(const Decoded&) const = default;
};

Decoded Decode(const Bytes& packed, Way way, uint16_t block = kLargestStreamBuffer) {
  MemorySource source(packed.data(), packed.size());
  InputStream in;
  AttachInput(in, source, block, false);
  Refill(in);
  ArithCoder coder;
  InitDecoder(coder, in);
  InitModel(coder.Model);
  Decoded d;
  uint8_t chunk[777];
  while (d.bytes.size() < 2000000) {
    if (way != Way::kByteWise) {
      uint16_t stop = kArithNoSymbol;
      const uint32_t n = way == Way::kWordWise
                             ? DecodeArithBytes(coder, chunk, sizeof chunk, stop)
                             : DecodeArithBytesPortable(coder, chunk, sizeof chunk, stop);
      d.bytes.insert(d.bytes.end(), chunk, chunk + n);
      if (stop != kArithNoSymbol) {
        d.stop = stop;
        break;
      }
      if (n != 0) continue;
    }
    const uint16_t s = DecodeArith(coder);
    if (s > 255 || in.Overread > 40) {
      d.stop = s;
      break;
    }
    d.bytes.push_back(static_cast<uint8_t>(s));
  }
  return d;
}

struct StreamCase {
  const char* name;
  Bytes data;
  size_t packedSize;     // what the encoder writes: pinned, with its checksum
  uint32_t packedCrc;
};

Bytes EveryValue(int times) {
  Bytes b;
  for (int t = 0; t < times; ++t)
    for (int v = 0; v < 256; ++v) b.push_back(static_cast<uint8_t>(v));
  return b;
}

Bytes Skewed(size_t n, uint8_t common, uint8_t rare, size_t every) {
  Bytes b(n, common);
  for (size_t i = every - 1; i < n; i += every) b[i] = rare;
  return b;
}

Bytes Flat(size_t n, uint32_t seed) {
  Lcg g{seed};
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(g.Next()));
  return b;
}

Bytes Text(size_t n) {
  std::string t;
  for (int i = 0; t.size() < n; ++i)
    t += "the model halves its counts " + std::to_string(i * 37 % 1013) + (i % 5 ? " " : ".\n");
  return Bytes(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
}

// Runs of one value, each long enough to owe many pending bits and to drive one count far
// above the others, between bursts of the rest.
Bytes Runs() {
  Bytes b;
  Lcg g{77};
  for (int r = 0; r < 12; ++r) {
    b.insert(b.end(), 3000 + 500 * r, static_cast<uint8_t>(r * 21));
    for (int i = 0; i < 400; ++i) b.push_back(static_cast<uint8_t>(g.Next() % (1 + r * 20)));
  }
  return b;
}

std::vector<StreamCase> Cases() {
  return {
      {"nothing", {}, 2u, 0x754FA9ADu},
      {"one byte", {0x7F}, 3u, 0x845D3F3Eu},
      {"every value once", EveryValue(1), 280u, 0x792DBF54u},
      {"every value 64 times, through halvings", EveryValue(64), 16540u, 0xE40F6B75u},
      {"one value 100000 times", Bytes(100000, 0x00), 1075u, 0xE50713C7u},
      {"the last byte value, alone", Bytes(30000, 0xFF), 436u, 0x5CD7D465u},
      {"one value with a rare other", Skewed(80000, 0x41, 0xFE, 997), 1005u, 0x6613C9FCu},
      {"two values alternating", Skewed(50000, 'a', 'b', 2), 6867u, 0x760EAABBu},
      {"flat random bytes", Flat(70000, 4242), 70300u, 0xB5F9DAC7u},
      {"text", Text(60000), 31458u, 0x25353F1Cu},
      {"runs between bursts", Runs(), 20134u, 0xC91AEC4Eu},
  };
}

TEST(ArithWordDecoding, EveryStreamDecodesAlikeInEveryWay) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Encode(c.data);
    EXPECT_EQ(packed.size(), c.packedSize);
    EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, packed.data(), packed.size()) ^ 0xFFFFFFFFu, c.packedCrc);
    const Decoded byteWise = Decode(packed, Way::kByteWise);
    EXPECT_EQ(byteWise.stop, kArithEndSymbol);
    EXPECT_TRUE(byteWise.bytes == c.data);
    EXPECT_TRUE(Decode(packed, Way::kWordWise) == byteWise);
    EXPECT_TRUE(Decode(packed, Way::kWordWisePortable) == byteWise);
  }
}

// Bits no encoder wrote: every way stops at the same symbol after the same bytes (a symbol
// that no encoder codes, or the overread past the end).
TEST(ArithWordDecoding, BitsNoEncoderWroteDecodeAlikeInEveryWay) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes packed = Flat(20 + seed * 397, seed * 7919);
    const Decoded byteWise = Decode(packed, Way::kByteWise);
    EXPECT_TRUE(Decode(packed, Way::kWordWise) == byteWise);
    EXPECT_TRUE(Decode(packed, Way::kWordWisePortable) == byteWise);
  }
  // All zeros and all ones, the two extremes of Value.
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
    const Bytes packed(5000, fill);
    const Decoded byteWise = Decode(packed, Way::kByteWise);
    EXPECT_TRUE(Decode(packed, Way::kWordWise) == byteWise) << int{fill};
    EXPECT_TRUE(Decode(packed, Way::kWordWisePortable) == byteWise) << int{fill};
  }
}

// Blocks of every small size: the word-wise loop hands over to the byte-wise reader at every
// block end, at every bit position, and takes over again after the refill.
TEST(ArithWordDecoding, EveryBlockSizeGivesTheSameBytes) {
  const Bytes data = Runs();
  const Bytes packed = Encode(data);
  for (uint16_t block :
       {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40, 64, 100, 1000, 4099}) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(Decode(packed, Way::kWordWise, block).bytes == data);
    EXPECT_TRUE(Decode(packed, Way::kWordWisePortable, block).bytes == data);
  }
}

// Whole archives through the library: restored exactly, and a changed data byte reported as
// damaged data.
TEST(ArithWordDecoding, ArchivesRestoreAndDamageShowsAsDamagedData) {
  MethodChoice choice;
  ASSERT_TRUE(ChooseMethod("A", choice));
  StoredFile file;
  file.Name = "ARI.DAT";
  for (const StreamCase& c : Cases()) {
    if (c.data.size() < 1000) continue;  // smaller sources are stored
    SCOPED_TRACE(c.name);
    CoderEvents events;
    Bytes archive;
    ASSERT_EQ(CompressArchive(c.data.data(), c.data.size(), choice, file, events, archive),
              CoderResult::kOk);
    HeaderFields header;
    Bytes restored;
    ASSERT_EQ(RestoreArchive(archive.data(), archive.size(), events, header, restored),
              CoderResult::kOk);
    EXPECT_TRUE(restored == c.data);
    Bytes damaged = archive;
    damaged[43 + (damaged.size() - 43) / 3] ^= 0x24;
    EXPECT_EQ(RestoreArchive(damaged.data(), damaged.size(), events, header, restored),
              CoderResult::kDamagedData);
  }
}

}  // namespace
}  // namespace kavsol
