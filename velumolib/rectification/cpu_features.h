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

#include <atomic>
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
// set), and the pinned unit allows it. Asked at the first call, not while
// the library's constructors run, when the features may not be read yet.
bool CpuHasAvx2();
bool CpuHasAvx512();

// Pins the paths chosen from now on to those of `unit` (or of the widest
// narrower unit the processor has), so that tests and benchmarks can
// compare them. Until then the pin is the environment's VELUMO_VECTOR_UNIT
// (sse2, avx2 or avx512), read at the first question, or none.
void LimitVectorUnit(TVectorUnit unit);
// Lifts the pin: each kernel takes the faster of its paths (CPathChoice).
void UnpinVectorUnit();
bool VectorUnitPinned();

// Where a kernel has an AVX-512 path and a narrower one: which of them
// runs. Wider is not faster everywhere (some processors lower their clock
// for 512-bit vectors, or gather slower), so with no unit pinned the two
// are timed on a sample of the kernel's work at its first use, and the
// answer is kept for the session. Both paths give the same bytes.
class CPathChoice {
 public:
  // True to take the AVX-512 path. `run(wide)` runs the sample by the
  // AVX-512 path (true) or the narrower one (false); it is called only
  // while nothing is known yet.
  template <class Run>
  bool Wide(const Run& run) {
    if (!CpuHasAvx512()) return false;
    if (VectorUnitPinned()) return true;
    const uint32_t known = state_.load(std::memory_order_acquire);
    if (known >> 1 == CurrentGeneration()) return (known & 1) != 0;
    return Measure([](const void* r, bool wide) { (*static_cast<const Run*>(r))(wide); }, &run);
  }

 private:
  static uint32_t CurrentGeneration();
  bool Measure(void (*run)(const void*, bool), const void* context);

  // The generation of the answer times two, plus 1 for the wide path.
  std::atomic<uint32_t> state_{0};
};

// For tests: `measure` takes the place of the timing, answering whether
// the wide path of a sample is the faster (null: timing again). Every
// answer kept so far is forgotten.
void SetPathMeasureForTesting(bool (*measure)(void (*run)(const void*, bool), const void* context));

}  // namespace VelumoLib
