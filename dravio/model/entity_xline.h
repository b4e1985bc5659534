#pragma once
// The construction line: the unbounded line through two points. It has no
// box, is neither scaled nor stretched and gives no hatch boundary.
#include "dravio/model/two_point_entity.h"

namespace Dravio {

class ICADEntityXLine : public virtual ICADEntity {};

class ICADEntityXLineImp : public CTwoPointEntity<CADEntityData_XLine>,
                           public virtual ICADEntityXLine {
 public:
  ICADEntityXLineImp(ICADDrawing* drawing, CADEntityData_XLine* record)
      : CTwoPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityXLine*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityXLine*>(this); }

  // The cached box stays as the creator made it: zero and stale.
  int CalcBBox() override { return 0; }
  int AddBoundaryToHatch(ICADEntityHatch*) override { return 21; }
  int ApplyScaling(const T_POINT2D*, const T_POINT2D*) override { return 0; }
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
};

}  // namespace Dravio
