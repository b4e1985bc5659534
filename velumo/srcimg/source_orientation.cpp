#include "velumo/srcimg/source_orientation.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/exifra/exif_set.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/varix/angles.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumolib/rectification/orientation_upright.h"
#include "velumolib/rectification/photo_resolution.h"

namespace velumo {

using namespace VelumoLib;

namespace {

constexpr double kAxisTolerance = 0.0001;
constexpr std::uint32_t kExifFocalLength = 37386;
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

// The EXIF directory of the given kind anywhere in the tree.
Fondix::StdRef<Exifra::IExifSet> FindExifDir(Exifra::IExifSet* set, std::uint32_t kind,
                                             int depth = 0) {
  if (!set || depth > 8) return {};
  std::uint32_t k = 0;
  if (set->GetKind(&k) == 0 && k == kind) return Fondix::StdRef<Exifra::IExifSet>::Share(set);
  std::uint32_t n = 0;
  set->GetSubSetCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Exifra::IExifSet* raw = nullptr;
    if (set->GetSubSet(i, &raw) != 0) continue;
    auto sub = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
    if (auto found = FindExifDir(sub.get(), kind, depth + 1)) return found;
  }
  return {};
}

// Focal length of the EXIF data in metres, or 0.
double ExifFocalDistance(IVelumoSrcImage* image) {
  const std::u16string file = ImageFileName(image);
  if (file.empty()) return 0.0;
  Exifra::IExifSet* raw = nullptr;
  if (Exifra::GetExifSet(file.c_str(), &raw) != 0) return 0.0;
  auto set = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
  auto dir = FindExifDir(set.get(), Exifra::kExifSetExif);
  if (!dir) return 0.0;
  Exifra::ExifEntry entry{};
  entry.Size = sizeof entry;
  if (dir->FindEntry(kExifFocalLength, &entry) != 0) return 0.0;
  if (entry.Kind != Exifra::kExifReal || entry.Count != 1) return 0.0;
  double mm = 0.0;
  std::memcpy(&mm, &entry.Value, sizeof mm);
  return std::isfinite(mm) && mm > 0.0 ? mm * 0.001 : 0.0;
}

double InfoFocalDistance(IVelumoSrcImage* image) {
  VelumoImageInfo info{};
  info.Size = sizeof info;
  if (!image || image->GetImageInfo(&info) != 0) return 0.0;
  return std::isfinite(info.FocalDistance) && info.FocalDistance > 0.0 ? info.FocalDistance : 0.0;
}

}  // namespace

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
  if (focalOption == 1) f = ExifFocalDistance(source.image);
  if (focalOption == 2) f = InfoFocalDistance(source.image);
  if (f > 0.0) {
    // A known focal distance: the search holds it fixed.
    p.FocalMin = std::max(0.0001, f);
    p.FocalMax = f;
    p.FocalStep = 0.05 * (p.FocalMax - p.FocalMin);
  }
  if (p.FocalMin < 0.0) {
    p.FocalMin = sp.FocalMin;
    p.FocalMax = sp.FocalMax;
    p.FocalSpan = sp.FocalSpan;
    p.FocalStep = sp.FocalStep;
  }
  p.FocalPrec = sp.FocalPrec;
  p.AnglePrec = sp.AnglePrec;
  p.AngleStep = sp.AngleStep;
  p.OmegaRange = sp.OmegaRange;
  p.FiRange = sp.FiRange;
  p.KappaRange = sp.KappaRange;
  p.RangeFactor = sp.RangeFactor;
  p.StepDivisor = sp.StepDivisor;
  p.CC.Size = sizeof p.CC;
}

TVelumoMathCadente TOrientationSearch::Line(Kartex::T_POINT2D a, Kartex::T_POINT2D b,
                                            double refAngle, double weight) const {
  TVelumoMathCadente c{};
  c.Size = sizeof c;
  // Model points have y up, the engine's photo plane y down the rows: the
  // flip about the axis is a change of sign.
  c.PhotoStart = {(a.x - axis_.x) * 0.0254 / dpiX_, (axis_.y - a.y) * 0.0254 / dpiY_};
  c.PhotoEnd = {(b.x - axis_.x) * 0.0254 / dpiX_, (axis_.y - b.y) * 0.0254 / dpiY_};
  c.RefAngle = refAngle;
  c.Weight = weight;
  return c;
}

bool TOrientationSearch::Prepare(const TOrientationSource& source,
                                 const TRectificationSetup& setup) {
  method_ = setup.method;
  lines_.clear();
  pointers_.clear();
  result_ = kRectNoData;
  title_ = ImageFileTitle(source.image);
  if (!source.image) return false;
  const bool ok = method_ == 0 ? PreparePlumbLines(source) : PrepareControlPoints(source);
  if (!ok) return false;
  PrepareRctfCalcParms(source, setup.focalOption, parms_);
  for (auto& line : lines_) pointers_.push_back(&line);
  parms_.CadentiCount = static_cast<std::uint32_t>(pointers_.size());
  parms_.Cadenti = pointers_.data();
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
  for (const auto& c : read)
    if (!(c.Flags & kLineNoAngle)) lines_.push_back(Line(c.P1, c.P2, c.Angle, c.Weight));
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
  lines_.reserve(usable.size() * (usable.size() - 1) / 2);
  for (std::size_t i = 0; i < usable.size(); ++i) {
    for (std::size_t j = i + 1; j < usable.size(); ++j) {
      const VelumoSrcGCPoint& a = usable[i];
      const VelumoSrcGCPoint& b = usable[j];
      // Object Y grows up the façade, photo rows and the rectified plane's
      // y down: the azimuth is taken on the plane's axes.
      const double azimuth = Varix::aeCalcAzimut({a.X, -a.Y}, {b.X, -b.Y});
      lines_.push_back(Line(a.Position, b.Position, azimuth, (a.Weight + b.Weight) / 2.0));
    }
  }
  return true;
}

unsigned TOrientationSearch::Search() {
  result_ = VelumoCalcOmFiKaFromCadentiOld(parms_);
  // The search may settle on a mirrored or upturned twin of the camera.
  if (result_ == kRectOk) result_ = VelumoKeepPhotoOrientation(parms_);
  return result_;
}

void TOrientationSearch::Finish(TVelumoMathCameraCalibration& cc) {
  if (result_ == kRectOk && parms_.CC.MtxValid) {
    VelumoCopyCC(parms_.CC, cc);
    return;
  }
  cc.MtxValid = 0;
  if (method_ == 0)
    ShowError(FormatMsg(msg::m6127, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6128), GetMsg(msg::m6129), GetMsg(msg::m6130),
                         GetMsg(msg::m6131), GetMsg(msg::m6132)}));
  else
    ShowError(FormatMsg(msg::m6137, Text(title_)) + QStringLiteral("\n\n") +
              JoinLines({GetMsg(msg::m6138), GetMsg(msg::m6139), GetMsg(msg::m6140),
                         GetMsg(msg::m6141), GetMsg(msg::m6142)}));
}

void EnteredCalibration(const TRectificationSetup& setup, TVelumoMathCameraCalibration& cc) {
  cc.Size = sizeof cc;
  cc.MtxValid = 0;
  cc.FocalDist = setup.focalDist;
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
        EnteredCalibration(setup, cc);
        break;
      default:
        break;
    }
  });
}

}  // namespace velumo
