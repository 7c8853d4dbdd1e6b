// The trees, and the encoder's bit strings, of the length sets the run-byte code most often
// takes, made when the program is compiled.
#pragma once

#include <cstdint>

#include "entropy/huffman_code.h"

namespace kavsol {

// Everything TreeFromLengths and FillSymbolCodes leave for one set of n lengths.
struct BuiltInTree {
  uint16_t symbolCount;
  const uint16_t* lengths;  // symbolCount entries, none of them 0
  const CodeNode* nodes;    // 2 * symbolCount, the tree's own from symbolCount up to nextNode
  uint16_t root;
  uint16_t nextNode;
  uint16_t height;
  uint16_t shortest;
  const SymbolCode* codes;  // symbolCount: every symbol has a leaf
  // The tree's decode table as wide as the tree is high (FillDecodeTable with `height` bits):
  // 2^height entries, every one a leaf.
  const uint32_t* decodeEntries;
};

// The tree made at compile time for lengths[0..n-1], or nullptr when those lengths have none.
const BuiltInTree* FindBuiltInTree(uint16_t n, const uint16_t* lengths);

// Leaves the nodes, Root, NextNode, Height and FastBits of `code` (sized for the tree's
// symbols, as SizeCode leaves it) as TreeFromLengths leaves them for the tree's lengths.
void TakeBuiltInTree(const BuiltInTree& tree, HuffmanCode& code);

// After TakeBuiltInTree: the bit strings PrepareEncoder makes (Codes holds the symbols).
void TakeBuiltInCodes(const BuiltInTree& tree, HuffmanCode& code);

}  // namespace kavsol
