/*
 * Builds the line on the shared two-point entity, which supplies whatever is not overridden here;
 * the overrides add Z values per end and take the bounding box from the points.
 */
#pragma once
// The line: a straight segment between two points.
#include "dravio/model/two_point_entity.h"

namespace Dravio {

// Adds no methods; it is the interface type to which the casts below lead.
class ICADEntityLine : public virtual ICADEntity {};

class ICADEntityLineImp : public CTwoPointEntity<CADEntityData_Line>,
                          public virtual ICADEntityLine {
 public:
  ICADEntityLineImp(ICADDrawing* drawing, CADEntityData_Line* record)
      : CTwoPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityLine*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityLine*>(this); }

  int GetPointZ(unsigned index, double* out) override;
  int SetPointZ(unsigned index, double z) override;
  int SetPointNoZ(unsigned index) override;
  int PointHasZ(unsigned index) override;
  int CalcBBox() override { return CalcPointsBBox(); }
};

}  // namespace Dravio
