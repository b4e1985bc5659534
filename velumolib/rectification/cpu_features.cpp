#include "velumolib/rectification/cpu_features.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace VelumoLib {

namespace {

constexpr int kUnpinned = -1;

// VELUMO_VECTOR_UNIT=sse2, avx2 or avx512 pins the paths to that unit, so
// that a benchmark can run a machine's narrower paths as a processor
// without the wider unit would, or its widest ones wherever they are.
int EnvironmentPin() {
  const char* text = std::getenv("VELUMO_VECTOR_UNIT");
  if (!text) return kUnpinned;
  if (std::strcmp(text, "sse2") == 0) return static_cast<int>(TVectorUnit::kBaseline);
  if (std::strcmp(text, "avx2") == 0) return static_cast<int>(TVectorUnit::kAvx2);
  if (std::strcmp(text, "avx512") == 0) return static_cast<int>(TVectorUnit::kAvx512);
  return kUnpinned;
}

std::atomic<int>& Pin() {
  static std::atomic<int> pin{EnvironmentPin()};
  return pin;
}

bool Allowed(TVectorUnit unit) {
  const int pin = Pin().load(std::memory_order_relaxed);
  return pin == kUnpinned || pin >= static_cast<int>(unit);
}

// Answers kept by CPathChoice hold the generation they were made in; a new
// generation forgets them all.
std::atomic<uint32_t> generation{1};

using TMeasure = bool (*)(void (*)(const void*, bool), const void*);
std::atomic<TMeasure> measureForTesting{nullptr};

// One measurement at a time: the first users of a kernel on several
// threads wait for one answer rather than time each other's work.
std::mutex& MeasureLock() {
  static std::mutex lock;
  return lock;
}

// Each path's median of a few runs, taken by turns after one run each to
// warm the caches and the unit; the median rather than the best, so that a
// clock lowered only after the first wide runs still counts.
bool WideRunsFaster(void (*run)(const void*, bool), const void* context) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 15;
  std::array<Clock::duration, kRounds> wide{}, narrow{};
  run(context, true);
  run(context, false);
  for (int r = 0; r < kRounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool isWide = (r + k) % 2 == 0;
      const Clock::time_point start = Clock::now();
      run(context, isWide);
      (isWide ? wide : narrow)[r] = Clock::now() - start;
    }
  }
  std::nth_element(wide.begin(), wide.begin() + kRounds / 2, wide.end());
  std::nth_element(narrow.begin(), narrow.begin() + kRounds / 2, narrow.end());
  return wide[kRounds / 2] < narrow[kRounds / 2];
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
  Pin().store(static_cast<int>(unit), std::memory_order_relaxed);
}

void UnpinVectorUnit() {
  Pin().store(kUnpinned, std::memory_order_relaxed);
}

bool VectorUnitPinned() {
  return Pin().load(std::memory_order_relaxed) != kUnpinned;
}

uint32_t CPathChoice::CurrentGeneration() {
  return generation.load(std::memory_order_acquire);
}

bool CPathChoice::Measure(void (*run)(const void*, bool), const void* context) {
  std::lock_guard<std::mutex> hold(MeasureLock());
  const uint32_t now = CurrentGeneration();
  const uint32_t known = state_.load(std::memory_order_acquire);
  if (known >> 1 == now) return (known & 1) != 0;
  const TMeasure measure = measureForTesting.load(std::memory_order_acquire);
  const bool wide = measure ? measure(run, context) : WideRunsFaster(run, context);
  state_.store(now << 1 | (wide ? 1u : 0u), std::memory_order_release);
  return wide;
}

void SetPathMeasureForTesting(bool (*measure)(void (*run)(const void*, bool),
                                              const void* context)) {
  std::lock_guard<std::mutex> hold(MeasureLock());
  measureForTesting.store(measure, std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace VelumoLib
