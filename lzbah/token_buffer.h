// The TokenBuffer: the tokens of the block being parsed, in fixed-width fields packed most
// significant bit first, replayed with the block's own codes once the block is closed.
#pragma once

#include <cstdint>
#include <memory>

#include "core/byte_order.h"

namespace kavsol {

inline constexpr uint32_t kTokenBufferBytes = 65000;
// A block is closed at the first step that finds more than this many bytes filled; the rest
// holds the step's token (at most 34 bits), a mode switch (27 bits) and the end-of-block
// marker with its fill.
inline constexpr uint32_t kTokenBufferLimit = 64990;

struct TokenBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t filled = 0;   // completed bytes
  uint64_t pending = 0;  // bits not yet in a completed byte, right-aligned
  unsigned pendingBits = 0;
  uint32_t readPos = 0;  // replay position (byte)
  uint64_t readBitsBuf = 0;
  unsigned readBits = 0;

  // Not cleared: the replay reads only bytes the block wrote.
  void Allocate() { bytes = std::make_unique_for_overwrite<uint8_t[]>(kTokenBufferBytes + 8); }
  void Release() { bytes.reset(); }

  void Clear() {
    filled = 0;
    pending = 0;
    pendingBits = 0;
    readPos = 0;
    readBitsBuf = 0;
    readBits = 0;
  }

  // Appends the n (0..16) low bits of value.
  void Put(uint32_t value, unsigned n) {
    pending = (pending << n) | value;
    pendingBits += n;
    while (pendingBits >= 8) {
      pendingBits -= 8;
      bytes[filled++] = static_cast<uint8_t>(pending >> pendingBits);
    }
    pending &= (uint64_t{1} << pendingBits) - 1;
  }

  // Completes the last byte with zero bits.
  void PadToByte() {
    if (pendingBits != 0) Put(0, 8 - pendingBits);
  }

  void StartReplay() {
    readPos = 0;
    readBitsBuf = 0;
    readBits = 0;
  }

  // The next n (0..16) bits of the replay. The low readBits bits of readBitsBuf are the
  // unread ones; the bits above them are spent and ignored. A refill takes as many whole
  // bytes as fit from one 8-byte read (the storage has 8 bytes beyond the largest block).
  uint32_t Get(unsigned n) {
    if (readBits < n) {
      const unsigned take = (63u - readBits) / 8u;
      const uint64_t word = LoadBigEndian64(bytes.get() + readPos);
      readBitsBuf = (readBitsBuf << (8u * take)) | (word >> (64u - 8u * take));
      readPos += take;
      readBits += 8u * take;
    }
    readBits -= n;
    return static_cast<uint32_t>(readBitsBuf >> readBits) & ((1u << n) - 1u);
  }
};

}  // namespace kavsol
