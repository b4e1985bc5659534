/*
 * Matrices of doubles whose copies share one reference-counted storage, and a linear solver built
 * on them. Copying only raises the count; Detach makes a private copy before a change of shape or
 * row order that other sharers must not see. Solve and TrySolve both run Eliminate and return null
 * on failure, but only Solve reports the reason.
 */
#include "velumolib/rectification/matrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "velumolib/report.h"

namespace VelumoLib::MtxLib {

base_mat* TGenMtx::NewStorage(uint32_t rows, uint32_t cols) {
  auto storage = std::make_unique<base_mat>();
  storage->Elems.reserve(rows);
  // Each row is its own zero-filled array, which lets PivotRow exchange rows by swapping pointers.
  for (uint32_t r = 0; r < rows; ++r) storage->Elems.push_back(std::make_unique<double[]>(cols));
  storage->Rows = storage->AllocRows = rows;
  storage->Cols = storage->AllocCols = cols;
  return storage.release();
}

void TGenMtx::ReleaseStorage(base_mat* storage) {
  if (--storage->RefCount == 0) delete storage;
}

TGenMtx::TGenMtx(uint32_t rows, uint32_t cols) : Storage(NewStorage(rows, cols)) {}

TGenMtx::TGenMtx(const TGenMtx& other) : Storage(other.Storage) {
  ++Storage->RefCount;
}

TGenMtx& TGenMtx::operator=(const TGenMtx& other) {
  ++other.Storage->RefCount;  // first, so self-assignment keeps the storage alive
  ReleaseStorage(Storage);
  Storage = other.Storage;
  return *this;
}

TGenMtx::~TGenMtx() {
  ReleaseStorage(Storage);
}

// Gives up one reference to the old storage, so the remaining sharers keep it unchanged.
void TGenMtx::Detach() {
  base_mat* old = Storage;
  base_mat* copy = NewStorage(old->Rows, old->Cols);
  for (uint32_t r = 0; r < old->Rows; ++r)
    std::copy_n(old->Elems[r].get(), old->Cols, copy->Elems[r].get());
  ReleaseStorage(old);
  Storage = copy;
}

void TGenMtx::Resize(uint32_t rows, uint32_t cols) {
  if (rows == Storage->AllocRows && cols == Storage->AllocCols) {
    if (Storage->Rows == rows && Storage->Cols == cols) return;
    // The shape is part of the storage: do not change it under other sharers.
    if (Storage->RefCount > 1) Detach();
    Storage->Rows = rows;
    Storage->Cols = cols;
    return;
  }
  base_mat* old = Storage;
  base_mat* resized = NewStorage(rows, cols);
  // Only the common upper left block survives and new cells are zero: going from 2x3 to 3x2 keeps
  // two columns of both rows and adds a zero row.
  const uint32_t keepRows = std::min(old->Rows, rows);
  const uint32_t keepCols = std::min(old->Cols, cols);
  for (uint32_t r = 0; r < keepRows; ++r)
    std::copy_n(old->Elems[r].get(), keepCols, resized->Elems[r].get());
  ReleaseStorage(old);
  Storage = resized;
}

// Brings the entry of largest magnitude in column k, from row k down, to the diagonal. Returns -1
// without a pivot, 0 when no swap was needed, otherwise the row swapped in, which is above k and
// so never 0. With 1, -4, 2 in column 0 it swaps rows 0 and 1 and returns 1.
int TGenMtx::PivotRow(uint32_t k) {
  if (k >= Storage->Rows || k >= Storage->Cols) return -1;
  const TGenMtx& self = *this;
  double best = -1.0;
  uint32_t p = k;
  for (uint32_t i = k; i < Storage->Rows; ++i) {
    const double magnitude = std::fabs(self(i, k));
    if (magnitude > best && magnitude != 0.0) {
      best = magnitude;
      p = i;
    }
  }
  if (self(p, k) == 0.0) return -1;
  if (p == k) return 0;
  if (Storage->RefCount > 1) Detach();
  std::swap(Storage->Elems[p], Storage->Elems[k]);
  return static_cast<int>(p);
}

std::unique_ptr<TGenMtx> TGenMtx::Solve(const TGenMtx& b) const {
  std::u16string_view why;
  std::unique_ptr<TGenMtx> x = Eliminate(b, &why);
  if (!x) Report(why);
  return x;
}

std::unique_ptr<TGenMtx> TGenMtx::TrySolve(const TGenMtx& b) const {
  std::u16string_view why;
  return Eliminate(b, &why);
}

std::unique_ptr<TGenMtx> TGenMtx::Eliminate(const TGenMtx& b, std::u16string_view* why) const {
  const TGenMtx& a = *this;
  const uint32_t n = a.GetRows();
  if (a.GetCols() != n || b.GetRows() != n) {
    *why = u"TGenMtx::Solve():Inconsistent matrices!";
    return nullptr;
  }
  const uint32_t m = b.GetCols();
  const uint32_t width = n + m;

  // Works on a copy of the matrix with b appended on the right, so neither operand changes and all
  // columns of b are solved in one elimination.
  TGenMtx t(n, width);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c < n; ++c) t(r, c) = a(r, c);
    for (uint32_t c = 0; c < m; ++c) t(r, n + c) = b(r, c);
  }

  for (uint32_t k = 0; k < n; ++k) {
    // The pivot is tested against exact zero, with no tolerance.
    if (t.PivotRow(k) < 0) {
      *why = u"TGenMtx::Solve(): Singular matrix!";
      return nullptr;
    }
    // Copied first because the loop overwrites t(k, k) at its first step; factor below is kept for
    // the same reason.
    const double pivot = t(k, k);
    for (uint32_t j = k; j < width; ++j) t(k, j) /= pivot;
    for (uint32_t i = k + 1; i < n; ++i) {
      const double factor = t(i, k);
      for (uint32_t j = k; j < width; ++j) t(i, j) -= factor * t(k, j);
    }
  }

  TGenMtx s(n, m);
  for (uint32_t c = 0; c < m; ++c) {
    // Back substitution from the last row up, with no division because the diagonal is already 1.
    // For rows (2, 1 | 4) and (4, -2 | 0), elimination leaves (1, -0.5 | 0) and (0, 1 | 2), giving
    // 2 and then 0 + 0.5 * 2 = 1.
    for (uint32_t row = n; row-- > 0;) {
      double value = t(row, n + c);
      for (uint32_t j = row + 1; j < n; ++j) value -= t(row, j) * s(j, c);
      s(row, c) = value;
    }
  }
  // The copy shares the storage of s, so no elements are copied.
  return std::make_unique<TGenMtx>(s);
}

}  // namespace VelumoLib::MtxLib
