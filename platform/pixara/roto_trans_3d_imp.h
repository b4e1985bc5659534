/*
 * Declares the object that gathers 3D point pairs and holds the map fitted to them, along with the
 * eigenvalue solver its fit relies on.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/pixara/roto_trans.h"

namespace Pixara {

class IGfxRotoTrans3DImp : public virtual IGfxRotoTrans3D,
                           public virtual Fondix::IStdDataInterfaceImp {
 public:
  IGfxRotoTrans3DImp() = default;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IGfxRotoTrans3D*>(this);
  }

  int AddPointPair(const T_POINT3D* from, const T_POINT3D* to, double weight,
                   uint32_t reserved) override;
  int GetPointPairCount(uint32_t* count) override;
  int ClearPointPairs() override;
  int Prepare(uint32_t mode, uint32_t reserved) override;
  int Calc() override;
  int MapPoint(const T_POINT3D* in, T_POINT3D* out) override;
  int MapPointInverse(const T_POINT3D* in, T_POINT3D* out) override;
  int GetTransform(double rotation[9], double* scale, T_POINT3D* translation) override;
  int GetRMSError(double* rms) override;

 protected:
  // Protected, so code outside the class can neither delete an object directly nor place one on
  // the stack.
  ~IGfxRotoTrans3DImp() override = default;

 private:
  struct Pair {
    T_POINT3D from;
    T_POINT3D to;
    double weight;
  };

  std::vector<Pair> pairs_;
  // False lets Calc fit a uniform scale; true holds the scale at 1.
  bool rigid_ = false;
  // Set by a successful Calc and left set by ClearPointPairs, so the last map stays usable.
  bool valid_ = false;
  // Row-major, applied to column vectors.
  double rotation_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double scale_ = 1;
  T_POINT3D translation_{0, 0, 0};
  double rms_ = 0;
};

// Eigenvalues (descending) and eigenvectors (columns of `vectors`,
// row-major n x n) of the symmetric n x n matrix `a`, n at most 6.
void SymmetricEigen(int n, const double* a, double* values, double* vectors);

}  // namespace Pixara
