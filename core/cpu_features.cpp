// The processor's features (see cpu_features.h).
//
// Each question goes to the CPUID instruction directly, for just the leaves it needs. The
// compiler's own run-time check would do as well, but linking it brings a constructor that
// reads a dozen leaves before main in every run, and on a virtual machine every CPUID traps to
// the hypervisor (several microseconds each): for a small file that was a tenth of the run.
#include "core/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KAVSOL_CPUID 1
#else
#define KAVSOL_CPUID 0
#endif

namespace kavsol {

#if KAVSOL_CPUID
namespace {

constexpr unsigned Bit(int n) { return 1u << n; }

// The register state the operating system saves (XCR0); asked only where CPUID says the
// operating system has enabled XGETBV.
unsigned long long EnabledRegisterState() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

bool AskCarrylessMultiply() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 1 exists on every x86-64 processor.
  __cpuid(1, a, b, c, d);
  return (c & Bit(1)) != 0 && (c & Bit(19)) != 0;  // PCLMULQDQ, SSE4.1
}

bool AskAvx2AndBitManipulation() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool osSavesYmm = (c & Bit(27)) != 0 && (c & Bit(28)) != 0 &&  // OSXSAVE, AVX
                          (EnabledRegisterState() & 6u) == 6u;          // XMM and YMM state
  if (!osSavesYmm) return false;
  __cpuid_count(7, 0, a, b, c, d);
  // AVX2, BMI1, BMI2.
  if ((b & Bit(5)) == 0 || (b & Bit(3)) == 0 || (b & Bit(8)) == 0) return false;
  // LZCNT is bit 5 of ECX in the extended leaf 80000001h.
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d) == 0) return false;
  return (c & Bit(5)) != 0;
}

bool AskWideCarrylessMultiply() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  // OSXSAVE, PCLMULQDQ, SSE4.1; then XMM, YMM, the opmask registers and both halves of
  // the ZMM state enabled.
  if ((c & Bit(27)) == 0 || (c & Bit(1)) == 0 || (c & Bit(19)) == 0) return false;
  if ((EnabledRegisterState() & 0xE6u) != 0xE6u) return false;
  __cpuid_count(7, 0, a, b, c, d);
  // AVX512F, AVX512BW, AVX512VL; VPCLMULQDQ is bit 10 of ECX.
  return (b & Bit(16)) != 0 && (b & Bit(30)) != 0 && (b & Bit(31)) != 0 && (c & Bit(10)) != 0;
}

}  // namespace
#endif

bool CpuHasCarrylessMultiply() {
#if KAVSOL_CPUID
  static const bool has = AskCarrylessMultiply();
  return has;
#else
  return false;
#endif
}

bool CpuHasAvx2AndBitManipulation() {
#if KAVSOL_CPUID
  static const bool has = AskAvx2AndBitManipulation();
  return has;
#else
  return false;
#endif
}

bool CpuHasWideCarrylessMultiply() {
#if KAVSOL_CPUID
  static const bool has = AskWideCarrylessMultiply();
  return has;
#else
  return false;
#endif
}

}  // namespace kavsol
