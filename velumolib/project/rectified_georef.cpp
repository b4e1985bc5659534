// Georeferencing of a rectified image and the transforms of its points.
// A calculation works on a new roto-translation and replaces the stored
// one only when it succeeds, so a failed attempt loses nothing.
#include <cmath>

#include "platform/lintra/wide_text.h"
#include "platform/pixara/pixara_factory.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/src_image.h"

namespace VelumoLib {

namespace R = ProjectResult;

namespace {

// Bits of a control point's Flags. Either kGCPNotUsed or kGCPUnused keeps a point out of the plane
// fit, but they differ elsewhere: a point with kGCPNotUsed still follows image moves and turns,
// while one with kGCPUnused keeps its ImagePt.
constexpr uint32_t kGCPNotUsed = 1u << 0;
constexpr uint32_t kGCP3D = 1u << 1;
constexpr uint32_t kGCPUnused = 1u << 2;
// Tested against a known measure's Flags, not a control point's, so sharing bit 0 with kGCPNotUsed
// is no clash.
constexpr uint32_t kMeasureNotUsed = 1u << 0;
constexpr double kPixelsPerMetrePerDpi = 39.37007874015748;  // 1 / 0.0254

// For control points the pair is image position and world position, with length 0. For measures it
// is the two image ends, with the real length between them. A null code leaves the name zeroed.
Pixara::GfxRotoTransObservation Observation(const T_POINT2D& first, const T_POINT2D& second,
                                            double length, const char16_t* code) {
  Pixara::GfxRotoTransObservation obs{};
  obs.Size = sizeof obs;
  obs.First = first;
  obs.Second = second;
  obs.Length = length;
  if (code) Lintra::CopyToField(obs.Name, std::size(obs.Name), Lintra::FieldText(code, 64));
  return obs;
}

// Adopt takes over the reference that comes with the new object. The result is null when the
// allocation fails, which callers answer with kNoMemory.
Fondix::StdRef<Pixara::IGfxRotoTrans> NewRotoTrans() {
  return Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
}

}  // namespace

// The order matters: the record takes its share while rt still holds the object, then detach
// passes rt's own reference to the caller. Without out, that reference goes when rt does.
unsigned IVelumoRectifiedImageImp::Install(Fondix::StdRef<Pixara::IGfxRotoTrans> rt,
                                           Pixara::IGfxRotoTrans** out) {
  SetRotoTrans(rt.get());
  if (out) *out = rt.detach();
  return R::kOk;
}

// The fit runs on a fresh object and only Install touches the record, so every failure returns
// with the stored map unchanged and a given out set to null.
unsigned IVelumoRectifiedImageImp::CalcRotoTrans(uint32_t method, Pixara::IGfxRotoTrans** out) {
  if (out) *out = nullptr;
  if (!RectifiedData()) return R::kNoData;
  if (method > 3) return R::kBadArg;
  Fondix::StdRef<Pixara::IGfxRotoTrans> rt = NewRotoTrans();
  if (!rt) return R::kNoMemory;
  unsigned r;
  switch (method) {
    case 0:
    case 1:
      r = CalcRotoTrans_GeoRefByPt(method, rt.get());
      break;
    case 2:
      r = CalcRotoTrans_ScaleByPt(rt.get());
      break;
    default:
      r = CalcRotoTrans_ScaleByMs(rt.get());
      break;
  }
  if (r != R::kOk) return r;
  return Install(std::move(rt), out);
}

// Pairs each usable point's image position with its world X and Y; Z plays no part here. Method 0
// fits with two scales, any other value with a similarity that may mirror.
unsigned IVelumoRectifiedImageImp::CalcRotoTrans_GeoRefByPt(uint32_t method,
                                                            Pixara::IGfxRotoTrans* rt) {
  if (!rt) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  const uint32_t kind = method == 0 ? Pixara::kRtKindTwoScales : Pixara::kRtKindSimilarityMirror;
  if (int r = rt->BeginCalc(0, kind)) return static_cast<unsigned>(r);
  uint32_t used = 0;
  for (const VelumoRctfdGCPoint& p : RectifiedData()->GCPoints.Items()) {
    if (p.Flags & (kGCPNotUsed | kGCPUnused)) continue;
    ++used;
    const auto obs = Observation(p.ImagePt, {p.X, p.Y}, 0.0, p.Code);
    if (int r = rt->AddObservation(&obs, 0)) return static_cast<unsigned>(r);
  }
  // Only points that passed the flag test count: of four points with two flagged, used is 2 and
  // the answer is kNoData. The observations already added go with rt, which the caller then
  // discards.
  if (used < 3) return R::kNoData;
  return static_cast<unsigned>(rt->Calc(0));
}

unsigned IVelumoRectifiedImageImp::CalcRotoTrans_ScaleByPt(Pixara::IGfxRotoTrans*) {
  return R::kNotImplemented;
}

// Needs lengths only, no world positions, so a single usable measure is enough. An empty list, or
// one with all its measures flagged, gives kNoData.
unsigned IVelumoRectifiedImageImp::CalcRotoTrans_ScaleByMs(Pixara::IGfxRotoTrans* rt) {
  if (!rt) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  if (int r = rt->BeginCalc(0, Pixara::kRtKindScaleFromLengths)) return static_cast<unsigned>(r);
  uint32_t used = 0;
  for (const VelumoRctfdKnownMeasure& m : RectifiedData()->KnownMeasures.Items()) {
    if (m.Flags & kMeasureNotUsed) continue;
    ++used;
    const auto obs = Observation(m.P1, m.P2, m.Length, m.Code);
    if (int r = rt->AddObservation(&obs, 0)) return static_cast<unsigned>(r);
  }
  if (used == 0) return R::kNoData;
  return static_cast<unsigned>(rt->Calc(0));
}

unsigned IVelumoRectifiedImageImp::CalcRotoTransByDFocDObj(double focalDist, double objectDist,
                                                           uint32_t dpiX, uint32_t dpiY,
                                                           Pixara::IGfxRotoTrans** out) {
  if (out) *out = nullptr;
  // Written as a negated comparison so that NaN is refused along with zero and negative distances.
  if (!(focalDist > 0) || !(objectDist > 0)) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  Fondix::StdRef<Pixara::IGfxRotoTrans> rt = NewRotoTrans();
  if (!rt) return R::kNoMemory;
  rt->BeginCalc(0, Pixara::kRtKindScaleFromLengths);
  // One metre on the image covers s on the object, so each axis gets one observation: the pixels
  // in a metre, with length s. With focal distance 0.05, object distance 10 and 100 dpi, s is 200
  // and px about 3937, or roughly 0.0508 per pixel. A dpi of 0 counts as 100. Separate
  // observations let the two resolutions differ.
  const double s = objectDist / focalDist;
  const double px = (dpiX ? dpiX : 100) * kPixelsPerMetrePerDpi;
  const double py = (dpiY ? dpiY : 100) * kPixelsPerMetrePerDpi;
  const auto alongX = Observation({0, 0}, {px, 0}, s, nullptr);
  const auto alongY = Observation({0, 0}, {0, py}, s, nullptr);
  int r = rt->AddObservation(&alongX, 0);
  if (r == 0) r = rt->AddObservation(&alongY, 0);
  if (r == 0) r = rt->Calc(0);
  if (r != 0) return static_cast<unsigned>(r);
  return Install(std::move(rt), out);
}

// The caller receives a reference of its own and must release it. A record with rectified parts
// but no georeferencing answers kOk with a null out, so test the pointer as well as the result.
unsigned IVelumoRectifiedImageImp::GetRotoTrans(Pixara::IGfxRotoTrans** out) {
  if (!out) return R::kBadArg;
  *out = nullptr;
  if (!RectifiedData()) return R::kNoData;
  *out = Fondix::StdRef<Pixara::IGfxRotoTrans>(Rec()->RotoTrans).detach();
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::SetRotoTrans(Pixara::IGfxRotoTrans* rt) {
  if (!RectifiedData()) return R::kNoData;
  VLS_CMPIMAGE* rec = Rec();
  // Setting the installed map again leaves its owner and references alone but still marks the
  // project. Null over null changes nothing and marks nothing.
  if (rt == rec->RotoTrans.get()) {
    if (rt) MarkModified();
    return R::kOk;
  }
  if (rt || rec->RotoTrans) MarkModified();
  // The old map may live on with its other holders: it leaves the project.
  if (rec->RotoTrans) rec->RotoTrans->SetOwner(nullptr);
  rec->RotoTrans = Fondix::StdRef<Pixara::IGfxRotoTrans>::Share(rt);
  // Its changes mark the project, which outlives it while it is installed.
  if (rt) rt->SetOwner(GetOwner());
  return R::kOk;
}

// Builds on the stored plane map, so a georeferencing must be installed first. The result goes
// only to the caller; the record does not keep it.
unsigned IVelumoRectifiedImageImp::CalcRotoTrans3D(Pixara::IGfxRotoTrans3D** out) {
  if (!out) return R::kBadArg;
  *out = nullptr;
  if (!RectifiedData()) return R::kNoData;
  Pixara::IGfxRotoTrans* map = Rec()->RotoTrans.get();
  if (!map) return R::kNoData;
  auto rt3 = Fondix::StdRef<Pixara::IGfxRotoTrans3D>::Adopt(
      static_cast<Pixara::IGfxRotoTrans3D*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans3D)));
  if (!rt3) return R::kNoMemory;
  int r = 0;
  for (const VelumoRctfdGCPoint& p : RectifiedData()->GCPoints.Items()) {
    if (!(p.Flags & kGCP3D) || (p.Flags & kGCPUnused)) continue;
    T_POINT2D world;
    // The plane map carries the image point to the ground plane, taken as height 0; the 3D fit
    // then matches that position to the point's X, Y and Z.
    r = map->MapDrawingToSpace(&p.ImagePt, &world);
    if (r != 0) break;
    const Kartex::T_POINT3D from{world.x, world.y, 0}, to{p.X, p.Y, p.Z};
    r = rt3->AddPointPair(&from, &to, 0, 0);
    if (r != 0) break;
  }
  if (r == 0) r = rt3->Prepare(0, 0);
  if (r == 0) r = rt3->Calc();
  if (r != 0) return static_cast<unsigned>(r);
  *out = rt3.detach();
  return R::kOk;
}

// d shifts everything measured in the image, w the world side. The lambda reads through d without
// a test, so each use of it must stay under a check of d.
unsigned IVelumoRectifiedImageImp::ApplyDelta(const T_POINT2D* d, const T_POINT2D* w) {
  if (!d && !w) return R::kBadArg;
  VLS_RCTFDPARTS* parts = RectifiedData();
  if (!parts) return R::kNoData;
  VLS_CMPIMAGE* rec = Rec();
  auto move = [d](T_POINT2D& p) {
    p.x += d->x;
    p.y += d->y;
  };
  if (d) {
    move(rec->OpticalAxis);
    for (T_POINT2D& corner : rec->Trapezium) move(corner);
  }
  for (VelumoRctfdGCPoint& p : parts->GCPoints.Items()) {
    if (d && !(p.Flags & kGCPUnused)) move(p.ImagePt);
    // The world shift reaches every control point whatever its flags, and leaves Z as it is.
    if (w) {
      p.X += w->x;
      p.Y += w->y;
    }
  }
  if (d) {
    for (VelumoRctfdMeasure& m : parts->KnownMeasures.Items()) move(m.P1), move(m.P2);
    for (VelumoRctfdMeasure& m : parts->ComputedMeasures.Items()) move(m.P1), move(m.P2);
  }
  // The map's own observations are shifted by the same amounts and fitted again, to keep it in
  // step with the points moved above.
  if (rec->RotoTrans) {
    rec->RotoTrans->ApplyDelta(d, w);
    rec->RotoTrans->Calc(0);
  }
  MarkModified();
  return R::kOk;
}

// Same pattern as ApplyDelta, with one angle, in radians, shared by both sides and a separate
// centre for each. The lambda dereferences c only when called, so it may be defined while c is
// null.
unsigned IVelumoRectifiedImageImp::ApplyRotation(const T_POINT2D* c, const T_POINT2D* cw,
                                                 double angle) {
  if (!c && !cw) return R::kBadArg;
  VLS_RCTFDPARTS* parts = RectifiedData();
  if (!parts) return R::kNoData;
  VLS_CMPIMAGE* rec = Rec();
  const double cs = std::cos(angle), sn = std::sin(angle);
  auto turn = [&](T_POINT2D& p) { RotatePoint(p, *c, cs, sn); };
  if (c) {
    turn(rec->OpticalAxis);
    for (T_POINT2D& corner : rec->Trapezium) turn(corner);
  }
  for (VelumoRctfdGCPoint& p : parts->GCPoints.Items()) {
    if (c && !(p.Flags & kGCPUnused)) turn(p.ImagePt);
    if (cw) {
      // X and Y are separate fields beside Z, so they pass through a temporary point to be turned;
      // Z stays.
      T_POINT2D o{p.X, p.Y};
      RotatePoint(o, *cw, cs, sn);
      p.X = o.x;
      p.Y = o.y;
    }
  }
  if (c) {
    for (VelumoRctfdMeasure& m : parts->KnownMeasures.Items()) turn(m.P1), turn(m.P2);
    for (VelumoRctfdMeasure& m : parts->ComputedMeasures.Items()) turn(m.P1), turn(m.P2);
  }
  if (rec->RotoTrans) {
    rec->RotoTrans->ApplyRotation(c, cw, angle);
    rec->RotoTrans->Calc(0);
  }
  MarkModified();
  return R::kOk;
}

// Only a well-formed fx on an existing record is stopped here; a null or undersized fx, or a
// missing record, goes on to ApplyFx for its answer.
unsigned IVelumoRectifiedImageImp::ApplyGeometricFx(const VelumoVectorGFx* fx) {
  // A record without its rectified parts has no points to move.
  if (fx && fx->Size >= kVectorGFxSize && Rec() && !RectifiedData()) return R::kNoData;
  return ApplyFx(fx);
}

}  // namespace VelumoLib
