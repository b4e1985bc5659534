#include "velumo/imagewin/image_geometry_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/pixara/zoomer.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr double kDeviceLimit = 500000;

// ".velumo-keep-<the file's name hashed: 8 hex digits><8 random>.tmp": the
// old file of a change being kept, found again by the name it stands for.
constexpr std::string_view kKeptHead = ".velumo-keep-", kKeptTail = ".tmp";
constexpr std::size_t kKeptHashChars = 8, kKeptRandomChars = 8;

std::string KeptHead(const std::filesystem::path& real) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : real.filename().string()) hash = (hash ^ std::uint8_t(c)) * 16777619u;
  char hex[kKeptHashChars + 1];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return std::string(kKeptHead) + hex;
}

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

// The change not written, with the cause in words when one is known.
void ShowWriteFailure(MsgRef<> failed, const QString& cause) {
  ShowError(GetMsg(failed) + "\n\n" + GetMsg(msg::m4491) + "\n" +
            (cause.isEmpty() ? QString() : cause + '\n') + GetMsg(msg::m4492));
}

QString RasterFailure(MsgRef<> what, int code) {
  if (code == Imarex::kRasterNoMemory)
    return GetMsg(what) + "\n\n" + GetMsg(msg::m6201) + "\n" + GetMsg(msg::m6202);
  return GetMsg(what) + "\n\n" + FormatMsg(msg::m6203, code);
}

// The old file kept aside, and held locked while the change is kept, so
// that only one a killed program left is settled at the next open.
struct TKeptAside {
  std::filesystem::path path;
  int fd = -1;
  TKeptAside() = default;
  TKeptAside(const TKeptAside&) = delete;
  TKeptAside& operator=(const TKeptAside&) = delete;
  ~TKeptAside() {
    if (fd >= 0) ::close(fd);
  }
};

// Locked, and only while the name still stands for the file locked.
int LockKept(const std::filesystem::path& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat held {
  }, named{};
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
      ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The old file kept aside under a second, short name beside it (any name
// the file has fits), with its access; a copy where the folder takes no
// second names. Empty when neither could be made.
void KeepAside(const std::filesystem::path& real, TKeptAside* kept) {
  const std::filesystem::path folder =
      real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
  const std::string head = KeptHead(real);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path name = NewKeptAsideName(real);
    if (::link(real.c_str(), name.c_str()) == 0) {
      kept->path = name;
      kept->fd = LockKept(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  struct stat like {};
  if (::stat(real.c_str(), &like) != 0) return;
  std::filesystem::path copy;
  const int made =
      Fondix::CreateLockedFile(folder, head, kKeptRandomChars, kKeptTail, &like, &copy);
  if (made < 0) return;
  std::error_code ec;
  if (std::filesystem::copy_file(real, copy, std::filesystem::copy_options::overwrite_existing,
                                 ec) &&
      !ec) {
    kept->path = copy;
    kept->fd = made;
    return;
  }
  // A copy refused half-way leaves no part behind.
  std::filesystem::remove(copy, ec);
  ::close(made);
}

enum class TKeep { kKept, kWriteFailed, kSaveFailed };

// The raster over the image file, then the project saved. The old file is
// kept beside until the project is written, and put back when it is not,
// so file and project never disagree. A refused write leaves its cause in
// words in `cause`.
TKeep Keep(const TImageGeometrySite& site, QString* cause) {
  const std::filesystem::path file = ImageFilePath(site.image);
  if (file.empty()) return TKeep::kWriteFailed;
  // Through a link the file it names is kept aside and put back: the link
  // stays a link.
  const std::filesystem::path real = Fondix::LinkTarget(file);
  std::error_code ec;
  TKeptAside kept;
  KeepAside(real, &kept);
  const std::filesystem::path& backup = kept.path;
  const bool backedUp = !backup.empty();
  std::error_code refused;
  if (WriteRasterOverImageFile(file, site.form->Image(), &refused) != 0) {
    *cause = WriteFailureText(file, refused);
    if (backedUp) std::filesystem::remove(backup, ec);
    return TKeep::kWriteFailed;
  }
  // The work file stores the thumbnail of the picture it names.
  Imarex::IRasterImage* oldThumb = nullptr;
  site.image->GetThumbnail(&oldThumb);
  const auto oldThumbnail = Fondix::StdRef<Imarex::IRasterImage>::Adopt(oldThumb);
  AttachThumbnail(site.image, file);
  const bool saved = site.saveProject && site.saveProject();
  if (!saved) {
    if (backedUp) std::filesystem::rename(backup, real, ec);
    site.image->SetThumbnail(oldThumbnail.get());
    return TKeep::kSaveFailed;
  }
  if (backedUp) std::filesystem::remove(backup, ec);
  if (site.thumbnailChanged) site.thumbnailChanged(site.image);
  return TKeep::kKept;
}

// Asks, keeps or reports why not. True when kept.
bool AskAndKeep(const TImageGeometrySite& site, MsgRef<> done, MsgRef<> failed) {
  const QString question = GetMsg(done) + "\n\n" + GetMsg(msg::m6206) + "\n" + GetMsg(msg::m6207) +
                           "\n" + GetMsg(msg::m6208) + "\n" + GetMsg(msg::m6209);
  if (TMsgBox::Show(question, TMsgIcon::kQuestion, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
    return false;
  QString cause;
  switch (Keep(site, &cause)) {
    case TKeep::kKept:
      return true;
    case TKeep::kWriteFailed:
      ShowWriteFailure(failed, cause);
      return false;
    case TKeep::kSaveFailed:
      ShowError(GetMsg(msg::m6213));
      return false;
  }
  return false;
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
  ShowWriteFailure(failed, WriteFailureText(file, refused));
  return false;
}

bool Confirmed(const TImageGeometrySite& site) {
  return !site.confirmIrreversible || site.confirmIrreversible();
}

}  // namespace

TGeometryOutcome TurnImage(const TImageGeometrySite& site, std::int32_t a) {
  if (!Usable(site) || (a != 9000 && a != -9000)) return TGeometryOutcome::kRefused;
  if (!Writable(site, msg::m6200) || !Confirmed(site)) return TGeometryOutcome::kRefused;
  TBaseImageForm& form = *site.form;
  Imarex::IRasterImage* raster = form.Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  // The old raster stays for the way back: no reload of the file needed.
  auto before = Fondix::StdRef<Imarex::IRasterImage>::Share(raster);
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
  Show(form, std::move(turned));
  site.moveModel(forward);
  Redraw(form);
  if (AskAndKeep(site, msg::m6211, msg::m6200)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel(back);
  marks.Restore();
  Redraw(form);
  Restore(form, view);
  return TGeometryOutcome::kReverted;
}

TGeometryOutcome CropImage(const TImageGeometrySite& site, const Imarex::TPixelRect& r) {
  if (!Usable(site)) return TGeometryOutcome::kRefused;
  if (!Writable(site, msg::m6204) || !Confirmed(site)) return TGeometryOutcome::kRefused;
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
  Show(form, std::move(cropped));
  site.moveModel({0.0, {-double(n.left), -below}});
  Redraw(form);
  if (AskAndKeep(site, msg::m6205, msg::m6204)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel({0.0, {double(n.left), below}});
  marks.Restore();
  Redraw(form);
  Restore(form, view);
  return TGeometryOutcome::kReverted;
}

std::filesystem::path NewKeptAsideName(const std::filesystem::path& real) {
  const std::filesystem::path folder =
      real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
  return folder /
         (KeptHead(real) + Fondix::RandomNamePart(kKeptRandomChars) + std::string(kKeptTail));
}

namespace {

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The old file goes back where the file is missing or unreadable, or was
// written after the work file's last save; else it goes. False when
// another program holds it.
bool SettleKept(const std::filesystem::path& kept, const std::filesystem::path& real,
                const struct stat* saved) {
  const int fd = LockKept(kept);
  if (fd < 0) return false;
  struct stat old {
  }, now{};
  const bool present = ::fstat(fd, &old) == 0 && ::stat(real.c_str(), &now) == 0;
  const bool same = present && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  const bool readable = present && Rasfil::GetImageFileInfo(real.u16string().c_str(), &info) == 0;
  const bool unsaved = present && saved && Later(now.st_mtim, saved->st_mtim);
  const bool done = same || (readable && !unsaved) ? ::unlink(kept.c_str()) == 0
                                                   : ::rename(kept.c_str(), real.c_str()) == 0;
  ::close(fd);
  return done;
}

}  // namespace

std::size_t SettleKeptImageFiles(const std::vector<std::filesystem::path>& images,
                                 const std::filesystem::path& workFile) {
  namespace fs = std::filesystem;
  struct stat saved {};
  const bool haveSaved = !workFile.empty() && ::stat(workFile.c_str(), &saved) == 0;
  // Per folder, the files by the head of their kept names.
  std::map<fs::path, std::map<std::string, fs::path>> folders;
  for (const fs::path& image : images) {
    if (image.empty()) continue;
    const fs::path real = Fondix::LinkTarget(image);
    folders[real.has_parent_path() ? real.parent_path() : fs::path(".")][KeptHead(real)] = real;
  }
  const std::size_t headChars = kKeptHead.size() + kKeptHashChars;
  std::size_t settled = 0;
  for (const auto& [folder, heads] : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() != headChars + kKeptRandomChars + kKeptTail.size() ||
          !name.starts_with(kKeptHead) || !name.ends_with(kKeptTail) ||
          !Fondix::IsRandomNamePart(std::string_view(name).substr(headChars, kKeptRandomChars),
                                    kKeptRandomChars))
        continue;
      const auto found = heads.find(name.substr(0, headChars));
      if (found != heads.end())
        settled += SettleKept(it->path(), found->second, haveSaved ? &saved : nullptr);
    }
  }
  return settled;
}

}  // namespace velumo
