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

#include <cstdint>
#include <vector>

#include "entropy/huffman_code.h"
#include "fileio/word_bit_reader.h"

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

// Fills `table` with 2^bits entries (1 <= bits <= 16) for the tree of `code`, which
// TreeFromLengths (or LengthsFromFrequencies) has built.
void BuildDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table);

// One symbol from `reader`. Needs reader.BitsLeft() >= table.bits; refills on its own for a
// code longer than that, so the caller's room check must cover kLongestCode bits.
inline uint16_t DecodeWithTable(const HuffmanCode& code, const DecodeTable& table,
                                WordBitReader& reader) {
  const uint32_t entry = table.entries[reader.Peek(table.bits)];
  reader.Consume((entry >> 16) & 0xFFu);
  if ((entry & DecodeTable::kLeaf) != 0) return static_cast<uint16_t>(entry);
  const CodeNode* nodes = code.Nodes.data();
  uint16_t node = static_cast<uint16_t>(entry);
  do {
    if (reader.BitsLeft() == 0) reader.Refill();
    node = reader.Bit() != 0 ? nodes[node].Child1 : nodes[node].Child0;
  } while (nodes[node].Child0 != kNoNode);
  return nodes[node].Symbol;
}

}  // namespace kavsol
