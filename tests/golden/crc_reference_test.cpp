// The CRC-32 register update against its bit-by-bit definition, on every length up to a few
// thousand bytes, at every alignment, from any register, and over blocks of the streams'
// sizes: the folded update of long blocks must give the very register the table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/crc.h"

namespace kavsol {
namespace {

// One bit at a time, as the polynomial defines it.
uint32_t BitByBit(uint32_t crc, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (uint8_t& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<uint8_t>(state >> 32);
  }
  return bytes;
}

// Short blocks fold only once a long block has had the processor asked: one long block
// first, so that the lengths below take the fold wherever the processor has one.
void AskTheProcessor() {
  const std::vector<uint8_t> bytes = Pattern(40000);
  ASSERT_EQ(CrcUpdate(0, bytes.data(), bytes.size()), BitByBit(0, bytes.data(), bytes.size()));
}

TEST(CrcReference, EveryLengthAndAlignmentGivesTheRegisterOfTheDefinition) {
  AskTheProcessor();
  const std::vector<uint8_t> bytes = Pattern(4200);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length = 0; length + offset <= 2100; ++length) {
      const uint32_t start = static_cast<uint32_t>(0x9E3779B9u * (length + 1) ^ offset);
      ASSERT_EQ(CrcUpdate(start, bytes.data() + offset, length),
                BitByBit(start, bytes.data() + offset, length))
          << "offset " << offset << ", length " << length;
    }
  }
}

TEST(CrcReference, BlocksOfTheStreamsSizesInAnyPiecesGiveOneRegister) {
  const std::vector<uint8_t> bytes = Pattern(3 * 65000 + 17);
  const uint32_t whole = BitByBit(0xFFFFFFFFu, bytes.data(), bytes.size());
  EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, bytes.data(), bytes.size()), whole);
  for (size_t piece : {1u, 15u, 16u, 63u, 64u, 65u, 4096u, 65000u}) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      crc = CrcUpdate(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, digits, sizeof digits), 0xCBF43926u);
}

TEST(CrcReference, ShortBlocksGiveOneRegisterBeforeAndAfterTheProcessorIsAsked) {
  // Before the first long block the short ones go through the tables, after it through the
  // fold where the processor has one: either way the register of the definition.
  const std::vector<uint8_t> bytes = Pattern(70000);
  const size_t lengths[] = {63, 64, 65, 1024, 4095, 16383, 16384, 16385, 65000};
  for (int pass = 0; pass < 2; ++pass) {
    for (const size_t length : lengths) {
      ASSERT_EQ(CrcUpdate(0xFFFFFFFFu, bytes.data() + 3, length),
                BitByBit(0xFFFFFFFFu, bytes.data() + 3, length))
          << "pass " << pass << ", length " << length;
    }
  }
}

}  // namespace
}  // namespace kavsol
