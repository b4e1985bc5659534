#pragma once
// The paint road of an image window: white, the visible part of the raster,
// the primary display list, then the buffer shown on the viewport. Content
// coordinates put raster pixel (0, 0) at kImageContentMargin; the viewport
// shows them shifted by the scroll positions.
#include <QRect>
#include <cstdint>
#include <functional>

class QPainter;

namespace Imarex {
class IRasterImage;
}

namespace velumo {

class IVelumoDisplayList;
class IScrollSurface;
struct DisplayRedrawParms;

struct TPaintOptions {
  bool ReplayList = true;
  // Draws into the buffer before it reaches the widget.
  std::function<void(QPainter& buffer)> Overlay;
  // Set: the secondary lists are replayed, then the primary list again with
  // the parameters this adjusts (the copy that follows a dragging tool).
  std::function<void(DisplayRedrawParms& parms)> Feedback;
};

class TImageViewPainter {
 public:
  TImageViewPainter(IVelumoDisplayList* displayList, IScrollSurface* surface)
      : displayList_(displayList), surface_(surface) {}

  void SetRaster(Imarex::IRasterImage* raster, std::uint64_t version);
  // Paints the dirty part of the viewport at the given scale (device pixels
  // per raster pixel).
  void Paint(QPainter& painter, const QRect& dirty, double scale,
             const TPaintOptions& options = {});

 private:
  IVelumoDisplayList* displayList_;
  IScrollSurface* surface_;
  Imarex::IRasterImage* raster_ = nullptr;
  std::uint64_t version_ = 0;
};

}  // namespace velumo
