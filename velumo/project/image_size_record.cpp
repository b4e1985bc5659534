#include "velumo/project/image_size_record.h"

#include <algorithm>
#include <cmath>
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

// Each image computed from the photograph.
template <class F>
void ForEachComputedImage(VelumoLib::IVelumoSrcImage* src, F&& f) {
  std::uint32_t computed = 0;
  src->GetComputedImageCount(&computed);
  for (std::uint32_t j = 0; j < computed; ++j) {
    VelumoLib::IVelumoCmpImage* raw = nullptr;
    if (src->GetComputedImage(j, &raw) != 0 || !raw) continue;
    const auto cmp = CmpImageRef::Adopt(raw);
    f(cmp.get());
  }
}

constexpr std::uint8_t kPointNotPlaced = 4;
// A click on the picture's very edge lands up to half a pixel beyond it.
constexpr double kEdgeSlack = 0.5;
constexpr double kLargestSide = double(1u << 20);

// The points of the photograph's plumb lines, placed control points and
// markers.
template <class F>
void ForEachObjectPoint(VelumoLib::IVelumoSrcImage* src, F&& f) {
  std::uint32_t count = 0;
  if (src->GetCadentiCount(&count) == 0)
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcCadente line{};
      line.Size = sizeof line;
      if (src->GetCadente(i, &line) != 0) continue;
      f(line.P1);
      f(line.P2);
    }
  if (src->GetGCPointCount(&count) == 0)
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcGCPoint point{};
      point.Size = sizeof point;
      if (src->GetGCPoint(i, &point) == 0 && !(point.Flags & kPointNotPlaced)) f(point.Position);
    }
  if (src->GetDistortionMarkerCount(&count) == 0)
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcDistortionMarker marker{};
      marker.Size = sizeof marker;
      if (src->GetDistortionMarker(i, &marker) != 0) continue;
      for (const auto& p : marker.Points) f(p);
    }
}

// The photograph's optical axis and the one each rectification from it
// was computed with.
std::vector<VelumoLib::T_POINT2D> OpticalAxes(VelumoLib::IVelumoSrcImage* src) {
  std::vector<VelumoLib::T_POINT2D> axes;
  VelumoLib::T_POINT2D axis{0, 0};
  if (src->GetOpticalAxis(&axis) == 0) axes.push_back(axis);
  ForEachComputedImage(src, [&](VelumoLib::IVelumoCmpImage* cmp) {
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp);
    if (rectified && rectified->GetOpticalAxis(&axis) == 0) axes.push_back(axis);
  });
  return axes;
}

// Whether the photograph's objects were placed on another picture than the
// w x h one shown now, whose proportions its thumbnail tw x th keeps. The
// user may have moved the axis, and a crop kept by the program leaves
// objects beyond the new edge and the axis where it was: the thumbnail it
// made of the new picture then fits it exactly.
bool ObjectsTellOtherSize(VelumoLib::IVelumoSrcImage* src, std::uint32_t w, std::uint32_t h,
                          std::uint32_t tw, std::uint32_t th, TImageSizeChange* c) {
  const bool thumbnailOfNow = IsThumbnailOf(tw, th, w, h);
  double beyond = kEdgeSlack;
  VelumoLib::T_POINT2D farthest{0, 0};
  ForEachObjectPoint(src, [&](const VelumoLib::T_POINT2D& p) {
    const double off = std::max({-p.x, p.x - w, -p.y, p.y - h});
    if (off > beyond) {
      beyond = off;
      farthest = p;
    }
  });
  const bool objectsBeyond = beyond > kEdgeSlack;
  const std::vector<VelumoLib::T_POINT2D> axes = OpticalAxes(src);
  // An axis at the middle of this picture: the size agrees.
  for (const auto& a : axes)
    if (2 * a.x == w && 2 * a.y == h) return false;
  for (const auto& a : axes) {
    const double rw = 2 * a.x, rh = 2 * a.y;
    if (!(rw >= 1 && rh >= 1 && rw <= kLargestSide && rh <= kLargestSide) || rw != std::floor(rw) ||
        rh != std::floor(rh))
      continue;
    const auto recordedW = std::uint32_t(rw), recordedH = std::uint32_t(rh);
    if (!IsThumbnailOf(tw, th, recordedW, recordedH)) continue;
    // The same proportions exactly leave the thumbnail alike: only an axis
    // off this picture, or objects beyond it, then tell.
    const bool scaled = std::uint64_t(recordedW) * h == std::uint64_t(recordedH) * w;
    const bool axisOff = a.x >= w || a.y >= h;
    if (!thumbnailOfNow || (scaled && (axisOff || objectsBeyond))) {
      c->recordedWidth = recordedW;
      c->recordedHeight = recordedH;
      c->witness = TSizeWitness::kAxis;
      return true;
    }
  }
  if (!objectsBeyond || thumbnailOfNow) return false;
  c->witness = TSizeWitness::kMarks;
  c->farthestX = farthest.x;
  c->farthestY = farthest.y;
  return true;
}

// The same for a photograph, on its picture as its window shows it.
bool SourceObjectsTellOtherSize(VelumoLib::IVelumoImage* image, const fs::path& file,
                                std::uint32_t tw, std::uint32_t th, TImageSizeChange* c) {
  auto* src = dynamic_cast<VelumoLib::IVelumoSrcImage*>(image);
  if (!src) return false;
  if (!ReadUpright(image)) {
    RXL_IMGINFO stored{};
    stored.Size = sizeof stored;
    if (Rasfil::GetImageFileInfo(file.u16string().c_str(), &stored, false) != 0) return false;
    c->width = stored.Width;
    c->height = stored.Height;
  }
  return ObjectsTellOtherSize(src, c->width, c->height, tw, th, c);
}

// A coordinate as a message shows it.
int Shown(double v) {
  return int(std::lround(std::clamp(v, -1e9, 1e9)));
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
      if (!SourceObjectsTellOtherSize(image, file, tw, th, &c)) {
        seen_[{key.src, key.cmp}] = {w, h, thumb};
        return false;
      }
    } else {
      // The thumbnail tells the proportions, not the size.
      c.quarterTurn = FitsProportions(tw, th, h, w);
    }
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
    ForEachComputedImage(src.get(), [&](VelumoLib::IVelumoCmpImage* cmp) {
      if (!cmp->SameInterface(skip) && cmp->GetID(&key.cmp) == 0 &&
          Check(project, key, cmp, &change))
        changes.push_back(std::move(change));
    });
  }
  return changes;
}

QString ImageSizeChangeText(const TImageSizeChange& c) {
  const Text name(QString::fromStdU16String(c.file.u16string()));
  if (c.witness == TSizeWitness::kAxis)
    return FormatMsg(msg::m6389, name, int(c.width), int(c.height), int(c.recordedWidth),
                     int(c.recordedHeight));
  if (c.witness == TSizeWitness::kMarks)
    return FormatMsg(msg::m6390, name, int(c.width), int(c.height), Shown(c.farthestX),
                     Shown(c.farthestY));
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
