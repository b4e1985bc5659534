#include "velumolib/rectification/cpu_features.h"

#include <atomic>

namespace VelumoLib {

namespace {

std::atomic<TVectorUnit> limit{TVectorUnit::kAvx512};

bool Allowed(TVectorUnit unit) {
  return limit.load(std::memory_order_relaxed) >= unit;
}

}  // namespace

bool CpuHasAvx2() {
#if VELUMO_AVX2_PATHS
  static const bool has = __builtin_cpu_supports("avx2");
  return has && Allowed(TVectorUnit::kAvx2);
#else
  return false;
#endif
}

bool CpuHasAvx512() {
#if VELUMO_AVX2_PATHS
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return has && Allowed(TVectorUnit::kAvx512);
#else
  return false;
#endif
}

void LimitVectorUnit(TVectorUnit unit) {
  limit.store(unit, std::memory_order_relaxed);
}

}  // namespace VelumoLib
