// The codes every LZBAH stream starts with, before its first block brings its own: each
// symbol of the alphabet counted once.
#pragma once

#include <cstdint>

#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"

namespace kavsol {

// Leaves `code` as ResetCode(code, n), LengthsFromFrequencies with every frequency 1 and
// TreeFromLengths leave it, and CodeLengths[0..n-1] as they leave it; with the decoder's
// tables of BuildFastTable as well when `fastTable`. The codes of the program's alphabets
// (297, 18 and 256 symbols) were made when the program was compiled, by the same steps.
void SetUpInitialCode(HuffmanCode& code, uint16_t n, bool fastTable);

// Leaves `code` (and CodeLengths) as SetUpInitialCode(code, n, false) and then PrepareEncoder
// leave it: the encoder's bit strings of the program's alphabets were made at compile time too.
void SetUpInitialEncoder(HuffmanCode& code, uint16_t n);

// DecodeSymbol with the code SetUpInitialCode(code, n, true) leaves, read where it was made:
// for a decoder that takes a symbol or two from it before its stream brings its own codes.
// n is one of the program's alphabets (297, 18 or 256).
uint16_t DecodeInitialSymbol(InputStream& in, uint16_t n);

// The tree of the initial code of n symbols (one of the program's alphabets) where it was
// made: its nodes, root and height, as SetUpInitialCode would leave them in a code.
struct InitialTree {
  const CodeNode* nodes;
  uint16_t root;
  uint16_t height;
};
InitialTree InitialCodeTree(uint16_t n);

// BuildDecodeTable for a code SetUpInitialCode has just set up. The decoder's widths for its
// alphabets (11 bits for 297 symbols, 8 for 18, 10 for 256) were filled at compile time.
void BuildInitialDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table);

}  // namespace kavsol
