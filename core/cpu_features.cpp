// The processor's features (see cpu_features.h).
#include "core/cpu_features.h"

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
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("abm");
  return has;
#else
  return false;
#endif
}

}  // namespace kavsol
