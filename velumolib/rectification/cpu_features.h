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

#include <cstdint>
#include <cstring>

namespace VelumoLib {

#if VELUMO_AVX2_PATHS
// N doubles (4 or 8) and N 32-bit integers as the compiler's vector
// types, for loops written once: a body made of them, always inlined into
// functions of the avx2 and the AVX-512 target, takes each one's
// instructions (no vector crosses a call, whatever -Wpsabi says).
template <int N>
struct TLanes;
template <>
struct TLanes<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef int32_t Ints __attribute__((vector_size(16)));
  static constexpr Ints kSteps = {0, 1, 2, 3};
};
template <>
struct TLanes<8> {
  typedef double Doubles __attribute__((vector_size(64)));
  typedef int32_t Ints __attribute__((vector_size(32)));
  static constexpr Ints kSteps = {0, 1, 2, 3, 4, 5, 6, 7};
};

// v in every lane.
template <int N>
[[gnu::always_inline]] inline typename TLanes<N>::Doubles Splat(double v) {
  typename TLanes<N>::Doubles out;
  for (int k = 0; k < N; ++k) out[k] = v;
  return out;
}

template <int N>
[[gnu::always_inline]] inline typename TLanes<N>::Doubles LoadDoubles(const double* p) {
  typename TLanes<N>::Doubles out;
  std::memcpy(&out, p, sizeof out);
  return out;
}

template <int N>
[[gnu::always_inline]] inline void StoreDoubles(double* p, typename TLanes<N>::Doubles v) {
  std::memcpy(p, &v, sizeof v);
}

// Columns x .. x + N - 1 as doubles.
template <int N>
[[gnu::always_inline]] inline typename TLanes<N>::Doubles ColumnLanes(uint32_t x) {
  const typename TLanes<N>::Ints c = static_cast<int32_t>(x) + TLanes<N>::kSteps;
  return __builtin_convertvector(c, typename TLanes<N>::Doubles);
}
#endif

// The vector units of the paths, narrowest first.
enum class TVectorUnit { kBaseline, kAvx2, kAvx512 };

// Whether the processor runs AVX2, or AVX-512 (the VELUMO_TARGET_AVX512
// set), and the limit allows it. Asked at the first call, not while the
// library's constructors run, when the features may not be read yet.
bool CpuHasAvx2();
bool CpuHasAvx512();

// Keeps the paths chosen from now on to `unit` and narrower ones, so that
// tests and benchmarks can compare them; kAvx512 lifts the limit. Until
// then the limit is the environment's VELUMO_VECTOR_UNIT (sse2 or avx2),
// read at the first question, or none.
void LimitVectorUnit(TVectorUnit unit);

}  // namespace VelumoLib
