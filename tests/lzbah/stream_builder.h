// A test-only writer of LZBAH streams token by token, with the bytes a correct decoder must
// restore from them. It codes with the initial codes (every symbol counted once), which a
// block header whose three flags are 0 keeps in force.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "lzbah/lzbah_symbols.h"
#include "lzbah/multimedia_filter.h"
#include "lzbah/slot_tables.h"

namespace kavsol::test {

class BitSink {
 public:
  void Put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if (((value >> i) & 1u) != 0) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
      ++used_;
    }
  }
  void PutCode(const SymbolCode& code) {
    for (int i = 0; i < code.FullBytes; ++i) Put(code.Bits[i], 8);
    if (code.TailBits != 0) Put(code.Bits[code.FullBytes], code.TailBits);
  }
  void PadToByte() {
    while (used_ % 8 != 0) Put(0, 1);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

class StreamBuilder {
 public:
  // Without `openingEscape` the stream does not begin with its block header, as none an
  // encoder writes does: its first tokens are in the initial codes.
  explicit StreamBuilder(bool openingEscape = true) {
    Initial(*main_, kMainSymbols);
    Initial(*length_, kLengthSymbols);
    Initial(*runByte_, kRunByteSymbols);
    if (openingEscape) Escape(kEscapeEndOfBlock);  // the stream's opening escape
  }

  // Raw bits, for streams no encoder writes.
  void Bits(uint32_t value, unsigned n) { bits_.Put(value, n); }

  // A block header that keeps all three codes.
  void KeepCodesHeader(uint8_t nearSlotLimit) {
    nearSlotLimit_ = nearSlotLimit;
    bits_.Put(nearSlotLimit, 5);
    bits_.Put(0, 3);
  }
  // A block header that brings the main code as preset `k` and keeps the other two. The main
  // code's previous lengths become the preset's, as the decoder's do.
  void PresetMainHeader(uint8_t nearSlotLimit, int k) {
    nearSlotLimit_ = nearSlotLimit;
    bits_.Put(nearSlotLimit, 5);
    bits_.Put(1, 1);  // a new main code ...
    bits_.Put(1, 1);  // ... by preset
    bits_.Put(static_cast<uint32_t>(k), 8);
    std::array<uint16_t, kMainSymbols> lengths{};
    PresetLengths(*main_, k, lengths.data());
    std::copy(lengths.begin(), lengths.end(), main_->CodeLengths.begin());
    std::copy(lengths.begin(), lengths.end(), main_->PreviousLengths.begin());
    if (!PrepareEncoder(*main_)) throw std::logic_error("a code longer than an encoder holds");
    bits_.Put(0, 2);  // the length and run-byte codes kept
  }
  // A block header that brings each code whose lengths are given (n of them: 297, 18, 256)
  // and keeps the others, the lengths written as a difference list of raw values. False,
  // with nothing written, when a code would have a bit string longer than an encoder holds.
  bool LengthsHeader(uint8_t nearSlotLimit,
                     const std::array<const std::vector<uint16_t>*, 3>& lengths) {
    std::array<HuffmanCode*, 3> codes = {main_.get(), length_.get(), runByte_.get()};
    std::array<std::unique_ptr<HuffmanCode>, 3> made;
    for (size_t c = 0; c < 3; ++c) {
      if (lengths[c] == nullptr) continue;
      made[c] = std::make_unique<HuffmanCode>(*codes[c]);
      std::copy(lengths[c]->begin(), lengths[c]->end(), made[c]->CodeLengths.begin());
      if (!PrepareEncoder(*made[c])) return false;
    }
    nearSlotLimit_ = nearSlotLimit;
    bits_.Put(nearSlotLimit, 5);
    for (size_t c = 0; c < 3; ++c) {
      if (lengths[c] == nullptr) {
        bits_.Put(0, 1);
        continue;
      }
      bits_.Put(1, 1);  // a new code ...
      bits_.Put(0, 1);  // ... listed ...
      bits_.Put(1, 1);  // ... as differences, every one a raw value of 6 bits
      bits_.Put(6, 4);
      for (uint16_t length : *lengths[c]) {
        bits_.Put(3, 2);
        bits_.Put(length, 6);
      }
      std::copy(lengths[c]->begin(), lengths[c]->end(), made[c]->PreviousLengths.begin());
      *codes[c] = *made[c];
    }
    return true;
  }
  // Whether symbol s of code c (0 main, 1 length, 2 run byte) has a bit string.
  bool HasCode(size_t c, uint16_t s) const {
    const HuffmanCode& code = c == 0 ? *main_ : c == 1 ? *length_ : *runByte_;
    return code.CodeLengths[s] != 0;
  }
  uint8_t nearSlotLimit() const { return nearSlotLimit_; }
  uint16_t mode() const { return mode_; }

  void EndOfBlock(uint8_t nearSlotLimit) {
    Escape(kEscapeEndOfBlock);
    KeepCodesHeader(nearSlotLimit);
  }
  void Escape(uint16_t kind) {
    Symbol(kSymEscape);
    bits_.Put(kind, 2);
  }
  void ModeSwitch(uint16_t mode) {
    Escape(kEscapeModeSwitch);
    bits_.Put(mode, 16);
    mode_ = mode;
    ResetFilter(filter_);
  }
  void EndOfStream() {
    Escape(kEscapeEndOfStream);
    bits_.PadToByte();
  }

  void Literal(uint8_t b) {
    Symbol(b);
    Emit(b);
  }
  void Run(uint8_t b, uint32_t length) {
    Symbol(kSymRun);
    if (mode_ == kModePlain) bits_.PutCode(runByte_->Codes[b]);
    LengthValue(length - (mode_ == kModePlain ? 3u : 6u));
    for (uint32_t i = 0; i < length; ++i) Emit(mode_ == kModePlain ? b : 0);
  }
  // A match by distance slot; its extra bits as given (to build impossible distances too).
  void SlotMatch(int slot, uint32_t extra, uint32_t length) {
    Symbol(static_cast<uint16_t>(kSymMatchSlot + slot));
    bits_.Put(extra, DistanceSlots[static_cast<size_t>(slot)].Extra);
    LengthValue(length - (slot <= nearSlotLimit_ ? 3u : 4u));
    const uint32_t distance = DistanceSlots[static_cast<size_t>(slot)].Base + extra + 3;
    if (distance < 64050) Copy(distance, length);
    starts_.push_back(symbols_.size() - length);
    distances_.push_back(distance);
    lastLength_ = length;
  }
  void Match(uint32_t distance, uint32_t length) {
    const int slot = DistanceSlotOf(distance - 3);
    SlotMatch(slot, distance - 3 - DistanceSlots[static_cast<size_t>(slot)].Base, length);
  }
  void RecentDistance(unsigned k, uint32_t length) {
    Symbol(static_cast<uint16_t>(kSymRecentDistance - 1 + k));
    LengthValue(length - 3);
    const uint32_t distance = distances_[distances_.size() - k];
    Copy(distance, length);
    starts_.push_back(symbols_.size() - length);
    distances_.push_back(distance);
    lastLength_ = length;
  }
  void RecentStart(unsigned k, uint32_t length) {
    Symbol(static_cast<uint16_t>(kSymRecentStart - 1 + k));
    LengthValue(length - 3);
    const size_t start = starts_[starts_.size() - k];
    const uint32_t distance = static_cast<uint32_t>(symbols_.size() - start);
    Copy(distance, length);
    starts_.push_back(symbols_.size() - length);
    distances_.push_back(distance);
    lastLength_ = length;
  }
  void Repeat() {
    Symbol(kSymRepeatMatch);
    const size_t start = starts_.back();
    const uint32_t distance = static_cast<uint32_t>(symbols_.size() - start);
    Copy(distance, lastLength_);
    starts_.push_back(symbols_.size() - lastLength_);
    distances_.push_back(distance);
  }

  size_t restoredSize() const { return output_.size(); }
  const std::vector<uint8_t>& data() const { return bits_.bytes(); }
  const std::vector<uint8_t>& restored() const { return output_; }

 private:
  static void Initial(HuffmanCode& code, uint16_t n) {
    std::array<int32_t, kMainSymbols> ones;
    ones.fill(1);
    ResetCode(code, n);
    LengthsFromFrequencies(code, ones.data());
    if (!PrepareEncoder(code)) throw std::logic_error("a code longer than an encoder holds");
  }
  void Symbol(uint16_t s) { bits_.PutCode(main_->Codes[s]); }
  void LengthValue(uint32_t v) {
    const int t = LengthSlotOf(v);
    bits_.PutCode(length_->Codes[static_cast<size_t>(t)]);
    bits_.Put(v - LengthSlots[static_cast<size_t>(t)].Base, LengthSlots[static_cast<size_t>(t)].Extra);
  }
  // The symbol y enters the window; the output gets it, or the filter's inverse of it.
  void Emit(uint8_t y) {
    symbols_.push_back(y);
    output_.push_back(mode_ == kModePlain ? y : UnfilterByte(filter_, mode_, y));
  }
  // Byte by byte from `distance` back; before the first 64050 bytes the window holds 0xFF.
  // A source at distance 0 is the position being written: the byte a whole window back.
  void Copy(uint32_t distance, uint32_t length) {
    const uint32_t back = distance == 0 ? 64050 : distance;
    for (uint32_t i = 0; i < length; ++i) {
      const size_t n = symbols_.size();
      Emit(n >= back ? symbols_[n - back] : 0xFF);
    }
  }

  std::unique_ptr<HuffmanCode> main_ = std::make_unique<HuffmanCode>();
  std::unique_ptr<HuffmanCode> length_ = std::make_unique<HuffmanCode>();
  std::unique_ptr<HuffmanCode> runByte_ = std::make_unique<HuffmanCode>();
  BitSink bits_;
  uint8_t nearSlotLimit_ = kInitialNearSlotLimit;
  uint16_t mode_ = kModePlain;
  FilterState filter_;
  std::vector<uint8_t> symbols_;
  std::vector<uint8_t> output_;
  std::vector<size_t> starts_ = {0, 0, 0, 0};
  std::vector<uint32_t> distances_ = {0, 0, 0, 0};
  uint32_t lastLength_ = 0;
};

}  // namespace kavsol::test
