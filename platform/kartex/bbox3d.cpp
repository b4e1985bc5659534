#include "platform/kartex/bbox3d.h"

#include <limits>

namespace Kartex {
namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

// By value: the box often sits at an odd offset inside a packed record,
// where a reference to one of its doubles would be misaligned.
double Lower(double a, double b) {
  return b < a ? b : a;
}
double Upper(double a, double b) {
  return b > a ? b : a;
}

}  // namespace

void T_BBOX3D::Empty() {
  min = {kHuge, kHuge, kHuge};
  max = {-kHuge, -kHuge, -kHuge};
  valid = 0;
}

void T_BBOX3D::Init(const T_POINT3D& lo, const T_POINT3D& hi) {
  min = {Lower(lo.x, hi.x), Lower(lo.y, hi.y), Lower(lo.z, hi.z)};
  max = {Upper(lo.x, hi.x), Upper(lo.y, hi.y), Upper(lo.z, hi.z)};
  valid = 1;
}

void T_BBOX3D::Add(const T_POINT3D& p) {
  AddX(p.x);
  AddY(p.y);
  AddZ(p.z);
}

void T_BBOX3D::AddX(double x, bool setValid) {
  min.x = Lower(min.x, x);
  max.x = Upper(max.x, x);
  if (setValid) valid = 1;
}

void T_BBOX3D::AddY(double y, bool setValid) {
  min.y = Lower(min.y, y);
  max.y = Upper(max.y, y);
  if (setValid) valid = 1;
}

void T_BBOX3D::AddZ(double z, bool setValid) {
  min.z = Lower(min.z, z);
  max.z = Upper(max.z, z);
  if (setValid) valid = 1;
}

bool T_BBOX3D::IntersectsWith(const T_BBOX3D& other) const {
  if (min.x > max.x || min.y > max.y || other.min.x > other.max.x || other.min.y > other.max.y)
    return false;
  return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y &&
         other.min.y <= max.y;
}

}  // namespace Kartex
