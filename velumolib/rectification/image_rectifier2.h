#pragma once
// The control-point image rectifier: a source image and polynomial
// transform equations fitted from control points become a rectified image,
// filled through a control-point grid.
//
// Frame: the equations and the grid work with y against the row index, in
// both images: a point (x, y) of an image of H rows is column x, row
// H - 1 - y.
#include <cstdint>

#include "velumolib/rectification/image_operator.h"
#include "velumolib/rectification/polynomial_georef.h"
#include "velumolib/rectification/rectification_grid2.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoImageRectifier2{"{A17C4E08-92B5-4D3F-86E1-5B0F2D9C7A41}"};

inline constexpr uint32_t kControlPointCapacity = 512;

class IVelumoImageRectifier2 : public virtual IVelumoImageOperator {
 public:
  virtual unsigned GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) = 0;
  // Copied in unexamined; an order outside 1 to 3 makes Compute answer 2.
  virtual unsigned SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) = 0;
  // Options 0 and 1 as the camera-calibration rectifier's.
  virtual unsigned GetScalingFactors(double* x, double* y) = 0;
  virtual unsigned SetScalingFactors(double x, double y) = 0;
  virtual unsigned ClearControlPoints() = 0;
  virtual unsigned AddControlPoint(const VelumoControlPoint* point, uint32_t* index) = 0;
  virtual unsigned GetControlPoint(uint32_t index, VelumoControlPoint* point) = 0;
  virtual unsigned GetControlPointCount(uint32_t* count, uint32_t* capacity) = 0;
  // The factors become (1, 1).
  virtual unsigned ComputeScalingFactors() = 0;
  // As the camera-calibration rectifier's Compute, with progress steps of
  // more than 1 point and no smaller destination tried.
  virtual unsigned Compute(VelumoComputeProgressCB callback, void* user, T_POINT2D* trapezium) = 0;
};

class IVelumoImageRectifier2Imp : public CImageRectifierImp<IVelumoImageRectifier2> {
 public:
  IVelumoImageRectifier2Imp() = default;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoImageRectifier2*>(this);
  }

  unsigned GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) override;
  unsigned SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) override;
  unsigned ClearControlPoints() override;
  unsigned AddControlPoint(const VelumoControlPoint* point, uint32_t* index) override;
  unsigned GetControlPoint(uint32_t index, VelumoControlPoint* point) override;
  unsigned GetControlPointCount(uint32_t* count, uint32_t* capacity) override;
  unsigned ComputeScalingFactors() override;
  unsigned Compute(VelumoComputeProgressCB callback, void* user, T_POINT2D* trapezium) override;

  // A new prepared control-point grid for the source image, with its
  // reference. 10 for null; 2 without a source image, or for coefficients
  // that are not valid or of an order outside 1 to 3; or an image call's
  // failure.
  unsigned SetupGridder(IVelumoRectificationGrid2** grid);

 protected:
  ~IVelumoImageRectifier2Imp() override = default;

 private:
  unsigned SetupOwnGridder(Fondix::StdRef<IVelumoRectificationGrid2Imp>* grid);

  // Aligned so that the evaluation may read its doubles through pointers.
  alignas(8) RM_RectifyEqCoeffs coeffs_{};
  CRecordSlots<VelumoControlPoint, kControlPointCapacity> points_;
};

}  // namespace VelumoLib
