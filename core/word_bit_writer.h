// The bit writer's state held in locals for an encoder's loop: bits gather in a 64-bit word
// and leave as whole bytes into the output stream's buffer.
//
// Invariants: `bits` holds the `used` (0..7 between calls) bits not yet in a byte,
// right-aligned; `count` stands for the output stream's Count while the writer is open.
// Every byte goes to the buffer at once, and when it fills the buffer the stream's own Flush
// writes it out, exactly where byte-wise writing would. Close() hands the partial byte and
// the count back to the stream, which then continues as if every bit had gone through
// WriteBits.
#pragma once

#include <cstdint>

#include "core/byte_order.h"
#include "core/output_stream.h"

namespace kavsol {

// A code of up to 48 bits, right-aligned.
struct FlatCode {
  uint64_t bits = 0;
  unsigned length = 0;
};

// The bits an entry of HuffmanCode::Codes stands for: its whole bytes, then its tail.
template <typename SymbolCodeEntry>
FlatCode Flatten(const SymbolCodeEntry& code) {
  FlatCode flat;
  for (unsigned b = 0; b < code.FullBytes; ++b) flat.bits = (flat.bits << 8) | code.Bits[b];
  if (code.TailBits != 0) flat.bits = (flat.bits << code.TailBits) | code.Bits[code.FullBytes];
  flat.length = 8u * code.FullBytes + code.TailBits;
  return flat;
}

class WordBitWriter {
 public:
  // Takes over the output stream's partial byte and count; the stream holds no partial byte
  // until Close(), as at every flush of byte-wise writing.
  void Open(OutputStream& out) {
    out_ = &out;
    used_ = out.BitsUsed;
    bits_ = static_cast<uint64_t>(out.PartialByte) >> (8u - used_);
    count_ = out.Count;
    out.PartialByte = 0;
    out.BitsUsed = 0;
  }

  void Close() {
    OutputStream& out = *out_;
    out.Count = static_cast<uint16_t>(count_);
    out.BitsUsed = static_cast<uint8_t>(used_);
    out.PartialByte = static_cast<uint8_t>(used_ == 0 ? 0 : bits_ << (8u - used_));
  }

  // Appends the n (0..56) low bits of value; value must be below 2^n.
  void Put(uint64_t value, unsigned n) {
    bits_ = (bits_ << n) | value;
    used_ += n;
    if (used_ < 8) return;
    OutputStream& out = *out_;
    if (count_ + 8u <= out.BufferSize) {
      // Room for eight bytes before the buffer is full: the whole bytes leave in one store,
      // most significant first, and the buffer cannot fill with them. What the store puts
      // behind them is written over before the buffer is.
      const unsigned whole = used_ / 8u;
      StoreBigEndian64(out.Buffer + count_ + 1, bits_ << (64u - used_));
      count_ += whole;
      used_ -= 8u * whole;
    } else {
      while (used_ >= 8) {
        used_ -= 8;
        Byte(static_cast<uint8_t>(bits_ >> used_));
      }
    }
    bits_ &= (uint64_t{1} << used_) - 1u;
  }
  void Put(const FlatCode& code) { Put(code.bits, code.length); }

  // How many puts of up to 56 bits each certainly leave room for PutInRoom: the buffer takes
  // the eight bytes of every store and does not fill with their whole bytes (at most seven).
  uint32_t PutsInRoom() const {
    const uint32_t size = out_->BufferSize;
    return count_ + 8u <= size ? (size - count_ - 8u) / 7u + 1u : 0;
  }
  // Put for one of PutsInRoom() puts, n (1..56): its whole bytes leave in one store, with no
  // question whether there are any.
  void PutInRoom(uint64_t value, unsigned n) {
    bits_ = (bits_ << n) | value;
    used_ += n;
    StoreBigEndian64(out_->Buffer + count_ + 1, bits_ << (64u - used_));
    count_ += used_ / 8u;
    used_ &= 7u;
    bits_ &= (uint64_t{1} << used_) - 1u;
  }

 private:
  void Byte(uint8_t b) {
    OutputStream& out = *out_;
    out.Buffer[++count_] = b;
    if (count_ == out.BufferSize) {
      out.Count = static_cast<uint16_t>(count_);
      Flush(out);
      count_ = 0;
    }
  }

  OutputStream* out_ = nullptr;
  uint64_t bits_ = 0;
  unsigned used_ = 0;
  uint32_t count_ = 0;
};

}  // namespace kavsol
