// Computed images joining the project: rectification results under their
// source image, mosaics and corrected images as new source images.
#include <unistd.h>

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/fondix/made_files.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/varix/temp_files.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/kept_image_file.h"
#include "velumo/project/bitmap_name.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumo/project/source_image_import.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

constexpr char kClass[] = "TProjectForm";
constexpr unsigned kBadArg = 10;
constexpr unsigned kCannotCreate = 30;
constexpr unsigned kProjectFull = 2;
// Generated names keep this much of their base name.
constexpr size_t kBaseNameChars = 22;

using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

void RemoveFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// The start of the text within `units` UTF-16 units that ends between two
// characters as the user sees them: an emoji or a letter with its accent
// is kept whole or left out.
std::u16string WholeCharactersHead(const std::u16string& text, size_t units) {
  if (text.size() <= units) return text;
  const QString q = QString::fromStdU16String(text);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
  finder.setPosition(qsizetype(units));
  if (!finder.isAtBoundary()) finder.toPreviousBoundary();
  return text.substr(0, size_t(std::max<qsizetype>(finder.position(), 0)));
}

}  // namespace

fs::path TProjectForm::WriteComputedBitmap(const std::u16string& baseName,
                                           const std::u16string& suffix,
                                           Imarex::IRasterImage* image, unsigned* code) {
  writeFailure_.clear();
  // The file goes beside the project: a project never saved has no place.
  // The folder the work file lands in, also through a link.
  const fs::path folder = ProjectFolder(project_.get());
  if (folder.empty()) {
    *code = kBadArg;
    return {};
  }
  const std::u16string prefix = WholeCharactersHead(baseName, kBaseNameChars) + suffix;
  const std::string narrowPrefix = QString::fromStdU16String(prefix).toStdString();
  // The project's record holds a limited name: a longer one would name
  // another file. The unique part has a fixed length.
  const fs::path named = folder / (prefix + u"XXXXXX.bmp");
  if (!VelumoLib::FitsWorkFileName(named.u16string())) {
    writeFailure_ = GetMsg(msg::m4499);
    *code = kBadArg;
    return {};
  }
  // The name is held until the bitmap replaces it: one left by a killed
  // program is told from one being written, and from any other file.
  const TBitmapName held(folder, narrowPrefix);
  const fs::path file = held.Path();
  if (file.empty()) {
    writeFailure_ =
        WriteFailureText(folder / (narrowPrefix + ".bmp"), {errno, std::generic_category()});
    *code = kCannotCreate;
    return {};
  }
  // In the record before the bitmap is there: a program killed before it
  // noted the bitmap leaves none that no record names.
  Fondix::AnnounceMadeFile(Fondix::TMadeKind::kComputed, file, fileName_.toStdU16String());
  Imarex::IImageFileWriter* writerRaw = nullptr;
  int rc = ImgIOExpert ? ImgIOExpert->CreateImageWriter(&writerRaw) : int(kCannotCreate);
  if (rc == 0 && writerRaw) {
    const auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(writerRaw);
    rc = writer->Write(Imarex::kImgFormatBmp, file.u16string().c_str(), image);
    if (rc != 0) writeFailure_ = WriteFailureText(file, {errno, std::generic_category()});
  } else if (rc == 0) {
    rc = int(kCannotCreate);
  }
  if (rc != 0) {
    RemoveFile(file);
    Fondix::RecordSettled(file);
    *code = unsigned(rc);
    return {};
  }
  *code = 0;
  return file;
}

namespace {

// The image files the project names, made absolute against `folder`.
void AddImageFiles(VelumoLib::IVelumoProject* project, const fs::path& folder,
                   std::vector<fs::path>* out) {
  const auto add = [&](VelumoLib::IVelumoImage* image) {
    const fs::path name = ImageFileName(image);
    std::error_code ec;
    if (!name.empty()) out->push_back(fs::weakly_canonical(folder / name, ec));
  };
  std::uint32_t sources = 0;
  project->GetSourceImageCount(&sources);
  for (std::uint32_t i = 0; i < sources; ++i) {
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    if (project->GetSourceImage(i, &srcRaw) != 0 || !srcRaw) continue;
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
    add(src.get());
    std::uint32_t computed = 0;
    src->GetComputedImageCount(&computed);
    for (std::uint32_t j = 0; j < computed; ++j) {
      VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
      if (src->GetComputedImage(j, &cmpRaw) != 0 || !cmpRaw) continue;
      add(Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw).get());
    }
  }
}

// The image files a work file names; false when it cannot be read.
bool NamedImageFiles(const fs::path& workFile, std::vector<fs::path>* out) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  std::uint32_t version = 0;
  if (project->LoadFromFile(workFile.u16string().c_str(), &version) != 0) return false;
  AddImageFiles(project.get(), workFile.parent_path(), out);
  return true;
}

bool IsWorldFileName(const fs::path& file) {
  const std::string ext = file.extension().string();
  return std::any_of(std::begin(kWorldFileExtensions), std::end(kWorldFileExtensions),
                     [&](const char* e) { return ext == e; });
}

// True when the file is one of the named ones, or the world file beside
// one of them.
bool Named(const std::vector<fs::path>& named, const fs::path& file) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(file, ec);
  return std::any_of(named.begin(), named.end(), [&](const fs::path& n) {
    return n == real || (n.parent_path() == real.parent_path() && n.stem() == real.stem() &&
                         IsWorldFileName(real));
  });
}

void RemoveUnnamed(const std::vector<fs::path>& files, const std::vector<fs::path>& named) {
  for (const fs::path& file : files)
    if (!Named(named, file)) RemoveFile(file);
}

}  // namespace

int WorkFileNamesImage(const fs::path& workFile, const fs::path& image) {
  std::vector<fs::path> named;
  if (!NamedImageFiles(workFile, &named)) return -1;
  return Named(named, image) ? 1 : 0;
}

void TProjectForm::NoteUnsavedBitmap(const fs::path& file) {
  writtenBitmaps_.push_back(file);
  // A program killed before a save records it leaves it to the next open.
  Fondix::RecordMadeFile(Fondix::TMadeKind::kComputed, file, fileName_.toStdU16String());
}

void TProjectForm::ForgetUnsavedBitmaps() {
  for (const fs::path& file : writtenBitmaps_) Fondix::RecordSettled(file);
  writtenBitmaps_.clear();
}

void TProjectForm::NoteUnsavedScan(const fs::path& file) {
  unsavedScans_.push_back(file);
  // Kept whatever becomes of the project; a program stopped before a save
  // named it offers it at the next open.
  Fondix::RecordMadeFile(Fondix::TMadeKind::kScan, file, fileName_.toStdU16String());
}

void TProjectForm::ForgetUnsavedScans(bool stopped) {
  if (!stopped)
    for (const fs::path& file : unsavedScans_) Fondix::RecordSettled(file);
  unsavedScans_.clear();
}

void TProjectForm::ForgetSavedBitmaps(const fs::path& workFile) {
  if ((writtenBitmaps_.empty() && unsavedScans_.empty()) || !project_) return;
  std::vector<fs::path> named;
  AddImageFiles(project_.get(), workFile.parent_path(), &named);
  const auto saved = [&](const fs::path& file) {
    if (!Named(named, file)) return false;
    Fondix::RecordSettled(file);
    return true;
  };
  std::erase_if(writtenBitmaps_, saved);
  std::erase_if(unsavedScans_, saved);
}

void TProjectForm::OfferKeptScans() {
  if (!project_ || fileName_.isEmpty()) return;
  const fs::path workFile = fileName_.toStdU16String();
  std::vector<fs::path> kept;
  Fondix::SettleDeadRecords([&](const Fondix::TMadeFile& made) {
    std::error_code ec;
    if (made.kind != Fondix::TMadeKind::kScan || !fs::equivalent(made.workFile, workFile, ec))
      return false;
    if (fs::is_regular_file(made.file, ec)) kept.push_back(made.file);
    return true;
  });
  for (const fs::path& file : kept) {
    if (WorkFileNamesImage(workFile, file) != 0) continue;
    if (AskYesNo(
            FormatMsg(msg::m6245, Text(QString::fromStdU16String(file.filename().u16string())))))
      AddSourceImage(QString::fromStdU16String(file.u16string()));
  }
}

void TProjectForm::RemoveUnsavedBitmaps() {
  std::vector<fs::path> named;
  const fs::path workFile = fileName_.toStdU16String();
  std::error_code ec;
  // A work file that cannot be read names nothing for sure: all are kept.
  if (!writtenBitmaps_.empty() && !workFile.empty() && fs::exists(workFile, ec) &&
      !NamedImageFiles(workFile, &named)) {
    ForgetUnsavedBitmaps();
    return;
  }
  // Each out of the record only once it is gone (or named): a program
  // killed before leaves none that no record names.
  for (const fs::path& file : writtenBitmaps_) {
    const bool keep = Named(named, file);
    if (!keep) RemoveFile(file);
    if (keep || !fs::exists(fs::symlink_status(file, ec))) Fondix::RecordSettled(file);
  }
  writtenBitmaps_.clear();
}

void TProjectForm::RemoveLeftBehind(const std::vector<fs::path>& files) {
  if (files.empty() || !project_) return;
  std::vector<fs::path> named;
  AddImageFiles(project_.get(), ProjectFolder(project_.get()), &named);
  RemoveUnnamed(files, named);
}

void TProjectForm::SettleLeftovers() {
  if (!project_) return;
  std::vector<fs::path> images;
  AddImageFiles(project_.get(), ProjectFolder(project_.get()), &images);
  std::vector<TKeptForUser> named;
  const auto path = [](const fs::path& file) {
    return Text(QString::fromStdU16String(file.u16string()));
  };
  SettleKeptImageFiles(images, fileName_.toStdU16String(), &named, [&](const fs::path& file) {
    return AskYesNo(FormatMsg(msg::m6215, path(file)));
  });
  const auto& note = seams_.showNote ? seams_.showNote : seams_.showInfo;
  if (!note) return;
  for (const TKeptForUser& kept : named) {
    const auto as = Text(QString::fromStdU16String(kept.kept.filename().u16string()));
    switch (kept.why) {
      case TKeptForUser::kChangedAfter:
        note(FormatMsg(msg::m6214, path(kept.file), as));
        break;
      case TKeptForUser::kUncertain:
        note(FormatMsg(msg::m6216, path(kept.file), as));
        break;
      case TKeptForUser::kMissing:
        note(FormatMsg(msg::m6217, path(kept.file), as));
        break;
      case TKeptForUser::kReplaced:
        note(FormatMsg(msg::m6218, path(kept.file), as));
        break;
      case TKeptForUser::kRecordUnreadable:
        note(FormatMsg(msg::m6237, path(kept.file), as));
        break;
    }
  }
}

unsigned TProjectForm::AddRectifiedImgToPrj(VelumoLib::IVelumoSrcImage* src,
                                            Imarex::IRasterImage* image, uint32_t* newCmpId) {
  if (newCmpId) *newCmpId = kNoImageId;
  return VelumoGuard(
      kClass, "AddRectifiedImgToPrj",
      [&]() -> unsigned {
        writeFailure_.clear();
        if (!src || !image || !newCmpId || !project_) return kBadArg;
        // Only a source image of this project.
        uint32_t srcId = kNoImageId;
        VelumoLib::IVelumoSrcImage* ownRaw = nullptr;
        if (src->GetID(&srcId) != 0 || project_->GetSourceImageByID(srcId, &ownRaw) != 0)
          return kBadArg;
        const auto own = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(ownRaw);
        if (own.get() != src) return kBadArg;
        unsigned code = 0;
        const fs::path file =
            WriteComputedBitmap(ImageFileName(src).stem().u16string(), u"_R", image, &code);
        if (file.empty()) return code;
        RXL_IMGINFO info{};
        info.Size = sizeof info;
        code = unsigned(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info));
        if (code == 0) code = src->AddComputedImage(VelumoLib::kCompKindRect, &info, newCmpId);
        if (code != 0) {
          RemoveFile(file);
          *newCmpId = kNoImageId;
          return code;
        }
        // The file is the program's own: removing the image deletes it.
        project_->SetCmpImageFileCreated(srcId, *newCmpId);
        NoteUnsavedBitmap(file);
        VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
        if (src->GetComputedImageByID(*newCmpId, &cmpRaw) == 0 && cmpRaw) {
          const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
          AttachThumbnail(cmp.get(), image);
          uint32_t index = 0;
          if (view_ && src->GetComputedImageIndex(*newCmpId, &index) == 0) {
            view_->UpdatePrjTV_CmpImageAdded(srcId, index);
            view_->UpdatePrjTVItemCaptions();
            SetThumbIcon({srcId, *newCmpId}, cmp.get());
          }
        }
        if (form_) form_->InvalidateCommands(false);
        return 0u;
      },
      2u);
}

unsigned TProjectForm::AddMosaicizedImgToPrj(const std::u16string& suffix,
                                             Imarex::IRasterImage* image, uint32_t* newSrcId) {
  if (newSrcId) *newSrcId = kNoImageId;
  return VelumoGuard(
      kClass, "AddMosaicizedImgToPrj",
      [&]() -> unsigned {
        writeFailure_.clear();
        if (!image || !newSrcId || !project_) return kBadArg;
        // The work file holds no more source images.
        if (ProjectFull()) return kProjectFull;
        unsigned code = 0;
        const fs::path file = WriteComputedBitmap(
            ProjectFileName(project_.get()).stem().u16string(), suffix, image, &code);
        if (file.empty()) return code;
        RXL_IMGINFO info{};
        info.Size = sizeof info;
        code = unsigned(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info));
        if (code == 0) code = project_->AddSourceImage(&info, newSrcId);
        if (code != 0) {
          RemoveFile(file);
          *newSrcId = kNoImageId;
          return code;
        }
        NoteUnsavedBitmap(file);
        VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
        if (project_->GetSourceImageByID(*newSrcId, &srcRaw) == 0 && srcRaw) {
          const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
          FrameUprightWhereStoredTurned(src.get(), file);
          AttachThumbnail(src.get(), image);
        }
        uint32_t count = 0;
        project_->GetSourceImageCount(&count);
        if (view_ && count > 0) {
          view_->UpdatePrjTV_SrcImageAdded(count - 1);
          view_->UpdatePrjTVRoot();
          AddThumbnail(int(count - 1));
        }
        if (form_) form_->InvalidateCommands(false);
        return 0u;
      },
      2u);
}

}  // namespace velumo
