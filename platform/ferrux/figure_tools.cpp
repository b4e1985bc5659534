/*
 * Sets up the fixed-point figures: each constructor passes a point count and a table of draw
 * kinds, and FeedbackKind picks the kind by how many points are taken. Only the point tool and the
 * square add a step of their own, a progress record and an adjusted second corner.
 */
#include "platform/ferrux/figure_tools.h"

#include <algorithm>
#include <cmath>

namespace Ferrux {

using namespace Utensa;

// Steps past the end of the table draw nothing, so the point tool can pass an empty one.
std::uint32_t CFigureTool::FeedbackKind() const {
  const std::size_t step = Points().size();
  return step < shapes_.size() ? shapes_[step] : kDrawNone;
}

ICADToolPointImp::ICADToolPointImp(int)
    : CFigureTool({.points = 1, .progressOnEveryInput = true}, {}) {}

bool ICADToolPointImp::MakeProgress(ToolNotification& notification) const {
  notification.SetPointAt(kPointAt[0], CurrentPoint());
  return true;
}

ICADToolLineImp::ICADToolLineImp(int) : CFigureTool({.points = 2}, {kDrawNone, kDrawLine}) {}

ICADToolXLineImp::ICADToolXLineImp(int) : CFigureTool({.points = 2}, {kDrawNone, kDrawXLine}) {}

ICADToolRectangleImp::ICADToolRectangleImp(int)
    : CFigureTool({.points = 2}, {kDrawNone, kDrawRect}) {}

ICADToolSquareImp::ICADToolSquareImp(int) : CFigureTool({.points = 2}, {kDrawNone, kDrawRect}) {}

// With the first corner at (0, 0) and the cursor at (3, -5), side is 5 and the corner becomes (5,
// -5). copysign keeps the quadrant of the pointer; an offset of zero counts as positive, so (0, 4)
// gives (4, 4).
ToolPoint ICADToolSquareImp::ShapeCursor(const ToolPoint& cursor) const {
  if (Points().size() != 1) return cursor;
  const ToolPoint& first = Points().front();
  const double dx = cursor.DrawingX - first.DrawingX;
  const double dy = cursor.DrawingY - first.DrawingY;
  const double side = std::max(std::abs(dx), std::abs(dy));
  ToolPoint corner = cursor;
  corner.DrawingX = first.DrawingX + std::copysign(side, dx);
  corner.DrawingY = first.DrawingY + std::copysign(side, dy);
  // The space point moves with the drawing point; commits map corners from
  // drawing coordinates anyway.
  corner.SpaceX += corner.DrawingX - cursor.DrawingX;
  corner.SpaceY += corner.DrawingY - cursor.DrawingY;
  return corner;
}

ICADToolCircle2PImp::ICADToolCircle2PImp(int)
    : CFigureTool({.points = 2}, {kDrawNone, kDrawCircleCR}) {}

ICADToolCircle3PImp::ICADToolCircle3PImp(int)
    : CFigureTool({.points = 3}, {kDrawNone, kDrawLine, kDrawCircle3P}) {}

ICADToolArc3PImp::ICADToolArc3PImp(int)
    : CFigureTool({.points = 3}, {kDrawNone, kDrawLine, kDrawArc3P}) {}

}  // namespace Ferrux
