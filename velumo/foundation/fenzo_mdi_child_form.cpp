/*
 * Passes command registration and refresh requests up to the main form, which alone holds the
 * bindings and the enabled set; with no main form, requests do nothing and questions answer false.
 * Closing from code and from the frame's close box both meet in CloseNow, whose closed_ flag keeps
 * a window that only waits for its memory to go from being closed or activated again. Activation
 * arrives by two routes, the area's signal and the widget's change event, and both end in
 * FormActivate.
 */
#include "velumo/foundation/fenzo_mdi_child_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <algorithm>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {
namespace {
const char kClass[] = "TFenzoMDIChildForm";
}

TFenzoMDIChildForm::TFenzoMDIChildForm(QWidget* parent) : QWidget(parent) {}

TFenzoMDIChildForm::~TFenzoMDIChildForm() = default;

void TFenzoMDIChildForm::RegisterCmdControl(QObject* control, std::uint16_t id, const void* owner) {
  if (auto* main = TFenzoMainForm::Instance()) main->RegisterCmdControl(control, id, owner);
}

void TFenzoMDIChildForm::UnregisterCmdControl(QObject* control) {
  if (auto* main = TFenzoMainForm::Instance()) main->UnregisterCmdControl(control);
}

void TFenzoMDIChildForm::UnregisterCmdControls(const void* owner) {
  if (auto* main = TFenzoMainForm::Instance()) main->UnregisterCmdControls(owner);
}

void TFenzoMDIChildForm::InvalidateCommands(bool now) {
  if (auto* main = TFenzoMainForm::Instance()) main->InvalidateCommands(now);
}

void TFenzoMDIChildForm::UpdateSets(TFenzoCmdSet&, TFenzoCmdSet&) {}

// False means "not handled": ExecCommand then offers the id to the main form.
bool TFenzoMDIChildForm::ProcessOnClick(std::uint16_t) {
  return false;
}

bool TFenzoMDIChildForm::ProcessOnChange(std::uint16_t) {
  return false;
}

// The main form's enabled set is the gate: a disabled id answers false before any handler runs.
// The window's own handler comes first, and the main form's runs only when that one answers false.
bool TFenzoMDIChildForm::ExecCommand(std::uint16_t id) {
  auto* main = TFenzoMainForm::Instance();
  if (!main || !main->EnabledSet().Contains(id)) return false;
  return ProcessOnClick(id) || main->ProcessOnClick(id);
}

bool TFenzoMDIChildForm::IsCmdChecked(std::uint16_t id) const {
  auto* main = TFenzoMainForm::Instance();
  return main && main->IsCmdChecked(id);
}

void TFenzoMDIChildForm::AppIsIdle(bool&) {}

bool TFenzoMDIChildForm::CanClose() {
  return true;
}

// The window itself is the owner key, so only bindings registered with this pointer as owner go.
// An override that leaves out the base call keeps them registered.
void TFenzoMDIChildForm::TearDown() {
  UnregisterCmdControls(this);
}

bool TFenzoMDIChildForm::CloseNow(bool ask) {
  if (closed_) return true;
  const bool agreed = !ask || VelumoGuard(
                                  kClass, "FormCloseQuery", [this] { return CanClose(); }, false);
  if (!agreed) return false;
  // Set before the teardown, so a close or activation set off by it finds the window already
  // closed. TearDown runs here and not in the destructor, where a derived override would no longer
  // be reached.
  closed_ = true;
  VelumoGuard(kClass, "FormDestroy", [this] { TearDown(); });
  auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  // Inside an area the frame is the form's parent, so deleting the frame deletes the form with it.
  QWidget* doomed = frame ? static_cast<QWidget*>(frame) : this;
  doomed->hide();
  if (frame) {
    if (auto* area = frame->mdiArea()) area->removeSubWindow(frame);
  }
  // Deferred because the call may come from this form's own closeEvent, which still uses the
  // object after CloseNow returns. A frame taken out of its area has no parent left to free it.
  doomed->deleteLater();
  InvalidateCommands(false);
  return true;
}

QMdiSubWindow* TFenzoMDIChildForm::AddToMdiArea() {
  auto* main = TFenzoMainForm::Instance();
  if (!main) return nullptr;
  QMdiArea* area = main->MdiArea();
  QMdiSubWindow* sub = area->addSubWindow(this);
  // Closing must not make the frame delete itself: CloseNow decides when it goes.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // The frame's own menu gives up the keys of the main window's commands:
  // Ctrl+W zooms to a window and Ctrl+F4 closes through the Window menu.
  if (QMenu* frameMenu = sub->systemMenu()) {
    for (QAction* item : frameMenu->actions()) {
      QList<QKeySequence> keys = item->shortcuts();
      // A key shared by two actions is ambiguous in Qt and triggers neither. Only actions the main
      // window holds at this moment are compared, so its commands must be added before the child
      // is.
      keys.removeIf([main](const QKeySequence& key) {
        const QList<QAction*> commands = main->actions();
        return std::any_of(commands.begin(), commands.end(),
                           [&key](QAction* command) { return command->shortcuts().contains(key); });
      });
      item->setShortcuts(keys);
    }
  }
  // The area names the active child, also the one it picks when another
  // closes; the window follows it.
  connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* active) {
    if (active == sub && !closed_) FormActivate();
  });
  return sub;
}

bool TFenzoMDIChildForm::IsActiveChild() const {
  auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* area = frame ? frame->mdiArea() : nullptr;
  if (!area) return isActiveWindow();
  return area->activeSubWindow() == frame;
}

void TFenzoMDIChildForm::BringToFront() {
  show();
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub) {
    raise();
    activateWindow();
    return;
  }
  // A plain show() would leave a minimised frame minimised.
  if (sub->isMinimized()) sub->showNormal();
  sub->show();
  if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  sub->raise();
}

void TFenzoMDIChildForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The main window's activation reaches every child; only the area's
  // active one takes over the panels.
  if (event->type() == QEvent::ActivationChange && !closed_ && isActiveWindow() && IsActiveChild())
    FormActivate();
}

void TFenzoMDIChildForm::closeEvent(QCloseEvent* event) {
  if (TLongWork::HoldClose(this, event)) return;
  // The frame's close box arrives here: the same synchronous road.
  if (closed_ || CloseNow()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace velumo
