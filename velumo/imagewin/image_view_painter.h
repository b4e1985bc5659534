#pragma once
// The paint road of an image window: white, the visible part of the raster,
// the primary display list, then the buffer shown on the viewport. Content
// coordinates put raster pixel (0, 0) at kImageContentMargin; the viewport
// shows them shifted by the scroll positions.
#include <QImage>
#include <QPointF>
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
  // The whole picture the paints left on the viewport is held, with the
  // view it shows.
  bool HoldsPicture() const { return !held_.isNull(); }
  // The dirty part of the viewport from the held picture, scaled and
  // shifted to the view now shown at `scale`; false when none is held.
  bool PaintHeld(QPainter& painter, const QRect& dirty, double scale) const;

 private:
  QPointF Origin() const;
  // The part of the viewport just painted at the view, kept in the held
  // picture.
  void Hold(const QRect& part, double scale, const QPointF& origin);

  IVelumoDisplayList* displayList_;
  IScrollSurface* surface_;
  Imarex::IRasterImage* raster_ = nullptr;
  std::uint64_t version_ = 0;
  QImage held_;
  double heldScale_ = 0;
  QPointF heldOrigin_;
};

}  // namespace velumo
