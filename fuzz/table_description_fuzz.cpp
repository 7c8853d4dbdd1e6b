// Fuzz target: table descriptions read from arbitrary bits, and the codes built from them.
//
// The first byte picks the code (bits 0-1: 297, 18, 256 or 297 symbols), blocks of 7 bytes
// instead of one large block (bit 2, so that reads cross refills), the first-level table for
// every code (bit 3; the 297-symbol code always has it), and previous lengths taken from the
// next bytes (bit 4) instead of the fresh ones. Then up to eight descriptions are read in turn
// (the later ones may be differences to the earlier), each followed by a few symbols decoded
// with its code. A description that is accepted must give a full tree over exactly its
// coded symbols, a first-level table of at most 8 bits, and only coded symbols.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/input_stream.h"
#include "core/memory_source.h"
#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "fuzz/library_fuzz.h"

namespace {

using kavsol::CodeNode;
using kavsol::HuffmanCode;

// Walks the tree from the root: every inner node has two children, every node is reached
// once, and the leaves are exactly the symbols with a length.
void CheckTree(const HuffmanCode& code, const std::array<uint16_t, 297>& lengths) {
  const uint16_t n = code.SymbolCount;
  std::vector<bool> seen(2u * n, false);
  std::vector<uint16_t> pending = {code.Root};
  unsigned leaves = 0;
  while (!pending.empty()) {
    const uint16_t node = pending.back();
    pending.pop_back();
    KAVSOL_FUZZ_CHECK(node < 2u * n, "node index out of the store");
    KAVSOL_FUZZ_CHECK(!seen[node], "a node reached twice");
    seen[node] = true;
    const CodeNode& here = code.Nodes[node];
    if (here.Child0 == kavsol::kNoNode) {
      KAVSOL_FUZZ_CHECK(here.Child1 == kavsol::kNoNode, "a node with one child");
      KAVSOL_FUZZ_CHECK(node < n && lengths[node] != 0, "a leaf of a symbol without a code");
      ++leaves;
      continue;
    }
    KAVSOL_FUZZ_CHECK(here.Child1 != kavsol::kNoNode, "a node with one child");
    pending.push_back(here.Child0);
    pending.push_back(here.Child1);
  }
  unsigned coded = 0;
  for (uint16_t i = 0; i < n; ++i) coded += lengths[i] != 0 ? 1u : 0u;
  KAVSOL_FUZZ_CHECK(leaves == coded, "coded symbols missing from the tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  static const uint16_t kSizes[] = {297, 18, 256, 297};
  const uint16_t n = kSizes[control & 3];
  const bool smallBlocks = (control & 4) != 0;
  const bool fastTable = n == 297 || (control & 8) != 0;
  const bool seedPrevious = (control & 16) != 0;
  size_t at = 1;

  HuffmanCode code;
  kavsol::ResetCode(code, n);
  if (seedPrevious) {
    for (uint16_t i = 0; i < n && at < size; ++i) code.PreviousLengths[i] = data[at++] % 17;
  }
  kavsol::MemorySource source(data + at, size - at);
  kavsol::InputStream in;
  kavsol::AttachInput(in, source, smallBlocks ? 7 : kavsol::kLargestStreamBuffer, false);
  kavsol::Refill(in);

  for (int description = 0; description < 8 && !kavsol::AtEnd(in); ++description) {
    kavsol::ResetCode(code, n);
    if (!kavsol::ReadTableDescription(in, code)) break;
    std::array<uint16_t, 297> lengths{};
    std::copy(code.CodeLengths.begin(), code.CodeLengths.begin() + n, lengths.begin());
    unsigned coded = 0;
    for (uint16_t i = 0; i < n; ++i) {
      KAVSOL_FUZZ_CHECK(lengths[i] <= 48, "a length longer than any bit string");
      KAVSOL_FUZZ_CHECK(code.PreviousLengths[i] == lengths[i], "previous lengths not kept");
      coded += lengths[i] != 0 ? 1u : 0u;
    }
    KAVSOL_FUZZ_CHECK(coded >= 2, "a description accepted with fewer than two codes");

    kavsol::TreeFromLengths(code);
    CheckTree(code, lengths);
    if (fastTable) {
      kavsol::BuildFastTable(code);
      KAVSOL_FUZZ_CHECK(code.FastBits >= 1 && code.FastBits <= 8, "first-level table too wide");
    }
    for (int symbol = 0; symbol < 64 && !kavsol::AtEnd(in); ++symbol) {
      const uint16_t s = kavsol::DecodeSymbol(in, code);
      KAVSOL_FUZZ_CHECK(s < n && lengths[s] != 0, "decoded a symbol without a code");
    }
  }
  return 0;
}
