// The data the HUFF and ARI coders write for small inputs, byte for byte, and their decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entropy/arith_coder.h"
#include "entropy/huffman_code.h"
#include "entropy/redundancy.h"
#include "entropy/table_description.h"
#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "memory_streams.h"

namespace kavsol {
namespace {

using test::Hex;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The HUFF data of `data`: what the compressor writes after the header.
std::vector<uint8_t> HuffData(const std::vector<uint8_t>& data) {
  std::vector<int32_t> frequency(297, 0);
  for (uint8_t b : data) ++frequency[b];
  // The end symbol 256 is coded once, after the data, so it is counted once. That count is what
  // gives it a code, even when the data is empty.
  frequency[256] = 1;
  HuffmanCode code;
  ResetCode(code, 297);
  LengthsFromFrequencies(code, frequency.data());
  test::StartMemoryOutput();
  // The description goes out before the symbols because HuffDecodeLoaded needs the code lengths
  // before it can read the first symbol.
  WriteTableDescription(Output, code, frequency.data());
  EXPECT_TRUE(PrepareEncoder(code));
  for (uint8_t b : data) EncodeSymbol(Output, code, b);
  EncodeSymbol(Output, code, 256);
  // MemoryOutputBytes returns completed bytes only, so without this flush the bits of an
  // unfinished last byte would be missing from the result.
  FlushBits(Output);
  return test::MemoryOutputBytes();
}

// Decodes from Input as it stands, so the caller chooses between a memory buffer and small blocks.
// The description fills in the code lengths, the tree is made from them, and the fast table comes
// last, before the first symbol is decoded.
std::vector<uint8_t> HuffDecodeLoaded() {
  HuffmanCode code;
  ResetCode(code, 297);
  EXPECT_TRUE(ReadTableDescription(Input, code));
  TreeFromLengths(code);
  BuildFastTable(code);
  std::vector<uint8_t> out;
  for (;;) {
    const uint16_t s = DecodeSymbol(Input, code);
    // Symbol 256 ends the data and is not stored. The size limit ends the loop if that symbol
    // never turns up, so a wrong decoding fails the comparison instead of running on.
    if (s == 256 || out.size() > 100000) break;
    out.push_back(static_cast<uint8_t>(s));
  }
  return out;
}

std::vector<uint8_t> HuffDecode(const std::vector<uint8_t>& packed) {
  test::StartMemoryInput(packed);
  return HuffDecodeLoaded();
}

// Both decoders on input that arrives in blocks of 7 bytes: every code and every look-ahead
// meets block ends.
class SmallBlocks : public ::testing::Test {
 protected:
  // Closes the input that the test opened with OpenSevenByteBlocks. TearDown runs before the
  // members are destroyed, so the fake host is still in place here.
  void TearDown() override { CloseInput(true, ""); }
  FakePlatform fake_;
  // Declared after fake_, because it is constructed from it and has to be destroyed before it.
  ScopedHost host_{fake_};
};

// Repeatable text of a little over 5000 bytes with changing numbers: i = 1 gives "sample 1 q ",
// and i = 32 gives "sample 15 q ", since 1024 % 1009 is 15.
std::vector<uint8_t> Sample() {
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) {
    text += "sample " + std::to_string(i * i % 1009) + (i % 3 == 0 ? " zz\n" : " q ");
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The description takes 33 bits, the hundred letters one 0 bit each and the end symbol a single 1
// bit: 134 bits, so 17 bytes. The 04 at the end is that 1 bit followed by two bits of padding.
TEST(HuffData, HundredBytesOfOneValue) {
  const std::vector<uint8_t> data(100, 0x41);
  const std::vector<uint8_t> packed = HuffData(data);
  EXPECT_EQ(Hex(packed), "00 3E 2F CA 00 00 00 00 00 00 00 00 00 00 00 00 04");
  EXPECT_EQ(HuffDecode(packed), data);
}

// The letters occur 50 (a), 20 (b), 20 (r), 10 (c) and 10 (d) times. Their codes are 1 bit for a,
// 3 for b and r, and 3 and 4 for the two rare ones: 50 + 60 + 60 + 30 + 40 = 240 bits.
TEST(HuffData, AbracadabraTenTimes) {
  const std::vector<uint8_t> data = Bytes(Repeat("abracadabra", 10));
  const std::vector<uint8_t> packed = HuffData(data);
  // 73 bits of description, 240 of letters and 4 of the end symbol: 317 bits, 40 bytes.
  ASSERT_EQ(packed.size(), 40u);
  // These 14 bytes are 112 bits: the whole description of 73 bits and the first 39 bits of the
  // letters.
  EXPECT_EQ(Hex(std::vector<uint8_t>(packed.begin(), packed.begin() + 14)),
            "00 96 6E AC E0 44 8E 75 B8 BC 65 3C 3C 65");
  EXPECT_EQ(HuffDecode(packed), data);
}

std::vector<uint8_t> ArithData(const std::vector<uint8_t>& data) {
  test::StartMemoryOutput();
  ArithCoder coder;
  InitEncoder(coder, Output);
  InitModel(coder.Model);
  for (uint8_t b : data) EncodeArith(coder, b);
  EncodeArith(coder, kArithEndSymbol);
  // The coder has to hand over its last bits before FlushBits completes the final byte; the other
  // way round they would come after the padding.
  FinishArith(coder);
  FlushBits(Output);
  return test::MemoryOutputBytes();
}

std::vector<uint8_t> ArithDecodeLoaded() {
  ArithCoder coder;
  InitDecoder(coder, Input);
  // The model adapts with each coded symbol, so decoding has to start from the same fresh model as
  // ArithData does.
  InitModel(coder.Model);
  std::vector<uint8_t> out;
  for (;;) {
    const uint16_t s = DecodeArith(coder);
    if (s == kArithEndSymbol || s > 255 || out.size() > 200000) break;
    out.push_back(static_cast<uint8_t>(s));
  }
  return out;
}

// The way the extractor decodes: word-wise while the input block has room, byte-wise near
// its end.
std::vector<uint8_t> ArithDecodeMixedLoaded() {
  ArithCoder coder;
  InitDecoder(coder, Input);
  InitModel(coder.Model);
  std::vector<uint8_t> out;
  uint8_t decoded[333];
  while (out.size() <= 200000) {
    uint16_t stop = kArithNoSymbol;
    // Decodes up to 333 bytes in one call. stop stays kArithNoSymbol unless a symbol that is not a
    // byte ended the call, and bytes decoded before that symbol are still counted in n, so they
    // are stored before stop is looked at.
    const uint32_t n = DecodeArithBytes(coder, decoded, sizeof decoded, stop);
    out.insert(out.end(), decoded, decoded + n);
    if (stop != kArithNoSymbol) break;
    if (n != 0) continue;
    // Nothing was decoded and nothing ended the data, so the word-wise decoder cannot go on from
    // here. One byte-wise symbol moves the position forward, and then the word-wise way is tried
    // again.
    const uint16_t s = DecodeArith(coder);
    if (s == kArithEndSymbol || s > 255) break;
    out.push_back(static_cast<uint8_t>(s));
  }
  return out;
}

std::vector<uint8_t> ArithDecode(const std::vector<uint8_t>& packed) {
  test::StartMemoryInput(packed);
  return ArithDecodeLoaded();
}

TEST_F(SmallBlocks, HuffDecoding) {
  const std::vector<uint8_t> data = Sample();
  const std::vector<uint8_t> packed = HuffData(data);
  test::OpenSevenByteBlocks(fake_, std::string(packed.begin(), packed.end()));
  EXPECT_TRUE(HuffDecodeLoaded() == data);
}

TEST_F(SmallBlocks, FileRedundancyCountsEveryByte) {
  const std::vector<uint8_t> data = Sample();
  test::OpenSevenByteBlocks(fake_, std::string(data.begin(), data.end()));
  CoderEvents events;
  CodingRun run(Input, Output, events);
  FileRedundancy(run);
  std::vector<int32_t> histogram(297, 0);
  for (uint8_t b : data) ++histogram[b];
  EXPECT_TRUE(std::equal(histogram.begin(), histogram.end(), run.ByteCounts.begin()));
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(run.MainCode.Nodes[static_cast<size_t>(i)].Weight,
              histogram[static_cast<size_t>(i)]);
  // The end symbol gets its weight of 1 in the code's nodes, while ByteCounts keeps 0 for it, as
  // the comparison with the histogram above requires.
  EXPECT_EQ(run.MainCode.Nodes[256].Weight, 1);
  EXPECT_EQ(run.Redundancy, RedundancyOf(histogram.data(), static_cast<int32_t>(data.size())));
}

// The LZBAH encoder's analysis pass measures the same counts and R, and leaves the 297-symbol
// code as it was: that encoder sets its codes up itself.
TEST_F(SmallBlocks, MeasureRedundancyCountsWhatFileRedundancyCountsAndLeavesTheCode) {
  const std::vector<uint8_t> data = Sample();
  test::OpenSevenByteBlocks(fake_, std::string(data.begin(), data.end()));
  CoderEvents events;
  CodingRun full(Input, Output, events);
  FileRedundancy(full);
  // The first pass has read the input to its end, so the same bytes are opened again for the
  // second.
  test::OpenSevenByteBlocks(fake_, std::string(data.begin(), data.end()));
  CodingRun measured(Input, Output, events);
  MeasureRedundancy(measured);
  EXPECT_EQ(measured.ByteCounts, full.ByteCounts);
  EXPECT_EQ(measured.Redundancy, full.Redundancy);
  EXPECT_TRUE(measured.MainCode.Nodes.empty());
  EXPECT_EQ(measured.MainCode.SymbolCount, 0);
}

TEST_F(SmallBlocks, ArithDecoding) {
  const std::vector<uint8_t> data = Sample();
  const std::vector<uint8_t> packed = ArithData(data);
  test::OpenSevenByteBlocks(fake_, std::string(packed.begin(), packed.end()));
  EXPECT_TRUE(ArithDecodeLoaded() == data);
}

TEST(ArithData, SmallInputs) {
  // The empty input still packs to two bytes, because the end symbol is coded even when no byte
  // precedes it.
  const struct {
    std::string data;
    std::string packed;
  } cases[] = {
      {"abc", "53 E5 56 63 00"},
      {"", "DD 00"},
      {"aaaa", "53 E4 17 E4 20"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> packed = ArithData(Bytes(c.data));
    EXPECT_EQ(Hex(packed), c.packed) << c.data;
    EXPECT_EQ(ArithDecode(packed), Bytes(c.data)) << c.data;
  }
}

// The value gets cheaper as its count grows: about 8.2 bits for the first one (1 count in 297),
// about 2 bits for the hundredth (100 in 396). With about 8.6 bits for the end symbol the sum is
// near 327 bits, which fits 41 bytes.
TEST(ArithData, HundredBytesOfOneValue) {
  const std::vector<uint8_t> data(100, 0x41);
  const std::vector<uint8_t> packed = ArithData(data);
  ASSERT_EQ(packed.size(), 41u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(packed.begin(), packed.begin() + 8)),
            "38 36 87 70 4C 88 DD CE");
  EXPECT_EQ(ArithDecode(packed), data);
}

// The total starts at 297, one count per symbol, and grows by one with each coded symbol: 297 +
// 7895 = 8192. The next symbol brings the halving.
TEST(ArithModel, HalvingKeepsEveryCountAndHappensAfterSymbol7896) {
  ArithModel model;
  InitModel(model);
  EXPECT_EQ(ModelTotal(model), 297);
  test::StartMemoryOutput();
  ArithCoder coder;
  InitEncoder(coder, Output);
  InitModel(coder.Model);
  for (int i = 0; i < 7895; ++i) EncodeArith(coder, static_cast<uint16_t>(i % 3));
  EXPECT_EQ(ModelTotal(coder.Model), 8192);
  EncodeArith(coder, 0);
  EXPECT_LT(ModelTotal(coder.Model), 8192);
  // These symbols were never coded and had a count of 1. Halving must not take them to 0, since a
  // symbol without a share of the range could not be coded afterwards.
  for (uint16_t s = 257; s < kArithSymbols; ++s) EXPECT_EQ(coder.Model.Counts[s], 1) << s;
  uint32_t sum = 0;
  for (uint16_t count : coder.Model.Counts) sum += count;
  EXPECT_EQ(sum, ModelTotal(coder.Model));
}

TEST(ArithData, WordWiseDecodingGivesWhatTheByteWiseGives) {
  // Halvings, runs of one value that owe many pending bits, and a symbol no encoder codes
  // in bits that were never coded (the tail of random bytes).
  std::vector<uint8_t> data;
  uint32_t x = 987654321;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    // The first 500 of every 7000 values are one run. Elsewhere the modulus goes from 1 to 256, so
    // the spread of values keeps changing: at i = 500 it is 245.
    data.push_back(i % 7000 < 500 ? 0x20 : static_cast<uint8_t>((x >> 16) % (1 + i % 256)));
  }
  std::vector<uint8_t> packed = ArithData(data);
  test::StartMemoryInput(packed);
  EXPECT_EQ(ArithDecodeMixedLoaded(), data) << "memory input";
  // Random bytes have no known decoding, so the byte-wise result serves as the reference. The
  // input is loaded anew for each decoder because decoding moves its position.
  for (uint8_t& b : packed) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  test::StartMemoryInput(packed);
  const std::vector<uint8_t> byteWise = ArithDecodeLoaded();
  test::StartMemoryInput(packed);
  EXPECT_EQ(ArithDecodeMixedLoaded(), byteWise) << "random bits";
}

TEST_F(SmallBlocks, WordWiseDecodingAcrossBlocks) {
  const std::vector<uint8_t> data = Sample();
  const std::vector<uint8_t> packed = ArithData(data);
  test::OpenSevenByteBlocks(fake_, std::string(packed.begin(), packed.end()));
  EXPECT_TRUE(ArithDecodeMixedLoaded() == data);
}

// 30000 symbols go well past the first halving at symbol 7896, so encoder and decoder must halve
// at the same places to stay in step.
TEST(ArithData, RoundTripsThroughSeveralHalvings) {
  std::vector<uint8_t> data;
  uint32_t x = 12345;
  for (int i = 0; i < 30000; ++i) {
    x = x * 1103515245u + 12345u;
    // Skewed towards a few values, with bursts of one value that owe many pending bits.
    data.push_back(i % 5000 < 300 ? 0x80 : static_cast<uint8_t>((x >> 16) % (1 + i % 40)));
  }
  EXPECT_EQ(ArithDecode(ArithData(data)), data);
}

}  // namespace
}  // namespace kavsol
