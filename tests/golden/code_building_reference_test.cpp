// The code building of the Huffman codes against the plain procedures it speeds up: on many
// frequency and length sets (equal weights, zeros, huge counts, hostile lengths) the trees,
// the lengths and the decoder's first-level tables must be the very same, since every bit
// string and every decoded symbol follows from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "entropy/huffman_code.h"
#include "split_mix_random.h"

namespace kavsol {
namespace {

using Random = test::SplitMixRandom;

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The joins exactly as written: the new node is moved towards the front one exchange at a
// time. Leaves the lengths in the code's CodeLengths like the program's version.
void ReferenceLengths(HuffmanCode& code, const int32_t* frequencies) {
  const uint16_t n = code.SymbolCount;
  ResetCode(code, n);
  CodeNode* nodes = code.Nodes.data();
  std::vector<uint16_t> list(n);
  for (uint16_t k = 0; k < n; ++k) {
    nodes[k].Weight = frequencies[k];
    list[k] = k;
  }
  SortByWeight(code, list.data(), 0, n - 1, true);
  int last = n - 1;
  while (last >= 0 && nodes[list[last]].Weight == 0) --last;
  ASSERT_GE(last, 1);
  for (;;) {
    for (int k = last; k >= 1; --k) {
      if (nodes[list[k]].Weight > nodes[list[k - 1]].Weight) {
        std::swap(list[k], list[k - 1]);
      } else {
        break;
      }
    }
    const uint16_t m = code.NextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = Wrap(int64_t{nodes[list[last - 1]].Weight} + nodes[list[last]].Weight);
    --last;
    list[last] = m;
    if (last == 0) break;
  }
  code.Root = static_cast<uint16_t>(code.NextNode - 1);
  std::vector<std::pair<uint16_t, uint16_t>> stack = {{code.Root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (nodes[node].Child0 == kNoNode) {
      if (node < n) code.CodeLengths[node] = depth;
    } else {
      stack.push_back({nodes[node].Child0, static_cast<uint16_t>(depth + 1)});
      stack.push_back({nodes[node].Child1, static_cast<uint16_t>(depth + 1)});
    }
  }
}

void ReferenceTree(HuffmanCode& code) {
  const uint16_t n = code.SymbolCount;
  ResetCode(code, n);
  CodeNode* nodes = code.Nodes.data();
  std::vector<uint16_t> list(n);
  for (uint16_t i = 0; i < n; ++i) {
    nodes[i].Weight = code.CodeLengths[i];
    list[i] = i;
  }
  SortByWeight(code, list.data(), 0, n - 1, false);
  int first = 0;
  while (first < n && nodes[list[first]].Weight == 0) ++first;
  int last = n - 1;
  ASSERT_LT(first, last);
  for (;;) {
    for (int k = last; k >= first + 1; --k) {
      if (nodes[list[k]].Weight < nodes[list[k - 1]].Weight) {
        std::swap(list[k], list[k - 1]);
      } else {
        break;
      }
    }
    const uint16_t m = code.NextNode++;
    nodes[m].Child0 = list[last - 1];
    nodes[m].Child1 = list[last];
    nodes[m].Weight = nodes[list[last - 1]].Weight - 1;
    --last;
    list[last] = m;
    if (last == first) break;
  }
  code.Root = static_cast<uint16_t>(code.NextNode - 1);
}

// The tree as the walks see it: root, and both children of every node.
std::vector<uint16_t> Shape(const HuffmanCode& code) {
  std::vector<uint16_t> shape = {code.Root, code.NextNode};
  for (uint16_t k = 0; k < code.NextNode; ++k) {
    shape.push_back(code.Nodes[k].Child0);
    shape.push_back(code.Nodes[k].Child1);
  }
  return shape;
}

// Frequencies of one of several kinds: all equal, few distinct small values, skewed,
// sparse with many zeros, near the 32-bit limit so that sums wrap.
std::vector<int32_t> Frequencies(Random& random, uint16_t n) {
  std::vector<int32_t> f(n, 0);
  const uint32_t kind = random.Below(6);
  for (uint16_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: f[i] = 1; break;
      case 1: f[i] = static_cast<int32_t>(random.Below(4)); break;
      case 2: f[i] = static_cast<int32_t>(1u << random.Below(20)); break;
      case 3: f[i] = random.Below(5) == 0 ? static_cast<int32_t>(1 + random.Below(1000)) : 0; break;
      case 4: f[i] = static_cast<int32_t>(random.Below(0x7FFFFFFF)); break;
      default: f[i] = static_cast<int32_t>(random.Below(100000)); break;
    }
  }
  int used = 0;
  for (int32_t v : f) used += v != 0 ? 1 : 0;
  if (used < 2) f[0] = f[1] = 1;  // a code needs two symbols in use
  return f;
}

TEST(CodeBuilding, LengthsFromFrequenciesMakesTheTreeOfThePlainProcedure) {
  Random random(297);
  for (int round = 0; round < 3000; ++round) {
    const uint16_t n = round % 3 == 0 ? 297 : round % 3 == 1 ? 18 : 256;
    const std::vector<int32_t> f = Frequencies(random, n);
    HuffmanCode mine;
    ResetCode(mine, n);
    LengthsFromFrequencies(mine, f.data());
    const std::vector<uint16_t> lengths(mine.CodeLengths.begin(), mine.CodeLengths.begin() + n);
    HuffmanCode plain;
    ResetCode(plain, n);
    ReferenceLengths(plain, f.data());
    ASSERT_EQ(Shape(mine), Shape(plain)) << "round " << round;
    ASSERT_EQ(lengths,
              std::vector<uint16_t>(plain.CodeLengths.begin(), plain.CodeLengths.begin() + n));
  }
}

TEST(CodeBuilding, TreeFromLengthsMakesTheTreeOfThePlainProcedure) {
  Random random(18);
  for (int round = 0; round < 3000; ++round) {
    const uint16_t n = round % 3 == 0 ? 297 : round % 3 == 1 ? 18 : 256;
    std::vector<uint16_t> lengths(n, 0);
    if (round % 2 == 0) {
      // Lengths of a real code.
      const std::vector<int32_t> f = Frequencies(random, n);
      HuffmanCode code;
      ResetCode(code, n);
      LengthsFromFrequencies(code, f.data());
      lengths.assign(code.CodeLengths.begin(), code.CodeLengths.begin() + n);
    } else {
      // Any lengths a description may carry: gaps, equal runs, over- and underfull sets.
      const uint32_t top = 1 + random.Below(48);
      for (uint16_t& length : lengths) {
        length = random.Below(3) == 0 ? 0 : static_cast<uint16_t>(1 + random.Below(top));
      }
      lengths[0] = lengths[0] == 0 ? 1 : lengths[0];
      lengths[n - 1] = lengths[n - 1] == 0 ? 2 : lengths[n - 1];
    }
    HuffmanCode mine;
    std::copy(lengths.begin(), lengths.end(), mine.CodeLengths.begin());
    ResetCode(mine, n);
    TreeFromLengths(mine);
    HuffmanCode plain;
    std::copy(lengths.begin(), lengths.end(), plain.CodeLengths.begin());
    ResetCode(plain, n);
    ReferenceTree(plain);
    ASSERT_EQ(Shape(mine), Shape(plain)) << "round " << round;
  }
}

// The decoder's tables as the plain walk from the root fills them entry by entry.
void ExpectTablesOfTheWalk(const HuffmanCode& code, int round) {
  const CodeNode* nodes = code.Nodes.data();
  const auto leaf = [&](uint16_t node) { return nodes[node].Child0 == kNoNode; };
  for (unsigned v = 0; v < (1u << code.FastBits); ++v) {
    uint16_t node = code.Root;
    for (unsigned bit = code.FastBits; bit-- > 0;) {
      node = ((v >> bit) & 1u) != 0 ? nodes[node].Child1 : nodes[node].Child0;
    }
    ASSERT_EQ(code.FastTable[v], node) << "round " << round << ", entry " << v;
  }
  for (unsigned v = 0; v < (1u << kPeekBits); ++v) {
    uint16_t node = code.Root;
    unsigned depth = 0;
    while (depth < kPeekBits && !leaf(node)) {
      node = ((v >> (kPeekBits - 1 - depth)) & 1u) != 0 ? nodes[node].Child1 : nodes[node].Child0;
      ++depth;
    }
    ASSERT_EQ(code.PeekTable[v], (static_cast<uint32_t>(node) << 8) | depth)
        << "round " << round << ", entry " << v;
  }
}

TEST(CodeBuilding, TheFirstLevelTablesHoldWhatTheWalkFromTheRootMeets) {
  Random random(256);
  for (int round = 0; round < 600; ++round) {
    const uint16_t n = round % 3 == 0 ? 297 : round % 3 == 1 ? 18 : 256;
    HuffmanCode code;
    ResetCode(code, n);
    if (round % 2 == 0) {
      LengthsFromFrequencies(code, Frequencies(random, n).data());
    } else {
      // Lengths a hostile description may carry (see above).
      const uint32_t top = 1 + random.Below(48);
      for (uint16_t i = 0; i < n; ++i) {
        code.CodeLengths[i] =
            random.Below(3) == 0 ? 0 : static_cast<uint16_t>(1 + random.Below(top));
      }
      code.CodeLengths[0] = code.CodeLengths[0] == 0 ? 1 : code.CodeLengths[0];
      code.CodeLengths[n - 1] = code.CodeLengths[n - 1] == 0 ? 2 : code.CodeLengths[n - 1];
    }
    TreeFromLengths(code);
    BuildFastTable(code);
    ExpectTablesOfTheWalk(code, round);
  }
}

// The longest walk from the root to a leaf.
uint16_t WalkedHeight(const HuffmanCode& code) {
  uint16_t height = 0;
  std::vector<std::pair<uint16_t, uint16_t>> stack = {{code.Root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    height = std::max(height, depth);
    if (code.Nodes[node].Child0 != kNoNode) {
      stack.push_back({code.Nodes[node].Child0, static_cast<uint16_t>(depth + 1)});
      stack.push_back({code.Nodes[node].Child1, static_cast<uint16_t>(depth + 1)});
    }
  }
  return height;
}

// One code built again and again from new lengths, as a decoder builds each block's codes,
// without clearing its nodes in between: every tree must be the plain procedure's on fresh
// nodes, and the height it reports the longest walk in it. Among the sets: one code only
// (a tree of one leaf), two, a chain down to 48 bits and beyond, and lengths of 64 and more,
// which take the slow way.
TEST(CodeBuilding, ACodeBuiltAgainFromNewLengthsIsTheTreeOfFreshNodes) {
  Random random(48);
  for (const uint16_t n : {uint16_t{297}, uint16_t{18}, uint16_t{256}}) {
    HuffmanCode reused;
    ResetCode(reused, n);
    for (int round = 0; round < 400; ++round) {
      std::vector<uint16_t> lengths(n, 0);
      switch (round % 5) {
        case 0:
          lengths[random.Below(n)] = static_cast<uint16_t>(1 + random.Below(9));  // one code
          break;
        case 1:
          lengths[0] = 1;
          lengths[n - 1] = static_cast<uint16_t>(1 + random.Below(48));
          break;
        case 2:
          for (uint16_t s = 0; s < n && s < 60; ++s) lengths[s] = static_cast<uint16_t>(s + 1);
          break;
        case 3:
          for (uint16_t& l : lengths) {
            l = random.Below(2) == 0 ? 0 : static_cast<uint16_t>(60 + random.Below(20));
          }
          lengths[0] = 61;
          lengths[1] = 62;
          break;
        default:
          for (uint16_t& l : lengths) {
            l = random.Below(3) == 0 ? 0 : static_cast<uint16_t>(1 + random.Below(48));
          }
          break;
      }
      std::copy(lengths.begin(), lengths.end(), reused.CodeLengths.begin());
      TreeFromLengths(reused);
      HuffmanCode fresh;
      std::copy(lengths.begin(), lengths.end(), fresh.CodeLengths.begin());
      ResetCode(fresh, n);
      const auto coded = [](uint16_t l) { return l != 0; };
      if (std::count_if(lengths.begin(), lengths.end(), coded) >= 2) {
        ReferenceTree(fresh);
        ASSERT_EQ(Shape(reused), Shape(fresh)) << "n " << n << ", round " << round;
      } else {
        // One code: the tree is that leaf.
        const auto only = std::find_if(lengths.begin(), lengths.end(), coded) - lengths.begin();
        ASSERT_EQ(reused.Root, static_cast<uint16_t>(only));
      }
      ASSERT_EQ(reused.Height, WalkedHeight(reused)) << "n " << n << ", round " << round;
      ASSERT_TRUE(std::equal(lengths.begin(), lengths.end(), reused.CodeLengths.begin()));
    }
  }
}

}  // namespace
}  // namespace kavsol
