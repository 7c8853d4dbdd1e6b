// The method letters after -m: which method they choose and the LZBAH strength they set.
#pragma once

#include <cstdint>

#include "lzbah/lzbah_strength.h"
#include "platform/platform.h"

namespace kavsol {

struct MethodChoice {
  uint16_t MethodCode = 3;  // LZBAH unless a letter says otherwise
  LzbahStrength Settings;   // the strength of b unless a letter says otherwise
  bool Analyse = false;     // multimedia analysis (letter M)
};

// The choice of `letters` (upper-cased, the switch from its third character on): H, S, M, F,
// N, B, M1..M4, A or P. False for anything else.
bool ChooseMethod(const Text& letters, MethodChoice& choice);

// The strength of this run's LZBAH compression, from its method letter.
extern LzbahStrength Strength;

}  // namespace kavsol
