#include "platform/kartex/bbox3d.h"

#include <algorithm>
#include <limits>

namespace Kartex {
namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

void Widen(double& lo, double& hi, double v) {
  lo = std::min(lo, v);
  hi = std::max(hi, v);
}

}  // namespace

void T_BBOX3D::Empty() {
  min = {kHuge, kHuge, kHuge};
  max = {-kHuge, -kHuge, -kHuge};
  valid = 0;
}

void T_BBOX3D::Init(const T_POINT3D& lo, const T_POINT3D& hi) {
  min = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
  max = {std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
  valid = 1;
}

void T_BBOX3D::Add(const T_POINT3D& p) {
  Widen(min.x, max.x, p.x);
  Widen(min.y, max.y, p.y);
  Widen(min.z, max.z, p.z);
}

void T_BBOX3D::AddX(double x, bool setValid) {
  Widen(min.x, max.x, x);
  if (setValid) valid = 1;
}

void T_BBOX3D::AddY(double y, bool setValid) {
  Widen(min.y, max.y, y);
  if (setValid) valid = 1;
}

void T_BBOX3D::AddZ(double z, bool setValid) {
  Widen(min.z, max.z, z);
  if (setValid) valid = 1;
}

bool T_BBOX3D::IntersectsWith(const T_BBOX3D& other) const {
  if (min.x > max.x || min.y > max.y || other.min.x > other.max.x || other.min.y > other.max.y)
    return false;
  return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y &&
         other.min.y <= max.y;
}

}  // namespace Kartex
