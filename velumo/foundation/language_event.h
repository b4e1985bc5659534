#pragma once
// Sent to the main window after a language switch has set its own texts:
// every window that keeps texts of its own sets them again.
#include <QEvent>

namespace velumo {

inline const QEvent::Type kLanguageChangedEvent = QEvent::Type(QEvent::User + 0x13);

}  // namespace velumo
