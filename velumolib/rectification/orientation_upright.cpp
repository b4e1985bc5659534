#include "velumolib/rectification/orientation_upright.h"

#include <cmath>
#include <cstring>

namespace VelumoLib {
namespace {

constexpr unsigned kOk = 0;
constexpr unsigned kNoData = 2;
constexpr unsigned kBadArgument = 10;
constexpr uint32_t kMinSegments = 4;

// Twins fit alike to the rounding of the angles read back from the matrix;
// anything further apart is another fit, not a twin.
constexpr double kSameErrorRelative = 1e-9;
constexpr double kSameErrorAbsolute = 1e-18;

// Derivatives of VelumoPhoto2Rectified at a photo point: how the photo's
// right (1, 0) and down (0, 1) leave the rectified plane.
struct TLocalMap {
  double xx, xy;  // d out.x / dx, d out.x / dy
  double yx, yy;  // d out.y / dx, d out.y / dy
};

TLocalMap LocalMap(const Kartex::T_POINT2D& p, const TVelumoMathCameraCalibration& cc) {
  double m[9];  // the record is packed: its matrix may sit off alignment
  std::memcpy(m, cc.Mtx, sizeof m);
  const double f = cc.FocalDist;
  const double nx = p.x * m[0] + p.y * m[3] - f * m[6];
  const double ny = p.x * m[1] + p.y * m[4] - f * m[7];
  const double d = p.x * m[2] + p.y * m[5] - f * m[8];
  const double k = -f / (d * d);
  return {k * (m[0] * d - nx * m[2]), k * (m[3] * d - nx * m[5]), k * (m[1] * d - ny * m[2]),
          k * (m[4] * d - ny * m[5])};
}

// How far the twin with these signs keeps the photograph's way round: a
// mirror first, then the cosines of the turns of right and down.
struct TTwinScore {
  bool mirrored;
  double keep;

  bool BetterThan(const TTwinScore& o) const {
    if (mirrored != o.mirrored) return !mirrored;
    return keep > o.keep;
  }
};

TTwinScore Score(const TLocalMap& j, const int signs[3]) {
  const double sx = signs[0] * signs[2], sy = signs[1] * signs[2];
  const TLocalMap t{sx * j.xx, sx * j.xy, sy * j.yx, sy * j.yy};
  const double right = std::hypot(t.xx, t.yx), down = std::hypot(t.xy, t.yy);
  double keep = 0.0;
  if (right > 0.0) keep += t.xx / right;
  if (down > 0.0) keep += t.yy / down;
  return {t.xx * t.yy - t.xy * t.yx < 0.0, keep};
}

// Middle of the segments' ends: a point of the photograph that shows the
// plane.
Kartex::T_POINT2D SegmentsMiddle(const TVelumoMathRectifCalcParms& parms) {
  double x = 0.0, y = 0.0;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    x += c.PhotoStart.x + c.PhotoEnd.x;
    y += c.PhotoStart.y + c.PhotoEnd.y;
  }
  const double n = 2.0 * parms.CadentiCount;
  return {x / n, y / n};
}

}  // namespace

unsigned VelumoOrientationTwin(const TVelumoMathCameraCalibration& cc, uint32_t twin,
                               TVelumoMathCameraCalibration& out) {
  if (cc.Size < kCameraCalibrationSize || out.Size < kCameraCalibrationSize || twin > 3)
    return kBadArgument;
  if (!cc.MtxValid) return kNoData;
  TVelumoMathCameraCalibration t{};
  t.Size = kCameraCalibrationSize;
  t.MtxValid = 1;
  t.FocalDist = cc.FocalDist;
  double m[9];
  std::memcpy(m, cc.Mtx, sizeof m);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[row * 3 + col] *= kOrientationTwinSigns[twin][col];
  std::memcpy(t.Mtx, m, sizeof m);
  if (unsigned r = VelumoCalcOmFiKaFromCameraMtx(t)) return r;
  if (unsigned r = VelumoCalcCameraMtx(t)) return r;
  return VelumoCopyCC(t, out);
}

unsigned VelumoKeepPhotoOrientation(TVelumoMathRectifCalcParms& parms) {
  if (parms.Size < kRectifCalcParmsSize || parms.CC.Size < kCameraCalibrationSize ||
      parms.CadentiCount < kMinSegments || parms.Cadenti == nullptr)
    return kBadArgument;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i)
    if (parms.Cadenti[i] == nullptr) return kBadArgument;
  if (!parms.CC.MtxValid) return kNoData;

  TVelumoMathCameraCalibration found;
  std::memcpy(&found, &parms.CC, sizeof found);
  found.Size = kCameraCalibrationSize;
  double foundError = 0.0;
  if (unsigned r = VelumoCalcCadentiErrorSum(parms, found, &foundError)) return r;
  const TLocalMap map = LocalMap(SegmentsMiddle(parms), found);

  TVelumoMathCameraCalibration best = found;
  TTwinScore bestScore = Score(map, kOrientationTwinSigns[0]);
  const double tolerance = kSameErrorRelative * foundError + kSameErrorAbsolute;
  for (uint32_t twin = 1; twin < 4; ++twin) {
    const TTwinScore score = Score(map, kOrientationTwinSigns[twin]);
    if (!score.BetterThan(bestScore)) continue;
    TVelumoMathCameraCalibration candidate{};
    candidate.Size = kCameraCalibrationSize;
    double error = 0.0;
    if (VelumoOrientationTwin(found, twin, candidate) != kOk ||
        VelumoCalcCadentiErrorSum(parms, candidate, &error) != kOk ||
        !(std::abs(error - foundError) <= tolerance))
      continue;
    best = candidate;
    bestScore = score;
  }
  VelumoCopyCC(best, parms.CC);
  double error = 0.0;
  return VelumoCalcCadentiErrorSum(parms, parms.CC, &error);
}

}  // namespace VelumoLib
