// The LZBAH decoder: rebuilds the data from the token stream, undoing the difference filter
// while one is active.
//
// The stream is trusted only as far as it cannot hurt: a distance beyond the window, a mode
// outside 3..7, a table description that does not describe a usable code, or more data than
// the header's size stops decoding at once, and a stream that runs out before its end escape
// stops where it ends. The rest of the archive is then still read into the checksum, so that
// the comparison of the end tells damaged packed data from a fault of the coder.
//
// Algorithm
//   The circular window of the format is kept as a straight history: the restored symbols are
//   written one after another into a store of kWindowSize bytes of history followed by a
//   work region, and the symbol `d` window positions back from the next one is simply the
//   byte d behind the write pointer (a distance of 0 reaches the whole window back). Window
//   positions, which the start ring holds, are the count of symbols made so far modulo the
//   window size. When the write pointer reaches the end of the region, the last kWindowSize
//   bytes move to the front of the store and writing goes on behind them. Before anything
//   was made the history reads as 0xFF; it is filled only when a match first reaches it, so
//   a small file never touches it.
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
//   In plain mode the restored bytes are the store's bytes, so the fast loop (FastPlain)
//   writes only the store and copies what it made to the output buffer in bulk, always so
//   that the buffer is written out when it is exactly full, as byte-wise writing would do.
//   Its tables hold whole tokens (TokenTables): a main entry gives one or two literals, or a
//   distance slot's base and extra bits, with the bits its code takes; a length entry gives
//   the slot's base and extra bits. One refill before a token covers all its fields when its
//   codes resolve in the tables. The loop runs while the input's block holds the longest
//   token and the region has room for the longest token's bytes plus the slack that word
//   copies write beyond a token's end; everything else goes the careful way. Its bit
//   buffer, rings, last match and counts live in locals and are written back once.
//
//   A block's set-up is paid only for what changed: a code whose description gives the
//   lengths its tree was built from keeps its tree and tables (the same lengths give the
//   same tree), and the tables of the initial codes are made only for a stream that does
//   not begin with its block header.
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
// `fromPrevious` tells that the code's tree was built from its previous lengths; a
// description that gives those lengths again then leaves the tree as it is, since the same
// lengths give the same tree. `changed` tells whether the tree was built anew.
//
// No first-level table of the code's own is made (BuildFastTable): the fast loops have tables
// of their own, and the few symbols the careful way takes walk the tree.
[[nodiscard]] bool ReadCode(InputStream& in, HuffmanCode& code, uint16_t n, bool& fromPrevious,
                            bool& changed) {
  changed = false;
  if (ReadBit(in) == 0) return true;
  if (code.SymbolCount != n) ResetCode(code, n);
  std::array<uint16_t, kMainSymbols> previous;
  const bool same = fromPrevious && code.PreviousLengths.size() >= n;
  if (same) std::copy_n(code.PreviousLengths.begin(), n, previous.begin());
  if (!ReadTableDescription(in, code)) return false;
  if (same && std::equal(previous.begin(), previous.begin() + n, code.CodeLengths.begin())) {
    return true;
  }
  TreeFromLengths(code);  // which resets the code first
  fromPrevious = true;
  changed = true;
  return true;
}

// Table widths of the fast source (see the essay above).
constexpr unsigned kMainTableBits = 11;
constexpr unsigned kLengthTableBits = 8;
constexpr unsigned kRunByteTableBits = 10;

// Room the fast source needs for one token: the longest walk of a main code, a run byte and
// a length (kLongestCode bits each), the extra bits, and the eight bytes of a refill.
constexpr unsigned kFastTokenBytes = (3 * kLongestCode + 14 + 11) / 8 + 8 + 8;

// The most symbols one token makes: the longest length value with the largest offset (the
// runs of the filter modes). A repeat takes a length one of these made.
constexpr uint32_t kMaxTokenSymbols =
    LengthSlots[kLengthSlots - 1].Base + (1u << LengthSlots[kLengthSlots - 1].Extra) - 1u + 6u;
static_assert(kMaxTokenSymbols == 2059);

// The work region behind the history, and the bytes after it that word copies may write
// beyond a token's end (at most fifteen), or that the literal entries of one step make
// beyond the longest token's room (at most eight).
constexpr uint32_t kRegionBytes = 131072;
constexpr uint32_t kSlackBytes = 32;
static_assert(kRegionBytes > 65000 + kMaxTokenSymbols, "a full output buffer fits the region");

enum class Step { kGo, kEnd, kDamage };

// The fast loop's helpers are lambdas over its locals; inlined, those locals stay in
// registers, which a call would make them leave.
#define KAVSOL_INLINE __attribute__((always_inline))

// The careful bit source: the input stream's own reader, which refills at block ends.
struct StreamBits {
  CodingRun& run;
  uint16_t Length() { return DecodeSymbol(run.in, run.LengthCode); }
  uint16_t RunByte() { return DecodeSymbol(run.in, run.RunByteCode); }
  uint32_t Raw(unsigned n) { return ReadBits(run.in, n); }
};

struct Tables {
  const CodingRun* coding = nullptr;  // whose codes the tables are made from
  DecodeTable main;
  DecodeTable length;
  DecodeTable runByte;
  // The main table serves only the filter modes' loop, and is made when that loop first
  // needs it after a new code.
  bool mainStale = true;

  // For the codes that changed.
  void Build(bool mainChanged, bool lengthChanged, bool runByteChanged) {
    if (mainChanged) mainStale = true;
    if (lengthChanged) BuildDecodeTable(coding->LengthCode, kLengthTableBits, length);
    if (runByteChanged) BuildDecodeTable(coding->RunByteCode, kRunByteTableBits, runByte);
  }

  const DecodeTable& Main() {
    if (mainStale) {
      BuildDecodeTable(coding->MainCode, kMainTableBits, main);
      mainStale = false;
    }
    return main;
  }

};

// Whole-token entries for the plain fast loop, made from the tables above.
//
// Every entry has the bits its code takes in bits 0..4 (for an inner node: the table's
// width, after which the walk goes on from the node). A main entry is one of:
//   kLiteral: bits 8..15 the first byte, 16..23 the second, 24..25 how many (1 or 2),
//             26..29 the bits of the first byte's code;
//   kMatch:   bits 14..29 the distance slot's base plus 3, 10..13 its extra bits, bit 9 set
//             when the length takes 4 and not 3 (a slot beyond nearSlotLimit);
//   kOther:   bits 8..16 the symbol (recent start and distance, repeat, run, escape);
//   none of these flags: an inner node, its number in bits 8..23.
// A length entry is kLeaf with the slot's base in bits 16..27 and its extra bits in bits
// 8..11, or an inner node as above.
struct TokenTables {
  static constexpr uint32_t kLiteral = 1u << 31;
  static constexpr uint32_t kMatch = 1u << 30;
  static constexpr uint32_t kOther = 1u << 29;
  static constexpr uint32_t kLeaf = 1u << 31;
  static constexpr uint32_t kLongLength = 1u << 9;

  std::array<uint32_t, size_t{1} << kMainTableBits> main;
  std::array<uint32_t, size_t{1} << kLengthTableBits> length;
  std::array<uint32_t, kMainSymbols> bySymbol;  // the main entry of each symbol, 0 bits
  unsigned bySymbolLimit = 256;                 // the nearSlotLimit bySymbol was made for

  static uint32_t SymbolEntry(unsigned symbol, unsigned nearSlotLimit) {
    if (symbol < kSymMatchSlot) return kLiteral | (symbol << 8) | (1u << 24);
    // (A literal's entry gets its code's length in bits 26..29 as well: BuildMain.)
    if (symbol < kSymRecentStart) {
      const unsigned s = symbol - kSymMatchSlot;
      const SlotRow& row = DistanceSlots[s];
      return kMatch | ((row.Base + 3u) << 14) | (static_cast<uint32_t>(row.Extra) << 10) |
             (s > nearSlotLimit ? kLongLength : 0u);
    }
    return kOther | (symbol << 8);
  }

  // The main entries straight from the tree, as FillDecodeTable walks it: each leaf no
  // deeper than the table's bits fills its range of entries, each inner node at that depth
  // its one entry.
  void BuildMain(const HuffmanCode& code) {
    constexpr unsigned kBits = kMainTableBits;
    constexpr uint32_t kMask = (1u << kBits) - 1u;
    const CodeNode* nodes = code.Nodes.data();
    struct Item {
      uint16_t node;
      uint16_t depth;
      uint32_t prefix;  // the bits from the root, the last step in bit 0
    };
    struct LiteralLeaf {
      uint32_t first;  // its first entry
      uint32_t depth;
      uint32_t entry;
    };
    // The stack never holds more than kBits + 1 items (see FillDecodeTable); at most one
    // leaf per entry.
    Item stack[kBits + 2];
    LiteralLeaf literals[size_t{1} << kBits];
    size_t literalCount = 0;
    int top = 0;
    if (code.Root == kNoNode) {
      std::fill(main.begin(), main.end(), kLiteral | (1u << 24));
      return;
    }
    stack[top++] = {code.Root, 0, 0};
    while (top > 0) {
      const Item item = stack[--top];
      const CodeNode& node = nodes[item.node];
      if (node.Child0 == kNoNode) {
        const unsigned spare = kBits - item.depth;
        uint32_t entry = bySymbol[node.Symbol] | item.depth;
        if ((entry & kLiteral) != 0) entry |= static_cast<uint32_t>(item.depth) << 26;
        const uint32_t first = item.prefix << spare;
        std::fill_n(main.begin() + first, size_t{1} << spare, entry);
        if ((entry & kLiteral) != 0 && item.depth != 0 && item.depth < kBits) {
          literals[literalCount++] = {first, item.depth, entry};
        }
      } else if (item.depth == kBits) {
        main[item.prefix] = (static_cast<uint32_t>(item.node) << 8) | kBits;
      } else {
        const auto depth = static_cast<uint16_t>(item.depth + 1);
        stack[top++] = {node.Child1, depth, (item.prefix << 1) | 1u};
        stack[top++] = {node.Child0, depth, item.prefix << 1};
      }
    }
    // Two literals in one entry where both codes fit the table's bits. The second code is
    // looked up in the entry that its bits (the rest of the entry's bits, zeros below)
    // select, which is right for it as long as its code is no longer than the bits left. A
    // literal entry keeps its first code's length in bits 26..29, so that an entry already
    // made a pair still tells its first literal.
    for (size_t k = 0; k < literalCount; ++k) {
      const LiteralLeaf& leaf = literals[k];
      const uint32_t spare = kBits - leaf.depth;
      const uint32_t count = 1u << spare;
      const uint32_t head = kLiteral | (2u << 24) | (leaf.entry & 0xFF00u) | (leaf.depth << 26);
      for (uint32_t x = 0; x < count; ++x) {
        const uint32_t second = main[(x << leaf.depth) & kMask];
        const uint32_t bits2 = (second >> 26) & 0xFu;
        const bool pair = (second & kLiteral) != 0 && bits2 != 0 && bits2 <= spare;
        const uint32_t both = head | ((second & 0xFF00u) << 8) | (leaf.depth + bits2);
        main[leaf.first + x] = pair ? both : leaf.entry;  // chosen without a branch
      }
    }
  }

  // For the codes that changed (the main entries also when nearSlotLimit did).
  void Build(const Tables& tables, const HuffmanCode& mainCode, unsigned nearSlotLimit,
             bool mainChanged, bool lengthChanged) {
    if (nearSlotLimit != bySymbolLimit) {
      for (unsigned symbol = 0; symbol < kMainSymbols; ++symbol) {
        bySymbol[symbol] = SymbolEntry(symbol, nearSlotLimit);
      }
      bySymbolLimit = nearSlotLimit;
      mainChanged = true;
    }
    if (mainChanged) BuildMain(mainCode);
    if (!lengthChanged) return;
    const uint32_t* genericLength = tables.length.entries.data();
    for (size_t v = 0; v < length.size(); ++v) {
      const uint32_t g = genericLength[v];
      const uint32_t bits = (g >> 16) & 0xFFu;
      if ((g & DecodeTable::kLeaf) != 0) {
        const SlotRow& row = LengthSlots[g & 0xFFFFu];
        length[v] = kLeaf | (static_cast<uint32_t>(row.Base) << 16) |
                    (static_cast<uint32_t>(row.Extra) << 8) | bits;
      } else {
        length[v] = ((g & 0xFFFFu) << 8) | bits;
      }
    }
  }
};

// The fast bit source; every call starts with a refill, which the room check of the token
// allows.
struct WordBits {
  WordBitReader reader;
  Tables& tables;
  const CodingRun& run;

  uint16_t Main() {
    reader.Refill();
    return DecodeWithTable(run.MainCode, tables.main, reader);  // made by Tables::Main()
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

// A window distance as a count of bytes back: 0 reaches the whole window back.
inline uint32_t BytesBack(uint32_t distance) { return distance == 0 ? kWindowSize : distance; }

template <unsigned kBytes>
inline void Move(uint8_t* to, const uint8_t* from) {
  uint8_t group[kBytes];
  std::memcpy(group, from, kBytes);
  std::memcpy(to, group, kBytes);
}

// n bytes to `to` from `back` bytes before it, with the result of a byte-by-byte forward
// copy: a source that overlaps the bytes being written repeats them. From eight bytes back
// on, the bytes move in groups of eight (sixteen from sixteen back), each reading only bytes
// that are final when it reads them; the last group may write up to fifteen bytes beyond
// the n, which must be spare.
inline void CopyBack(uint8_t* to, uint32_t back, uint32_t n) {
  const uint8_t* from = to - back;
  if (back >= 16) {
    uint8_t* const end = to + n;
    do {
      Move<16>(to, from);
      to += 16;
      from += 16;
    } while (to < end);
    return;
  }
  if (back >= 8) {
    uint8_t* const end = to + n;
    do {
      Move<8>(to, from);
      to += 8;
      from += 8;
    } while (to < end);
    return;
  }
  if (back == 1) {
    std::memset(to, to[-1], n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

struct Decoder {
  CodingRun* coding = nullptr;  // the run's streams and codes
  // kWindowSize bytes of history, the work region, the slack.
  std::unique_ptr<uint8_t[]> store;
  uint8_t* at = nullptr;         // the next byte to make
  uint8_t* regionEnd = nullptr;  // store + kWindowSize + kRegionBytes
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
  TokenTables tokens;
  // Until kWindowSize bytes are made, the history in front of them is the 0xFF the window
  // starts with; it is written when a match first reaches it (EnsureHistory).
  bool windowFilled = false;

  void Allocate() {
    store = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize + kRegionBytes + kSlackBytes);
    at = store.get() + kWindowSize;
    regionEnd = at + kRegionBytes;
  }

  // For a match `back` bytes back after `made` bytes, while windowFilled is false: fills the
  // history in front of the first byte when the match reaches it. Returns windowFilled.
  [[gnu::noinline]] bool EnsureHistory(uint32_t back, uint64_t made) {
    if (made >= kWindowSize) {
      windowFilled = true;
    } else if (back > made) {
      // Nothing has moved yet: the history is the store's first kWindowSize bytes.
      std::memset(store.get(), 0xFF, kWindowSize);
      windowFilled = true;
    }
    return windowFilled;
  }

  // The last kWindowSize bytes to the front of the store; every byte made must have gone to
  // the output buffer.
  void MoveHistory() {
    std::memmove(store.get(), at - kWindowSize, kWindowSize);
    at = store.get() + kWindowSize;
  }

  uint16_t Cur() const { return static_cast<uint16_t>(produced % kWindowSize); }

  void PutSymbol(uint8_t y) {
    ++produced;
    *at++ = y;
    WriteByte(coding->out, mode == kModePlain ? y : UnfilterByte(filter, mode, y));
    if (at == regionEnd) MoveHistory();
  }

  // Byte by byte in effect, so that a source overlapping the bytes being written repeats
  // them.
  void CopyMatch(uint32_t back, uint32_t length) {
    if (!windowFilled) EnsureHistory(back, produced);
    if (mode != kModePlain) {
      for (uint32_t i = 0; i < length; ++i) PutSymbol(at[-static_cast<ptrdiff_t>(back)]);
      return;
    }
    // In plain mode the store's bytes are the output bytes: copy in stretches that end
    // neither past the region nor past the output buffer.
    OutputStream& out = coding->out;
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, static_cast<uint32_t>(regionEnd - at));
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      CopyBack(at, back, n);
      std::memcpy(out.Buffer + out.Count + 1, at, n);
      at += n;
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush(coding->out);
      if (at == regionEnd) MoveHistory();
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
      n = std::min<uint32_t>(n, static_cast<uint32_t>(regionEnd - at));
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      std::memset(at, b, n);
      std::memset(out.Buffer + out.Count + 1, b, n);
      at += n;
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush(coding->out);
      if (at == regionEnd) MoveHistory();
      length -= n;
    }
  }

  void StartMatch(uint16_t distance, uint16_t length) {
    const uint16_t cur = Cur();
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

  // The fast loops' tables are made for the codes of each block. Every stream starts with
  // an escape in the initial code, which the careful way decodes, so the tables of that
  // code are made only for a stream that does not (tablesStale).
  bool tablesStale = true;
  // Per code (main, length, run byte): its tree was built from its previous lengths.
  std::array<bool, 3> treeFromPrevious{};
  void BuildTables(bool mainChanged = true, bool lengthChanged = true, bool runByteChanged = true) {
    if (tablesStale) mainChanged = lengthChanged = runByteChanged = true;
    tables.Build(mainChanged, lengthChanged, runByteChanged);
    tokens.Build(tables, coding->MainCode, nearSlotLimit, mainChanged, lengthChanged);
    tablesStale = false;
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
    const uint32_t length = ReadLength(bits) + (s <= nearSlotLimit ? 3u : 4u);
    StartMatch(static_cast<uint16_t>(distance), static_cast<uint16_t>(length));
    CopyMatch(distance, length);
  } else if (symbol < kSymRecentDistance) {
    const uint16_t src = startRing.Recent(symbol - (kSymRecentStart - 1u));
    const uint32_t length = ReadLength(bits) + 3u;
    const uint16_t distance = WindowSub(Cur(), src);
    StartMatch(distance, static_cast<uint16_t>(length));
    CopyMatch(BytesBack(distance), length);
  } else if (symbol < kSymRepeatMatch) {
    const uint16_t distance = distanceRing.Recent(symbol - (kSymRecentDistance - 1u));
    const uint32_t length = ReadLength(bits) + 3u;
    StartMatch(distance, static_cast<uint16_t>(length));
    CopyMatch(BytesBack(distance), length);
  } else if (symbol == kSymRepeatMatch) {
    const uint16_t cur = Cur();
    const uint16_t distance = WindowSub(cur, lastMatchStart);
    distanceRing.Push(distance);
    lastMatchStart = cur;
    startRing.Push(cur);
    CopyMatch(BytesBack(distance), lastMatchLength);
  } else {
    uint8_t b = 0;
    if (mode == kModePlain) b = static_cast<uint8_t>(bits.RunByte());
    const uint32_t length = ReadLength(bits) + (mode == kModePlain ? 3u : 6u);
    RunOf(b, length);
  }
  return Step::kGo;
}

Step Decoder::FastPlain(bool& escape) {
  OutputStream& out = coding->out;
  // Everything the loop reads is in locals: the stores of the bytes it makes could alias
  // any field the compiler would otherwise have to load again.
  const uint32_t* const mainTable = tokens.main.data();
  const uint32_t* const lengthTable = tokens.length.data();
  const uint32_t* const bySymbol = tokens.bySymbol.data();
  const CodeNode* const mainNodes = coding->MainCode.Nodes.data();
  const CodeNode* const lengthNodes = coding->LengthCode.Nodes.data();
  const DecodeTable& runByteTable = tables.runByte;
  WordBitReader reader;
  reader.Load(coding->in);
  uint8_t* op = at;
  uint8_t* synced = op;  // the first byte not yet in the output buffer
  // The bytes made at op are madeBias + op (as an address): one register for the count.
  uint64_t madeBias = produced - reinterpret_cast<uintptr_t>(op);
  uint8_t* syncAt = op + (out.BufferSize - out.Count);  // where the output buffer is full
  bool filled = windowFilled;  // windowFilled, kept in a register while the loop runs
  Step step = Step::kGo;
  escape = false;

  // The rings and the last match as locals too. A match start is held as the count of
  // bytes made before it, which gives its distance from any later position by one
  // subtraction (modulo the window) and its window position by one remainder; a start the
  // loop takes over is held as the count that lies its distance back from now.
  const uint64_t madeAtStart = produced;
  const auto startCount = [&](uint16_t position) KAVSOL_INLINE {
    return static_cast<int64_t>(madeAtStart) - WindowSub(Cur(), position);
  };
  std::array<int64_t, 4> starts{};
  for (size_t k = 0; k < 4; ++k) starts[k] = startCount(startRing.entry[k]);
  unsigned startIndex = startRing.index;
  std::array<uint16_t, 4> distances = distanceRing.entry;
  unsigned distanceIndex = distanceRing.index;
  int64_t lastStart = startCount(lastMatchStart);
  uint32_t lastLength = lastMatchLength;

  // The loop starts a token while op <= fastEnd: the region has room for the longest token
  // and the bytes made so far do not pass the header's size.
  uint8_t* const regionLimit = regionEnd - kMaxTokenSymbols;
  uint8_t* fastEnd = nullptr;
  bool endIsRegion = true;
  const auto made = [&]() KAVSOL_INLINE { return madeBias + reinterpret_cast<uintptr_t>(op); };
  const auto setLimit = [&]() KAVSOL_INLINE {
    if (made() > expected) {
      endIsRegion = false;
      fastEnd = op - 1;
      return;
    }
    if (op > regionLimit) {  // the careful way left the region nearly full
      endIsRegion = true;
      fastEnd = regionLimit;
      return;
    }
    const uint64_t allowed = expected - made();
    endIsRegion = allowed >= static_cast<uint64_t>(regionLimit - op);
    fastEnd = endIsRegion ? regionLimit : op + allowed;
  };
  // The bytes made so far to the output buffer, which is written out whenever it is full.
  const auto sync = [&]() KAVSOL_INLINE {
    uint32_t pending = static_cast<uint32_t>(op - synced);
    while (pending > 0) {
      const auto room = static_cast<uint32_t>(out.BufferSize - out.Count);
      const uint32_t n = std::min(pending, room);
      std::memcpy(out.Buffer + out.Count + 1, synced, n);
      out.Count = static_cast<uint16_t>(out.Count + n);
      synced += n;
      pending -= n;
      if (out.Count == out.BufferSize) Flush(coding->out);
    }
    syncAt = op + (out.BufferSize - out.Count);
  };
  const auto walk = [&](const CodeNode* nodes, uint32_t node) KAVSOL_INLINE {
    do {
      if (reader.BitsLeft() == 0) reader.Refill();
      node = reader.Bit() != 0 ? nodes[node].Child1 : nodes[node].Child0;
    } while (nodes[node].Child0 != kNoNode);
    return static_cast<uint32_t>(nodes[node].Symbol);
  };
  const auto length = [&](uint32_t offset) KAVSOL_INLINE {
    const uint32_t entry = lengthTable[reader.Peek(kLengthTableBits)];
    reader.Consume(entry & 0x1Fu);
    if ((entry & TokenTables::kLeaf) == 0) {
      const SlotRow& row = LengthSlots[walk(lengthNodes, (entry >> 8) & 0xFFFFu)];
      reader.Refill();
      return row.Base + reader.Take(row.Extra) + offset;
    }
    return ((entry >> 16) & 0xFFFu) + reader.Take((entry >> 8) & 0xFu) + offset;
  };
  const auto startMatch = [&](uint32_t distance, uint32_t n) KAVSOL_INLINE {
    const auto now = static_cast<int64_t>(made());
    distances[distanceIndex] = static_cast<uint16_t>(distance);
    distanceIndex = (distanceIndex - 1u) & 3u;
    starts[startIndex] = now;
    startIndex = (startIndex - 1u) & 3u;
    lastStart = now;
    lastLength = n;
  };
  // The window distance from now back to a start held as a count.
  const auto distanceTo = [&](int64_t start) KAVSOL_INLINE {
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(made()) - start) %
                                 kWindowSize);
  };
  const auto copy = [&](uint32_t back, uint32_t n) KAVSOL_INLINE {
    if (!filled) filled = EnsureHistory(back, made());
    CopyBack(op, back, n);
    op += n;
  };

  // A main entry the literal loop looked up and left for the next token (never 0: every
  // other entry has a flag or an inner node's bits).
  uint32_t ahead = 0;
  setLimit();
  // The nearer of the two bounds (past fastEnd, or at syncAt), so that a token is one test.
  const auto nearest = [&]() KAVSOL_INLINE { return std::min(fastEnd + 1, syncAt); };
  uint8_t* limit = nearest();
  for (;;) {
    if (op >= limit) {
      if (op >= syncAt) sync();
      if (op > fastEnd) {
        if (!endIsRegion) break;
        // The region is full: everything made goes to the output, the history to the front.
        sync();
        const uint64_t count = made();
        at = op;
        MoveHistory();
        op = at;
        madeBias = count - reinterpret_cast<uintptr_t>(op);
        synced = op;
        syncAt = op + (out.BufferSize - out.Count);
        setLimit();
      }
      limit = nearest();
      continue;
    }
    if (!reader.Roomy(kFastTokenBytes)) break;
    reader.Refill();
    // A refill adds bits behind those there, so an entry looked up before it still holds.
    uint32_t entry = ahead != 0 ? ahead : mainTable[reader.Peek(kMainTableBits)];
    ahead = 0;
    reader.Consume(entry & 0x1Fu);
    if ((entry & TokenTables::kLiteral) != 0) {
      // After the refill at least 56 bits were there: three more literal entries of up to
      // eleven bits each come from them without another.
      static_assert(4 * kMainTableBits <= 56);
      op[0] = static_cast<uint8_t>(entry >> 8);
      op[1] = static_cast<uint8_t>(entry >> 16);
      op += (entry >> 24) & 3u;
      for (int more = 0; more < 3 && op < limit; ++more) {
        entry = mainTable[reader.Peek(kMainTableBits)];
        if ((entry & TokenTables::kLiteral) == 0) {
          ahead = entry;
          break;
        }
        reader.Consume(entry & 0x1Fu);
        op[0] = static_cast<uint8_t>(entry >> 8);
        op[1] = static_cast<uint8_t>(entry >> 16);
        op += (entry >> 24) & 3u;
      }
    } else {
      if ((entry & (TokenTables::kMatch | TokenTables::kOther)) == 0) {
        entry = bySymbol[walk(mainNodes, (entry >> 8) & 0xFFFFu)];
        reader.Refill();
        if ((entry & TokenTables::kLiteral) != 0) {
          *op++ = static_cast<uint8_t>(entry >> 8);
          goto next_token;
        }
      }
      if ((entry & TokenTables::kMatch) != 0) {
        const uint32_t distance = ((entry >> 14) & 0xFFFFu) + reader.Take((entry >> 10) & 0xFu);
        if (distance >= kWindowSize) {
          step = Step::kDamage;
          break;
        }
        const uint32_t n = length((entry & TokenTables::kLongLength) != 0 ? 4u : 3u);
        startMatch(distance, n);
        copy(distance, n);
      } else {
        const uint32_t symbol = (entry >> 8) & 0x1FFu;
        if (symbol < kSymRecentDistance) {
          const uint32_t distance =
              distanceTo(starts[(startIndex + symbol - (kSymRecentStart - 1u)) & 3u]);
          const uint32_t n = length(3u);
          startMatch(distance, n);
          copy(BytesBack(distance), n);
        } else if (symbol < kSymRepeatMatch) {
          const uint32_t distance =
              distances[(distanceIndex + symbol - (kSymRecentDistance - 1u)) & 3u];
          const uint32_t n = length(3u);
          startMatch(distance, n);
          copy(BytesBack(distance), n);
        } else if (symbol == kSymRepeatMatch) {
          const uint32_t distance = distanceTo(lastStart);
          startMatch(distance, lastLength);
          copy(BytesBack(distance), lastLength);
        } else if (symbol == kSymRun) {
          // A copy goes to the table decoder, so that the loop's own reader never leaves
          // its registers.
          WordBitReader apart = reader;
          const auto b =
              static_cast<uint8_t>(DecodeWithTable(coding->RunByteCode, runByteTable, apart));
          reader = apart;
          reader.Refill();
          const uint32_t n = length(3u);
          std::memset(op, b, n);
          op += n;
        } else {
          escape = true;
          break;
        }
      }
    }
  next_token:;
  }
  sync();
  produced = made();
  at = op;
  windowFilled = filled;
  reader.Store();
  // Back to window positions.
  const auto position = [](int64_t count) {
    const int64_t r = count % kWindowSize;
    return static_cast<uint16_t>(r < 0 ? r + kWindowSize : r);
  };
  for (size_t k = 0; k < 4; ++k) startRing.entry[k] = position(starts[k]);
  startRing.index = static_cast<uint8_t>(startIndex);
  distanceRing.entry = distances;
  distanceRing.index = static_cast<uint8_t>(distanceIndex);
  lastMatchStart = position(lastStart);
  lastMatchLength = static_cast<uint16_t>(lastLength);
  return step;
}

#undef KAVSOL_INLINE

Step Decoder::Escape() {
  const uint16_t kind = ReadBits(coding->in, 2);
  if (kind == kEscapeEndOfStream) return Step::kEnd;
  if (kind == kEscapeEndOfBlock) {
    nearSlotLimit = static_cast<uint8_t>(ReadBits(coding->in, 5));
    std::array<bool, 3> changed{};
    InputStream& in = coding->in;
    if (!ReadCode(in, coding->MainCode, kMainSymbols, treeFromPrevious[0], changed[0]) ||
        !ReadCode(in, coding->LengthCode, kLengthSymbols, treeFromPrevious[1], changed[1]) ||
        !ReadCode(in, coding->RunByteCode, kRunByteSymbols, treeFromPrevious[2], changed[2])) {
      return Step::kDamage;
    }
    BuildTables(changed[0], changed[1], changed[2]);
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
    const bool roomy = !tablesStale && WordBitReader::RoomyAtInput(coding->in, kFastTokenBytes);
    if (mode == kModePlain && roomy) {
      bool escape = false;
      if (FastPlain(escape) == Step::kDamage) return false;
      if (!escape) continue;
      symbol = kSymEscape;
    } else if (roomy) {
      (void)tables.Main();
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
        if (tablesStale) BuildTables();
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

  // The history is filled as matches reach it (EnsureHistory); nothing else of the store
  // needs clearing.
  auto decoder = std::make_unique_for_overwrite<Decoder>();
  decoder->coding = &run;
  decoder->tables.coding = &run;
  decoder->Allocate();
  decoder->mode = mode;
  decoder->expected = expectedSize;
  (void)decoder->Run();
}

}  // namespace kavsol
