#pragma once
// The hourglass for the life of the object; only with a running program.
#include <QCursor>
#include <QGuiApplication>

namespace velumo {

class TWaitCursor {
 public:
  TWaitCursor() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~TWaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace velumo
