/*
 * Sees the events of the whole application, turns presses, releases, keys and wheel turns into
 * RequestIdle calls, and lets the events travel on.
 */
#include "velumo/foundation/input_idle_filter.h"

#include <QCoreApplication>
#include <QEvent>

#include "velumo/foundation/fenzo_main_form.h"

namespace velumo {

TInputIdleFilter::TInputIdleFilter(TFenzoMainForm* main) : QObject(main), main_(main) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool TInputIdleFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    // The second press of a double click arrives as this type, not as MouseButtonPress.
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      main_->RequestIdle();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velumo
