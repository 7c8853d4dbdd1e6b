// Expectations shared by the tests that compare a code's tree and bit strings with the ones
// the building steps make.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "entropy/huffman_code.h"

namespace kavsol {

// Every field of every node alike.
inline void ExpectSameNodes(const std::vector<CodeNode>& made,
                            const std::vector<CodeNode>& expected) {
  ASSERT_EQ(made.size(), expected.size());
  for (size_t k = 0; k < made.size(); ++k) {
    EXPECT_EQ(made[k].Child0, expected[k].Child0) << k;
    EXPECT_EQ(made[k].Child1, expected[k].Child1) << k;
    EXPECT_EQ(made[k].Symbol, expected[k].Symbol) << k;
    EXPECT_EQ(made[k].Weight, expected[k].Weight) << k;
  }
}

// The bit string of one symbol alike, every byte of its entry included.
inline void ExpectSameBitString(const SymbolCode& made, const SymbolCode& expected,
                                size_t symbol) {
  EXPECT_EQ(made.FullBytes, expected.FullBytes) << symbol;
  EXPECT_EQ(made.TailBits, expected.TailBits) << symbol;
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(made.Bits[k], expected.Bits[k]) << symbol << " byte " << k;
  }
}

}  // namespace kavsol
