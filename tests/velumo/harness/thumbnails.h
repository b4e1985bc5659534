#pragma once
// Where a project image's thumbnail can be seen: on the image itself, in
// the project window's thumbnails view and in the work file on disk.
#include <QIcon>
#include <QListWidget>
#include <QSize>
#include <filesystem>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/project_form.h"
#include "velumolib/project/project.h"

namespace velumo::harness {

inline QSize ThumbnailSize(VelumoLib::IVelumoImage* image) {
  Imarex::IRasterImage* raw = nullptr;
  if (!image || image->GetThumbnail(&raw) != 0 || !raw) return {};
  const auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw);
  std::uint32_t w = 0, h = 0;
  thumb->GetSize(&w, &h);
  return QSize(int(w), int(h));
}

// The picture the thumbnails view shows for the image.
inline QSize ViewThumbnailSize(const TProjectForm& project, TPrjItemKey key) {
  QListWidget* view = project.Thumbs();
  for (int i = 0; view && i < view->count(); ++i) {
    const QListWidgetItem* item = view->item(i);
    if (item->data(Qt::UserRole).toUInt() != key.src ||
        item->data(Qt::UserRole + 1).toUInt() != key.cmp)
      continue;
    const QIcon icon = item->icon();
    return icon.availableSizes().isEmpty() ? QSize() : icon.availableSizes().front();
  }
  return {};
}

// The thumbnail the work file holds for the image, read into a project of
// its own.
inline QSize StoredThumbnailSize(const std::filesystem::path& workFile, TPrjItemKey key) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  std::uint32_t version = 0;
  if (project->LoadFromFile(workFile.u16string().c_str(), &version) != 0) return {};
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  if (project->GetSourceImageByID(key.src, &srcRaw) != 0 || !srcRaw) return {};
  const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
  if (key.cmp == kNoImageId) return ThumbnailSize(src.get());
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  if (src->GetComputedImageByID(key.cmp, &cmpRaw) != 0 || !cmpRaw) return {};
  const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
  return ThumbnailSize(cmp.get());
}

}  // namespace velumo::harness
