// The HUFF method: one static zero-order Huffman code over the whole input.
#pragma once

#include <array>
#include <cstdint>

#include "entropy/coding_run.h"

namespace kavsol {

// The analysis pass: reads the run's input to its end, sets its Redundancy and ByteCounts,
// and leaves the code's lengths in its MainCode and the symbol frequencies in `frequency`.
void HuffAnalyse(CodingRun& run, std::array<int32_t, 297>& frequency);
// Codes the input from its position to its end after the description of the analysed code,
// then the end symbol, fill bits and a flush.
void HuffEncodeData(CodingRun& run, const std::array<int32_t, 297>& frequency);
// Restores data from the input's position until the end symbol, a symbol no encoder codes,
// or the end of the input; the checksums tell whether the data were intact.
void HuffDecodeData(CodingRun& run);

}  // namespace kavsol
