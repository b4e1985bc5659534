#pragma once
// One print or preview of a project image: what is printed and how, filled
// anew by the print command for every print and every preview.
#include <QString>
#include <cstdint>

class QPrinter;

namespace Dravio {
class ICADDrawing;
}
namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxRotoTrans;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

inline constexpr std::uint32_t kPrintFitToPage = 0x1;

struct TImagePrintJob {
  // Borrowed from the print command for the life of the job.
  VelumoLib::IVelumoImage* Image = nullptr;
  Imarex::IRasterImage* Raster = nullptr;
  // Image pixels to metres; null for an image without a georeference.
  Pixara::IGfxRotoTrans* RotoTrans = nullptr;
  // Null prints the raster alone.
  Dravio::ICADDrawing* Drawing = nullptr;
  QPrinter* Printer = nullptr;
  QString Title;
  std::uint32_t Flags = 0;
  // n of the scale 1:n when not fitting to the page.
  double Scale = 200.0;

  bool FitToPage() const { return (Flags & kPrintFitToPage) != 0; }
};

}  // namespace velumo
