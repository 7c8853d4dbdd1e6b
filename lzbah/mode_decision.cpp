// The mode decision of the multimedia analysis.
#include "lzbah/mode_decision.h"

#include "lzbah/token_writer.h"

namespace kavsol {

uint16_t ChooseMode(const MediaStats& stats) {
  for (int s = 1; s <= 4; ++s) {
    bool largest = true;
    for (int t = 1; t <= 4; ++t) {
      if (t != s && stats.hits[s] <= stats.hits[t]) largest = false;
    }
    if (!largest) continue;
    // Stride 1 also needs stride 2 to reach more than half its hits: smooth data predict
    // well with both, while data whose only regularity is repeated bytes favour stride 1
    // alone and are better left to plain LZ runs.
    if (s == 1 && !(2 * stats.hits[2] > stats.hits[1])) continue;
    if (!(stats.ratio[s] < 8.0)) continue;
    if (!(stats.near[s] > 0.875)) continue;
    return static_cast<uint16_t>(kModePlain + s);
  }
  return kModePlain;
}

bool DecideMode(EncoderState& state) {
  const uint16_t mode = ChooseMode(state.stats);
  bool changed = false;
  if (mode != state.mode) {
    state.mode = mode;
    ResetFilter(state.filter);
    AppendModeSwitch(state.tokens, mode);
    changed = true;
  }
  state.finder.hashing = state.mode == kModePlain;
  return changed;
}

}  // namespace kavsol
