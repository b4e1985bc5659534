#pragma once
// The square: the rectangle with equal sides kept through its grip drags.
#include "dravio/model/entity_rect.h"

namespace Dravio {

class ICADEntitySquare : public virtual ICADEntity {};

class ICADEntitySquareImp : public ICADEntityRectImp, public virtual ICADEntitySquare {
 public:
  ICADEntitySquareImp(ICADDrawing* drawing, CADEntityData_Rect* record)
      : ICADEntityRectImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntitySquare*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntitySquare*>(this); }

 protected:
  // The square grows or shrinks about its centre.
  bool DragSide(unsigned k, const T_POINT2D& pos, T_POINT2D* corners) const override;
  bool EqualSides() const override { return true; }
};

}  // namespace Dravio
