#include "velumolib/rectification/cpu_features.h"

namespace VelumoLib {

bool CpuHasAvx2() {
#if VELUMO_AVX2_PATHS
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace VelumoLib
