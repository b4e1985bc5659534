#pragma once
// Small dense matrices for the least-squares fits of the engine. Copies share
// their storage until one of them is written to (copy on write). Rows are
// separate allocations, so pivoting swaps row pointers instead of rows.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace VelumoLib::MtxLib {

// Shared storage of one or more matrices.
struct base_mat {
  std::vector<std::unique_ptr<double[]>> Elems;  // AllocRows rows of AllocCols values
  uint32_t Rows = 0;
  uint32_t Cols = 0;
  uint32_t AllocRows = 0;
  uint32_t AllocCols = 0;
  int32_t RefCount = 1;  // plain count: storage is shared within one thread only
};

class TGenMtx {
 public:
  // rows x cols, every element 0.
  TGenMtx(uint32_t rows, uint32_t cols);
  // Shares the other's storage.
  TGenMtx(const TGenMtx& other);
  TGenMtx& operator=(const TGenMtx& other);
  virtual ~TGenMtx();

  // Gives this matrix a private copy of shared storage.
  virtual void Detach();
  // New shape, keeping the overlapping elements; new elements are 0.
  virtual void Resize(uint32_t rows, uint32_t cols);
  // Partial pivoting in column k from row k down: -1 when no value there is
  // non-zero, 0 when row k holds the largest magnitude (the first of equal
  // ones wins), otherwise the index of the row swapped with row k.
  virtual int PivotRow(uint32_t k);

  // Element access, (row, column) from 0; the caller keeps the indices in
  // the shape. The writing access detaches shared storage first.
  double& operator()(uint32_t row, uint32_t col) {
    if (Storage->RefCount > 1) Detach();
    return Storage->Elems[row][col];
  }
  double operator()(uint32_t row, uint32_t col) const { return Storage->Elems[row][col]; }

  uint32_t GetRows() const { return Storage->Rows; }
  uint32_t GetCols() const { return Storage->Cols; }
  // Number of matrices sharing this one's storage.
  int32_t GetShareCount() const { return Storage->RefCount; }

  // Solves this (n x n) times X = b (n x m). Neither matrix changes. Shapes
  // that do not fit, or a column without a non-zero pivot, are reported
  // through the library's report channel and answer null. Near-singular
  // systems are solved as they are.
  std::unique_ptr<TGenMtx> Solve(const TGenMtx& b) const;
  // As Solve, but a failure answers null without a report: for trial
  // solves whose failure the caller handles itself.
  std::unique_ptr<TGenMtx> TrySolve(const TGenMtx& b) const;

 private:
  static base_mat* NewStorage(uint32_t rows, uint32_t cols);
  static void ReleaseStorage(base_mat* storage);
  // Solve without the report: on null, `why` holds the text it would give.
  std::unique_ptr<TGenMtx> Eliminate(const TGenMtx& b, std::u16string_view* why) const;

  base_mat* Storage;  // never null; freed when its count reaches 0
};

// An n x 1 matrix.
class TColVec : public TGenMtx {
 public:
  explicit TColVec(uint32_t n) : TGenMtx(n, 1) {}
};

}  // namespace VelumoLib::MtxLib
