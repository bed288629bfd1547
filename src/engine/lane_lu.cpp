#include "engine/lane_lu.h"

#include <cstdint>

// The C library's header is written for C (it names _Bool), which g++
// accepts and clang++ does not; clang builds ask the compiler's runtime.
#if defined(__x86_64__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define ZEL_CPU_FEATURES_FROM_LIBC 1
#else
#define ZEL_CPU_FEATURES_FROM_LIBC 0
#endif

namespace zel {

namespace {

bool Baseline(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n, int w, int* dirtyLo, int* dirtyHi,
              ScaledComplex* values, bool* kept, const LaneShape* shape, WindowShare* share) {
  return LaneLuDeterminant(re, im, layout, n, w, dirtyLo, dirtyHi, values, kept, shape, share);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEL_WIDE_LANES 1
// The same template, compiled for AVX2: a LaneValue fills one register, and
// so does a lane mask.
// "avx2" adds no fused multiply-add, and -ffp-contract=off forbids
// contraction anyway.
__attribute__((target("avx2"))) bool Wide(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n, int w,
                                          int* dirtyLo, int* dirtyHi, ScaledComplex* values, bool* kept,
                                          const LaneShape* shape, WindowShare* share) {
  return LaneLuDeterminant(re, im, layout, n, w, dirtyLo, dirtyHi, values, kept, shape, share);
}
#endif

}  // namespace

bool WideLanesAvailable() {
#if defined(ZEL_WIDE_LANES) && ZEL_CPU_FEATURES_FROM_LIBC
  // The C library has examined the processor at start-up already.
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(ZEL_WIDE_LANES)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

bool LaneLuDeterminantFast(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n, int w, int* dirtyLo,
                           int* dirtyHi, ScaledComplex* values, bool baseline, bool* kept,
                           const LaneShape* shape, WindowShare* share) {
#ifdef ZEL_WIDE_LANES
  const bool aligned = reinterpret_cast<std::uintptr_t>(re) % kWideLaneAlignment == 0 &&
                       reinterpret_cast<std::uintptr_t>(im) % kWideLaneAlignment == 0;
  if (!baseline && aligned && WideLanesAvailable())
    return Wide(re, im, layout, n, w, dirtyLo, dirtyHi, values, kept, shape, share);
#endif
  return Baseline(re, im, layout, n, w, dirtyLo, dirtyHi, values, kept, shape, share);
}

}  // namespace zel
