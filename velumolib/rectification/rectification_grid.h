#pragma once
// The camera-calibration rectification grid: source pixel <-> destination
// pixel of a rectified photograph through the central projection of the
// camera's calibration, evaluated in closed form for every query.
//
// Source pixel -> photo coordinates (metres from the source centre, same
// axes) -> rectified plane (VelumoPhoto2Rectified) -> destination pixel.
// The plane is the photographed plane to scale, so destination pixels are
// square on it (times the scale corrections).
#include "velumolib/rectification/camera_calibration.h"
#include "velumolib/rectification/grid_frame.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoRectificationGrid{
    "{8C41D2A7-5E36-4B19-A0F2-3D7E61C94B85}"};

class IVelumoRectificationGrid : public virtual IVelumoRectificationGridFrame {};

class IVelumoRectificationGridCCImp : public virtual IVelumoRectificationGrid,
                                      public CRectificationGridImp {
 public:
  IVelumoRectificationGridCCImp();

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoRectificationGrid*>(this);
  }

  // 10 for null or a record shorter than 112 bytes.
  unsigned GetCameraCalibration(TVelumoMathCameraCalibration* cc) const;
  unsigned SetCameraCalibration(const TVelumoMathCameraCalibration* cc);

  // The 3 x 3 map, row-major, from destination pixel (x, y, 1) to source
  // pixel in homogeneous form: scaling, camera matrix and photo scaling
  // folded into one. 2 unless prepared.
  unsigned GetDst2SrcHomography(double h[9]) const;

 protected:
  ~IVelumoRectificationGridCCImp() override = default;

  bool HasTransform() const override { return cc_.MtxValid != 0; }
  // Clear: the calibration's size back to 112 and MtxValid 0.
  void ClearTransform() override;
  unsigned SourceToPlane(T_POINT2D src, T_POINT2D* plane) const override;
  unsigned PlaneToSource(T_POINT2D plane, T_POINT2D* src) const override;
  bool CornersSeeOnePlane() const override;
  // The camera's orientation fixes the plane up to one scale.
  bool SquarePixels() const override { return true; }

 private:
  // Aligned so that the functions taking its doubles by reference may.
  alignas(8) TVelumoMathCameraCalibration cc_{};
};

}  // namespace VelumoLib
