#pragma once
// The minimised children of the main window's area, lined up as icons.
class QMdiArea;

namespace velumo {

// Puts the minimised children side by side along the area's bottom edge,
// in the order they were made, starting a new row above when a row is
// full. Other children keep their places.
void ArrangeMinimisedChildren(QMdiArea& area);

}  // namespace velumo
