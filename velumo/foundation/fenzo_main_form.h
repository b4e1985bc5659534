#pragma once
// The main window's base: binds controls to command ids, keeps the enabled
// and checked sets, refreshes them from a coalesced idle timer and routes a
// click first to the active MDI child, then to itself.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "velumo/foundation/fenzo_cmd_set.h"

class QMdiArea;

namespace velumo {

class TFenzoMDIChildForm;

struct TFenzoCmdBinding {
  enum : std::uint8_t {
    kOnClick = 1,
    kOnChange = 4,
    kEnabled = 8,
    kChecked = 16,
  };
  QPointer<QObject> control;
  std::uint16_t id = 0;
  const void* owner = nullptr;
  std::uint8_t capabilities = 0;
};

class TFenzoMainForm;
// The program's main window from the start of its making to the end of its
// shut-down, set by the main window itself; windows below it parent their
// boxes on it and ask it to refresh the command states.
extern TFenzoMainForm* ProgramMainForm;

class TFenzoMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFenzoMainForm(QWidget* parent = nullptr);
  ~TFenzoMainForm() override;

  // The program's main form while one exists.
  static TFenzoMainForm* Instance();

  virtual void RegisterCmdControl(QObject* control, std::uint16_t id, const void* owner);
  virtual void UnregisterCmdControl(QObject* control);
  virtual void UnregisterCmdControls(const void* owner);
  virtual void InvalidateCommands(bool now);
  virtual void EnableCommands(TFenzoCmdSet& enabled, TFenzoCmdSet& checked);
  virtual bool ProcessOnClick(std::uint16_t id);
  virtual bool ProcessOnChange(std::uint16_t id);
  virtual bool ExecCommand(std::uint16_t id);
  virtual bool IsCmdChecked(std::uint16_t id) const;
  virtual int LockCommands();
  virtual int UnlockCommands();
  virtual bool CommandsLocked() const;
  virtual void AppIdle(bool& done);

  // Arms the idle pass without marking the sets dirty.
  void RequestIdle();
  // Runs a pending idle pass at once (tests, shut-down).
  void RunIdlePassNow();

  QMdiArea* MdiArea() const { return mdiArea_; }
  TFenzoMDIChildForm* ActiveFenzoChild() const;
  const TFenzoCmdSet& EnabledSet() const { return enabled_; }
  const TFenzoCmdSet& CheckedSet() const { return checked_; }
  // Bindings of live controls, in registration order.
  std::vector<TFenzoCmdBinding> Bindings() const;
  const TFenzoCmdBinding* FindBinding(const QObject* control) const;

 protected:
  void changeEvent(QEvent* event) override;
  void RebuildCmdSets();
  void UpdateCmdControls();
  bool Pending() const { return pending_; }

 private slots:
  void CmdControlClick();
  void CmdControlChange();

 private:
  void IdlePass();
  void DropDeadBindings();
  void RouteControl(QObject* sender, bool change);

  QMdiArea* mdiArea_;
  TFenzoCmdSet enabled_;
  TFenzoCmdSet checked_;
  std::vector<TFenzoCmdBinding> bindings_;
  bool pending_ = true;
  bool updating_ = false;
  int lockCount_ = 0;
  QTimer idleTimer_;
};

}  // namespace velumo
