#pragma once
// The image windows hand the print command to the project window, which
// owns the project and prints one of its images, and ask it for the other
// services of their image.
#include <cstdint>

#include "velumo/foundation/image_ids.h"

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

class TFenzoCmdSet;

// What an image window asks of the project window that owns its image.
class IImageWindowProject {
 public:
  virtual bool ProjectOpen() const = 0;
  virtual void DoCmd_Print(std::uint32_t srcId, std::uint32_t cmpId) = 0;
  virtual void DoCmd_ExportVectors(std::uint32_t sourceId, std::uint32_t computedId) = 0;
  // Commands 304 (mode 0) and 305 (mode 1) for the image; cmpId is
  // kNoImageId for the source image itself.
  virtual void DoCmd_SaveSelImg(int mode, std::uint32_t srcId, std::uint32_t cmpId) = 0;
  // True when the dialog closed with OK.
  virtual bool ShowImageInfo(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster,
                             std::uint32_t sourceId) = 0;

 protected:
  ~IImageWindowProject() = default;
};

inline constexpr std::uint16_t kFilePrintCmd = 171;
inline constexpr std::uint16_t kImageShowImgInfoCmd = 416;
inline constexpr std::uint16_t kSaveImageCmd = 304, kSaveImageCopyCmd = 305;

// The project window that prints; set while it exists.
void SetPrintCommandOwner(IImageWindowProject* owner);
IImageWindowProject* PrintCommandOwner();

// For an image window: enables the print command while it can be run.
void IncludePrintCommand(TFenzoCmdSet& enabled);
// For an image window: runs the print command for its image (cmpId is
// kNoImageId for a source image); false for any other command.
bool HandlePrintCommand(std::uint16_t id, std::uint32_t srcId, std::uint32_t cmpId);

}  // namespace velumo
