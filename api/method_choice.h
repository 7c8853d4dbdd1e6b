// The method letters: which method each chooses and the LZBAH strength it sets.
#pragma once

#include <cstdint>
#include <string_view>

#include "lzbah/lzbah_strength.h"

namespace kavsol {

struct MethodChoice {
  uint16_t MethodCode = 3;  // LZBAH unless a letter says otherwise
  LzbahStrength Settings;   // the strength of b unless a letter says otherwise
  bool Analyse = false;     // multimedia analysis (letter M)
};

// The choice of `letters` (upper-cased): H, S, M, F, N, B, M1..M4, A or P. False for
// anything else.
bool ChooseMethod(std::string_view letters, MethodChoice& choice);

}  // namespace kavsol
