// Bit-level reading on the input stream's buffer, most significant bit first.
//
// State: the stream's CurrentByte is Buffer[Pos]; its BitPos (0..7) counts its bits already
// taken, from bit 7 down. After the last byte of a block the reader refills; past the end of
// the input it reads zero bits (Refill then leaves Count at 0 and Buffer[1] at 0).
#pragma once

#include <bit>
#include <cstdint>

#include "core/input_stream.h"

namespace kavsol {

// Steps to the next byte: refills after the last byte of a block.
inline void NextInputByte(InputStream& in) {
  if (in.Pos == in.Count || in.Count == 0) {
    if (in.Count == 0) {
      ++in.Overread;
      in.CurrentByte = 0;
      in.BitPos = 0;
      return;
    }
    Refill(in);
    if (in.Count == 0) in.CurrentByte = 0;
    return;
  }
  ++in.Pos;
  in.CurrentByte = in.Buffer[in.Pos];
}

// The next n bits (0..16), the first read as the most significant.
inline uint16_t ReadBits(InputStream& in, unsigned n) {
  uint32_t result = 0;
  while (n > 0) {
    unsigned remaining = 8u - in.BitPos;
    if (remaining > n) {
      result |= (static_cast<uint32_t>(in.CurrentByte) >> (remaining - n)) & ((1u << n) - 1u);
      in.BitPos = static_cast<uint8_t>(in.BitPos + n);
      return static_cast<uint16_t>(result);
    }
    result |= (static_cast<uint32_t>(in.CurrentByte) & ((1u << remaining) - 1u)) << (n - remaining);
    n -= remaining;
    in.BitPos = 0;
    NextInputByte(in);
  }
  return static_cast<uint16_t>(result);
}

inline unsigned ReadBit(InputStream& in) {
  if (in.BitPos < 7) {
    unsigned bit = (in.CurrentByte >> (7 - in.BitPos)) & 1u;
    ++in.BitPos;
    return bit;
  }
  unsigned bit = in.CurrentByte & 1u;
  in.BitPos = 0;
  NextInputByte(in);
  return bit;
}

// Number of bits of v: the smallest c with v < 2^c. One instruction: the parse asks for it
// several times at every coding step.
constexpr unsigned BitLength(uint32_t v) { return static_cast<unsigned>(std::bit_width(v)); }
static_assert(BitLength(0) == 0 && BitLength(1) == 1 && BitLength(255) == 8 && BitLength(256) == 9);
static_assert(BitLength(32767) == 15 && BitLength(0xFFFFFFFFu) == 32);

}  // namespace kavsol
