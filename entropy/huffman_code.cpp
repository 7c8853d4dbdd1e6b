// Static Huffman codes: lengths from frequencies, the tree of a set of lengths, the encoder's
// bit strings and the decoder's first-level table.
//
// Algorithm
//
// The codes are not canonical: the bit string of a symbol is its path in the tree that
// TreeFromLengths builds from the lengths, and that tree depends on the exact order in which
// a partition-exchange sort (middle pivot, not stable) leaves equal lengths, and on where each
// newly made node is placed in the working list. Encoder and decoder run the same steps, so
// both sides agree on every bit string; every step below is therefore part of the archive
// format and must not be "improved":
//
//  - LengthsFromFrequencies sorts the leaves by weight, heaviest first, and repeatedly joins
//    the last two entries of the list (the lightest last) into a node that is moved forward
//    behind every entry of equal weight. The depth of each leaf is its length.
//  - TreeFromLengths sorts the leaves by length, shortest first, and repeatedly joins the
//    last two entries (the longest) into a parent one shorter than the first of them, again
//    placed behind every entry of its own length. For lengths that do not fill the code space
//    exactly (some fixed length sets) a leaf's depth may differ from its length; the tree,
//    not the nominal length, is the code.
//
// Whatever the lengths, TreeFromLengths joins exactly (codes - 1) pairs, so it always ends,
// never uses more than 2n nodes, and gives a full binary tree: every inner node has two
// children and every walk from the root ends on a leaf. A full tree with at most 297 leaves
// has a leaf at depth 8 or less (a tree without leaves above depth 9 has 512 nodes there),
// which keeps the first-level table within its 256 entries.
//
// Optimizations
//
// The working list stays in weight order while the tree is built, so the place where a new
// node would come to rest after its exchanges towards the front is found by a binary search,
// and the entries behind it move up in one block: the same list, without the quadratic
// number of exchanges that alphabets with many equal weights (every block's first code, a
// block of few symbols) would cost. TreeFromLengths goes further for lengths an encoder
// makes: it keeps the list as one run per length, a stack each, so that taking the last two
// entries and putting the new node behind its equals is a pop, a pop and a push.
//
// The run-byte code's commonest length sets (a built-in set of two short codes, and 8 bits
// each) always give the same tree and bit strings: those were made at compile time
// (built_in_trees.h), and a code whose lengths are one of them takes them instead of
// building them again.
//
// The encoder keeps each bit string as whole bytes plus one right-aligned tail, so a symbol
// costs at most six 8-bit writes and one shorter one. The decoder resolves the first FastBits
// bits with one read and one table look-up and walks only the rest bit by bit. Away from the
// end of a block it does better: it looks 10 bits ahead in the buffer, and one look-up in a
// table of 1024 entries gives the leaf of every code of up to 10 bits (or the inner node
// reached after 10 bits) and how many bits to step over.
#include "entropy/huffman_code.h"

#include <algorithm>
#include <cstring>

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "entropy/built_in_trees.h"
#include "entropy/code_building.h"

namespace kavsol {

using code_building::IsLeaf;
using code_building::kMaxCodeBits;

static_assert(sizeof(SymbolCode::Bits) * 8 == kMaxCodeBits);

void SizeCode(HuffmanCode& code, uint16_t n) {
  code.SymbolCount = n;
  const size_t nodeCount = 2u * n;
  if (code.Nodes.size() < nodeCount) {
    // New nodes are empty (CodeNode's defaults); the leaves get their symbols.
    code.Nodes.resize(nodeCount);
    for (uint16_t k = 0; k < n; ++k) code.Nodes[k].Symbol = k;
  }
  if (code.PreviousLengths.empty()) {
    code.PreviousLengths.assign(n, static_cast<uint16_t>(BitLength(n - 1u)));
  }
  code.NextNode = n;
  code.Root = kNoNode;
  code.FastTableBuilt = false;  // the tables describe the tree about to be replaced
}

void ResetCode(HuffmanCode& code, uint16_t n) {
  SizeCode(code, n);
  code_building::ClearNodes(code.Nodes.data(), n);
}

void SortByWeight(HuffmanCode& code, uint16_t* list, int l, int r, bool descending) {
  if (descending) {
    code_building::SortByWeight<true>(code.Nodes.data(), list, l, r);
  } else {
    code_building::SortByWeight<false>(code.Nodes.data(), list, l, r);
  }
}

void LengthsFromFrequencies(HuffmanCode& code, const int32_t* frequencies) {
  const uint16_t n = code.SymbolCount;
  if (n == 0) return;
  // No clearing either (see TreeFromLengths): the leaves stay leaves, and every inner node
  // made is written whole.
  SizeCode(code, n);
  code.Root = code_building::LengthsFromFrequencies(code.Nodes.data(), n, frequencies,
                                                    code.NextNode, code.CodeLengths.data());
}

namespace {

// TreeFromLengths, answering which built-in tree it took (nullptr: it built the tree).
const BuiltInTree* BuildTree(HuffmanCode& code) {
  const uint16_t n = code.SymbolCount;
  if (n == 0) return nullptr;
  // The nodes need no clearing: the leaves stay leaves, and the building writes every inner
  // node it makes. Clearing all 2n of them was a sixth of a block's set-up.
  SizeCode(code, n);
  if (const BuiltInTree* made = FindBuiltInTree(n, code.CodeLengths.data())) {
    TakeBuiltInTree(*made, code);
    return made;
  }
  code.Root = code_building::TreeFromLengths(code.Nodes.data(), n, code.CodeLengths.data(),
                                             code.NextNode, code.Height, code.FastBits);
  return nullptr;
}

}  // namespace

const BuiltInTree* TreeFromLengths(HuffmanCode& code) { return BuildTree(code); }

bool PrepareEncoder(HuffmanCode& code) {
  const uint16_t n = code.SymbolCount;
  if (code.Codes.size() < n) code.Codes.resize(n);
  if (const BuiltInTree* made = BuildTree(code)) {
    TakeBuiltInCodes(*made, code);
    return true;
  }
  // The Codes entry cannot hold a longer bit string.
  return code_building::FillSymbolCodes(code.Nodes.data(), code.Root, n, code.Codes.data());
}

void EncodeSymbol(OutputStream& out, const HuffmanCode& code, uint16_t symbol) {
  const SymbolCode& entry = code.Codes[symbol];
  for (unsigned b = 0; b < entry.FullBytes; ++b) WriteBits(out, entry.Bits[b], 8);
  if (entry.TailBits != 0) WriteBits(out, entry.Bits[entry.FullBytes], entry.TailBits);
}

void BuildFastTable(HuffmanCode& code) {
  if (code.FastTable.size() < 256) code.FastTable.assign(256, 0);
  if (code.Root == kNoNode) return;
  if (code.PeekTable.size() < (1u << kPeekBits)) code.PeekTable.assign(1u << kPeekBits, 0);
  code.FastBits = code_building::BuildFastTables(code.Nodes.data(), code.Root, code.FastBits,
                                                 code.FastTable.data(), code.PeekTable.data());
  code.FastTableBuilt = true;
}

uint16_t DecodeSymbol(InputStream& in, const CodeNode* nodes, uint16_t root,
                      const uint16_t* fastTable, uint16_t fastBits, const uint32_t* peekTable) {
  uint16_t node = root;
  if (node == kNoNode) return 0;  // no tree was built: nothing to walk
  if (fastTable != nullptr && in.Pos + 2 <= in.Count) {
    // The next three bytes lie in this block: look kPeekBits bits ahead without moving, then
    // step over the bits the table resolved. At most two bytes are passed, so the reader
    // stays inside the block and never needs to refill here.
    const uint8_t* at = in.Buffer + in.Pos;
    const uint32_t window =
        (static_cast<uint32_t>(at[0]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[2];
    const uint32_t ahead = ((window << in.BitPos) >> (24 - kPeekBits)) & ((1u << kPeekBits) - 1u);
    const uint32_t entry = peekTable[ahead];
    node = static_cast<uint16_t>(entry >> 8);
    const unsigned bitPos = in.BitPos + (entry & 0xFFu);
    in.Pos = static_cast<uint16_t>(in.Pos + (bitPos >> 3));
    in.BitPos = static_cast<uint8_t>(bitPos & 7u);
    in.CurrentByte = in.Buffer[in.Pos];
  } else if (fastTable != nullptr) {
    node = fastTable[ReadBits(in, fastBits)];
  }
  while (!IsLeaf(nodes[node])) {
    node = ReadBit(in) != 0 ? nodes[node].Child1 : nodes[node].Child0;
  }
  return nodes[node].Symbol;
}

uint16_t DecodeSymbol(InputStream& in, const HuffmanCode& code) {
  if (!code.FastTableBuilt) {
    return DecodeSymbol(in, code.Nodes.data(), code.Root, nullptr, 0, nullptr);
  }
  return DecodeSymbol(in, code.Nodes.data(), code.Root, code.FastTable.data(), code.FastBits,
                      code.PeekTable.data());
}

}  // namespace kavsol
