// Pulling a list of points onto the drawing's construction lines.
#include <cstring>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_xline.h"
#include "dravio/render/snap_geometry.h"
#include "dravio/render/std_entity_snapper.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/line2d.h"
#include "platform/kartex/snap_util.h"
#include "platform/tabrex/rec_list.h"

namespace Dravio {

namespace {

// Squared distance below which two snapped points are one.
constexpr double kSamePoint2 = 1e-5;

// The record at index, or null.
CADSnapXLinePoint* At(Tabrex::IRecList* list, unsigned index) {
  void* rec = nullptr;
  if (list->GetAt(index, &rec) != 0) return nullptr;
  return static_cast<CADSnapXLinePoint*>(rec);
}

// The infinite line of a construction line.
int XLineOf(ICADEntity* e, Kartex::T_LINE2D& line) {
  T_POINT2D a, b;
  if (int rc = e->GetPoint(0, &a); rc != 0) return rc;
  if (int rc = e->GetPoint(1, &b); rc != 0) return rc;
  // Two equal points make no line: nothing snaps to it.
  return line.From2P(a, b) ? 0 : 1;
}

int XLineByID(ICADDrawing* drawing, CADEntityRuntimeID_Dummy* id, Kartex::T_LINE2D& line) {
  ICADEntity* e = nullptr;
  if (int rc = drawing->GetEntityByID(id, &e); rc != 0) return rc;
  auto ref = Fondix::StdRef<ICADEntity>::Adopt(e);
  return XLineOf(e, line);
}

}  // namespace

int ICADStdEntitySnapperImp::Snap2DPointsToXLines(ICADDrawing* drawing, Tabrex::IRecList* points,
                                                  double tolerance) {
  if (!drawing || !points || points->GetRecordSize() < sizeof(CADSnapXLinePoint)) return 10;
  const double limit = tolerance * tolerance;
  if (int rc = InternalInitSnap2DPointsToXLine(points, limit); rc != 0) return rc;
  if (int rc = InternalSnap2DPointsToXLine(drawing, points, limit); rc != 0) return rc;
  if (int rc = InternalSnap2DPointsToXLineIntersections(drawing, points, limit); rc != 0) return rc;
  return InternalSnap2DPointsToXLinePurgeDupesPts(points);
}

int ICADStdEntitySnapperImp::InternalInitSnap2DPointsToXLine(Tabrex::IRecList* points,
                                                             double limit) {
  for (unsigned i = 0; i < points->Count(); ++i) {
    CADSnapXLinePoint* p = At(points, i);
    if (!p) return 10;
    p->Snapped = p->Source;
    p->BestDist2 = limit + 1;
    p->XLineID = nullptr;
  }
  return 0;
}

int ICADStdEntitySnapperImp::InternalSnap2DPointsToXLine(ICADDrawing* drawing,
                                                         Tabrex::IRecList* points, double limit) {
  unsigned pos = CAD_POS_NONE;
  for (;;) {
    ICADEntity* e = nullptr;
    const int rc = drawing->GetEntityByType(CAD_ENTITY_XLINE, CAD_ANY_APPID, &e, &pos);
    if (rc == 1) return 0;  // no more
    if (rc != 0) return rc;
    auto ref = Fondix::StdRef<ICADEntity>::Adopt(e);
    Kartex::T_LINE2D line;
    if (XLineOf(e, line) != 0) continue;
    CADEntityRuntimeID_Dummy* id = nullptr;
    if (int idRc = e->GetID(&id); idRc != 0) return idRc;
    for (unsigned i = 0; i < points->Count(); ++i) {
      CADSnapXLinePoint* p = At(points, i);
      if (!p) return 10;
      T_POINT2D foot = p->Source;
      if (!line.ProjectPoint(&foot, 3)) continue;
      const double d = SnapGeom::Dist2(foot, p->Source);
      if (d < limit && d < p->BestDist2) {
        p->Snapped = foot;
        p->BestDist2 = d;
        p->XLineID = id;
      }
    }
  }
}

// Neighbouring points on two different construction lines move to their
// crossing when it is near them.
int ICADStdEntitySnapperImp::InternalSnap2DPointsToXLineIntersections(ICADDrawing* drawing,
                                                                      Tabrex::IRecList* points,
                                                                      double limit) {
  for (unsigned i = 0; i + 1 < points->Count(); ++i) {
    CADSnapXLinePoint* p = At(points, i);
    CADSnapXLinePoint* q = At(points, i + 1);
    if (!p || !q) return 10;
    if (!p->XLineID || !q->XLineID || p->XLineID == q->XLineID) continue;
    Kartex::T_LINE2D a, b;
    if (int rc = XLineByID(drawing, p->XLineID, a); rc != 0) return rc;
    if (int rc = XLineByID(drawing, q->XLineID, b); rc != 0) return rc;
    T_POINT2D cross;
    if (a.Intersect(b, &cross) != 0) continue;
    for (CADSnapXLinePoint* r : {p, q})
      if (SnapGeom::Dist2(r->Source, cross) < limit) r->Snapped = cross;
  }
  return 0;
}

// Of two neighbours on the same spot, the one farther from its line goes.
int ICADStdEntitySnapperImp::InternalSnap2DPointsToXLinePurgeDupesPts(Tabrex::IRecList* points) {
  unsigned i = 0;
  while (i + 1 < points->Count()) {
    CADSnapXLinePoint* p = At(points, i);
    CADSnapXLinePoint* q = At(points, i + 1);
    if (!p || !q) return 10;
    if (!(SnapGeom::Dist2(p->Snapped, q->Snapped) < kSamePoint2)) {
      ++i;
      continue;
    }
    if (p->BestDist2 > q->BestDist2) {
      // Go on from the second, now at i.
      if (int rc = points->RemoveAt(i); rc != 0) return rc;
    } else {
      if (int rc = points->RemoveAt(i + 1); rc != 0) return rc;
      ++i;  // go on from the record that followed the deleted one
    }
  }
  return 0;
}

}  // namespace Dravio
