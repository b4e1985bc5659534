/*
 * Ties controls to command ids and keeps their enabled and checked states in step with the active
 * child window. A change marks the states pending and starts a timer; the idle pass then empties
 * both id sets, lets the child fill them and pushes the result into the bound controls. Clicks and
 * edits travel the other way, from the control through its binding to the active child first and
 * then to this form. Locking the commands holds back both the routing and the idle rebuild.
 */
#include "velumo/foundation/fenzo_main_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/input_idle_filter.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

TFenzoMainForm* ProgramMainForm = nullptr;

namespace {
TFenzoMainForm* theMainForm = nullptr;
constexpr int kBusyChildIdleMs = 50;
const char kClass[] = "TFenzoMainForm";
}  // namespace

TFenzoMainForm::TFenzoMainForm(QWidget* parent)
    : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  mdiArea_->setObjectName("MDIClient");
  mdiArea_->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(mdiArea_);
  // A single-shot timer of zero length fires once the events at hand are handled, so many
  // invalidations in a row cost one rebuild.
  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(0);
  connect(&idleTimer_, &QTimer::timeout, this,
          [this] { VelumoGuard(kClass, "AppIdleHandler", [this] { IdlePass(); }); });
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { InvalidateCommands(false); });
  theMainForm = this;
  new TInputIdleFilter(this);
  RequestIdle();
}

TFenzoMainForm::~TFenzoMainForm() {
  bindings_.clear();
  if (theMainForm == this) theMainForm = nullptr;
}

TFenzoMainForm* TFenzoMainForm::Instance() {
  return theMainForm;
}

// Capabilities are fixed here, so a control must be checkable before it is registered for its
// checked state to be kept up. The order of the casts matters: buttons, combo boxes and line edits
// are widgets too and would otherwise end in the last branch, which connects nothing.
void TFenzoMainForm::RegisterCmdControl(QObject* control, std::uint16_t id, const void* owner) {
  if (!control) return;
  TFenzoCmdBinding b{control, id, owner, 0};
  if (auto* action = qobject_cast<QAction*>(control)) {
    b.capabilities = TFenzoCmdBinding::kOnClick | TFenzoCmdBinding::kEnabled;
    if (action->isCheckable()) b.capabilities |= TFenzoCmdBinding::kChecked;
    // The unique connection keeps a control registered twice from running its command twice per
    // click.
    connect(action, &QAction::triggered, this, &TFenzoMainForm::CmdControlClick,
            Qt::UniqueConnection);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    b.capabilities = TFenzoCmdBinding::kOnClick | TFenzoCmdBinding::kEnabled;
    if (button->isCheckable()) b.capabilities |= TFenzoCmdBinding::kChecked;
    connect(button, &QAbstractButton::clicked, this, &TFenzoMainForm::CmdControlClick,
            Qt::UniqueConnection);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    b.capabilities = TFenzoCmdBinding::kOnChange | TFenzoCmdBinding::kEnabled;
    // Emitted for a choice by the user, not for an index set in code, so filling the box runs no
    // command.
    connect(combo, &QComboBox::activated, this, &TFenzoMainForm::CmdControlChange,
            Qt::UniqueConnection);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    b.capabilities = TFenzoCmdBinding::kOnChange | TFenzoCmdBinding::kEnabled;
    connect(edit, &QLineEdit::editingFinished, this, &TFenzoMainForm::CmdControlChange,
            Qt::UniqueConnection);
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    (void)widget;
    b.capabilities = TFenzoCmdBinding::kEnabled;
  }
  bindings_.push_back(b);
}

// Takes out one binding and leaves the signal connected; a click that then finds no binding is
// ignored by RouteControl.
void TFenzoMainForm::UnregisterCmdControl(QObject* control) {
  auto it = std::find_if(bindings_.begin(), bindings_.end(),
                         [control](const TFenzoCmdBinding& b) { return b.control == control; });
  if (it != bindings_.end()) bindings_.erase(it);
}

void TFenzoMainForm::UnregisterCmdControls(const void* owner) {
  std::erase_if(bindings_,
                [owner](const TFenzoCmdBinding& b) { return !owner || b.owner == owner; });
}

// The immediate form works even while commands are locked and leaves a pending pass standing; the
// other only schedules, and its rebuild waits for the lock to go.
void TFenzoMainForm::InvalidateCommands(bool now) {
  if (now) {
    RebuildCmdSets();
    UpdateCmdControls();
    return;
  }
  pending_ = true;
  RequestIdle();
}

void TFenzoMainForm::EnableCommands(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  if (auto* child = ActiveFenzoChild()) child->UpdateSets(enabled, checked);
}

bool TFenzoMainForm::ProcessOnClick(std::uint16_t) {
  return false;
}

bool TFenzoMainForm::ProcessOnChange(std::uint16_t) {
  return false;
}

// Unlike RouteControl, this tests the id against the enabled set and does not invalidate the
// states after a handled command.
bool TFenzoMainForm::ExecCommand(std::uint16_t id) {
  if (CommandsLocked()) return false;
  // A command never runs on stale states.
  if (pending_) {
    pending_ = false;
    RebuildCmdSets();
    UpdateCmdControls();
  }
  if (!enabled_.Contains(id)) return false;
  auto* child = ActiveFenzoChild();
  if (child && child->ProcessOnClick(id)) return true;
  return ProcessOnClick(id);
}

bool TFenzoMainForm::IsCmdChecked(std::uint16_t id) const {
  return checked_.Contains(id);
}

// Locks nest by count, so each one needs its own unlock.
int TFenzoMainForm::LockCommands() {
  return ++lockCount_;
}

int TFenzoMainForm::UnlockCommands() {
  return --lockCount_;
}

bool TFenzoMainForm::CommandsLocked() const {
  return lockCount_ > 0;
}

void TFenzoMainForm::AppIdle(bool& done) {
  if (auto* child = ActiveFenzoChild()) child->AppIsIdle(done);
}

void TFenzoMainForm::RequestIdle() {
  // A timer waiting out the 50 ms of a busy child is cut short; one already due at once is left
  // alone.
  if (!idleTimer_.isActive() || idleTimer_.interval() != 0) {
    idleTimer_.setInterval(0);
    idleTimer_.start();
  }
}

void TFenzoMainForm::RunIdlePassNow() {
  idleTimer_.stop();
  VelumoGuard(kClass, "AppIdleHandler", [this] { IdlePass(); });
}

TFenzoMDIChildForm* TFenzoMainForm::ActiveFenzoChild() const {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  if (!sub) {
    // Offscreen and before the first activation the area may have no active
    // window: the first one stands for it.
    const auto list = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (list.isEmpty()) return nullptr;
    // The list runs from the earliest to the latest activated, so its end is the most recent one.
    sub = list.back();
  }
  return qobject_cast<TFenzoMDIChildForm*>(sub->widget());
}

std::vector<TFenzoCmdBinding> TFenzoMainForm::Bindings() const {
  std::vector<TFenzoCmdBinding> live;
  std::copy_if(bindings_.begin(), bindings_.end(), std::back_inserter(live),
               [](const TFenzoCmdBinding& b) { return !b.control.isNull(); });
  return live;
}

// The result points into the vector and holds only until bindings are added or removed.
const TFenzoCmdBinding* TFenzoMainForm::FindBinding(const QObject* control) const {
  for (const auto& b : bindings_)
    if (b.control == control) return &b;
  return nullptr;
}

void TFenzoMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) InvalidateCommands(false);
  QMainWindow::changeEvent(event);
}

void TFenzoMainForm::RebuildCmdSets() {
  enabled_.Clear();
  checked_.Clear();
  EnableCommands(enabled_, checked_);
}

void TFenzoMainForm::UpdateCmdControls() {
  DropDeadBindings();
  updating_ = true;
  for (const auto& b : bindings_) {
    QObject* c = b.control.data();
    const bool on = enabled_.Contains(b.id);
    const bool checked = checked_.Contains(b.id);
    if (auto* action = qobject_cast<QAction*>(c)) {
      if (b.capabilities & TFenzoCmdBinding::kEnabled) action->setEnabled(on);
      if (b.capabilities & TFenzoCmdBinding::kChecked) action->setChecked(checked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(c)) {
      if (b.capabilities & TFenzoCmdBinding::kEnabled) button->setEnabled(on);
      if (b.capabilities & TFenzoCmdBinding::kChecked) button->setChecked(checked);
    } else if (auto* widget = qobject_cast<QWidget*>(c)) {
      widget->setEnabled(on);
    }
  }
  updating_ = false;
}

void TFenzoMainForm::CmdControlClick() {
  QObject* s = sender();
  VelumoGuard(kClass, "CmdControlClick", [this, s] { RouteControl(s, false); });
}

void TFenzoMainForm::CmdControlChange() {
  QObject* s = sender();
  VelumoGuard(kClass, "CmdControlChange", [this, s] { RouteControl(s, true); });
}

void TFenzoMainForm::RouteControl(QObject* sender, bool change) {
  // Pushing Checked into a control may raise its click: not a command.
  if (CommandsLocked() || updating_) return;
  const TFenzoCmdBinding* b = FindBinding(sender);
  if (!b) return;
  // Copied, because a handler may register or remove controls and leave b dangling.
  const std::uint16_t id = b->id;
  bool handled = false;
  if (auto* child = ActiveFenzoChild())
    handled = change ? child->ProcessOnChange(id) : child->ProcessOnClick(id);
  if (!handled) handled = change ? ProcessOnChange(id) : ProcessOnClick(id);
  if (handled) InvalidateCommands(false);
}

void TFenzoMainForm::IdlePass() {
  // Under a lock pending_ stays set, so the first pass after the unlock rebuilds.
  if (!CommandsLocked() && pending_) {
    // Cleared before the rebuild, so an invalidation made during it is kept for the next pass.
    pending_ = false;
    RebuildCmdSets();
    UpdateCmdControls();
  }
  bool done = true;
  AppIdle(done);
  // A child with work left gets another pass after 50 ms; otherwise the timer rests until the next
  // request.
  if (!done) {
    idleTimer_.setInterval(kBusyChildIdleMs);
    idleTimer_.start();
  }
}

void TFenzoMainForm::DropDeadBindings() {
  std::erase_if(bindings_, [](const TFenzoCmdBinding& b) { return b.control.isNull(); });
}

}  // namespace velumo
