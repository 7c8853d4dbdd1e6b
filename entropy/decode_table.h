// A multi-bit look-up table over a Huffman code's tree, for the decoders' fast loops.
//
// Algorithm
//   Entry v of a table of b bits is what walking the tree from its root along the b bits of
//   v (most significant first) meets: the first leaf, with the number of bits that led to
//   it, or the inner node reached after all b bits. A symbol is then one look-up at the next
//   b bits and, for the rare code longer than b bits, a walk down from that node one bit at
//   a time. That is exactly the symbol the plain walk from the root gives for the same bits,
//   whatever the tree (a full tree from any lengths TreeFromLengths accepts): the table is a
//   cache of the walk, not a second reading of the lengths.
//
// Optimizations
//   The table is filled by one walk over the tree, each leaf above depth b filling its whole
//   range of entries at once, so building it costs the table's size and not its size times
//   the depth. Its width is chosen per code: wide for the 297-symbol codes, where most
//   symbols are coded in 9 to 11 bits, narrow for the length slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "entropy/huffman_code.h"
#include "core/word_bit_reader.h"

namespace kavsol {

struct DecodeTable {
  // Entry: bits 0..15 the symbol (leaf) or the node (inner), bits 16..23 the bits consumed,
  // bit 31 set for a leaf.
  static constexpr uint32_t kLeaf = 0x80000000u;
  unsigned bits = 0;
  std::vector<uint32_t> entries;
};

// Longest walk below a table entry: a leaf of a full tree over n symbols lies at most n - 1
// steps below the root.
inline constexpr unsigned kLongestCode = 296;

// Visits the top `bits` levels (1 <= bits <= 16) of the tree below `root` as a table of
// 2^bits entries sees them: leaf(first, depth, symbol) for every leaf no deeper than `bits`,
// whose entries begin at `first` and number 2^(bits - depth), and inner(entry, node) for
// every inner node at depth `bits`, which has one entry. Needs a tree (root not kNoNode).
// Always inlined, so that a caller's constant width and its callbacks are compiled in.
template <typename Leaf, typename Inner>
[[gnu::always_inline]] constexpr void WalkTableLevels(const CodeNode* nodes, uint16_t root,
                                                      unsigned bits, Leaf leaf, Inner inner) {
  struct Item {
    uint16_t node;
    uint16_t depth;
    uint32_t prefix;  // the bits from the root, the last step in bit 0
  };
  // Each pass takes one item and adds at most two one level deeper, and no item lies deeper
  // than `bits`: the stack never holds more than bits + 1 items.
  Item stack[16 + 2];
  int top = 0;
  stack[top++] = {root, 0, 0};
  while (top > 0) {
    const Item item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (node.Child0 == kNoNode) {
      leaf(item.prefix << (bits - item.depth), static_cast<uint32_t>(item.depth), node.Symbol);
    } else if (item.depth == bits) {
      inner(item.prefix, static_cast<uint32_t>(item.node));
    } else {
      const auto depth = static_cast<uint16_t>(item.depth + 1);
      stack[top++] = {node.Child1, depth, (item.prefix << 1) | 1u};
      stack[top++] = {node.Child0, depth, item.prefix << 1};
    }
  }
}

// `count` entries from `to`, each `entry`, for a count that is a power of two: four to a
// 16-byte store from four on. (An element loop stays one store per entry where the
// compiler does not vectorise it, and in a build that checks its pointer arithmetic every
// entry is checked on its own.)
[[gnu::always_inline]] constexpr void FillEntries(uint32_t* to, size_t count, uint32_t entry) {
  if (count >= 4 && !std::is_constant_evaluated()) {
    typedef uint32_t Four __attribute__((vector_size(16), aligned(4), may_alias));
    const Four four = {entry, entry, entry, entry};
    for (size_t k = 0; k < count; k += 4) *reinterpret_cast<Four*>(to + k) = four;
    return;
  }
  for (size_t k = 0; k < count; ++k) to[k] = entry;
}

// Fills entries[0 .. 2^bits - 1] (1 <= bits <= 16) for the tree below `root` (kNoNode: no
// tree, every entry an empty leaf).
constexpr void FillDecodeTable(const CodeNode* nodes, uint16_t root, unsigned bits,
                               uint32_t* entries) {
  if (root == kNoNode) {
    std::fill_n(entries, size_t{1} << bits, DecodeTable::kLeaf);
    return;
  }
  WalkTableLevels(
      nodes, root, bits,
      [&](uint32_t first, uint32_t depth, uint16_t symbol) {
        FillEntries(entries + first, size_t{1} << (bits - depth),
                    DecodeTable::kLeaf | (depth << 16) | symbol);
      },
      [&](uint32_t at, uint32_t node) {
        entries[at] = (static_cast<uint32_t>(bits) << 16) | node;
      });
}

// Fills `table` with 2^bits entries (1 <= bits <= 16) for the tree of `code`, which
// TreeFromLengths (or LengthsFromFrequencies) has built.
void BuildDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table);

// One symbol from `reader` through the 2^bits `entries` of a table made for the tree of
// `nodes`. Needs reader.BitsLeft() >= bits; refills on its own for a code longer than that,
// so the caller's room check must cover the longest code.
inline uint16_t DecodeWithTable(const CodeNode* nodes, const uint32_t* entries, unsigned bits,
                                WordBitReader& reader) {
  const uint32_t entry = entries[reader.Peek(bits)];
  reader.Consume((entry >> 16) & 0xFFu);
  if ((entry & DecodeTable::kLeaf) != 0) return static_cast<uint16_t>(entry);
  uint16_t node = static_cast<uint16_t>(entry);
  do {
    if (reader.BitsLeft() == 0) reader.Refill();
    node = reader.Bit() != 0 ? nodes[node].Child1 : nodes[node].Child0;
  } while (nodes[node].Child0 != kNoNode);
  return nodes[node].Symbol;
}

inline uint16_t DecodeWithTable(const CodeNode* nodes, const DecodeTable& table,
                                WordBitReader& reader) {
  return DecodeWithTable(nodes, table.entries.data(), table.bits, reader);
}

// The same for a table of the tree of `code`.
inline uint16_t DecodeWithTable(const HuffmanCode& code, const DecodeTable& table,
                                WordBitReader& reader) {
  return DecodeWithTable(code.Nodes.data(), table, reader);
}

}  // namespace kavsol
