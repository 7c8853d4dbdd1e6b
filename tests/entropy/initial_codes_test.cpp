// The initial codes made when the program is compiled are the ones the steps make at run time.
#include <gtest/gtest.h>

#include <array>

#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"
#include "entropy/initial_codes.h"
#include "code_expectations.h"

namespace kavsol {
namespace {

void ExpectSameCode(const HuffmanCode& made, const HuffmanCode& expected) {
  EXPECT_EQ(made.SymbolCount, expected.SymbolCount);
  EXPECT_EQ(made.Root, expected.Root);
  EXPECT_EQ(made.NextNode, expected.NextNode);
  EXPECT_EQ(made.FastBits, expected.FastBits);
  EXPECT_EQ(made.FastTableBuilt, expected.FastTableBuilt);
  EXPECT_EQ(made.PreviousLengths, expected.PreviousLengths);
  EXPECT_EQ(made.FastTable, expected.FastTable);
  EXPECT_EQ(made.PeekTable, expected.PeekTable);
  ExpectSameNodes(made.Nodes, expected.Nodes);
}

TEST(InitialCodes, AreWhatTheStepsMakeAtRunTime) {
  // 5 is no alphabet of the program: it is made at run time, and must agree as well.
  for (const uint16_t n : {uint16_t{297}, uint16_t{18}, uint16_t{256}, uint16_t{5}}) {
    for (const bool fastTable : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " symbols, fast table " << fastTable);
      HuffmanCode expected;
      std::array<int32_t, 297> ones;
      ones.fill(1);
      ResetCode(expected, n);
      LengthsFromFrequencies(expected, ones.data());
      TreeFromLengths(expected);
      if (fastTable) BuildFastTable(expected);
      const std::array<uint16_t, 297> expectedLengths = expected.CodeLengths;

      HuffmanCode made;
      made.CodeLengths.fill(99);
      SetUpInitialCode(made, n, fastTable);
      ExpectSameCode(made, expected);
      for (uint16_t i = 0; i < n; ++i) EXPECT_EQ(made.CodeLengths[i], expectedLengths[i]) << i;
    }
  }
}

TEST(InitialCodes, TheEncoderStartsWithTheBitStringsPrepareEncoderMakes) {
  for (const uint16_t n : {uint16_t{297}, uint16_t{18}, uint16_t{256}, uint16_t{5}}) {
    SCOPED_TRACE(testing::Message() << n << " symbols");
    HuffmanCode expected;
    SetUpInitialCode(expected, n, false);
    EXPECT_TRUE(PrepareEncoder(expected));
    const std::array<uint16_t, 297> expectedLengths = expected.CodeLengths;

    // A code that held other strings before, as the encoder's codes do from the last file.
    HuffmanCode made;
    made.Codes.assign(297, SymbolCode{6, 7, {1, 2, 3, 4, 5, 6}});
    made.CodeLengths.fill(99);
    SetUpInitialEncoder(made, n);
    ExpectSameCode(made, expected);
    for (uint16_t i = 0; i < n; ++i) {
      EXPECT_EQ(made.CodeLengths[i], expectedLengths[i]) << i;
      ExpectSameBitString(made.Codes[i], expected.Codes[i], i);
    }
  }
}

TEST(InitialCodes, TheirDecodeTablesAreTheOnesBuiltAtRunTime) {
  struct Width {
    uint16_t symbols;
    unsigned bits;
  };
  // The last one was not made at compile time.
  for (const Width width : {Width{297, 11}, Width{18, 8}, Width{256, 10}, Width{297, 9}}) {
    SCOPED_TRACE(testing::Message() << width.symbols << " symbols, " << width.bits << " bits");
    HuffmanCode code;
    SetUpInitialCode(code, width.symbols, false);
    DecodeTable made;
    DecodeTable built;
    BuildInitialDecodeTable(code, width.bits, made);
    BuildDecodeTable(code, width.bits, built);
    EXPECT_EQ(made.bits, built.bits);
    EXPECT_EQ(made.entries, built.entries);
  }
}

// A code that held a larger tree before keeps the nodes beyond the new one, as ResetCode does.
TEST(InitialCodes, ReplaceACodeInUseAsTheStepsDo) {
  std::array<int32_t, 297> frequencies;
  for (size_t i = 0; i < frequencies.size(); ++i) frequencies[i] = static_cast<int32_t>(i % 7);
  HuffmanCode made;
  ResetCode(made, 297);
  LengthsFromFrequencies(made, frequencies.data());
  TreeFromLengths(made);
  BuildFastTable(made);
  HuffmanCode expected = made;

  std::array<int32_t, 297> ones;
  ones.fill(1);
  ResetCode(expected, 256);
  LengthsFromFrequencies(expected, ones.data());
  TreeFromLengths(expected);
  SetUpInitialCode(made, 256, false);
  ExpectSameCode(made, expected);
}

}  // namespace
}  // namespace kavsol
