// Turning the parse's choices into tokens: the kind of match chosen from the rings and the
// previous match, their words in the TokenBuffer, every symbol counted for the block.
#pragma once

#include <cstdint>

#include "lzbah/encoder_state.h"

namespace kavsol {

// The byte at cur as a Literal.
void WriteLiteral(EncoderState& state);
// A Run of g bytes of the byte at cur (in filter modes the residual 0, not sent).
void WriteRun(EncoderState& state, uint16_t g);
// A match of w bytes from source position p: a repeat of the previous match, a recent
// distance, a recent start, or a distance slot, the first that applies.
void WriteMatch(EncoderState& state, uint16_t w, uint16_t p);

// Control tokens; their escapes are counted by the caller.
void AppendModeSwitch(TokenBuffer& tokens, uint16_t mode);
void AppendEndOfBlock(TokenBuffer& tokens);

}  // namespace kavsol
