// The multi-bit look-up table of a Huffman code's tree.
#include "entropy/decode_table.h"

#include <algorithm>

namespace kavsol {

void BuildDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table) {
  table.bits = bits;
  table.entries.resize(size_t{1} << bits);
  const CodeNode* nodes = code.Nodes.data();
  if (code.Root == kNoNode) {
    std::fill(table.entries.begin(), table.entries.end(), DecodeTable::kLeaf);
    return;
  }
  struct Item {
    uint16_t node;
    uint16_t depth;
    uint32_t prefix;  // the bits from the root, the last step in bit 0
  };
  // Each pass takes one item and adds at most two one level deeper, and no item lies deeper
  // than `bits`: the stack never holds more than bits + 1 items.
  Item stack[18];
  static_assert(sizeof stack / sizeof stack[0] >= 16 + 2);
  int top = 0;
  stack[top++] = {code.Root, 0, 0};
  while (top > 0) {
    const Item item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (node.Child0 == kNoNode) {
      const unsigned spare = bits - item.depth;
      const uint32_t entry = DecodeTable::kLeaf | (static_cast<uint32_t>(item.depth) << 16) | node.Symbol;
      std::fill_n(table.entries.begin() + (static_cast<size_t>(item.prefix) << spare),
                  size_t{1} << spare, entry);
    } else if (item.depth == bits) {
      table.entries[item.prefix] = (static_cast<uint32_t>(bits) << 16) | item.node;
    } else {
      const auto depth = static_cast<uint16_t>(item.depth + 1);
      stack[top++] = {node.Child1, depth, (item.prefix << 1) | 1u};
      stack[top++] = {node.Child0, depth, item.prefix << 1};
    }
  }
}

}  // namespace kavsol
