/*
 * Answers the friend tools' questions by passing them to the image form, and gives null, false or
 * the unchanged point once the form is gone.
 */
#include "velumo/imagewin/snap_tool_window.h"

#include <QGuiApplication>

#include "velumo/imagewin/base_image_form.h"

namespace velumo {

TImageFormSnapWindow::TImageFormSnapWindow(TBaseImageForm* form,
                                           std::function<IVelumoDisplayList*()> displayList)
    : form_(form), displayList_(std::move(displayList)) {}

Dravio::ICADDrawing* TImageFormSnapWindow::SnapDrawing() const {
  return form_ ? form_->Drawing() : nullptr;
}

Dravio::ICADDrawTarget* TImageFormSnapWindow::SnapDrawTarget() const {
  return form_ ? form_->DrawTarget() : nullptr;
}

IVelumoDisplayList* TImageFormSnapWindow::SnapDisplayList() const {
  return form_ && displayList_ ? displayList_() : nullptr;
}

bool TImageFormSnapWindow::SnapSwitchOn() const {
  return form_ && form_->SnapButtons().SnapOn();
}

bool TImageFormSnapWindow::CtrlKeyDown() const {
  if (ctrlProbe_) return ctrlProbe_();
  // Asks the system for the keys held now; keyboardModifiers() would give the state as of the last
  // event handled.
  return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

void TImageFormSnapWindow::ShowSnapState(const TSnapState* state) {
  if (form_) form_->DrawCoordsLabel(state);
}

Kartex::T_POINT2D TImageFormSnapWindow::DrawingToSpace(const Kartex::T_POINT2D& drawing) const {
  return form_ ? form_->DrawingToSpace(drawing) : drawing;
}

void UpdateSnapTolerances(TBaseImageForm& form, double scale) {
  // Kept as a squared drawing distance: 32 pixels at a scale of 2 are 16 units, stored as 256. A
  // changed scale therefore makes the old value wrong.
  form.SnapButtons().Settings().Tolerance = SnapToleranceFor(kSnapTolerancePixels, scale);
  MakeGripSnapSettings(form.GripSnapSettings(), scale);
}

}  // namespace velumo
