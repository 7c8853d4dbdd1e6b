// The bit reader's position held in locals for a decoder's fast loop, refilled by 64-bit
// words from the input stream's buffer.
//
// Invariants: `bitbuf` holds the next `bitsLeft` bits of the stream in its top bits, most
// significant first, and zeros below them; `next` is the first buffer byte none of whose
// bits is in `bitbuf`. A refill loads the eight bytes at `next`, so it may only run while
// eight bytes lie between `next` and the end of the block (Roomy()); a decoder's fast loop
// checks that once per token, with the room the longest token needs, and otherwise hands
// back to the byte-wise reader of bit_reader.h through Store(), which moves the input
// stream's Pos, BitPos and CurrentByte to the first bit not yet taken. Nothing here reads
// past the block or refills the stream: that stays the stream's own work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/input_stream.h"

// A build with the address checker leaves the reader's steps as calls, and every decoder's
// loop then calls the one copy the link keeps, whichever file it was compiled in; inlined by
// force there, each loop runs its own (as an optimised build has them already).
#if defined(__SANITIZE_ADDRESS__)
#define KAVSOL_BIT_STEP [[gnu::always_inline]]
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVSOL_BIT_STEP [[gnu::always_inline]]
#endif
#endif
#ifndef KAVSOL_BIT_STEP
#define KAVSOL_BIT_STEP
#endif

namespace kavsol {

class WordBitReader {
 public:
  // Takes over the input stream's position.
  void Load(InputStream& in) {
    in_ = &in;
    next_ = in.Buffer + in.Pos;
    end_ = in.Buffer + in.Count + 1;  // just past the block's last byte
    bitbuf_ = 0;
    bitsLeft_ = 0;
    Refill();
    Consume(in.BitPos);
  }

  // Gives the position back to the input stream.
  void Store() const {
    InputStream& in = *in_;
    // The bytes of bitbuf not yet taken, whole or in part, lie just before next.
    const unsigned behind = (bitsLeft_ + 7u) / 8u;
    in.Pos = static_cast<uint16_t>(next_ - behind - in.Buffer);
    in.BitPos = static_cast<uint8_t>((8u - bitsLeft_ % 8u) % 8u);
    in.CurrentByte = in.Buffer[in.Pos];
  }

  // True while `bytes` more bytes than a refill reads lie before the end of the block.
  bool Roomy(unsigned bytes) const {
    return end_ - next_ >= static_cast<std::ptrdiff_t>(bytes + 8u);
  }
  // Roomy(bytes) as one comparison: true while Next() <= RoomLimit(bytes). For a block
  // shorter than that room the limit is the buffer's start, which no position reaches.
  const uint8_t* RoomLimit(unsigned bytes) const {
    return end_ - std::min<std::ptrdiff_t>(end_ - in_->Buffer, bytes + 8u);
  }
  const uint8_t* Next() const { return next_; }
  // The same test on the input stream's position, before Load(), which itself takes up to
  // seven bytes: true when Roomy(bytes) will hold after Load().
  static bool RoomyAtInput(const InputStream& in, unsigned bytes) {
    return static_cast<int>(in.Count) - static_cast<int>(in.Pos) + 1 >=
           static_cast<int>(bytes + 16u);
  }

  // At least 56 bits in bitbuf afterwards.
  KAVSOL_BIT_STEP void Refill() {
    bitbuf_ |= LoadBigEndian64(next_) >> bitsLeft_;
    next_ += (63u - bitsLeft_) / 8u;
    bitsLeft_ |= 56u;
  }

  // The next n (1..56) bits, not taken; n must not exceed BitsLeft().
  uint64_t Peek(unsigned n) const { return bitbuf_ >> (64u - n); }
  // Takes n (0..BitsLeft()) bits.
  KAVSOL_BIT_STEP void Consume(unsigned n) {
    bitbuf_ <<= n;
    bitsLeft_ -= n;
  }
  // The next n (0..32) bits, taken.
  KAVSOL_BIT_STEP uint32_t Take(unsigned n) {
    // Shifted in two steps, so that n = 0 gives 0 without a branch.
    const auto value = static_cast<uint32_t>((bitbuf_ >> 1) >> (63u - n));
    Consume(n);
    return value;
  }
  unsigned Bit() {
    const auto bit = static_cast<unsigned>(bitbuf_ >> 63);
    bitbuf_ <<= 1;
    --bitsLeft_;
    return bit;
  }
  unsigned BitsLeft() const { return bitsLeft_; }

 private:
  InputStream* in_ = nullptr;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t bitbuf_ = 0;
  unsigned bitsLeft_ = 0;
};

}  // namespace kavsol
