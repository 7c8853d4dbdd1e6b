// The processor's features (see cpu_features.h).
#include "core/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace kavsol {

bool CpuHasCarrylessMultiply() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
#else
  return false;
#endif
}

bool CpuHasAvx2AndBitManipulation() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // LZCNT has no name that both compilers' __builtin_cpu_supports accept: it is bit 5 of
  // ECX in the extended leaf 80000001h.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
    return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace kavsol
