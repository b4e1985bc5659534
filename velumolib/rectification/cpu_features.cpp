#include "velumolib/rectification/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace VelumoLib {

namespace {

// VELUMO_VECTOR_UNIT=sse2 or avx2 keeps the paths to that unit, so that a
// benchmark can run a machine's narrower paths as a processor without the
// wider unit would.
TVectorUnit EnvironmentLimit() {
  const char* text = std::getenv("VELUMO_VECTOR_UNIT");
  if (!text) return TVectorUnit::kAvx512;
  if (std::strcmp(text, "sse2") == 0) return TVectorUnit::kBaseline;
  if (std::strcmp(text, "avx2") == 0) return TVectorUnit::kAvx2;
  return TVectorUnit::kAvx512;
}

std::atomic<TVectorUnit>& Limit() {
  static std::atomic<TVectorUnit> limit{EnvironmentLimit()};
  return limit;
}

bool Allowed(TVectorUnit unit) {
  return Limit().load(std::memory_order_relaxed) >= unit;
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
  Limit().store(unit, std::memory_order_relaxed);
}

}  // namespace VelumoLib
