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
// block of few symbols) would cost.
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

#include "fileio/bit_reader.h"
#include "fileio/bit_writer.h"
#include "platform/platform.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

HuffmanCode MainCode;
HuffmanCode LengthCode;
HuffmanCode RunByteCode;
std::array<uint16_t, 297> CodeLengths{};

namespace {

// The longest bit string a Codes entry holds: six bytes.
constexpr unsigned kMaxCodeBits = 48;
static_assert(sizeof(SymbolCode::Bits) * 8 == kMaxCodeBits);

inline bool IsLeaf(const CodeNode& node) { return node.Child0 == kNoNode; }

// Sum of two weights as the format computes it: 32-bit, wrapping (a file of 2^31 bytes
// would make the root's weight wrap; the comparisons before that are unaffected).
inline int32_t WrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The first position in list[from..to-1] whose weight passes `after`, or `to`. The entries
// are in weight order and `after` holds for a tail of them, so a binary search finds it.
template <typename After>
inline int FirstPlace(const CodeNode* nodes, const uint16_t* list, int from, int to, After after) {
  while (from < to) {
    const int mid = from + (to - from) / 2;
    if (after(nodes[list[mid]].Weight)) {
      to = mid;
    } else {
      from = mid + 1;
    }
  }
  return from;
}

// One entry of an explicit depth-first walk over the tree.
struct WalkItem {
  uint16_t node;
  uint16_t depth;
  uint64_t path;  // bits from the root, the last step in bit 0
};

}  // namespace

void ResetCode(HuffmanCode& code, uint16_t n) {
  code.SymbolCount = n;
  const size_t nodeCount = 2u * n;
  if (code.Nodes.size() < nodeCount) code.Nodes.resize(nodeCount);
  if (code.PreviousLengths.empty()) {
    code.PreviousLengths.assign(n, static_cast<uint16_t>(BitLength(n - 1u)));
  }
  for (size_t k = 0; k < nodeCount; ++k) {
    CodeNode& node = code.Nodes[k];
    node.Child0 = kNoNode;
    node.Child1 = kNoNode;
    node.Weight = 0;
    node.Symbol = k < n ? static_cast<uint16_t>(k) : 0;
  }
  code.NextNode = n;
  code.Root = kNoNode;
  code.FastTableBuilt = false;  // the tables describe the tree about to be replaced
}

void SortByWeight(HuffmanCode& code, uint16_t* list, int l, int r, bool descending) {
  const CodeNode* nodes = code.Nodes.data();
  // Recursion on the left part, a loop on the right part: the same order of partitions as
  // two recursive calls, with the stack depth bounded by the left parts only.
  for (;;) {
    int i = l;
    int j = r;
    const int32_t x = nodes[list[(l + r) / 2]].Weight;
    do {
      if (descending) {
        while (nodes[list[i]].Weight > x) ++i;
        while (nodes[list[j]].Weight < x) --j;
      } else {
        while (nodes[list[i]].Weight < x) ++i;
        while (nodes[list[j]].Weight > x) --j;
      }
      if (i <= j) {
        std::swap(list[i], list[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) SortByWeight(code, list, l, j, descending);
    if (i >= r) return;
    l = i;
  }
}

void LengthsFromFrequencies(HuffmanCode& code, const int32_t* frequencies) {
  const uint16_t n = code.SymbolCount;
  if (n == 0) return;
  ResetCode(code, n);
  CodeNode* nodes = code.Nodes.data();
  uint16_t list[297 * 2];
  for (uint16_t k = 0; k < n; ++k) {
    nodes[k].Weight = frequencies[k];
    list[k] = k;
  }
  SortByWeight(code, list, 0, n - 1, true);

  int last = n - 1;
  while (last >= 0 && nodes[list[last]].Weight == 0) --last;
  if (last < 1) {
    // Fewer than two symbols in use: no code can be built. Callers never ask for it; the
    // result is a tree of one leaf (or none) and every length 0.
    code.Root = last == 0 ? list[0] : 0;
    std::fill(CodeLengths.begin(), CodeLengths.begin() + n, uint16_t{0});
    return;
  }
  for (;;) {
    const uint16_t m = code.NextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = WrappingSum(nodes[list[last - 1]].Weight, nodes[list[last]].Weight);
    --last;
    // The new node goes behind every entry at least as heavy: where moving it forward one
    // exchange at a time, while it is heavier than the entry before it, would stop.
    const int to =
        FirstPlace(nodes, list, 0, last, [w = nodes[m].Weight](int32_t v) { return v < w; });
    std::memmove(list + to + 1, list + to, static_cast<size_t>(last - to) * sizeof list[0]);
    list[to] = m;
    if (last == 0) break;
  }
  code.Root = static_cast<uint16_t>(code.NextNode - 1);

  // Depths from the root become the weights, then the lengths.
  for (uint16_t k = 0; k <= code.Root; ++k) nodes[k].Weight = 0;
  WalkItem stack[297 * 2];
  int top = 0;
  stack[top++] = {code.Root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    CodeNode& node = nodes[item.node];
    node.Weight = item.depth;
    if (!IsLeaf(node)) {
      stack[top++] = {node.Child1, static_cast<uint16_t>(item.depth + 1), 0};
      stack[top++] = {node.Child0, static_cast<uint16_t>(item.depth + 1), 0};
    }
  }
  for (uint16_t i = 0; i < n; ++i) CodeLengths[i] = static_cast<uint16_t>(nodes[i].Weight);
}

void TreeFromLengths(HuffmanCode& code) {
  const uint16_t n = code.SymbolCount;
  if (n == 0) return;
  uint16_t shortest = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (CodeLengths[i] != 0 && (shortest == 0 || CodeLengths[i] < shortest)) {
      shortest = CodeLengths[i];
    }
  }
  code.FastBits = shortest;

  ResetCode(code, n);
  CodeNode* nodes = code.Nodes.data();
  // A list of its own rather than CodeLengths' storage: the lengths stay readable afterwards.
  uint16_t list[297];
  for (uint16_t i = 0; i < n; ++i) {
    nodes[i].Weight = CodeLengths[i];
    list[i] = i;
  }
  SortByWeight(code, list, 0, n - 1, false);

  int first = 0;
  while (first < n && nodes[list[first]].Weight == 0) ++first;
  int last = n - 1;
  if (first >= last) {
    // Fewer than two codes: a tree of one leaf (or of leaf 0), which decodes without
    // reading a bit. ReadTableDescription never lets such lengths through.
    code.Root = first < n ? list[first] : 0;
    return;
  }
  for (;;) {
    const uint16_t m = code.NextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = WrappingSum(nodes[list[last - 1]].Weight, -1);
    --last;
    // Behind every entry of at most its length (see LengthsFromFrequencies).
    const int to =
        FirstPlace(nodes, list, first, last, [w = nodes[m].Weight](int32_t v) { return v > w; });
    std::memmove(list + to + 1, list + to, static_cast<size_t>(last - to) * sizeof list[0]);
    list[to] = m;
    if (last == first) break;
  }
  code.Root = static_cast<uint16_t>(code.NextNode - 1);
}

void PrepareEncoder(HuffmanCode& code) {
  const uint16_t n = code.SymbolCount;
  if (code.Codes.size() < n) code.Codes.resize(n);
  TreeFromLengths(code);
  const CodeNode* nodes = code.Nodes.data();
  WalkItem stack[297 * 2];
  int top = 0;
  stack[top++] = {code.Root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (!IsLeaf(node)) {
      if (item.depth >= kMaxCodeBits) {
        // The Codes entry cannot hold a longer bit string.
        NewLine();
        WriteText(Message(kMsgHuffmanOverflow));
        NewLine();
        Host().Exit(0);
      }
      const auto depth = static_cast<uint16_t>(item.depth + 1);
      stack[top++] = {node.Child1, depth, (item.path << 1) | 1u};
      stack[top++] = {node.Child0, depth, item.path << 1};
      continue;
    }
    if (item.node >= n) continue;
    SymbolCode& entry = code.Codes[item.node];
    entry = SymbolCode{};
    entry.FullBytes = static_cast<uint8_t>(item.depth / 8);
    entry.TailBits = static_cast<uint8_t>(item.depth % 8);
    // Whole bytes first, most significant first; the tail right-aligned in the next byte.
    for (unsigned b = 0; b < entry.FullBytes; ++b) {
      const unsigned shift = item.depth - 8u * (b + 1);
      entry.Bits[b] = static_cast<uint8_t>(item.path >> shift);
    }
    if (entry.TailBits != 0) {
      entry.Bits[entry.FullBytes] = static_cast<uint8_t>(item.path & ((1u << entry.TailBits) - 1u));
    }
  }
}

void EncodeSymbol(const HuffmanCode& code, uint16_t symbol) {
  const SymbolCode& entry = code.Codes[symbol];
  for (unsigned b = 0; b < entry.FullBytes; ++b) WriteBits(entry.Bits[b], 8);
  if (entry.TailBits != 0) WriteBits(entry.Bits[entry.FullBytes], entry.TailBits);
}

void BuildFastTable(HuffmanCode& code) {
  if (code.FastTable.size() < 256) code.FastTable.assign(256, 0);
  if (code.Root == kNoNode) return;
  const CodeNode* nodes = code.Nodes.data();

  // The shallowest leaf bounds the bits the table may consume: a leaf above the table's
  // depth would be passed by.
  unsigned shallowest = kMaxCodeBits;
  {
    WalkItem stack[297 * 2];
    int top = 0;
    stack[top++] = {code.Root, 0, 0};
    while (top > 0) {
      const WalkItem item = stack[--top];
      const CodeNode& node = nodes[item.node];
      if (IsLeaf(node)) {
        shallowest = std::min<unsigned>(shallowest, item.depth);
      } else if (item.depth + 1u < shallowest) {
        stack[top++] = {node.Child1, static_cast<uint16_t>(item.depth + 1), 0};
        stack[top++] = {node.Child0, static_cast<uint16_t>(item.depth + 1), 0};
      }
    }
  }
  unsigned w = code.FastBits;
  while (w > shallowest) --w;
  if (w > 8) w = 8;  // never reached for a full tree of at most 297 leaves

  // Both tables by one walk over the top of the tree each: entry v is the node that the
  // bits of v lead to, and a leaf met above the table's depth fills the whole range of
  // entries that begin with its bits.
  std::fill(code.FastTable.begin(), code.FastTable.end(), uint16_t{0});
  WalkItem stack[kPeekBits + 2];
  int top = 0;
  stack[top++] = {code.Root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (item.depth == w || IsLeaf(node)) {
      const unsigned spare = w - item.depth;
      std::fill_n(code.FastTable.begin() + static_cast<std::ptrdiff_t>(item.path << spare),
                  size_t{1} << spare, item.node);
    } else {
      const auto depth = static_cast<uint16_t>(item.depth + 1);
      stack[top++] = {node.Child1, depth, (item.path << 1) | 1u};
      stack[top++] = {node.Child0, depth, item.path << 1};
    }
  }
  code.FastBits = static_cast<uint16_t>(w);

  if (code.PeekTable.size() < (1u << kPeekBits)) code.PeekTable.assign(1u << kPeekBits, 0);
  top = 0;
  stack[top++] = {code.Root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (item.depth == kPeekBits || IsLeaf(node)) {
      const unsigned spare = kPeekBits - item.depth;
      std::fill_n(code.PeekTable.begin() + static_cast<std::ptrdiff_t>(item.path << spare),
                  size_t{1} << spare, (static_cast<uint32_t>(item.node) << 8) | item.depth);
    } else {
      const auto depth = static_cast<uint16_t>(item.depth + 1);
      stack[top++] = {node.Child1, depth, (item.path << 1) | 1u};
      stack[top++] = {node.Child0, depth, item.path << 1};
    }
  }
  code.FastTableBuilt = true;
}

uint16_t DecodeSymbol(const HuffmanCode& code) {
  const CodeNode* nodes = code.Nodes.data();
  InputStream& in = Input;
  uint16_t node = code.Root;
  if (node == kNoNode) return 0;  // no tree was built: nothing to walk
  if (code.FastTableBuilt && in.Pos + 2 <= in.Count) {
    // The next three bytes lie in this block: look kPeekBits bits ahead without moving, then
    // step over the bits the table resolved. At most two bytes are passed, so the reader
    // stays inside the block and never needs to refill here.
    const uint8_t* at = in.Buffer + in.Pos;
    const uint32_t window =
        (static_cast<uint32_t>(at[0]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[2];
    const uint32_t ahead = ((window << in.BitPos) >> (24 - kPeekBits)) & ((1u << kPeekBits) - 1u);
    const uint32_t entry = code.PeekTable[ahead];
    node = static_cast<uint16_t>(entry >> 8);
    const unsigned bitPos = in.BitPos + (entry & 0xFFu);
    in.Pos = static_cast<uint16_t>(in.Pos + (bitPos >> 3));
    in.BitPos = static_cast<uint8_t>(bitPos & 7u);
    in.CurrentByte = in.Buffer[in.Pos];
  } else if (code.FastTableBuilt) {
    node = code.FastTable[ReadBits(code.FastBits)];
  }
  while (!IsLeaf(nodes[node])) {
    node = ReadBit() != 0 ? nodes[node].Child1 : nodes[node].Child0;
  }
  return nodes[node].Symbol;
}

}  // namespace kavsol
