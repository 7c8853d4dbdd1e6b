// What the processor offers the library's fast paths, asked of the processor itself on first
// use and kept: nothing asks twice, and a run that never takes a fast path never asks.
#pragma once

namespace kavsol {

// Carry-less multiplication (PCLMULQDQ) and SSE4.1, on x86-64; false elsewhere.
bool CpuHasCarrylessMultiply();
// AVX2 (with the operating system saving its registers), BMI1, BMI2 and LZCNT, on x86-64;
// false elsewhere.
bool CpuHasAvx2AndBitManipulation();
// AVX-512 (F, BW, VL) with VPCLMULQDQ, the operating system saving the 512-bit registers, on
// x86-64; false elsewhere.
bool CpuHasWideCarrylessMultiply();

}  // namespace kavsol
