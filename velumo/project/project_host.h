#pragma once
// What the project window needs of the main window it lives in besides the
// command framework: the project dock, the open dialog's filter and the
// menu of recent projects. The main window implements it.
#include <QString>

class QDockWidget;

namespace velumo {

class IProjectHost {
 public:
  virtual QDockWidget* Dock(const QString& name) const = 0;
  virtual QString OpenDialogFilter() const = 0;
  virtual void UpdateMRUFileListMenu() = 0;

 protected:
  ~IProjectHost() = default;
};

}  // namespace velumo
