#pragma once
// What the two rectification grids share: the source and destination
// frames, the linear scaling between destination pixels and the rectified
// plane, and the preparation that chooses the destination size. Each grid
// supplies its own map between source pixels and the plane.
//
// Source pixels: x the column, y the row index (or whatever frame the
// grid's map uses). Destination pixel (0, 0) sits at the plane origin and
// each destination pixel covers the pixel size of the plane.
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace VelumoLib {

using Kartex::T_POINT2D;

// Largest destination width or height a preparation chooses by itself.
inline constexpr uint32_t kGridMaxAutomaticSize = 1u << 20;

class IVelumoRectificationGridFrame : public virtual Fondix::IStdInterface {
 public:
  // Zeroes the frames and the derived values and the grid's map; the scale
  // corrections stay.
  virtual unsigned Clear() = 0;
  // Pair getters take two out-pointers, either may be null, not both (10).
  virtual unsigned GetSourceImageDims(uint32_t* width, uint32_t* height) = 0;
  virtual unsigned SetSourceImageDims(uint32_t width, uint32_t height) = 0;
  virtual unsigned GetSourceImageDPI(uint32_t* x, uint32_t* y) = 0;
  virtual unsigned SetSourceImageDPI(uint32_t x, uint32_t y) = 0;
  virtual unsigned GetSourceImageCenter(T_POINT2D* centre) = 0;
  virtual unsigned SetSourceImageCenter(const T_POINT2D* centre) = 0;
  // 0xFFFFFFFF in both asks Prepare to choose the size.
  virtual unsigned GetDestinationImageDims(uint32_t* width, uint32_t* height) = 0;
  virtual unsigned SetDestinationImageDims(uint32_t width, uint32_t height) = 0;
  virtual unsigned GetDestinationImageDPI(uint32_t* x, uint32_t* y) = 0;
  virtual unsigned SetDestinationImageDPI(uint32_t x, uint32_t y) = 0;
  virtual unsigned GetDestinationImageCenter(T_POINT2D* centre) = 0;
  virtual unsigned SetDestinationImageCenter(const T_POINT2D* centre) = 0;
  virtual unsigned GetScaleCorrections(double* x, double* y) = 0;
  // Takes effect at the next Prepare; a prepared grid stays prepared.
  virtual unsigned SetScaleCorrections(double x, double y) = 0;
  // 0; 2 when an input is missing, the mapped source spans no finite,
  // non-empty box of the plane (or a horizon crosses it), a chosen size
  // would be 0 or above kGridMaxAutomaticSize, or a grid of square pixels
  // has a scale correction that is not positive; or the failure of the
  // grid's map.
  virtual unsigned Prepare() = 0;
  // 10 for null pointers, 2 unless prepared.
  virtual unsigned CalcSrc2Dst(const T_POINT2D* src, T_POINT2D* dst) = 0;
  // Maps element after element while the answer is 0; the arrays may be
  // the same.
  virtual unsigned CalcSrc2DstEx(uint32_t count, const T_POINT2D* src, T_POINT2D* dst) = 0;
  virtual unsigned CalcDst2Src(const T_POINT2D* dst, T_POINT2D* src) = 0;
  virtual unsigned CalcDst2SrcEx(uint32_t count, const T_POINT2D* dst, T_POINT2D* src) = 0;
};

class CRectificationGridImp : public virtual IVelumoRectificationGridFrame,
                              public virtual Fondix::IStdInterfaceImp {
 public:
  unsigned Clear() override;
  unsigned GetSourceImageDims(uint32_t* width, uint32_t* height) override;
  unsigned SetSourceImageDims(uint32_t width, uint32_t height) override;
  unsigned GetSourceImageDPI(uint32_t* x, uint32_t* y) override;
  unsigned SetSourceImageDPI(uint32_t x, uint32_t y) override;
  unsigned GetSourceImageCenter(T_POINT2D* centre) override;
  unsigned SetSourceImageCenter(const T_POINT2D* centre) override;
  unsigned GetDestinationImageDims(uint32_t* width, uint32_t* height) override;
  unsigned SetDestinationImageDims(uint32_t width, uint32_t height) override;
  unsigned GetDestinationImageDPI(uint32_t* x, uint32_t* y) override;
  unsigned SetDestinationImageDPI(uint32_t x, uint32_t y) override;
  unsigned GetDestinationImageCenter(T_POINT2D* centre) override;
  unsigned SetDestinationImageCenter(const T_POINT2D* centre) override;
  unsigned GetScaleCorrections(double* x, double* y) override;
  unsigned SetScaleCorrections(double x, double y) override;
  unsigned Prepare() override;
  unsigned CalcSrc2Dst(const T_POINT2D* src, T_POINT2D* dst) override;
  unsigned CalcSrc2DstEx(uint32_t count, const T_POINT2D* src, T_POINT2D* dst) override;
  unsigned CalcDst2Src(const T_POINT2D* dst, T_POINT2D* src) override;
  unsigned CalcDst2SrcEx(uint32_t count, const T_POINT2D* dst, T_POINT2D* src) override;

  // Derived values, valid while prepared.
  bool IsPrepared() const { return prepared_; }
  T_POINT2D PlaneOrigin() const { return planeOrigin_; }
  T_POINT2D PlaneExtent() const { return planeExtent_; }
  T_POINT2D PixelSize() const { return pixelSize_; }

 protected:
  CRectificationGridImp() = default;
  ~CRectificationGridImp() override = default;

  // The grid's own map between source pixels and the plane.
  virtual bool HasTransform() const = 0;
  virtual void ClearTransform() = 0;
  virtual unsigned SourceToPlane(T_POINT2D src, T_POINT2D* plane) const = 0;
  virtual unsigned PlaneToSource(T_POINT2D plane, T_POINT2D* src) const = 0;
  // True when the plane is a true-to-shape picture of the photographed
  // plane (up to one scale): destination pixels are then square on it,
  // times the scale corrections per axis, whether the size is chosen or
  // given. Otherwise each axis of the plane is stretched to the
  // destination's size.
  virtual bool SquarePixels() const { return false; }
  // False when the source corners do not all map onto one side of the
  // plane (a horizon crosses the source), so that no box of the plane
  // stands for the image.
  virtual bool CornersSeeOnePlane() const { return true; }

  void Unprepare() { prepared_ = false; }
  // Stores a value of the frames; the grid is then unprepared.
  template <class T>
  unsigned SetFrameValue(T& a, T& b, T valueA, T valueB) {
    a = valueA;
    b = valueB;
    prepared_ = false;
    return 0;
  }

  uint32_t srcWidth_ = 0, srcHeight_ = 0;
  uint32_t srcDpiX_ = 0, srcDpiY_ = 0;
  T_POINT2D srcCentre_{0.0, 0.0};

 private:
  // Box of the four mapped source corners: origin and extent.
  unsigned CornerBox(T_POINT2D* origin, T_POINT2D* extent) const;

  uint32_t dstWidth_ = 0, dstHeight_ = 0;
  uint32_t dstDpiX_ = 0, dstDpiY_ = 0;
  T_POINT2D dstCentre_{0.0, 0.0};
  T_POINT2D planeOrigin_{0.0, 0.0};
  T_POINT2D planeExtent_{0.0, 0.0};
  T_POINT2D pixelSize_{0.0, 0.0};
  double correctionX_ = 1.0, correctionY_ = 1.0;
  bool prepared_ = false;
};

}  // namespace VelumoLib
