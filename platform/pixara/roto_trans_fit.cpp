/*
 * Turns point pairs or measured segments into a 2D map made of two origins, a rotation and two
 * axis scales. The pair fits first move both point sets to their means, which settles the origins,
 * and then solve rotation and scales in closed form from sums over the centred points. Each fit
 * builds its model in a local and writes the caller's only after AllFinite has passed it, so a
 * failed fit leaves that model unchanged. ClosestModel reuses the two-scale fit to bring a plain 2
 * x 2 matrix back into this form.
 */
#include "platform/pixara/roto_trans_fit.h"

#include <cmath>
#include <numbers>

namespace Pixara {

using Kartex::T_POINT2D;

namespace {

// Drawing points whose spread across their main direction is below this
// share of the spread along it count as lying on one line.
constexpr double kCollinearRatio = 1e-12;

struct Centred {
  T_POINT2D drawingMean{0, 0};
  T_POINT2D spaceMean{0, 0};
};

// Dividing inside the loop keeps the running sums at the size of the coordinates. The result is
// the pair of origins that a least squares fit needs.
Centred Means(std::span<const PointPair> pairs) {
  Centred c;
  const double n = static_cast<double>(pairs.size());
  for (const PointPair& p : pairs) {
    c.drawingMean.x += p.drawing.x / n;
    c.drawingMean.y += p.drawing.y / n;
    c.spaceMean.x += p.space.x / n;
    c.spaceMean.y += p.space.y / n;
  }
  return c;
}

// Sums of the similarity fit over centred points: a and b for the proper
// map, am and bm for the mirrored one, cdd = sum of |d|^2.
struct SimilaritySums {
  double a = 0, b = 0, am = 0, bm = 0, cdd = 0;
};

// a sums the dot products and b the cross products, so (a, b) points along the best rotation. For
// d = (1, 0) and s = (0, 2), a = 0 and b = 2: a turn of 90 degrees with scale 2 / cdd = 2. am and
// bm are the same sums with dy negated.
SimilaritySums SumSimilarity(std::span<const PointPair> pairs, const Centred& c) {
  SimilaritySums s;
  for (const PointPair& p : pairs) {
    const double dx = p.drawing.x - c.drawingMean.x, dy = p.drawing.y - c.drawingMean.y;
    const double sx = p.space.x - c.spaceMean.x, sy = p.space.y - c.spaceMean.y;
    s.a += dx * sx + dy * sy;
    s.b += dx * sy - dy * sx;
    s.am += dx * sx - dy * sy;
    s.bm += dx * sy + dy * sx;
    s.cdd += dx * dx + dy * dy;
  }
  return s;
}

// Refuses zero scales as well, since MapInverse divides by both.
bool AllFinite(const RotoTransModel& m) {
  return std::isfinite(m.drawingOrigin.x) && std::isfinite(m.drawingOrigin.y) &&
         std::isfinite(m.spaceOrigin.x) && std::isfinite(m.spaceOrigin.y) &&
         std::isfinite(m.rotation) && std::isfinite(m.scaleX) && std::isfinite(m.scaleY) &&
         m.scaleX != 0 && m.scaleY != 0;
}

}  // namespace

// Order matters: shift, scale along the drawing axes, turn, shift. With zero origins, a rotation
// of 90 degrees and scaleX = 2, (1, 0) goes to (2, 0) and then to (0, 2).
T_POINT2D MapForward(const RotoTransModel& m, T_POINT2D p) {
  const double vx = (p.x - m.drawingOrigin.x) * m.scaleX;
  const double vy = (p.y - m.drawingOrigin.y) * m.scaleY;
  const double c = std::cos(m.rotation), s = std::sin(m.rotation);
  return {m.spaceOrigin.x + c * vx - s * vy, m.spaceOrigin.y + s * vx + c * vy};
}

// Undoes MapForward step by step in reverse: the turn is undone with the transposed matrix before
// the scales are divided out.
T_POINT2D MapInverse(const RotoTransModel& m, T_POINT2D p) {
  const double wx = p.x - m.spaceOrigin.x, wy = p.y - m.spaceOrigin.y;
  const double c = std::cos(m.rotation), s = std::sin(m.rotation);
  return {m.drawingOrigin.x + (c * wx + s * wy) / m.scaleX,
          m.drawingOrigin.y + (-s * wx + c * wy) / m.scaleY};
}

// The result lies within a quarter turn of 0. For p = q = r = 1 it is atan2(2, 0) / 2 = 45
// degrees, the direction (1, 1). With p = q and r = 0 no direction stands out and the answer is 0.
double MajorAxisAngle(double p, double q, double r) {
  return 0.5 * std::atan2(2 * r, p - q);
}

bool FitSimilarity(std::span<const PointPair> pairs, bool allowMirror, FitConstraints constraints,
                   RotoTransModel* out) {
  if (pairs.size() < 2 || !out) return false;
  const Centred c = Means(pairs);
  const SimilaritySums s = SumSimilarity(pairs, c);
  if (!(s.cdd > 0)) return false;
  // The squared error left by a free fit is sum |s|^2 - (a^2 + b^2) / cdd, so the larger sum of
  // squares fits better. A tie keeps the unmirrored map.
  const bool mirror = allowMirror && s.am * s.am + s.bm * s.bm > s.a * s.a + s.b * s.b;
  const double a = mirror ? s.am : s.a, b = mirror ? s.bm : s.b;
  RotoTransModel m;
  m.drawingOrigin = c.drawingMean;
  m.spaceOrigin = c.spaceMean;
  double scale = 1;
  if (constraints.fixRotation) {
    m.rotation = 0;
    if (!constraints.fixScale) scale = a / s.cdd;
  } else {
    // No rotation is better than another here, so there is nothing to choose.
    if (a == 0 && b == 0) return false;
    m.rotation = std::atan2(b, a);
    if (!constraints.fixScale) scale = std::hypot(a, b) / s.cdd;
  }
  // With the rotation held at 0, a can be negative, for example for points turned by 180 degrees;
  // that is refused rather than answered with a negative scale.
  if (!(scale > 0)) return false;
  m.scaleX = scale;
  m.scaleY = mirror ? -scale : scale;
  if (!AllFinite(m)) return false;
  *out = m;
  return true;
}

bool FitTwoScales(std::span<const PointPair> pairs, FitConstraints constraints,
                  RotoTransModel* out) {
  if (pairs.size() < 3 || !out) return false;
  const Centred c = Means(pairs);
  double A = 0, B = 0, C = 0, pxx = 0, pyx = 0, pxy = 0, pyy = 0;
  for (const PointPair& p : pairs) {
    const double dx = p.drawing.x - c.drawingMean.x, dy = p.drawing.y - c.drawingMean.y;
    const double sx = p.space.x - c.spaceMean.x, sy = p.space.y - c.spaceMean.y;
    A += dx * dx;
    B += dy * dy;
    C += dx * dy;
    pxx += sx * dx;
    pyx += sy * dx;
    pxy += sx * dy;
    pyy += sy * dy;
  }
  // Eigenvalues of [A C; C B], the spread along and across the main direction. Passing the check
  // also means A and B are above 0, which the divisions below need.
  const double half = 0.5 * (A + B), spread = std::hypot(0.5 * (A - B), C);
  const double major = half + spread, minor = half - spread;
  if (!(major > 0) || minor <= kCollinearRatio * major) return false;

  // For a fixed rotation the scales are linear; the best rotation
  // maximises a quadratic form in (cos, sin): its major eigenvector.
  const double p = pxx * pxx / A + pyy * pyy / B;
  const double q = pyx * pyx / A + pxy * pxy / B;
  const double r = pxx * pyx / A - pyy * pxy / B;
  double rot = MajorAxisAngle(p, q, r);
  double co = std::cos(rot), si = std::sin(rot);
  double scaleX = (co * pxx + si * pyx) / A, scaleY = (co * pyy - si * pxy) / B;
  // Negating both scales equals a half turn, so the map stays the same while a mirror shows in
  // scaleY alone. Rotation 10 degrees with scales -2 and 3 becomes 190 degrees with 2 and -3, and
  // the remainder below brings 190 to -170.
  if (scaleX < 0) {
    rot += std::numbers::pi;
    scaleX = -scaleX;
    scaleY = -scaleY;
  }
  RotoTransModel m;
  m.drawingOrigin = c.drawingMean;
  m.spaceOrigin = c.spaceMean;
  m.rotation = std::remainder(rot, 2 * std::numbers::pi);
  m.scaleX = scaleX;
  m.scaleY = scaleY;
  if (constraints.fixScale) {
    // Unit scales that keep the mirror the free fit found.
    const double sign = scaleY < 0 ? -1.0 : 1.0;
    m.scaleX = 1;
    m.scaleY = sign;
    if (constraints.fixRotation) {
      m.rotation = 0;
    } else {
      // With both magnitudes at 1 the best rotation is that of the similarity fit, so the angle
      // found for free scales is replaced.
      const SimilaritySums s = SumSimilarity(pairs, c);
      const double a = sign < 0 ? s.am : s.a, b = sign < 0 ? s.bm : s.b;
      if (a == 0 && b == 0) return false;
      m.rotation = std::atan2(b, a);
    }
  } else if (constraints.fixRotation) {
    m.rotation = 0;
    // At rotation 0 the axes separate into two one-dimensional fits, and either scale may come out
    // negative.
    m.scaleX = pxx / A;
    m.scaleY = pyy / B;
  }
  if (!AllFinite(m)) return false;
  *out = m;
  return true;
}

bool FitScalesFromLengths(std::span<const Segment> segments, FitConstraints constraints,
                          RotoTransModel* inOut, uint32_t* used) {
  // Cleared first, so a failing return reports 0 segments.
  if (used) *used = 0;
  if (!inOut) return false;
  // Each segment: scaleX^2 ux + scaleY^2 uy = ratio^2, with ux, uy the
  // squared direction cosines and ratio = length / drawing length.
  double suu = 0, svv = 0, suv = 0, sur = 0, svr = 0, sLd = 0, sdd = 0;
  uint32_t n = 0;
  for (const Segment& s : segments) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double dd = dx * dx + dy * dy;
    if (!(dd > 0) || !std::isfinite(dd) || !(s.length > 0) || !std::isfinite(s.length)) continue;
    const double u = dx * dx / dd, v = dy * dy / dd, r2 = s.length * s.length / dd;
    suu += u * u;
    svv += v * v;
    suv += u * v;
    sur += u * r2;
    svr += v * r2;
    sLd += s.length * std::sqrt(dd);
    sdd += dd;
    ++n;
  }
  if (n == 0) return false;
  RotoTransModel m = *inOut;
  if (constraints.fixRotation) m.rotation = 0;
  if (constraints.fixScale) {
    m.scaleX = m.scaleY = 1;
  } else {
    // Normal equations for the squared scales. Drawn (1, 0) with length 2 and (0, 1) with length 3
    // give suu = svv = 1, suv = 0, sur = 4, svr = 9, so p = 4, q = 9 and the scales are 2 and 3.
    // Parallel segments make det vanish; comparing with trace^2 keeps the test independent of how
    // many segments there are.
    const double det = suu * svv - suv * suv;
    const double trace = suu + svv;
    double p = 0, q = 0;
    if (det > 1e-9 * trace * trace) {
      p = (svv * sur - suv * svr) / det;
      q = (suu * svr - suv * sur) / det;
    }
    // A squared scale must be above 0 to have a usable root. Lengths carry no sign, so this fit
    // does not produce a mirror.
    if (p > 0 && q > 0) {
      m.scaleX = std::sqrt(p);
      m.scaleY = std::sqrt(q);
    } else {
      // The segments cannot tell the axes apart: one scale for both.
      m.scaleX = m.scaleY = sLd / sdd;
    }
  }
  if (!AllFinite(m)) return false;
  *inOut = m;
  if (used) *used = n;
  return true;
}

// Feeds the images of the unit axes and their negatives to the two-scale fit; the symmetric set
// puts both means at 0. {2, 0, 0, 3} gives rotation 0 and scales 2 and 3. If the fit fails, as for
// a zero matrix, the identity is returned.
RotoTransModel ClosestModel(const double linear[4]) {
  const PointPair pairs[4] = {{{1, 0}, {linear[0], linear[2]}},
                              {{-1, 0}, {-linear[0], -linear[2]}},
                              {{0, 1}, {linear[1], linear[3]}},
                              {{0, -1}, {-linear[1], -linear[3]}}};
  RotoTransModel m;
  if (!FitTwoScales(pairs, {}, &m)) m = RotoTransModel{};
  m.drawingOrigin = {0, 0};
  m.spaceOrigin = {0, 0};
  return m;
}

}  // namespace Pixara
