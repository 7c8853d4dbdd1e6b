// Closing a block: its header (nearSlotLimit and the three code descriptions) and the replay
// of its tokens with the codes built from its own counts.
#pragma once

#include <array>
#include <cstdint>

#include "lzbah/encoder_state.h"

namespace kavsol {

// The nearSlotLimit of the next block: 285 - s for the highest slot s at which the slots
// from 29 down to s hold more than 98% of the slot counts, at least 10.
uint8_t NextNearSlotLimit(const std::array<int32_t, kMainSymbols>& mainFreq);

// Writes the header of the collected block, then its tokens up to the end-of-block marker.
// Afterwards the codes are the block's and nearSlotLimit is the next block's.
void WriteBlock(EncoderState& state);

}  // namespace kavsol
