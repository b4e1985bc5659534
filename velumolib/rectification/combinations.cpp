#include "velumolib/rectification/combinations.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VelumoLib::StatLib {
namespace {

constexpr unsigned kOk = 0;
constexpr unsigned kBadArgument = 10;

// The table all instances share: entry [r][c] = C(r, c), with C(r, 0) = 1.
struct SharedTable {
  uint32_t instances = 0;
  uint32_t n = 0;
  uint32_t k = 0;
  std::vector<long double> entries;  // (n + 1) rows of (k + 1)

  long double At(uint32_t r, uint32_t c) const { return entries[size_t{r} * (size_t{k} + 1) + c]; }

  void Build(uint32_t newN, uint32_t newK) {
    n = newN;
    k = newK;
    entries.assign((size_t{n} + 1) * (size_t{k} + 1), 0.0L);
    for (uint32_t r = 0; r <= n; ++r) {
      entries[size_t{r} * (size_t{k} + 1)] = 1.0L;
      for (uint32_t c = 1; c <= k; ++c)
        entries[size_t{r} * (size_t{k} + 1) + c] = TFastCombinator::GetCount(r, c);
    }
  }

  void Release() {
    entries.clear();
    entries.shrink_to_fit();
    n = k = 0;
  }
};

SharedTable& Table() {
  static SharedTable table;
  return table;
}

}  // namespace

TFastCombinator::TFastCombinator(uint32_t n, uint32_t k) : n_(n), k_(k) {
  SharedTable& table = Table();
  if (table.instances == 0)
    table.Build(n, k);
  else if (n > table.n || k > table.k)
    // Never smaller in either dimension than before: live instances rely on it.
    table.Build(std::max(n, table.n), std::max(k, table.k));
  ++table.instances;
}

TFastCombinator::~TFastCombinator() {
  SharedTable& table = Table();
  if (--table.instances == 0) table.Release();
}

long double TFastCombinator::GetCount(uint32_t n, uint32_t k) {
  if (n == 0 || k == 0 || k > n) return 0.0L;
  // n (n-1) ... (n-k+1) / k! as a running product of binomials C(n-k+i, i):
  // every step is a whole number, kept whole by rounding, so counts stay
  // exact up to 2^64 (the full products lose it from C(27, 25) on).
  const uint32_t steps = std::min(k, n - k);
  long double count = 1.0L;
  for (uint32_t i = 1; i <= steps; ++i)
    count =
        std::round(count * static_cast<long double>(n - steps + i) / static_cast<long double>(i));
  return count;
}

unsigned TFastCombinator::GetCombination(long double index, uint32_t* out) const {
  // An index past the count would walk the candidates off the table.
  if (!out || !(index >= 0.0L) || index != std::floor(index) || !(index < GetCount(n_, k_)))
    return kBadArgument;
  const SharedTable& table = Table();
  long double x = index;
  uint32_t remaining = n_;  // values left to choose from
  uint32_t value = 0;       // running candidate counter
  for (uint32_t slot = 0; slot < k_; ++slot) {
    const uint32_t toChoose = k_ - slot;
    uint32_t j = 0;
    long double block = 0.0L;  // combinations whose next element is candidate j
    do {
      ++j;
      ++value;
      block = table.At(remaining - j, toChoose - 1);
      x -= block;
    } while (x >= 0.0L);
    out[slot] = value - 1;
    x += block;
    remaining -= j;
  }
  return kOk;
}

uint32_t TFastCombinator::GetTableN() {
  return Table().n;
}
uint32_t TFastCombinator::GetTableK() {
  return Table().k;
}

}  // namespace VelumoLib::StatLib
