// What the processor offers the library's fast paths, as the compiler's run-time support
// found it once before main: nothing asks the processor again.
#pragma once

namespace kavsol {

// Carry-less multiplication (PCLMULQDQ) and SSE4.1, on x86-64; false elsewhere.
bool CpuHasCarrylessMultiply();
// AVX2, BMI1, BMI2 and LZCNT, on x86-64; false elsewhere.
bool CpuHasAvx2AndBitManipulation();

}  // namespace kavsol
