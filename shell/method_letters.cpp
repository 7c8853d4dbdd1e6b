// The strength the method letter of this run set.
#include "shell/method_letters.h"

namespace kavsol {

// Read by the LZBAH compressor; set from the method letter before it is called.
LzbahStrength Strength;

}  // namespace kavsol
