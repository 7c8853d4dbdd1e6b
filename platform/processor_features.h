// What the processor offers the fast paths of the core, as the C library found it when the
// program started: asking the processor again costs a trap to the hypervisor per question
// on a virtual machine, a noticeable part of a short run.
#pragma once

namespace kavsol {

// Carry-less multiplication (PCLMULQDQ) and SSE4.1, on x86-64; false elsewhere.
bool HasCarrylessMultiply();

// AVX2 with BMI1, BMI2 and LZCNT (the x86-64-v3 integer and vector set), on x86-64; false
// elsewhere.
bool HasAvx2AndBitManipulation();

}  // namespace kavsol
