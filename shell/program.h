// Values of the whole run that several subsystems share.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

inline constexpr uint16_t ProgramVersion = 10602;

// The directory current at start, in DOS form, always ending in '\'. Every exit makes it
// current again.
extern Text StartDirectory;

// Runs the whole program on the current host; returns only in tests through the fake host.
[[noreturn]] void RunProgram();

}  // namespace kavsol
