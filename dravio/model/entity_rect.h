#pragma once
// The rectangle: four corners in order around the figure, at any angle.
#include "dravio/model/fixed_point_entity.h"
#include "platform/kartex/line2d.h"

namespace Dravio {

class ICADEntityRect : public virtual ICADEntity {};

// Grips: corners 0-3, centre 4, side middles 5-8.
inline constexpr unsigned CAD_RECT_HANDLES = 9;
inline constexpr unsigned CAD_RECT_CENTRE_HANDLE = 4;
inline constexpr unsigned CAD_RECT_FIRST_SIDE_HANDLE = 5;

class ICADEntityRectImp : public CFixedPointEntity<CADEntityData_Rect, 4>,
                          public virtual ICADEntityRect {
 public:
  ICADEntityRectImp(ICADDrawing* drawing, CADEntityData_Rect* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityRect*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityRect*>(this); }

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  // Corner and side drags answer 2 and change nothing on a rectangle whose
  // sides have no length.
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int CalcBBox() override { return CalcPointsBBox(); }
  // The whole figure moves when any corner lies inside the window.
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
  // Every side moves by the same distance: with bySide, the figure grows
  // when b lies outside it and shrinks when b lies inside; otherwise it
  // grows or shrinks until its outline passes through a. 2 and no change
  // for a figure whose sides have no length.
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;

 protected:
  T_POINT2D Centre() const;
  // The corners after a drag of corner i to pos, or false when the figure
  // has no orientation.
  bool DragCorner(unsigned i, const T_POINT2D& pos, bool equalSides, T_POINT2D* corners) const;
  virtual bool DragSide(unsigned k, const T_POINT2D& pos, T_POINT2D* corners) const;
  virtual bool EqualSides() const { return false; }
  // The corners where the moved side lines meet; false when two of them are
  // parallel.
  static bool CornersFromSides(const Kartex::T_LINE2D* sides, T_POINT2D* corners);
  bool SideLines(const T_POINT2D* corners, Kartex::T_LINE2D* sides) const;
};

}  // namespace Dravio
