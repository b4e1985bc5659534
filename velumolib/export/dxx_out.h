#pragma once
// Vector export to DXF: the drawing of an image's vector set written as a
// DXF file, with its layers, line types and text styles, in drawing units
// (pixels) or, with a georeference, in world units.
//
// The file is written under a temporary name in the target's folder and
// renamed over the target only when it is complete; a failure leaves the
// target as it was and no temporary file behind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace VelumoLib {
class IVelumoVectors;
}
namespace Trattex {
class IHatchRegistry;
}
namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxRotoTrans;
}

namespace K9R5 {

// Format words: version in the high byte, kind (0 DXF, 1 DWG) in the low one.
inline constexpr std::uint32_t kFormatDxfR12 = 0x100;
inline constexpr std::uint32_t kFormatDxf2000 = 0x200;

// Result codes.
inline constexpr unsigned kDxxOk = 0;
inline constexpr unsigned kDxxWriteFailed = 2;  // writing, flushing or renaming failed
// A hatch's pattern would be more than kDxxMaxHatchStrokes strokes and dots
// in R12, which keeps no pattern: refused, not drawn otherwise.
inline constexpr unsigned kDxxTooLarge = 3;
// Stopped by the caller's progress: the target is left as it was.
inline constexpr unsigned kDxxStopped = 4;
inline constexpr unsigned kDxxBadArg = 10;
inline constexpr unsigned kDxxNotImplemented = 21;  // a format word this writer does not write
inline constexpr unsigned kDxxCreateFailed = 30;    // no temporary file in the target's folder

// Strokes and dots one patterned hatch may become in R12.
inline constexpr std::size_t kDxxMaxHatchStrokes = 1'000'000;

// Option bit: the raster goes into the drawing as an image reference (DXF
// 2000 only).
inline constexpr std::uint8_t kDxxOptRasterImage = 0x10;

struct DxxOutParms {
  VelumoLib::IVelumoVectors* Vectors = nullptr;
  Trattex::IHatchRegistry* Hatches = nullptr;  // null: hatches keep their boundaries only in R12
  double PixelSizeX = 1.0;                     // world units per pixel
  double PixelSizeY = 1.0;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  std::filesystem::path ImageFile;
  Imarex::IRasterImage* Raster = nullptr;   // null: no image reference, extent from the vectors
  Pixara::IGfxRotoTrans* GeoRef = nullptr;  // null: drawing coordinates
  std::filesystem::path OutputFile;
  // 1: the vectors of the layer with this index are written.
  std::array<std::uint8_t, 8192> LayerFlags;
  std::array<std::uint8_t, 8> Options;
  std::uint8_t OptionBits = kDxxOptRasterImage;
  std::uint32_t Format = kFormatDxf2000;
  // Told now and then how many units of the total are done, two a vector
  // (measured, then written); answering false stops the export. Empty:
  // the export runs to its end untold.
  std::function<bool(std::uint64_t done, std::uint64_t total)> Progress;

  DxxOutParms() {
    LayerFlags.fill(1);
    Options.fill(1);
  }
};

// The hatch a kDxxTooLarge refuses: its layer's name, the middle of its
// box in the file's units and the marks its pattern makes.
struct DxxRefusedHatch {
  std::u16string layer;
  double x = 0, y = 0;
  bool strokes = false;
  bool dots = false;
};

// What went wrong: the result code and the system's error number (0 when
// the failure was not the system's).
struct DxxOutStatus {
  unsigned code = kDxxOk;
  int error = 0;
  DxxRefusedHatch hatch;  // kDxxTooLarge
};

DxxOutStatus PerformDxxOut(const DxxOutParms& request);

}  // namespace K9R5
