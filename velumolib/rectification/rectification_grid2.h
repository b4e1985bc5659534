#pragma once
// The control-point rectification grid: source pixel <-> destination pixel
// through polynomial transform equations fitted from control points
// (RM_RectifyEqCoeffs), in place of a camera calibration. Pixel coordinates
// go into the polynomials as they are.
#include "velumolib/rectification/grid_frame.h"
#include "velumolib/rectification/polynomial_georef.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoRectificationGrid2{
    "{2B7F0E93-C4A8-4D61-9E25-7A13F0B8D6C4}"};

class IVelumoRectificationGrid2 : public virtual IVelumoRectificationGridFrame {
 public:
  // 10 for null; copies the 328 bytes.
  virtual unsigned GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) = 0;
  // Copies the 328 bytes in unexamined; the grid is then unprepared.
  virtual unsigned SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) = 0;
};

// Prepare also answers 2 for coefficients whose order lies outside 1 to 3,
// which the polynomials cannot be evaluated with.
class IVelumoRectificationGrid2Imp : public virtual IVelumoRectificationGrid2,
                                     public CRectificationGridImp {
 public:
  IVelumoRectificationGrid2Imp() = default;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoRectificationGrid2*>(this);
  }

  unsigned GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) override;
  unsigned SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) override;

  // Coefficients as held, for pixel loops that evaluate them inline.
  const RM_RectifyEqCoeffs& Coeffs() const { return coeffs_; }

 protected:
  ~IVelumoRectificationGrid2Imp() override = default;

  bool HasTransform() const override;
  void ClearTransform() override;
  unsigned SourceToPlane(T_POINT2D src, T_POINT2D* plane) const override;
  unsigned PlaneToSource(T_POINT2D plane, T_POINT2D* src) const override;

 private:
  // Aligned so that the evaluation may read its doubles through pointers.
  alignas(8) RM_RectifyEqCoeffs coeffs_{};
};

}  // namespace VelumoLib
