/*
 * Completes the shared three-point entity for triangles. Point access, transforms and the hatch
 * boundary are inherited from CFixedPointEntity, while handles and the box calculation are
 * supplied here.
 */
#pragma once
// The triangle: three corners.
#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

class ICADEntityTriangle : public virtual ICADEntity {};

class ICADEntityTriangleImp : public CFixedPointEntity<CADEntityData_Triangle, 3>,
                              public virtual ICADEntityTriangle {
 public:
  ICADEntityTriangleImp(ICADDrawing* drawing, CADEntityData_Triangle* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityTriangle*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityTriangle*>(this); }

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  // All three corners count at Z; corner 1 alone adds the elevation, which is enough to span the
  // height.
  int CalcBBox() override { return CalcPointsBBox(); }
};

}  // namespace Dravio
