// The choice between plain LZ coding and a difference filter for the data ahead.
#pragma once

#include <cstdint>

#include "lzbah/encoder_state.h"

namespace kavsol {

// The mode the statistics ask for: 3 + s for the first stride s (1..4) whose hits are
// strictly above those of every other stride, that is balanced and whose residuals are
// nearly all small; 3 when no stride qualifies.
uint16_t ChooseMode(const MediaStats& stats);

// Applies ChooseMode to the encoder. On a change the filter is reset and a ModeSwitch
// token is appended (its escape is not counted here); true when the mode changed. The match
// finder hashes exactly while the mode is plain LZ.
bool DecideMode(EncoderState& state);

}  // namespace kavsol
