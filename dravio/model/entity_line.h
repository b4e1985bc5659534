#pragma once
// The line: a straight segment between two points.
#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

class ICADEntityLine : public virtual ICADEntity {};

class ICADEntityLineImp : public CFixedPointEntity<CADEntityData_Line, 2>,
                          public virtual ICADEntityLine {
 public:
  ICADEntityLineImp(ICADDrawing* drawing, CADEntityData_Line* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityLine*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityLine*>(this); }

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int GetPointZ(unsigned index, double* out) override;
  int SetPointZ(unsigned index, double z) override;
  int SetPointNoZ(unsigned index) override;
  int PointHasZ(unsigned index) override;
  int CalcBBox() override { return CalcPointsBBox(); }
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;
};

// The grips of a two-point kind: ends (kind 0) and middle (kind 1).
int TwoPointHandleInfo(ICADEntityImp* entity, unsigned index, CADEntityHandleInfo* info);
// Moves the grip of a two-point kind: an end moves its point, the middle
// moves the whole entity.
int TwoPointHandleMoved(ICADEntity* entity, const CADEntityHandleInfo* info);
// Offsets the two points of a line or construction line; 2 when they
// coincide (no line to move), the points then stay.
int OffsetTwoPoints(CADEntityVertex* pts, const T_POINT2D& a, const T_POINT2D& b, int bySide);

}  // namespace Dravio
