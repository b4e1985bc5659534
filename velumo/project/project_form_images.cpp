// The project window's image windows and the loading of image files.
#include <QFileInfo>
#include <QGuiApplication>
#include <QTreeWidget>
#include <system_error>

#include "platform/imarex/raster_image_imp.h"
#include "platform/rasfil/image_file_probe.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/file_read_stamp.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scrambled_image.h"
#include "velumo/project/wait_cursor.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

// Opens, finds and closes the image windows and reads their files. Opening goes from an already
// open window, through the size check and the load, to the factory, and registers the result in
// windows_. LoadImageFromFile settles where the file is, applies the size limit, and tries the
// program's container before the general reader. Its code goes to ShowLoadFailure, which takes the
// size of a refused picture from refusedSize_. The closing methods leave the work to windows_ and
// refresh the commands afterwards.
constexpr char kClass[] = "TProjectForm";
// The file (or stream) could not be opened.
constexpr unsigned kCannotOpen = 30;
// The picture is larger than the settings allow.
constexpr unsigned kTooLarge = 1;

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using CmpRef = Fondix::StdRef<VelumoLib::IVelumoCmpImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

}  // namespace

TFenzoMDIChildForm* TProjectForm::GetSrcImageForm(uint32_t srcId) const {
  return windows_.Find(TImageWindowKind::kSource, srcId);
}

TFenzoMDIChildForm* TProjectForm::GetCmpImageForm(uint32_t srcId, uint32_t cmpId) const {
  return windows_.Find(TImageWindowKind::kRectified, srcId, cmpId);
}

void TProjectForm::AddImgForm(TFenzoMDIChildForm* form, TImageWindowKind kind, uint32_t srcId,
                              uint32_t cmpId) {
  // A source window belongs to no computed image, so 0 is filed whatever id came in.
  windows_.Add(form, kind, srcId, kind == TImageWindowKind::kSource ? 0 : cmpId);
}

// An id with no source image gives a null image, and OpenImageWindow then returns null unless a
// window for it is already open.
TFenzoMDIChildForm* TProjectForm::OpenSrcImageForm(uint32_t srcId) {
  return VelumoGuard(kClass, "OpenSrcImageForm", [&]() -> TFenzoMDIChildForm* {
    const SrcRef src = SourceById(project_.get(), srcId);
    return OpenImageWindow(TImageWindowKind::kSource, srcId, kNoImageId, src.get());
  });
}

TFenzoMDIChildForm* TProjectForm::OpenCmpImageForm(uint32_t srcId, uint32_t cmpId) {
  return VelumoGuard(kClass, "OpenCmpImageForm", [&]() -> TFenzoMDIChildForm* {
    const SrcRef src = SourceById(project_.get(), srcId);
    const CmpRef cmp = ComputedById(src.get(), cmpId);
    return OpenImageWindow(TImageWindowKind::kRectified, srcId, cmpId, cmp.get());
  });
}

TFenzoMDIChildForm* TProjectForm::OpenImageWindow(TImageWindowKind kind, uint32_t srcId,
                                                  uint32_t cmpId, VelumoLib::IVelumoImage* image) {
  // Looked for first, so that an open window is neither loaded again nor asked about its size.
  if (TFenzoMDIChildForm* open = windows_.Find(kind, srcId, cmpId)) {
    open->BringToFront();
    return open;
  }
  if (!image) return nullptr;
  // A picture that no longer fits the project's record is not shown under
  // the objects placed on the recorded one without the user's word.
  TImageSizeChange resized;
  // The question is put only when the check reports a change; declining it opens nothing and
  // leaves the record as it is.
  if (imageSizes_.Check(project_.get(), {srcId, cmpId}, image, &resized) &&
      !AskYesNo(ImageSizeChangeText(resized) + "\n\n" + GetMsg(msg::m6383) + "\n\n" +
                GetMsg(msg::m6385)))
    return nullptr;
  // Kept apart from file, which loading may redirect: the difference between the two shows that
  // the picture was found elsewhere.
  const std::u16string recorded = ImageFileName(image).u16string();
  std::u16string file = recorded;
  RasterRef raster;
  // What the window reads, stamped before it is read: a change meanwhile
  // counts as a change since.
  TFileStamp read = StampOfFile(recorded);
  if (const unsigned rc = LoadImageFromFile(file, &raster, ReadUpright(image)); rc != 0) {
    ShowLoadFailure(recorded, rc);
    return nullptr;
  }
  // The first stamp belongs to the recorded place, so the file that was really read needs its own.
  if (file != recorded) read = StampOfFile(file);
  // Only a real move marks the project changed.
  if (file != recorded) image->SetFileName(file.c_str());
  NoteOldPlace(image);
  // The pixels are moved to the factory, so raster must not be used after this line.
  TFenzoMDIChildForm* made = factory_ ? factory_(kind, srcId, cmpId, std::move(raster)) : nullptr;
  NoteFileRead(dynamic_cast<TBaseImageForm*>(made), std::move(read));
  AddImgForm(made, kind, srcId, cmpId);
  return made;
}

bool TProjectForm::CloseAllImgForms(bool ask) {
  return VelumoGuard(
      kClass, "CloseAllImgForms",
      [&] {
        const bool closed = windows_.CloseAll(ask);
        // Refreshed whatever the answer was, as are the commands in the two closing methods below.
        if (form_) form_->InvalidateCommands(false);
        return closed;
      },
      false);
}

bool TProjectForm::CloseAllCmpImgForms(uint32_t srcId) {
  return VelumoGuard(
      kClass, "CloseAllCmpImgForms",
      [&] {
        const bool closed = windows_.CloseAllCmp(srcId);
        if (form_) form_->InvalidateCommands(false);
        return closed;
      },
      false);
}

bool TProjectForm::CloseThisForm(TFenzoMDIChildForm* form) {
  return VelumoGuard(
      kClass, "CloseThisForm",
      [&] {
        const bool closed = windows_.CloseThisForm(form);
        if (form_) form_->InvalidateCommands(false);
        return closed;
      },
      false);
}

// The root opens nothing; a key without a computed id opens the source image.
void TProjectForm::DoCmd_OpenSelPrjItem() {
  VelumoGuard(kClass, "DoCmd_OpenSelPrjItem", [&] {
    if (!tree_ || !tree_->currentItem()) return;
    const TPrjItemKey key = ItemKey(tree_->currentItem());
    if (key.src == kNoImageId) return;
    if (key.cmp == kNoImageId)
      OpenSrcImageForm(key.src);
    else
      OpenCmpImageForm(key.src, key.cmp);
  });
}

// Returns 0 with *image set, or a code with *image empty: 30 for a file that cannot be opened, 1
// for a picture over the limit, 10 for a null image argument, 2 for a failure inside the reader,
// or the reader's own code. The path is both input and output, and changes only when the load
// succeeded from the project's folder.
unsigned TProjectForm::LoadImageFromFile(std::u16string& path, RasterRef* image, bool upright) {
  return VelumoGuard(
      kClass, "LoadImageFromFile",
      [&]() -> unsigned {
        if (!image) return 10;
        *image = {};
        if (!ImgIOExpert) return kCannotOpen;
        Imarex::IImageFileReader* readerRaw = nullptr;
        if (const int rc = ImgIOExpert->CreateImageReader(&readerRaw); rc != 0 || !readerRaw)
          return rc != 0 ? unsigned(rc) : kCannotOpen;
        const auto reader = Fondix::StdRef<Imarex::IImageFileReader>::Adopt(readerRaw);
        // Lives until the return, so every early exit below restores the cursor too.
        const TWaitCursor wait;
        // A file moved with the project is found in the project's folder.
        fs::path settled = path;
        std::error_code ec;
        bool elsewhere = false;
        // Only the file name is carried over: with "/old/scans/a.tif" gone and the project in
        // "/work/p", "/work/p/a.tif" is tried. A project without a folder leaves nowhere to look.
        if (!fs::exists(settled, ec)) {
          const fs::path folder = ProjectFolder(project_.get());
          if (folder.empty()) return kCannotOpen;
          settled = folder / settled.filename();
          elsewhere = true;
        }
        // Existing is not enough: a directory of that name is refused here as well.
        if (!fs::is_regular_file(settled, ec)) return kCannotOpen;
        // A file replaced by a larger picture is refused before it is read.
        RXL_IMGINFO info{};
        info.Size = sizeof info;
        const auto [maxW, maxH] = ImageSizeLimit();
        // Exceeding one side is enough: under a limit of 10000 by 10000, 12000 by 500 is refused
        // and 10000 by 10000 passes. The probe gets the same upright flag as the reader, so both
        // speak of the same width and height. A probe that fails refuses nothing and leaves the
        // decision to the readers.
        if (Rasfil::GetImageFileInfo(settled.u16string().c_str(), &info, upright) == 0 &&
            (info.Width > uint32_t(maxW) || info.Height > uint32_t(maxH))) {
          // Kept for ShowLoadFailure, since the return value has no room for the size.
          refusedSize_ = {info.Width, info.Height};
          return kTooLarge;
        }
        // The program's own container first; it refuses any other file
        // after its header.
        Imarex::IRasterImage* scrambledRaw = nullptr;
        if (ReadScrambledImageFile(settled.u16string().c_str(), ImgIOExpert, &scrambledRaw) == 0 &&
            scrambledRaw) {
          auto scrambled = RasterRef::Adopt(scrambledRaw);
          // The limit is checked again on the decoded picture, because the probe above may have
          // failed on this file.
          uint32_t w = 0, h = 0;
          scrambled->GetSize(&w, &h);
          if (w > uint32_t(maxW) || h > uint32_t(maxH)) {
            refusedSize_ = {w, h};
            return kTooLarge;
          }
          // Written only now, so a failed load leaves the caller's path as it was.
          if (elsewhere) path = settled.u16string();
          *image = std::move(scrambled);
          return 0u;
        }
        auto raster = RasterRef::Adopt(new Imarex::IRfRasterImageImp(ImgIOExpert));
        // A failure inside the reader counts as an unreadable file, with
        // no message of its own: the callers report it.
        int rc = 2;
        try {
          rc = reader->ReadFromFile(settled.u16string().c_str(), raster.get(), upright);
        } catch (const std::exception&) {
          rc = 2;
        }
        // The half-filled raster is dropped here, and *image stays empty from the reset at the
        // top.
        if (rc != 0) return unsigned(rc);
        if (elsewhere) path = settled.u16string();
        *image = std::move(raster);
        return 0u;
      },
      2u);
}

// Codes other than 30 and 1 share one general text. For 1 the size comes from the latest refusal,
// so call this before another file is loaded.
void TProjectForm::ShowLoadFailure(const std::u16string& file, unsigned code) {
  if (!seams_.showError) return;
  const QString name = QFileInfo(QString::fromStdU16String(file)).fileName();
  QString text = FormatMsg(msg::m4480, Text(name)) + "\n\n" + GetMsg(msg::m4481) + '\n';
  if (code == kCannotOpen) {
    text += GetMsg(msg::m4482) + '\n' + GetMsg(msg::m4483);
  } else if (code == kTooLarge) {
    const auto [maxW, maxH] = ImageSizeLimit();
    text += FormatMsg(msg::m4498, int(refusedSize_.first), int(refusedSize_.second), maxW, maxH);
  } else {
    text += GetMsg(msg::m4484);
  }
  seams_.showError(text);
}

}  // namespace velumo
