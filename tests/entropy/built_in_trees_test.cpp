// A code whose lengths have a tree made at compile time ends as the steps leave it at run time.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "entropy/built_in_trees.h"
#include "entropy/code_building.h"
#include "entropy/decode_table.h"
#include "entropy/fixed_length_sets.h"
#include "entropy/huffman_code.h"
#include "code_expectations.h"

namespace kavsol {
namespace {

constexpr uint16_t kRunBytes = 256;

struct Steps {
  std::vector<CodeNode> nodes;
  uint16_t root = 0;
  uint16_t nextNode = 0;
  uint16_t height = 0;
  uint16_t shortest = 0;
  std::vector<SymbolCode> codes;
  bool fits = false;
};

// The steps themselves, on nodes that held another tree before.
Steps RunSteps(const HuffmanCode& before, const std::array<uint16_t, 297>& lengths) {
  Steps steps;
  steps.nodes = before.Nodes;
  steps.codes = before.Codes;
  steps.nextNode = kRunBytes;
  steps.root = code_building::TreeFromLengths(steps.nodes.data(), kRunBytes, lengths.data(),
                                              steps.nextNode, steps.height, steps.shortest);
  steps.fits = code_building::FillSymbolCodes(steps.nodes.data(), steps.root, kRunBytes,
                                              steps.codes.data());
  return steps;
}

// A run-byte code as a block leaves it: another tree built, other strings in Codes.
HuffmanCode UsedCode() {
  HuffmanCode code;
  ResetCode(code, kRunBytes);
  std::array<int32_t, 297> frequencies{};
  for (int s = 0; s < 40; ++s) frequencies[static_cast<size_t>(s * 5)] = s + 1;
  LengthsFromFrequencies(code, frequencies.data());
  EXPECT_TRUE(PrepareEncoder(code));
  return code;
}

TEST(BuiltInTrees, LeaveTheTreeAndBitStringsTheStepsMake) {
  std::array<uint16_t, 297> setNineteen{};
  std::copy(kFixedSets[19].begin(), kFixedSets[19].begin() + kRunBytes, setNineteen.begin());
  std::array<uint16_t, 297> allEight{};
  std::fill(allEight.begin(), allEight.begin() + kRunBytes, uint16_t{8});
  for (const auto& lengths : {setNineteen, allEight}) {
    ASSERT_NE(FindBuiltInTree(kRunBytes, lengths.data()), nullptr);
    for (const bool encoder : {false, true}) {
      SCOPED_TRACE(testing::Message() << "first length " << lengths[0] << ", encoder " << encoder);
      HuffmanCode code = UsedCode();
      const Steps expected = RunSteps(code, lengths);
      code.CodeLengths = lengths;
      if (encoder) {
        EXPECT_TRUE(PrepareEncoder(code));
      } else {
        TreeFromLengths(code);
      }
      EXPECT_EQ(code.Root, expected.root);
      EXPECT_EQ(code.NextNode, expected.nextNode);
      EXPECT_EQ(code.Height, expected.height);
      EXPECT_EQ(code.FastBits, expected.shortest);
      EXPECT_EQ(code.CodeLengths, lengths);
      ExpectSameNodes(code.Nodes, expected.nodes);
      if (!encoder) continue;
      EXPECT_TRUE(expected.fits);
      for (size_t s = 0; s < kRunBytes; ++s) {
        ExpectSameBitString(code.Codes[s], expected.codes[s], s);
      }
    }
  }
}

// A decoder takes a built-in tree's table in place of filling one from the tree it was given:
// the two must be the same entries, whatever the code held before.
TEST(BuiltInTrees, BringTheDecodeTableTheirTreeFills) {
  std::array<uint16_t, 297> setNineteen{};
  std::copy(kFixedSets[19].begin(), kFixedSets[19].begin() + kRunBytes, setNineteen.begin());
  std::array<uint16_t, 297> allEight{};
  std::fill(allEight.begin(), allEight.begin() + kRunBytes, uint16_t{8});
  for (const auto& lengths : {setNineteen, allEight}) {
    SCOPED_TRACE(testing::Message() << "first length " << lengths[0]);
    HuffmanCode code = UsedCode();
    code.CodeLengths = lengths;
    const BuiltInTree* made = TreeFromLengths(code);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, FindBuiltInTree(kRunBytes, lengths.data()));
    ASSERT_EQ(made->height, code.Height);
    ASSERT_GE(code.Height, 1);
    ASSERT_LE(code.Height, 16);
    DecodeTable filled;
    BuildDecodeTable(code, code.Height, filled);
    const std::vector<uint32_t> brought(made->decodeEntries,
                                        made->decodeEntries + filled.entries.size());
    EXPECT_EQ(brought, filled.entries);
  }
  // Lengths without a built-in tree answer none.
  HuffmanCode other = UsedCode();
  EXPECT_EQ(TreeFromLengths(other), nullptr);
}

TEST(BuiltInTrees, AreTakenOnlyForTheirOwnLengths) {
  std::array<uint16_t, 297> lengths{};
  std::fill(lengths.begin(), lengths.begin() + kRunBytes, uint16_t{8});
  // One length apart at either end, or another alphabet.
  lengths[255] = 9;
  EXPECT_EQ(FindBuiltInTree(kRunBytes, lengths.data()), nullptr);
  lengths[255] = 8;
  lengths[0] = 7;
  EXPECT_EQ(FindBuiltInTree(kRunBytes, lengths.data()), nullptr);
  lengths[0] = 8;
  EXPECT_EQ(FindBuiltInTree(255, lengths.data()), nullptr);
  EXPECT_EQ(FindBuiltInTree(18, lengths.data()), nullptr);
  EXPECT_NE(FindBuiltInTree(kRunBytes, lengths.data()), nullptr);
}

}  // namespace
}  // namespace kavsol
