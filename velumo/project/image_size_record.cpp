#include "velumo/project/image_size_record.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/rasfil/image_info.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/project/image_refs.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// Where the image is read from: a file moved with the project is found in
// the project's folder. Only a regular file is read: a pipe or a device
// named as the image would hold the open.
fs::path ImageFileOf(VelumoLib::IVelumoProject* project, VelumoLib::IVelumoImage* image) {
  const fs::path name = ImageFileName(image);
  if (name.empty()) return {};
  std::error_code ec;
  fs::path file = name;
  if (!fs::exists(file, ec)) {
    const fs::path folder = ProjectFolder(project);
    if (folder.empty()) return {};
    file = folder / name.filename();
  }
  return fs::is_regular_file(file, ec) ? file : fs::path{};
}

// A thumbnail the loader made up for want of one (64 x 64, all black)
// records nothing.
bool Recorded(Imarex::IRasterImage* thumbnail, std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) return false;
  if (w != 64 || h != 64) return true;
  Imarex::TRasterRows rows;
  if (thumbnail->GetRows(&rows) != 0 || !rows.data) return false;
  const std::size_t used = std::size_t(rows.width) * rows.bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const auto row = rows.Row(y).first(used);
    if (std::any_of(row.begin(), row.end(), [](std::uint8_t b) { return b != 0; })) return true;
  }
  return false;
}

// Whether a thumbnail of tw x th is the picture of w x h fitted: each side
// may be off by the rounding of its scaled decode.
bool FitsProportions(std::uint32_t tw, std::uint32_t th, std::uint32_t w, std::uint32_t h) {
  const long long off = (long long)tw * h - (long long)th * w;
  return std::llabs(off) <= ((long long)w + h) * 3 / 2;
}

}  // namespace

bool TImageSizeRecord::Check(VelumoLib::IVelumoProject* project, TPrjItemKey key,
                             VelumoLib::IVelumoImage* image, TImageSizeChange* change) {
  if (!image) return false;
  Imarex::IRasterImage* thumbRaw = nullptr;
  if (image->GetThumbnail(&thumbRaw) != 0 || !thumbRaw) return false;
  const auto thumb = RasterRef::Adopt(thumbRaw);
  std::uint32_t tw = 0, th = 0;
  thumb->GetSize(&tw, &th);
  const fs::path file = ImageFileOf(project, image);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  if (file.empty() || Rasfil::GetImageFileInfo(file.u16string().c_str(), &info, true) != 0 ||
      info.Width == 0 || info.Height == 0)
    return false;
  const std::uint32_t w = info.Width, h = info.Height;
  TImageSizeChange c{key, file, w, h, 0, 0, tw, th, false};
  const auto seen = seen_.find({key.src, key.cmp});
  // The exact size holds while the project's record of the image is the one
  // it was seen with.
  if (seen != seen_.end() && seen->second.thumbnail.get() == thumb.get()) {
    if (seen->second.width == w && seen->second.height == h) return false;
    c.recordedWidth = seen->second.width;
    c.recordedHeight = seen->second.height;
    c.quarterTurn = c.recordedWidth == h && c.recordedHeight == w;
  } else {
    if (!Recorded(thumb.get(), tw, th)) return false;
    if (FitsProportions(tw, th, w, h)) {
      seen_[{key.src, key.cmp}] = {w, h, thumb};
      return false;
    }
    // The thumbnail tells the proportions, not the size.
    c.quarterTurn = FitsProportions(tw, th, h, w);
  }
  if (change) *change = std::move(c);
  return true;
}

std::vector<TImageSizeChange> TImageSizeRecord::Check(VelumoLib::IVelumoProject* project,
                                                      VelumoLib::IVelumoImage* skip) {
  std::vector<TImageSizeChange> changes;
  std::uint32_t sources = 0;
  if (!project || project->GetSourceImageCount(&sources) != 0) return changes;
  for (std::uint32_t i = 0; i < sources; ++i) {
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    if (project->GetSourceImage(i, &srcRaw) != 0 || !srcRaw) continue;
    const auto src = SrcImageRef::Adopt(srcRaw);
    TPrjItemKey key;
    if (src->GetID(&key.src) != 0) continue;
    TImageSizeChange change;
    if (!src->SameInterface(skip) && Check(project, key, src.get(), &change))
      changes.push_back(std::move(change));
    std::uint32_t computed = 0;
    src->GetComputedImageCount(&computed);
    for (std::uint32_t j = 0; j < computed; ++j) {
      VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
      if (src->GetComputedImage(j, &cmpRaw) != 0 || !cmpRaw) continue;
      const auto cmp = CmpImageRef::Adopt(cmpRaw);
      if (!cmp->SameInterface(skip) && cmp->GetID(&key.cmp) == 0 &&
          Check(project, key, cmp.get(), &change))
        changes.push_back(std::move(change));
    }
  }
  return changes;
}

QString ImageSizeChangeText(const TImageSizeChange& c) {
  const Text name(QString::fromStdU16String(c.file.u16string()));
  if (c.recordedWidth == 0)
    return FormatMsg(c.quarterTurn ? msg::m6388 : msg::m6382, name, int(c.width), int(c.height),
                     int(c.thumbWidth), int(c.thumbHeight));
  QString text = FormatMsg(msg::m6380, name, int(c.width), int(c.height), int(c.recordedWidth),
                           int(c.recordedHeight));
  if (c.quarterTurn) text += ' ' + GetMsg(msg::m6381);
  return text;
}

QString ImageSizeChangesText(const std::vector<TImageSizeChange>& changes) {
  QString text;
  for (const TImageSizeChange& c : changes) {
    if (!text.isEmpty()) text += '\n';
    text += ImageSizeChangeText(c);
  }
  return text;
}

}  // namespace velumo
