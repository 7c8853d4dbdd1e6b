// The steps that make a Huffman code's tree and its decoder tables, on plain arrays. They are
// constexpr so that the codes every LZBAH stream starts with are made once, when the program
// is compiled (initial_codes.h); huffman_code.cpp runs the very same steps on the codes of
// each block. What each step does, and why its order is part of the format, is told at the
// top of huffman_code.cpp.
#pragma once

#include <algorithm>
#include <cstdint>

#include "entropy/huffman_code.h"

namespace kavsol::code_building {

// The longest bit string a Codes entry holds: six bytes.
inline constexpr unsigned kMaxCodeBits = 48;

constexpr bool IsLeaf(const CodeNode& node) { return node.Child0 == kNoNode; }

// Sum of two weights as the format computes it: 32-bit, wrapping (a file of 2^31 bytes
// would make the root's weight wrap; the comparisons before that are unaffected).
constexpr int32_t WrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// One entry of an explicit depth-first walk over the tree.
struct WalkItem {
  uint16_t node;
  uint16_t depth;
  uint64_t path;  // bits from the root, the last step in bit 0
};

// Puts both children of `node`, the node of `item`, on a walk's stack, Child0 on top so that
// it is walked first, each one level deeper with its step added to the path.
constexpr void PushChildren(WalkItem* stack, int& top, const CodeNode& node,
                            const WalkItem& item) {
  const auto depth = static_cast<uint16_t>(item.depth + 1);
  stack[top++] = {node.Child1, depth, (item.path << 1) | 1u};
  stack[top++] = {node.Child0, depth, item.path << 1};
}

// The 2n nodes of an empty tree of n leaves.
constexpr void ClearNodes(CodeNode* nodes, uint16_t n) {
  const size_t nodeCount = 2u * n;
  for (size_t k = 0; k < nodeCount; ++k) {
    CodeNode& node = nodes[k];
    node.Child0 = kNoNode;
    node.Child1 = kNoNode;
    node.Weight = 0;
    node.Symbol = k < n ? static_cast<uint16_t>(k) : 0;
  }
}

// Sorts list[l..r] (node indices) by Weight: the partition-exchange sort with the middle
// element as pivot, whose unstable order is part of the format.
template <bool kDescending>
constexpr void SortByWeight(const CodeNode* nodes, uint16_t* list, int l, int r) {
  // Recursion on the left part, a loop on the right part: the same order of partitions as
  // two recursive calls, with the stack depth bounded by the left parts only.
  for (;;) {
    int i = l;
    int j = r;
    const int32_t x = nodes[list[(l + r) / 2]].Weight;
    do {
      if constexpr (kDescending) {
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
    if (l < j) SortByWeight<kDescending>(nodes, list, l, j);
    if (i >= r) return;
    l = i;
  }
}

// SortByWeight<true> on keys[l..r] instead of a list of nodes, each key a weight times
// 65536 plus its node (weights of 32 bits, as frequencies are): the weights are read in a
// row, not through the nodes, and the node moves with its weight. A weight above (below)
// the pivot's makes a key above (below) every key of the pivot's weight, so every comparison
// has the outcome it has on the weights, and the order left is the very same.
//
// With kZerosUnsorted (no weight below 0) the order among the weights of 0 is left as it
// falls: the part right of a pivot of 0 holds only zeros and is not sorted. The other
// entries end exactly where the full sort puts them, since sorting a part of zeros moves
// nothing else; a caller that never reads the zeros' order loses nothing.
template <bool kZerosUnsorted = false>
constexpr void SortKeyedDescending(int64_t* keys, int l, int r) {
  for (;;) {
    int i = l;
    int j = r;
    const int64_t lowest = keys[(l + r) / 2] & ~int64_t{0xFFFF};  // of the pivot's weight
    const int64_t highest = lowest | 0xFFFF;
    do {
      while (keys[i] > highest) ++i;
      while (keys[j] < lowest) --j;
      if (i <= j) {
        std::swap(keys[i], keys[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) SortKeyedDescending<kZerosUnsorted>(keys, l, j);
    if (i >= r) return;
    if (kZerosUnsorted && lowest == 0) return;  // keys[i..r] are all of weight 0
    l = i;
  }
}

constexpr int64_t SortKey(int32_t weight, uint16_t node) { return int64_t{weight} * 65536 + node; }
constexpr uint16_t NodeOfKey(int64_t key) { return static_cast<uint16_t>(key & 0xFFFF); }

// SortByWeight<false> over leaves whose weights are 16-bit code lengths, on a list that
// holds each entry's weight beside its node: entry = weight << 16 | node. Every comparison
// of the plain sort (a weight against the pivot's) is one comparison of whole entries here,
// and every exchange the same exchange, so the order it leaves is the very same; it only
// saves the load of each node's weight, which made the sort the dearest step of a block.
// The order among the lengths of 0 is left as it falls: the part left of a pivot of 0 holds
// only zeros and is not sorted, which moves nothing else; no caller reads the zeros' order.
constexpr void SortPackedAscending(uint32_t* list, int l, int r) {
  for (;;) {
    int i = l;
    int j = r;
    const uint32_t x = list[(l + r) / 2] >> 16;
    const uint32_t below = x << 16;              // an entry < below has a weight < x
    const uint32_t above = (x << 16) | 0xFFFFu;  // an entry > above has a weight > x
    do {
      while (list[i] < below) ++i;
      while (list[j] > above) --j;
      if (i <= j) {
        std::swap(list[i], list[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j && x != 0) SortPackedAscending(list, l, j);
    if (i >= r) return;
    l = i;
  }
}

// The first position in list[from..to-1] whose weight passes `after`, or `to`. The entries
// are in weight order and `after` holds for a tail of them, so a binary search finds it.
template <typename After>
constexpr int FirstPlace(const CodeNode* nodes, const uint16_t* list, int from, int to,
                         After after) {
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

// Puts node m at list[to], the entries from there to list[last-1] moving up by one.
constexpr void InsertAt(uint16_t* list, int to, int last, uint16_t m) {
  std::copy_backward(list + to, list + last, list + last + 1);
  list[to] = m;
}

// The tree of n frequencies on cleared nodes (node n is the first free one); leaves the
// Huffman lengths in lengths[0..n-1] and returns the root. With fewer than two non-zero
// frequencies no code can be built: the root is the one leaf (or 0) and every length is 0.
constexpr uint16_t LengthsFromFrequencies(CodeNode* nodes, uint16_t n, const int32_t* frequencies,
                                          uint16_t& nextNode, uint16_t* lengths) {
  // Only the entries of weight above 0 are joined: with no weight below 0 the order the
  // zeros are left in (at the end) does not matter, and the sort need not make it.
  uint16_t list[297 * 2];
  {
    int64_t keys[297];
    bool negative = false;
    for (uint16_t k = 0; k < n; ++k) {
      nodes[k].Weight = frequencies[k];
      keys[k] = SortKey(frequencies[k], k);
      negative = negative || frequencies[k] < 0;
    }
    if (negative) {
      SortKeyedDescending(keys, 0, n - 1);
    } else {
      SortKeyedDescending<true>(keys, 0, n - 1);
    }
    for (uint16_t k = 0; k < n; ++k) list[k] = NodeOfKey(keys[k]);
  }

  int last = n - 1;
  while (last >= 0 && nodes[list[last]].Weight == 0) --last;
  if (last < 1) {
    std::fill(lengths, lengths + n, uint16_t{0});
    return last == 0 ? list[0] : 0;
  }
  for (;;) {
    const uint16_t m = nextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = WrappingSum(nodes[list[last - 1]].Weight, nodes[list[last]].Weight);
    --last;
    // The new node goes behind every entry at least as heavy: where moving it forward one
    // exchange at a time, while it is heavier than the entry before it, would stop.
    const int to =
        FirstPlace(nodes, list, 0, last, [w = nodes[m].Weight](int32_t v) { return v < w; });
    InsertAt(list, to, last, m);
    if (last == 0) break;
  }
  const auto root = static_cast<uint16_t>(nextNode - 1);

  // Depths from the root become the weights, then the lengths. Every node is made after
  // both its children, so going down the made nodes from the root, each parent's depth is
  // known before its children get theirs: no walk and no stack. A leaf outside the tree
  // keeps its weight, 0.
  nodes[root].Weight = 0;
  for (uint16_t m = root; m >= n; --m) {
    const int32_t depth = nodes[m].Weight + 1;
    nodes[nodes[m].Child0].Weight = depth;
    nodes[nodes[m].Child1].Weight = depth;
  }
  for (uint16_t i = 0; i < n; ++i) lengths[i] = static_cast<uint16_t>(nodes[i].Weight);
  return root;
}

// The shortest non-zero length of lengths[0..n-1] (0 when none is).
constexpr uint16_t ShortestLength(const uint16_t* lengths, uint16_t n) {
  uint16_t shortest = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (lengths[i] != 0 && (shortest == 0 || lengths[i] < shortest)) shortest = lengths[i];
  }
  return shortest;
}

// The longest length for which TreeFromRuns keeps a run per length: far beyond any code an
// encoder makes, so only a damaged description takes the list the slow way.
inline constexpr int32_t kRunsLongest = 64;

// TreeFromLengths's joining loop on list[first..last] (sorted, weights 1..kRunsLongest), with
// the list held as one run per weight, each a stack whose top is the run's last entry. The
// list's last entry is the top of the highest run that is not empty, and the place behind
// every entry of at most a node's weight is the top of that weight's run: taking the last
// two entries and putting the new node in its place is then a pop, a pop and a push, and
// leaves the same list, run by run, as the moves of the slow way.
// The entries come as the sort leaves them, each (length << 16) | node: the list of nodes is
// only their low halves, so no copy of it is made (the tree building is the deepest point
// of a small run's stack, and each page of it a fault).
constexpr uint16_t TreeFromRuns(CodeNode* nodes, uint16_t n, const uint32_t* packed, int first,
                                int last, uint16_t& nextNode, uint16_t& height) {
  // A new node is one shorter than an entry: weights stay above 1 - n.
  constexpr int kOffset = 297;
  constexpr int kRuns = kOffset + kRunsLongest + 1;
  constexpr int16_t kEmpty = -1;
  int16_t top[kRuns];
  // The entry under each node in its run; once the tree is made, each node's depth.
  int16_t below[297 * 2];
  std::fill(top, top + kRuns, kEmpty);
  // The helpers inlined by force: a compiler that leaves them calls (a sanitizing build)
  // doubles the cost of the loop.
  const auto push = [&](uint16_t node) __attribute__((always_inline)) {
    const int run = nodes[node].Weight + kOffset;
    below[node] = top[run];
    top[run] = static_cast<int16_t>(node);
    return run;
  };
  int highest = 0;
  for (int k = first; k <= last; ++k) {
    highest = push(static_cast<uint16_t>(packed[k]));
  }
  const auto pop = [&]() __attribute__((always_inline)) {
    while (top[highest] == kEmpty) --highest;
    const auto node = static_cast<uint16_t>(top[highest]);
    top[highest] = below[node];
    return node;
  };
  (void)n;
  const uint16_t made = nextNode;
  for (int entries = last - first + 1; entries > 1; --entries) {
    const uint16_t child1 = pop();
    const uint16_t child0 = pop();
    const uint16_t m = nextNode++;
    nodes[m].Child0 = child0;
    nodes[m].Child1 = child1;
    nodes[m].Weight = WrappingSum(nodes[child0].Weight, -1);
    highest = std::max(highest, push(m));
  }
  const auto root = static_cast<uint16_t>(nextNode - 1);
  // The depths from the root, going down the made nodes: each is made after both its
  // children, so its own depth is known before theirs (no walk, and no array more).
  below[root] = 0;
  int16_t deepest = 0;
  for (int m = root; m >= made; --m) {
    const auto depth = static_cast<int16_t>(below[m] + 1);
    below[nodes[m].Child0] = depth;
    below[nodes[m].Child1] = depth;
    deepest = std::max(deepest, depth);
  }
  height = static_cast<uint16_t>(deepest);
  return root;
}

// TreeFromLengths's joining loop for lengths beyond kRunsLongest (only a damaged description
// has them), on the sorted entries packed[first..last]. A function of its own, never inlined,
// so that its list and depths do not add to the frame every tree is built in.
[[gnu::noinline]] constexpr uint16_t TreeFromLongLengths(CodeNode* nodes, const uint32_t* packed,
                                                         int first, int last, uint16_t& nextNode,
                                                         uint16_t& height) {
  uint16_t list[297];
  for (int i = first; i <= last; ++i) list[i] = static_cast<uint16_t>(packed[i]);
  uint16_t depth[297 * 2] = {};
  for (;;) {
    const uint16_t m = nextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = WrappingSum(nodes[list[last - 1]].Weight, -1);
    depth[m] = static_cast<uint16_t>(std::max(depth[list[last - 1]], depth[list[last]]) + 1);
    --last;
    // Behind every entry of at most its length (see LengthsFromFrequencies).
    const int to =
        FirstPlace(nodes, list, first, last, [w = nodes[m].Weight](int32_t v) { return v > w; });
    InsertAt(list, to, last, m);
    if (last == first) break;
  }
  const auto root = static_cast<uint16_t>(nextNode - 1);
  height = depth[root];
  return root;
}

// The tree of lengths[0..n-1] over nodes whose first n are leaves (Child0 None, Symbol its
// number); every node from n on that it uses it writes whole but for Symbol, which no walk
// reads in an inner node. Returns the root and leaves in `height` the longest walk from it
// to a leaf. Fewer than two codes give a tree of one leaf (or of leaf 0).
// `shortest` gets the shortest non-zero length (0 when none is), which the sorted list
// gives for nothing.
constexpr uint16_t TreeFromLengths(CodeNode* nodes, uint16_t n, const uint16_t* lengths,
                                   uint16_t& nextNode, uint16_t& height, uint16_t& shortest) {
  // A list of its own rather than the lengths' storage: the lengths stay readable afterwards.
  // Lengths of 0 are not joined, so the order they are left in at the front does not matter.
  uint32_t packed[297];
  for (uint16_t i = 0; i < n; ++i) {
    nodes[i].Weight = lengths[i];
    packed[i] = (static_cast<uint32_t>(lengths[i]) << 16) | i;
  }
  SortPackedAscending(packed, 0, n - 1);

  height = 0;
  int first = 0;
  while (first < n && packed[first] < (1u << 16)) ++first;  // length 0
  shortest = first < n ? static_cast<uint16_t>(packed[first] >> 16) : 0;
  const int last = n - 1;
  if (first >= last) return first < n ? static_cast<uint16_t>(packed[first]) : 0;
  if ((packed[last] >> 16) <= static_cast<uint32_t>(kRunsLongest)) {
    return TreeFromRuns(nodes, n, packed, first, last, nextNode, height);
  }
  return TreeFromLongLengths(nodes, packed, first, last, nextNode, height);
}

constexpr uint16_t TreeFromLengths(CodeNode* nodes, uint16_t n, const uint16_t* lengths,
                                   uint16_t& nextNode, uint16_t& height) {
  uint16_t shortest = 0;
  return TreeFromLengths(nodes, n, lengths, nextNode, height, shortest);
}

// The bit string of every leaf below `root` that is a symbol (a node below n), as
// SymbolCode holds it: whole bytes first, most significant first, the tail right-aligned in
// the next byte. Symbols that no leaf reaches keep their entries. Returns false, with only
// part of `codes` written, at the first inner node on a path of kMaxCodeBits bits: a leaf
// below it could not be held.
constexpr bool FillSymbolCodes(const CodeNode* nodes, uint16_t root, uint16_t n,
                               SymbolCode* codes) {
  // Below the entry being walked the stack holds at most one pending child per depth above
  // it, and children are pushed only from depths below kMaxCodeBits: kMaxCodeBits + 2
  // entries are enough, and the frame stays within one page.
  WalkItem stack[kMaxCodeBits + 2];
  int top = 0;
  stack[top++] = {root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (!IsLeaf(node)) {
      if (item.depth >= kMaxCodeBits) return false;
      PushChildren(stack, top, node, item);
      continue;
    }
    if (item.node >= n) continue;
    // A leaf lies at most one step below an inner node shallower than kMaxCodeBits; said
    // here too, so that the compiler sees the bytes written stay within Bits.
    if (item.depth > kMaxCodeBits) return false;
    SymbolCode& entry = codes[item.node];
    entry = SymbolCode{};
    entry.FullBytes = static_cast<uint8_t>(item.depth / 8);
    entry.TailBits = static_cast<uint8_t>(item.depth % 8);
    for (unsigned b = 0; b < entry.FullBytes; ++b) {
      const unsigned shift = item.depth - 8u * (b + 1);
      entry.Bits[b] = static_cast<uint8_t>(item.path >> shift);
    }
    if (entry.TailBits != 0) {
      entry.Bits[entry.FullBytes] = static_cast<uint8_t>(item.path & ((1u << entry.TailBits) - 1u));
    }
  }
  return true;
}

// The decoder's first-level table (256 entries) and look-ahead table (1 << kPeekBits
// entries) of the tree below `root`, whose shortest length is fastBits; returns the number
// of bits the first-level table resolves.
constexpr uint16_t BuildFastTables(const CodeNode* nodes, uint16_t root, uint16_t fastBits,
                                   uint16_t* fastTable, uint32_t* peekTable) {
  // The shallowest leaf bounds the bits the table may consume: a leaf above the table's
  // depth would be passed by.
  unsigned shallowest = kMaxCodeBits;
  {
    WalkItem stack[297 * 2];
    int top = 0;
    stack[top++] = {root, 0, 0};
    while (top > 0) {
      const WalkItem item = stack[--top];
      const CodeNode& node = nodes[item.node];
      if (IsLeaf(node)) {
        shallowest = std::min<unsigned>(shallowest, item.depth);
      } else if (item.depth + 1u < shallowest) {
        PushChildren(stack, top, node, item);
      }
    }
  }
  unsigned w = fastBits;
  while (w > shallowest) --w;
  if (w > 8) w = 8;  // never reached for a full tree of at most 297 leaves

  // Both tables by one walk over the top of the tree each: entry v is the node that the
  // bits of v lead to, and a leaf met above the table's depth fills the whole range of
  // entries that begin with its bits.
  std::fill(fastTable, fastTable + 256, uint16_t{0});
  WalkItem stack[kPeekBits + 2];
  int top = 0;
  stack[top++] = {root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (item.depth == w || IsLeaf(node)) {
      const unsigned spare = w - item.depth;
      std::fill_n(fastTable + (item.path << spare), size_t{1} << spare, item.node);
    } else {
      PushChildren(stack, top, node, item);
    }
  }

  top = 0;
  stack[top++] = {root, 0, 0};
  while (top > 0) {
    const WalkItem item = stack[--top];
    const CodeNode& node = nodes[item.node];
    if (item.depth == kPeekBits || IsLeaf(node)) {
      const unsigned spare = kPeekBits - item.depth;
      std::fill_n(peekTable + (item.path << spare), size_t{1} << spare,
                  (static_cast<uint32_t>(item.node) << 8) | item.depth);
    } else {
      PushChildren(stack, top, node, item);
    }
  }
  return static_cast<uint16_t>(w);
}

}  // namespace kavsol::code_building
