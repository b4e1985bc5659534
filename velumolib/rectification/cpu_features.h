#pragma once
// Code paths for instructions beyond the build's baseline, chosen at run
// time. Where VELUMO_AVX2_PATHS is set, functions marked
// __attribute__((target("avx2"))) may be built, and run when CpuHasAvx2().
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELUMO_AVX2_PATHS 1
#endif

namespace VelumoLib {

// Whether the processor runs AVX2. Asked at the first call, not while the
// library's constructors run, when the features may not be read yet.
bool CpuHasAvx2();

}  // namespace VelumoLib
