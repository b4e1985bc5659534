/*
 * Keeps a 2D map between drawing and space coordinates in one record, coeffs_, and fits it from
 * observations on request. The usual path is BeginCalc, which picks the kind and empties the
 * state, then AddObservation, then Calc, which hands the observations to the matching fit, stores
 * the model and works out the residuals. A record can also be set directly through SetCoeffs.
 * Mapping goes through Matrices, which caches the linear parts against the bytes of coeffs_.
 * Shifts and turns change the observations along with the record, so that a later Calc starts from
 * the moved data.
 */
#include "platform/pixara/roto_trans_imp.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace Pixara {

namespace {

bool Finite(const T_POINT2D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

T_POINT2D Add(T_POINT2D a, const T_POINT2D& b) {
  return {a.x + b.x, a.y + b.y};
}

T_POINT2D RotateAbout(const T_POINT2D& p, const T_POINT2D& centre, double co, double si) {
  const double x = p.x - centre.x, y = p.y - centre.y;
  return {centre.x + x * co - y * si, centre.y + x * si + y * co};
}

// No samples give 0 instead of a division by zero.
double Rms(double sumSquares, uint32_t n) {
  return n ? std::sqrt(sumSquares / n) : 0.0;
}

// to + L (p - from) for every point. A point that leaves the doubles (a
// record with extreme scales) makes the answer 2, so that no caller turns
// an infinity into a pixel count.
int MapAll(const double L[4], T_POINT2D from, T_POINT2D to, const T_POINT2D* in, T_POINT2D* out,
           uint32_t count) {
  bool finite = true;
  // Both coordinates are read before out[i] is written, so `in` and `out` may be the same array.
  // The loop goes on after a non-finite point, and the remaining points are still mapped.
  for (uint32_t i = 0; i < count; ++i) {
    const double x = in[i].x - from.x, y = in[i].y - from.y;
    out[i] = {to.x + L[0] * x + L[1] * y, to.y + L[2] * x + L[3] * y};
    finite = finite && Finite(out[i]);
  }
  return finite ? kRtOk : kRtNoData;
}

}  // namespace

// Zeroing the record first gives Reserved and the origins a defined value. The result is marked
// valid, so a new object maps points unchanged before any Calc.
GfxRotoTransStreamableCoeffs IdentityRotoTransCoeffs() {
  GfxRotoTransStreamableCoeffs c;
  std::memset(&c, 0, sizeof c);
  c.Size = sizeof c;
  c.Kind = kRtKindSetByHand;
  c.Flags = kRtFlagValid;
  c.ScaleX = 1;
  c.ScaleY = 1;
  return c;
}

IGfxRotoTransImp::IGfxRotoTransImp() : coeffs_(IdentityRotoTransCoeffs()) {}

int IGfxRotoTransImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IGfxRotoTrans) {
    AddRef();
    *out = static_cast<IGfxRotoTrans*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

RotoTransModel IGfxRotoTransImp::Model() const {
  return {coeffs_.DrawingOrigin, coeffs_.SpaceOrigin, coeffs_.Rotation, coeffs_.ScaleX,
          coeffs_.ScaleY};
}

// Leaves Size, Kind, Flags and Reserved alone; Calc sets the kind and the valid flag itself.
void IGfxRotoTransImp::SetModel(const RotoTransModel& m) {
  coeffs_.DrawingOrigin = m.drawingOrigin;
  coeffs_.SpaceOrigin = m.spaceOrigin;
  coeffs_.Rotation = m.rotation;
  coeffs_.ScaleX = m.scaleX;
  coeffs_.ScaleY = m.scaleY;
}

// Drops the previous map, observations and residuals, and also releases any hold that
// ClearRotation or ClearScale placed on the parameters.
int IGfxRotoTransImp::BeginCalc(uint32_t reserved, uint32_t kind) {
  if (reserved != 0 || kind > kRtKindSimilarityMirror) return kRtBadArgument;
  observations_.clear();
  calcKind_ = kind;
  constraints_ = {};
  coeffs_ = IdentityRotoTransCoeffs();
  coeffs_.Flags = 0;  // no map until a Calc succeeds
  pointCount_ = 0;
  rmsDirect_ = rmsInverse_ = {0, 0};
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTransImp::AddObservation(const GfxRotoTransObservation* obs, uint32_t reserved) {
  // A larger Size is accepted, but only the fields known here are copied; the stored copy then
  // gets its Size set to match.
  if (!obs || obs->Size < sizeof(GfxRotoTransObservation) || reserved != 0) return kRtBadArgument;
  // Without a kind from BeginCalc there is no telling how Second and Length should be read.
  if (calcKind_ == kNoCalc) return kRtNoData;
  try {
    observations_.push_back(*obs);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  observations_.back().Size = sizeof(GfxRotoTransObservation);
  return kRtOk;
}

int IGfxRotoTransImp::GetObservationCount(uint32_t* count) {
  if (!count) return kRtBadArgument;
  *count = static_cast<uint32_t>(observations_.size());
  return kRtOk;
}

int IGfxRotoTransImp::Calc(uint32_t reserved) {
  if (reserved != 0) return kRtBadArgument;
  if (calcKind_ == kNoCalc) return kRtNoData;
  // Starts from the current model because the segment fit changes only the scales, apart from a
  // held rotation. Origins and rotation given through SetCoeffs after BeginCalc therefore survive
  // it.
  RotoTransModel m = Model();
  uint32_t used = 0;
  bool ok = false;
  try {
    if (SegmentKind()) {
      std::vector<Segment> segments;
      segments.reserve(observations_.size());
      for (const auto& o : observations_) segments.push_back({o.First, o.Second, o.Length});
      ok = FitScalesFromLengths(segments, constraints_, &m, &used);
    } else {
      std::vector<PointPair> pairs;
      pairs.reserve(observations_.size());
      for (const auto& o : observations_) pairs.push_back({o.First, o.Second});
      // The pair fits use every observation, whereas the segment fit reports how many it did not
      // pass over.
      used = static_cast<uint32_t>(pairs.size());
      ok = calcKind_ == kRtKindTwoScales
               ? FitTwoScales(pairs, constraints_, &m)
               : FitSimilarity(pairs, calcKind_ == kRtKindSimilarityMirror, constraints_, &m);
    }
  } catch (const std::bad_alloc&) {
    return 30;
  }
  // Up to here just the local m has changed, so a failed fit leaves the record as it was.
  if (!ok) return kRtNoData;
  SetModel(m);
  coeffs_.Kind = calcKind_;
  coeffs_.Flags |= kRtFlagValid;
  pointCount_ = used;
  // Reads the model back from coeffs_, so it has to follow SetModel.
  ComputeResiduals();
  SetModified(1);
  return kRtOk;
}

// Measures the stored map against the observations: direct errors in space units, inverse errors
// in drawing units.
void IGfxRotoTransImp::ComputeResiduals() {
  const RotoTransModel m = Model();
  double dx2 = 0, dy2 = 0, ix2 = 0, iy2 = 0;
  uint32_t n = 0;
  for (const auto& o : observations_) {
    if (SegmentKind()) {
      const double ddx = o.Second.x - o.First.x, ddy = o.Second.y - o.First.y;
      const double drawn = std::hypot(ddx, ddy);
      if (!(drawn > 0) || !(o.Length > 0)) continue;
      const double mapped = std::hypot(ddx * m.scaleX, ddy * m.scaleY);
      // The ratio drawn / mapped takes the length error back to drawing units. Drawn 5, mapped 10
      // and Length 9 give e = 1 and ie = 0.5.
      const double e = mapped - o.Length, ie = e * drawn / mapped;
      dx2 += e * e;
      ix2 += ie * ie;
    } else {
      const T_POINT2D f = MapForward(m, o.First), b = MapInverse(m, o.Second);
      dx2 += (f.x - o.Second.x) * (f.x - o.Second.x);
      dy2 += (f.y - o.Second.y) * (f.y - o.Second.y);
      ix2 += (b.x - o.First.x) * (b.x - o.First.x);
      iy2 += (b.y - o.First.y) * (b.y - o.First.y);
    }
    ++n;
  }
  // A length error has no x and y parts, so both components report the same figure.
  if (SegmentKind()) {
    dy2 = dx2;
    iy2 = ix2;
  }
  rmsDirect_ = {Rms(dx2, n), Rms(dy2, n)};
  rmsInverse_ = {Rms(ix2, n), Rms(iy2, n)};
}

int IGfxRotoTransImp::GetCoeffs(GfxRotoTransStreamableCoeffs* out) {
  // The caller has to fill in Size before the call, although the rest of the record is output.
  if (!out || out->Size != sizeof(GfxRotoTransStreamableCoeffs)) return kRtBadArgument;
  *out = coeffs_;
  return kRtOk;
}

int IGfxRotoTransImp::SetCoeffs(const GfxRotoTransStreamableCoeffs* in) {
  if (!in || in->Size != sizeof(GfxRotoTransStreamableCoeffs)) return kRtBadArgument;
  if (!Finite(in->DrawingOrigin) || !Finite(in->SpaceOrigin) || !std::isfinite(in->Rotation) ||
      !std::isfinite(in->ScaleX) || !std::isfinite(in->ScaleY))
    return kRtBadArgument;
  // The inverse matrix divides by both scales, so a record marked valid may not hold a zero. One
  // without the flag may.
  if ((in->Flags & kRtFlagValid) && (in->ScaleX == 0 || in->ScaleY == 0)) return kRtBadArgument;
  // Replaces the record alone; observations, point count and residuals stay as they were.
  coeffs_ = *in;
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTransImp::MapDrawingToSpace(const T_POINT2D* in, T_POINT2D* out) {
  return MapDrawingToSpacePts(in, out, 1);
}

int IGfxRotoTransImp::MapSpaceToDrawing(const T_POINT2D* in, T_POINT2D* out) {
  return MapSpaceToDrawingPts(in, out, 1);
}

int IGfxRotoTransImp::MapDrawingToSpacePts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) {
  // Null arrays are accepted when count is 0.
  if (count && (!in || !out)) return kRtBadArgument;
  if (!IsValid()) return kRtNoData;
  return MapAll(Matrices().forward, coeffs_.DrawingOrigin, coeffs_.SpaceOrigin, in, out, count);
}

int IGfxRotoTransImp::MapSpaceToDrawingPts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) {
  if (count && (!in || !out)) return kRtBadArgument;
  if (!IsValid()) return kRtNoData;
  // The same formula as the forward way, with the inverse matrix and the two origins swapped.
  return MapAll(Matrices().inverse, coeffs_.SpaceOrigin, coeffs_.DrawingOrigin, in, out, count);
}

// Compares the bytes from DrawingOrigin up to Reserved with those the matrices were built from, so
// code that changes coeffs_ need not reset the cache. The returned reference points at the member,
// which a later call may overwrite.
const IGfxRotoTransImp::Linear& IGfxRotoTransImp::Matrices() {
  const auto* key = reinterpret_cast<const uint8_t*>(&coeffs_) +
                    offsetof(GfxRotoTransStreamableCoeffs, DrawingOrigin);
  // A field added in this range changes its length, and the key has to grow with it.
  static_assert(offsetof(GfxRotoTransStreamableCoeffs, Reserved) -
                    offsetof(GfxRotoTransStreamableCoeffs, DrawingOrigin) ==
                sizeof(Linear::key));
  // linearSet_ covers the first call, before any key has been stored.
  if (linearSet_ && std::memcmp(linear_.key, key, sizeof linear_.key) == 0) return linear_;
  std::memcpy(linear_.key, key, sizeof linear_.key);
  const double c = std::cos(coeffs_.Rotation), s = std::sin(coeffs_.Rotation);
  const double sx = coeffs_.ScaleX, sy = coeffs_.ScaleY;
  const double forward[4] = {c * sx, -s * sy, s * sx, c * sy};
  // Transposed rotation with its rows divided by the scales. For 90 degrees and scales 2 and 1,
  // forward is {0, -1, 2, 0} and inverse {0, 0.5, -1, 0}: (1, 0) goes to (0, 2) and back.
  const double inverse[4] = {c / sx, s / sx, -s / sy, c / sy};
  std::memcpy(linear_.forward, forward, sizeof forward);
  std::memcpy(linear_.inverse, inverse, sizeof inverse);
  linearSet_ = true;
  return linear_;
}

// Holds one parameter for this and later calculations until BeginCalc. Holds add up: after
// ClearRotation, ClearScale keeps the rotation at 0 too.
int IGfxRotoTransImp::Constrain(bool rotation) {
  if (!IsValid() && observations_.empty()) return kRtNoData;
  (rotation ? constraints_.fixRotation : constraints_.fixScale) = true;
  // With observations at hand the other parameters are fitted again around the held one. Without
  // them the record is edited in place and the origins still map onto each other.
  if (calcKind_ != kNoCalc && !observations_.empty()) return Calc(0);
  RotoTransModel m = Model();
  if (rotation) {
    m.rotation = 0;
  } else {
    // Keeps a mirror: -2.5 becomes -1, not 1.
    m.scaleX = m.scaleX < 0 ? -1 : 1;
    m.scaleY = m.scaleY < 0 ? -1 : 1;
  }
  SetModel(m);
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTransImp::ClearRotation() {
  return Constrain(true);
}

int IGfxRotoTransImp::ClearScale() {
  return Constrain(false);
}

// d moves the drawing side and w the space side; either may be null. After a d of (5, 0), the
// point (5, 0) maps to where (0, 0) went before.
int IGfxRotoTransImp::ApplyDelta(const T_POINT2D* d, const T_POINT2D* w) {
  if ((!d && !w) || (d && !Finite(*d)) || (w && !Finite(*w))) return kRtBadArgument;
  for (auto& o : observations_) {
    if (d) o.First = Add(o.First, *d);
    // Both ends of a segment are drawing points, so they move together with d. A shift of space
    // does not alter a length.
    if (SegmentKind()) {
      if (d) o.Second = Add(o.Second, *d);
    } else if (w) {
      o.Second = Add(o.Second, *w);
    }
  }
  if (d) coeffs_.DrawingOrigin = Add(coeffs_.DrawingOrigin, *d);
  if (w) coeffs_.SpaceOrigin = Add(coeffs_.SpaceOrigin, *w);
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTransImp::ApplyRotation(const T_POINT2D* c, const T_POINT2D* cw, double angle) {
  if ((!c && !cw) || (c && !Finite(*c)) || (cw && !Finite(*cw)) || !std::isfinite(angle))
    return kRtBadArgument;
  const double co = std::cos(angle), si = std::sin(angle);
  for (auto& o : observations_) {
    if (c) o.First = RotateAbout(o.First, *c, co, si);
    if (SegmentKind()) {
      if (c) o.Second = RotateAbout(o.Second, *c, co, si);
    } else if (cw) {
      o.Second = RotateAbout(o.Second, *cw, co, si);
    }
  }
  if (IsValid()) {
    // New map = (turn of space) o map o (turn of drawing)^-1: its linear
    // part R(w) L R(-d), re-expressed as a rotation times axis scales.
    const RotoTransModel m = Model();
    const double mc = std::cos(m.rotation), ms = std::sin(m.rotation);
    double L[4] = {mc * m.scaleX, -ms * m.scaleY, ms * m.scaleX, mc * m.scaleY};
    // The product is collected in t first, because L is passed as both an input and the result.
    auto multiply = [](const double a[4], const double b[4], double r[4]) {
      const double t[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
                           a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
      std::memcpy(r, t, sizeof t);
    };
    if (cw) {
      const double turn[4] = {co, -si, si, co};
      multiply(turn, L, L);
    }
    if (c) {
      // The transpose of the turn, that is the turn by -angle. With scales 2 and 1, no rotation
      // and a drawing turn of 90 degrees, L becomes {0, 2, -1, 0}: rotation -90 degrees, scales 1
      // and 2.
      const double back[4] = {co, si, -si, co};
      multiply(L, back, L);
    }
    // Turning the drawing under unequal scales can produce a skewed matrix that no rotation times
    // axis scales equals, so the nearest model is taken.
    RotoTransModel turned = ClosestModel(L);
    // ClosestModel returns zero origins; the real ones are turned about their own centres.
    turned.drawingOrigin = c ? RotateAbout(m.drawingOrigin, *c, co, si) : m.drawingOrigin;
    turned.spaceOrigin = cw ? RotateAbout(m.spaceOrigin, *cw, co, si) : m.spaceOrigin;
    SetModel(turned);
  }
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTransImp::GetPointCount(uint32_t* count) {
  if (!count) return kRtBadArgument;
  *count = pointCount_;
  return kRtOk;
}

int IGfxRotoTransImp::GetRMSErrors(T_POINT2D* direct, T_POINT2D* inverse) {
  if (!direct && !inverse) return kRtBadArgument;
  // The values are handed out even when the answer is kRtNoData.
  if (direct) *direct = rmsDirect_;
  if (inverse) *inverse = rmsInverse_;
  return IsValid() ? kRtOk : kRtNoData;
}

// Angles are in radians. With a rotation of 0.5, axis 0 gives 0.5 and axis 1 about 2.07.
int IGfxRotoTransImp::GetAxisAngle(double* angle, uint32_t axis) {
  if (!angle || axis > 1) return kRtBadArgument;
  if (!IsValid()) return kRtNoData;
  *angle = coeffs_.Rotation + (axis ? std::numbers::pi / 2 : 0.0);
  return kRtOk;
}

// Mode 1 gives the stored rotation, mode 0 the same angle with its sign reversed.
int IGfxRotoTransImp::GetRotationAngle(double* angle, uint32_t mode) {
  if (!angle || mode > 1) return kRtBadArgument;
  if (!IsValid()) return kRtNoData;
  *angle = mode ? coeffs_.Rotation : -coeffs_.Rotation;
  return kRtOk;
}

IGfxRotoTrans* CreateGfxRotoTrans() {
  // Null when memory runs out; otherwise the object starts with the identity map and no
  // calculation kind chosen.
  return new (std::nothrow) IGfxRotoTransImp();
}

}  // namespace Pixara
