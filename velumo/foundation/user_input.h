#pragma once
// The kinds of event that carry the user's input: presses, releases and
// moves of the mouse, keys and their shortcuts, the wheel, context menus,
// touch and tablet.
#include <QEvent>

namespace velumo {

bool IsUserInput(QEvent::Type type);

}  // namespace velumo
