#pragma once
// The view of a real image window for the source draw target and the
// feedback painters: its zoomer, scroll positions, display list and drawing,
// an exclusive-or overlay the size of its paint surface, and its repaints.
//
// The window combines the overlay in its overlay pass
// (Overlay().CombineInto(buffer)) and, on a scroll, zoom or resize, clears it
// and has the tool manager redraw its feedback.
#include <functional>

#include "velumo/imagewin/source_view.h"

namespace velumo {

class IVelumoDisplayList;
class TBaseImageForm;

class TSrcImgFormView final : public ISrcImgView {
 public:
  using TListFn = std::function<IVelumoDisplayList*()>;
  using TDrawingFn = std::function<Dravio::ICADDrawing*()>;

  // The window outlives the view; the getters give the window's current
  // display list and drawing (either may be null).
  TSrcImgFormView(TBaseImageForm* form, TListFn list, TDrawingFn drawing);

  Pixara::IGfxZoomer* ViewZoomer() const override;
  int ScrollX() const override;
  int ScrollY() const override;
  Vistra::IDisplayList* ViewDisplayList() const override;
  // Qt paints a widget only in its paint event: drawing goes through the
  // display list, never straight onto the surface.
  QPainter* ViewCanvas() const override { return nullptr; }
  QImage* XorOverlay() override;
  void RepaintRect(const QRect& rect) override;
  void SetFeedbackShape(const FeedbackShape* shape) override;
  void InvalidateSurface() override;
  Dravio::ICADDrawing* ViewDrawing() const override;
  Pixara::IGfxRotoTrans* ViewRotoTrans() const override;

  TXorOverlay& Overlay() { return overlay_; }

 private:
  TBaseImageForm* form_;
  TListFn list_;
  TDrawingFn drawing_;
  TXorOverlay overlay_;
};

}  // namespace velumo
