// Eight (or four) bytes read or written as one number, the first byte most significant: the
// order in which the bit readers and writers keep their bits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kavsol {

inline uint64_t LoadBigEndian64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

inline void StoreBigEndian64(uint8_t* bytes, uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, 8);
}

inline void StoreBigEndian32(uint8_t* bytes, uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  std::memcpy(bytes, &word, 4);
}

}  // namespace kavsol
