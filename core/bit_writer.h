// Bit-level writing on the output stream's buffer, most significant bit first.
//
// State: the stream's PartialByte is filled from bit 7 down; its BitsUsed (0..7) counts its
// bits already placed. A completed byte is appended to the buffer like WriteByte does.
#pragma once

#include <cstdint>

#include "core/output_stream.h"

namespace kavsol {

inline void AppendPartialByte(OutputStream& out) {
  out.Buffer[++out.Count] = out.PartialByte;
  out.PartialByte = 0;
  out.BitsUsed = 0;
  if (out.Count == out.BufferSize) Flush(out);
}

// Appends the n (1..16) low bits of value; value must be below 2^n.
inline void WriteBits(OutputStream& out, uint32_t value, unsigned n) {
  for (;;) {
    unsigned freeBits = 8u - out.BitsUsed;
    if (freeBits > n) {
      out.PartialByte = static_cast<uint8_t>(out.PartialByte | (value << (freeBits - n)));
      out.BitsUsed = static_cast<uint8_t>(out.BitsUsed + n);
      return;
    }
    unsigned k = n - freeBits;
    out.PartialByte = static_cast<uint8_t>(out.PartialByte | (value >> k));
    AppendPartialByte(out);
    value &= (1u << k) - 1u;
    n = k;
    if (n == 0) return;
  }
}

inline void WriteBit0(OutputStream& out) {
  if (out.BitsUsed == 7) {
    AppendPartialByte(out);
  } else {
    ++out.BitsUsed;
  }
}

inline void WriteBit1(OutputStream& out) {
  out.PartialByte = static_cast<uint8_t>(out.PartialByte | (0x80u >> out.BitsUsed));
  if (out.BitsUsed == 7) {
    AppendPartialByte(out);
  } else {
    ++out.BitsUsed;
  }
}

// Completes the byte under construction with zero bits.
inline void FlushBits(OutputStream& out) {
  if (out.BitsUsed != 0) WriteBits(out, 0, 8u - out.BitsUsed);
}

}  // namespace kavsol
