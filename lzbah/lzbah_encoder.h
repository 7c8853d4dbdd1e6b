// The LZBAH encoder: LZ77 over a 64050-byte window with block-adaptive Huffman codes.
#pragma once

#include <cstdint>

#include "entropy/coding_run.h"
#include "lzbah/lzbah_strength.h"

namespace kavsol {

// Codes the run's input from its position to its end as an LZBAH stream starting in
// `methodCode` (3 plain, 4..7 a fixed filter), switching modes as the data go when
// `analyse`; `fileRedundancy` is the whole input's R from the analysis pass.
void LzbahEncodeData(CodingRun& run, uint16_t methodCode, bool analyse,
                     const LzbahStrength& strength, double fileRedundancy);

}  // namespace kavsol
