#pragma once
// Gives the activation back when one of the program's own windows (a
// dialog, a table) closes while the program is the active one: to the modal
// window still open, else to the main window. So the menus' shortcuts keep
// working wherever the focus was left.
#include <QObject>

class QWidget;

namespace velumo {

class TMainWindowRefocus : public QObject {
  Q_OBJECT
 public:
  // Watches the application's windows for as long as `main` lives.
  explicit TMainWindowRefocus(QWidget* main);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* main_;
};

}  // namespace velumo
