#include "velumolib/rectification/grid_frame.h"

#include <algorithm>
#include <cmath>

#include "velumolib/rectification/rectifier_types.h"

namespace VelumoLib {

namespace {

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
  if (!(span >= 1.0 && span <= kGridMaxAutomaticSize)) return 0;
  return static_cast<uint32_t>(span);
}

}  // namespace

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

unsigned CRectificationGridImp::SetScaleCorrections(double x, double y) {
  correctionX_ = x;
  correctionY_ = y;
  return kRectOk;
}

unsigned CRectificationGridImp::CornerBox(T_POINT2D* origin, T_POINT2D* extent) const {
  const double w = srcWidth_ - 1.0, h = srcHeight_ - 1.0;
  const T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
  T_POINT2D lo{0, 0}, hi{0, 0};
  for (int i = 0; i < 4; ++i) {
    T_POINT2D p;
    if (unsigned r = SourceToPlane(corners[i], &p)) return r;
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
  prepared_ = false;
  if (!srcWidth_ || !srcHeight_ || !srcDpiX_ || !srcDpiY_ || !dstWidth_ || !dstHeight_ ||
      !dstDpiX_ || !dstDpiY_ || !HasTransform() || !CornersSeeOnePlane())
    return kRectNoData;
  if (dstWidth_ == kGridAutomaticSize && dstHeight_ == kGridAutomaticSize) {
    if (unsigned r = CornerBox(&planeOrigin_, &planeExtent_)) return r;
    planeExtent_ = {(1.0 / correctionX_) * planeExtent_.x, (1.0 / correctionY_) * planeExtent_.y};
    if (!UsableExtent(planeExtent_)) return kRectNoData;
    pixelSize_ = {planeExtent_.x / srcWidth_, planeExtent_.y / srcHeight_};
    const double w = srcWidth_ - 1.0, h = srcHeight_ - 1.0;
    T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    prepared_ = true;
    const unsigned r = CalcSrc2DstEx(4, corners, corners);
    prepared_ = false;
    if (r) return r;
    T_POINT2D lo = corners[0], hi = corners[0];
    for (const auto& c : corners) {
      lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
      hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    const uint32_t width = ChosenSize(hi.x - lo.x), height = ChosenSize(hi.y - lo.y);
    if (!width || !height) return kRectNoData;
    dstWidth_ = width;
    dstHeight_ = height;
    dstCentre_ = {width * 0.5, height * 0.5};
  }
  if (unsigned r = CornerBox(&planeOrigin_, &planeExtent_)) return r;
  if (!UsableExtent(planeExtent_)) return kRectNoData;
  pixelSize_ = {planeExtent_.x / dstWidth_, planeExtent_.y / dstHeight_};
  prepared_ = true;
  return kRectOk;
}

unsigned CRectificationGridImp::CalcSrc2Dst(const T_POINT2D* src, T_POINT2D* dst) {
  if (!src || !dst) return kRectBadArgument;
  if (!prepared_) return kRectNoData;
  T_POINT2D plane;
  if (unsigned r = SourceToPlane(*src, &plane)) return r;
  *dst = {(plane.x - planeOrigin_.x) / pixelSize_.x, (plane.y - planeOrigin_.y) / pixelSize_.y};
  return kRectOk;
}

unsigned CRectificationGridImp::CalcDst2Src(const T_POINT2D* dst, T_POINT2D* src) {
  if (!src || !dst) return kRectBadArgument;
  if (!prepared_) return kRectNoData;
  const T_POINT2D plane{dst->x * pixelSize_.x + planeOrigin_.x,
                        dst->y * pixelSize_.y + planeOrigin_.y};
  return PlaneToSource(plane, src);
}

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
