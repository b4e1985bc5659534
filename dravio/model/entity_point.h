/*
 * Declares the point entity as a thin object over a CADEntityData_Point record: the geometry
 * methods read and write the record, and the object has no fields of its own. Operations that make
 * no sense for a single position are answered inline with 0 and change nothing.
 */
#pragma once
// The point: one position drawn with a point symbol of its own.
#include "dravio/model/entity_base.h"

namespace Dravio {

// Adds no methods; the symbol calls overridden below are already declared by a base.
class ICADEntityPoint : public virtual ICADEntity {};

class ICADEntityPointImp : public ICADEntityImp, public virtual ICADEntityPoint {
 public:
  ICADEntityPointImp(ICADDrawing* drawing, CADEntityData_Point* record)
      : ICADEntityImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityPoint*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityPoint*>(this); }

  int GetPtSymbolID(short* out) override;
  int SetPtSymbolID(short id) override;
  int ResolvePtSymbolID(short* out) override;
  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  // The only valid point index is therefore 0, which GetPoint and SetPoint enforce.
  unsigned GetPtCount() override { return 1; }
  int GetPoint(unsigned index, T_POINT2D* out) override;
  int SetPoint(unsigned index, const T_POINT2D* p) override;
  int CalcBBox() override;
  int ApplyDelta(const T_POINT2D* d) override;
  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factor) override;
  int ApplyRotation(const T_POINT2D* c, double angle) override;
  int ApplyMirror(const T_POINT2D* axis) override;
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
  // A point is neither extended nor trimmed: nothing done.
  int Extend(CADExtendOneEntityParms*) override { return 0; }
  int CalcValue(unsigned code, double* out) override;
  int ApplyShissor(CADShissorParms*) override { return 0; }
  unsigned short ResolveLblDef() override;

 private:
  // The unchecked cast relies on the constructor, which accepts only this record type. A null
  // record stays null through it, so methods test Data() before use.
  CADEntityData_Point* Data() const { return static_cast<CADEntityData_Point*>(Record()); }
};

}  // namespace Dravio
