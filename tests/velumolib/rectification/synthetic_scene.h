#pragma once
// A synthetic photograph of a façade, with everything a user would mark on
// it taken from the ground truth: plumb lines, control points and
// distortion markers.
//
// The façade is a plane rectangle (metres, x right, y up, origin at its
// bottom-left corner) with a grid of dark windows on a lightly textured
// wall, standing in a bluish surround. A camera with a known focal
// distance, orientation (omega, phi, kappa), optical axis and resolution
// looks at it from `distance` metres, and a known radial distortion bends
// the picture about the optical axis.
//
// Pixel positions are (column, row), row 0 first, as the raster image
// numbers them. "Ideal" pixels are those of the camera without distortion;
// the photograph and the marked evidence are distorted.
#include <cstdint>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/kartex/types.h"
#include "velumolib/rectification/camera_calibration.h"

namespace VelumoTest {

using Kartex::T_POINT2D;

struct TSceneCamera {
  double focalDist = 0.05;  // metres
  double omega = 0.0;
  double phi = 0.0;
  double kappa = 0.0;
  // Principal point in pixels; a negative x means the middle of the image.
  T_POINT2D opticalAxis{-1.0, -1.0};
  uint32_t dpi = 450;
};

// Distorted radius = r1 r + r3 r^3 + r5 r^5 + r7 r^7 of the ideal radius,
// both in pixels from the optical axis: the model of the corrector.
struct TSceneDistortion {
  double r3 = 0.0;
  double r5 = 0.0;
  double r7 = 0.0;
  double r1 = 1.0;
};

struct TSceneParams {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t bitsPerPixel = 24;  // 24, 32 or 8 (grey palette)
  uint32_t supersampling = 3;  // samples per pixel and axis
  TSceneCamera camera;
  TSceneDistortion distortion;
  double distance = 20.0;  // metres; scales the façade by focalDist / distance
  double facadeWidth = 10.0;
  double facadeHeight = 8.0;
  uint32_t windowColumns = 4;
  uint32_t windowRows = 3;
  double windowWidth = 1.2;
  double windowHeight = 1.5;
  // A red pane at the top-left of every window, which shows any mirror or
  // half turn of a picture of the façade, whichever part it shows.
  bool windowMarks = false;
};

// Colours, 0x00BBGGRR.
inline constexpr uint32_t kSceneWallColor = 0x96B4C8;      // R 200, G 180, B 150
inline constexpr uint32_t kSceneWindowColor = 0x463228;    // R 40, G 50, B 70
inline constexpr uint32_t kSceneSurroundColor = 0xAA8C6E;  // R 110, G 140, B 170
inline constexpr uint32_t kSceneMarkColor = 0x2020D2;      // R 210, G 32, B 32

// A window: corners in façade metres, top-left, top-right, bottom-right,
// bottom-left as seen on the façade (y up).
struct TSceneWindow {
  T_POINT2D corners[4];
};

// A straight edge of the façade, vertical (refAngle 0) or horizontal
// (refAngle pi/2) on the plane.
struct TScenePlumbLine {
  T_POINT2D facadeStart, facadeEnd;
  T_POINT2D start, end;            // distorted photo pixels
  T_POINT2D idealStart, idealEnd;  // undistorted pixels
  double refAngle;
};

struct TSceneControlPoint {
  T_POINT2D facade;
  T_POINT2D pixel;       // distorted photo
  T_POINT2D idealPixel;  // undistorted
};

// Two ends and the middle of a straight façade edge, as the distorted
// photograph shows them.
struct TSceneDistortionMarker {
  T_POINT2D firstEnd, secondEnd, midPoint;
  T_POINT2D facadeFirst, facadeSecond;
};

class CSyntheticScene {
 public:
  explicit CSyntheticScene(const TSceneParams& params);

  const TSceneParams& Params() const { return params_; }
  // The camera's record, matrix computed.
  const VelumoLib::TVelumoMathCameraCalibration& Calibration() const { return cc_; }
  T_POINT2D OpticalAxis() const { return axis_; }

  // Façade metres -> rectified plane of the calibration (the unit of the
  // focal distance; y grows down the rows as in the photograph).
  T_POINT2D FacadeToRectified(T_POINT2D f) const;
  T_POINT2D RectifiedToFacade(T_POINT2D r) const;
  T_POINT2D FacadeToIdealPixel(T_POINT2D f) const;
  T_POINT2D IdealPixelToFacade(T_POINT2D p) const;
  T_POINT2D IdealToDistorted(T_POINT2D p) const;
  // Newton on the radial polynomial; the ideal pixel the photograph shows at p.
  T_POINT2D DistortedToIdeal(T_POINT2D p) const;
  T_POINT2D FacadeToPixel(T_POINT2D f) const { return IdealToDistorted(FacadeToIdealPixel(f)); }

  const std::vector<TSceneWindow>& Windows() const { return windows_; }
  // Façade outline corners: bottom-left, bottom-right, top-right, top-left.
  std::vector<T_POINT2D> FacadeCorners() const;
  // Colour of the plane at a façade point.
  uint32_t FacadeColor(T_POINT2D f) const;

  // The distorted photograph, `bitsPerPixel` bits at `dpi`.
  Fondix::StdRef<Imarex::IRasterImage> RenderPhoto() const;

  // Vertical and horizontal window edges and the façade outline.
  std::vector<TScenePlumbLine> PlumbLines() const;
  // Every window corner.
  std::vector<TSceneControlPoint> ControlPoints() const;
  // The four outline edges and the long window rows and columns.
  std::vector<TSceneDistortionMarker> DistortionMarkers() const;

 private:
  double DistortedRadius(double r) const;
  double DistortedRadiusSlope(double r) const;

  TSceneParams params_;
  alignas(8) VelumoLib::TVelumoMathCameraCalibration cc_{};
  T_POINT2D axis_{};
  T_POINT2D rectifiedCentre_{};  // rectified position of the façade centre
  double scale_ = 1.0;           // rectified units per façade metre
  std::vector<TSceneWindow> windows_;
};

// Darkness-weighted moments of a window-like dark rectangle in an RGB
// image: within `box` (columns left..right, rows top..bottom, inclusive),
// each pixel weighs by how far its green channel lies from `light` towards
// `dark`, unclamped so that the wall's zero-mean texture cancels. An upright uniform rectangle of w
// x h pixels has variances w^2/12 and h^2/12, so its corners follow from centre and spread.
struct TMeasuredRect {
  T_POINT2D centre;
  double width = 0.0;
  double height = 0.0;
  double weight = 0.0;
};
TMeasuredRect MeasureDarkRect(Imarex::IRasterImage* image, int left, int top, int right, int bottom,
                              double light, double dark);

// A façade photographed tilted in every angle, off every grid point of the
// orientation search's first iterations, without lens distortion.
inline TSceneParams TiltedScene() {
  TSceneParams p;
  p.camera.focalDist = 0.043;
  p.camera.omega = 0.21;
  p.camera.phi = -0.27;
  p.camera.kappa = 0.08;
  return p;
}

// A 24 x 10 m façade photographed whole in a 6000 x 4000 file at 72 dpi by
// a lens of the given 35 mm equivalent, the camera turned, tilted and
// rolled by the angles (degrees), its distance chosen so that the façade's
// corners fill some nine tenths of the frame.
TSceneParams FacadeShot(double equivalentMm, double omegaDeg, double phiDeg, double kappaDeg = 0.0);

}  // namespace VelumoTest
