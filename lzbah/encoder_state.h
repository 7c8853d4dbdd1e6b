// Everything the LZBAH encoder keeps for one file, shared by its parts: the match finder, the
// block being collected and the history that outlives blocks.
#pragma once

#include <cstdint>

#include "entropy/coding_run.h"
#include "lzbah/block_counts.h"
#include "lzbah/lzbah_strength.h"
#include "lzbah/match_finder.h"
#include "lzbah/media_stats.h"
#include "lzbah/multimedia_filter.h"
#include "lzbah/recent_ring.h"
#include "lzbah/token_buffer.h"

namespace kavsol {

// A candidate for the next position, found by this step's look-ahead search and carried
// over when the step codes a literal.
struct PendingCandidate {
  bool active = false;
  uint16_t len = 0;
  uint16_t pos = 0;
  uint16_t age = 0;
};

struct EncoderState {
  CodingRun* run = nullptr;  // the streams and codes the encoder works on
  LzbahStrength strength;
  MatchFinder finder;
  TokenBuffer tokens;
  BlockCounts counts;
  RecentRing startRing;
  RecentRing distanceRing;
  uint16_t lastMatchStart = 0;
  uint16_t lastMatchLength = 0;
  uint16_t mode = kModePlain;            // 3 plain LZ, 4..7 filter of stride 1..4
  uint8_t nearSlotLimit = kInitialNearSlotLimit;
  FilterState filter;
  MediaStats stats;
  PendingCandidate pending;
};

}  // namespace kavsol
