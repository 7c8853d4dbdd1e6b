// The parse decision of one coding step in plain LZ mode: literal, run or match at cur.
//
// Algorithm
//   Lazy evaluation one byte deep. The step searches at cur + 1 first; that search also
//   yields matches at cur by extending its candidates one byte backwards. What it found
//   bounds the search at cur (no longer than the best at cur + 1, and a check byte that a
//   useful candidate must match), or makes it unnecessary. A candidate found for cur + 1 and
//   deferred by coding a literal is carried to the next step, whose search at cur resumes
//   the walk where that candidate stands instead of starting over.
//
//   Candidates are compared with integer bit costs taken from the running block counts: a
//   symbol costs the bit count of the block's token total less that of its own count (9
//   bits when unseen). A one-byte-shorter candidate replaces a longer one when the longer
//   one's distance costs more than 3 bits more; a 3-byte match must be near and cheaper than
//   the three literals it replaces; a run at least as long as a match wins.
//
// Optimizations
//   The search at cur is skipped when the backward extension already gave a match one byte
//   longer than anything at cur + 1, limited to 3 bytes when nothing of 3 was found at
//   cur + 1, and skipped altogether after a look-ahead search that found nothing.
#pragma once

#include <cstdint>

#include "lzbah/encoder_state.h"

namespace kavsol {

enum class TokenKind : uint8_t { kLiteral, kRun, kMatch };

struct ParseChoice {
  TokenKind kind = TokenKind::kLiteral;
  uint16_t length = 0;    // match length W
  uint16_t position = 0;  // match source P
};

// Estimated bits of a symbol counted `count` times among `total`.
int32_t BitCost(int32_t count, uint32_t total);

// Chooses the token at cur, g being the run length there; reads and updates the pending
// candidate.
ParseChoice ParseStep(EncoderState& state, uint16_t g);

}  // namespace kavsol
