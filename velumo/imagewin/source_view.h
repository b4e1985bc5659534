#pragma once
// What the source-image draw target and the tool-feedback painters read of
// their window, behind an interface so that they are tested without one;
// and the window's exclusive-or overlay, where rubber bands are drawn so
// that drawing a shape a second time removes it.
//
// Coordinates: device pixels are the zoomer's, y down; content pixels add
// the fixed margin kImageContentMargin (what the display list records);
// client pixels are content pixels less the scroll positions.
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace Dravio {
class ICADDrawing;
}
namespace Pixara {
class IGfxRotoTrans;
class IGfxZoomer;
}  // namespace Pixara
namespace Vistra {
class IDisplayList;
}

namespace velumo {

struct FeedbackShape;

class ISrcImgView {
 public:
  virtual Pixara::IGfxZoomer* ViewZoomer() const = 0;
  virtual int ScrollX() const = 0;
  virtual int ScrollY() const = 0;
  // The recorder of the window's display list; null draws on the canvas.
  virtual Vistra::IDisplayList* ViewDisplayList() const = 0;
  // The paint surface's canvas for drawing without a display list; may be
  // null (nothing is drawn).
  virtual QPainter* ViewCanvas() const = 0;
  // The exclusive-or overlay, client-sized; null when there is none.
  virtual QImage* XorOverlay() = 0;
  // Shows the changed part of the overlay.
  virtual void RepaintRect(const QRect& rect) = 0;
  // The drag preview: the window paints the selection displaced.
  virtual void SetFeedbackShape(const FeedbackShape* shape) = 0;
  virtual void InvalidateSurface() = 0;
  virtual Dravio::ICADDrawing* ViewDrawing() const = 0;
  // The image's georeference, from space to drawing coordinates; null when
  // the two are the same.
  virtual Pixara::IGfxRotoTrans* ViewRotoTrans() const { return nullptr; }

 protected:
  ~ISrcImgView() = default;
};

// A view whose parts are given, for drawing away from a window: onto a
// printed sheet's canvas, or into a part of a display list recorded on
// another thread. It has no overlay and shows nothing.
class TFixedView final : public ISrcImgView {
 public:
  struct TParts {
    Pixara::IGfxZoomer* zoomer = nullptr;
    int scrollX = 0, scrollY = 0;
    Vistra::IDisplayList* list = nullptr;
    QPainter* canvas = nullptr;
    Dravio::ICADDrawing* drawing = nullptr;
    Pixara::IGfxRotoTrans* rotoTrans = nullptr;
  };
  explicit TFixedView(const TParts& parts) : parts_(parts) {}
  // The zoomer, scroll, drawing and georeference of `view`, and `list`.
  TFixedView(ISrcImgView& view, Vistra::IDisplayList* list);

  void SetList(Vistra::IDisplayList* list) { parts_.list = list; }

  Pixara::IGfxZoomer* ViewZoomer() const override { return parts_.zoomer; }
  int ScrollX() const override { return parts_.scrollX; }
  int ScrollY() const override { return parts_.scrollY; }
  Vistra::IDisplayList* ViewDisplayList() const override { return parts_.list; }
  QPainter* ViewCanvas() const override { return parts_.canvas; }
  QImage* XorOverlay() override { return nullptr; }
  void RepaintRect(const QRect&) override {}
  void SetFeedbackShape(const FeedbackShape*) override {}
  void InvalidateSurface() override {}
  Dravio::ICADDrawing* ViewDrawing() const override { return parts_.drawing; }
  Pixara::IGfxRotoTrans* ViewRotoTrans() const override { return parts_.rotoTrans; }

 private:
  TParts parts_;
};

// The overlay image: zero pixels show nothing, and it is combined with the
// frame by exclusive-or, so everything drawn twice into it is gone again.
class TXorOverlay {
 public:
  // Makes the overlay at least this size, cleared when it had to change.
  void Ensure(const QSize& size);
  // Empties it (a scroll, a zoom or a resize invalidates every shape).
  void Clear();
  QImage* Image() { return image_.isNull() ? nullptr : &image_; }
  // Exclusive-or of the overlay onto a raster frame at client (0, 0).
  void CombineInto(QPainter& frame) const;

 private:
  QImage image_;
};

}  // namespace velumo
