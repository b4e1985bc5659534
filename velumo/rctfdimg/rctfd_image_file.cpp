// The rectified window's raster and its file: the changed pixels written
// back when the window closes and when the project is saved, and the
// project window's image commands for this window's image.
#include <QString>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/file_read_stamp.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";

}  // namespace

void TRectifiedImageForm::MarkRasterModified() {
  // The raster counts as edited by this flag, not by raster records on the
  // undo stack: records go (a rotation or crop gives up the history) while
  // their edits may still be unwritten, and a raster once written is not
  // written again.
  rasterModified_ = true;
  // The pixels belong to the project like its objects: the project asks
  // to be saved, also after an undo or redo.
  if (project_) project_->SetModified(1);
}

bool TRectifiedImageForm::SaveImageIfModified(bool* declined) {
  if (declined) *declined = false;
  return VelumoGuard(
      kClass, "SaveImageIfModified",
      [this, declined] {
        if (!rasterModified_) return true;
        // Left unwritten, the edit is asked about again at the next save.
        if (!MayWriteImageFile(image_.get())) {
          if (declined) *declined = true;
          return false;
        }
        const std::filesystem::path file = ImageFilePath(image_.get());
        std::error_code refused;
        if (WriteRasterOverImageFile(file, Image(), &refused) == 0) {
          rasterModified_ = false;
          // The file is now the one this window wrote.
          NoteFileRead(this, StampOfFile(file));
          // The project's thumbnail shows the file's new picture, as after
          // a kept rotation or crop.
          AttachThumbnail(image_.get(), file);
          if (const auto& changed = SourceToolHooks().thumbnailChanged) changed(image_.get());
          return true;
        }
        // The cause in words first, where the system gave one.
        QString cause = WriteFailureText(file, refused);
        if (!cause.isEmpty()) cause += '\n';
        TMsgBox::Show(GetMsg(msg::m4491) + "\n\n" + cause +
                          FormatMsg(msg::m4510, Text(QString::fromStdU16String(file.u16string()))),
                      TMsgIcon::kCritical);
        return false;
      },
      false);
}

bool TRectifiedImageForm::CanClose() {
  // Cancel before the write keeps the window and its edit; a write that
  // failed has been reported and lets it close.
  bool declined = false;
  SaveImageIfModified(&declined);
  return !declined;
}

bool TRectifiedImageForm::ProcessImageFileCmd(std::uint16_t id) {
  if (id != kSaveImageCmd && id != kSaveImageCopyCmd && id != kImageShowImgInfoCmd) return false;
  IImageWindowProject* project = PrintCommandOwner();
  std::uint32_t srcId = kNoImageId;
  if (!project || !srcImage_ || srcImage_->GetID(&srcId) != 0) return true;
  if (id == kImageShowImgInfoCmd) {
    project->ShowImageInfo(image_.get(), Image(), srcId);
    return true;
  }
  // The file is copied from disk: the pixels on screen go there first.
  if (!SaveImageIfModified()) return true;
  project->DoCmd_SaveSelImg(id == kSaveImageCopyCmd ? 1 : 0, srcId, cmpId_);
  return true;
}

}  // namespace velumo
