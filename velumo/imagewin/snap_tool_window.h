#pragma once
// The friend tools' view of an image window. The display list belongs to
// the derived window (the base keeps it protected), so the window hands in
// a getter; the adapter must not outlive the friend tools' use of it and
// answers nothing once the window is gone.
#include <QPointer>
#include <functional>

#include "velumo/imagewin/snap_friend_tool.h"

namespace velumo {

class TBaseImageForm;

class TImageFormSnapWindow : public ISnapToolWindow {
 public:
  TImageFormSnapWindow(TBaseImageForm* form, std::function<IVelumoDisplayList*()> displayList);

  Dravio::ICADDrawing* SnapDrawing() const override;
  Dravio::ICADDrawTarget* SnapDrawTarget() const override;
  IVelumoDisplayList* SnapDisplayList() const override;
  bool SnapSwitchOn() const override;
  // The keyboard's state now; tests give their own.
  bool CtrlKeyDown() const override;
  void ShowSnapState(const TSnapState* state) override;
  Kartex::T_POINT2D DrawingToSpace(const Kartex::T_POINT2D& drawing) const override;

  void SetCtrlProbe(std::function<bool()> probe) { ctrlProbe_ = std::move(probe); }

 private:
  QPointer<TBaseImageForm> form_;
  std::function<IVelumoDisplayList*()> displayList_;
  std::function<bool()> ctrlProbe_;
};

// Sets the window's snap and grip tolerances for `scale` device pixels per
// drawing unit (32 and 36 pixels); the grip settings get their one mode.
// Windows call it after every zoom change.
void UpdateSnapTolerances(TBaseImageForm& form, double scale);

}  // namespace velumo
