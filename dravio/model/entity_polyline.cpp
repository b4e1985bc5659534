/*
 * Keeps a chain of straight segments as vertex records in a Tabrex list that belongs to the
 * entity's record. Transforms look each vertex up with Vtx, change it in place and report the edit
 * once with SendChange. CADEF_ZALLOWED decides, for the Z methods, the grips and the box, whether
 * height comes from the header or from the vertex. Codes are 0 for success, 10 for a bad argument,
 * 2 for a missing list or an unfit state and 30 for failed allocation. InitPolylinePayload has to
 * run before ClonePolylinePayload, which copies into an existing list.
 */
#include "dravio/model/entity_polyline.h"

#include <cmath>
#include <vector>

#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_line.h"
#include "dravio/model/fixed_point_entity.h"
#include "dravio/model/polyline_union.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

void InitPolylinePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Polyline*>(hdr);
  r->MaxPtCount = CAD_NO_PT_LIMIT;
  r->VertexList = Tabrex::NewRecList(sizeof(CADEntityVertex));
}

// The vertices are copied into the list the destination already has; the list pointer itself is
// not taken over. A source without a list leaves the destination's list as it is and still
// succeeds.
int ClonePolylinePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  const auto* s = static_cast<const CADEntityData_Polyline*>(src);
  auto* d = static_cast<CADEntityData_Polyline*>(dst);
  d->MaxPtCount = s->MaxPtCount;
  if (!d->VertexList) return 30;
  if (s->VertexList && d->VertexList->CopyFrom(s->VertexList) != 0) return 30;
  return 0;
}

void FreePolylinePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Polyline*>(hdr);
  if (r->VertexList) r->VertexList->Release();
  r->VertexList = nullptr;
}

// Turns three failures into null: no list, a list error, and a success without a record, which
// counts as 2. The pointer leads into the stored record, so writing through it edits the polyline.
// Callers that omit rc must have checked the index first.
CADEntityVertex* ICADEntityPolylineImp::Vtx(unsigned index, int* rc) const {
  void* rec = nullptr;
  int code = List() ? static_cast<int>(List()->GetAt(index, &rec)) : 2;
  if (code == 0 && !rec) code = 2;
  if (rc) *rc = code;
  return code == 0 ? static_cast<CADEntityVertex*>(rec) : nullptr;
}

// Kind interface.

unsigned ICADEntityPolylineImp::GetMaxPtCount() {
  return Data() ? Data()->MaxPtCount : 0;
}

int ICADEntityPolylineImp::SetMaxPtCount(unsigned n) {
  if (n < 2) return 10;
  if (!Data()) return 2;
  if (n == Data()->MaxPtCount) return 0;
  // The limit takes effect in InsertPoint. With a limit of 3 and 5 vertices it refuses until
  // deletions leave 2.
  Data()->MaxPtCount = n;
  SetModified(1);
  return 0;
}

int ICADEntityPolylineImp::AddPoint(const T_POINT2D* pt, unsigned* index) {
  // The largest index is at or past any count, so InsertPoint takes its append branch and also
  // does the limit check and the box update.
  int rc = InsertPoint(CAD_NO_PT_LIMIT, pt);
  if (index) *index = rc == 0 ? GetPtCount() - 1 : CAD_NO_PT_LIMIT;
  return rc;
}

int ICADEntityPolylineImp::DeletePoints(unsigned first, unsigned count) {
  if (!List()) return 2;
  unsigned n = List()->Count();
  // A run reaching past the end deletes to the end.
  if (first < n && count > n - first) count = n - first;
  // A start at or past the end arrives here unclamped, because n - first would wrap around; the
  // list's own code then goes back to the caller. With 5 vertices, first 3 and count 10 become a
  // count of 2.
  unsigned rc = List()->RemoveRange(first, count, 1);
  if (rc != 0) return static_cast<int>(rc);
  SetModified(1);
  if (List()->Count() <= 2) SetClosed(0);
  return SendBoxChange();
}

int ICADEntityPolylineImp::CheckClosed() {
  return Data() && (Data()->Flags & CADEF_CLOSED) ? 1 : 0;
}

int ICADEntityPolylineImp::SetClosed(int closed) {
  if (!Data()) return 2;
  if (closed)
    Data()->Flags |= CADEF_CLOSED;
  else
    Data()->Flags &= ~CADEF_CLOSED;
  SetModified(1);
  return 0;
}

// Points.

unsigned ICADEntityPolylineImp::GetPtCount() {
  return List() ? List()->Count() : 0;
}

int ICADEntityPolylineImp::SetPtCount(unsigned n) {
  Tabrex::IRecList* list = List();
  if (!list) return 2;
  // Growing adds empty records at the end, shrinking cuts from the end: going from 5 to 3 removes
  // two records from index 3 on.
  if (n == 0) return static_cast<int>(list->RemoveAll(1));
  while (list->Count() < n) {
    if (unsigned rc = list->AppendEmpty(); rc != 0) return static_cast<int>(rc);
  }
  if (list->Count() > n) return static_cast<int>(list->RemoveRange(n, list->Count() - n, 1));
  return 0;
}

int ICADEntityPolylineImp::GetPoint(unsigned index, T_POINT2D* out) {
  if (!out) return 10;
  int rc = 0;
  // A failed lookup still writes the origin to out, so callers must go by the code and not by the
  // point.
  const CADEntityVertex* v = Vtx(index, &rc);
  *out = v ? T_POINT2D{v->x, v->y} : T_POINT2D{0.0, 0.0};
  return rc;
}

int ICADEntityPolylineImp::SetPoint(unsigned index, const T_POINT2D* pt) {
  if (!pt) return 10;
  int rc = 0;
  CADEntityVertex* v = Vtx(index, &rc);
  if (!v) return rc;
  v->x = pt->x;
  v->y = pt->y;
  return SendChange();
}

int ICADEntityPolylineImp::InsertPoint(unsigned index, const T_POINT2D* pt) {
  if (!pt) return 10;
  Tabrex::IRecList* list = List();
  if (!list) return 2;
  unsigned n = list->Count();
  // Data() needs no check of its own: List() reads through it and was not null.
  if (n >= Data()->MaxPtCount) return 2;
  void* rec = nullptr;
  // Index 0 means the front even in an empty list, and an index at or past the end appends. With 4
  // vertices, index 2 inserts between the second and third, while index 9 adds a fifth.
  unsigned rc = index == 0   ? list->PrependEmpty(nullptr, &rec)
                : index >= n ? list->AppendEmpty(nullptr, &rec)
                             : list->InsertEmptyAt(index, nullptr, &rec);
  if (rc != 0) return static_cast<int>(rc);
  auto* v = static_cast<CADEntityVertex*>(rec);
  v->x = pt->x;
  v->y = pt->y;
  // Without the shared Z a vertex carries its own; this bit is what PointHasZ, the grips and the
  // box look at.
  if (!(Data()->Flags & CADEF_ZALLOWED)) v->flags |= CADVF_HASZ;
  SetModified(1);
  // A valid box grows by the new vertex; an invalid one waits for CalcBBox.
  if (Data()->BBox.IsValid()) {
    AddVertexToBox(*v, Data()->BBox);
    NotifyBBoxModified();
  }
  return 0;
}

int ICADEntityPolylineImp::GetPointZ(unsigned index, double* out) {
  if (!out) return 10;
  *out = 0.0;
  if (index >= GetPtCount()) return 10;
  // In shared mode the index is checked but otherwise ignored. In the other mode the stored z is
  // returned with code 0 even when the vertex's CADVF_HASZ bit is off, so PointHasZ has to be
  // asked separately.
  if (Data()->Flags & CADEF_ZALLOWED) return GetZ(out);
  *out = Vtx(index)->z;
  return 0;
}

int ICADEntityPolylineImp::SetPointZ(unsigned index, double z) {
  if (index >= GetPtCount()) return 10;
  if (Data()->Flags & CADEF_ZALLOWED) return SetZ(z);
  CADEntityVertex* v = Vtx(index);
  v->z = z;
  v->flags |= CADVF_HASZ;
  return SendChange();
}

int ICADEntityPolylineImp::SetPointNoZ(unsigned index) {
  if (index >= GetPtCount()) return 10;
  if (Data()->Flags & CADEF_ZALLOWED) return SetNoZ();
  Vtx(index)->flags &= ~CADVF_HASZ;
  return SendChange();
}

int ICADEntityPolylineImp::PointHasZ(unsigned index) {
  if (index >= GetPtCount()) return 10;
  if (Data()->Flags & CADEF_ZALLOWED) return HasZ();
  // 0 means yes and 1 means no, the opposite sense to CheckClosed, and 10 is a bad index; the
  // result must not be used as a truth value.
  return (Vtx(index)->flags & CADVF_HASZ) ? 0 : 1;
}

int ICADEntityPolylineImp::GetPointVtxLink(unsigned index, void** out) {
  if (!out) return 10;
  *out = nullptr;
  if (index >= GetPtCount()) return 10;
  *out = reinterpret_cast<void*>(Vtx(index)->link);
  return 0;
}

int ICADEntityPolylineImp::SetPointVtxLink(unsigned index, void* link) {
  if (index >= GetPtCount()) return 10;
  Vtx(index)->link = reinterpret_cast<uintptr_t>(link);
  return 0;
}

// One rotation of the list, whatever the index. A closed polyline keeps
// its shape; an open one gets other segments, which is a change.
int ICADEntityPolylineImp::RotateTo(unsigned first) {
  // Both callers have compared their index with GetPtCount, which is 0 without a list, so the list
  // exists here.
  const unsigned rc = List()->Rotate(first);
  if (rc != 0) return static_cast<int>(rc);
  return first != 0 && !CheckClosed() ? SendChange() : 0;
}

int ICADEntityPolylineImp::MakePointFirst(unsigned index) {
  unsigned n = GetPtCount();
  if (index >= n) return 10;
  return RotateTo(index);
}

int ICADEntityPolylineImp::MakePointLast(unsigned index) {
  unsigned n = GetPtCount();
  if (index >= n) return 10;
  // A vertex becomes last when its successor becomes first. With 5 vertices, index 1 rotates to 2
  // and gives 2, 3, 4, 0, 1; index 4 wraps to 0 and leaves the order alone.
  return RotateTo((index + 1) % n);
}

// Grips, box, hatch.

int ICADEntityPolylineImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = GetPtCount();
  return 0;
}

int ICADEntityPolylineImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  if (!List()) return 2;
  unsigned n = List()->Count();
  if (index >= n) return 10;
  const CADEntityVertex* v = Vtx(index);
  int rc = BeginHandleInfo(index, n, info, {v->x, v->y}, CAD_HANDLE_POINT);
  if (rc != 0) return rc;
  const uint32_t flags = Data()->Flags;
  bool hasZ = false;
  // The comparison asks for all bits of CADEF_DEFAULT together, not for one of them. A vertex's
  // own z counts just when the shared mode is off.
  if ((flags & CADEF_DEFAULT) == CADEF_DEFAULT) {
    info->Z = Data()->Z;
    hasZ = true;
  } else if (!(flags & CADEF_ZALLOWED) && (v->flags & CADVF_HASZ)) {
    info->Z = v->z;
    hasZ = true;
  }
  if (hasZ) {
    info->Elevation = Data()->ZElevation;
    info->Flags |= CADHF_ZVALID | CADHF_ELEVVALID;
  } else {
    info->Z = 0.0;
    info->Elevation = 0.0;
  }
  const bool closed = flags & CADEF_CLOSED;
  auto neighbour = [&](int which, unsigned i) {
    const CADEntityVertex* w = Vtx(i);
    SetHandleNeighbour(info, which, i, {w->x, w->y}, CAD_HANDLE_POINT);
  };
  // Slot 1 is the vertex before, slot 2 the one after. In a closed chain of 4, grip 0 has vertex 3
  // before it and grip 3 has vertex 0 after it; the ends of an open chain get no such neighbour.
  if (index > 0)
    neighbour(1, index - 1);
  else if (closed)
    neighbour(1, n - 1);
  if (index + 1 < n)
    neighbour(2, index + 1);
  else if (closed)
    neighbour(2, 0);
  return 0;
}

int ICADEntityPolylineImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  T_POINT2D p;
  int rc = GetPoint(info->Index, &p);
  return rc != 0 ? rc : SetPoint(info->Index, &info->Pos);
}

// Adds the vertex at its base and at base plus elevation: Z 5 with elevation 3 spans 5 to 8.
// Adding both ends makes a negative elevation work too. A vertex without Z counts as height 0.
void ICADEntityPolylineImp::AddVertexToBox(const CADEntityVertex& v, T_BBOX3D& box) const {
  const CADEntityDataHdr* h = Data();
  const T_POINT2D p{v.x, v.y};
  double z = 0.0, top = 0.0;
  if (h->Flags & CADEF_ZALLOWED) {
    if (h->Flags & CADEF_HASZ) {
      z = h->Z;
      top = h->Z + h->ZElevation;
    }
  } else if (v.flags & CADVF_HASZ) {
    z = v.z;
    top = v.z + h->ZElevation;
  }
  box.Add(p, z);
  box.Add(p, top);
}

int ICADEntityPolylineImp::CalcBBox() {
  if (!List()) return 2;
  T_BBOX3D& box = Data()->BBox;
  // Emptying first drops extents left by vertices that have since moved or gone.
  box.Empty();
  for (unsigned i = 0, n = List()->Count(); i < n; ++i) AddVertexToBox(*Vtx(i), box);
  box.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityPolylineImp::AddBoundaryToHatch(ICADEntityHatch* hatch) {
  if (!hatch) return 10;
  if (!List()) return 2;
  if (List()->IsCountWithin(2, Data()->MaxPtCount) != 0) return 1;
  std::vector<T_POINT2D> pts;
  unsigned n = List()->Count();
  pts.reserve(n + 1);
  for (unsigned i = 0; i < n; ++i) pts.push_back({Vtx(i)->x, Vtx(i)->y});
  // The hatch receives a bare point array, so closure is spelled out by repeating the first point:
  // 4 vertices give 5 points.
  if (CheckClosed()) pts.push_back(pts.front());
  return AddPolygonPathToHatch(hatch, pts.data(), static_cast<unsigned>(pts.size()));
}

// Transforms.

template <class F>
int ICADEntityPolylineImp::ForEachVertex(F f) {
  // The change goes out after the loop, when the whole chain is transformed. The count is read
  // once, so f must not add or remove vertices.
  if (!List()) return 2;
  for (unsigned i = 0, n = List()->Count(); i < n; ++i) f(*Vtx(i));
  return SendChange();
}

int ICADEntityPolylineImp::ApplyDelta(const T_POINT2D* d) {
  if (!d) return 10;
  return ForEachVertex([&](CADEntityVertex& v) { plain::Move(v, *d); });
}

int ICADEntityPolylineImp::ApplyScaling(const T_POINT2D* base, const T_POINT2D* f) {
  if (!base || !f) return 10;
  return ForEachVertex([&](CADEntityVertex& v) { plain::Scale(v, *base, *f); });
}

int ICADEntityPolylineImp::ApplyRotation(const T_POINT2D* c, double angle) {
  if (!c) return 10;
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  return ForEachVertex([&](CADEntityVertex& v) { plain::Rotate(v, *c, cosA, sinA); });
}

int ICADEntityPolylineImp::ApplyMirror(const T_POINT2D* axis) {
  if (!axis) return 10;
  return ForEachVertex([&](CADEntityVertex& v) {
    T_POINT2D q{v.x, v.y};
    DoMirrorPt(&axis[0], &axis[1], &q);
    v.x = q.x;
    v.y = q.y;
  });
}

int ICADEntityPolylineImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2,
                                        const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!List()) return 2;
  bool moved = false;
  for (unsigned i = 0, n = List()->Count(); i < n; ++i) {
    CADEntityVertex& v = *Vtx(i);
    if (plain::InWindow(v, *c1, *c2)) {
      plain::Move(v, *d);
      moved = true;
    }
  }
  // Vertices outside the window stay put, which stretches the segments that cross its edge. If
  // none was inside, nothing is reported.
  return moved ? SendChange() : 0;
}

// Other operations.

int ICADEntityPolylineImp::UnionWith(ICADEntity* other, unsigned option) {
  if (!other) return 10;
  if (!List() || CheckClosed()) return 2;
  unsigned short type = 0;
  if (other->GetIntfID(&type) != 0) return 2;
  // Joins need two ends here and at least one point there.
  if (GetPtCount() < 2 || other->GetPtCount() < 1) return 2;
  ICADEntity* real = other->CastToRealEntity();
  // Both pointers come from the same conversion through ICADEntityPolyline, as in
  // CastToRealEntity, so this catches a join of the polyline with itself.
  if (real == static_cast<ICADEntity*>(static_cast<ICADEntityPolyline*>(this))) return 2;
  if (type == CAD_ENTITY_LINE) {
    auto* line = dynamic_cast<ICADEntityLine*>(real);
    return line ? UnionOfPolyWLine(this, line, option) : 2;
  }
  if (type == CAD_ENTITY_POLYLINE) {
    auto* poly = dynamic_cast<ICADEntityPolyline*>(real);
    return poly ? UnionOfPolyWPoly(this, poly, option) : 2;
  }
  return 2;
}

int ICADEntityPolylineImp::CalcValue(unsigned code, double* out) {
  if (!out) return 10;
  *out = 0.0;
  if (code > 1) return 10;
  if (!List()) return 2;
  const unsigned n = List()->Count();
  const bool closed = CheckClosed();
  const unsigned segments = n < 2 ? 0 : (closed ? n : n - 1);
  double sum = 0.0;
  for (unsigned i = 0; i < segments; ++i) {
    const CADEntityVertex& a = *Vtx(i);
    const CADEntityVertex& b = *Vtx((i + 1) % n);
    // Code 0 sums signed trapezoids. Corners (0,0), (4,0), (4,3), (0,3) give 0, 0, 24 and 0, and
    // half of that is area 12. Code 1 adds lengths: 14 for this figure closed, 11 open.
    if (code == 0)
      sum += (a.y + b.y) * (a.x - b.x);
    else
      sum += std::hypot(b.x - a.x, b.y - a.y);
  }
  // fabs removes the sign that depends on the vertex direction; an open chain has area 0 and is
  // not an error.
  if (code == 0) sum = closed ? std::fabs(sum) * 0.5 : 0.0;
  *out = sum;
  return 0;
}

}  // namespace Dravio
