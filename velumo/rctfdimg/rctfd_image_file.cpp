// The rectified window's raster and its file: the changed pixels written
// back when the window closes and when the project is saved, and the
// project window's image commands for this window's image.
#include <QString>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";

}  // namespace

bool TRectifiedImageForm::SaveImageIfModified() {
  return VelumoGuard(
      kClass, "SaveImageIfModified",
      [this] {
        if (!rasterModified_) return true;
        const std::filesystem::path file = ImageFilePath(image_.get());
        if (WriteRasterOverImageFile(file, Image()) == 0) {
          rasterModified_ = false;
          return true;
        }
        TMsgBox::Show(GetMsg(msg::m4491) + "\n\n" +
                          FormatMsg(msg::m4510, Text(QString::fromStdU16String(file.u16string()))),
                      TMsgIcon::kCritical);
        return false;
      },
      false);
}

bool TRectifiedImageForm::CanClose() {
  SaveImageIfModified();
  return true;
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
