#pragma once
// Code paths for instructions beyond the build's baseline, chosen at run
// time. Where VELUMO_AVX2_PATHS is set, functions marked
// __attribute__((target("avx2"))) may be built, and run when CpuHasAvx2();
// functions marked VELUMO_TARGET_AVX512 run when CpuHasAvx512(). The
// files holding them are built without contracting products into fused
// multiply-adds, which the AVX-512 target would otherwise allow, so that
// every path rounds as the scalar code does.
#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics start from self-initialised vectors, which
// its uninitialised-value warnings take for faults where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define VELUMO_AVX2_PATHS 1
// The AVX-512 of the server processors since Skylake.
#define VELUMO_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
#endif

namespace VelumoLib {

// The vector units of the paths, narrowest first.
enum class TVectorUnit { kBaseline, kAvx2, kAvx512 };

// Whether the processor runs AVX2, or AVX-512 (the VELUMO_TARGET_AVX512
// set), and the limit allows it. Asked at the first call, not while the
// library's constructors run, when the features may not be read yet.
bool CpuHasAvx2();
bool CpuHasAvx512();

// Keeps the paths chosen from now on to `unit` and narrower ones, so that
// tests and benchmarks can compare them; kAvx512 lifts the limit.
void LimitVectorUnit(TVectorUnit unit);

}  // namespace VelumoLib
