#pragma once
// Base of every MDI child window: forwards bindings to the main form and
// takes part in command handling while it is the active child.
#include <QWidget>
#include <cstdint>

#include "velumo/foundation/fenzo_cmd_set.h"

class QMdiSubWindow;

namespace velumo {

class TFenzoMDIChildForm : public QWidget {
  Q_OBJECT
 public:
  explicit TFenzoMDIChildForm(QWidget* parent = nullptr);
  ~TFenzoMDIChildForm() override;

  virtual void RegisterCmdControl(QObject* control, std::uint16_t id, const void* owner);
  virtual void UnregisterCmdControl(QObject* control);
  virtual void UnregisterCmdControls(const void* owner);
  virtual void InvalidateCommands(bool now);
  virtual void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked);
  virtual bool ProcessOnClick(std::uint16_t id);
  virtual bool ProcessOnChange(std::uint16_t id);
  virtual bool ExecCommand(std::uint16_t id);
  virtual bool IsCmdChecked(std::uint16_t id) const;
  virtual void AppIsIdle(bool& done);

  // Closes at once: the close query runs; when it agrees every teardown
  // effect happens before the call returns and only the memory goes later.
  // Answers whether the window closed. Without `ask` it closes without
  // its close query (a project whose changes are being discarded).
  bool CloseNow(bool ask = true);
  bool IsClosed() const { return closed_; }

  // Puts the window into the main form's MDI area; null without one.
  QMdiSubWindow* AddToMdiArea();
  // Shows the window, restored when minimised, as the area's active one.
  void BringToFront();

 protected:
  // The close query; the base agrees.
  virtual bool CanClose();
  // Teardown that must not wait for the memory to go; the base removes the
  // window's bindings.
  virtual void TearDown();
  // The window became the MDI area's active child (or, outside an area, its
  // top-level window became active); the base does nothing.
  virtual void FormActivate() {}
  // Whether the MDI area shows this window as its active child.
  bool IsActiveChild() const;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool closed_ = false;
};

}  // namespace velumo
