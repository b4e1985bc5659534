#pragma once
// Draws one laid-out sheet, in printer pixels with the paper's top-left
// corner at (0, 0): the part of the raster under the sheet's clip, then the
// drawing over it through the rectified window's draw target, switched to
// printing. The printer and the preview both paint through here.
#include <QImage>
#include <cstdint>

#include "velumo/project/sheet_layout.h"

class QPainter;
class QPrinter;

namespace Dravio {
class ICADDrawing;
}
namespace Pixara {
class IGfxRotoTrans;
}

namespace velumo {

struct TImagePrintJob;

struct TPrintContent {
  // The whole image.
  QImage raster;
  // Null draws the raster alone.
  Dravio::ICADDrawing* drawing = nullptr;
  // The image's georeference; null without one. Borrowed from the job.
  Pixara::IGfxRotoTrans* rotoTrans = nullptr;
  // Vertical resolution of the image, for text heights in units of length.
  std::uint32_t resolutionY = 0;
};

// The job's raster converted once; an empty raster when it has none.
TPrintContent ContentOf(const TImagePrintJob& job);

// The layout request of a job on a device: the image's size, the job's
// fit flag and scale, and the lengths of its sides on the ground.
TSheetRequest RequestFor(const TImagePrintJob& job, const TSheetDevice& device,
                         const TSheetMargins& margins);

// The printer's paper, printable area and resolution, in its pixels.
TSheetDevice DeviceOf(const QPrinter& printer);

// The page margins of the settings.
TSheetMargins SettingsMargins();

void PaintSheet(QPainter& painter, const TSheetLayout& layout, const TSheet& sheet,
                const TPrintContent& content);

}  // namespace velumo
