/*
 * Keeps a world size, a uniform scale and a device limit, and converts sizes and points between
 * world and device with them. SetScale and FitWorldToDevice pass a candidate through Allowed
 * before storing it, so a refused scale leaves the current one in force. Changing the world size
 * or the limit does not test the stored scale again; only later candidates are measured against
 * the new values.
 */
#include "platform/pixara/zoomer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace Pixara {
namespace {

using Kartex::T_POINT2D;

class CGfxZoomerImp : public IGfxZoomer, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out != nullptr && iid == IID_IGfxZoomer) {
      *out = static_cast<IGfxZoomer*>(this);
      AddRef();
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int SetWorldSize(double w, double h) override {
    // Written as negated comparisons so that NaN fails too; infinity would pass them and needs the
    // isfinite tests.
    if (!(w >= 0.0) || !(h >= 0.0) || !std::isfinite(w) || !std::isfinite(h)) return 10;
    worldW_ = w;
    worldH_ = h;
    return 0;
  }
  int GetWorldSize(double* w, double* h) const override {
    if (w == nullptr || h == nullptr) return 10;
    *w = worldW_;
    *h = worldH_;
    return 0;
  }
  int SetDeviceLimit(double w, double h) override {
    if (!(w > 0.0) || !(h > 0.0)) return 10;
    limitW_ = w;
    limitH_ = h;
    return 0;
  }
  int GetScale(double* scale) const override {
    if (scale == nullptr) return 10;
    *scale = scale_;
    return 0;
  }
  int TestScale(int relative, double scale) const override {
    return Allowed(relative ? scale_ * scale : scale) ? 0 : 2;
  }
  int SetScale(int relative, double scale) override {
    const double s = relative ? scale_ * scale : scale;
    if (!Allowed(s)) return 2;
    scale_ = s;
    return 0;
  }
  int FitWorldToDevice(double w, double h) override {
    // One world side may be zero, but not both.
    if (!(w > 0.0) || !(h > 0.0) || !(worldW_ > 0.0 || worldH_ > 0.0)) return 2;
    // A side without extent gets an infinite ratio, so the minimum picks the other. A 200 x 100
    // world in 400 x 300 pixels gives ratios 2 and 3, hence scale 2.
    const double sx = worldW_ > 0.0 ? w / worldW_ : std::numeric_limits<double>::infinity();
    const double sy = worldH_ > 0.0 ? h / worldH_ : std::numeric_limits<double>::infinity();
    const double s = std::min(sx, sy);
    if (!Allowed(s)) return 2;
    scale_ = s;
    return 0;
  }
  int GetWorldSizeOnDevice(double* w, double* h) const override {
    if (w == nullptr || h == nullptr) return 10;
    *w = worldW_ * scale_;
    *h = worldH_ * scale_;
    return 0;
  }
  int WorldToDevice(const T_POINT2D* in, T_POINT2D* out) const override {
    // Both coordinates are computed before out is written, so in and out may be the same point.
    if (in == nullptr || out == nullptr) return 10;
    *out = {in->x * scale_, in->y * scale_};
    return 0;
  }
  int DeviceToWorld(const T_POINT2D* in, T_POINT2D* out) const override {
    if (in == nullptr || out == nullptr) return 10;
    *out = {in->x / scale_, in->y / scale_};
    return 0;
  }
  // Mirroring twice gives y back, so one function serves both directions. With a world height of
  // 100 at scale 2, device y 30 becomes 170 and 170 becomes 30.
  double MapDeviceY(double y) const override { return worldH_ * scale_ - y; }
  double MapWorldY(double y) const override { return worldH_ - y; }

 private:
  bool Allowed(double s) const {
    // A product that overflows to infinity exceeds even the default limit, so such a scale is
    // refused.
    return std::isfinite(s) && s > 0.0 && worldW_ * s <= limitW_ && worldH_ * s <= limitH_;
  }

  double worldW_ = 0.0;
  double worldH_ = 0.0;
  // Starts at 1 and is replaced only by values Allowed accepts, so it stays above zero and
  // DeviceToWorld can divide by it.
  double scale_ = 1.0;
  double limitW_ = std::numeric_limits<double>::max();
  double limitH_ = std::numeric_limits<double>::max();
};

}  // namespace

IGfxZoomer* CreateZoomer() {
  return new (std::nothrow) CGfxZoomerImp();
}

int AllocPixaraZoomer(IGfxZoomer** out) {
  if (out == nullptr) return 10;
  *out = CreateZoomer();
  // On failure the caller's pointer is null as well.
  return *out != nullptr ? 0 : 30;
}

}  // namespace Pixara
