/*
 * Draws a photograph of a façade by asking for each output pixel which façade point it shows, and
 * derives the matching evidence by going the other way. The forward chain runs from façade metres
 * over the rectified plane and the undistorted pixel to the distorted pixel; rendering follows it
 * backwards, so picture and evidence agree only while each pair of conversions stays inverse. The
 * constructor fixes camera, scale and windows, and the other methods just read them. Two free
 * functions complete the set: one measures a window in a finished image, the other searches for a
 * camera distance that fills the frame.
 */
#include "synthetic_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/imarex/raster_image_imp.h"

namespace VelumoTest {

namespace {

// Turns dots per inch into pixels per metre: 450 dpi is 450 / 0.0254, about 17717, so a focal
// distance of 0.05 m spans about 886 pixels.
constexpr double kMetresPerInch = 0.0254;

// Channels are doubles so that texture and sums of samples keep their fractions until the final
// rounding.
struct Rgb {
  double r, g, b;
};

Rgb ToRgb(uint32_t c) {
  return {static_cast<double>(c & 0xFF), static_cast<double>((c >> 8) & 0xFF),
          static_cast<double>((c >> 16) & 0xFF)};
}

// Rounds halves up, so 199.5 becomes 200. The clamp has to come before the cast, because
// converting an out-of-range double to an integer type is undefined.
uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Small zero-mean texture of the wall: +-4 levels, by 5 cm cells.
double WallTexture(T_POINT2D f) {
  const auto cx = static_cast<int64_t>(std::floor(f.x * 20.0));
  const auto cy = static_cast<int64_t>(std::floor(f.y * 20.0));
  // The value depends on the cell alone, so every sample and every render sees the same wall.
  // Unsigned arithmetic lets the products wrap in a defined way; h % 9 yields 0 to 8, and
  // subtracting 4 centres that on zero.
  uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<double>(h % 9) - 4.0;
}

}  // namespace

CSyntheticScene::CSyntheticScene(const TSceneParams& params) : params_(params) {
  cc_.Size = sizeof cc_;
  cc_.FocalDist = params.camera.focalDist;
  cc_.Omega = params.camera.omega;
  cc_.Fi = params.camera.phi;
  cc_.Kappa = params.camera.kappa;
  // Must come before the conversion of the photo origin below, which uses the matrix.
  VelumoLib::VelumoCalcCameraMtx(cc_);
  axis_ = params.camera.opticalAxis;
  // Pixel centres have whole coordinates, so the middle of 640 columns is 319.5. A negative x
  // discards the given y as well.
  if (axis_.x < 0.0) axis_ = {(params.width - 1) * 0.5, (params.height - 1) * 0.5};
  // The façade's middle is tied to the plane point seen along the optical axis, so it appears at
  // the principal point whatever the angles are.
  VelumoLib::VelumoPhoto2Rectified(T_POINT2D{0.0, 0.0}, rectifiedCentre_, cc_);
  // With the defaults this is 0.05 / 20 = 0.0025, which makes a façade 10 m wide 0.025 units wide
  // on the plane.
  scale_ = params.camera.focalDist / params.distance;

  // Equal gaps between the windows and at both ends: (10 - 4 * 1.2) / 5 = 1.04 m with the
  // defaults.
  const double gapX =
      (params.facadeWidth - params.windowColumns * params.windowWidth) / (params.windowColumns + 1);
  const double gapY =
      (params.facadeHeight - params.windowRows * params.windowHeight) / (params.windowRows + 1);
  // Rows run from the bottom up and columns from the left, so the first window is the bottom-left
  // one and the last the top-right; DistortionMarkers relies on that.
  for (uint32_t row = 0; row < params.windowRows; ++row) {
    for (uint32_t col = 0; col < params.windowColumns; ++col) {
      const double left = gapX + col * (params.windowWidth + gapX);
      const double bottom = gapY + row * (params.windowHeight + gapY);
      const double right = left + params.windowWidth, top = bottom + params.windowHeight;
      windows_.push_back({{{left, top}, {right, top}, {right, bottom}, {left, bottom}}});
    }
  }
}

T_POINT2D CSyntheticScene::FacadeToRectified(T_POINT2D f) const {
  // The sign differs between the axes because façade y grows upwards and plane y downwards.
  // RectifiedToFacade has to mirror any change made here.
  return {rectifiedCentre_.x + scale_ * (f.x - params_.facadeWidth * 0.5),
          rectifiedCentre_.y - scale_ * (f.y - params_.facadeHeight * 0.5)};
}

T_POINT2D CSyntheticScene::RectifiedToFacade(T_POINT2D r) const {
  return {params_.facadeWidth * 0.5 + (r.x - rectifiedCentre_.x) / scale_,
          params_.facadeHeight * 0.5 - (r.y - rectifiedCentre_.y) / scale_};
}

T_POINT2D CSyntheticScene::FacadeToIdealPixel(T_POINT2D f) const {
  T_POINT2D photo;
  VelumoLib::VelumoRectified2Photo(FacadeToRectified(f), photo, cc_);
  const double k = params_.camera.dpi / kMetresPerInch;
  return {photo.x * k + axis_.x, photo.y * k + axis_.y};
}

T_POINT2D CSyntheticScene::IdealPixelToFacade(T_POINT2D p) const {
  const double k = kMetresPerInch / params_.camera.dpi;
  T_POINT2D r;
  VelumoLib::VelumoPhoto2Rectified(T_POINT2D{(p.x - axis_.x) * k, (p.y - axis_.y) * k}, r, cc_);
  return RectifiedToFacade(r);
}

double CSyntheticScene::DistortedRadius(double r) const {
  const auto& d = params_.distortion;
  const double r2 = r * r;
  return r * (d.r1 + r2 * (d.r3 + r2 * (d.r5 + r2 * d.r7)));
}

// The derivative of DistortedRadius, which the Newton step divides by; the two must change
// together.
double CSyntheticScene::DistortedRadiusSlope(double r) const {
  const auto& d = params_.distortion;
  const double r2 = r * r;
  return d.r1 + r2 * (3.0 * d.r3 + r2 * (5.0 * d.r5 + r2 * 7.0 * d.r7));
}

T_POINT2D CSyntheticScene::IdealToDistorted(T_POINT2D p) const {
  const double dx = p.x - axis_.x, dy = p.y - axis_.y;
  const double r = std::hypot(dx, dy);
  // On the axis the ratio below would be 0 / 0, and the point does not move anyway.
  if (r == 0.0) return p;
  const double k = DistortedRadius(r) / r;
  return {axis_.x + dx * k, axis_.y + dy * k};
}

T_POINT2D CSyntheticScene::DistortedToIdeal(T_POINT2D p) const {
  const auto& d = params_.distortion;
  // Without distortion the pixel comes back exactly, untouched by the iteration's rounding.
  if (d.r1 == 1.0 && d.r3 == 0.0 && d.r5 == 0.0 && d.r7 == 0.0) return p;
  const double dx = p.x - axis_.x, dy = p.y - axis_.y;
  const double rd = std::hypot(dx, dy);
  if (rd == 0.0) return p;
  // The linear term alone gives the first guess, so r1 must not be zero. The loop stops once a
  // step falls below 1e-12, or after 20 rounds with the last value reached. A unique answer needs
  // a polynomial that rises over the whole picture.
  double r = rd / params_.distortion.r1;
  for (int i = 0; i < 20; ++i) {
    const double step = (DistortedRadius(r) - rd) / DistortedRadiusSlope(r);
    r -= step;
    if (std::abs(step) < 1e-12) break;
  }
  const double k = r / rd;
  return {axis_.x + dx * k, axis_.y + dy * k};
}

std::vector<T_POINT2D> CSyntheticScene::FacadeCorners() const {
  const double w = params_.facadeWidth, h = params_.facadeHeight;
  return {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
}

uint32_t CSyntheticScene::FacadeColor(T_POINT2D f) const {
  // Written as a negated "inside" test so that NaN coordinates also count as surround. The upper
  // limits are excluded: x equal to the façade width is already outside.
  if (!(f.x >= 0.0 && f.x < params_.facadeWidth && f.y >= 0.0 && f.y < params_.facadeHeight))
    return kSceneSurroundColor;
  for (const auto& w : windows_) {
    if (f.x >= w.corners[0].x && f.x < w.corners[1].x && f.y >= w.corners[2].y &&
        f.y < w.corners[0].y) {
      // The top-left third in each direction. As y grows upwards, the upper third lies above the
      // top edge minus a third of the height.
      const bool pane = f.x < w.corners[0].x + params_.windowWidth / 3 &&
                        f.y >= w.corners[0].y - params_.windowHeight / 3;
      return params_.windowMarks && pane ? kSceneMarkColor : kSceneWindowColor;
    }
  }
  return kSceneWallColor;
}

Fondix::StdRef<Imarex::IRasterImage> CSyntheticScene::RenderPhoto() const {
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  if (image->Create(params_.width, params_.height, params_.bitsPerPixel) != 0) std::abort();
  image->SetResolutionX(params_.camera.dpi);
  image->SetResolutionY(params_.camera.dpi);
  // Zero is treated as one sample, which keeps the divisions by n below defined.
  const uint32_t n = std::max(1u, params_.supersampling);
  const uint32_t bytes = params_.bitsPerPixel / 8;
  const Rgb wall = ToRgb(kSceneWallColor);
  for (uint32_t y = 0; y < params_.height; ++y) {
    auto row = image->Row(y);
    for (uint32_t x = 0; x < params_.width; ++x) {
      Rgb sum{0, 0, 0};
      for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
          // Samples spread evenly around the pixel's whole coordinate: for n = 3 and column 0 they
          // lie at -1/3, 0 and 1/3.
          const T_POINT2D p{x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n};
          const T_POINT2D f = IdealPixelToFacade(DistortedToIdeal(p));
          // A view ray that does not meet the plane at a finite point shows the surround.
          Rgb c = ToRgb(std::isfinite(f.x) && std::isfinite(f.y) ? FacadeColor(f)
                                                                 : kSceneSurroundColor);
          // Exact comparison works because both sides come from the same whole numbers. It also
          // keeps WallTexture to finite points on the façade. Texture goes in before averaging, so
          // cell borders blend like any other edge.
          if (c.r == wall.r && c.g == wall.g && c.b == wall.b) {
            const double t = WallTexture(f);
            c = {c.r + t, c.g + t, c.b + t};
          }
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      const double inv = 1.0 / (n * n);
      const uint8_t r = ToByte(sum.r * inv), g = ToByte(sum.g * inv), b = ToByte(sum.b * inv);
      if (bytes >= 3) {
        row[x * bytes] = r;
        row[x * bytes + 1] = g;
        row[x * bytes + 2] = b;
        if (bytes == 4) row[x * 4 + 3] = 255;
      } else {
        // The weights add up to 1, so grey keeps the 0 to 255 range; the window colour 40, 50, 70
        // becomes 49.
        row[x] = ToByte(0.299 * r + 0.587 * g + 0.114 * b);
      }
    }
  }
  return image;
}

std::vector<TScenePlumbLine> CSyntheticScene::PlumbLines() const {
  std::vector<std::pair<T_POINT2D, T_POINT2D>> edges;
  for (const auto& w : windows_) {
    edges.push_back({w.corners[3], w.corners[0]});  // left, upwards
    edges.push_back({w.corners[2], w.corners[1]});  // right
    edges.push_back({w.corners[0], w.corners[1]});  // top, rightwards
    edges.push_back({w.corners[3], w.corners[2]});  // bottom
  }
  const auto outline = FacadeCorners();
  // The remainder joins the last corner to the first and so closes the outline.
  for (int i = 0; i < 4; ++i) edges.push_back({outline[i], outline[(i + 1) % 4]});
  std::vector<TScenePlumbLine> lines;
  for (const auto& [a, b] : edges) {
    TScenePlumbLine l;
    l.facadeStart = a;
    l.facadeEnd = b;
    l.idealStart = FacadeToIdealPixel(a);
    l.idealEnd = FacadeToIdealPixel(b);
    l.start = IdealToDistorted(l.idealStart);
    l.end = IdealToDistorted(l.idealEnd);
    // Exact equality is enough, since both ends of a vertical edge take their x from the same
    // value.
    l.refAngle = a.x == b.x ? 0.0 : std::numbers::pi / 2;
    lines.push_back(l);
  }
  return lines;
}

std::vector<TSceneControlPoint> CSyntheticScene::ControlPoints() const {
  std::vector<TSceneControlPoint> points;
  for (const auto& w : windows_) {
    for (const auto& c : w.corners) {
      const T_POINT2D ideal = FacadeToIdealPixel(c);
      points.push_back({c, IdealToDistorted(ideal), ideal});
    }
  }
  return points;
}

std::vector<TSceneDistortionMarker> CSyntheticScene::DistortionMarkers() const {
  std::vector<std::pair<T_POINT2D, T_POINT2D>> edges;
  const auto outline = FacadeCorners();
  for (int i = 0; i < 4; ++i) edges.push_back({outline[i], outline[(i + 1) % 4]});
  // The tops of the top row of windows and the outer sides of the outer
  // columns, each as one long line.
  const auto& first = windows_.front();
  // The scene must have at least one window here, because front and back are undefined on an empty
  // vector.
  const auto& last = windows_.back();
  edges.push_back({{first.corners[0].x, last.corners[0].y}, last.corners[1]});
  edges.push_back({first.corners[3], {first.corners[3].x, last.corners[0].y}});
  edges.push_back({{last.corners[2].x, first.corners[2].y}, last.corners[1]});
  std::vector<TSceneDistortionMarker> markers;
  for (const auto& [a, b] : edges) {
    // Halved in metres and then mapped. In a tilted view the result is not halfway between the two
    // end pixels.
    const T_POINT2D mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    markers.push_back({FacadeToPixel(a), FacadeToPixel(b), FacadeToPixel(mid), a, b});
  }
  return markers;
}

TMeasuredRect MeasureDarkRect(Imarex::IRasterImage* image, int left, int top, int right, int bottom,
                              double light, double dark) {
  uint32_t w = 0, h = 0, bits = 0;
  image->GetSize(&w, &h);
  image->GetBitsPerPixel(&bits);
  const uint32_t bytes = bits / 8;
  // The box is cut to the image. One that lies wholly outside leaves the loops empty and comes
  // back with weight 0.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<int>(w) - 1);
  bottom = std::min(bottom, static_cast<int>(h) - 1);
  double s = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (int y = top; y <= bottom; ++y) {
    auto row = image->Row(static_cast<uint32_t>(y));
    for (int x = left; x <= right; ++x) {
      const double g = row[x * bytes + (bytes >= 3 ? 1 : 0)];
      // With light 180 and dark 50, a green value of 115 weighs 0.5. The two levels must differ.
      const double d = (light - g) / (light - dark);
      s += d;
      sx += d * x;
      sy += d * y;
      sxx += d * x * x;
      syy += d * y * y;
    }
  }
  TMeasuredRect m;
  m.weight = s;
  if (s <= 0.0) return m;
  m.centre = {sx / s, sy / s};
  // Inverts the variance w^2 / 12. The floor at zero guards the root against a negative variance
  // from rounding or from pixels brighter than the light level, which weigh negatively.
  m.width = std::sqrt(std::max(0.0, 12.0 * (sxx / s - m.centre.x * m.centre.x)));
  m.height = std::sqrt(std::max(0.0, 12.0 * (syy / s - m.centre.y * m.centre.y)));
  return m;
}

TSceneParams FacadeShot(double equivalentMm, double omegaDeg, double phiDeg, double kappaDeg) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  TSceneParams p;
  p.width = 6000;
  p.height = 4000;
  p.camera.dpi = 72;
  // The equivalent refers to a frame 36 mm wide: 24 mm gives 24 / 36 * 6000 = 4000 pixels, which
  // at 72 dpi is about 1.41 m.
  p.camera.focalDist = equivalentMm / 36.0 * p.width * kMetresPerInch / p.camera.dpi;
  p.camera.omega = omegaDeg * kDegree;
  p.camera.phi = phiDeg * kDegree;
  p.camera.kappa = kappaDeg * kDegree;
  p.facadeWidth = 24.0;
  p.facadeHeight = 10.0;
  p.windowColumns = 8;
  p.windowRows = 3;
  p.windowWidth = 1.4;
  p.windowHeight = 1.8;
  p.distance = 30.0;
  // The picture of the plane shrinks about its middle nearly as the
  // distance grows.
  for (int i = 0; i < 30; ++i) {
    // Built anew in each round because the scale is computed from the distance in the constructor.
    const CSyntheticScene scene(p);
    double reach = 0.0;
    for (const T_POINT2D c : scene.FacadeCorners()) {
      const T_POINT2D px = scene.FacadeToIdealPixel(c);
      reach = std::max({reach, std::abs(px.x - 0.5 * (p.width - 1)) / (0.45 * p.width),
                        std::abs(px.y - 0.5 * (p.height - 1)) / (0.45 * p.height)});
    }
    // A reach of 1 puts the farthest corner 45% of the frame from the middle. At 2 the façade is
    // twice too large, so the distance doubles; repeating corrects what perspective adds.
    p.distance *= reach;
  }
  return p;
}

}  // namespace VelumoTest
