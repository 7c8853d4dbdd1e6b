// CRC-32 register updates, table driven.
#include "archive/crc.h"

#include <array>

namespace kavsol {

namespace {

struct CrcTables {
  // table[0] is the classic byte table; table[k] advances a byte that is k positions
  // further from the end, so eight bytes are folded in per step.
  std::array<std::array<uint32_t, 256>, 8> table{};
  constexpr CrcTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      table[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
      for (size_t k = 1; k < 8; ++k) {
        const uint32_t previous = table[k - 1][n];
        table[k][n] = (previous >> 8) ^ table[0][previous & 0xFFu];
      }
    }
  }
};

constexpr CrcTables kCrc;

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& t = kCrc.table;
  while (length >= 8) {
    const uint32_t lo = crc ^ (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                               static_cast<uint32_t>(data[2]) << 16 |
                               static_cast<uint32_t>(data[3]) << 24);
    crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    length -= 8;
  }
  while (length-- != 0) crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

Text CrcText(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  Text text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xFu];
    value >>= 4;
  }
  return text;
}

}  // namespace kavsol
