/*
 * Fits a rotation, an optional uniform scale and a translation that carry weighted 3D from points
 * onto to points in the least squares sense, then maps points either way with the result. Pairs
 * collect in pairs_, Prepare picks the rigid or the scaled fit, and Calc stores rotation_, scale_
 * and translation_, which the mapping and query methods read once valid_ is set. Calc uses
 * SymmetricEigen twice: on the spread of the from points to refuse a degenerate set, and on a 4 x
 * 4 matrix whose main eigenvector is the rotation. A change of pairs or mode takes effect at the
 * next Calc.
 */
#include "platform/pixara/roto_trans_3d_imp.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Pixara {

// Works on local copies, whose 36 elements are what limits n to 6. Trace for {2, 1, 1, 2}: theta =
// 0 gives t = 1 and c = s = 0.7071, the diagonal becomes 1 and 3, and the sort returns 3, then 1.
void SymmetricEigen(int n, const double* a, double* values, double* vectors) {
  double m[36], v[36];
  for (int i = 0; i < n * n; ++i) m[i] = a[i];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) v[i * n + j] = i == j ? 1 : 0;
  // Cyclic Jacobi rotations; a handful of sweeps reach full precision for n <= 6.
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += m[p * n + q] * m[p * n + q];
    // An exact zero is the early way out; residue that does not vanish, or a NaN, is stopped by
    // the sweep limit.
    if (off == 0) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = m[p * n + q];
        if (apq == 0) continue;
        const double theta = (m[q * n + q] - m[p * n + p]) / (2 * apq);
        // The smaller root of t^2 + 2 theta t - 1 = 0 keeps |t| <= 1, a turn of at most 45
        // degrees, which the convergence of the sweeps relies on. Theta = 0 has to count as
        // positive: a sign of 0 would give no turn.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns first, then rows: together they form J^T m J, which clears m[p][q] up to
        // rounding and keeps m symmetric. v takes the column step alone and so gathers the product
        // of the turns.
        for (int k = 0; k < n; ++k) {
          const double mkp = m[k * n + p], mkq = m[k * n + q];
          m[k * n + p] = c * mkp - s * mkq;
          m[k * n + q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < n; ++k) {
          const double mpk = m[p * n + k], mqk = m[q * n + k];
          m[p * n + k] = c * mpk - s * mqk;
          m[q * n + k] = s * mpk + c * mqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = v[k * n + p], vkq = v[k * n + q];
          v[k * n + p] = c * vkp - s * vkq;
          v[k * n + q] = s * vkp + c * vkq;
        }
      }
  }
  // Sorting indices rather than values keeps each eigenvalue tied to its column in v.
  int order[6] = {0, 1, 2, 3, 4, 5};
  for (int i = 1; i < n; ++i)  // insertion sort, descending eigenvalues
    for (int j = i; j > 0 && m[order[j] * n + order[j]] > m[order[j - 1] * n + order[j - 1]]; --j)
      std::swap(order[j], order[j - 1]);
  for (int k = 0; k < n; ++k) {
    values[k] = m[order[k] * n + order[k]];
    for (int i = 0; i < n; ++i) vectors[i * n + k] = v[i * n + order[k]];
  }
}

namespace {

T_POINT3D Rotate(const double r[9], const T_POINT3D& p) {
  return {r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
          r[6] * p.x + r[7] * p.y + r[8] * p.z};
}

bool Finite(const T_POINT3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

int IGfxRotoTrans3DImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IGfxRotoTrans3D) {
    AddRef();
    *out = static_cast<IGfxRotoTrans3D*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

int IGfxRotoTrans3DImp::AddPointPair(const T_POINT3D* from, const T_POINT3D* to, double weight,
                                     uint32_t reserved) {
  if (!from || !to || reserved != 0 || !Finite(*from) || !Finite(*to)) return kRtBadArgument;
  // The negated comparison also catches a NaN weight.
  if (!(weight >= 0) || !std::isfinite(weight)) return kRtBadArgument;
  try {
    // A weight of 0 is stored as 1, so stored weights are above 0 and Calc can divide by their
    // sum.
    pairs_.push_back({*from, *to, weight == 0 ? 1.0 : weight});
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return kRtOk;
}

int IGfxRotoTrans3DImp::GetPointPairCount(uint32_t* count) {
  if (!count) return kRtBadArgument;
  *count = static_cast<uint32_t>(pairs_.size());
  return kRtOk;
}

int IGfxRotoTrans3DImp::ClearPointPairs() {
  pairs_.clear();
  return kRtOk;
}

int IGfxRotoTrans3DImp::Prepare(uint32_t mode, uint32_t reserved) {
  if (mode > 1 || reserved != 0) return kRtBadArgument;
  rigid_ = mode == 1;
  return kRtOk;
}

int IGfxRotoTrans3DImp::Calc() {
  // The failing returns of Calc come before the first write to a member, so an earlier map
  // survives a Calc that fails.
  if (pairs_.size() < 3) return kRtNoData;
  double w = 0;
  T_POINT3D ca{0, 0, 0}, cb{0, 0, 0};
  for (const Pair& p : pairs_) {
    w += p.weight;
    ca = {ca.x + p.weight * p.from.x, ca.y + p.weight * p.from.y, ca.z + p.weight * p.from.z};
    cb = {cb.x + p.weight * p.to.x, cb.y + p.weight * p.to.y, cb.z + p.weight * p.to.z};
  }
  ca = {ca.x / w, ca.y / w, ca.z / w};
  cb = {cb.x / w, cb.y / w, cb.z / w};
  // Cross-covariance S (from x to) and the spread of the from points.
  double S[9] = {}, spread[9] = {}, aa = 0;
  for (const Pair& p : pairs_) {
    const double a[3] = {p.from.x - ca.x, p.from.y - ca.y, p.from.z - ca.z};
    const double b[3] = {p.to.x - cb.x, p.to.y - cb.y, p.to.z - cb.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        S[i * 3 + j] += p.weight * a[i] * b[j];
        spread[i * 3 + j] += p.weight * a[i] * a[j];
      }
    aa += p.weight * (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  }
  double values[4], vectors[16];
  // The eigenvalues measure the spread along the main directions. Points (0,0,0), (1,0,0), (2,0,0)
  // of weight 1 give 2, 0, 0 and are refused; coincident points fail on values[0]. Points in one
  // plane pass, as two directions are enough to fix a rotation.
  SymmetricEigen(3, spread, values, vectors);
  // Points on one line leave the turn about that line open.
  if (!(values[0] > 0) || values[1] <= 1e-12 * values[0]) return kRtNoData;

  // Horn: the best rotation is the unit quaternion of the largest
  // eigenvalue of this 4 x 4 matrix.
  const double xx = S[0], xy = S[1], xz = S[2], yx = S[3], yy = S[4], yz = S[5], zx = S[6],
               zy = S[7], zz = S[8];
  const double N[16] = {xx + yy + zz, yz - zy, zx - xz, xy - yx,      yz - zy,       xx - yy - zz,
                        xy + yx,      zx + xz, zx - xz, xy + yx,      -xx + yy - zz, yz + zy,
                        xy - yx,      zx + xz, yz + zy, -xx - yy + zz};
  SymmetricEigen(4, N, values, vectors);
  // The largest eigenvalue comes first, so its vector is column 0, with entries 4 apart in
  // row-major order. The sign of the quaternion is open but harmless: R is built from products of
  // two components. A unit quaternion gives a proper rotation, so mirrored data is not answered
  // with a mirror.
  const double q0 = vectors[0], qx = vectors[4], qy = vectors[8], qz = vectors[12];
  const double R[9] = {q0 * q0 + qx * qx - qy * qy - qz * qz,
                       2 * (qx * qy - q0 * qz),
                       2 * (qx * qz + q0 * qy),
                       2 * (qy * qx + q0 * qz),
                       q0 * q0 - qx * qx + qy * qy - qz * qz,
                       2 * (qy * qz - q0 * qx),
                       2 * (qz * qx - q0 * qy),
                       2 * (qz * qy + q0 * qx),
                       q0 * q0 - qx * qx - qy * qy + qz * qz};
  double scale = 1;
  // Least squares scale for the rotation just found: if the centred to points are exactly twice
  // the turned from points, num = 2 aa and scale = 2. When the to points coincide, num is 0 and no
  // map results.
  if (!rigid_) {
    double num = 0;
    for (const Pair& p : pairs_) {
      const T_POINT3D ra = Rotate(R, {p.from.x - ca.x, p.from.y - ca.y, p.from.z - ca.z});
      num += p.weight * (ra.x * (p.to.x - cb.x) + ra.y * (p.to.y - cb.y) + ra.z * (p.to.z - cb.z));
    }
    scale = num / aa;
    if (!(scale > 0) || !std::isfinite(scale)) return kRtNoData;
  }
  // This translation sends the weighted centroid of the from points exactly onto that of the to
  // points.
  const T_POINT3D rca = Rotate(R, ca);
  std::copy(R, R + 9, rotation_);
  scale_ = scale;
  translation_ = {cb.x - scale * rca.x, cb.y - scale * rca.y, cb.z - scale * rca.z};
  // Has to be set before the loop below, because MapPoint refuses to work without it, and after
  // the three members that MapPoint reads.
  valid_ = true;
  double e2 = 0;
  for (const Pair& p : pairs_) {
    T_POINT3D m{};
    MapPoint(&p.from, &m);
    e2 += (m.x - p.to.x) * (m.x - p.to.x) + (m.y - p.to.y) * (m.y - p.to.y) +
          (m.z - p.to.z) * (m.z - p.to.z);
  }
  // The error is a plain mean over the pairs; the weights steer the fit but not this figure.
  rms_ = std::sqrt(e2 / static_cast<double>(pairs_.size()));
  SetModified(1);
  return kRtOk;
}

int IGfxRotoTrans3DImp::MapPoint(const T_POINT3D* in, T_POINT3D* out) {
  if (!in || !out) return kRtBadArgument;
  if (!valid_) return kRtNoData;
  const T_POINT3D r = Rotate(rotation_, *in);
  *out = {translation_.x + scale_ * r.x, translation_.y + scale_ * r.y,
          translation_.z + scale_ * r.z};
  return kRtOk;
}

int IGfxRotoTrans3DImp::MapPointInverse(const T_POINT3D* in, T_POINT3D* out) {
  if (!in || !out) return kRtBadArgument;
  if (!valid_) return kRtNoData;
  // The transpose of a rotation is its inverse, so the entries are picked column by column.
  // Dividing by scale_ relies on Calc storing a scale above 0.
  const double t[9] = {rotation_[0], rotation_[3], rotation_[6], rotation_[1], rotation_[4],
                       rotation_[7], rotation_[2], rotation_[5], rotation_[8]};
  const T_POINT3D r =
      Rotate(t, {in->x - translation_.x, in->y - translation_.y, in->z - translation_.z});
  *out = {r.x / scale_, r.y / scale_, r.z / scale_};
  return kRtOk;
}

int IGfxRotoTrans3DImp::GetTransform(double rotation[9], double* scale, T_POINT3D* translation) {
  // Each output may be null, but not all three at once.
  if (!rotation && !scale && !translation) return kRtBadArgument;
  if (!valid_) return kRtNoData;
  if (rotation) std::copy(rotation_, rotation_ + 9, rotation);
  if (scale) *scale = scale_;
  if (translation) *translation = translation_;
  return kRtOk;
}

int IGfxRotoTrans3DImp::GetRMSError(double* rms) {
  if (!rms) return kRtBadArgument;
  if (!valid_) return kRtNoData;
  *rms = rms_;
  return kRtOk;
}

IGfxRotoTrans3D* CreateGfxRotoTrans3D() {
  // Gives null instead of throwing when memory runs out.
  return new (std::nothrow) IGfxRotoTrans3DImp();
}

}  // namespace Pixara
