/*
 * An event filter on the application catches Hide events of widgets and, when one is a top-level
 * window, activates another in its place. It passes each event on unconsumed.
 */
#include "velumo/shell/main_window_refocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace velumo {

TMainWindowRefocus::TMainWindowRefocus(QWidget* main) : QObject(main), main_(main) {
  qApp->installEventFilter(this);
}

bool TMainWindowRefocus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Hide || !watched->isWidgetType() || watched == main_)
    return QObject::eventFilter(watched, event);
  auto* window = static_cast<QWidget*>(watched);
  const Qt::WindowType type = window->windowType();
  // Another program's window keeps what the user gave it; popups and tips
  // never had the activation.
  if (window->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
      QGuiApplication::applicationState() == Qt::ApplicationActive && main_->isVisible()) {
    QWidget* next = QApplication::activeModalWidget();
    // The window being hidden can still be the active modal one; it cannot take the activation, so
    // main_ does.
    if (!next || next == window) next = main_;
    next->activateWindow();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velumo
