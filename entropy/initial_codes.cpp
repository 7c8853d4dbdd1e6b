// The initial codes, made at compile time (see initial_codes.h).
#include "entropy/initial_codes.h"

#include <algorithm>
#include <array>

#include "entropy/code_building.h"
#include "entropy/initial_code_image.h"

namespace kavsol {

namespace {

// Everything the steps leave of one code: its tree, and the tables made of it.
template <uint16_t N>
struct InitialCode : InitialTreeImage<N> {
  std::array<uint16_t, 256> fastTable{};
  std::array<uint32_t, 1u << kPeekBits> peekTable{};
  uint16_t fastBits = 0;  // FastBits as BuildFastTable leaves it
  std::array<SymbolCode, N> codes{};  // the encoder's bit strings, as PrepareEncoder makes them
  bool codesFit = false;              // no bit string was too long for its entry
};

template <uint16_t N>
constexpr InitialCode<N> MakeInitialCode() {
  InitialCode<N> code;
  static_cast<InitialTreeImage<N>&>(code) = MakeInitialTree<N>();
  code.fastBits = code_building::BuildFastTables(code.nodes.data(), code.root, code.shortest,
                                                 code.fastTable.data(), code.peekTable.data());
  code.codesFit =
      code_building::FillSymbolCodes(code.nodes.data(), code.root, N, code.codes.data());
  return code;
}

constexpr InitialCode<297> kInitialMain = MakeInitialCode<297>();
constexpr InitialCode<18> kInitialLength = MakeInitialCode<18>();
constexpr InitialCode<256> kInitialRunByte = MakeInitialCode<256>();
// Every symbol of these codes has a bit string of at most 9 bits, so every entry is written.
static_assert(kInitialMain.codesFit && kInitialLength.codesFit && kInitialRunByte.codesFit);

template <uint16_t N, unsigned kBits>
constexpr std::array<uint32_t, (size_t{1} << kBits)> MakeInitialTable(const InitialCode<N>& code) {
  std::array<uint32_t, (size_t{1} << kBits)> entries{};
  FillDecodeTable(code.nodes.data(), code.root, kBits, entries.data());
  return entries;
}

constexpr auto kInitialMainTable = MakeInitialTable<297, 11>(kInitialMain);
constexpr auto kInitialLengthTable = MakeInitialTable<18, 8>(kInitialLength);
constexpr auto kInitialRunByteTable = MakeInitialTable<256, 10>(kInitialRunByte);

template <size_t kSize>
void Apply(const std::array<uint32_t, kSize>& entries, unsigned bits, DecodeTable& table) {
  table.bits = bits;
  table.entries.assign(entries.begin(), entries.end());
}

// Everything SetUpInitialCode leaves: all 2N nodes are written.
template <uint16_t N>
void Apply(const InitialCode<N>& image, HuffmanCode& code, bool fastTable) {
  // The nodes straight from the image: sized first, a new store would be cleared for nothing.
  if (code.Nodes.size() < image.nodes.size()) {
    code.Nodes.assign(image.nodes.begin(), image.nodes.end());
  } else {
    std::copy(image.nodes.begin(), image.nodes.end(), code.Nodes.begin());
  }
  SizeCode(code, N);
  std::copy(image.lengths.begin(), image.lengths.end(), code.CodeLengths.begin());
  code.Root = image.root;
  code.NextNode = image.nextNode;
  code.Height = image.height;
  code.FastBits = image.shortest;
  if (!fastTable) return;
  code.FastTable.assign(image.fastTable.begin(), image.fastTable.end());
  code.PeekTable.assign(image.peekTable.begin(), image.peekTable.end());
  code.FastBits = image.fastBits;
  code.FastTableBuilt = true;
}

}  // namespace

void SetUpInitialCode(HuffmanCode& code, uint16_t n, bool fastTable) {
  switch (n) {
    case 297:
      Apply(kInitialMain, code, fastTable);
      return;
    case 18:
      Apply(kInitialLength, code, fastTable);
      return;
    case 256:
      Apply(kInitialRunByte, code, fastTable);
      return;
    default:
      break;
  }
  ResetCode(code, n);
  std::array<int32_t, 297> ones;
  ones.fill(1);
  LengthsFromFrequencies(code, ones.data());
  TreeFromLengths(code);
  if (fastTable) BuildFastTable(code);
}

void SetUpInitialEncoder(HuffmanCode& code, uint16_t n) {
  const auto applyCodes = [&code](const auto& image) {
    if (code.Codes.size() < image.codes.size()) code.Codes.resize(image.codes.size());
    std::copy(image.codes.begin(), image.codes.end(), code.Codes.begin());
  };
  SetUpInitialCode(code, n, false);
  switch (n) {
    case 297:
      return applyCodes(kInitialMain);
    case 18:
      return applyCodes(kInitialLength);
    case 256:
      return applyCodes(kInitialRunByte);
    default:
      // Equal weights give codes of a few bits: far from the longest a SymbolCode holds.
      (void)PrepareEncoder(code);
  }
}

uint16_t DecodeInitialSymbol(InputStream& in, uint16_t n) {
  const auto decode = [&in](const auto& image) {
    return DecodeSymbol(in, image.nodes.data(), image.root, image.fastTable.data(),
                        image.fastBits, image.peekTable.data());
  };
  if (n == 297) return decode(kInitialMain);
  if (n == 18) return decode(kInitialLength);
  return decode(kInitialRunByte);
}

InitialTree InitialCodeTree(uint16_t n) {
  const auto tree = [](const auto& image) {
    return InitialTree{image.nodes.data(), image.root, image.height};
  };
  if (n == 297) return tree(kInitialMain);
  if (n == 18) return tree(kInitialLength);
  return tree(kInitialRunByte);
}

void BuildInitialDecodeTable(const HuffmanCode& code, unsigned bits, DecodeTable& table) {
  if (code.SymbolCount == 297 && bits == 11) return Apply(kInitialMainTable, bits, table);
  if (code.SymbolCount == 18 && bits == 8) return Apply(kInitialLengthTable, bits, table);
  if (code.SymbolCount == 256 && bits == 10) return Apply(kInitialRunByteTable, bits, table);
  BuildDecodeTable(code, bits, table);
}

}  // namespace kavsol
