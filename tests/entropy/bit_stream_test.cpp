// Bit writer and bit reader: bit order, byte boundaries and BitLength.
#include <gtest/gtest.h>

#include "fileio/bit_reader.h"
#include "fileio/bit_writer.h"
#include "memory_streams.h"

namespace kavsol {
namespace {

using test::Hex;
using test::MemoryOutputBytes;
using test::StartMemoryInput;
using test::StartMemoryOutput;

TEST(BitWriter, ThreeBitsThenOneThenFillGiveB0) {
  StartMemoryOutput();
  WriteBits(5, 3);
  WriteBits(1, 1);
  FlushBits();
  EXPECT_EQ(Hex(MemoryOutputBytes()), "B0");
  EXPECT_EQ(Output.BitsUsed, 0);
}

TEST(BitWriter, SixteenBitsAtAByteBoundaryAreTwoBytes) {
  StartMemoryOutput();
  WriteBits(0xABCD, 16);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "AB CD");
  EXPECT_EQ(Output.BitsUsed, 0);
}

TEST(BitWriter, SixteenBitsAfterOneBitStraddleThreeBytes) {
  StartMemoryOutput();
  WriteBit1();
  WriteBits(0xABCD, 16);
  EXPECT_EQ(Hex(MemoryOutputBytes()), "D5 E6");
  EXPECT_EQ(Output.PartialByte, 0x80);
  EXPECT_EQ(Output.BitsUsed, 1);
}

TEST(BitWriter, FlushBitsAtAByteBoundaryWritesNothing) {
  StartMemoryOutput();
  FlushBits();
  EXPECT_TRUE(MemoryOutputBytes().empty());
  WriteBits(0x5A, 8);
  FlushBits();
  EXPECT_EQ(Hex(MemoryOutputBytes()), "5A");
}

TEST(BitWriter, SingleBitsFillBytesMostSignificantFirst) {
  StartMemoryOutput();
  for (char c : std::string("1000000101111110")) {
    if (c == '1') {
      WriteBit1();
    } else {
      WriteBit0();
    }
  }
  EXPECT_EQ(Hex(MemoryOutputBytes()), "81 7E");
  EXPECT_EQ(Output.BitsUsed, 0);
}

TEST(BitReader, SixteenBitsAtAByteBoundary) {
  StartMemoryInput({0xAB, 0xCD});
  EXPECT_EQ(ReadBits(16), 0xABCD);
}

TEST(BitReader, ReadBitGivesTheMostSignificantBitFirst) {
  StartMemoryInput({0x80});
  EXPECT_EQ(ReadBit(), 1u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadBit(), 0u) << i;
  EXPECT_EQ(Input.Pos, 2);
}

TEST(BitReader, ReadsOfMixedWidthsAcrossBytes) {
  StartMemoryInput({0xD5, 0xE6, 0x80});
  EXPECT_EQ(ReadBit(), 1u);
  EXPECT_EQ(ReadBits(16), 0xABCD);
  EXPECT_EQ(ReadBits(0), 0);
  EXPECT_EQ(ReadBits(7), 0);
  EXPECT_EQ(Input.BitPos, 0);
}

TEST(BitLength, CountsTheBitsOfAValue) {
  const struct {
    uint32_t value;
    unsigned bits;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 8}, {256, 9}, {296, 9}, {32767, 15}};
  for (const auto& c : cases) EXPECT_EQ(BitLength(c.value), c.bits) << c.value;
}

}  // namespace
}  // namespace kavsol
