#pragma once
// What the source window's image tools need of the project window: saving
// the project after a kept change of the photograph, and adding and opening
// a corrected picture as a new source image.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

struct TSourceToolHooks {
  // True when the project was written.
  std::function<bool()> saveProject;
  // 0 with the new source image's id; the raster stays the caller's.
  std::function<unsigned(const std::u16string& suffix, Imarex::IRasterImage* raster,
                         std::uint32_t* srcId)>
      addImage;
  // Why the last addition failed, in words; empty when no reason is known.
  std::function<QString()> whyNotAdded;
  std::function<void(std::uint32_t srcId)> openImage;
  // The image's thumbnail changed: the project's views show it again.
  std::function<void(VelumoLib::IVelumoImage* image)> thumbnailChanged;
  // Asked before the image's file is written over: false leaves it as it
  // is. It may point the image at a copy of its file first.
  std::function<bool(VelumoLib::IVelumoImage* image)> mayWriteFile;
  // The image's file read again as its window reads it: true with one
  // reference of the raster in `raster`.
  std::function<bool(VelumoLib::IVelumoImage* image, Imarex::IRasterImage** raster)> readImage;
  // True when the project's work file was changed on disk since the
  // project window last read or wrote it.
  std::function<bool()> workFileChanged;
};

// True when the image's file may be written over (asked through the hook
// where one is installed).
bool MayWriteImageFile(VelumoLib::IVelumoImage* image);

void SetSourceToolHooks(TSourceToolHooks hooks);
const TSourceToolHooks& SourceToolHooks();

}  // namespace velumo
