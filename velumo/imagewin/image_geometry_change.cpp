#include "velumo/imagewin/image_geometry_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <QLocale>
#include <QStringList>

#include "platform/fondix/real_file.h"
#include "platform/pixara/zoomer.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/file_read_stamp.h"
#include "velumo/imagewin/focal_carry.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumo/imagewin/image_loss_texts.h"
#include "velumo/imagewin/kept_image_file.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

namespace {

constexpr double kDeviceLimit = 500000;

// The new raster in the window, the view fitted to it.
void Show(TBaseImageForm& form, Fondix::StdRef<Imarex::IRasterImage> raster) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  form.SetImage(raster.detach());
  if (Pixara::IGfxZoomer* zoomer = form.Zoomer()) {
    zoomer->SetWorldSize(w, h);
    zoomer->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
  }
}

void Redraw(TBaseImageForm& form) {
  form.ReloadDrawing(true);
  form.ZoomToFit();
  form.InvalidateCommands(false);
}

// The scale and the drawing point at the middle of the view.
struct TViewState {
  bool valid = false;
  double scale = 1.0;
  Kartex::T_POINT2D centre{0.0, 0.0};
};

TViewState ViewOf(TBaseImageForm& form) {
  TViewState v;
  if (!form.Zoomer() || !form.PaintBox()) return v;
  form.Zoomer()->GetScale(&v.scale);
  form.ClientToWorld(form.PaintBox()->viewport()->rect().center(), &v.centre);
  v.valid = true;
  return v;
}

// After the way back the view is where the user left it, not fitted.
void Restore(TBaseImageForm& form, const TViewState& v) {
  if (v.valid) form.SetZoomScale(false, v.scale, &v.centre);
}

// Whether the image and the objects above it (its source image, the
// project) were marked changed; a dropped change marks none of them.
class TModifiedMarks {
 public:
  explicit TModifiedMarks(Fondix::IStdDataInterface* image) {
    for (Fondix::IStdDataInterface* o = image; o && chain_.size() < kDepth; o = o->GetOwner())
      chain_.push_back({o, o->CheckModified() == 0});
  }
  void Restore() const {
    for (const auto& [object, modified] : chain_)
      if (!modified) object->SetModified(0);
  }

 private:
  static constexpr std::size_t kDepth = 8;
  std::vector<std::pair<Fondix::IStdDataInterface*, bool>> chain_;
};

void ShowError(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

// The change not written, with the cause in words when one is known; and
// that the image shown is back as it was, or that nothing was changed.
void ShowWriteFailure(MsgRef<> failed, const QString& cause, MsgRef<> outcome = msg::m4492) {
  ShowError(GetMsg(failed) + "\n\n" + GetMsg(msg::m4491) + "\n" +
            (cause.isEmpty() ? QString() : cause + '\n') + GetMsg(outcome));
}

QString RasterFailure(MsgRef<> what, int code) {
  if (code == Imarex::kRasterNoMemory)
    return GetMsg(what) + "\n\n" + GetMsg(msg::m6201) + "\n" + GetMsg(msg::m6202);
  return GetMsg(what) + "\n\n" + FormatMsg(msg::m6203, code);
}

// The project the image belongs to.
VelumoLib::IVelumoProject* ProjectOf(VelumoLib::IVelumoImage* image) {
  for (Fondix::IStdDataInterface* o = image; o; o = o->GetOwner())
    if (auto* project = dynamic_cast<VelumoLib::IVelumoProject*>(o)) return project;
  return nullptr;
}

VelumoLib::IVelumoImage* beingKept = nullptr;

// The image marked as being kept while this lives.
class TBeingKept {
 public:
  explicit TBeingKept(VelumoLib::IVelumoImage* image) : outer_(std::exchange(beingKept, image)) {}
  ~TBeingKept() { beingKept = outer_; }
  TBeingKept(const TBeingKept&) = delete;
  TBeingKept& operator=(const TBeingKept&) = delete;

 private:
  VelumoLib::IVelumoImage* outer_;
};

// A mark of its own for each kept change.
std::uint64_t NewChangeMark() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t mark = 0;
  while (mark == 0) mark = engine();
  return mark;
}

// The raster over the image file, then the project saved. The old file is
// kept beside until the project is written, and put back when it is not,
// so file and project never disagree. A refused write leaves its cause in
// words in `cause`.
TKeptWrite Keep(const TImageGeometrySite& site, const TNewImageFile& made, const TFileStamp& read,
                QString* cause) {
  const std::filesystem::path file = ImageFilePath(site.image);
  if (file.empty()) return TKeptWrite::kWriteFailed;
  // The work file stores the thumbnail of the picture it names.
  Imarex::IRasterImage* oldThumb = nullptr;
  site.image->GetThumbnail(&oldThumb);
  const auto oldThumbnail = Fondix::StdRef<Imarex::IRasterImage>::Adopt(oldThumb);
  std::error_code refused;
  // The save that records the change carries its mark.
  VelumoLib::IVelumoProject* project = ProjectOf(site.image);
  auto* marks = dynamic_cast<VelumoLib::IVelumoProjectImp*>(project);
  const std::uint64_t mark = NewChangeMark();
  if (marks) marks->AddKeptChangeMark(mark);
  std::filesystem::path found, old;
  TKeptWrite kept;
  try {
    const TBeingKept keeping(site.image);
    kept = WriteKeepingOldFile(
        file, made, project ? ProjectFileName(project) : std::filesystem::path(), mark,
        [&] { AttachThumbnail(site.image, file); }, site.saveProject, &refused, &found, &old,
        &read);
  } catch (...) {
    // The old file is back in its place: so is its thumbnail.
    if (marks) marks->RemoveKeptChangeMark(mark);
    site.image->SetThumbnail(oldThumbnail.get());
    throw;
  }
  if (!old.empty())
    TMsgBox::Show(FormatMsg(msg::m6294, Text(QString::fromStdU16String(file.u16string())),
                            Text(QString::fromStdU16String(old.filename().u16string()))));
  else if (!found.empty())
    TMsgBox::Show(FormatMsg(msg::m6219, Text(QString::fromStdU16String(file.u16string())),
                            Text(QString::fromStdU16String(found.filename().u16string()))));
  if (marks && (kept == TKeptWrite::kWriteFailed || kept == TKeptWrite::kSaveFailed ||
                kept == TKeptWrite::kChanged))
    marks->RemoveKeptChangeMark(mark);
  switch (kept) {
    case TKeptWrite::kWriteFailed:
      *cause = WriteFailureText(file, refused);
      break;
    case TKeptWrite::kSaveFailed:
      site.image->SetThumbnail(oldThumbnail.get());
      break;
    case TKeptWrite::kKept:
      // The window's file is now the one written.
      NoteFileRead(site.form, StampOfFile(file));
      if (site.thumbnailChanged) site.thumbnailChanged(site.image);
      break;
    case TKeptWrite::kStopped:
    case TKeptWrite::kChanged:
      break;
  }
  return kept;
}

// What the new file loses (metadata it cannot hold, a picture coded
// again) and what the metadata library warned of, named; true when the
// user lets them go.
bool LossAccepted(const std::filesystem::path& file, const TNewImageFile& made) {
  const QStringList texts = NewFileLossTexts(file, made);
  if (texts.isEmpty()) return true;
  const QString text =
      texts.join('\n') + "\n\n" + GetMsg(made.lost.empty() ? msg::m6269 : msg::m6291);
  return TMsgBox::Show(text, TMsgIcon::kWarning, TMsgButtons::kOkCancel) == TMsgAnswer::kOk;
}

enum class TKeepAnswer {
  kKept,
  kNotKept,  // dropped by the user, or said why not
  kChanged,  // the file is no longer the one the window read: nothing written
};

// What the window read: where its reading was not noted, the file as it
// is now.
TFileStamp ReadStamp(const TImageGeometrySite& site) {
  TFileStamp read = FileReadBy(site.form);
  if (!read.known) {
    read = StampOfFile(ImageFilePath(site.image));
    NoteFileRead(site.form, read);
  }
  return read;
}

// Asks, keeps or reports why not. The new file is made from the file's
// bytes only while they are still the ones the window read.
TKeepAnswer AskAndKeep(const TImageGeometrySite& site, MsgRef<> done, MsgRef<> failed,
                       const TImageRewrite& rewrite) {
  const QString question = GetMsg(done) + "\n\n" + GetMsg(msg::m6206) + "\n" + GetMsg(msg::m6207) +
                           "\n" + GetMsg(msg::m6208) + "\n" + GetMsg(msg::m6209);
  if (TMsgBox::Show(question, TMsgIcon::kQuestion, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
    return TKeepAnswer::kNotKept;
  // The new file made in full before anything is written: what it cannot
  // hold is said first.
  const std::filesystem::path file = ImageFilePath(site.image);
  const TFileStamp read = ReadStamp(site);
  if (!StillAsRead(read, file)) return TKeepAnswer::kChanged;
  TNewImageFile made;
  std::error_code why;
  if (MakeNewImageFile(file, site.form->Image(), rewrite, &made, &why) != 0) {
    ShowWriteFailure(failed, WriteFailureText(file, why));
    return TKeepAnswer::kNotKept;
  }
  if (!LossAccepted(file, made)) return TKeepAnswer::kNotKept;
  QString cause;
  switch (Keep(site, made, read, &cause)) {
    case TKeptWrite::kKept:
    case TKeptWrite::kStopped:
      return TKeepAnswer::kKept;
    case TKeptWrite::kWriteFailed:
      ShowWriteFailure(failed, cause);
      return TKeepAnswer::kNotKept;
    case TKeptWrite::kSaveFailed:
      ShowError(GetMsg(msg::m6213));
      return TKeepAnswer::kNotKept;
    case TKeptWrite::kChanged:
      return TKeepAnswer::kChanged;
  }
  return TKeepAnswer::kNotKept;
}

// The same, any failure thrown on the way a change not kept, its cause in
// words in `thrown` (said once the window is back).
TKeepAnswer AskAndKeepGuarded(const TImageGeometrySite& site, MsgRef<> done, MsgRef<> failed,
                              const TImageRewrite& rewrite, QString* thrown) {
  try {
    return AskAndKeep(site, done, failed, rewrite);
  } catch (const std::bad_alloc&) {
    *thrown = GetMsg(msg::m6201) + "\n" + GetMsg(msg::m6202);
  } catch (const std::exception& e) {
    *thrown = FormatMsg(msg::m6348, Text(QString::fromLocal8Bit(e.what())));
  } catch (...) {
    *thrown = FormatMsg(msg::m6348, Text(QStringLiteral("?")));
  }
  return TKeepAnswer::kNotKept;
}

bool Usable(const TImageGeometrySite& site) {
  return site.form && site.form->Image() && site.image && site.moveModel;
}

// The reason the system would refuse the image's file before anything is
// written: the file read-only, its file system mounted read-only, its
// folder closed to new files or gone. None when a write may go ahead.
std::error_code KnownRefusal(const std::filesystem::path& file) {
  const std::filesystem::path real = Fondix::LinkTarget(file);
  if (const int refusal = Fondix::WriteRefusal(real)) return {refusal, std::generic_category()};
  const std::filesystem::path folder =
      real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return {errno, std::generic_category()};
  return {};
}

// A change whose file cannot be written is refused before it is shown:
// the image, its objects, the project and the history stay as they were.
bool Writable(const TImageGeometrySite& site, MsgRef<> failed) {
  if (!MayWriteImageFile(site.image)) return false;
  const std::filesystem::path file = ImageFilePath(site.image);
  const std::error_code refused = file.empty() ? std::error_code{} : KnownRefusal(file);
  if (!refused) return true;
  ShowWriteFailure(failed, WriteFailureText(file, refused), msg::m6369);
  return false;
}

bool Confirmed(const TImageGeometrySite& site) {
  return !site.confirmIrreversible || site.confirmIrreversible();
}

// Pages and shades the changed file cannot hold, said before anything
// changes; true when the user lets them go.
bool FormatLossAccepted(const TImageGeometrySite& site) {
  const QStringList texts = FormatLossTexts(ImageFilePath(site.image));
  if (texts.isEmpty()) return true;
  return TMsgBox::Show(texts.join('\n') + "\n\n" + GetMsg(msg::m6269), TMsgIcon::kWarning,
                       TMsgButtons::kOkCancel) == TMsgAnswer::kOk;
}

// A JPEG whose edge does not fill its blocks: turned by its blocks without
// that edge, or coded again whole, as the user chooses. False on Cancel.
bool ChooseEdge(const TImageGeometrySite& site, TImageRewrite* rewrite) {
  Imarex::IRasterImage* raster = site.form->Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  const TBlockTurn blocks = BlockTurnOf(ImageFilePath(site.image), rewrite->turn);
  const Imarex::TPixelRect& k = blocks.kept;
  // Only where the window shows the file's picture.
  if (!blocks.edgeCut || blocks.width != w || blocks.height != h || k.Empty()) return true;
  QStringList edges;
  const std::int64_t counts[] = {k.left, std::int64_t(w) - k.right, k.top,
                                 std::int64_t(h) - k.bottom};
  for (int side = 0; side < 4; ++side)
    if (counts[side] > 0) edges << EdgeText(counts[side], side);
  const QString text =
      FormatMsg(msg::m6284, Text(edges.join(QStringLiteral(", ")))) + "\n\n" + GetMsg(msg::m6289);
  switch (TMsgBox::Show(text, TMsgIcon::kQuestion, TMsgButtons::kYesNoCancel)) {
    case TMsgAnswer::kYes:
      rewrite->cut = true;
      rewrite->rect = k;
      return true;
    case TMsgAnswer::kNo:
      rewrite->codingAgainChosen = true;
      return true;
    default:
      return false;
  }
}

QString ImageName(const TImageGeometrySite& site) {
  return QString::fromStdU16String(ImageFilePath(site.image).u16string());
}

// The work file another copy of the program changed: the change would be
// saved over it. Said, naming the image, before anything is written.
bool WorkFileUnchanged(const TImageGeometrySite& site) {
  const auto& changed = SourceToolHooks().workFileChanged;
  if (!changed || !changed()) return true;
  VelumoLib::IVelumoProject* project = ProjectOf(site.image);
  const QString work =
      project ? QString::fromStdU16String(ProjectFileName(project).filename().u16string())
              : QString();
  ShowError(FormatMsg(msg::m6346, Text(work), Text(ImageName(site))) + "\n\n" + GetMsg(msg::m6347));
  return false;
}

// The window shows the image's file as it is now, its objects where they
// were; false, said, when it cannot be read.
bool Reload(const TImageGeometrySite& site) {
  const std::filesystem::path file = ImageFilePath(site.image);
  const auto& read = SourceToolHooks().readImage;
  // Stamped before it is read: a change meanwhile is a change since.
  TFileStamp stamp = StampOfFile(file);
  Imarex::IRasterImage* raw = nullptr;
  if (!read || !read(site.image, &raw) || !raw) {
    ShowError(FormatMsg(msg::m6344, Text(ImageName(site))));
    return false;
  }
  TBaseImageForm& form = *site.form;
  Show(form, Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw));
  Redraw(form);
  NoteFileRead(site.form, std::move(stamp));
  return true;
}

// A copy of the file as it is now beside it, "<stem>-kept<ext>" or the
// first such name free, taken without replacing anything.
bool KeepCopyForUser(const std::filesystem::path& file, std::filesystem::path* as) {
  const std::filesystem::path real = Fondix::LinkTarget(file);
  for (int n = 1; n <= kKeptForUserNames; ++n) {
    const std::filesystem::path name = KeptForUserName(real, n);
    std::error_code ec;
    if (std::filesystem::copy_file(real, name, std::filesystem::copy_options::none, ec)) {
      *as = name;
      return true;
    }
    if (ec != std::errc::file_exists) return false;
  }
  return false;
}

enum class TChangedChoice { kGoOn, kStop };

// The image's file another program changed since the window read it: said
// before anything is written, and the user chooses to see it as it is now,
// or to keep a copy of it beside and change it as it is now (the window
// showing it first), or to leave everything.
TChangedChoice ChangedFileChoice(const TImageGeometrySite& site) {
  const QString said = FormatMsg(msg::m6340, Text(ImageName(site)));
  if (!SourceToolHooks().readImage) {
    ShowError(said);
    return TChangedChoice::kStop;
  }
  const QString text =
      said + "\n\n" + GetMsg(msg::m6341) + "\n" + GetMsg(msg::m6342) + "\n" + GetMsg(msg::m6343);
  switch (TMsgBox::Show(text, TMsgIcon::kWarning, TMsgButtons::kYesNoCancel)) {
    case TMsgAnswer::kYes:
      Reload(site);
      return TChangedChoice::kStop;
    case TMsgAnswer::kNo: {
      std::filesystem::path copy;
      if (!KeepCopyForUser(ImageFilePath(site.image), &copy)) {
        ShowError(FormatMsg(msg::m6345, Text(ImageName(site))));
        return TChangedChoice::kStop;
      }
      if (!Reload(site)) return TChangedChoice::kStop;
      TMsgBox::Show(
          FormatMsg(msg::m6349, Text(QString::fromStdU16String(copy.filename().u16string()))));
      return TChangedChoice::kGoOn;
    }
    default:
      return TChangedChoice::kStop;
  }
}

// Before a change is shown: the file still the one the window read, or
// the user's choice; and the work file not changed by another copy.
bool FileAsRead(const TImageGeometrySite& site) {
  if (!WorkFileUnchanged(site)) return false;
  return StillAsRead(ReadStamp(site), ImageFilePath(site.image)) ||
         ChangedFileChoice(site) == TChangedChoice::kGoOn;
}

// After a change was put back because the file changed: as before it.
TGeometryOutcome AfterChanged(const TImageGeometrySite& site,
                              const std::function<TGeometryOutcome()>& again) {
  return ChangedFileChoice(site) == TChangedChoice::kGoOn ? again() : TGeometryOutcome::kRefused;
}

}  // namespace

VelumoLib::IVelumoImage* ImageBeingKept() {
  return beingKept;
}

TGeometryOutcome TurnImage(const TImageGeometrySite& site, std::int32_t a) {
  if (!Usable(site) || (a != 9000 && a != -9000)) return TGeometryOutcome::kRefused;
  if (!Writable(site, msg::m6200) || !FileAsRead(site) || !FormatLossAccepted(site))
    return TGeometryOutcome::kRefused;
  TImageRewrite rewrite;
  rewrite.turn = a > 0 ? 1 : -1;
  if (!ChooseEdge(site, &rewrite) || !Confirmed(site)) return TGeometryOutcome::kRefused;
  TBaseImageForm& form = *site.form;
  Imarex::IRasterImage* raster = form.Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  // The old raster stays for the way back: no reload of the file needed.
  auto before = Fondix::StdRef<Imarex::IRasterImage>::Share(raster);
  // The edge the blocks cannot move goes first.
  Fondix::StdRef<Imarex::IRasterImage> cut;
  TModelMotion cutForward, cutBack;
  if (rewrite.cut) {
    if (const int r = Imarex::CropRaster(raster, rewrite.rect, &cut); r != 0) {
      ShowError(RasterFailure(msg::m6200, r));
      return TGeometryOutcome::kRefused;
    }
    const double below = double(h) - rewrite.rect.bottom;
    cutForward.shift = {-double(rewrite.rect.left), -below};
    cutBack.shift = {double(rewrite.rect.left), below};
    raster = cut.get();
    raster->GetSize(&w, &h);
  }
  Fondix::StdRef<Imarex::IRasterImage> turned;
  if (const int r = Imarex::RotateQuarterTurn(raster, a, &turned); r != 0) {
    ShowError(RasterFailure(msg::m6200, r));
    return TGeometryOutcome::kRefused;
  }
  std::uint32_t w2 = 0, h2 = 0;
  turned->GetSize(&w2, &h2);
  const double radians = a / 100.0 * std::numbers::pi / 180.0;
  // (x, y) -> (y, W - x) for a clockwise turn, (H - y, x) for the other.
  const TModelMotion forward{
      -radians, a < 0 ? Kartex::T_POINT2D{double(w2), 0.0} : Kartex::T_POINT2D{0.0, double(h2)}};
  const TModelMotion back{
      radians, a >= 0 ? Kartex::T_POINT2D{double(w), 0.0} : Kartex::T_POINT2D{0.0, double(h)}};
  const TViewState view = ViewOf(form);
  const TModifiedMarks marks(site.image);
  const TFocalCarry focal(site.image, before.get(), turned.get());
  Show(form, std::move(turned));
  if (rewrite.cut) site.moveModel(cutForward);
  site.moveModel(forward);
  Redraw(form);
  QString thrown;
  const TKeepAnswer answer = AskAndKeepGuarded(site, msg::m6211, msg::m6200, rewrite, &thrown);
  if (answer == TKeepAnswer::kKept) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel(back);
  if (rewrite.cut) site.moveModel(cutBack);
  focal.Restore();
  marks.Restore();
  Redraw(form);
  Restore(form, view);
  if (!thrown.isEmpty()) ShowWriteFailure(msg::m6200, thrown);
  if (answer == TKeepAnswer::kChanged)
    return AfterChanged(site, [&] { return TurnImage(site, a); });
  return TGeometryOutcome::kReverted;
}

TGeometryOutcome CropImage(const TImageGeometrySite& site, const Imarex::TPixelRect& r) {
  if (!Usable(site)) return TGeometryOutcome::kRefused;
  if (!Writable(site, msg::m6204) || !FileAsRead(site) || !FormatLossAccepted(site) ||
      !Confirmed(site))
    return TGeometryOutcome::kRefused;
  TBaseImageForm& form = *site.form;
  Imarex::IRasterImage* raster = form.Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  // Only what lies on the raster is kept, and the objects move by that.
  Imarex::TPixelRect n{std::max(std::min(r.left, r.right), 0),
                       std::max(std::min(r.top, r.bottom), 0),
                       std::min(std::max(r.left, r.right), std::int32_t(w)),
                       std::min(std::max(r.top, r.bottom), std::int32_t(h))};
  if (n.Empty()) {
    ShowError(GetMsg(msg::m6204) + "\n\n" + GetMsg(msg::m6212));
    return TGeometryOutcome::kRefused;
  }
  auto before = Fondix::StdRef<Imarex::IRasterImage>::Share(raster);
  Fondix::StdRef<Imarex::IRasterImage> cropped;
  if (const int code = Imarex::CropRaster(raster, n, &cropped); code != 0) {
    ShowError(RasterFailure(msg::m6204, code));
    return TGeometryOutcome::kRefused;
  }
  const double below = double(h) - n.bottom;
  const TViewState view = ViewOf(form);
  const TModifiedMarks marks(site.image);
  const TFocalCarry focal(site.image, before.get(), cropped.get());
  Show(form, std::move(cropped));
  site.moveModel({0.0, {-double(n.left), -below}});
  Redraw(form);
  TImageRewrite rewrite;
  rewrite.cut = true;
  rewrite.rect = n;
  QString thrown;
  const TKeepAnswer answer = AskAndKeepGuarded(site, msg::m6205, msg::m6204, rewrite, &thrown);
  if (answer == TKeepAnswer::kKept) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel({0.0, {double(n.left), below}});
  focal.Restore();
  marks.Restore();
  Redraw(form);
  Restore(form, view);
  if (!thrown.isEmpty()) ShowWriteFailure(msg::m6204, thrown);
  if (answer == TKeepAnswer::kChanged)
    return AfterChanged(site, [&] { return CropImage(site, r); });
  return TGeometryOutcome::kReverted;
}

}  // namespace velumo
