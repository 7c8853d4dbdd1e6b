// Bit writer and bit reader: bit order, byte boundaries and BitLength.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "memory_streams.h"

namespace kavsol {
namespace {

using test::Hex;
using test::MemoryOutputBytes;
using test::StartMemoryInput;
using test::StartMemoryOutput;

// 101 followed by 1 gives 1011; the flush fills the low half with zeros, 1011 0000, and leaves no
// bits pending.
TEST(BitWriter, ThreeBitsThenOneThenFillGiveB0) {
  StartMemoryOutput();
  WriteBits(Output, 5, 3);
  WriteBits(Output, 1, 1);
  FlushBits(Output);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "B0");
  EXPECT_EQ(Output.BitsUsed, 0);
}

TEST(BitWriter, SixteenBitsAtAByteBoundaryAreTwoBytes) {
  StartMemoryOutput();
  WriteBits(Output, 0xABCD, 16);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "AB CD");
  EXPECT_EQ(Output.BitsUsed, 0);
}

// The 17 bits are 11010101 11100110 1: two whole bytes go out, and the last bit waits at the top
// of PartialByte as 0x80 because nothing flushes it.
TEST(BitWriter, SixteenBitsAfterOneBitStraddleThreeBytes) {
  StartMemoryOutput();
  WriteBit1(Output);
  WriteBits(Output, 0xABCD, 16);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "D5 E6");
  EXPECT_EQ(Output.PartialByte, 0x80);
  EXPECT_EQ(Output.BitsUsed, 1);
}

TEST(BitWriter, FlushBitsAtAByteBoundaryWritesNothing) {
  StartMemoryOutput();
  // With no bits pending a flush must not add a zero byte, neither on a fresh stream nor after a
  // whole byte.
  FlushBits(Output);
  EXPECT_TRUE(MemoryOutputBytes().empty());
  WriteBits(Output, 0x5A, 8);
  FlushBits(Output);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "5A");
}

TEST(BitWriter, SingleBitsFillBytesMostSignificantFirst) {
  StartMemoryOutput();
  for (char c : std::string("1000000101111110")) {
    if (c == '1') {
      WriteBit1(Output);
    } else {
      WriteBit0(Output);
    }
  }
  EXPECT_EQ(Hex(MemoryOutputBytes()), "81 7E");
  EXPECT_EQ(Output.BitsUsed, 0);
}

TEST(BitReader, SixteenBitsAtAByteBoundary) {
  StartMemoryInput({0xAB, 0xCD});
  EXPECT_EQ(ReadBits(Input, 16), 0xABCD);
}

TEST(BitReader, ReadBitGivesTheMostSignificantBitFirst) {
  StartMemoryInput({0x80});
  EXPECT_EQ(ReadBit(Input), 1u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadBit(Input), 0u) << i;
  // Pos already counts the current byte, so it is 1 while the only byte is being read; its eighth
  // bit moves the reader on to 2.
  EXPECT_EQ(Input.Pos, 2);
}

TEST(BitReader, ReadsOfMixedWidthsAcrossBytes) {
  StartMemoryInput({0xD5, 0xE6, 0x80});
  EXPECT_EQ(ReadBit(Input), 1u);
  EXPECT_EQ(ReadBits(Input, 16), 0xABCD);
  // A width of zero takes no bits. The reads add up to 1 + 16 + 0 + 7 = 24 bits, exactly three
  // bytes, hence BitPos 0 below.
  EXPECT_EQ(ReadBits(Input, 0), 0);
  EXPECT_EQ(ReadBits(Input, 7), 0);
  EXPECT_EQ(Input.BitPos, 0);
}

// Reads `widths` (0..16 each, 1 meaning ReadBit) in turn and returns the values.
std::vector<unsigned> ReadWidths(const std::vector<unsigned>& widths) {
  std::vector<unsigned> values;
  for (unsigned width : widths) values.push_back(width == 1 ? ReadBit(Input) : ReadBits(Input, width));
  return values;
}

class BlockedInput : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    test::OpenSevenByteBlocks(fake_, bytes);
    ASSERT_EQ(Input.BufferSize, 7);
  }
  // Runs before the members are destroyed, so the input is closed while the fake platform is still
  // installed.
  void TearDown() override { CloseInput(true, ""); }

  // Declared before host_, which refers to it: members are destroyed in reverse order, so the
  // platform outlives its host.
  FakePlatform fake_;
  ScopedHost host_{fake_};
};

TEST_F(BlockedInput, ACodeEndingAtTheBlockEndRefillsBeforeTheNextRead) {
  Open("ABCDEFGHIJKLMN");
  for (char c : std::string("ABCDEF")) EXPECT_EQ(ReadBits(Input, 8), static_cast<unsigned>(c));
  // Six of the seven bytes are used, so only the first block has been read; the refill comes with
  // the last bit of 'G', not with the first bit of 'H'.
  EXPECT_EQ(Input.Total, 7);
  EXPECT_EQ(ReadBits(Input, 8), static_cast<unsigned>('G'));
  // The last byte of the block is done: the next block is already in.
  EXPECT_EQ(Input.Total, 14);
  EXPECT_EQ(Input.Pos, 1);
  EXPECT_EQ(Input.CurrentByte, 'H');
  EXPECT_EQ(ReadBits(Input, 16), (static_cast<unsigned>('H') << 8) | 'I');
}

TEST_F(BlockedInput, ReadingAcrossBlocksGivesTheBitsOfOneLargeBlock) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>((i * 73 + 19) & 0xFF);
  std::vector<unsigned> widths;
  unsigned bits = 0;
  // Stops while 16 bits are still left, so even the widest read stays within the 40 bytes.
  for (unsigned i = 0; bits + 16 <= 40 * 8; ++i) {
    // The widths run 3, 8, 13, 1, 6 and so on; as 5 and 17 share no factor, 17 rounds give every
    // width from 0 to 16 once.
    const unsigned width = (i * 5 + 3) % 17;
    widths.push_back(width);
    bits += width;
  }
  test::StartMemoryInput(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The reference must be read before Open, which points the same global Input at the seven-byte
  // blocks.
  const std::vector<unsigned> expected = ReadWidths(widths);
  Open(bytes);
  EXPECT_EQ(ReadWidths(widths), expected);
}

TEST(BitLength, CountsTheBitsOfAValue) {
  const struct {
    // Zero needs no bits, and the length grows at each power of two: 255 takes 8 bits, 256 takes
    // 9.
    uint32_t value;
    unsigned bits;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 8}, {256, 9}, {296, 9}, {32767, 15}};
  for (const auto& c : cases) EXPECT_EQ(BitLength(c.value), c.bits) << c.value;
}

}  // namespace
}  // namespace kavsol
