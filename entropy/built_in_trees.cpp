// The built-in trees (see built_in_trees.h).
//
// A block's code is built from its lengths, and for a code with every symbol in use that is
// a sort of all of them, a join per symbol and a walk of the whole tree: for the run-byte
// code's 256 symbols as much work as the rest of a small file's block set-up. Small files
// and blocks with few runs describe that code by a built-in set or by the lengths every
// stream starts with (all 8), and those trees are always the same; so they are made here by
// the very steps TreeFromLengths and FillSymbolCodes run, when the program is compiled, and
// a code whose lengths are one of them takes the finished tree.
#include "entropy/built_in_trees.h"

#include <algorithm>
#include <array>

#include "entropy/code_building.h"
#include "entropy/decode_table.h"
#include "entropy/fixed_length_sets.h"

namespace kavsol {

namespace {

constexpr uint16_t kRunByteSymbols = 256;

template <uint16_t N>
struct TreeImage {
  std::array<uint16_t, N> lengths{};
  std::array<CodeNode, 2 * N> nodes{};
  uint16_t root = 0;
  uint16_t nextNode = 0;
  uint16_t height = 0;
  uint16_t shortest = 0;
  std::array<SymbolCode, N> codes{};
  bool complete = false;  // every symbol has a length and its bit string fits its entry
};

template <uint16_t N>
constexpr TreeImage<N> MakeTreeImage(const LengthSet& set) {
  TreeImage<N> image;
  std::copy(set.begin(), set.begin() + N, image.lengths.begin());
  code_building::ClearNodes(image.nodes.data(), N);
  image.nextNode = N;
  image.root = code_building::TreeFromLengths(image.nodes.data(), N, image.lengths.data(),
                                              image.nextNode, image.height, image.shortest);
  const bool fits =
      code_building::FillSymbolCodes(image.nodes.data(), image.root, N, image.codes.data());
  image.complete = fits && std::none_of(image.lengths.begin(), image.lengths.end(),
                                        [](uint16_t length) { return length == 0; });
  return image;
}

constexpr LengthSet AllOfLength(uint16_t length) {
  LengthSet set{};
  set.fill(length);
  return set;
}

// Set 19 (two short codes, the rest of 10 bits), which a block with runs of one or two
// bytes takes, and 8 bits each: set 21, and the lengths a stream's first block finds as the
// previous ones.
constexpr TreeImage<kRunByteSymbols> kSetNineteen = MakeTreeImage<kRunByteSymbols>(kFixedSets[19]);
constexpr TreeImage<kRunByteSymbols> kAllEight = MakeTreeImage<kRunByteSymbols>(AllOfLength(8));
static_assert(kSetNineteen.complete && kAllEight.complete);

// Their decode tables, one entry per value of `height` bits: a decoder that reads a small
// file's run bytes through a table that wide would fill 1,024 entries for set 19 otherwise.
template <size_t kEntries, uint16_t N>
constexpr std::array<uint32_t, kEntries> MakeDecodeEntries(const TreeImage<N>& image) {
  static_assert(kEntries > 1 && (kEntries & (kEntries - 1)) == 0);
  std::array<uint32_t, kEntries> entries{};
  FillDecodeTable(image.nodes.data(), image.root, image.height, entries.data());
  return entries;
}
constexpr auto kSetNineteenEntries =
    MakeDecodeEntries<size_t{1} << kSetNineteen.height>(kSetNineteen);
constexpr auto kAllEightEntries = MakeDecodeEntries<size_t{1} << kAllEight.height>(kAllEight);
// As high as the tree is, the table resolves every code in one look-up.
static_assert(std::all_of(kSetNineteenEntries.begin(), kSetNineteenEntries.end(),
                          [](uint32_t entry) { return (entry & DecodeTable::kLeaf) != 0; }));
static_assert(std::all_of(kAllEightEntries.begin(), kAllEightEntries.end(),
                          [](uint32_t entry) { return (entry & DecodeTable::kLeaf) != 0; }));

template <uint16_t N>
constexpr BuiltInTree Describe(const TreeImage<N>& image, const uint32_t* decodeEntries) {
  return BuiltInTree{N,          image.lengths.data(), image.nodes.data(), image.root,
                     image.nextNode, image.height, image.shortest,    image.codes.data(),
                     decodeEntries};
}

constexpr std::array<BuiltInTree, 2> kTrees = {
    Describe(kSetNineteen, kSetNineteenEntries.data()),
    Describe(kAllEight, kAllEightEntries.data())};

}  // namespace

const BuiltInTree* FindBuiltInTree(uint16_t n, const uint16_t* lengths) {
  if (n != kRunByteSymbols) return nullptr;
  for (const BuiltInTree& tree : kTrees) {
    if (std::equal(lengths, lengths + n, tree.lengths)) return &tree;
  }
  return nullptr;
}

void TakeBuiltInTree(const BuiltInTree& tree, HuffmanCode& code) {
  const uint16_t n = tree.symbolCount;
  CodeNode* nodes = code.Nodes.data();
  // What TreeFromLengths writes: the leaves' weights (their lengths), and the inner nodes it
  // makes but for Symbol, which no walk reads there.
  for (uint16_t i = 0; i < n; ++i) nodes[i].Weight = tree.lengths[i];
  for (uint16_t m = n; m < tree.nextNode; ++m) {
    nodes[m].Child0 = tree.nodes[m].Child0;
    nodes[m].Child1 = tree.nodes[m].Child1;
    nodes[m].Weight = tree.nodes[m].Weight;
  }
  code.Root = tree.root;
  code.NextNode = tree.nextNode;
  code.Height = tree.height;
  code.FastBits = tree.shortest;
}

void TakeBuiltInCodes(const BuiltInTree& tree, HuffmanCode& code) {
  std::copy(tree.codes, tree.codes + tree.symbolCount, code.Codes.begin());
}

}  // namespace kavsol
