// Symbol counts of the block being parsed: they steer the parse's cost estimates and become
// the block's Huffman codes when it is closed.
#pragma once

#include <array>
#include <cstdint>

#include "lzbah/lzbah_symbols.h"

namespace kavsol {

struct BlockCounts {
  std::array<int32_t, kMainSymbols> mainFreq{};
  std::array<int32_t, kLengthSymbols> lengthFreq{};
  std::array<int32_t, kRunByteSymbols> runByteFreq{};
  uint32_t tokenCount = 0;   // main symbols of literals, matches and runs
  uint32_t lengthCount = 0;  // lengths written

  void Clear() {
    mainFreq.fill(0);
    lengthFreq.fill(0);
    runByteFreq.fill(0);
    tokenCount = 0;
    lengthCount = 0;
  }
};

}  // namespace kavsol
