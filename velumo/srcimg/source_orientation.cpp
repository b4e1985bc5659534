#include "velumo/srcimg/source_orientation.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "platform/imarex/raster_image.h"
#include "platform/varix/angles.h"
#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/srcimg/exif_focal.h"
#include "velumo/srcimg/rectify_search_dialog.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/matrix.h"
#include "velumolib/rectification/orientation_upright.h"
#include "velumolib/rectification/photo_focal.h"
#include "velumolib/rectification/photo_resolution.h"

namespace velumo {

using namespace VelumoLib;

namespace {

constexpr double kAxisTolerance = 0.0001;
constexpr std::uint8_t kLineNoAngle = 1;
constexpr std::uint8_t kLineNoLength = 2;
constexpr std::uint8_t kPointNotUsed = 1;
constexpr std::uint8_t kPointNotPlaced = 4;

std::u16string ImageFileName(IVelumoSrcImage* image) {
  char16_t name[kFileNameChars] = {};
  if (!image || image->GetFileName(name, nullptr) != 0) return {};
  name[kFileNameChars - 1] = 0;
  return name;
}

void ShowError(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

QString JoinLines(std::initializer_list<QString> lines) {
  QStringList list(lines);
  return list.join(QLatin1Char('\n'));
}

// The focal distance of the EXIF data in photo units; 0, and the user told
// why, when they give none that fits the file.
double ExifFocal(const TOrientationSource& source) {
  const TExifFocalDistance exif = ExifFocalDistance(
      ImageFileName(source.image), RasterFrame(source.raster), ReadUpright(source.image));
  if (const QString why = ExifFocalFaultText(exif.exif, ImageFileTitle(source.image));
      !why.isEmpty())
    TMsgBox::Show(why, TMsgIcon::kWarning);
  return exif.distance;
}

// The focal distance of the image information in photo units; 0 when there
// is none, or, the user told, when no lens gives it on this frame.
double InfoFocal(const TOrientationSource& source) {
  VelumoImageInfo info{};
  info.Size = sizeof info;
  if (!source.image || source.image->GetImageInfo(&info) != 0) return 0.0;
  const double f = info.FocalDistance;
  if (!std::isfinite(f) || f <= 0.0) return 0.0;
  const TPhotoFrame frame = RasterFrame(source.raster);
  const double equivalent = EquivalentFocal(f, frame);
  if (FrameDiagonal(frame) == 0.0 ||
      (equivalent >= kLeastEquivalent && equivalent <= kGreatestEquivalent))
    return f;
  TMsgBox::Show(FormatMsg(msg::m5766, Text(ImageFileTitle(source.image)), equivalent * 1000.0) +
                    QLatin1Char('\n') + GetMsg(msg::m5743),
                TMsgIcon::kWarning);
  return 0.0;
}

}  // namespace

double UsualFitZoom(std::uint32_t width, std::uint32_t height) {
  // The view of a window on a 1920 x 1080 screen, beside the project
  // window and under the program's bars.
  constexpr double kViewWidth = 1600.0, kViewHeight = 900.0;
  if (width == 0 || height == 0) return 0.0;
  return std::min(kViewWidth / width, kViewHeight / height);
}

QString ImageFileTitle(IVelumoSrcImage* image) {
  return QFileInfo(QString::fromStdU16String(ImageFileName(image))).fileName();
}

void RasterResolution(Imarex::IRasterImage* raster, double* dpiX, double* dpiY) {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  if (raster) {
    raster->GetResolutionX(&x);
    raster->GetResolutionY(&y);
    raster->GetSize(&width, &height);
  }
  // As the rectifier's grid takes it: the two must agree to the last bit.
  const TPhotoResolution photo = VelumoPhotoResolution(width, height, x, y);
  *dpiX = photo.x;
  *dpiY = photo.y;
}

TPhotoFrame RasterFrame(Imarex::IRasterImage* raster) {
  TPhotoFrame frame;
  if (raster) raster->GetSize(&frame.width, &frame.height);
  RasterResolution(raster, &frame.dpiX, &frame.dpiY);
  return frame;
}

double FrameScale(Imarex::IRasterImage* raster) {
  const double diagonal = FrameDiagonal(RasterFrame(raster));
  return diagonal > 0.0 ? diagonal / kFullFrameDiagonal : 1.0;
}

void PrepareRctfCalcParms(const TOrientationSource& source, std::uint32_t focalOption,
                          TVelumoMathRectifCalcParms& p) {
  VelumoRctfISearchParms sp{};
  sp.Size = sizeof sp;
  if (source.project) source.project->GetRctfISearchParms(&sp);
  std::memset(&p, 0, sizeof p);
  p.Size = sizeof p;
  p.Iterations = sp.Iterations;
  p.FocalMin = -1.0;
  double f = 0.0;
  if (focalOption == 1) f = ExifFocal(source);
  if (focalOption == 2) f = InfoFocal(source);
  if (f > 0.0) {
    // A known focal distance: the search holds it fixed.
    p.FocalMin = std::max(0.0001, f);
    p.FocalMax = f;
    p.FocalStep = 0.05 * (p.FocalMax - p.FocalMin);
  }
  // The project's focal range is in 35 mm equivalents: the same angles of
  // view whatever the file names.
  const double scale = FrameScale(source.raster);
  if (p.FocalMin < 0.0) {
    p.FocalMin = sp.FocalMin * scale;
    p.FocalMax = sp.FocalMax * scale;
    p.FocalSpan = sp.FocalSpan * scale;
    p.FocalStep = sp.FocalStep * scale;
  }
  p.FocalPrec = sp.FocalPrec * scale;
  p.AnglePrec = sp.AnglePrec;
  p.AngleStep = sp.AngleStep;
  p.OmegaRange = sp.OmegaRange;
  p.FiRange = sp.FiRange;
  p.KappaRange = sp.KappaRange;
  p.RangeFactor = sp.RangeFactor;
  p.StepDivisor = sp.StepDivisor;
  p.CC.Size = sizeof p.CC;
}

Kartex::T_POINT2D TOrientationSearch::Photo(Kartex::T_POINT2D a) const {
  // Model points have y up, the engine's photo plane y down the rows: the
  // flip about the axis is a change of sign.
  return {(a.x - axis_.x) * 0.0254 / dpiX_, (axis_.y - a.y) * 0.0254 / dpiY_};
}

TVelumoMathCadente TOrientationSearch::Line(Kartex::T_POINT2D a, Kartex::T_POINT2D b,
                                            double refAngle, double weight) const {
  TVelumoMathCadente c{};
  c.Size = sizeof c;
  c.PhotoStart = Photo(a);
  c.PhotoEnd = Photo(b);
  c.RefAngle = refAngle;
  c.Weight = weight;
  return c;
}

bool TOrientationSearch::Prepare(const TOrientationSource& source,
                                 const TRectificationSetup& setup) {
  method_ = setup.method;
  focalAtLimit_ = false;
  noLens_ = false;
  pointsMissed_ = false;
  proportionOpen_ = axesOpen_ = linesDisagree_ = false;
  disagreeingLine_ = -1;
  proportionSpread_ = axesSpread_ = 0.0;
  lineCodes_.clear();
  points_.clear();
  lines_.clear();
  endPrecision_.clear();
  lengths_.clear();
  pointers_.clear();
  result_ = kRectNoData;
  title_ = ImageFileTitle(source.image);
  if (!source.image) return false;
  const bool ok = method_ == 0 ? PreparePlumbLines(source) : PrepareControlPoints(source);
  if (!ok) return false;
  if (const QString reset = RepairSearchParms(source.project); !reset.isEmpty())
    TMsgBox::Show(reset, TMsgIcon::kWarning);
  PrepareRctfCalcParms(source, setup.focalOption, parms_);
  frameScale_ = FrameScale(source.raster);
  frame_ = RasterFrame(source.raster);
  // A click where none is known: at the zoom that fits the photograph.
  const double fitZoom =
      source.fitZoom > 0.0 ? source.fitZoom : UsualFitZoom(frame_.width, frame_.height);
  const double pixel = 0.0254 / std::min(dpiX_, dpiY_);
  click_ = ClickPrecisionAtZoom(fitZoom) * pixel;
  for (double& p : endPrecision_) p = p > 0.0 ? p * pixel : click_;
  exifUnusedMm_ = 0.0;
  if (setup.focalOption != 1) {
    const TExifFocalDistance exif =
        ExifFocalDistance(ImageFileName(source.image), frame_, ReadUpright(source.image));
    if (exif.distance > 0.0) exifUnusedMm_ = EquivalentFocal(exif.distance, frame_) * 1000.0;
  }
  givenSetAside_ = false;
  givenFocal_ = parms_.FocalStep == 0.0 ? parms_.FocalMax : 0.0;
  if (givenFocal_ > 0.0) PrepareRctfCalcParms(source, 0, freeParms_);
  for (auto& line : lines_) pointers_.push_back(&line);
  parms_.CadentiCount = static_cast<std::uint32_t>(pointers_.size());
  parms_.Cadenti = pointers_.data();
  freeParms_.CadentiCount = parms_.CadentiCount;
  freeParms_.Cadenti = parms_.Cadenti;
  givenParms_ = parms_;
  return true;
}

bool TOrientationSearch::PreparePlumbLines(const TOrientationSource& source) {
  IVelumoSrcImage* image = source.image;
  std::uint32_t count = 0;
  bool readAll = image->GetCadentiCount(&count) == 0;
  std::vector<VelumoSrcCadente> read;
  for (std::uint32_t i = 0; readAll && i < count; ++i) {
    VelumoSrcCadente c{};
    c.Size = sizeof c;
    if (image->GetCadente(i, &c) != 0) {
      readAll = false;
      break;
    }
    read.push_back(c);
  }
  std::uint32_t vertical = 0, horizontal = 0, oblique = 0, unusable = 0;
  for (const auto& c : read) {
    if ((c.Flags & (kLineNoAngle | kLineNoLength)) == (kLineNoAngle | kLineNoLength)) {
      ++unusable;
    } else if (!(c.Flags & kLineNoAngle)) {
      if (std::fabs(c.Angle) < kAxisTolerance)
        ++vertical;
      else if (std::fabs(c.Angle - std::numbers::pi / 2) < kAxisTolerance)
        ++horizontal;
      else
        ++oblique;
    }
  }
  const std::uint32_t usable = static_cast<std::uint32_t>(read.size()) - unusable;
  if (!readAll || vertical < 2 || horizontal < 2) {
    QString detail;
    if (usable < 4)
      detail = GetMsg(msg::m6122) + QStringLiteral("\n\n") +
               JoinLines({GetMsg(msg::m6123), GetMsg(msg::m6124)});
    else if (oblique == 0 && vertical < 2)
      detail = GetMsg(msg::m6120);
    else if (oblique == 0)
      detail = GetMsg(msg::m6121);
    ShowError(FormatMsg(msg::m6125, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6126), detail}));
    return false;
  }
  image->GetOpticalAxis(&axis_);
  RasterResolution(source.raster, &dpiX_, &dpiY_);
  for (const auto& c : read) {
    if (!(c.Flags & kLineNoAngle)) {
      lines_.push_back(Line(c.P1, c.P2, c.Angle, c.Weight));
      lineCodes_.push_back(CodeText(c.Code));
      // In pixels here, photo units once the frame is read.
      TEndPrecision precision;
      if (source.precisions)
        if (const auto it = source.precisions->find(c.ID); it != source.precisions->end())
          precision = it->second;
      endPrecision_.push_back(precision.start);
      endPrecision_.push_back(precision.end);
    }
    if (!(c.Flags & kLineNoLength) && c.Length > 0.0)
      lengths_.push_back({Photo(c.P1), Photo(c.P2)});
  }
  return true;
}

bool TOrientationSearch::PrepareControlPoints(const TOrientationSource& source) {
  IVelumoSrcImage* image = source.image;
  std::uint32_t count = 0;
  bool readAll = image->GetGCPointCount(&count) == 0;
  std::vector<VelumoSrcGCPoint> usable;
  for (std::uint32_t i = 0; readAll && i < count; ++i) {
    VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    if (image->GetGCPoint(i, &p) != 0) {
      readAll = false;
      break;
    }
    if (!(p.Flags & (kPointNotUsed | kPointNotPlaced))) usable.push_back(p);
  }
  if (!readAll || usable.size() < 4) {
    ShowError(FormatMsg(msg::m6133, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6134), GetMsg(msg::m6135), GetMsg(msg::m6136)}));
    return false;
  }
  if (usable.size() > kMaxSearchControlPoints) usable.resize(kMaxSearchControlPoints);
  image->GetOpticalAxis(&axis_);
  RasterResolution(source.raster, &dpiX_, &dpiY_);
  for (const VelumoSrcGCPoint& p : usable) points_.push_back({Photo(p.Position), {p.X, p.Y}});
  lines_.reserve(usable.size() * (usable.size() - 1) / 2);
  for (std::size_t i = 0; i < usable.size(); ++i) {
    for (std::size_t j = i + 1; j < usable.size(); ++j) {
      const VelumoSrcGCPoint& a = usable[i];
      const VelumoSrcGCPoint& b = usable[j];
      // Object Y grows up the façade, photo rows and the rectified plane's
      // y down: the azimuth is taken on the plane's axes.
      const double azimuth = Varix::aeCalcAzimut({a.X, -a.Y}, {b.X, -b.Y});
      lines_.push_back(Line(a.Position, b.Position, azimuth, (a.Weight + b.Weight) / 2.0));
      lengths_.push_back({lines_.back().PhotoStart, lines_.back().PhotoEnd});
    }
  }
  return true;
}

namespace {

// -1 when the focal distance found lies on the lower end of the search's
// range, 1 on the upper end, else 0.
int FocalEdge(const TVelumoMathRectifCalcParms& p) {
  const double f = p.CC.FocalDist;
  const double tolerance = std::max(2.0 * p.FocalPrec, 1e-9 * f);
  if (std::abs(f - p.FocalMin) <= tolerance) return -1;
  if (std::abs(p.FocalMax - f) <= tolerance) return 1;
  return 0;
}

// Whether the lines fit clearly better with a focal distance beyond the end
// of the range the search stopped on: the range cut off the camera. When
// the lines do not fix the focal distance (a photograph square to the
// façade) any value serves, and the end is as good as another.
bool BetterBeyond(TVelumoMathRectifCalcParms& p, int edge, VelumoSearchStopProbe stop, void* user) {
  double found = 0.0;
  if (VelumoCalcCadentiErrorSum(p, p.CC, &found) != kRectOk) return false;
  alignas(8) TVelumoMathRectifCalcParms beyond = p;
  beyond.FocalMin = beyond.FocalMax = edge > 0 ? p.CC.FocalDist * 2.0 : p.CC.FocalDist * 0.5;
  beyond.FocalSpan = beyond.FocalStep = 0.0;
  double error = 0.0;
  constexpr double kRoundingError = 1e-20;  // mean squared radians
  return VelumoCalcOmFiKaFromCadentiOld(beyond, stop, user) == kRectOk &&
         VelumoCalcCadentiErrorSum(beyond, beyond.CC, &error) == kRectOk &&
         error < 0.5 * found - kRoundingError;
}

constexpr int kMaxWidenings = 3;
constexpr double kWidening = 4.0;

// Control points are missed when the camera meets them this many times
// worse than a plane projection does, and by this many pixels at least.
constexpr double kMissedPointsFactor = 3.0;
constexpr double kLeastMissedPixels = 2.0;

double RootMeanSquare(const std::vector<Kartex::T_POINT2D>& a,
                      const std::vector<Kartex::T_POINT2D>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::norm(std::complex(a[i].x - b[i].x, a[i].y - b[i].y));
  return a.empty() ? 0.0 : std::sqrt(sum / a.size());
}

// How far, in photo units, the camera misses the points: the object points
// placed on its rectified plane by the similarity that fits them best
// (object y grows up, the plane's down), and taken back to the photograph.
double CameraRms(const TVelumoMathCameraCalibration& cc,
                 const std::vector<Kartex::T_POINT2D>& photo,
                 const std::vector<Kartex::T_POINT2D>& object) {
  const std::size_t n = photo.size();
  std::vector<std::complex<double>> from(n), to(n);
  std::complex<double> cf, ct;
  for (std::size_t i = 0; i < n; ++i) {
    Kartex::T_POINT2D r{};
    VelumoPhoto2Rectified(photo[i], r, cc);
    from[i] = {object[i].x, -object[i].y};
    to[i] = {r.x, r.y};
    cf += from[i];
    ct += to[i];
  }
  cf /= double(n);
  ct /= double(n);
  std::complex<double> num;
  double den = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    num += std::conj(from[i] - cf) * (to[i] - ct);
    den += std::norm(from[i] - cf);
  }
  const std::complex<double> a = num / den;
  std::vector<Kartex::T_POINT2D> placed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::complex<double> r = ct + a * (from[i] - cf);
    VelumoRectified2Photo({r.real(), r.imag()}, placed[i], cc);
  }
  const double rms = RootMeanSquare(placed, photo);
  return std::isfinite(rms) ? rms : 0.0;
}

// Points shifted to their mean and scaled to a unit mean distance.
struct TNormalized {
  std::vector<Kartex::T_POINT2D> points;
  Kartex::T_POINT2D mean{0.0, 0.0};
  double scale = 1.0;
};
TNormalized Normalized(const std::vector<Kartex::T_POINT2D>& p) {
  TNormalized out;
  for (const auto& q : p) out.mean = {out.mean.x + q.x / p.size(), out.mean.y + q.y / p.size()};
  double d = 0.0;
  for (const auto& q : p) d += std::hypot(q.x - out.mean.x, q.y - out.mean.y) / p.size();
  out.scale = d > 0.0 ? d : 1.0;
  for (const auto& q : p)
    out.points.push_back({(q.x - out.mean.x) / out.scale, (q.y - out.mean.y) / out.scale});
  return out;
}

// How far, in photo units, the plane projection fitted to the points (a
// homography: any camera, pixels of any shape) misses them: their scatter.
double ProjectionRms(const std::vector<Kartex::T_POINT2D>& photo,
                     const std::vector<Kartex::T_POINT2D>& object) {
  const TNormalized p = Normalized(photo), o = Normalized(object);
  MtxLib::TGenMtx normal(8, 8);
  MtxLib::TColVec right(8);
  for (std::size_t i = 0; i < photo.size(); ++i) {
    const double x = o.points[i].x, y = o.points[i].y, u = p.points[i].x, v = p.points[i].y;
    const double rows[2][9] = {{x, y, 1, 0, 0, 0, -u * x, -u * y, u},
                               {0, 0, 0, x, y, 1, -v * x, -v * y, v}};
    for (const auto& row : rows)
      for (int a = 0; a < 8; ++a) {
        right(a, 0) += row[a] * row[8];
        for (int b = 0; b < 8; ++b) normal(a, b) += row[a] * row[b];
      }
  }
  const std::unique_ptr<MtxLib::TGenMtx> h = normal.TrySolve(right);
  if (!h) return 0.0;
  std::vector<Kartex::T_POINT2D> placed;
  for (const auto& q : o.points) {
    const double w = (*h)(6, 0) * q.x + (*h)(7, 0) * q.y + 1.0;
    const double u = ((*h)(0, 0) * q.x + (*h)(1, 0) * q.y + (*h)(2, 0)) / w;
    const double v = ((*h)(3, 0) * q.x + (*h)(4, 0) * q.y + (*h)(5, 0)) / w;
    placed.push_back({u * p.scale + p.mean.x, v * p.scale + p.mean.y});
  }
  const double rms = RootMeanSquare(placed, photo);
  return std::isfinite(rms) ? rms : 0.0;
}

}  // namespace

unsigned TOrientationSearch::Search(VelumoSearchStopProbe stop, void* user) {
  focalAtLimit_ = false;
  noLens_ = false;
  pointsMissed_ = false;
  drawnToUsual_ = false;
  proportionOpen_ = axesOpen_ = linesDisagree_ = false;
  disagreeingLine_ = -1;
  result_ = OrientationSearch(stop, user);
  // A camera beyond the focal range: the range widens, keeping its number
  // of steps, and the search runs again; never beyond the longest lens.
  const bool fixedFocal = parms_.FocalStep == 0.0;
  const double longest = kLongestLens * frameScale_;
  for (int widened = 0; result_ == kRectOk && !fixedFocal; ++widened) {
    // Lines that do not fix the camera tell nothing beyond the range.
    const int edge = FocalEdge(parms_);
    if (edge == 0 || drawnToUsual_ || !BetterBeyond(parms_, edge, stop, user)) break;
    if (widened == kMaxWidenings || (edge > 0 && parms_.FocalMax >= longest)) {
      focalAtLimit_ = true;
      result_ = kRectNoData;
      break;
    }
    const double steps = (parms_.FocalMax - parms_.FocalMin) / parms_.FocalStep;
    if (edge > 0)
      parms_.FocalMax = std::min(parms_.FocalMax * kWidening, longest);
    else
      parms_.FocalMin /= kWidening;
    parms_.FocalSpan = parms_.FocalMax - parms_.FocalMin;
    parms_.FocalStep = parms_.FocalSpan / steps;
    result_ = OrientationSearch(stop, user);
  }
  // A focal distance no lens has: the picture would be a parallel
  // projection of a façade seen edge on.
  if (result_ == kRectOk && parms_.CC.FocalDist > longest) {
    noLens_ = true;
    result_ = kRectNoData;
  }
  // The search may settle on a mirrored or upturned twin of the camera.
  if (result_ == kRectOk) result_ = VelumoKeepPhotoOrientation(parms_);
  if (result_ == kRectOk && givenFocal_ > 0.0) CheckGivenFocal(stop, user);
  if (result_ == kRectOk && !points_.empty()) {
    pointFit_ = FitControlPoints();
    pointsMissed_ =
        pointFit_.camera > std::max(kMissedPointsFactor * pointFit_.projection, kLeastMissedPixels);
  }
  return result_;
}

unsigned TOrientationSearch::OrientationSearch(VelumoSearchStopProbe stop, void* user) {
  // Each end as precise as its click; a click of unknown zoom as at the
  // window's fit.
  TVelumoSearchVerdict verdict;
  verdict.click = click_;
  if (endPrecision_.size() == 2 * std::size_t{parms_.CadentiCount})
    verdict.endPrecision = endPrecision_.data();
  const unsigned code = VelumoCalcOmFiKaFromCadentiOld(parms_, stop, user, &verdict);
  drawnToUsual_ = verdict.drawnToUsual;
  proportionOpen_ = verdict.proportionOpen;
  proportionSpread_ = verdict.proportionSpread;
  axesSpread_ = verdict.axesSpread;
  axesOpen_ = verdict.axesOpen;
  linesDisagree_ = verdict.linesDisagree;
  disagreeingLine_ = verdict.disagreeingLine;
  return code;
}

bool TOrientationSearch::LengthsFixProportion() const {
  // The lengths' shares of x and y on the answer's plane, as the
  // rectifier's scales from lengths weigh them: two directions tell its
  // two scales apart.
  double xx = 0.0, xy = 0.0, yy = 0.0;
  for (const TLength& l : lengths_) {
    Kartex::T_POINT2D a{}, b{};
    VelumoPhoto2Rectified(l.a, a, parms_.CC);
    VelumoPhoto2Rectified(l.b, b, parms_.CC);
    const double dx2 = (b.x - a.x) * (b.x - a.x), dy2 = (b.y - a.y) * (b.y - a.y);
    const double sum = dx2 + dy2;
    if (!std::isfinite(sum) || sum <= 0.0) continue;
    xx += dx2 * dx2 / (sum * sum);
    xy += dx2 * dy2 / (sum * sum);
    yy += dy2 * dy2 / (sum * sum);
  }
  // One length along x and one along y give 1/4; lengths a few degrees
  // off one direction give next to 0.
  constexpr double kTwoDirections = 0.02;
  const double trace = xx + yy;
  return trace > 0.0 && xx * yy - xy * xy >= kTwoDirections * trace * trace;
}

QString TOrientationSearch::LengthAdvice() const {
  if (lengths_.empty()) return GetMsg(msg::m5797);
  // A length within this angle of the plane's x or y runs along it.
  const double kAlongAxis = std::sin(10.0 * std::numbers::pi / 180);
  for (const TLength& l : lengths_) {
    Kartex::T_POINT2D a{}, b{};
    VelumoPhoto2Rectified(l.a, a, parms_.CC);
    VelumoPhoto2Rectified(l.b, b, parms_.CC);
    const double dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y), d = std::hypot(dx, dy);
    if (d > 0.0 && std::min(dx, dy) <= kAlongAxis * d) return GetMsg(msg::m5798);
  }
  return GetMsg(msg::m5817);
}

double RoundedUp(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Less a rounding's worth, so that 1.2 stays 1.2.
  return std::ceil(value * scale * (1.0 - 1e-12)) / scale;
}

namespace {

constexpr double kToDegrees = 180.0 / std::numbers::pi;

}  // namespace

QString TOrientationSearch::DisagreementText(MsgRef<> none, MsgRef<Text> alone) const {
  // Pairs of control points are judged by their own fit.
  if (!linesDisagree_ || method_ != 0) return {};
  const bool named =
      disagreeingLine_ >= 0 && static_cast<std::size_t>(disagreeingLine_) < lineCodes_.size();
  return named ? FormatMsg(alone, lineCodes_[static_cast<std::size_t>(disagreeingLine_)])
               : GetMsg(none);
}

bool TOrientationSearch::ConfirmProportion() const {
  // Control points fix the shape along with the ratio their pairs give.
  if (method_ == 1 && LengthsFixProportion()) return true;
  const bool ratioOpen = proportionOpen_ && !LengthsFixProportion();
  // Lengths fix only the scales; a figure is needed to ask of the axes.
  const bool axesOpen = method_ == 0 && axesOpen_ && std::isfinite(axesSpread_);
  if (!ratioOpen) return !axesOpen || ConfirmAxes();
  const double focalMm = EquivalentFocal(parms_.CC.FocalDist, frame_) * 1000.0;
  // The lines' own camera whose ratio the clicks leave open, or a usual
  // camera the lines do not tell from others.
  const bool byClicks = !drawnToUsual_ && std::isfinite(proportionSpread_);
  const double ratio = RoundedUp(proportionSpread_ * 100.0, 1);
  QStringList parts;
  if (!byClicks)
    parts << FormatMsg(msg::m5796, Text(title_));
  else if (axesOpen)
    parts << FormatMsg(msg::m5832, ratio, RoundedUp(axesSpread_ * kToDegrees, 2));
  else
    parts << FormatMsg(msg::m5794, ratio);
  if (GivenFocalTaken()) parts << GetMsg(msg::m5827);
  if (const QString disagree = DisagreementText(msg::m5823, msg::m5824); !disagree.isEmpty())
    parts << disagree;
  else if (byClicks)
    parts << GetMsg(msg::m5826);
  if (!GivenFocalTaken()) parts << LengthAdvice();
  if (exifUnusedMm_ > 0.0) parts << FormatMsg(msg::m5816, exifUnusedMm_);
  if (GivenFocalTaken())
    parts << GetMsg(msg::m5831);
  else
    parts << (byClicks ? FormatMsg(msg::m5795, focalMm) : FormatMsg(msg::m5799, focalMm));
  return TMsgBox::Show(parts.join(QStringLiteral("\n\n")), TMsgIcon::kWarning,
                       TMsgButtons::kOkCancel) == TMsgAnswer::kOk;
}

bool TOrientationSearch::ConfirmAxes() const {
  QStringList parts{FormatMsg(msg::m5825, RoundedUp(axesSpread_ * kToDegrees, 2))};
  if (GivenFocalTaken()) parts << GetMsg(msg::m5827);
  const QString disagree = DisagreementText(msg::m5823, msg::m5824);
  parts << (disagree.isEmpty() ? GetMsg(msg::m5826) : disagree) << GetMsg(msg::m5833);
  return TMsgBox::Show(parts.join(QStringLiteral("\n\n")), TMsgIcon::kWarning,
                       TMsgButtons::kOkCancel) == TMsgAnswer::kOk;
}

QString TOrientationSearch::ShapeNote() const {
  const double axes = std::isfinite(axesSpread_) ? axesSpread_ * kToDegrees : 90.0;
  if (method_ == 1 && LengthsFixProportion()) return GetMsg(msg::m5821);
  QString note;
  if (GivenFocalTaken())
    note = FormatMsg(msg::m5828,
                     std::isfinite(proportionSpread_) ? proportionSpread_ * 100.0 : 100.0, axes);
  else if (LengthsFixProportion())
    note = FormatMsg(msg::m5819, axes);
  else if ((drawnToUsual_ && proportionOpen_) || !std::isfinite(proportionSpread_))
    note = FormatMsg(msg::m5822, EquivalentFocal(parms_.CC.FocalDist, frame_) * 1000.0);
  else
    note = FormatMsg(msg::m5818, proportionSpread_ * 100.0, axes);
  if (const QString disagree = DisagreementText(msg::m5829, msg::m5830); !disagree.isEmpty())
    note += QLatin1Char(' ') + disagree;
  return note;
}

TOrientationSearch::TPointFit TOrientationSearch::FitControlPoints() const {
  const double pixels = dpiX_ / 0.0254;
  std::vector<Kartex::T_POINT2D> photo, object;
  for (const TControlPoint& p : points_) {
    photo.push_back(p.photo);
    object.push_back(p.object);
  }
  return {CameraRms(parms_.CC, photo, object) * pixels, ProjectionRms(photo, object) * pixels};
}

void TOrientationSearch::Finish(TVelumoMathCameraCalibration& cc) {
  if (result_ == kRectOk && parms_.CC.MtxValid) {
    if (givenSetAside_) TellGivenFocalOff();
    // A ratio of height to width nothing fixes is not delivered unasked.
    if (!ConfirmProportion()) {
      cc.MtxValid = 0;
      return;
    }
    VelumoCopyCC(parms_.CC, cc);
    if (pointsMissed_)
      TMsgBox::Show(FormatMsg(msg::m5792, pointFit_.camera, pointFit_.projection) +
                        QStringLiteral("\n") + GetMsg(msg::m5793),
                    TMsgIcon::kWarning);
    return;
  }
  cc.MtxValid = 0;
  if (focalAtLimit_ || noLens_) {
    const QString why = focalAtLimit_
                            ? FormatMsg(msg::m5740, parms_.CC.FocalDist * 1000.0 / frameScale_)
                            : FormatMsg(msg::m5790, parms_.CC.FocalDist * 1000.0 / frameScale_);
    ShowError(FormatMsg(method_ == 0 ? msg::m6127 : msg::m6137, Text(title_)) +
              QStringLiteral("\n\n") +
              JoinLines({why, GetMsg(focalAtLimit_ ? msg::m5741 : msg::m5791)}));
    return;
  }
  if (method_ == 0)
    ShowError(FormatMsg(msg::m6127, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6128), GetMsg(msg::m6129), GetMsg(msg::m6130),
                         GetMsg(msg::m6131), GetMsg(msg::m6132)}));
  else
    ShowError(FormatMsg(msg::m6137, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6138), GetMsg(msg::m6139), GetMsg(msg::m6140),
                         GetMsg(msg::m6141), GetMsg(msg::m6142)}));
}

namespace {

// Lines met this much worse, in mean squared radians, than under the
// computed focal distance, and beyond the scatter of lines drawn by hand,
// do not take the given one.
constexpr double kGivenFocalErrorRatio = 9.0;
constexpr double kHandDrawnError = 1e-6;

}  // namespace

void TOrientationSearch::CheckGivenFocal(VelumoSearchStopProbe stop, void* user) {
  double given = 0.0;
  if (VelumoCalcCadentiErrorSum(parms_, parms_.CC, &given) != kRectOk) return;
  // The searches below are plain ones: the project's range, then, when
  // the given focal distance serves, its own search again, so that the
  // answer and all that goes with it are its.
  const double focal = givenFocal_;
  givenFocal_ = 0.0;
  parms_ = freeParms_;
  const unsigned computed = Search(stop, user);
  double error = 0.0;
  if (computed == kRectOk && VelumoCalcCadentiErrorSum(parms_, parms_.CC, &error) == kRectOk &&
      given > kHandDrawnError && given > kGivenFocalErrorRatio * error) {
    givenSetAside_ = true;
    givenError_ = given;
    computedError_ = error;
  } else {
    parms_ = givenParms_;
    Search(stop, user);
  }
  givenFocal_ = focal;
}

void TOrientationSearch::TellGivenFocalOff() const {
  const double toDegrees = 180.0 / std::numbers::pi;
  TMsgBox::Show(FormatMsg(msg::m5763, Text(title_), EquivalentFocal(givenFocal_, frame_) * 1000.0,
                          EquivalentFocal(parms_.CC.FocalDist, frame_) * 1000.0) +
                    QLatin1Char('\n') +
                    FormatMsg(msg::m5764, std::sqrt(givenError_) * toDegrees,
                              std::sqrt(computedError_) * toDegrees) +
                    QLatin1Char('\n') + GetMsg(msg::m5765),
                TMsgIcon::kWarning);
}

void EnteredCalibration(const TRectificationSetup& setup, const TPhotoFrame& frame,
                        TVelumoMathCameraCalibration& cc) {
  cc.Size = sizeof cc;
  cc.MtxValid = 0;
  const double focal = FocalFromEquivalent(setup.focalDist, frame);
  cc.FocalDist = focal > 0.0 ? focal : setup.focalDist;  // no frame: as entered
  cc.Omega = setup.omega;
  cc.Fi = setup.phi;
  cc.Kappa = setup.kappa;
  VelumoCalcCameraMtx(cc);
}

void ComputeRctfParms(const TOrientationSource& source, const TRectificationSetup& setup,
                      TVelumoMathCameraCalibration& cc) {
  cc.MtxValid = 0;
  VelumoGuard("TSourceImageForm", "ComputeRctfParms", [&] {
    switch (setup.method) {
      case 0:
      case 1: {
        const char* name =
            setup.method == 0 ? "ComputeRctfParms_CadentiRI" : "ComputeRctfParms_PuntiRI";
        VelumoGuard("TSourceImageForm", name, [&] {
          TOrientationSearch search;
          if (!search.Prepare(source, setup)) return;
          search.Search();
          search.Finish(cc);
        });
        break;
      }
      case 2:
      case 3:
        EnteredCalibration(setup, RasterFrame(source.raster), cc);
        break;
      default:
        break;
    }
  });
}

}  // namespace velumo
