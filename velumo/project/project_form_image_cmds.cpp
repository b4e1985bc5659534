// The project window's commands on one image: removing it, saving or
// exporting it, and describing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/rasfil/format_info.h"
#include "platform/varix/temp_files.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/image_save_dialog.h"
#include "velumo/project/img_info_dialog.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scrambled_image.h"
#include "velumo/project/scrambled_marker.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/project_file.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

// Carries out commands 303, 304, 305 and 416 on the tree's current item, which is known by a pair
// of source and computed id. Lookups go from the project through the source image to the computed
// one and give an empty reference when a step fails. Removal closes the windows first, then
// changes the project, and only then the tree. Saving copies the file's bytes when the extension
// stays the same and otherwise decodes and writes the picture anew; in mode 0 the project then
// records the new file. The save filter is built once and kept in the form.
constexpr char kClass[] = "TProjectForm";
// Thumbnail items carry their source and computed ids under these two roles; whatever fills the
// list must store them the same way, or RemoveThumbItem finds nothing.
constexpr int kSrcIdRole = Qt::UserRole;
constexpr int kCmpIdRole = Qt::UserRole + 1;

using ImageRef = Fondix::StdRef<VelumoLib::IVelumoImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// The dot stays in the result: "photo.JPG" gives ".jpg", and a name without extension gives an
// empty string.
QString Lower(const fs::path& p) {
  return QString::fromStdU16String(p.extension().u16string()).toLower();
}

// A copy that replaces the target only once it is complete; none when it
// is, else the system's reason. Through a link the file it names is
// replaced, with its access; a new file has the mode the umask gives; a
// file the user may not write is refused.
std::error_code CopyReplacing(const fs::path& from, const fs::path& chosen) {
  const fs::path to = Fondix::LinkTarget(chosen);
  // Asked explicitly, since a rename needs write access to the folder only and would replace a
  // read-only file without complaint.
  if (const int refusal = Fondix::WriteRefusal(to)) return {refusal, std::generic_category()};
  fs::path temp;
  // Only the name is wanted here: the descriptor is closed at once and the bytes are copied by
  // path.
  const int made = Fondix::CreateReplacementFile(to, "w~", 6, ".tmp", false, &temp);
  // errno is read before any other call can change it.
  if (made < 0) return {errno, std::generic_category()};
  ::close(made);
  // Two codes, so that a failed clean-up does not overwrite the reason the copy failed.
  std::error_code ec, ignored;
  // By hand rather than fs::copy_file, which gives a full disk as an
  // input/output error.
  if ((ec = Varix::CopyBytesInto(from, temp))) {
    fs::remove(temp, ignored);
    return ec;
  }
  // Until this rename the target has not been touched; a failure here leaves it as it was and
  // drops the temporary file.
  fs::rename(temp, to, ec);
  if (ec) fs::remove(temp, ignored);
  return ec;
}

// The writable format whose extensions hold `ext` (lower case, no dot).
int WriteFormatOf(const QString& ext) {
  // The answer 0 means no such format, also when the formats cannot be counted; the save command
  // refuses on it.
  uint32_t count = 0;
  if (Rasfil::GetFormatCount(&count) != 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    ImageFormatInfo info{};
    info.Size = sizeof info;
    if (Rasfil::GetFormatInfo(i, &info) != 0 || !(info.Flags & Rasfil::kFormatWritable)) continue;
    // At most four extensions are looked at, whatever count the format reports. Where two writable
    // formats share an extension, the one with the lower index wins.
    for (uint32_t k = 0; k < std::min<uint32_t>(info.ExtensionCount, 4); ++k)
      if (QString::fromUtf16(info.Extensions[k]).toLower() == ext) return int(info.FormatCode);
  }
  return 0;
}

}  // namespace

// A key without a computed id means the source image itself. The result is empty when there is no
// project, no source id or no image under the ids, so callers have to test it.
ImageRef TProjectForm::ImageOf(TPrjItemKey key) const {
  if (!project_ || key.src == kNoImageId) return {};
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  if (project_->GetSourceImageByID(key.src, &srcRaw) != 0 || !srcRaw) return {};
  auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
  // src gives up its own reference on return, so the result needs one more; the computed image's
  // reference below is passed on as it came.
  if (key.cmp == kNoImageId) return ImageRef::Share(src.get());
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  if (src->GetComputedImageByID(key.cmp, &cmpRaw) != 0 || !cmpRaw) return {};
  return ImageRef::Adopt(cmpRaw);
}

TPrjItemKey TProjectForm::SelectedKey() const {
  return tree_ ? ItemKey(tree_->currentItem()) : TPrjItemKey{};
}

// Only adds to the set and takes nothing out. The ids have to match those handled in
// ProcessImageCmd.
void TProjectForm::UpdateImageCmdSets(TFenzoCmdSet& enabled) const {
  const TPrjItemKey key = SelectedKey();
  // Any node but the root; the root has no key.
  if (tree_ && tree_->currentItem() && key.src != kNoImageId) {
    for (std::uint16_t id : {303, 304, 305, 416}) enabled.Include(id);
  }
}

// True says that the id belongs to this group, not that the command succeeded.
bool TProjectForm::ProcessImageCmd(std::uint16_t id) {
  switch (id) {
    case 303:
      DoCmd_DelSelPrjItem();
      return true;
    case 304:
      // Without ids the save command falls back on the tree's selection; 0 makes the project
      // follow the new file, 1 leaves its record alone.
      DoCmd_SaveSelImg(0, kNoImageId, kNoImageId);
      return true;
    case 305:
      DoCmd_SaveSelImg(1, kNoImageId, kNoImageId);
      return true;
    case 416:
      ShowImageInfo(nullptr, nullptr, kNoImageId);
      return true;
    default:
      return false;
  }
}

// True when at least one window wrote its picture. False is no proof of failure: it also comes
// back when nothing was modified.
bool TProjectForm::SaveModifiedImages() {
  return VelumoGuard(
      kClass, "SaveModifiedImages",
      [&] {
        bool written = false;
        for (TFenzoMDIChildForm* window : windows_.Windows(TImageWindowKind::kRectified))
          if (auto* rectified = dynamic_cast<TRectifiedImageForm*>(window))
            if (rectified->RasterModified() && rectified->SaveImageIfModified()) written = true;
        return written;
      },
      false);
}

void TProjectForm::RemoveThumbItem(TPrjItemKey key) {
  if (!thumbs_) return;
  for (int i = 0; i < thumbs_->count(); ++i) {
    QListWidgetItem* item = thumbs_->item(i);
    if (item->data(kSrcIdRole).toUInt() == key.src && item->data(kCmpIdRole).toUInt() == key.cmp) {
      // takeItem only detaches the item and leaves it to the caller to delete. The rows shift
      // after that, so the loop ends here.
      delete thumbs_->takeItem(i);
      return;
    }
  }
}

void TProjectForm::DoCmd_DelSelPrjItem() {
  VelumoGuard(kClass, "DoCmd_DelSelPrjItem", [&] {
    QTreeWidgetItem* node = tree_ ? tree_->currentItem() : nullptr;
    if (!project_ || !node) return;
    const TPrjItemKey key = ItemKey(node);
    // The root stands for no image, so there is nothing to remove.
    if (key.src == kNoImageId) {
      if (form_) form_->InvalidateCommands(false);
      return;
    }
    // Without a computed id the whole source image goes, together with its computed images, which
    // is why the question differs.
    const bool source = key.cmp == kNoImageId;
    const QString question =
        source ? GetMsg(msg::m4486) + '\n' + GetMsg(msg::m4487)
               : GetMsg(msg::m4488) + "\n\n" + GetMsg(msg::m4489) + '\n' + GetMsg(msg::m4490);
    if (TMsgBox::Show(question, TMsgIcon::kQuestion, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
      return;
    // A window that refuses to close keeps its image in the project.
    bool closed = true;
    // Starts as a failure, so a path that never reaches the removal call ends in the beep and
    // leaves the node in the tree.
    unsigned rc = 2;
    if (source) {
      // The windows of the computed images go before the source's own, and the first refusal stops
      // the chain.
      closed = CloseAllCmpImgForms(key.src);
      if (closed)
        if (TFenzoMDIChildForm* w = GetSrcImageForm(key.src)) closed = CloseThisForm(w);
      if (closed) {
        VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
        if (project_->GetSourceImageByID(key.src, &srcRaw) == 0 && srcRaw) {
          auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
          // The computed ids can be asked for only while the source image is still in the project,
          // so their thumbnails go before it does.
          uint32_t count = 0;
          src->GetComputedImageCount(&count);
          // The test comes before the decrement, so a count of 3 visits 2, 1 and 0, and a count of
          // 0 visits nothing.
          for (uint32_t k = count; k-- > 0;) {
            uint32_t cmpId = kNoImageId;
            if (src->GetComputedImageID(k, &cmpId) == 0) RemoveThumbItem({key.src, cmpId});
          }
        }
        rc = project_->RemoveSourceImageByID(key.src, 1);
      }
    } else {
      if (TFenzoMDIChildForm* w = GetCmpImageForm(key.src, key.cmp)) closed = CloseThisForm(w);
      VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
      if (closed && project_->GetSourceImageByID(key.src, &srcRaw) == 0 && srcRaw) {
        auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
        rc = src->RemoveComputedImageByID(key.cmp, 1);
      }
    }
    if (closed && rc == 0) {
      RemoveThumbItem(key);
      // Deleting a tree item also takes it and its children out of the widget.
      delete node;
      if (view_) {
        view_->UpdatePrjTVRoot();
        view_->UpdatePrjTVItemCaptions();
      }
    } else {
      TMsgBox::Beep();
    }
    if (form_) form_->InvalidateCommands(false);
  });
}

// Empty when the image is not found or its name cannot be read; saving stops without a message in
// that case.
std::u16string TProjectForm::ImageFileOf(TPrjItemKey key) const {
  ImageRef image = ImageOf(key);
  if (!image) return {};
  char16_t name[VelumoLib::kFileNameChars] = {};
  uint32_t length = 0;
  if (image->GetFileName(name, &length) != 0) return {};
  // The reported length is cut to the buffer's size, so a larger one cannot read past its end.
  return std::u16string(name, std::min<size_t>(length, VelumoLib::kFileNameChars));
}

void TProjectForm::BuildSaveImgFilter(bool withContainer) {
  // Cleared first, because the loop fills it only while it is empty: the default is the first
  // extension of the first writable format.
  saveImgDefExt_.clear();
  uint32_t count = 0;
  if (Rasfil::GetFormatCount(&count) != 0) return;
  QString filter;
  for (uint32_t i = 0; i < count; ++i) {
    ImageFormatInfo info{};
    info.Size = sizeof info;
    if (Rasfil::GetFormatInfo(i, &info) != 0 || !(info.Flags & Rasfil::kFormatWritable) ||
        info.ExtensionCount == 0)
      continue;
    QStringList patterns;
    for (uint32_t k = 0; k < std::min<uint32_t>(info.ExtensionCount, 4); ++k) {
      const QString ext = QString::fromUtf16(info.Extensions[k]);
      patterns << QStringLiteral("*.") + ext;
      if (saveImgDefExt_.isEmpty()) saveImgDefExt_ = ext.toLower();
    }
    // Descriptions and patterns alternate between bars, as in "A|*.jpg;*.jpeg|B|*.png"; the
    // patterns of one format are parted by semicolons.
    if (!filter.isEmpty()) filter += '|';
    filter += QString::fromUtf16(info.Description) + '|' + patterns.join(';');
  }
  if (withContainer) filter += QStringLiteral("|TQI|*.tqi");
  saveImgFilter_ = filter;
}

// The cause stands on its own line between the two sentences; without one no blank line is left.
void TProjectForm::ShowSaveImgFailure(const QString& first, const QString& second,
                                      const QString& cause) {
  TMsgBox::Show(first + '\n' + (cause.isEmpty() ? QString() : cause + '\n') + second,
                TMsgIcon::kCritical, TMsgButtons::kOk);
}

void TProjectForm::DoCmd_SaveSelImg(int mode, uint32_t srcId, uint32_t cmpId) {
  VelumoGuard(kClass, "DoCmd_SaveSelImg", [&] {
    if (!project_) return;
    const bool container = ScrambledContainerEnabled();
    TPrjItemKey key{srcId, cmpId};
    if (srcId == kNoImageId) key = SelectedKey();
    const std::u16string recorded = ImageFileOf(key);
    if (recorded.empty()) return;
    // Built on the first save and reused afterwards. If it is still empty after that, there is no
    // format to offer.
    if (saveImgFilter_.isEmpty()) {
      BuildSaveImgFilter(container);
      if (saveImgFilter_.isEmpty()) return;
    }
    const fs::path old = recorded;
    const QString chosenText =
        TImageSaveDialog::Ask(GetMsg(msg::m4513), saveImgFilter_, saveImgDefExt_,
                              QString::fromStdU16String(old.stem().u16string()));
    if (chosenText.isEmpty()) return;
    const fs::path chosen = chosenText.toStdU16String();
    std::error_code ec;
    // The image takes the new name: one its record cannot hold is refused
    // before the file is written.
    const fs::path recordedAs = fs::absolute(chosen, ec);
    // Only mode 0 stores the name in the project, so an export may go to a path of any length. The
    // path is made absolute beforehand, so the record does not depend on the working directory.
    if (mode == 0 && !VelumoLib::FitsWorkFileName(recordedAs.u16string())) {
      ShowSaveImgFailure(FormatMsg(msg::m6188, Text(recordedAs.u16string())), GetMsg(msg::m6189));
      return;
    }
    // Linux names differ by letter case: only the very same file is skipped.
    if (fs::weakly_canonical(chosen, ec) == fs::weakly_canonical(old, ec)) return;
    // The extension alone decides, without regard to case: from "a.JPG" to "b.jpg" is a plain
    // copy, while from "a.jpg" to "b.jpeg" is decoded and written again.
    if (Lower(chosen) == Lower(old)) {
      // Same format: the file's bytes as they are, found where the project
      // would load it from.
      std::u16string from = recorded;
      if (!fs::is_regular_file(old, ec)) {
        const fs::path folder = ProjectFolder(project_.get());
        from = folder.empty() ? std::u16string() : (folder / old.filename()).u16string();
      }
      // An empty path means that the project has no folder to search. The code 30 selects the text
      // for a file that could not be opened.
      if (from.empty() || !fs::is_regular_file(from, ec)) {
        ShowLoadFailure(recorded, 30);
        return;
      }
      if (const std::error_code refused = CopyReplacing(from, chosen)) {
        ShowSaveImgFailure(GetMsg(msg::m4491), GetMsg(msg::m4492),
                           WriteFailureText(chosen, refused));
        return;
      }
    } else {
      // A copy that loading may redirect, while the messages go on naming the recorded file.
      std::u16string path = recorded;
      RasterRef image;
      // The pixels the image's items lie on: the copy keeps no orientation.
      const bool upright =
          key.cmp != kNoImageId || ReadUpright(SourceById(project_.get(), key.src).get());
      // A load that reports success but gives no picture is shown as code 2, the general
      // unreadable case.
      if (const unsigned rc = LoadImageFromFile(path, &image, upright); rc != 0 || !image) {
        ShowLoadFailure(recorded, rc ? rc : 2);
        return;
      }
      if (container && Lower(chosen) == QStringLiteral(".tqi")) {
        if (WriteScrambledImageFile(chosen.u16string().c_str(), ImgIOExpert, image.get(),
                                    kScrambledJpeg) != 0) {
          ShowSaveImgFailure(GetMsg(msg::m4491), GetMsg(msg::m4492));
          return;
        }
      } else {
        Imarex::IImageFileWriter* writerRaw = nullptr;
        if (!ImgIOExpert || ImgIOExpert->CreateImageWriter(&writerRaw) != 0 || !writerRaw) {
          ShowSaveImgFailure(GetMsg(msg::m4493), GetMsg(msg::m4494));
          return;
        }
        auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(writerRaw);
        // mid(1) drops the dot, as the format list holds extensions without it: ".png" is looked
        // up as "png".
        const int format = WriteFormatOf(Lower(chosen).mid(1));
        if (format == 0) {
          ShowSaveImgFailure(GetMsg(msg::m4491), GetMsg(msg::m4492));
          return;
        }
        if (writer->Write(format, chosen.u16string().c_str(), image.get()) != 0) {
          // errno is taken straight after the failed write, before the message calls can overwrite
          // it.
          const std::error_code refused{errno, std::generic_category()};
          ShowSaveImgFailure(GetMsg(msg::m4491), GetMsg(msg::m4492),
                             WriteFailureText(chosen, refused));
          return;
        }
      }
    }
    // An export ends here; what follows moves the project's record and captions to the new file,
    // and is reached only once that file is written.
    if (mode != 0) return;
    ImageRef image = ImageOf(key);
    if (!image) return;
    image->SetFileName(recordedAs.u16string().c_str());
    if (key.cmp == kNoImageId) {
      if (auto* w = dynamic_cast<TSourceImageForm*>(GetSrcImageForm(key.src))) w->UpdateCaption();
    } else if (auto* w = dynamic_cast<TRectifiedImageForm*>(GetCmpImageForm(key.src, key.cmp))) {
      w->UpdateCaption();
    }
    if (view_) view_->UpdatePrjTVItemCaptions();
    if (form_) form_->InvalidateCommands(false);
  });
}

void TProjectForm::UpdateImageCaptions() {
  for (TFenzoMDIChildForm* window : windows_.Windows(TImageWindowKind::kSource))
    if (auto* w = dynamic_cast<TSourceImageForm*>(window)) w->UpdateCaption();
  for (TFenzoMDIChildForm* window : windows_.Windows(TImageWindowKind::kRectified))
    if (auto* w = dynamic_cast<TRectifiedImageForm*>(window)) w->UpdateCaption();
}

// Without an image the tree's selection is described and the sourceId passed in is replaced by the
// selected one. True comes back only when the dialog was accepted.
bool TProjectForm::ShowImageInfo(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster,
                                 uint32_t sourceId) {
  bool ok = false;
  VelumoGuard(kClass, "ShowImageInfo", [&] {
    if (!project_) return;
    // Holds the reference while the dialog works with the bare pointer taken from it.
    ImageRef fetched;
    if (!image) {
      const TPrjItemKey key = SelectedKey();
      if (key.src == kNoImageId) return;
      fetched = ImageOf(key);
      image = fetched.get();
      sourceId = key.src;
    }
    if (!image) return;
    TImgInfoDialog dialog(form_, project_.get(), image, raster, sourceId);
    ok = TDialogRunner::Exec(dialog) == QDialog::Accepted;
    // The description of the image may have changed: the dialog wrote it.
    if (ok && form_) form_->InvalidateCommands(false);
  });
  return ok;
}

}  // namespace velumo
