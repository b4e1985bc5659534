#pragma once
// Tools that take a fixed number of points and report them as they were
// given: point, line, construction line, rectangle, square, the circles
// and the three-point arc.
#include <initializer_list>
#include <vector>

#include "platform/ferrux/ferrux_tool.h"

namespace Ferrux {

// A fixed figure whose rubber band kind depends only on the step.
class CFigureTool : public CFerruxTool {
 protected:
  // shapes[i]: the draw kind shown while i points are taken.
  CFigureTool(const TRules& rules, std::initializer_list<std::uint32_t> shapes)
      : CFerruxTool(rules), shapes_(shapes) {}
  std::uint32_t FeedbackKind() const override;

 private:
  std::vector<std::uint32_t> shapes_;
};

// One point, finished at once (point at 12). Progress at every press, move
// and release, for the raster tools that paint along the pointer.
class ICADToolPointImp : public CFigureTool {
 public:
  explicit ICADToolPointImp(int unused = 0);

 protected:
  bool MakeProgress(ToolNotification& notification) const override;
};

// Two points at 12 and 108; shape kind 10.
class ICADToolLineImp : public CFigureTool {
 public:
  explicit ICADToolLineImp(int unused = 0);
};

// Two points of an endless line; shape kind 500.
class ICADToolXLineImp : public CFigureTool {
 public:
  explicit ICADToolXLineImp(int unused = 0);
};

// Two opposite corners; shape kind 20.
class ICADToolRectangleImp : public CFigureTool {
 public:
  explicit ICADToolRectangleImp(int unused = 0);
};

// Two opposite corners with |dx| = |dy| in drawing units: the second corner
// goes to the longer side. Shape kind 20.
class ICADToolSquareImp : public CFigureTool {
 public:
  explicit ICADToolSquareImp(int unused = 0);

 protected:
  ToolPoint ShapeCursor(const ToolPoint& cursor) const override;
};

// Centre and a point on the circle; shape kind 30.
class ICADToolCircle2PImp : public CFigureTool {
 public:
  explicit ICADToolCircle2PImp(int unused = 0);
};

// Three points on the circle; shape kind 10, then 31.
class ICADToolCircle3PImp : public CFigureTool {
 public:
  explicit ICADToolCircle3PImp(int unused = 0);
};

// Start, end, then a point on the arc, reported in that order at 12, 108
// and 204; shape kind 10, then 40 (ends at 12 and 108, the cursor at 204).
class ICADToolArc3PImp : public CFigureTool {
 public:
  explicit ICADToolArc3PImp(int unused = 0);
};

}  // namespace Ferrux
