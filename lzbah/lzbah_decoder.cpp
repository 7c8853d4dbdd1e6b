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
//   bytes move to the front of the store and writing goes on behind them.
//
//   Before anything was made the window reads as 0xFF. No history is filled for that: while
//   fewer than kWindowSize symbols were made, a match that reaches back before the first one
//   is the only way to see those bytes, and it makes them itself (CopyFromBeforeStart). A
//   run whose header's size, with the longest token beyond it, fits the region never moves
//   its history either, so its store is sized to that and has no history part at all: a small
//   file allocates a few kilobytes and touches only what it makes.
//
//   In the filter modes the store holds the residuals, as the window does, and the restored
//   bytes are made from them on their way to the output buffer (UnfilterBytes), a stretch at
//   a time.
//
// Optimizations
//   Tokens are decoded by one routine over two bit sources. Away from the end of the input's
//   block, the fast loop (FastLoop) keeps the bit position in locals (WordBitReader), refills
//   it by 64-bit words and resolves each code through multi-bit tables: eleven bits for the
//   main code, eight for the length slots, up to ten for the run bytes. The careful source is
//   the stream's own reader, which refills the block; it takes over for the last tokens of
//   every block, and for the escapes, whose table descriptions may cross a block end. Both
//   sources give the same symbols for the same bits, so the stream decodes the same whichever
//   takes a token.
//
//   The fast loop writes only the store and moves what it made to the output buffer in bulk
//   (a copy in plain mode, the inverse filter otherwise), always so that the buffer is
//   written out when it is exactly full, as byte-wise writing would do. Its tables hold whole
//   tokens (TokenTables): a main entry gives one or two literals, or a distance slot's base
//   and extra bits, with the bits its code takes; a length entry gives the slot's base and
//   extra bits. One refill per token covers all its fields when its codes resolve in the
//   tables; the token's main entry is looked up in the bits the last token left while the
//   refill is made, so that neither waits for the other. The loop runs while the input's
//   block holds the longest token the block's codes can make (from the heights of their
//   trees: a few dozen bytes for real codes) and the region has room for the longest token's
//   bytes plus the slack that word copies write beyond a token's end; everything else goes
//   the careful way. Its bit buffer, rings, last
//   match and counts live in locals and are written back once.
//
//   A block's set-up is paid only for what changed: a code whose description gives the
//   lengths its tree was built from keeps its tree and tables (the same lengths give the
//   same tree), the run-byte table is made when a run first needs it, and the tables of the
//   initial codes are made only for a stream that does not begin with its block header.
#include "lzbah/lzbah_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/bit_reader.h"
#include "core/word_bit_reader.h"
#include "entropy/built_in_trees.h"
#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"
#include "entropy/initial_code_image.h"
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
// lengths give the same tree. `changed` tells whether the tree was built anew, and then
// `builtIn` which tree made at compile time it took (nullptr: none).
//
// No first-level table of the code's own is made (BuildFastTable): the fast loop has tables
// of its own, and the few symbols the careful way takes walk the tree.
[[nodiscard]] bool ReadCode(InputStream& in, HuffmanCode& code, uint16_t n, bool& fromPrevious,
                            bool& changed, const BuiltInTree*& builtIn) {
  changed = false;
  if (ReadBit(in) == 0) return true;
  if (code.SymbolCount != n) SizeCode(code, n);
  std::array<uint16_t, kMainSymbols> previous;
  const bool same = fromPrevious && code.PreviousLengths.size() >= n;
  if (same) std::copy_n(code.PreviousLengths.begin(), n, previous.begin());
  if (!ReadTableDescription(in, code)) return false;
  if (same && std::equal(previous.begin(), previous.begin() + n, code.CodeLengths.begin())) {
    return true;
  }
  builtIn = TreeFromLengths(code);
  fromPrevious = true;
  changed = true;
  return true;
}

// Table widths of the fast loop (see the essay above).
constexpr unsigned kMainTableBits = 11;
constexpr unsigned kLengthTableBits = 8;
constexpr unsigned kRunByteTableBits = 10;

// The most extra bits of a distance and of a length.
constexpr unsigned kDistanceExtraBits = 14;
constexpr unsigned kLengthExtraBits = 11;

// The fewest bits the fast loop's bit buffer holds after a token: a refill leaves 56, and
// the most a token takes from them without another is an explicit match whose codes
// resolve in the tables (a code longer than its table refills after its walk), or four
// literal entries. The next token's main entry can be looked up in what is left.
constexpr unsigned kBitsAfterToken =
    56 - std::max(kMainTableBits + kDistanceExtraBits + kLengthTableBits + kLengthExtraBits,
                  4 * kMainTableBits);
static_assert(kBitsAfterToken >= kMainTableBits);

// Room the fast loop needs for one token, in bytes: the bits of its longest token (a main
// code, then a distance's extra bits or a run byte, a length code and a length's extra bits,
// each code no longer than its tree is high; or four literal entries of the main table, one
// step of the literal loop), and the eight bytes of a refill with eight to spare.
constexpr unsigned TokenRoom(unsigned mainHeight, unsigned lengthHeight, unsigned runByteHeight) {
  const unsigned token = mainHeight + std::max(kDistanceExtraBits, runByteHeight) + lengthHeight +
                         kLengthExtraBits;
  return (std::max(token, 4 * kMainTableBits) + 7) / 8 + 16;
}
// Codes of at most 296 bits, as any tree over 297 symbols has, stay within a block of 65000.
static_assert(TokenRoom(kLongestCode, kLongestCode, kLongestCode) < 200);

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
// Beyond the header's size a run makes at most one token, and the literal loop's last step
// a few bytes: a store whose region holds this much more than the size never fills it.
constexpr uint32_t kBeyondSize = kMaxTokenSymbols + 64;
// A run starts with a store of at most kFirstRegionBytes and no history, which doubles as
// it fills up to kLastSmallRegionBytes, and takes the whole store only when it fills that
// (Decoder::MakeRoom): most archives that claim a large size but are damaged, or smaller
// than it, never need more, and none pays for more than twice what it made.
constexpr uint32_t kFirstRegionBytes = 8192 - kSlackBytes;
constexpr uint32_t kLastSmallRegionBytes = 65536 - kSlackBytes;
static_assert(kFirstRegionBytes > kBeyondSize && kLastSmallRegionBytes < kRegionBytes);

enum class Step { kGo, kEnd, kDamage };

// The fast loop's helpers are lambdas over its locals; inlined, those locals stay in
// registers, which a call would make them leave.
#define KAVSOL_INLINE __attribute__((always_inline))

// The careful bit source: the input stream's own reader, which refills at block ends. A code
// still the initial one is read where the initial codes were made (see Decoder::initial).
struct StreamBits {
  CodingRun& run;
  const std::array<bool, 3>& initial;
  uint16_t Main() {
    return initial[0] ? DecodeInitialSymbol(run.in, kMainSymbols)
                      : DecodeSymbol(run.in, run.MainCode);
  }
  uint16_t Length() {
    return initial[1] ? DecodeInitialSymbol(run.in, kLengthSymbols)
                      : DecodeSymbol(run.in, run.LengthCode);
  }
  uint16_t RunByte() {
    return initial[2] ? DecodeInitialSymbol(run.in, kRunByteSymbols)
                      : DecodeSymbol(run.in, run.RunByteCode);
  }
  uint32_t Raw(unsigned n) { return ReadBits(run.in, n); }
};

// Whole-token entries for the fast loop, made straight from the trees.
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

  static constexpr uint32_t SymbolEntry(unsigned symbol, unsigned nearSlotLimit) {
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

  // The main entries: each leaf no deeper than the table's bits fills its range of entries,
  // each inner node at that depth its one entry. With `pairs`, two literals share an entry
  // where both codes fit the table's bits.
  constexpr void BuildMain(const InitialTree& tree, bool pairs) {
    constexpr unsigned kBits = kMainTableBits;
    constexpr uint32_t kMask = (1u << kBits) - 1u;
    // The literal leaves above the table's depth, each as its first entry (bits 0..10), its
    // depth (bits 11..14) and its byte (bits 16..23); one leaf per byte at most, and only
    // when pairs are made. (Room for one per entry made this frame 8 KB, a page or two more
    // of stack for every run.)
    uint32_t literals[256];
    size_t literalCount = 0;
    uint32_t shortest = kBits;  // the shortest of those literals' codes
    uint32_t* const entries = main.data();
    if (tree.root == kNoNode) {
      std::fill(main.begin(), main.end(), kLiteral | (1u << 24));
      return;
    }
    WalkTableLevels(
        tree.nodes, tree.root, kBits,
        [&](uint32_t first, uint32_t depth, uint16_t symbol) KAVSOL_INLINE {
          uint32_t entry = bySymbol[symbol] | depth;
          if ((entry & kLiteral) != 0) {
            entry |= depth << 26;
            if (pairs && depth != 0 && depth < kBits) {
              literals[literalCount++] = first | (depth << 11) | (uint32_t{symbol} << 16);
              shortest = std::min(shortest, depth);
            }
          }
          FillEntries(entries + first, size_t{1} << (kBits - depth), entry);
        },
        [&](uint32_t at, uint32_t node) KAVSOL_INLINE { entries[at] = (node << 8) | kBits; });
    if (!pairs) return;
    // The second code is looked up in the entry that its bits (the rest of the entry's
    // bits, zeros below) select, which is right for it as long as its code is no longer than
    // the bits left. A literal entry keeps its first code's length in bits 26..29, so that
    // an entry already made a pair still tells its first literal.
    //
    // A literal whose code leaves fewer bits than the shortest literal code has no pair: its
    // entries stay the single ones the walk made. In most blocks of real data the literals
    // are the rarer symbols and no two of their codes fit eleven bits together, and the pass
    // costs nothing.
    for (size_t k = 0; k < literalCount; ++k) {
      const uint32_t depth = (literals[k] >> 11) & 0xFu;
      if (depth + shortest > kBits) continue;
      const uint32_t first = literals[k] & kMask;
      const uint32_t byte = (literals[k] >> 16) & 0xFFu;
      const uint32_t single = kLiteral | (1u << 24) | (byte << 8) | (depth << 26) | depth;
      const uint32_t spare = kBits - depth;
      const uint32_t count = 1u << spare;
      const uint32_t head = kLiteral | (2u << 24) | (byte << 8) | (depth << 26);
      for (uint32_t x = 0; x < count; ++x) {
        const uint32_t second = entries[(x << depth) & kMask];
        const uint32_t bits2 = (second >> 26) & 0xFu;
        const bool pair = (second & kLiteral) != 0 && bits2 != 0 && bits2 <= spare;
        const uint32_t both = head | ((second & 0xFF00u) << 8) | (depth + bits2);
        entries[first + x] = pair ? both : single;  // chosen without a branch
      }
    }
  }

  constexpr void BuildLength(const InitialTree& tree) {
    uint32_t* const entries = length.data();
    if (tree.root == kNoNode) {
      // No tree: every entry the empty leaf of symbol 0, as a table over no tree gives.
      std::fill(length.begin(), length.end(), kLeaf);
      return;
    }
    WalkTableLevels(
        tree.nodes, tree.root, kLengthTableBits,
        [&](uint32_t first, uint32_t depth, uint16_t symbol) KAVSOL_INLINE {
          const SlotRow& row = LengthSlots[symbol];
          const uint32_t entry = kLeaf | (static_cast<uint32_t>(row.Base) << 16) |
                                 (static_cast<uint32_t>(row.Extra) << 8) | depth;
          FillEntries(entries + first, size_t{1} << (kLengthTableBits - depth), entry);
        },
        [&](uint32_t at, uint32_t node) KAVSOL_INLINE {
          entries[at] = (node << 8) | kLengthTableBits;
        });
  }

  // Every symbol's entry for a limit of 0; only the distance slots' differ for another.
  static constexpr std::array<uint32_t, kMainSymbols> MakeBySymbol() {
    std::array<uint32_t, kMainSymbols> entries{};
    for (unsigned symbol = 0; symbol < kMainSymbols; ++symbol) {
      entries[symbol] = SymbolEntry(symbol, 0);
    }
    return entries;
  }
  // The distance slots' entries for `nearSlotLimit`, over entries made for another limit.
  constexpr void TakeLimit(unsigned nearSlotLimit) {
    for (unsigned symbol = kSymMatchSlot; symbol < kSymRecentStart; ++symbol) {
      bySymbol[symbol] = SymbolEntry(symbol, nearSlotLimit);
    }
    bySymbolLimit = nearSlotLimit;
  }

  // The main entries when the code changed (`mainChanged`) or nearSlotLimit did.
  void BuildMainFor(const InitialTree& mainTree, unsigned nearSlotLimit, bool mainChanged,
                    bool pairs) {
    if (nearSlotLimit != bySymbolLimit) {
      // Only the distance slots' entries depend on the limit; the rest are taken once from
      // the entries made at compile time.
      static constexpr std::array<uint32_t, kMainSymbols> kBySymbol = MakeBySymbol();
      if (bySymbolLimit > 31) bySymbol = kBySymbol;
      TakeLimit(nearSlotLimit);
      mainChanged = true;
    }
    if (mainChanged) BuildMain(mainTree, pairs);
  }
};

// The token tables of the initial main and length codes, with the initial nearSlotLimit,
// made when the program is compiled: a stream that does not begin with its block header
// decodes its first tokens with them. (Only damaged streams do, but they are most of what
// a fuzzer tries, and building these for each was a large part of such a run.)
constexpr InitialTreeImage<kMainSymbols> kInitialMainImage = MakeInitialTree<kMainSymbols>();
constexpr InitialTreeImage<kLengthSymbols> kInitialLengthImage =
    MakeInitialTree<kLengthSymbols>();

constexpr TokenTables MakeInitialTokens(bool pairs) {
  TokenTables tables{};
  const auto tree = [](const auto& image) {
    return InitialTree{image.nodes.data(), image.root, image.height};
  };
  tables.bySymbol = TokenTables::MakeBySymbol();
  tables.TakeLimit(kInitialNearSlotLimit);
  tables.BuildMain(tree(kInitialMainImage), pairs);
  tables.BuildLength(tree(kInitialLengthImage));
  return tables;
}
constexpr TokenTables kInitialTokens = MakeInitialTokens(false);
// The run-byte table of the initial code (as RunByteTable makes it), made then too.
constexpr InitialTreeImage<kRunByteSymbols> kInitialRunByteImage =
    MakeInitialTree<kRunByteSymbols>();
constexpr unsigned kInitialRunByteBits =
    std::clamp<unsigned>(kInitialRunByteImage.height, 1u, kRunByteTableBits);
constexpr std::array<uint32_t, size_t{1} << kRunByteTableBits> MakeInitialRunByteTable() {
  std::array<uint32_t, size_t{1} << kRunByteTableBits> entries{};
  FillDecodeTable(kInitialRunByteImage.nodes.data(), kInitialRunByteImage.root,
                  kInitialRunByteBits, entries.data());
  return entries;
}
constexpr std::array<uint32_t, size_t{1} << kRunByteTableBits> kInitialRunByteTable =
    MakeInitialRunByteTable();
// No two literal codes of the initial main code (8 and 9 bits) fit the table's eleven bits
// together, so its table is the same with pairs or without.
static_assert(MakeInitialTokens(true).main == kInitialTokens.main);

// The two bytes of a literal entry (bits 8..15, then 16..23) at `to`, the second whether the
// entry has one or not (the slack behind a token takes it): one 16-bit store where the
// processor keeps the low byte first, so that fewer stores stand between the literals and a
// match that copies them.
KAVSOL_INLINE inline void PutLiterals(uint8_t* to, uint32_t entry) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto both = static_cast<uint16_t>(entry >> 8);
    std::memcpy(to, &both, 2);
  } else {
    to[0] = static_cast<uint8_t>(entry >> 8);
    to[1] = static_cast<uint8_t>(entry >> 16);
  }
}

// A window distance as a count of bytes back: 0 reaches the whole window back.
inline uint32_t BytesBack(uint32_t distance) { return distance == 0 ? kWindowSize : distance; }

// kBytes bytes from `from` to `to` as one load and one store. (Two copies through a
// temporary array say the same, but a compiler may fold them into one memmove, which a
// build with the address sanitizer then makes a call that moves byte by byte.)
template <unsigned kBytes>
inline void Move(uint8_t* to, const uint8_t* from) {
  typedef uint8_t Group __attribute__((vector_size(kBytes), aligned(1), may_alias));
  *reinterpret_cast<Group*>(to) = *reinterpret_cast<const Group*>(from);
}

// n bytes to `to` from `back` bytes before it, with the result of a byte-by-byte forward
// copy: a source that overlaps the bytes being written repeats them. The bytes move in
// groups of eight (sixteen from sixteen back), each reading only bytes that are final when
// it reads them; the last group may write up to fifteen bytes beyond the n, which must be
// spare.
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
  // From two to seven back the bytes repeat with the period `back`: once the shortest
  // multiple of it that spans eight bytes is made byte by byte, the rest moves in groups of
  // eight from that many bytes back, where the same bytes stand, already final.
  static constexpr std::array<uint8_t, 8> kSpan = {0, 0, 8, 9, 8, 10, 12, 14};
  const uint32_t span = kSpan[back];
  const uint32_t first = std::min(n, span);
  for (uint32_t i = 0; i < first; ++i) to[i] = from[i];
  for (uint32_t i = span; i < n; i += 8) Move<8>(to + i, to + i - span);
}

// CopyBack for a match that reaches `back` bytes back from `to`, before the first of the
// `made` bytes made so far (back > made): the window's 0xFF stands there, then the copy goes
// on from the first byte made, as a byte-by-byte copy would. Writes exactly n bytes.
[[gnu::noinline]] void CopyFromBeforeStart(uint8_t* to, uint32_t back, uint32_t n,
                                           uint64_t made) {
  const auto before = static_cast<uint32_t>(std::min<uint64_t>(n, back - made));
  std::memset(to, 0xFF, before);
  for (uint32_t i = before; i < n; ++i) {
    to[i] = to[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(back)];
  }
}

struct Decoder {
  CodingRun* coding = nullptr;  // the run's streams and codes
  // The history (kWindowSize bytes, or none: see the essay), the work region, the slack:
  // the run's kept store, which may hold more.
  uint8_t* store = nullptr;
  uint8_t* at = nullptr;         // the next byte to make
  uint8_t* regionEnd = nullptr;  // the end of the work region
  uint16_t mode = kModePlain;
  uint8_t nearSlotLimit = kInitialNearSlotLimit;
  RecentRing startRing;
  RecentRing distanceRing;
  uint16_t lastMatchStart = 0;
  uint16_t lastMatchLength = 0;
  FilterState filter;
  uint64_t produced = 0;  // bytes restored so far
  uint64_t expected = 0;  // the size the header gives
  TokenTables tokens;
  // The tables the fast loop reads the main and the length code from: `tokens`, or
  // kInitialTokens while the code is the initial one (for the main code: with the initial
  // nearSlotLimit).
  const TokenTables* mainTables = &kInitialTokens;
  const TokenTables* lengthTables = &kInitialTokens;
  // The run-byte table waits for the first run of plain mode after a new code.
  bool runByteStale = true;
  // The table in use: runByteTable, the one a built-in tree brings, or the initial code's.
  const uint32_t* runByteEntries = nullptr;
  // The run-byte table of a tree that brings none (as DecodeTable's), made on first use:
  // the decoder lives on the stack, and a small file, whose run-byte code is built in,
  // would otherwise reach a page deeper into it for a table it never fills.
  std::unique_ptr<uint32_t[]> runByteTable;
  // The room the fast loop needs for a token of the current codes (TokenRoom).
  unsigned tokenRoom = TokenRoom(kLongestCode, kLongestCode, kLongestCode);

  bool hasHistory = false;  // the store has its kWindowSize bytes before the region

  // The first store, after `expected` is set: no history, and a region that the header's
  // size (with the most beyond it) fills, or kFirstRegionBytes.
  void Allocate() {
    const auto region = static_cast<uint32_t>(
        std::min<uint64_t>(expected + kBeyondSize, kFirstRegionBytes));
    store = coding->DecoderStore.Provide(size_t{region} + kSlackBytes);
    at = store;
    regionEnd = at + region;
    hasHistory = false;
  }

  // The region is full (at == regionEnd, or too near it for the fast loop) and every byte
  // made, `produced` of them, has gone to the output buffer:
  // the last kWindowSize bytes (all bytes made, when fewer) go to the front of a store with
  // a history, and writing goes on behind them. A store without one is replaced by the
  // whole store first; its bytes made before the last kWindowSize are never read again.
  void MakeRoom() {
    const auto region = static_cast<uint32_t>(regionEnd - store);
    if (!hasHistory && region < kLastSmallRegionBytes) {
      // Everything made so far moves to a store twice as large.
      const uint32_t larger = std::min(2 * region + kSlackBytes, kLastSmallRegionBytes);
      const auto made = static_cast<size_t>(at - store);
      store = coding->DecoderStore.Grow(size_t{larger} + kSlackBytes, 0, made, 0);
      at = store + made;
      regionEnd = store + larger;
      return;
    }
    if (!hasHistory) {
      const auto keep = static_cast<uint32_t>(std::min<uint64_t>(produced, kWindowSize));
      store = coding->DecoderStore.Grow(size_t{kWindowSize} + kRegionBytes + kSlackBytes,
                                        static_cast<size_t>(at - store) - keep, keep,
                                        kWindowSize - keep);
      at = store + kWindowSize;
      regionEnd = at + kRegionBytes;
      hasHistory = true;
      return;
    }
    // The region is no shorter than the history, so the two never overlap: a plain copy.
    static_assert(kRegionBytes >= kWindowSize);
    std::memcpy(store, at - kWindowSize, kWindowSize);
    at = store + kWindowSize;
  }

  uint16_t Cur() const { return static_cast<uint16_t>(produced % kWindowSize); }

  // The n symbols at `symbols` as the restored bytes at `to`: the same bytes in plain mode,
  // the inverse filter's otherwise.
  void Restore(const uint8_t* symbols, uint8_t* to, uint32_t n) {
    if (mode == kModePlain) {
      std::memcpy(to, symbols, n);
    } else {
      UnfilterBytes(filter, mode, symbols, to, n);
    }
  }

  void PutSymbol(uint8_t y) {
    ++produced;
    *at++ = y;
    WriteByte(coding->out, mode == kModePlain ? y : UnfilterByte(filter, mode, y));
    if (at == regionEnd) MakeRoom();
  }

  // `length` symbols made by make(at, n) in stretches that end neither past the region nor
  // past the output buffer, each restored to the output buffer.
  template <typename Make>
  void MakeSymbols(uint32_t length, Make make) {
    OutputStream& out = coding->out;
    while (length > 0) {
      uint32_t n = length;
      n = std::min<uint32_t>(n, static_cast<uint32_t>(regionEnd - at));
      n = std::min<uint32_t>(n, static_cast<uint32_t>(out.BufferSize - out.Count));
      make(at, n);
      Restore(at, out.Buffer + out.Count + 1, n);
      at += n;
      out.Count = static_cast<uint16_t>(out.Count + n);
      produced += n;
      if (out.Count == out.BufferSize) Flush(coding->out);
      if (at == regionEnd) MakeRoom();
      length -= n;
    }
  }

  // Byte by byte in effect, so that a source overlapping the bytes being written repeats
  // them.
  void CopyMatch(uint32_t back, uint32_t length) {
    MakeSymbols(length, [&](uint8_t* to, uint32_t n) {
      if (back > produced) {
        CopyFromBeforeStart(to, back, n, produced);
      } else {
        CopyBack(to, back, n);
      }
    });
  }

  void RunOf(uint8_t b, uint32_t length) {
    MakeSymbols(length, [b](uint8_t* to, uint32_t n) { std::memset(to, b, n); });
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

  // The fast loop's tables are made for the codes of each block. Every stream starts with
  // an escape in the initial code, which the careful way decodes, so the tables of that
  // code are made only for a stream that does not (tablesStale).
  bool tablesStale = true;
  // Per code (main, length, run byte): it is still the initial one, which is read where it
  // was made (DecodeInitialSymbol, InitialCodeTree) and never copied into the run's code: a
  // stream that begins with its block header, as every stream does, takes one symbol from
  // the initial main code, and most keep none of the initial codes.
  std::array<bool, 3> initial = {true, true, true};
  // The tree of code k as it stands.
  InitialTree Tree(size_t k) const {
    static constexpr std::array<uint16_t, 3> kSymbols = {kMainSymbols, kLengthSymbols,
                                                         kRunByteSymbols};
    if (initial[k]) return InitialCodeTree(kSymbols[k]);
    const HuffmanCode& code =
        k == 0 ? coding->MainCode : k == 1 ? coding->LengthCode : coding->RunByteCode;
    return {code.Nodes.data(), code.Root, code.Height};
  }
  // Per code (main, length, run byte): its tree was built from its previous lengths.
  std::array<bool, 3> treeFromPrevious{};
  // Per code: the tree made at compile time that its lengths took (built_in_trees.h), or
  // nullptr; kept with the tree while the lengths stay the same.
  std::array<const BuiltInTree*, 3> builtIn{};
  void BuildTables(bool mainChanged = true, bool lengthChanged = true, bool runByteChanged = true) {
    if (tablesStale) mainChanged = lengthChanged = runByteChanged = true;
    // Two literals per entry pay for the table's second pass only over a longer stretch of
    // data than a small file has left, or than the rest of a small archive can bring (its
    // last block of input, not a full one, nearly read).
    const InputStream& in = coding->in;
    const bool inputLeft =
        in.Count == in.BufferSize || in.Count - in.Pos >= static_cast<int>(kPairsWorthInput);
    const bool pairs = inputLeft && expected - std::min(expected, produced) >= kPairsWorthBytes;
    const bool mainInitial = initial[0] && nearSlotLimit == kInitialNearSlotLimit;
    mainTables = mainInitial ? &kInitialTokens : &tokens;
    if (!mainInitial) tokens.BuildMainFor(Tree(0), nearSlotLimit, mainChanged, pairs);
    // A length code that is not the initial one was built from a description, which made it
    // changed.
    lengthTables = initial[1] ? &kInitialTokens : &tokens;
    if (!initial[1] && lengthChanged) tokens.BuildLength(Tree(1));
    if (runByteChanged) runByteStale = true;
    tokenRoom = TokenRoom(Tree(0).height, Tree(1).height, Tree(2).height);
    tablesStale = false;
  }
  static constexpr uint64_t kPairsWorthBytes = 16384;
  static constexpr uint32_t kPairsWorthInput = 2048;

  // The run-byte table is no wider than its tree is high (a table of 2^height entries
  // resolves every code in one look-up), so a block whose runs use a few bytes fills a few
  // entries and not 1024.
  // The initial code's table was made when the program was compiled.
  unsigned runByteBits = kRunByteTableBits;
  const uint32_t* RunByteTable() {
    if (runByteStale) {
      const InitialTree tree = Tree(2);
      runByteBits = std::clamp<unsigned>(tree.height, 1u, kRunByteTableBits);
      // A built-in tree no higher than the table brings that very table, made at compile
      // time: a small file's run-byte code is one of those, and its table 1,024 entries.
      const BuiltInTree* const made = initial[2] ? nullptr : builtIn[2];
      if (initial[2]) {
        runByteBits = kInitialRunByteBits;  // the same tree's height
        runByteEntries = kInitialRunByteTable.data();
      } else if (made != nullptr && made->height == runByteBits) {
        runByteEntries = made->decodeEntries;
      } else {
        if (!runByteTable) {
          runByteTable = std::make_unique_for_overwrite<uint32_t[]>(size_t{1} << kRunByteTableBits);
        }
        FillDecodeTable(tree.nodes, tree.root, runByteBits, runByteTable.get());
        runByteEntries = runByteTable.get();
      }
      runByteStale = false;
    }
    return runByteEntries;
  }

  // Everything of a token after its main symbol, which is not the escape, through the
  // careful source.
  Step Token(StreamBits& bits, uint16_t symbol);
  // Tokens through the fast source while the input's block holds the longest token and the
  // size bound allows; `escape` is set when it stopped at an escape symbol. One loop for
  // plain mode and one for the filter modes, so that neither pays for the other's tests.
  template <bool kPlain>
  [[gnu::noinline]] Step FastLoop(bool& escape);
  // The escape's fields, through the careful source (its descriptions may cross a block end).
  Step Escape();
  // Runs the stream to its end escape; false when it stopped on damage.
  bool Run();
};

Step Decoder::Token(StreamBits& bits, uint16_t symbol) {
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

template <bool kPlain>
Step Decoder::FastLoop(bool& escape) {
  OutputStream& out = coding->out;
  // Everything the loop reads is in locals: the stores of the bytes it makes could alias
  // any field the compiler would otherwise have to load again.
  const unsigned room = tokenRoom;
  const uint32_t* const mainTable = mainTables->main.data();
  const uint32_t* const lengthTable = lengthTables->length.data();
  const uint32_t* const bySymbol = mainTables->bySymbol.data();
  const CodeNode* const mainNodes = Tree(0).nodes;
  const CodeNode* const lengthNodes = Tree(1).nodes;
  WordBitReader reader;
  reader.Load(coding->in);
  // The last refill position from which the longest token's bytes still lie in the block.
  const uint8_t* const inputLimit = reader.RoomLimit(room);
  uint8_t* op = at;
  uint8_t* synced = op;  // the first byte not yet in the output buffer
  // The bytes made at op are madeBias + op (as an address): one register for the count.
  uint64_t madeBias = produced - reinterpret_cast<uintptr_t>(op);
  uint8_t* syncAt = op + (out.BufferSize - out.Count);  // where the output buffer is full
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
  // The distance ring as one word, the most recent in its low 16 bits: a push is a shift.
  uint64_t distances = 0;
  for (unsigned k = 4; k >= 1; --k) distances = (distances << 16) | distanceRing.Recent(k);
  // The last match's start is always the start ring's most recent entry (every token that
  // pushes a start makes it the last match's), so the loop reads it there.
  const auto lastStart = [&]() KAVSOL_INLINE { return starts[(startIndex + 1u) & 3u]; };
  uint32_t lastLength = lastMatchLength;

  // The loop starts a token while op <= fastEnd: the region has room for the longest token
  // and the bytes made so far do not pass the header's size.
  uint8_t* regionLimit = regionEnd - kMaxTokenSymbols;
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
      const auto free = static_cast<uint32_t>(out.BufferSize - out.Count);
      const uint32_t n = std::min(pending, free);
      if constexpr (kPlain) {
        std::memcpy(out.Buffer + out.Count + 1, synced, n);
      } else {
        UnfilterBytes(filter, mode, synced, out.Buffer + out.Count + 1, n);
      }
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
    distances = (distances << 16) | distance;
    starts[startIndex] = now;
    startIndex = (startIndex - 1u) & 3u;
    lastLength = n;
  };
  // The window distance from now back to a start held as a count.
  const auto distanceTo = [&](int64_t start) KAVSOL_INLINE {
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(made()) - start) %
                                 kWindowSize);
  };
  const auto copy = [&](uint32_t back, uint32_t n) KAVSOL_INLINE {
    // Only while fewer than kWindowSize bytes were made can a match reach before them.
    const uint64_t count = made();
    if (back > count) [[unlikely]] {
      CopyFromBeforeStart(op, back, n, count);
    } else {
      CopyBack(op, back, n);
    }
    op += n;
  };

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
        produced = count;
        MakeRoom();
        op = at;
        regionLimit = regionEnd - kMaxTokenSymbols;
        madeBias = count - reinterpret_cast<uintptr_t>(op);
        synced = op;
        syncAt = op + (out.BufferSize - out.Count);
        setLimit();
      }
      limit = nearest();
      continue;
    }
    if (reader.Next() > inputLimit) break;
    // A refill adds bits behind those there, so an entry looked up before it still holds;
    // every token leaves the main table's bits at least (kBitsAfterToken), so the look-up
    // comes first and does not wait for the refill.
    uint32_t entry = mainTable[reader.Peek(kMainTableBits)];
    reader.Refill();
    reader.Consume(entry & 0x1Fu);
    if ((entry & TokenTables::kLiteral) != 0) {
      // After the refill at least 56 bits were there: three more literal entries of up to
      // eleven bits each come from them without another.
      static_assert(4 * kMainTableBits <= 56);
      PutLiterals(op, entry);
      op += (entry >> 24) & 3u;
      for (int more = 0; more < 3 && op < limit; ++more) {
        entry = mainTable[reader.Peek(kMainTableBits)];
        if ((entry & TokenTables::kLiteral) == 0) break;
        reader.Consume(entry & 0x1Fu);
        PutLiterals(op, entry);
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
          const auto distance = static_cast<uint32_t>(
              (distances >> (16u * (symbol - kSymRecentDistance))) & 0xFFFFu);
          const uint32_t n = length(3u);
          startMatch(distance, n);
          copy(BytesBack(distance), n);
        } else if (symbol == kSymRepeatMatch) {
          const uint32_t distance = distanceTo(lastStart());
          startMatch(distance, lastLength);
          copy(BytesBack(distance), lastLength);
        } else if (symbol == kSymRun) {
          // A run of plain mode brings its byte; the filter modes' runs are of the residual
          // 0 and six longer at the least.
          uint8_t b = 0;
          uint32_t offset = 6u;
          if constexpr (kPlain) {
            // A copy goes to the table decoder, so that the loop's own reader never leaves
            // its registers.
            const uint32_t* const runBytes = RunByteTable();
            WordBitReader apart = reader;
            b = static_cast<uint8_t>(
                DecodeWithTable(Tree(2).nodes, runBytes, runByteBits, apart));
            reader = apart;
            reader.Refill();
            offset = 3u;
          }
          const uint32_t n = length(offset);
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
  reader.Store();
  // Back to window positions.
  const auto position = [](int64_t count) {
    const int64_t r = count % kWindowSize;
    return static_cast<uint16_t>(r < 0 ? r + kWindowSize : r);
  };
  for (size_t k = 0; k < 4; ++k) startRing.entry[k] = position(starts[k]);
  startRing.index = static_cast<uint8_t>(startIndex);
  for (unsigned k = 4; k >= 1; --k) {
    distanceRing.Push(static_cast<uint16_t>(distances >> (16u * (k - 1u))));
  }
  lastMatchStart = position(lastStart());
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
    if (!ReadCode(in, coding->MainCode, kMainSymbols, treeFromPrevious[0], changed[0],
                  builtIn[0]) ||
        !ReadCode(in, coding->LengthCode, kLengthSymbols, treeFromPrevious[1], changed[1],
                  builtIn[1]) ||
        !ReadCode(in, coding->RunByteCode, kRunByteSymbols, treeFromPrevious[2], changed[2],
                  builtIn[2])) {
      return Step::kDamage;
    }
    // A code built from its description is the initial one no longer.
    for (size_t k = 0; k < 3; ++k) initial[k] = initial[k] && !changed[k];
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
  StreamBits careful{*coding, initial};
  while (!AtEnd(coding->in) && produced <= expected) {
    uint16_t symbol = 0;
    if (!tablesStale && WordBitReader::RoomyAtInput(coding->in, tokenRoom)) {
      bool escape = false;
      const Step step = mode == kModePlain ? FastLoop<true>(escape) : FastLoop<false>(escape);
      if (step == Step::kDamage) return false;
      if (!escape) continue;
      symbol = kSymEscape;
    } else {
      symbol = careful.Main();
      if (symbol != kSymEscape) {
        if (Token(careful, symbol) == Step::kDamage) return false;
        if (tablesStale) BuildTables();
        continue;
      }
    }
    const Step step = Escape();
    if (step == Step::kEnd) return true;
    if (step == Step::kDamage) return false;
  }
  return false;
}

}  // namespace

void LzbahDecodeData(CodingRun& run, uint16_t mode, uint32_t expectedSize) {
  // The run's codes start as the initial ones (Decoder::initial). The decoder lives on the
  // stack, its tables not cleared (each is made before it is read), and nothing of the
  // store needs clearing either: every byte is made before it is read.
  Decoder decoder;
  decoder.coding = &run;
  decoder.mode = mode;
  decoder.expected = expectedSize;
  decoder.Allocate();
  (void)decoder.Run();
}

}  // namespace kavsol
