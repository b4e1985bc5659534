#pragma once
// The standard selector: decides whether one entity is hit by a pick or
// lies inside a selection window. The program derives from it for its own
// kinds and calls the standard tests for the others.
#include <vector>

#include "dravio/render/entity_selector.h"

namespace Dravio {

class ICADDrawing;
class ICADEntityHatch;

class ICADStdEntitySelectorImp : public virtual ICADEntitySelector,
                                 public virtual Fondix::IStdDataInterfaceImp {
 public:
  explicit ICADStdEntitySelectorImp(ICADDrawing* drawing) : drawing_(drawing) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntitySelector*>(this); }

  int SelectEntity(CADEntityDataHdr* record, CADSelectParams* params) override;

  virtual int SelectEntity_Point(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Line(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Polyline(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Spline(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Rect(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Square(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Circle(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Arc(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Triangle(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Text(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Hatch(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_XLine(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_CpxPline(ICADEntity* e, const CADSelectParams& p);
  virtual int SelectEntity_Image(ICADEntity* e, const CADSelectParams& p);

  // Whether a pick at p within tol hits the segment ab: p in the segment's
  // box grown by tol, and its distance to the line below tol.
  static bool SegmentPicked(const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& p, double tol);

 protected:
  // The hatch library's hit test of the pattern figure; 0 hit. The library
  // that generates hatch figures plugs in here; without it a pick never
  // hits a hatch.
  virtual int HitTestHatchFigure(ICADEntityHatch* hatch, const CADSelectParams& p);

  ICADDrawing* Drawing() const { return drawing_; }

 private:
  // The closed outline of the first n points (rectangle, square, image).
  int SelectOutline(ICADEntity* e, unsigned n, const CADSelectParams& p);

  ICADDrawing* drawing_;  // not referenced: the drawing owns the selector
  std::vector<T_POINT2D> points_;
};

}  // namespace Dravio
