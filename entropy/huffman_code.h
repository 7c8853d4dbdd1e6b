// Static Huffman codes whose bit strings follow from the code lengths by one fixed,
// non-canonical procedure shared by encoder and decoder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/input_stream.h"
#include "core/output_stream.h"

namespace kavsol {

inline constexpr uint16_t kNoNode = 20000;

struct BuiltInTree;

struct CodeNode {
  uint16_t Child0 = kNoNode;
  uint16_t Child1 = kNoNode;
  uint16_t Symbol = 0;
  int32_t Weight = 0;
};

// The encoder's bit string of one symbol: FullBytes whole bytes, then TailBits bits held
// right-aligned in the next byte.
struct SymbolCode {
  uint8_t FullBytes = 0;
  uint8_t TailBits = 0;
  uint8_t Bits[6] = {};
};

struct HuffmanCode {
  uint16_t SymbolCount = 0;
  std::vector<CodeNode> Nodes;  // 2n nodes; leaves 0..n-1
  uint16_t Root = kNoNode;
  uint16_t NextNode = 0;
  // The longest walk from Root to a leaf, as TreeFromLengths leaves it: what a decoder that
  // reads ahead must have room for.
  uint16_t Height = 0;
  std::vector<SymbolCode> Codes;          // allocated by the first PrepareEncoder
  std::vector<uint16_t> PreviousLengths;  // lengths of the last description
  std::vector<uint16_t> FastTable;        // 256 node indices, first-level decode table
  uint16_t FastBits = 0;
  bool FastTableBuilt = false;  // set by BuildFastTable, cleared by ResetCode
  // Decoder's look-ahead table, built with FastTable: for every value of the next
  // kPeekBits bits, (node << 8) | bits the node lies below the root, the node being the leaf
  // those bits reach or the inner node at depth kPeekBits.
  std::vector<uint32_t> PeekTable;
  // Code lengths, entry i the length of symbol i (0: no code), which the operations below
  // hand to each other: what the last of them built from, or built.
  std::array<uint16_t, 297> CodeLengths{};
};

inline constexpr unsigned kPeekBits = 10;

// A run has three codes: 297 symbols (HUFF, LZBAH main), 18 (LZBAH length slots) and 256
// (LZBAH run bytes).

// Sets the alphabet size, allocates the nodes (and the previous lengths, all BitLength(n-1),
// on first use) and empties the tree.
void ResetCode(HuffmanCode& code, uint16_t n);
// ResetCode without clearing the nodes that were there already, for a caller that writes
// the ones it uses: nodes it allocates are cleared, so leaves 0..n-1 are always leaves.
void SizeCode(HuffmanCode& code, uint16_t n);
// Sorts list[l..r] (node indices) by Weight; the unstable order it leaves is part of the format.
void SortByWeight(HuffmanCode& code, uint16_t* list, int l, int r, bool descending);
// Resets the code (its SymbolCount must be set) and leaves the Huffman lengths of the n
// frequencies in CodeLengths. At least two frequencies must be non-zero; with fewer every
// length is 0.
void LengthsFromFrequencies(HuffmanCode& code, const int32_t* frequencies);
// Builds the tree of CodeLengths[0..n-1] and sets FastBits to the shortest length and Height
// to the tree's. Any lengths give a full tree (one leaf when fewer than two are non-zero);
// CodeLengths is left as it was. Answers the tree made at compile time that it took for
// those lengths (built_in_trees.h), or nullptr when it built the tree itself.
const BuiltInTree* TreeFromLengths(HuffmanCode& code);
// TreeFromLengths, then the bit strings. False when a string would be longer than 48 bits,
// which a SymbolCode cannot hold: the code must not be used then.
[[nodiscard]] bool PrepareEncoder(HuffmanCode& code);
// Writes the bit string of `symbol`, which must have a code.
void EncodeSymbol(OutputStream& out, const HuffmanCode& code, uint16_t symbol);
// After TreeFromLengths: the first-level table (and the look-ahead table). TreeFromLengths
// drops both, so a decoder that wants them builds them again for every new tree.
void BuildFastTable(HuffmanCode& code);
// Reads one symbol through the bit reader, after TreeFromLengths (and BuildFastTable, if it
// is wanted). Any bits lead to a leaf: the tree is full.
uint16_t DecodeSymbol(InputStream& in, const HuffmanCode& code);
// The same over a tree and tables kept elsewhere (fastTable nullptr: none, walk the tree).
uint16_t DecodeSymbol(InputStream& in, const CodeNode* nodes, uint16_t root,
                      const uint16_t* fastTable, uint16_t fastBits, const uint32_t* peekTable);

}  // namespace kavsol
