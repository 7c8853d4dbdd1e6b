// The processor's features (see processor_features.h).
#include "platform/processor_features.h"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written in C; its _Bool is bool in C++ (clang does not know the C spelling).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define KAVSOL_LIBC_CPU_FEATURES 1
#endif
#endif

namespace kavsol {

bool HasCarrylessMultiply() {
#if defined(KAVSOL_LIBC_CPU_FEATURES)
  static const bool has = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
  return has;
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
#else
  return false;
#endif
}

bool HasAvx2AndBitManipulation() {
#if defined(KAVSOL_LIBC_CPU_FEATURES)
  static const bool has = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
                          CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(LZCNT);
  return has;
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("abm");
  return has;
#else
  return false;
#endif
}

}  // namespace kavsol
