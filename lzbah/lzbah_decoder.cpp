// The LZBAH decoder: rebuilds the data in the circular window from the token stream, undoing
// the difference filter while one is active.
//
// The stream is trusted only as far as it cannot hurt: a distance beyond the window, a mode
// outside 3..7, a table description that does not describe a usable code, or more data than
// the header's size stops decoding at once, and a stream that runs out before its end escape
// stops where it ends. The rest of
// the archive is then still read into the checksum, so that the comparison of the end tells
// damaged packed data from a fault of the coder.
//
// Optimizations
//   Tokens are decoded by one routine over two bit sources. Away from the end of the input's
//   block, the fast source keeps the bit position in locals (WordBitReader), refills it by
//   64-bit words and resolves each code through a multi-bit table (DecodeTable): eleven bits
//   for the main code, eight for the length slots, ten for the run bytes. The careful
//   source is the stream's own reader, which refills the block; it takes over for the last
//   tokens of every block, and for the escapes, whose table descriptions may cross a block
//   end. Both sources give the same symbols for the same bits, so the stream decodes the
//   same whichever takes a token.
//
//   In plain mode the restored bytes are the window's bytes, so the fast loop (FastPlain)
//   writes only the window and copies what it made to the output buffer in bulk, at the
//   latest before the window could overwrite it and always so that the buffer is written
//   out when it is exactly full, as byte-wise writing would do. Copies move eight bytes at
//   a time where the source lies at least eight bytes back; the careful path copies and runs
//   in stretches that wrap neither in the window nor in the output buffer.
#include "lzbah/lzbah_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/bit_reader.h"
#include "core/word_bit_reader.h"
#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"
#include "entropy/initial_codes.h"
#include "entropy/table_description.h"
#include "lzbah/lzbah_symbols.h"
#include "lzbah/multimedia_filter.h"
#include "lzbah/recent_ring.h"
#include "lzbah/slot_tables.h"
#include "lzbah/window.h"

namespace kavsol {

namespace {

// One code of a block header: a 1 bit brings a new description, a 0 keeps the code.
[[nodiscard]] bool ReadCode(InputStream& in, HuffmanCode& code, uint16_t n, bool fastTable) {
  if (ReadBit(in) == 0) return true;
  ResetCode(code, n);
  if (!ReadTableDescription(in, code)) return false;
  TreeFromLengths(code);
  if (fastTable) BuildFastTable(code);
  return true;
}

// Table widths of the fast source (see the essay above).
constexpr unsigned kMainTableBits = 11;
constexpr unsigned kLengthTableBits = 8;
constexpr unsigned kRunByteTableBits = 10;

// Room the fast source needs for one token: the longest walk of a main code, a run byte and
// a length (kLongestCode bits each), the extra bits, and the eight bytes of a refill.
constexpr unsigned kFastTokenBytes = (3 * kLongestCode + 14 + 11) / 8 + 8 + 8;

enum class Step { kGo, kEnd, kDamage };

// The careful bit source: the input stream's own reader, which refills at block ends.
struct StreamBits {
  CodingRun& run;
  uint16_t Length() { return DecodeSymbol(run.in, run.LengthCode); }
  uint16_t RunByte() { return DecodeSymbol(run.in, run.RunByteCode); }
  uint32_t Raw(unsigned n) { return ReadBits(run.in, n); }
};

struct Tables {
  DecodeTable main;
  DecodeTable length;
  DecodeTable runByte;

  void Build(const CodingRun& run) {
    BuildDecodeTable(run.MainCode, kMainTableBits, main);
    BuildDecodeTable(run.LengthCode, kLengthTableBits, length);
    BuildDecodeTable(run.RunByteCode, kRunByteTableBits, runByte);
  }

  // The tables of the codes every stream starts with.
  void BuildInitial(const CodingRun& run) {
    BuildInitialDecodeTable(run.MainCode, kMainTableBits, main);
    BuildInitialDecodeTable(run.LengthCode, kLengthTableBits, length);
    BuildInitialDecodeTable(run.RunByteCode, kRunByteTableBits, runByte);
  }
};

// The fast bit source; every call starts with a refill, which the room check of the token
// allows.
struct WordBits {
  WordBitReader reader;
  const Tables& tables;
  const CodingRun& run;

  uint16_t Main() {
    reader.Refill();
    return DecodeWithTable(run.MainCode, tables.main, reader);
  }
  uint16_t Length() {
    reader.Refill();
    return DecodeWithTable(run.LengthCode, tables.length, reader);
  }
  uint16_t RunByte() {
    reader.Refill();
    return DecodeWithTable(run.RunByteCode, tables.runByte, reader);
  }
  uint32_t Raw(unsigned n) {
    reader.Refill();
    return reader.Take(n);
  }
};

struct Decoder {
  CodingRun* coding = nullptr;  // the run's streams and codes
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
  Tables tables;
  // The window reads as 0xFF where nothing was restored yet, but those bytes are filled only
  // when a match first reaches them, so a small file never touches most of the window.
  // Until the window has been written round once, the restored bytes are positions
  // 0..produced-1, and only a source at distance 0 or further back than that reaches the
  // rest.
  bool windowFilled = false;

  // For a match at `distance` after `restored` bytes, while windowFilled is false: fills
  // the rest of the window when the match reaches it, and notes when the window has been
  // written round, so that no later match asks. Returns windowFilled.
  [[gnu::noinline]] bool FillIfReached(uint32_t distance, uint64_t restored) {
    if (restored >= kWindowSize) {
      windowFilled = true;
    } else if (distance == 0 || distance > restored) {
      // One call, not a loop: an instrumented build counts every pass of a loop.
      std::memset(window.data() + restored, 0xFF, kWindowSize - restored);
      windowFilled = true;
    }
    return windowFilled;
  }

  void PutSymbol(uint8_t y) {
    ++produced;
    window[cur] = y;
    cur = WindowAdd(cur, 1);
    WriteByte(coding->out, mode == kModePlain ? y : UnfilterByte(filter, mode, y));
  }

  // Byte by byte, so that a source overlapping the bytes being written repeats them.
  void CopyMatch(uint16_t src, uint32_t length) {
    if (!windowFilled) FillIfReached(WindowSub(cur, src), produced);
    if (mode != kModePlain) {
      for (uint32_t i = 0; i < length; ++i) {
        PutSymbol(window[src]);
        src = WindowAdd(src, 1);
      }
      return;
    }
    // In plain mode the window bytes are the output bytes: copy in stretches that wrap
    // neither in the window nor in the output buffer. A source at least eight bytes back
    // moves eight bytes at a time: each group then reads only bytes written before it.
    OutputStream& out = coding->out;
    uint8_t* const w = window.data();
    const uint16_t distance = WindowSub(cur, src);
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, kWindowSize - src);
      n = std::min<uint32_t>(n, kWindowSize - cur);
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      uint8_t* const to = w + cur;
      const uint8_t* const from = w + src;
      uint32_t i = 0;
      if (distance >= 8) {
        for (; i + 8 <= n; i += 8) std::memcpy(to + i, from + i, 8);
      }
      for (; i < n; ++i) to[i] = from[i];
      std::memcpy(out.Buffer + out.Count + 1, to, n);
      src = WindowAdd(src, n);
      cur = WindowAdd(cur, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush(coding->out);
      length -= n;
    }
  }

  void RunOf(uint8_t b, uint32_t length) {
    if (mode != kModePlain) {
      for (uint32_t i = 0; i < length; ++i) PutSymbol(b);
      return;
    }
    OutputStream& out = coding->out;
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, kWindowSize - cur);
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      std::memset(window.data() + cur, b, n);
      std::memset(out.Buffer + out.Count + 1, b, n);
      cur = WindowAdd(cur, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush(coding->out);
      length -= n;
    }
  }

  void StartMatch(uint16_t distance, uint16_t length) {
    distanceRing.Push(distance);
    lastMatchStart = cur;
    lastMatchLength = length;
    startRing.Push(cur);
  }

  template <typename Bits>
  uint32_t ReadLength(Bits& bits) {
    const uint16_t t = bits.Length();
    const SlotRow& row = LengthSlots[t];
    return row.Base + bits.Raw(row.Extra);
  }

  // Everything of a token after its main symbol, which is not the escape.
  template <typename Bits>
  Step Token(Bits& bits, uint16_t symbol);
  // Plain mode: tokens through the fast source while the input's block holds the longest
  // token and the size bound allows; `escape` is set when it stopped at an escape symbol.
  Step FastPlain(bool& escape);
  // The escape's fields, through the careful source (its descriptions may cross a block end).
  Step Escape();
  // Runs the stream to its end escape; false when it stopped on damage.
  bool Run();
};

template <typename Bits>
Step Decoder::Token(Bits& bits, uint16_t symbol) {
  if (symbol < kSymMatchSlot) {
    PutSymbol(static_cast<uint8_t>(symbol));
  } else if (symbol < kSymRecentStart) {
    const unsigned s = symbol - kSymMatchSlot;
    const SlotRow& row = DistanceSlots[s];
    const uint32_t distance = row.Base + bits.Raw(row.Extra) + 3u;
    if (distance >= kWindowSize) return Step::kDamage;
    const uint16_t src = WindowSub(cur, distance);
    const uint32_t length = ReadLength(bits) + (s <= nearSlotLimit ? 3u : 4u);
    StartMatch(static_cast<uint16_t>(distance), static_cast<uint16_t>(length));
    CopyMatch(src, length);
  } else if (symbol < kSymRecentDistance) {
    const uint16_t src = startRing.Recent(symbol - (kSymRecentStart - 1u));
    const uint32_t length = ReadLength(bits) + 3u;
    StartMatch(WindowSub(cur, src), static_cast<uint16_t>(length));
    CopyMatch(src, length);
  } else if (symbol < kSymRepeatMatch) {
    const uint16_t distance = distanceRing.Recent(symbol - (kSymRecentDistance - 1u));
    const uint32_t length = ReadLength(bits) + 3u;
    const uint16_t src = WindowSub(cur, distance);
    StartMatch(distance, static_cast<uint16_t>(length));
    CopyMatch(src, length);
  } else if (symbol == kSymRepeatMatch) {
    const uint16_t src = lastMatchStart;
    distanceRing.Push(WindowSub(cur, src));
    lastMatchStart = cur;
    startRing.Push(cur);
    CopyMatch(src, lastMatchLength);
  } else {
    uint8_t b = 0;
    if (mode == kModePlain) b = static_cast<uint8_t>(bits.RunByte());
    const uint32_t length = ReadLength(bits) + (mode == kModePlain ? 3u : 6u);
    RunOf(b, length);
  }
  return Step::kGo;
}

namespace {

// Bytes of the window the fast loop may have made before they go to the output buffer: far
// fewer than the window holds, with room for the longest token on top.
constexpr uint32_t kPendingLimit = 32768;
static_assert(kPendingLimit + 2100 < kWindowSize);

inline uint32_t Next(uint32_t p) { return p + 1 == kWindowSize ? 0 : p + 1; }

template <unsigned kBytes>
inline void Move(uint8_t* to, const uint8_t* from) {
  uint8_t group[kBytes];
  std::memcpy(group, from, kBytes);
  std::memcpy(to, group, kBytes);
}

// n bytes from `from` to `to` with the result of a byte-by-byte copy; neither range wraps
// around the window's end. With `to` after `from` that copy repeats the bytes when the
// ranges overlap; with `to` before `from` (a source behind the window's end) it reads every
// byte before it is written. Where the ranges lie apart or at least a group apart, the bytes
// move in groups, each reading only bytes that are final when it reads them: a short copy as
// two groups that may share bytes, a longer one eight at a time with one more group ending
// at its last byte.
inline void CopyStretch(uint8_t* to, const uint8_t* from, uint32_t n) {
  const size_t apart = to > from ? static_cast<size_t>(to - from) : static_cast<size_t>(from - to);
  if (apart >= n && n <= 16) {
    if (n >= 8) {
      Move<8>(to, from);
      Move<8>(to + n - 8, from + n - 8);
    } else if (n >= 4) {
      Move<4>(to, from);
      Move<4>(to + n - 4, from + n - 4);
    } else if (n >= 2) {
      Move<2>(to, from);
      Move<2>(to + n - 2, from + n - 2);
    } else if (n == 1) {
      to[0] = from[0];
    }
    return;
  }
  if (apart >= 8) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) Move<8>(to + i, from + i);
    if (i < n) Move<8>(to + n - 8, from + n - 8);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

Step Decoder::FastPlain(bool& escape) {
  OutputStream& out = coding->out;
  uint8_t* const w = window.data();
  WordBitReader reader;
  reader.Load(coding->in);
  uint32_t at = cur;      // the next position to fill
  uint32_t synced = cur;  // the first position not yet in the output buffer
  uint32_t pending = 0;   // positions from synced to at
  uint64_t made = produced;
  bool filled = windowFilled;  // windowFilled, kept in a register while the loop runs
  Step step = Step::kGo;
  escape = false;

  // The bytes made so far to the output buffer, which is written out whenever it is full.
  const auto sync = [&] {
    while (pending > 0) {
      uint32_t n = std::min<uint32_t>(pending, kWindowSize - synced);
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      std::memcpy(out.Buffer + out.Count + 1, w + synced, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      synced = WindowAdd(synced, n);
      pending -= n;
      if (out.Count == out.BufferSize) Flush(coding->out);
    }
  };
  const auto length = [&](uint32_t offset) {
    reader.Refill();
    const SlotRow& row = LengthSlots[DecodeWithTable(coding->LengthCode, tables.length, reader)];
    reader.Refill();
    return row.Base + reader.Take(row.Extra) + offset;
  };
  const auto startMatch = [&](uint32_t distance, uint32_t n) {
    distanceRing.Push(static_cast<uint16_t>(distance));
    lastMatchStart = static_cast<uint16_t>(at);
    lastMatchLength = static_cast<uint16_t>(n);
    startRing.Push(static_cast<uint16_t>(at));
  };
  // n bytes from src to at, byte by byte in effect: a source that overlaps the bytes being
  // written repeats them.
  const auto copy = [&](uint32_t src, uint32_t n) {
    if (!filled) filled = FillIfReached(WindowSub(at, src), made);
    made += n;
    pending += n;
    while (n > 0) {
      uint32_t run = std::min<uint32_t>(n, kWindowSize - src);
      run = std::min<uint32_t>(run, kWindowSize - at);
      CopyStretch(w + at, w + src, run);
      src = WindowAdd(src, run);
      at = WindowAdd(at, run);
      n -= run;
    }
  };

  while (reader.Roomy(kFastTokenBytes) && made <= expected) {
    reader.Refill();
    const uint16_t symbol = DecodeWithTable(coding->MainCode, tables.main, reader);
    if (symbol < kSymMatchSlot) {
      w[at] = static_cast<uint8_t>(symbol);
      at = Next(at);
      ++made;
      ++pending;
    } else if (symbol < kSymRecentStart) {
      const unsigned s = symbol - kSymMatchSlot;
      const SlotRow& row = DistanceSlots[s];
      reader.Refill();
      const uint32_t distance = row.Base + reader.Take(row.Extra) + 3u;
      if (distance >= kWindowSize) {
        step = Step::kDamage;
        break;
      }
      const uint32_t src = WindowSub(at, distance);
      const uint32_t n = length(s <= nearSlotLimit ? 3u : 4u);
      startMatch(distance, n);
      copy(src, n);
    } else if (symbol < kSymRecentDistance) {
      const uint32_t src = startRing.Recent(symbol - (kSymRecentStart - 1u));
      const uint32_t n = length(3u);
      startMatch(WindowSub(at, src), n);
      copy(src, n);
    } else if (symbol < kSymRepeatMatch) {
      const uint32_t distance = distanceRing.Recent(symbol - (kSymRecentDistance - 1u));
      const uint32_t n = length(3u);
      const uint32_t src = WindowSub(at, distance);
      startMatch(distance, n);
      copy(src, n);
    } else if (symbol == kSymRepeatMatch) {
      const uint32_t src = lastMatchStart;
      distanceRing.Push(WindowSub(at, src));
      lastMatchStart = static_cast<uint16_t>(at);
      startRing.Push(static_cast<uint16_t>(at));
      copy(src, lastMatchLength);
    } else if (symbol == kSymRun) {
      reader.Refill();
      const auto b =
          static_cast<uint8_t>(DecodeWithTable(coding->RunByteCode, tables.runByte, reader));
      uint32_t n = length(3u);
      made += n;
      pending += n;
      while (n > 0) {
        const uint32_t run = std::min<uint32_t>(n, kWindowSize - at);
        std::memset(w + at, b, run);
        at = WindowAdd(at, run);
        n -= run;
      }
    } else {
      escape = true;
      break;
    }
    if (pending >= kPendingLimit || out.Count + pending >= out.BufferSize) sync();
  }
  sync();
  cur = static_cast<uint16_t>(at);
  produced = made;
  reader.Store();
  return step;
}

Step Decoder::Escape() {
  const uint16_t kind = ReadBits(coding->in, 2);
  if (kind == kEscapeEndOfStream) return Step::kEnd;
  if (kind == kEscapeEndOfBlock) {
    nearSlotLimit = static_cast<uint8_t>(ReadBits(coding->in, 5));
    InputStream& in = coding->in;
    if (!ReadCode(in, coding->MainCode, kMainSymbols, true) ||
        !ReadCode(in, coding->LengthCode, kLengthSymbols, false) ||
        !ReadCode(in, coding->RunByteCode, kRunByteSymbols, false)) {
      return Step::kDamage;
    }
    tables.Build(*coding);
  } else if (kind == kEscapeModeSwitch) {
    const uint16_t newMode = ReadBits(coding->in, 16);
    if (newMode < kModePlain || newMode > 7) return Step::kDamage;
    mode = newMode;
    ResetFilter(filter);
  }
  // Kind 3 is reserved and skipped.
  return Step::kGo;
}

bool Decoder::Run() {
  // More data than the header's size is damage too; without this bound a small damaged
  // archive could expand into gigabytes of runs before its end.
  StreamBits careful{*coding};
  while (!AtEnd(coding->in) && produced <= expected) {
    Step step = Step::kGo;
    uint16_t symbol = 0;
    if (mode == kModePlain && WordBitReader::RoomyAtInput(coding->in, kFastTokenBytes)) {
      bool escape = false;
      if (FastPlain(escape) == Step::kDamage) return false;
      if (!escape) continue;
      symbol = kSymEscape;
    } else if (WordBitReader::RoomyAtInput(coding->in, kFastTokenBytes)) {
      WordBits fast{WordBitReader{}, tables, *coding};
      fast.reader.Load(coding->in);
      for (;;) {
        symbol = fast.Main();
        if (symbol == kSymEscape) break;
        step = Token(fast, symbol);
        if (step != Step::kGo || !fast.reader.Roomy(kFastTokenBytes) || produced > expected) break;
      }
      fast.reader.Store();
      if (symbol != kSymEscape) {
        if (step == Step::kDamage) return false;
        continue;
      }
    } else {
      symbol = DecodeSymbol(coding->in, coding->MainCode);
      if (symbol != kSymEscape) {
        if (Token(careful, symbol) == Step::kDamage) return false;
        continue;
      }
    }
    step = Escape();
    if (step == Step::kEnd) return true;
    if (step == Step::kDamage) return false;
  }
  return false;
}

}  // namespace

void LzbahDecodeData(CodingRun& run, uint16_t mode, uint32_t expectedSize) {
  SetUpInitialCode(run.MainCode, kMainSymbols, true);
  SetUpInitialCode(run.LengthCode, kLengthSymbols, false);
  SetUpInitialCode(run.RunByteCode, kRunByteSymbols, false);

  // The window is filled as matches reach it (FillIfReached); nothing else of it needs
  // clearing.
  auto decoder = std::make_unique_for_overwrite<Decoder>();
  decoder->coding = &run;
  decoder->mode = mode;
  decoder->tables.BuildInitial(run);
  decoder->expected = expectedSize;
  (void)decoder->Run();
}

}  // namespace kavsol
