#pragma once
// Random access to the k-element combinations of {0, ..., n-1} in
// lexicographic order. Counts and indices are 80-bit reals, exact as far as
// the 64-bit mantissa reaches. All instances share one table of binomial
// coefficients, built by the first constructor that needs it and released
// with the last instance; instances are made and used on one thread.
#include <cstdint>

namespace VelumoLib::StatLib {

class TFastCombinator {
 public:
  // The shared table grows to cover (n, k) and every instance alive.
  TFastCombinator(uint32_t n, uint32_t k);
  ~TFastCombinator();
  TFastCombinator(const TFastCombinator&) = delete;
  TFastCombinator& operator=(const TFastCombinator&) = delete;

  // C(n, k); 0 when n = 0, k = 0 or k > n.
  static long double GetCount(uint32_t n, uint32_t k);

  // Writes the combination with that 0-based index into out[0..k-1], in
  // ascending order. 0 on success; 10 (nothing written) for a null out or an
  // index that is negative, not whole, or at or past GetCount(n, k).
  unsigned GetCombination(long double index, uint32_t* out) const;

  uint32_t GetN() const { return n_; }
  uint32_t GetK() const { return k_; }

  // Dimensions of the shared table (0 x 0 when no instance lives).
  static uint32_t GetTableN();
  static uint32_t GetTableK();

 private:
  uint32_t n_;
  uint32_t k_;
};

}  // namespace VelumoLib::StatLib
