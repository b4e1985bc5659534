#include "velumo/srcimg/source_undistort.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/srcimg/engine_refusal.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/undistort_wait_dialog.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_corrector.h"
#include "velumolib/rectification/distortion_fit.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo {

using namespace VelumoLib;

namespace {

// The run's dialog in the program's global while it lasts.
class TWaitDialogSlot {
 public:
  explicit TWaitDialogSlot(TUndistortWaitDialog* dialog) { UndistortWaitDialog = dialog; }
  ~TWaitDialogSlot() { UndistortWaitDialog = nullptr; }
  TWaitDialogSlot(const TWaitDialogSlot&) = delete;
  TWaitDialogSlot& operator=(const TWaitDialogSlot&) = delete;
};

// Told rather than ended in silence: a refused correction otherwise leaves
// the user with nothing to go on. The cause is said in the survey's words
// (a straight marker, too few markers, no memory), the engine's code only
// when it tells none of them.
void ShowFailure(TUndistortRefusal why, unsigned code) {
  TMsgBox::Show(UndistortRefusalText(why, code), TMsgIcon::kCritical);
}

// Why the fit refused the markers: a correction that folds back within the
// photograph, one marker unusable, else too little evidence.
TUndistortRefusal FitRefusal(unsigned code) {
  switch (code) {
    case kBPDistNotRising:
      return TUndistortRefusal::kFoldsBack;
    case kBPDistTooFar:
      return TUndistortRefusal::kTooFar;
    case kBPDistMarkerOff:
      return TUndistortRefusal::kMarkerOff;
    case kBPDistNoData:
      return TUndistortRefusal::kFewMarkers;
    default:
      return UndistortRefusalOf(code);
  }
}

// A marker as the user knows it: its code and its points as typed.
QString MarkerName(const VelumoSrcDistortionMarker& m) {
  QStringList points;
  for (int i = 0; i < 3; ++i) {
    const Kartex::T_POINT2D p = m.Points[i];
    points << QString::number(std::round(p.x * 100) / 100, 'g', 12) + QLatin1Char(',') +
                  QString::number(std::round(p.y * 100) / 100, 'g', 12);
  }
  const std::u16string_view code(m.Code);
  return FormatMsg(msg::m6182, code.substr(0, code.find(u'\0')), points.join(QLatin1Char(' ')));
}

// The fit's answer told: nothing to correct, the part of the photograph
// the markers leave unsure, a marker at fault by its name, or the cause in
// words.
void ShowFit(unsigned code, const TBPDistVerdict& verdict,
             const std::vector<VelumoSrcDistortionMarker>& records,
             const TVelumoBPDistMathCalcParms& parms) {
  if (code == kBPDistStraight) {
    TMsgBox::Show(UndistortNotNeededText(verdict.bow), TMsgIcon::kInformation);
    return;
  }
  if (code == kBPDistUnsupported && verdict.noTerm) {
    TMsgBox::Show(UndistortNoTermText(), TMsgIcon::kCritical);
    return;
  }
  if (code == kBPDistUnsupported) {
    TMsgBox::Show(UndistortUnsupportedText(parms.ImageWidth, parms.ImageHeight, verdict.at.x,
                                           verdict.at.y, verdict.left),
                  TMsgIcon::kCritical);
    return;
  }
  TUndistortRefusal why = FitRefusal(code);
  if (verdict.marker >= records.size()) {
    ShowFailure(why, code);
    return;
  }
  if (code == kBPDistNoData) why = TUndistortRefusal::kStraightMarker;
  const double pixels = why == TUndistortRefusal::kTooFar ? verdict.move : verdict.left;
  TMsgBox::Show(UndistortMarkerRefusalText(why, MarkerName(records[verdict.marker]), pixels),
                TMsgIcon::kCritical);
}

// A correction that can leave straight lines bowed by this share of the
// bow the markers show, and by more than a pixel, is told as weak.
constexpr double kWeakShare = 0.4, kWeakPixels = 1.0;

bool Weak(const TBPDistVerdict& verdict) {
  return verdict.kept > kWeakPixels && verdict.kept >= kWeakShare * verdict.shown;
}

}  // namespace

TUndistortResult DoCmd_Undistort(TSourceImageForm& form) {
  TUndistortResult result;
  IVelumoSrcImage* image = form.SourceImage();
  Imarex::IRasterImage* raster = form.Image();
  if (!image || !raster) return result;
  std::uint32_t count = 0;
  image->GetDistortionMarkerCount(&count);
  if (count == 0) {
    TMsgBox::Show(GetMsg(msg::m6147) + "\n\n" + GetMsg(msg::m6148), TMsgIcon::kInformation);
    result.outcome = TUndistortOutcome::kNoMarkers;
    return result;
  }
  // Every marker takes part, whatever its kind.
  // Each point is weighed at the precision it was placed with; a point of
  // unknown origin counts as placed at the fit zoom.
  const TViewNavigator* navigator = form.Navigator();
  const double atFit = ClickPrecisionAtZoom(navigator ? navigator->FitScale() : 0.0);
  double precision = 0.0;
  std::vector<double> pointPrecisions;
  std::vector<VelumoSrcDistortionMarker> records;
  std::vector<TVelumoBPDistMarker> markers;
  markers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoSrcDistortionMarker m{};
    m.Size = sizeof m;
    if (image->GetDistortionMarker(i, &m) != 0) continue;
    for (const double placed : form.PlacedPrecisions().Of(m)) {
      pointPrecisions.push_back(placed > 0.0 ? placed : atFit);
      precision = std::max(precision, pointPrecisions.back());
    }
    records.push_back(m);
    TVelumoBPDistMarker rec{};
    rec.Size = kBPDistMarkerSize;
    rec.FirstEnd = m.Points[0];
    rec.SecondEnd = m.Points[1];
    rec.MidPoint = m.Points[2];
    markers.push_back(rec);
  }
  std::vector<TVelumoBPDistMarker*> pointers;
  for (auto& m : markers) pointers.push_back(&m);
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  alignas(8) TVelumoBPDistMathCalcParms parms{};
  parms.Size = kBPDistCalcParmsSize;
  parms.ImageWidth = w;
  parms.ImageHeight = h;
  image->GetOpticalAxis(&parms.Center);
  parms.MarkerCount = std::uint32_t(pointers.size());
  parms.Markers = pointers.data();
  // The centre starts at the optical axis and moves where the markers show
  // the lens's own centre elsewhere: a user cannot know it.
  parms.Flags = kBPDistFlagEstimateCenter;
  parms.ClickPrecision = precision;
  parms.PointPrecisions = pointPrecisions.data();
  TBPDistVerdict verdict;
  if (const unsigned fit = VelumoCalcBPDistCoeffs(parms, &verdict); fit != 0) {
    result.outcome =
        fit == kBPDistStraight ? TUndistortOutcome::kNotNeeded : TUndistortOutcome::kFitFailed;
    result.code = fit;
    ShowFit(fit, verdict, records, parms);
    return result;
  }

  TVelumoDistortionDescriptor descriptor{};
  descriptor.Size = sizeof descriptor;
  descriptor.R3Coeff = parms.Coeffs.R3Coeff;
  descriptor.R5Coeff = parms.Coeffs.R5Coeff;
  descriptor.R7Coeff = parms.Coeffs.R7Coeff;
  descriptor.R1Coeff = parms.Coeffs.R1Coeff;
  // The fit took markers and axis alike in drawing points; the corrector
  // counts from the centre of the bottom-left pixel.
  const Kartex::T_POINT2D centre = DrawingToRowsUp(
      {parms.Center.x + parms.Coeffs.CenterShift.x, parms.Center.y + parms.Coeffs.CenterShift.y});
  auto destination = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  auto corrector = Fondix::StdRef<IVelumoImageDistortionCorrectorImp>::Adopt(
      new IVelumoImageDistortionCorrectorImp());
  corrector->SetDistortionDescriptor(&descriptor);
  corrector->SetSourceImage(raster);
  corrector->SetImageCenter(&centre);
  corrector->SetDestinationImage(destination.get());

  // Windows asked to close meanwhile close once the image is added.
  const TLongWork running;
  unsigned code = 1;
  {
    QWidget* main = ProgramMainForm;
    // Owned by no window: the disabled main window would disable it too.
    TUndistortWaitDialog wait;
    TWaitDialogSlot slot(&wait);
    wait.ShowStatus(GetMsg(msg::m6146));
    wait.ShowProgress(0);
    TWindowDisabler disabled(main);
    TComputation computation(wait);
    computation.Run(
        [&](TComputation& c) { code = corrector->Compute(&TComputation::ProgressCallback, &c); });
    corrector = {};
    if (wait.Cancelled()) {
      result.outcome = TUndistortOutcome::kCancelled;
      result.code = code;
      return result;
    }
  }
  result.code = code;
  if (code != 0) {
    ShowFailure(UndistortRefusalOf(code), code);
    return result;
  }
  const TSourceToolHooks& hooks = SourceToolHooks();
  std::uint32_t id = 0xFFFFFFFFu;
  const unsigned added = hooks.addImage ? hooks.addImage(u"_U", destination.get(), &id) : 21u;
  if (added != 0) {
    result.code = added;
    // The cause in words where the project window knows it, else the code.
    const QString why = hooks.whyNotAdded ? hooks.whyNotAdded() : QString();
    if (why.isEmpty())
      ShowFailure(TUndistortRefusal::kOther, added);
    else
      TMsgBox::Show(NotAddedText(GetMsg(msg::m4405), why, added), TMsgIcon::kCritical);
    return result;
  }
  result.outcome = TUndistortOutcome::kAdded;
  result.srcId = id;
  if (hooks.openImage) hooks.openImage(id);
  if (Weak(verdict))
    TMsgBox::Show(UndistortWeakText(verdict.kept, verdict.shown), TMsgIcon::kInformation);
  return result;
}

}  // namespace velumo
