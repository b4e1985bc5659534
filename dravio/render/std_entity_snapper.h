#pragma once
// The drawing's default entity snapper: one entity, one mode at a time.
#include <vector>

#include "dravio/render/entity_snapper.h"
#include "dravio/render/snap_spline_cache.h"

namespace Dravio {

class ICADEntity;

class ICADStdEntitySnapperImp : public virtual ICADEntitySnapper,
                                public virtual Fondix::IStdDataInterfaceImp {
 public:
  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntitySnapper*>(this); }

  int CheckSnapEnabled(uint32_t code, const CADSnapEnableParms* enable, uint32_t* index) override;
  int GetKElent(const CADSnapKnownElems* known, uint32_t kind, const CADSnapKnownElement** out,
                uint32_t* index) override;
  int SnapEntity(CADSnapParms* parms) override;
  int Snap2DPointsToXLines(ICADDrawing* drawing, Tabrex::IRecList* points,
                           double tolerance) override;

  // Per-call state of a single-entity routine.
  struct Ctx {
    ICADEntity* e;
    CADEntityDataHdr* hdr;
    uint32_t mode;
    double tol;
    T_POINT2D cursor;
    T_POINT2D ref;  // the reference point of the perpendicular mode
    CADSnapResult* r;
    double limit;
    // The segment of the last result and what was taken of it:
    // 0 end a, 1 end b, 2 middle, 3 foot.
    unsigned segA, segB, taken;
  };

  virtual int SmpInternalSnapEntity(CADSnapParms* parms);
  virtual int SmpSnap_PointEntity(Ctx& c);
  virtual int SmpSnap_LineEntity(Ctx& c);
  virtual int SmpSnap_PolylineEntity(Ctx& c);
  virtual int SmpSnap_CpxPolylineEntity(Ctx& c);
  virtual int SmpSnap_RectEntity(Ctx& c);
  virtual int SmpSnap_SquareEntity(Ctx& c);
  virtual int SmpSnap_CircleEntity(Ctx& c);
  virtual int SmpSnap_ArcEntity(Ctx& c);
  virtual int SmpSnap_EllipseEntity(Ctx& c);
  virtual int SmpSnap_TriangleEntity(Ctx& c);
  virtual int SmpSnap_TextEntity(Ctx& c);
  virtual int SmpSnap_HatchEntity(Ctx& c);
  virtual int SmpSnap_BlockEntity(Ctx& c);
  virtual int SmpSnap_InsertEntity(Ctx& c);
  virtual int SmpSnap_XLineEntity(Ctx& c);
  virtual int SmpSnap_SplineEntity(Ctx& c);
  virtual int SmpSnap_ImageEntity(Ctx& c);
  // Handles of any kind.
  virtual int SmpSnap_Handles(Ctx& c);

  // The steps of Snap2DPointsToXLines; limit is the squared tolerance.
  virtual int InternalInitSnap2DPointsToXLine(Tabrex::IRecList* points, double limit);
  virtual int InternalSnap2DPointsToXLine(ICADDrawing* drawing, Tabrex::IRecList* points,
                                          double limit);
  virtual int InternalSnap2DPointsToXLineIntersections(ICADDrawing* drawing,
                                                       Tabrex::IRecList* points, double limit);
  virtual int InternalSnap2DPointsToXLinePurgeDupesPts(Tabrex::IRecList* points);

  // The segment procedure; true when the segment replaced the result.
  static bool SnapSegment(Ctx& c, const T_POINT2D& a, const T_POINT2D& b, unsigned ia, unsigned ib);
  // Z of a point taken on segment ia-ib of a vertex chain (c.taken says
  // which point): one Z for the entity, or the vertices' own Z values.
  static void ChainZ(const Ctx& c, const T_POINT2D& a, const T_POINT2D& b);

  // The curve of a spline, sampled once per shape.
  CSplineSampleCache& SplineSamples() { return splines_; }

 private:
  // A vertex chain walked as the polyline is: each vertex with the next,
  // after the last the first when closed, else the one before it.
  bool SnapChain(Ctx& c, const T_POINT2D* pts, unsigned n, bool closed, unsigned first = 0);
  bool SnapSampledNearest(Ctx& c, const std::vector<T_POINT2D>& s);
  bool SnapSampledPerpendicular(Ctx& c, const std::vector<T_POINT2D>& s);

  std::vector<T_POINT2D> pts_;
  CSplineSampleCache splines_;
};

}  // namespace Dravio
