// The test-only LZBAH stream reader.
#include "stream_reader.h"

#include <array>
#include <memory>

#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "core/bit_reader.h"
#include "fileio/input_stream.h"
#include "lzbah/lzbah_symbols.h"
#include "lzbah/slot_tables.h"

namespace kavsol::test {

namespace {

// The input stream shows a window of the data, with zero bytes after its end; the window
// slides before it could run out, so that no read ever reaches a refill.
class DataWindow {
 public:
  // Takes over the shared Input for the whole listing, so one window at a time can be in use. Only
  // a reference to the data is kept: the vector must outlive the window.
  explicit DataWindow(const std::vector<uint8_t>& data) : data_(data) {
    Input.Storage = std::make_unique<uint8_t[]>(kShown + kPad + 2);
    Input.Buffer = Input.Storage.get();
    Input.CrcOn = false;
    Input.BitPos = 0;
    Load(0);
  }

  // Called between tokens: keeps at least kShown / 2 bytes ahead of the reader.
  void Slide() {
    // The byte being read moves to Buffer[1]. With base_ 0 and Pos 20001, the new base is 20000
    // and Pos returns to 1, so BitsRead gives the same value before and after.
    if (Input.Pos > kShown / 2) {
      const uint8_t bitPos = Input.BitPos;
      Load(base_ + Input.Pos - 1);
      Input.BitPos = bitPos;
    }
  }

  size_t BitsRead() const { return (base_ + Input.Pos - 1) * 8 + Input.BitPos; }

 private:
  static constexpr size_t kShown = 40000;
  static constexpr size_t kPad = 64;

  void Load(size_t base) {
    base_ = base;
    InputStream& in = Input;
    for (size_t i = 0; i < kShown + kPad + 2; ++i) in.Buffer[i] = 0;
    for (size_t i = 0; i < kShown && base + i < data_.size(); ++i) in.Buffer[i + 1] = data_[base + i];
    in.BufferSize = static_cast<uint16_t>(kShown + kPad);
    in.Count = in.BufferSize;
    in.Pos = 1;
    in.CurrentByte = in.Buffer[1];
    in.Total = static_cast<int32_t>(in.Count);
  }

  const std::vector<uint8_t>& data_;
  size_t base_ = 0;
};

// Builds the code in force before any table description is read, from a frequency of 1 for every
// symbol. n must not exceed kMainSymbols, the size of the array.
void InitialCode(HuffmanCode& code, uint16_t n, bool fast) {
  std::array<int32_t, kMainSymbols> ones;
  ones.fill(1);
  ResetCode(code, n);
  LengthsFromFrequencies(code, ones.data());
  TreeFromLengths(code);
  if (fast) BuildFastTable(code);
}

// Returns the bare value, to which the caller adds 3, 4 or 6 depending on the token. The slot is
// decoded in a statement of its own because it decides how many extra bits follow.
uint32_t LengthValue(const HuffmanCode& lengthCode) {
  const uint16_t t = DecodeSymbol(Input, lengthCode);
  return LengthSlots[t].Base + ReadBits(Input, LengthSlots[t].Extra);
}

}  // namespace

StreamListing ListStream(const std::vector<uint8_t>& data, uint16_t method) {
  StreamListing listing;
  DataWindow window(data);
  auto main = std::make_unique<HuffmanCode>();
  auto length = std::make_unique<HuffmanCode>();
  auto runByte = std::make_unique<HuffmanCode>();
  InitialCode(*main, kMainSymbols, true);
  InitialCode(*length, kLengthSymbols, false);
  InitialCode(*runByte, kRunByteSymbols, false);
  if (DecodeSymbol(Input, *main) != kSymEscape || ReadBits(Input, 2) != kEscapeEndOfBlock) {
    listing.problem = "no opening escape";
    return listing;
  }
  listing.startsWithEndOfBlock = true;

  uint16_t mode = method;
  uint8_t nearSlotLimit = 0;
  // The opening escape has closed an empty block, so the first pass must read a block header. That
  // also puts a block in the listing before blocks.back() is used.
  bool newBlock = true;
  HuffmanCode* codes[3] = {main.get(), length.get(), runByte.get()};
  const uint16_t sizes[3] = {kMainSymbols, kLengthSymbols, kRunByteSymbols};
  while (window.BitsRead() < data.size() * 8) {
    window.Slide();
    if (newBlock) {
      StreamBlock block;
      nearSlotLimit = static_cast<uint8_t>(ReadBits(Input, 5));
      block.nearSlotLimit = nearSlotLimit;
      for (int c = 0; c < 3; ++c) {
        block.newCodes[c] = ReadBit(Input) != 0;
        // A clear flag keeps the code of the block before, or the initial code in the first block.
        if (!block.newCodes[c]) continue;
        ResetCode(*codes[c], sizes[c]);
        if (!ReadTableDescription(Input, *codes[c])) {
          listing.problem = "damaged table description";
          return listing;
        }
        TreeFromLengths(*codes[c]);
        if (c == 0) BuildFastTable(*codes[c]);
      }
      listing.blocks.push_back(block);
      newBlock = false;
    }
    StreamToken token;
    token.symbol = DecodeSymbol(Input, *main);
    if (token.symbol >= kSymMatchSlot && token.symbol < kSymRecentStart) {
      const unsigned s = token.symbol - kSymMatchSlot;
      token.distance = DistanceSlots[s].Base + ReadBits(Input, DistanceSlots[s].Extra) + 3u;
      // A match of length 8 is stored as 5 up to the near slot limit and as 4 in the slots above
      // it. Distances are stored less 3: 30 as 27.
      token.length = LengthValue(*length) + (s <= nearSlotLimit ? 3u : 4u);
    } else if (token.symbol >= kSymRecentStart && token.symbol < kSymRepeatMatch) {
      token.length = LengthValue(*length) + 3u;
    } else if (token.symbol == kSymRun) {
      if (mode == 3) token.runByte = static_cast<uint8_t>(DecodeSymbol(Input, *runByte));
      // A run of 20 is stored as 17 in mode 3, after its byte, and as 14 in the other modes, where
      // no byte is sent.
      token.length = LengthValue(*length) + (mode == 3 ? 3u : 6u);
    } else if (token.symbol == kSymEscape) {
      token.escapeKind = ReadBits(Input, 2);
      if (token.escapeKind == kEscapeModeSwitch) {
        token.newMode = ReadBits(Input, 16);
        mode = token.newMode;
      }
    }
    listing.blocks.back().tokens.push_back(token);
    if (token.symbol != kSymEscape) continue;
    if (token.escapeKind == kEscapeEndOfBlock) newBlock = true;
    if (token.escapeKind == kEscapeEndOfStream) {
      listing.endOfStream = true;
      const size_t used = window.BitsRead();
      bool zeros = true;
      for (size_t bit = used; bit < data.size() * 8; ++bit) {
        if (((data[bit / 8] >> (7 - bit % 8)) & 1) != 0) zeros = false;
      }
      // With 13 bits used of 2 bytes, the loop has tested the low three bits of the second byte,
      // and (13 + 7) / 8 = 2 matches the size. A spare zero byte, or a read past the end, fails
      // the size comparison.
      listing.endsAtLastByte = zeros && (used + 7) / 8 == data.size();
      return listing;
    }
  }
  listing.problem = "no end of stream";
  return listing;
}

}  // namespace kavsol::test
