// The LZBAH decoder: rebuilds the data in the circular window from the token stream, undoing
// the difference filter while one is active.
//
// The stream is trusted only as far as it cannot hurt: a distance beyond the window, a mode
// outside 3..7, a table description that does not describe a usable code, or more data than
// the header's size stops decoding at once, and a stream that runs out before its end escape
// stops where it ends. The rest of
// the archive is then still read into the checksum, so that the comparison of the end tells
// damaged packed data from a fault of the coder.
#include "lzbah/lzbah_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "archive/archive_operation.h"
#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "fileio/bit_reader.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "lzbah/lzbah_symbols.h"
#include "lzbah/multimedia_filter.h"
#include "lzbah/recent_ring.h"
#include "lzbah/slot_tables.h"
#include "lzbah/window.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

// The codes before the first block header, built exactly as the encoder builds them.
void SetUpInitialCode(HuffmanCode& code, uint16_t n, bool fastTable) {
  std::array<int32_t, kMainSymbols> ones;
  ones.fill(1);
  ResetCode(code, n);
  LengthsFromFrequencies(code, ones.data());
  TreeFromLengths(code);
  if (fastTable) BuildFastTable(code);
}

// One code of a block header: a 1 bit brings a new description, a 0 keeps the code.
[[nodiscard]] bool ReadCode(HuffmanCode& code, uint16_t n, bool fastTable) {
  if (ReadBit() == 0) return true;
  ResetCode(code, n);
  if (!ReadTableDescription(code)) return false;
  TreeFromLengths(code);
  if (fastTable) BuildFastTable(code);
  return true;
}

struct Decoder {
  std::array<uint8_t, kWindowSize> window;
  uint16_t cur = 0;
  uint16_t mode = kModePlain;
  uint8_t nearSlotLimit = kInitialNearSlotLimit;
  RecentRing startRing;
  RecentRing distanceRing;
  uint16_t lastMatchStart = 0;
  uint16_t lastMatchLength = 0;
  FilterState filter;
  uint64_t produced = 0;  // bytes restored so far
  uint64_t expected = 0;  // the size the header gives

  void PutSymbol(uint8_t y) {
    ++produced;
    window[cur] = y;
    cur = WindowAdd(cur, 1);
    WriteByte(mode == kModePlain ? y : UnfilterByte(filter, mode, y));
  }

  // Byte by byte, so that a source overlapping the bytes being written repeats them.
  void CopyMatch(uint16_t src, uint32_t length) {
    if (mode != kModePlain) {
      for (uint32_t i = 0; i < length; ++i) {
        PutSymbol(window[src]);
        src = WindowAdd(src, 1);
      }
      return;
    }
    // In plain mode the window bytes are the output bytes: copy in stretches that wrap
    // neither in the window nor in the output buffer.
    OutputStream& out = Output;
    uint8_t* const w = window.data();
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, kWindowSize - src);
      n = std::min<uint32_t>(n, kWindowSize - cur);
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      uint8_t* const to = out.Buffer + out.Count + 1;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = w[src + i];
        w[cur + i] = b;
        to[i] = b;
      }
      src = WindowAdd(src, n);
      cur = WindowAdd(cur, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush();
      length -= n;
    }
  }

  void RunOf(uint8_t b, uint32_t length) {
    if (mode != kModePlain) {
      for (uint32_t i = 0; i < length; ++i) PutSymbol(b);
      return;
    }
    OutputStream& out = Output;
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, kWindowSize - cur);
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      std::memset(window.data() + cur, b, n);
      std::memset(out.Buffer + out.Count + 1, b, n);
      cur = WindowAdd(cur, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush();
      length -= n;
    }
  }

  void StartMatch(uint16_t distance, uint16_t length) {
    distanceRing.Push(distance);
    lastMatchStart = cur;
    lastMatchLength = length;
    startRing.Push(cur);
  }

  // Runs the stream to its end escape; false when it stopped on damage.
  bool Run();
};

uint32_t ReadLength() {
  const uint16_t t = DecodeSymbol(LengthCode);
  const SlotRow& row = LengthSlots[t];
  return row.Base + ReadBits(row.Extra);
}

bool Decoder::Run() {
  // More data than the header's size is damage too; without this bound a small damaged
  // archive could expand into gigabytes of runs before its end.
  while (!AtEnd() && produced <= expected) {
    const uint16_t symbol = DecodeSymbol(MainCode);
    if (symbol < kSymMatchSlot) {
      PutSymbol(static_cast<uint8_t>(symbol));
    } else if (symbol < kSymRecentStart) {
      const unsigned s = symbol - kSymMatchSlot;
      const SlotRow& row = DistanceSlots[s];
      const uint32_t distance = row.Base + ReadBits(row.Extra) + 3u;
      if (distance >= kWindowSize) return false;
      const uint16_t src = WindowSub(cur, distance);
      const uint32_t length = ReadLength() + (s <= nearSlotLimit ? 3u : 4u);
      StartMatch(static_cast<uint16_t>(distance), static_cast<uint16_t>(length));
      CopyMatch(src, length);
    } else if (symbol < kSymRecentDistance) {
      const uint16_t src = startRing.Recent(symbol - (kSymRecentStart - 1u));
      const uint32_t length = ReadLength() + 3u;
      StartMatch(WindowSub(cur, src), static_cast<uint16_t>(length));
      CopyMatch(src, length);
    } else if (symbol < kSymRepeatMatch) {
      const uint16_t distance = distanceRing.Recent(symbol - (kSymRecentDistance - 1u));
      const uint32_t length = ReadLength() + 3u;
      const uint16_t src = WindowSub(cur, distance);
      StartMatch(distance, static_cast<uint16_t>(length));
      CopyMatch(src, length);
    } else if (symbol == kSymRepeatMatch) {
      const uint16_t src = lastMatchStart;
      distanceRing.Push(WindowSub(cur, src));
      lastMatchStart = cur;
      startRing.Push(cur);
      CopyMatch(src, lastMatchLength);
    } else if (symbol == kSymRun) {
      uint8_t b = 0;
      if (mode == kModePlain) b = static_cast<uint8_t>(DecodeSymbol(RunByteCode));
      const uint32_t length = ReadLength() + (mode == kModePlain ? 3u : 6u);
      RunOf(b, length);
    } else {
      const uint16_t kind = ReadBits(2);
      if (kind == kEscapeEndOfStream) return true;
      if (kind == kEscapeEndOfBlock) {
        nearSlotLimit = static_cast<uint8_t>(ReadBits(5));
        if (!ReadCode(MainCode, kMainSymbols, true) ||
            !ReadCode(LengthCode, kLengthSymbols, false) ||
            !ReadCode(RunByteCode, kRunByteSymbols, false)) {
          return false;
        }
      } else if (kind == kEscapeModeSwitch) {
        const uint16_t newMode = ReadBits(16);
        if (newMode < kModePlain || newMode > 7) return false;
        mode = newMode;
        ResetFilter(filter);
      }
      // Kind 3 is reserved and skipped.
    }
  }
  return false;
}

}  // namespace

void DecompressLzbah(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                     uint32_t internalCrc, bool removeArchive, uint16_t mode) {
  OpenArchiveData(archive, removeArchive, Message(kMsgDecompressionLabel));
  CreateOutput(destination, true, false, true);
  SetUpInitialCode(MainCode, kMainSymbols, true);
  SetUpInitialCode(LengthCode, kLengthSymbols, false);
  SetUpInitialCode(RunByteCode, kRunByteSymbols, false);

  auto decoder = std::make_unique<Decoder>();
  decoder->window.fill(0xFF);
  decoder->mode = mode;
  // The header field is 32 bits: a size of 2 GB or more reads as negative here.
  decoder->expected = static_cast<uint32_t>(destination.Size);
  if (!decoder->Run()) {
    while (!AtEnd()) Refill();
  }
  decoder.reset();
  FinishDecoding(externalCrc, internalCrc);
}

}  // namespace kavsol
