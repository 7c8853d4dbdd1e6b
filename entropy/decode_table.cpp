// The multi-bit look-up table of a Huffman code's tree.
#include "entropy/decode_table.h"

namespace kavsol {

void BuildDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table) {
  table.bits = bits;
  table.entries.resize(size_t{1} << bits);
  FillDecodeTable(code.Nodes.data(), code.Root, bits, table.entries.data());
}

}  // namespace kavsol
