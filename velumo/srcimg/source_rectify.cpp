/*
 * Turns a source photograph into a rectified image of its project. DoCmd_Rectify takes the set-up
 * from the dialog, prepares the orientation, then searches and resamples inside the computation's
 * callback, and finally adds the raster to the project, reads it back to store orientation and
 * control points, and hands it to a window. Messages come before or after that callback, and the
 * callback's results are read once Run has returned. Positions are kept in drawing coordinates but
 * exchanged with the rectifier and its grid in raster coordinates, so the conversions depend on
 * the height of the image concerned. Method 3 skips the rectifier's work and copies the pixels as
 * they are.
 */
#include "velumo/srcimg/source_rectify.h"

#include <QDialog>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/rectify_wait_dialog.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/srcimg/engine_refusal.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo {

using namespace VelumoLib;

namespace {

// Bits of Flags: the first two belong to plumb lines, the other three to control points. The
// values overlap, so a bit has a meaning only together with its kind of record.
constexpr std::uint8_t kLineNoAngle = 1;
constexpr std::uint8_t kLineNoLength = 2;
constexpr std::uint8_t kPointNotUsed = 1;
constexpr std::uint8_t kPointNotTransferred = 2;
constexpr std::uint8_t kPointNotPlaced = 4;

// A static inside the function is built at the first call, so hooks may be set during start-up
// without depending on the order in which globals are constructed.
TRectifyHooks& ProgramHooks() {
  static TRectifyHooks hooks;
  return hooks;
}

// The memset leaves Flags and Direction zero: the measure gives a length alone until the caller
// sets both.
VelumoImgRectifiedKMs Measure(T_POINT2D a, T_POINT2D b, double length) {
  VelumoImgRectifiedKMs km;
  std::memset(&km, 0, sizeof km);
  km.Size = sizeof km;
  km.First = a;
  km.Second = b;
  km.Length = length;
  return km;
}

void ShowError(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

// An empty reference comes with the reason in *code: the look-up's own code, or kNoData where the
// image exists but is not a rectified one. The queried interface carries its own reference, so it
// outlives `cmp`.
Fondix::StdRef<IVelumoRectifiedImage> RectifiedImage(IVelumoSrcImage* source, std::uint32_t id,
                                                     unsigned* code) {
  IVelumoCmpImage* raw = nullptr;
  *code = source->GetComputedImageByID(id, &raw);
  if (*code != 0) return {};
  auto cmp = Fondix::StdRef<IVelumoCmpImage>::Adopt(raw);
  void* out = nullptr;
  if (cmp->QueryInterface(IID_IVelumoRectifiedImage, &out) != Fondix::kQIOk || !out) {
    *code = ProjectResult::kNoData;
    return {};
  }
  return Fondix::StdRef<IVelumoRectifiedImage>::Adopt(static_cast<IVelumoRectifiedImage*>(out));
}

// Why Compute answered "no data" in the run: measures that give no usable
// scale when the photograph frames on the plane without them, else an
// orientation under which it does not.
TRectifyRefusal DiagnoseNoData(IVelumoImageRectifierCCImp& rectifier) {
  std::uint32_t measures = 0;
  rectifier.GetKnowmMeasureCount(&measures, nullptr);
  if (measures == 0) return TRectifyRefusal::kOffPlane;
  // Unit factors stand in for the scale the measures should have given. If the grid can now be set
  // up, the framing works and the measures are to blame; if not, the orientation is. This alters
  // the rectifier, so call it once Compute has failed and its scale no longer matters.
  rectifier.SetScalingFactors(1.0, 1.0);
  IVelumoRectificationGrid* raw = nullptr;
  if (rectifier.SetupGridder(&raw) != 0) return TRectifyRefusal::kOffPlane;
  raw->Release();
  return TRectifyRefusal::kMeasures;
}

// The grid the rectifier filled the destination through: the planned one,
// prepared again for the destination's size where memory made it smaller.
Fondix::StdRef<IVelumoRectificationGrid> FilledGrid(IVelumoImageRectifierCCImp& rectifier,
                                                    Imarex::IRasterImage* destination) {
  IVelumoRectificationGrid* raw = nullptr;
  if (rectifier.SetupGridder(&raw) != 0) return {};
  auto grid = Fondix::StdRef<IVelumoRectificationGrid>::Adopt(raw);
  std::uint32_t planned = 0, plannedHeight = 0, width = 0, height = 0;
  if (grid->GetDestinationImageDims(&planned, &plannedHeight) != 0 ||
      destination->GetSize(&width, &height) != 0)
    return {};
  // The grid must map into the pixels the destination really has. Planned at 8000 x 6000 but
  // filled at 4000 x 3000, an unadjusted grid would put a point at twice its column and row. The
  // new size takes effect through Prepare, hence both calls.
  if ((width != planned || height != plannedHeight) &&
      (grid->SetDestinationImageDims(width, height) != 0 || grid->Prepare() != 0))
    return {};
  return grid;
}

}  // namespace

// Replaces the whole set: a hook left empty here is empty afterwards, not kept from the earlier
// set.
void SetRectifyHooks(TRectifyHooks hooks) {
  ProgramHooks() = std::move(hooks);
}

const TRectifyHooks& RectifyHooks() {
  return ProgramHooks();
}

// `height` is the photograph's number of pixel rows, needed to turn drawing positions into raster
// ones. Methods other than 0 and 1 have no evidence to measure by and get an empty list.
std::vector<VelumoImgRectifiedKMs> KnownMeasures(IVelumoSrcImage* image, std::uint32_t method,
                                                 double height) {
  std::vector<VelumoImgRectifiedKMs> out;
  if (!image) return out;
  if (method == 0) {
    std::uint32_t count = 0;
    image->GetCadentiCount(&count);
    for (std::uint32_t i = 0; i < count && out.size() < kKnownMeasureCapacity; ++i) {
      VelumoSrcCadente c{};
      c.Size = sizeof c;
      // Lines skipped here do not use up capacity, since the loop counts the measures gathered and
      // not the lines read.
      if (image->GetCadente(i, &c) != 0 || (c.Flags & kLineNoLength)) continue;
      VelumoImgRectifiedKMs km =
          Measure(DrawingToRaster(c.P1, height), DrawingToRaster(c.P2, height), c.Length);
      if (!(c.Flags & kLineNoAngle)) {
        km.Flags = kKnownMeasureDirectionGiven;
        // Line angles are counted a quarter turn from the directions used for point pairs: an
        // angle of 0 becomes pi/2, the direction of two points with equal X and rising Y.
        km.Direction = c.Angle + std::numbers::pi / 2;
      }
      out.push_back(km);
    }
  } else if (method == 1) {
    std::uint32_t count = 0;
    image->GetGCPointCount(&count);
    std::vector<VelumoSrcGCPoint> usable;
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoSrcGCPoint p{};
      p.Size = sizeof p;
      // The bit for points not to be transferred plays no part here: such a point still serves as
      // evidence.
      if (image->GetGCPoint(i, &p) == 0 && !(p.Flags & (kPointNotUsed | kPointNotPlaced)))
        usable.push_back(p);
    }
    // Pairs in order; the rectifier keeps no more than its capacity.
    for (std::size_t i = 0; i < usable.size() && out.size() < kKnownMeasureCapacity; ++i) {
      // n points give n(n-1)/2 pairs, so 5 points give 10. The capacity is tested in both loops;
      // when it runs out, the pairs of the earlier points are the ones kept.
      for (std::size_t j = i + 1; j < usable.size() && out.size() < kKnownMeasureCapacity; ++j) {
        // Differences run from the second point to the first, in X and Y alone; Z does not enter.
        // Points (3, 4) and (0, 0) give a length of 5 and a direction of atan2(4, 3), about 0.927
        // radians.
        const double dx = usable[i].X - usable[j].X;
        const double dy = usable[i].Y - usable[j].Y;
        VelumoImgRectifiedKMs km =
            Measure(DrawingToRaster(usable[i].Position, height),
                    DrawingToRaster(usable[j].Position, height), std::sqrt(dx * dx + dy * dy));
        km.Flags = kKnownMeasureDirectionGiven;
        km.Direction = dx == 0.0 ? (dy >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2)
                                 : std::atan2(dy, dx);
        out.push_back(km);
      }
    }
  }
  return out;
}

// Returns how many points the rectified image accepted; one that cannot be read or added is passed
// over and the rest still go across.
std::uint32_t TransferControlPoints(IVelumoSrcImage* source, IVelumoRectifiedImage* rectified,
                                    IVelumoRectificationGrid* grid, double sourceHeight,
                                    double destHeight) {
  std::uint32_t count = 0, added = 0;
  if (!source || !rectified || source->GetGCPointCount(&count) != 0) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    // A point left out of the orientation is transferred all the same; its own bit decides whether
    // it stays behind.
    if (source->GetGCPoint(i, &p) != 0 || (p.Flags & kPointNotTransferred)) continue;
    VelumoRctfdGCPoint r{};
    r.Size = sizeof r;
    r.ID = p.ID;
    std::memcpy(r.Code, p.Code, sizeof r.Code);
    // Ends the code with a zero even where the source's field was filled to its last character.
    r.Code[kItemCodeChars - 1] = 0;
    r.X = p.X;
    r.Y = p.Y;
    r.Z = p.Z;
    // The other bits are dropped, so a point not used in the source arrives without that mark.
    r.Flags = p.Flags & kPointNotPlaced;
    // For method 3 the result has the source's pixels, so a position holds in both images
    // unchanged.
    if (!grid) {
      r.ImagePt = p.Position;
    } else if (!(p.Flags & kPointNotPlaced)) {
      T_POINT2D mapped{0.0, 0.0};
      // The way is drawing to raster by the source's height, through the grid, then back to
      // drawing by the destination's height. Swapping the two heights would displace the points
      // wherever the images differ in rows.
      const T_POINT2D at = DrawingToRaster(p.Position, sourceHeight);
      if (grid->CalcSrc2Dst(&at, &mapped) == 0) r.ImagePt = RasterToDrawing(mapped, destHeight);
    }
    std::uint32_t index = 0;
    if (rectified->AddGCPoint(&r, &index) == 0) ++added;
  }
  return added;
}

void StoreOrientation(IVelumoSrcImage* source, IVelumoRectifiedImage* rectified,
                      const TVelumoMathCameraCalibration& cc, const T_POINT2D (&trapezium)[4],
                      bool focalMeasured, const QString& shapeNote) {
  rectified->SetOmega(cc.Omega);
  rectified->SetFi(cc.Fi);
  rectified->SetKappa(cc.Kappa);
  // Stored whether measured or assumed, because it belongs to the orientation used; the image
  // information below takes it only when measured.
  rectified->SetFocalDist(cc.FocalDist);
  T_POINT2D axis{0.0, 0.0};
  source->GetOpticalAxis(&axis);
  rectified->SetOpticalAxis(&axis);
  rectified->SetTrapezium(trapezium);
  VelumoImageInfo info{};
  info.Size = sizeof info;
  // The result's information starts as a copy of the source's. If that cannot be read, none is
  // set, and the shape note is not stored either.
  if (source->GetImageInfo(&info) == 0) {
    // A guessed focal distance is no information: the source's stays.
    if (focalMeasured) info.FocalDistance = cc.FocalDist;
    if (!shapeNote.isEmpty()) {
      // The note on its own line after the source's description, as much
      // of it as the field holds.
      std::u16string text(info.Description);
      if (!text.empty()) text += u'\n';
      text += shapeNote.toStdU16String();
      Lintra::CopyToField(info.Description, std::size(info.Description), text);
    }
    rectified->SetImageInfo(&info);
  }
}

// Returns 0 or an error code, and assigns *copy as the last step, so a failure leaves the caller's
// raster as it was.
int CloneRaster(Imarex::IRasterImage* source, Fondix::StdRef<Imarex::IRasterImage>* copy) {
  if (!source || !copy) return 10;
  Imarex::TRasterImageInfo info{};
  if (int r = source->GetInfo(&info)) return r;
  std::vector<std::uint32_t> palette;
  // Up to 8 bits a pixel is an index into a palette, of at most 256 entries at 8 bits. Reading
  // stops at the first entry refused, which keeps the gathered entries at their own indices.
  if (info.bitsPerPixel <= 8) {
    for (std::uint32_t i = 0; i < (1u << info.bitsPerPixel); ++i) {
      std::uint32_t colour = 0;
      if (source->GetPaletteEntry(i, &colour) != 0) break;
      palette.push_back(colour);
    }
  }
  auto out = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  if (int r = out->Create(info.width, info.height, info.bitsPerPixel, palette)) return r;
  out->SetResolutionX(info.resolutionX);
  out->SetResolutionY(info.resolutionY);
  for (std::uint32_t y = 0; y < info.height; ++y) {
    const std::span<std::uint8_t> from = source->Row(y);
    const std::span<std::uint8_t> to = out->Row(y);
    // The shorter of the two rows sets the length, so differing row sizes never lead past the end
    // of either.
    std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()));
  }
  *copy = std::move(out);
  return 0;
}

TRectifyResult DoCmd_Rectify(const TRectifyTarget& target) {
  return DoCmd_Rectify(target, RectifyHooks());
}

// Where only `code` is set (bad arguments, a refused resampling, a failed adding or reading back),
// `outcome` keeps its initial value; callers need both to tell what happened.
TRectifyResult DoCmd_Rectify(const TRectifyTarget& target, const TRectifyHooks& hooks) {
  TRectifyResult result;
  if (!target.project || !target.image || !target.raster) {
    result.code = kRectBadArgument;
    return result;
  }
  QWidget* const mainWindow = target.mainWindow ? target.mainWindow : ProgramMainForm;
  {
    TRectificationSetupDlg setup(mainWindow, target.project, target.image);
    if (TDialogRunner::Exec(setup) != QDialog::Accepted) {
      result.outcome = TRectifyOutcome::kSetupCancelled;
      return result;
    }
  }
  // A copy, so this run keeps its choices even if the dialog's stored set-up changes later.
  const TRectificationSetup setup = RectificationSetupDlgLP;
  const TOrientationSource source{target.project, target.image, target.raster, target.precisions,
                                  target.fitZoom};
  // Resampling by orientation values nobody entered gives a meaningless image.
  if (setup.method == 2 && !setup.framingEntered) {
    ShowError(GetMsg(msg::m1514));
    result.outcome = TRectifyOutcome::kNoOrientation;
    return result;
  }

  // Windows asked to close meanwhile close once the result is added.
  const TLongWork running;
  TRectifyWaitDialog wait;
  wait.ShowStatus(GetMsg(msg::m6143));
  wait.ShowProgress(0);
  // Declared after `wait` and so destroyed before it: the main window's disabling ends while the
  // wait dialog still exists.
  TWindowDisabler disabled(mainWindow);

  // The orientation: searched on the worker for methods 0 and 1, entered
  // for 2 and 3.
  alignas(8) TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  const bool searched = setup.method <= 1;
  TOrientationSearch search;
  if (searched) {
    // Starts false, so a preparation that does not run to its end counts as refused.
    bool prepared = false;
    VelumoGuard("TSourceImageForm",
                setup.method == 0 ? "ComputeRctfParms_CadentiRI" : "ComputeRctfParms_PuntiRI",
                [&] { prepared = search.Prepare(source, setup); });
    if (!prepared) {
      result.outcome = TRectifyOutcome::kNoOrientation;
      return result;
    }
  } else {
    ComputeRctfParms(source, setup, cc);
    if (!cc.MtxValid) {
      result.outcome = TRectifyOutcome::kNoOrientation;
      return result;
    }
  }

  std::uint32_t photoWidth = 0, photoRows = 0;
  if (target.raster) target.raster->GetSize(&photoWidth, &photoRows);
  const double photoHeight = photoRows;
  T_POINT2D axis{0.0, 0.0};
  target.image->GetOpticalAxis(&axis);
  axis = DrawingToRaster(axis, photoHeight);
  auto destination =
      hooks.newDestination
          ? hooks.newDestination()
          : Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  auto rectifier =
      Fondix::StdRef<IVelumoImageRectifierCCImp>::Adopt(new IVelumoImageRectifierCCImp());
  const bool promote = setup.method == 3;
  if (!promote) {
    rectifier->SetSourceImage(target.raster);
    rectifier->SetCameraCalibration(&cc);
    rectifier->SetImageCenter(&axis);
    // A value beyond the known kinds is not passed on; the rectifier then keeps its own setting.
    if (setup.interpolation <= 2)
      rectifier->SetOption(0, static_cast<std::int32_t>(setup.interpolation));
    rectifier->SetDestinationImage(destination.get());
    for (const auto& km : KnownMeasures(target.image, setup.method, photoHeight))
      rectifier->AddKnownMeasure(&km, nullptr);
  }

  unsigned code = kRectNoData;
  TRectifyRefusal refusal = TRectifyRefusal::kOther;
  // Entered orientations are settled already; for a searched one the worker sets this after Search
  // has answered 0.
  bool oriented = !searched;
  T_POINT2D trapezium[4] = {};
  Fondix::StdRef<IVelumoRectificationGrid> grid;
  // Texts are fetched here: the worker reads no message set.
  const QString rectifying = GetMsg(msg::m6144);
  // The callback works on this function's locals by reference: code, refusal, oriented, trapezium,
  // grid and destination. They must outlive Run and be left alone until it returns.
  TComputation computation(wait);
  computation.Run([&](TComputation& c) {
    if (searched) {
      // Captures nothing, so that it converts to the plain function pointer the search takes; the
      // computation travels through `user`.
      const auto cancelled = [](void* user) {
        return static_cast<TComputation*>(user)->Cancelled();
      };
      if (search.Search(cancelled, &c) != 0) return;
      oriented = true;
      // Replaces the calibration set before the run, which was still empty for a searched
      // orientation. `cc` itself is filled later, by Finish.
      rectifier->SetCameraCalibration(&search.Parms().CC);
    }
    if (c.Cancelled()) return;
    c.SetStatus(rectifying);
    if (promote) {
      code = static_cast<unsigned>(CloneRaster(target.raster, &destination));
      uint32_t w = 0, h = 0;
      target.raster->GetSize(&w, &h);
      // Corners are the first and last pixel positions: a 4000 x 3000 raster gives 3999 and 2999.
      // An empty side gives 0 instead of -1.
      const double r = w ? w - 1.0 : 0.0, b = h ? h - 1.0 : 0.0;
      trapezium[0] = {0.0, 0.0};
      trapezium[1] = {r, 0.0};
      trapezium[2] = {r, b};
      trapezium[3] = {0.0, b};
      return;
    }
    code = rectifier->Compute(&TComputation::ProgressCallback, &c, trapezium);
    // Both follow-ups need the rectifier as Compute left it, so they are done here, before it is
    // released.
    if (code == kRectOk) {
      grid = FilledGrid(*rectifier, destination.get());
    } else if (code == kRectNoData) {
      refusal = DiagnoseNoData(*rectifier);
    }
  });
  // The grid holds its own reference and remains usable for the control points.
  rectifier = {};

  // Tested before Finish and the code, so a search that was stopped is not reported as a failed
  // one. A result completed just before the cancelling is dropped too.
  if (wait.Cancelled()) {
    result.outcome = TRectifyOutcome::kCancelled;
    result.code = kRectStopped;
    return result;
  }
  if (searched) {
    // Comes before `code` is looked at: after a failed search that still holds its initial
    // kRectNoData, which would be told as a refused resampling. The user may also decline the
    // shape here, and the finished raster is then discarded.
    search.Finish(cc);
    if (!oriented || !cc.MtxValid) {
      result.outcome = TRectifyOutcome::kNoOrientation;
      return result;
    }
  }
  result.code = code;
  if (code != kRectOk) {
    // Told rather than ended in silence: a refused rectification otherwise
    // leaves the user with nothing to go on. The cause is said in the
    // survey's words (photograph off the plane, known measures without a
    // scale, no memory), the engine's code only when it tells none of them.
    if (refusal == TRectifyRefusal::kOther) refusal = RectifyRefusalOf(code);
    ShowError(RectifyRefusalText(refusal, code));
    return result;
  }

  wait.ShowStatus(GetMsg(msg::m6145));
  std::uint32_t id = kNoID;
  // Without the hook the raster has nowhere to go, and this is reported like any other failure to
  // add.
  unsigned added = hooks.addToProject ? hooks.addToProject(target.image, destination.get(), &id)
                                      : ProjectResult::kNotImplemented;
  if (added != 0) {
    result.code = added;
    // The cause in words where the project window knows it, else the code.
    const QString why = hooks.whyNotAdded ? hooks.whyNotAdded() : QString();
    ShowError(why.isEmpty() ? FormatMsg(msg::m6151, static_cast<int>(added))
                            : GetMsg(msg::m6157) + '\n' + why);
    return result;
  }
  result.cmpId = id;
  unsigned readBack = 0;
  auto rectified = RectifiedImage(target.image, id, &readBack);
  if (!rectified) {
    // The image stays in the project, without its orientation: no window
    // is made on it.
    result.code = readBack;
    ShowError(FormatMsg(msg::m6152, static_cast<int>(readBack)));
    return result;
  }
  // An entered focal distance counts as measured, and an orientation not searched has no shape
  // note.
  StoreOrientation(target.image, rectified.get(), cc, trapezium,
                   !searched || search.FocalMeasured(), searched ? search.ShapeNote() : QString());
  std::uint32_t resultWidth = 0, resultHeight = 0;
  // The size is asked of the raster itself, since it may be smaller than the grid first planned.
  destination->GetSize(&resultWidth, &resultHeight);
  TransferControlPoints(target.image, rectified.get(), promote ? nullptr : grid.get(), photoHeight,
                        resultHeight);
  result.outcome = TRectifyOutcome::kAdded;
  result.code = kRectOk;
  wait.hide();
  if (hooks.invalidateCommands) hooks.invalidateCommands();
  // Gives the raster away, so it stays last: the size and the control points above still needed
  // `destination`.
  if (hooks.openWindow) hooks.openWindow(target.image, id, std::move(destination));
  return result;
}

}  // namespace velumo
