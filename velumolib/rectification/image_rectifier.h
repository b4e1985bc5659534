#pragma once
// The camera-calibration image rectifier: a source photograph, its camera
// calibration and image centre, and optionally known measures, become a
// rectified image of the photographed plane, filled through a
// camera-calibration grid.
#include <cstdint>

#include "velumolib/rectification/camera_calibration.h"
#include "velumolib/rectification/image_operator.h"
#include "velumolib/rectification/rectification_grid.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoImageRectifierCC{"{D5A9306E-17C4-4F8B-B2E1-94C07A3B5F28}"};

inline constexpr uint32_t kKnownMeasureCapacity = 512;

class IVelumoImageRectifierBase : public virtual IVelumoImageOperator {
 public:
  // Option 1 here: the largest ratio of automatic destination size to
  // source size per axis (default 4); 0 or less is refused with 10.
  virtual unsigned GetScalingFactors(double* x, double* y) = 0;
  // Compute replaces them; SetupGridder uses them.
  virtual unsigned SetScalingFactors(double x, double y) = 0;
  // A new prepared grid for the source image, handed out with its
  // reference. 10 for null, 2 without a source image, or the failure of an
  // image call or of the grid's preparation.
  virtual unsigned SetupGridder(IVelumoRectificationGrid** grid) = 0;
  // Fills the destination. 0; 1 when the callback stopped it; 2 without an
  // image or a valid calibration; or the failing call's code. The
  // trapezium (4 points, may be null) receives the destination positions
  // of the source corners (0, 0), (W-1, 0), (W-1, H-1), (0, H-1), or zeros
  // whenever the answer is not 0.
  virtual unsigned Compute(VelumoComputeProgressCB callback, void* user, T_POINT2D* trapezium) = 0;
};

class IVelumoImageRectifierCC : public virtual IVelumoImageRectifierBase {
 public:
  virtual unsigned GetCameraCalibration(TVelumoMathCameraCalibration* cc) = 0;
  // Only a record of exactly 112 bytes (10 otherwise).
  virtual unsigned SetCameraCalibration(const TVelumoMathCameraCalibration* cc) = 0;
  virtual unsigned ClearMeasures() = 0;
  virtual unsigned AddKnownMeasure(const VelumoImgRectifiedKMs* measure, uint32_t* index) = 0;
  virtual unsigned GetKnownMeasure(uint32_t index, VelumoImgRectifiedKMs* measure) = 0;
  virtual unsigned GetKnowmMeasureCount(uint32_t* count, uint32_t* capacity) = 0;
  // Per-axis factors from the known measures, the larger one 1.0; (1, 1)
  // without measures.
  virtual unsigned ComputeScalingFactors() = 0;
};

class IVelumoImageRectifierCCImp : public CImageRectifierImp<IVelumoImageRectifierCC> {
 public:
  IVelumoImageRectifierCCImp();

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoImageRectifierCC*>(this);
  }

  unsigned SetupGridder(IVelumoRectificationGrid** grid) override;
  unsigned Compute(VelumoComputeProgressCB callback, void* user, T_POINT2D* trapezium) override;
  unsigned GetCameraCalibration(TVelumoMathCameraCalibration* cc) override;
  unsigned SetCameraCalibration(const TVelumoMathCameraCalibration* cc) override;
  unsigned ClearMeasures() override;
  unsigned AddKnownMeasure(const VelumoImgRectifiedKMs* measure, uint32_t* index) override;
  unsigned GetKnownMeasure(uint32_t index, VelumoImgRectifiedKMs* measure) override;
  unsigned GetKnowmMeasureCount(uint32_t* count, uint32_t* capacity) override;
  unsigned ComputeScalingFactors() override;

 protected:
  ~IVelumoImageRectifierCCImp() override = default;

 private:
  bool Ready() const { return this->source_ && this->destination_ && cc_.MtxValid != 0; }
  unsigned Fill(IVelumoRectificationGrid* grid, VelumoComputeProgressCB callback, void* user,
                T_POINT2D* trapezium);

  // Aligned so that the functions taking its doubles by reference may.
  alignas(8) TVelumoMathCameraCalibration cc_{};
  CRecordSlots<VelumoImgRectifiedKMs, kKnownMeasureCapacity> measures_;
};

}  // namespace VelumoLib
