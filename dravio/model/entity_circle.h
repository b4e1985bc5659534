#pragma once
// The circle: its centre (point 0) and a point on its rim (point 1); the
// radius is their distance. Cuts make arcs of the drawing.
#include "dravio/model/entity_edit_parms.h"
#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

struct CADEntityData_Circle : CADEntityDataHdr {
  CADEntityVertex Pt[2];
};

class ICADEntityCircle : public virtual ICADEntity {};

class ICADEntityCircleImp : public CFixedPointEntity<CADEntityData_Circle, 2>,
                            public virtual ICADEntityCircle {
 public:
  ICADEntityCircleImp(ICADDrawing* drawing, CADEntityData_Circle* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityCircle*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityCircle*>(this); }

  int GetNumHandles(unsigned* out) override;
  // Grip 0 the centre (kind 2), grips 1-4 the rim at the bottom, left, top
  // and right (kinds 10-13).
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int CalcBBox() override;
  // One circle path: centre, then rim point.
  int AddBoundaryToHatch(ICADEntityHatch* hatch) override;
  // Moves only as a whole: both points inside the window.
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;
  // A circle has no end to extend.
  int Extend(CADExtendOneEntityParms*) override { return 0; }
  int CalcValue(unsigned code, double* out) override;
  int ApplyShissor(CADShissorParms* p) override;

 private:
  T_POINT2D Centre() const { return Pt(0); }
  double Radius() const;
};

}  // namespace Dravio
