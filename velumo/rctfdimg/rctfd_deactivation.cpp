// The rectified window losing its place as the active window: the main
// window's tracing-colour bar belongs to the window that showed it and goes
// away with it, and the window goes back to "_select".
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {
namespace {

// Hides the bar when it is shown; true when it was.
bool HideTraceBkColorsBar() {
  QToolBar* bar =
      ProgramMainForm
          ? ProgramMainForm->findChild<QToolBar*>(QStringLiteral("Toolbar_TraceBkColors"))
          : nullptr;
  if (!bar || !bar->isVisible()) return false;
  bar->hide();
  return true;
}

}  // namespace

void TRectifiedImageForm::WatchDeactivation() {
  TFenzoMainForm* main = TFenzoMainForm::Instance();
  if (!main || !main->MdiArea()) return;
  // The MDI area names only the window activated: this one is left when
  // another takes its place. No window at all (the program itself left)
  // is no deactivation.
  connect(main->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (!sub) return;
    const bool mine = sub->widget() == this;
    if (shownActive_ && !mine) FormDeactivate();
    shownActive_ = mine;
  });
  shownActive_ =
      main->MdiArea()->activeSubWindow() && main->MdiArea()->activeSubWindow()->widget() == this;
}

void TRectifiedImageForm::FormDeactivate() {
  VelumoGuard("TRectifiedImageForm", "FormDeactivate", [this] {
    if (destroying_ || IsClosed()) return;
    if (HideTraceBkColorsBar()) ActivateTool(u"_select", 0);
  });
}

void TRectifiedImageForm::HideTraceBkColors() {
  HideTraceBkColorsBar();
}

}  // namespace velumo
