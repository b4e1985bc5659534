#pragma once
// World (drawing) to device mapping of an image window: a uniform scale in
// device pixels per world unit. World and device y both point up here; the
// windows mirror the device y (MapDeviceY) for top-down screen rows.
#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace Pixara {

inline constexpr Fondix::Guid IID_IGfxZoomer{"{C4B5E2D7-91A8-4F36-8E0B-5D2A7C1F9E05}"};

class IGfxZoomer : public virtual Fondix::IStdInterface {
 public:
  // 10 for a negative or non-finite size.
  virtual int SetWorldSize(double w, double h) = 0;
  virtual int GetWorldSize(double* w, double* h) const = 0;
  // Largest device extent a scale may give; 10 for a non-positive limit.
  virtual int SetDeviceLimit(double w, double h) = 0;
  int SetLimits(double w, double h) { return SetDeviceLimit(w, h); }

  virtual int GetScale(double* scale) const = 0;
  // 0 when the scale (times the current one when relative is non-zero) is
  // finite, above 0 and keeps the device extent within the limit; else 2.
  virtual int TestScale(int relative, double scale) const = 0;
  // TestScale, then sets it when allowed.
  virtual int SetScale(int relative, double scale) = 0;
  // The largest scale that fits the world into w x h device pixels; 2 for
  // an empty world or device, or beyond the limit (nothing changes).
  virtual int FitWorldToDevice(double w, double h) = 0;
  int ZoomToFit(double w, double h) { return FitWorldToDevice(w, h); }

  // World extent times the scale.
  virtual int GetWorldSizeOnDevice(double* w, double* h) const = 0;
  int GetDeviceSize(double* w, double* h) const { return GetWorldSizeOnDevice(w, h); }

  // 10 for a null point; the two are exact inverses.
  virtual int WorldToDevice(const Kartex::T_POINT2D* in, Kartex::T_POINT2D* out) const = 0;
  virtual int DeviceToWorld(const Kartex::T_POINT2D* in, Kartex::T_POINT2D* out) const = 0;
  // Top-down device y to bottom-up and back (mirrored in the device extent).
  virtual double MapDeviceY(double y) const = 0;
  double MirrorDeviceY(double y) const { return MapDeviceY(y); }
  // Drawing y to raster row (mirrored in the world extent).
  virtual double MapWorldY(double y) const = 0;

  // The names the windows use for the same operations.
  void MapDeviceY(double* y) const { *y = MapDeviceY(*y); }
  void MapWorldY(double* y) const { *y = MapWorldY(*y); }
  double FlipY(double y) const { return MapDeviceY(y); }
  void FlipY(double* y) const { MapDeviceY(y); }
  double GetZoom() const {
    double s = 0.0;
    GetScale(&s);
    return s;
  }
  int CheckScaleStep(int relative, double factor) const { return TestScale(relative, factor); }
  int SetWorldExtent(double w, double h) { return SetWorldSize(w, h); }
  int SetWorldLimits(double w, double h) { return SetDeviceLimit(w, h); }
};

// A new zoomer holding one reference: world 0 x 0, scale 1, no limit.
IGfxZoomer* CreateZoomer();
// 10 for a null out, 30 without memory.
int AllocPixaraZoomer(IGfxZoomer** out);

}  // namespace Pixara
