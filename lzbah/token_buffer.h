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
  uint32_t filled = 0;   // completed bytes, stored or not yet
  uint64_t pending = 0;  // the low pendingBits bits are not yet stored; those above are spent
  unsigned pendingBits = 0;
  uint32_t stored = 0;   // bytes stored in `bytes`, a multiple of 4 until the last byte is padded
  uint32_t readPos = 0;  // replay position (byte)
  uint64_t readBitsBuf = 0;
  unsigned readBits = 0;

  // Not cleared: the replay reads only bytes the block wrote. The 8 bytes beyond the largest
  // block take the replay's word reads and the padding's last 4-byte store.
  void Allocate() { bytes = std::make_unique_for_overwrite<uint8_t[]>(kTokenBufferBytes + 8); }
  void Release() { bytes.reset(); }

  void Clear() {
    filled = 0;
    pending = 0;
    pendingBits = 0;
    stored = 0;
    readPos = 0;
    readBitsBuf = 0;
    readBits = 0;
  }

  // Appends the n (0..32) low bits of value, whose other bits are 0. Bits are stored four
  // bytes at a time, once 32 of them are waiting; fewer stay in pending.
  void Put(uint32_t value, unsigned n) {
    pending = (pending << n) | value;
    pendingBits += n;
    if (pendingBits >= 32) {
      pendingBits -= 32;
      StoreBigEndian32(bytes.get() + stored, static_cast<uint32_t>(pending >> pendingBits));
      stored += 4;
    }
    filled = stored + (pendingBits >> 3);
  }

  // Completes the last byte with zero bits and stores every waiting byte.
  void PadToByte() {
    if ((pendingBits & 7u) != 0) Put(0, 8 - (pendingBits & 7u));
    if (pendingBits != 0) {
      StoreBigEndian32(bytes.get() + stored,
                       static_cast<uint32_t>(pending << (32 - pendingBits)));
      stored += pendingBits >> 3;
      pendingBits = 0;
    }
  }

  void StartReplay() {
    readPos = 0;
    readBitsBuf = 0;
    readBits = 0;
  }

  // The next n (0..31) bits of the replay. The low readBits bits of readBitsBuf are the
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
