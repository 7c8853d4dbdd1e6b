// The method letters after -m, and the strength the letter of this run set.
#pragma once

#include "api/method_choice.h"
#include "lzbah/lzbah_strength.h"

namespace kavsol {

// The strength of this run's LZBAH compression, from its method letter.
extern LzbahStrength Strength;

}  // namespace kavsol
