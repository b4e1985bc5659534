/*
 * Sizes the rectified image, lays it over the plane and converts points between source and
 * destination pixels by way of that plane. Prepare() turns the stored sizes, scale corrections and
 * transform into planeOrigin_ and pixelSize_, which both directions of conversion share. Until
 * Prepare() has succeeded, a single-point conversion returns kRectNoData, so the sizes and the
 * transform must be set first. Failures travel up as the status code of the step that failed.
 */
#include "velumolib/rectification/grid_frame.h"

#include <algorithm>
#include <cmath>

#include "velumolib/rectification/rectifier_types.h"

namespace VelumoLib {

namespace {

// Either output may be null when the caller wants only one value; a call with both null is
// refused.
unsigned GetPair(uint32_t a, uint32_t b, uint32_t* outA, uint32_t* outB) {
  if (!outA && !outB) return kRectBadArgument;
  if (outA) *outA = a;
  if (outB) *outB = b;
  return kRectOk;
}

unsigned GetCentre(T_POINT2D held, T_POINT2D* out) {
  if (!out) return kRectBadArgument;
  *out = held;
  return kRectOk;
}

bool UsableExtent(T_POINT2D e) {
  return std::isfinite(e.x) && std::isfinite(e.y) && e.x > 0.0 && e.y > 0.0;
}

// Truncated span of a chosen destination axis; 0 when unusable.
uint32_t ChosenSize(double span) {
  // Written as a negated range test so that NaN fails it too. A span of 639.9 gives 639, and 0.5
  // gives 0.
  if (!(span >= 1.0 && span <= kGridMaxAutomaticSize)) return 0;
  return static_cast<uint32_t>(span);
}

// Square pixels with as many of them as the source has: the longer axis
// truncated to whole pixels, the shorter rounded up to hold the box.
// Zeros when a size is unusable.
void SquareSize(T_POINT2D extent, T_POINT2D corrections, uint32_t srcWidth, uint32_t srcHeight,
                uint32_t* width, uint32_t* height) {
  // The plane length of one pixel's side: its square is the box's area divided by the source's
  // pixel count. A 10 by 5 box from a 4 by 3 source, corrections 1, gives side 2.041 and spans
  // 4.899 and 2.449. The width truncates to 4, and the height is 2.449 * 4 / 4.899 = 2, which
  // kWhole keeps from rounding up to 3.
  const double side = std::sqrt(extent.x / srcWidth * (extent.y / srcHeight));
  const double spanX = extent.x * corrections.x / side, spanY = extent.y * corrections.y / side;
  // Rounding up, a span that floating-point error lifted past a whole
  // number stays on it.
  constexpr double kWhole = 1e-9;
  const uint32_t truncX = ChosenSize(spanX), truncY = ChosenSize(spanY);
  *width = *height = 0;
  if (!truncX || !truncY) return;
  if (spanX >= spanY) {
    *width = truncX;
    *height = ChosenSize(std::ceil(spanY * truncX / spanX - kWhole));
  } else {
    *height = truncY;
    *width = ChosenSize(std::ceil(spanX * truncY / spanY - kWhole));
  }
}

}  // namespace

// The scale corrections are not among the values reset here.
unsigned CRectificationGridImp::Clear() {
  ClearTransform();
  srcWidth_ = srcHeight_ = srcDpiX_ = srcDpiY_ = 0;
  dstWidth_ = dstHeight_ = dstDpiX_ = dstDpiY_ = 0;
  srcCentre_ = dstCentre_ = planeOrigin_ = planeExtent_ = pixelSize_ = {0.0, 0.0};
  prepared_ = false;
  return kRectOk;
}

unsigned CRectificationGridImp::GetSourceImageDims(uint32_t* width, uint32_t* height) {
  return GetPair(srcWidth_, srcHeight_, width, height);
}

unsigned CRectificationGridImp::SetSourceImageDims(uint32_t width, uint32_t height) {
  return SetFrameValue(srcWidth_, srcHeight_, width, height);
}

unsigned CRectificationGridImp::GetSourceImageDPI(uint32_t* x, uint32_t* y) {
  return GetPair(srcDpiX_, srcDpiY_, x, y);
}

unsigned CRectificationGridImp::SetSourceImageDPI(uint32_t x, uint32_t y) {
  return SetFrameValue(srcDpiX_, srcDpiY_, x, y);
}

unsigned CRectificationGridImp::GetSourceImageCenter(T_POINT2D* centre) {
  return GetCentre(srcCentre_, centre);
}

unsigned CRectificationGridImp::SetSourceImageCenter(const T_POINT2D* centre) {
  if (!centre) return kRectBadArgument;
  // SetFrameValue() works on a pair of values, so the single centre is passed as both.
  return SetFrameValue(srcCentre_, srcCentre_, *centre, *centre);
}

unsigned CRectificationGridImp::GetDestinationImageDims(uint32_t* width, uint32_t* height) {
  return GetPair(dstWidth_, dstHeight_, width, height);
}

unsigned CRectificationGridImp::SetDestinationImageDims(uint32_t width, uint32_t height) {
  return SetFrameValue(dstWidth_, dstHeight_, width, height);
}

unsigned CRectificationGridImp::GetDestinationImageDPI(uint32_t* x, uint32_t* y) {
  return GetPair(dstDpiX_, dstDpiY_, x, y);
}

unsigned CRectificationGridImp::SetDestinationImageDPI(uint32_t x, uint32_t y) {
  return SetFrameValue(dstDpiX_, dstDpiY_, x, y);
}

unsigned CRectificationGridImp::GetDestinationImageCenter(T_POINT2D* centre) {
  return GetCentre(dstCentre_, centre);
}

unsigned CRectificationGridImp::SetDestinationImageCenter(const T_POINT2D* centre) {
  if (!centre) return kRectBadArgument;
  return SetFrameValue(dstCentre_, dstCentre_, *centre, *centre);
}

unsigned CRectificationGridImp::GetScaleCorrections(double* x, double* y) {
  if (!x && !y) return kRectBadArgument;
  if (x) *x = correctionX_;
  if (y) *y = correctionY_;
  return kRectOk;
}

// The values are stored unchecked and reach pixelSize_ only at the next Prepare().
unsigned CRectificationGridImp::SetScaleCorrections(double x, double y) {
  correctionX_ = x;
  correctionY_ = y;
  return kRectOk;
}

// The bounding box, in the plane, of the source's four corner pixels. If a corner cannot be
// mapped, its status is returned and the outputs stay unwritten.
unsigned CRectificationGridImp::CornerBox(T_POINT2D* origin, T_POINT2D* extent) const {
  const double w = srcWidth_ - 1.0, h = srcHeight_ - 1.0;
  const T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
  T_POINT2D lo{0, 0}, hi{0, 0};
  for (int i = 0; i < 4; ++i) {
    T_POINT2D p;
    if (unsigned r = SourceToPlane(corners[i], &p)) return r;
    // The first corner seeds both bounds; starting from the zeros would stretch a box of 100 to
    // 200 down to 0.
    if (i == 0) {
      lo = hi = p;
    } else {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
  }
  *origin = lo;
  *extent = {hi.x - lo.x, hi.y - lo.y};
  return kRectOk;
}

unsigned CRectificationGridImp::Prepare() {
  // Lowered first, so that a failure further down leaves the conversions refusing rather than
  // using half-updated values.
  prepared_ = false;
  if (!srcWidth_ || !srcHeight_ || !srcDpiX_ || !srcDpiY_ || !dstWidth_ || !dstHeight_ ||
      !dstDpiX_ || !dstDpiY_ || !HasTransform() || !CornersSeeOnePlane())
    return kRectNoData;
  const bool square = SquarePixels();
  const T_POINT2D corrections{correctionX_, correctionY_};
  if (square && !UsableExtent(corrections)) return kRectNoData;
  // Both sizes must hold the automatic value; if only one does, it is taken as an ordinary size.
  if (dstWidth_ == kGridAutomaticSize && dstHeight_ == kGridAutomaticSize) {
    if (unsigned r = CornerBox(&planeOrigin_, &planeExtent_)) return r;
    uint32_t width = 0, height = 0;
    if (square) {
      if (!UsableExtent(planeExtent_)) return kRectNoData;
      SquareSize(planeExtent_, corrections, srcWidth_, srcHeight_, &width, &height);
    } else {
      planeExtent_ = {(1.0 / correctionX_) * planeExtent_.x, (1.0 / correctionY_) * planeExtent_.y};
      if (!UsableExtent(planeExtent_)) return kRectNoData;
      // A provisional pixel size, for measuring only: the corrected box spread over the source's
      // dimensions. With a box 8 wide, a correction of 2 and a source 400 wide, the extent becomes
      // 4 and the pixel 0.01, so the uncorrected corners lie about 800 pixels apart and that
      // becomes the width.
      pixelSize_ = {planeExtent_.x / srcWidth_, planeExtent_.y / srcHeight_};
      const double w = srcWidth_ - 1.0, h = srcHeight_ - 1.0;
      T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
      // CalcSrc2DstEx() refuses to run unprepared, so the flag is raised for this one call and
      // lowered before its result is looked at.
      prepared_ = true;
      const unsigned r = CalcSrc2DstEx(4, corners, corners);
      prepared_ = false;
      if (r) return r;
      T_POINT2D lo = corners[0], hi = corners[0];
      for (const auto& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
      }
      width = ChosenSize(hi.x - lo.x);
      height = ChosenSize(hi.y - lo.y);
    }
    if (!width || !height) return kRectNoData;
    // The chosen size replaces the automatic value, so a later Prepare() keeps it unless the size
    // is set again.
    dstWidth_ = width;
    dstHeight_ = height;
    dstCentre_ = {width * 0.5, height * 0.5};
  }
  // Measured anew even after an automatic choice, because the branch without square pixels has
  // divided planeExtent_ by the corrections.
  if (unsigned r = CornerBox(&planeOrigin_, &planeExtent_)) return r;
  if (!UsableExtent(planeExtent_)) return kRectNoData;
  if (square) {
    // The box fitted into the destination: it spans one axis, and the other
    // where the size was chosen above to within a pixel.
    const double side = std::max(planeExtent_.x * correctionX_ / dstWidth_,
                                 planeExtent_.y * correctionY_ / dstHeight_);
    // Taking the larger side makes the box fit on both axes: 10 by 5 into 4 by 4 pixels,
    // corrections 1, gives max(2.5, 1.25) = 2.5, so the box covers 4 columns and 2 rows. Unequal
    // corrections make a pixel's two plane lengths differ.
    pixelSize_ = {side / correctionX_, side / correctionY_};
  } else {
    // The box fills the destination on each axis independently; the corrections count here only
    // through an automatically chosen size.
    pixelSize_ = {planeExtent_.x / dstWidth_, planeExtent_.y / dstHeight_};
  }
  prepared_ = true;
  return kRectOk;
}

// The plane point is held in a local, so src and dst may be the same point, as Prepare() relies on
// for its corners.
unsigned CRectificationGridImp::CalcSrc2Dst(const T_POINT2D* src, T_POINT2D* dst) {
  if (!src || !dst) return kRectBadArgument;
  if (!prepared_) return kRectNoData;
  T_POINT2D plane;
  if (unsigned r = SourceToPlane(*src, &plane)) return r;
  *dst = {(plane.x - planeOrigin_.x) / pixelSize_.x, (plane.y - planeOrigin_.y) / pixelSize_.y};
  return kRectOk;
}

// The inverse order: scale and offset into the plane first, then through the transform to the
// source.
unsigned CRectificationGridImp::CalcDst2Src(const T_POINT2D* dst, T_POINT2D* src) {
  if (!src || !dst) return kRectBadArgument;
  if (!prepared_) return kRectNoData;
  const T_POINT2D plane{dst->x * pixelSize_.x + planeOrigin_.x,
                        dst->y * pixelSize_.y + planeOrigin_.y};
  return PlaneToSource(plane, src);
}

// Stops at the first point that fails, leaving the earlier results written. A count of 0 succeeds
// even before Prepare(), since only the per-point call tests for it.
unsigned CRectificationGridImp::CalcSrc2DstEx(uint32_t count, const T_POINT2D* src,
                                              T_POINT2D* dst) {
  if (!src || !dst) return kRectBadArgument;
  for (uint32_t i = 0; i < count; ++i)
    if (unsigned r = CalcSrc2Dst(&src[i], &dst[i])) return r;
  return kRectOk;
}

unsigned CRectificationGridImp::CalcDst2SrcEx(uint32_t count, const T_POINT2D* dst,
                                              T_POINT2D* src) {
  if (!src || !dst) return kRectBadArgument;
  for (uint32_t i = 0; i < count; ++i)
    if (unsigned r = CalcDst2Src(&dst[i], &src[i])) return r;
  return kRectOk;
}

}  // namespace VelumoLib
