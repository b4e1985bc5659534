/*
 * Answers the view interface from a live image window, asking the window again on each call
 * instead of keeping its zoomer, scroll positions or drawing. A null window, paint box or getter
 * gives null or 0, and the repaint calls then do nothing. The overlay is the one piece of state
 * the view owns, and it is sized when it is asked for.
 */
#include "velumo/imagewin/source_form_view.h"

#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/image_magnifier.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace velumo {

TSrcImgFormView::TSrcImgFormView(TBaseImageForm* form, TListFn list, TDrawingFn drawing)
    : form_(form), list_(std::move(list)), drawing_(std::move(drawing)) {}

Pixara::IGfxZoomer* TSrcImgFormView::ViewZoomer() const {
  return form_ ? form_->Zoomer() : nullptr;
}

int TSrcImgFormView::ScrollX() const {
  return form_ && form_->PaintBox() ? form_->PaintBox()->HorzPos() : 0;
}

int TSrcImgFormView::ScrollY() const {
  return form_ && form_->PaintBox() ? form_->PaintBox()->VertPos() : 0;
}

Vistra::IDisplayList* TSrcImgFormView::ViewDisplayList() const {
  IVelumoDisplayList* list = list_ ? list_() : nullptr;
  return list ? &list->Recorder() : nullptr;
}

QImage* TSrcImgFormView::XorOverlay() {
  // The overlay grows to the viewport but does not shrink with it, and stays null until a viewport
  // with an area was seen.
  if (form_ && form_->PaintBox()) overlay_.Ensure(form_->PaintBox()->viewport()->size());
  return overlay_.Image();
}

void TSrcImgFormView::RepaintRect(const QRect& rect) {
  if (form_ && form_->PaintBox()) form_->PaintBox()->viewport()->update(rect);
}

void TSrcImgFormView::SetFeedbackShape(const FeedbackShape* shape) {
  if (form_) form_->SetFeedbackShape(shape);
}

void TSrcImgFormView::InvalidateSurface() {
  if (form_) form_->RepaintView();
}

Dravio::ICADDrawing* TSrcImgFormView::ViewDrawing() const {
  return drawing_ ? drawing_() : nullptr;
}

Pixara::IGfxRotoTrans* TSrcImgFormView::ViewRotoTrans() const {
  return form_ ? form_->RotoTrans() : nullptr;
}

}  // namespace velumo
