#pragma once
// The arc: start (point 0), end (point 1) and a point between them on the
// arc (point 2). Its circle is the one through the three points; a start
// equal to the end with a distinct between point is a whole circle opened
// there (what a one-point cut of a circle makes).
#include "dravio/model/entity_edit_parms.h"
#include "dravio/model/fixed_point_entity.h"

namespace Kartex {
class T_ARC3P2D;
}

namespace Dravio {

struct CADEntityData_Arc : CADEntityDataHdr {
  CADEntityVertex Pt[3];
};

class ICADEntityArc : public virtual ICADEntity {};

class ICADEntityArcImp : public CFixedPointEntity<CADEntityData_Arc, 3>,
                         public virtual ICADEntityArc {
 public:
  ICADEntityArcImp(ICADDrawing* drawing, CADEntityData_Arc* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityArc*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityArc*>(this); }

  int GetNumHandles(unsigned* out) override;
  // Grips on the three points (kinds 7, 8, 9), each with the other two as
  // neighbours.
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  // The box of the three points and of the arc itself; Z is not set.
  int CalcBBox() override;
  // An arc is never a hatch boundary.
  int AddBoundaryToHatch(ICADEntityHatch*) override { return 1; }
  // Moves to a concentric circle.
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;
  // An arc is not extended.
  int Extend(CADExtendOneEntityParms*) override { return 0; }
  int CalcValue(unsigned code, double* out) override;
  int ApplyShissor(CADShissorParms* p) override;

 private:
  // The geometry kernel's arc: start, between point, end.
  bool Arc(Kartex::T_ARC3P2D* arc) const;
  int CutAtPoint(const Kartex::T_ARC3P2D& arc, CADShissorParms* p);
};

}  // namespace Dravio
