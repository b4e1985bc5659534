#pragma once
// Where a project image's thumbnail can be seen: on the image itself, in
// the project window's thumbnails view and in the work file on disk.
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QSize>
#include <filesystem>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/imagewin/raster_presenter.h"
#include "velumo/project/project_form.h"
#include "velumolib/project/project.h"

namespace velumo::harness {

// The image's thumbnail as a picture; null when it has none.
inline QImage ThumbnailPicture(VelumoLib::IVelumoImage* image) {
  Imarex::IRasterImage* raw = nullptr;
  if (!image || image->GetThumbnail(&raw) != 0 || !raw) return {};
  const auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw);
  std::uint32_t w = 0, h = 0;
  thumb->GetSize(&w, &h);
  QImage picture;
  if (!ConvertRasterRect(*thumb, QRect(0, 0, int(w), int(h)), picture)) return {};
  return picture;
}

inline QSize ThumbnailSize(VelumoLib::IVelumoImage* image) {
  return ThumbnailPicture(image).size();
}

// The picture the thumbnails view shows for the image.
inline QImage ViewThumbnailPicture(const TProjectForm& project, TPrjItemKey key) {
  QListWidget* view = project.Thumbs();
  for (int i = 0; view && i < view->count(); ++i) {
    const QListWidgetItem* item = view->item(i);
    if (item->data(Qt::UserRole).toUInt() != key.src ||
        item->data(Qt::UserRole + 1).toUInt() != key.cmp)
      continue;
    const QIcon icon = item->icon();
    if (icon.availableSizes().isEmpty()) return {};
    return icon.pixmap(icon.availableSizes().front()).toImage();
  }
  return {};
}

inline QSize ViewThumbnailSize(const TProjectForm& project, TPrjItemKey key) {
  return ViewThumbnailPicture(project, key).size();
}

// The thumbnail the work file holds for the image, read into a project of
// its own.
inline QImage StoredThumbnailPicture(const std::filesystem::path& workFile, TPrjItemKey key) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  std::uint32_t version = 0;
  if (project->LoadFromFile(workFile.u16string().c_str(), &version) != 0) return {};
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  if (project->GetSourceImageByID(key.src, &srcRaw) != 0 || !srcRaw) return {};
  const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
  if (key.cmp == kNoImageId) return ThumbnailPicture(src.get());
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  if (src->GetComputedImageByID(key.cmp, &cmpRaw) != 0 || !cmpRaw) return {};
  const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
  return ThumbnailPicture(cmp.get());
}

inline QSize StoredThumbnailSize(const std::filesystem::path& workFile, TPrjItemKey key) {
  return StoredThumbnailPicture(workFile, key).size();
}

}  // namespace velumo::harness
