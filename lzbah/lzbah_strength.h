// The LZBAH encoder's strength settings, which the method letter chooses.
#pragma once

#include <cstdint>

namespace kavsol {

struct LzbahStrength {
  uint16_t CurSearchDepth = 200;
  uint16_t AheadSearchDepth = 400;
  uint16_t LongRunLength = 15;
  bool AdaptiveSkip = false;
};

}  // namespace kavsol
