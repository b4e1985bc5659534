/*
 * Holds a hatch as one flat list of vertices, each tagged with a path index and a kind, plus a
 * list of the ids of its boundary entities. Path indices never decrease along the list, which lets
 * the path count be read from the last vertex. A circle, kind 1, takes two consecutive vertices,
 * its centre and a rim point, and the handle and box code depend on that order. Methods that
 * change the list in place end in SendChange. Codes recur throughout: 2 for a missing record or
 * list, 10 for a bad argument, 30 for exhausted memory.
 */
#include "dravio/model/entity_hatch.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dravio/model/drawing.h"
#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void InitHatchPayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Hatch*>(hdr);
  // The record arrives zeroed, so just the non-zero default and the two owned lists are set. A
  // failed allocation leaves a null list, which the methods that use it answer with 2 and the
  // clone with 30.
  r->Scale = 1.0;
  r->PathEntities = new (std::nothrow) std::vector<CADEntityRuntimeID_Dummy*>();
  r->Vertices = new (std::nothrow) std::vector<CADHatchVertex>();
}

int CloneHatchPayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  const auto* s = static_cast<const CADEntityData_Hatch*>(src);
  auto* d = static_cast<CADEntityData_Hatch*>(dst);
  d->HatchFlags = s->HatchFlags;
  std::copy(std::begin(s->Name), std::end(s->Name), d->Name);
  d->Angle = s->Angle;
  d->Scale = s->Scale;
  d->FillMode = s->FillMode;
  // The target's lists were made by InitHatchPayload; their contents are copied, never the
  // pointers, so each record frees its own. The copied ids still name the source's boundary
  // entities. On 30 the caller frees the half-filled record.
  if (!d->PathEntities || !d->Vertices) return 30;
  try {
    if (s->PathEntities) *d->PathEntities = *s->PathEntities;
    if (s->Vertices) *d->Vertices = *s->Vertices;
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return 0;
}

void FreeHatchPayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Hatch*>(hdr);
  delete r->PathEntities;
  delete r->Vertices;
  r->PathEntities = nullptr;
  r->Vertices = nullptr;
}

template <class F>
int ICADEntityHatchImp::ForEachVertex(F f) {
  // Passes each point by reference for editing in place. Circle centres and rim points go through
  // the same transform, and an empty list still reports a change.
  if (!Data() || !Data()->Vertices) return 2;
  for (CADHatchVertex& v : *Data()->Vertices) f(v.Pt);
  return SendChange();
}

// Kind interface.

int ICADEntityHatchImp::Clear() {
  CADEntityData_Hatch* d = Data();
  if (!d || !d->Vertices || !d->PathEntities) return 2;
  // Resets the pattern as well as the geometry, and always leaves the hatch non-associative.
  // HatchFlags bits other than the associative one survive.
  d->HatchFlags &= ~CAD_HATCH_ASSOCIATIVE;
  std::fill(std::begin(d->Name), std::end(d->Name), u'\0');
  d->Angle = 0.0;
  d->Scale = 1.0;
  d->FillMode = 0;
  d->Vertices->clear();
  d->PathEntities->clear();
  return SendChange();
}

int ICADEntityHatchImp::IsAssociative() {
  if (!Data()) return 2;
  // The answer is a result code, not a boolean: 0 means yes and 1 means no. IsSolidFill answers
  // the same way.
  return (Data()->HatchFlags & CAD_HATCH_ASSOCIATIVE) ? 0 : 1;
}

int ICADEntityHatchImp::SetIsAssociative(int on) {
  if (!Data()) return 2;
  const bool now = (Data()->HatchFlags & CAD_HATCH_ASSOCIATIVE) != 0;
  if (now == (on != 0)) return 0;
  // Switching either way empties the hatch, while asking for the present state changes nothing.
  // The bit is set after Clear because Clear removes it.
  if (int rc = Clear(); rc != 0) return rc;
  if (on) Data()->HatchFlags |= CAD_HATCH_ASSOCIATIVE;
  return 0;
}

int ICADEntityHatchImp::IsSolidFill() {
  if (!Data()) return 2;
  return Data()->Name[0] == u'\0' ? 0 : 1;
}

int ICADEntityHatchImp::SetSolidFill() {
  if (!Data()) return 2;
  // An empty name is what marks a solid fill, so no separate flag has to be kept in step.
  std::fill(std::begin(Data()->Name), std::end(Data()->Name), u'\0');
  return SendChange();
}

int ICADEntityHatchImp::GetHatchName(char16_t* dst, unsigned* length) {
  if (!dst && !length) return 10;
  if (!Data()) return 2;
  const char16_t* name = Data()->Name;
  // The length excludes the terminator. A caller can pass a null buffer first to learn n, then
  // supply room for n + 1 characters.
  const unsigned n = unsigned(std::char_traits<char16_t>::length(name));
  // A caller's buffer holds at least the name and its terminator.
  if (dst) std::copy(name, name + n + 1, dst);
  if (length) *length = n;
  return 0;
}

int ICADEntityHatchImp::SetHatchName(const char16_t* name) {
  if (!name || !*name) return SetSolidFill();
  if (!Data()) return 2;
  char16_t* field = Data()->Name;
  std::fill(field, field + CAD_HATCH_NAME_LEN, u'\0');
  // Stops one short of the field, so a longer name is cut and the last character stays the zero
  // written by the fill. GetHatchName relies on that terminator.
  for (size_t i = 0; i + 1 < CAD_HATCH_NAME_LEN && name[i]; ++i) field[i] = name[i];
  return SendChange();
}

int ICADEntityHatchImp::GetHatchAngle(double* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  *out = Data()->Angle;
  return 0;
}

int ICADEntityHatchImp::SetHatchAngle(double angle) {
  if (!Data()) return 2;
  // fmod keeps the sign, so the stored angle lies strictly between minus and plus one full turn:
  // 7.0 becomes about 0.717 and -7.0 about -0.717.
  Data()->Angle = std::fmod(angle, kTwoPi);
  return SendChange();
}

int ICADEntityHatchImp::GetHatchScaleFactor(double* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  *out = Data()->Scale;
  return 0;
}

int ICADEntityHatchImp::SetHatchScaleFactor(double scale) {
  if (!Data()) return 2;
  Data()->Scale = scale;
  return SendChange();
}

int ICADEntityHatchImp::GetHatchFillMode(unsigned* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  *out = Data()->FillMode;
  return 0;
}

int ICADEntityHatchImp::SetHatchFillMode(unsigned mode) {
  if (!Data()) return 2;
  Data()->FillMode = mode;
  return SendChange();
}

int ICADEntityHatchImp::GetPathCount(unsigned* out) {
  if (!out) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  // This is the highest index plus one, not a count of distinct values: path indices 0, 0, 2, 2
  // give 3.
  const auto& v = *Data()->Vertices;
  *out = v.empty() ? 0 : v.back().PathIndex + 1;
  return 0;
}

int ICADEntityHatchImp::GetPathVertexCount(unsigned* out) {
  if (!out) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  *out = unsigned(Data()->Vertices->size());
  return 0;
}

int ICADEntityHatchImp::GetPathVertex(unsigned index, CADEntityHatchPathVertex* v) {
  // The caller must set Size before the call, even though the structure is otherwise output.
  if (!v || v->Size != sizeof(CADEntityHatchPathVertex)) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  if (index >= Data()->Vertices->size()) return 10;
  const CADHatchVertex& src = (*Data()->Vertices)[index];
  Fondix::DSStructInit(v);
  v->PathIndex = src.PathIndex;
  // The kind tells circles from polygons to every reader.
  v->Kind = src.Kind;
  v->Pt = src.Pt;
  return 0;
}

int ICADEntityHatchImp::AddPathVertex(const CADEntityHatchPathVertex* v, unsigned*) {
  if (!v || v->Size != sizeof(CADEntityHatchPathVertex)) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  unsigned paths = 0;
  // A vertex may continue the last path or start a later one, but never return to an earlier one.
  // With a count of 3, index 1 is refused, 2 extends the last path and 3 opens a new one.
  // GetPathCount needs this order.
  GetPathCount(&paths);
  // The largest index would make the path count wrap.
  if ((paths > 0 && v->PathIndex < paths - 1) || v->PathIndex == UINT32_MAX) return 10;
  try {
    Data()->Vertices->push_back({v->PathIndex, v->Kind, v->Pt});
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return SendChange();
}

void ICADEntityHatchImp::DropDeletedPathEntities() {
  auto* ids = Data() ? Data()->PathEntities : nullptr;
  if (!ids) return;
  ICADDrawing* drawing = Drawing();
  // An id stays only if the drawing still resolves it; the reference gained by the look-up is
  // released at once. Removal shifts later entries down, so with the second of three gone, the
  // third moves from index 2 to 1. Indices handed out earlier may then no longer fit.
  std::erase_if(*ids, [drawing](CADEntityRuntimeID_Dummy* id) {
    ICADEntity* e = nullptr;
    if (!drawing || drawing->GetEntityByID(id, &e) != 0 || !e) return true;
    e->Release();
    return false;
  });
}

int ICADEntityHatchImp::GetPathEntityCount(unsigned* out) {
  if (!out) return 10;
  if (!Data() || !Data()->PathEntities) return 2;
  DropDeletedPathEntities();
  *out = unsigned(Data()->PathEntities->size());
  return 0;
}

int ICADEntityHatchImp::GetPathEntity(unsigned index, ICADEntity** out) {
  if (!out) return 10;
  *out = nullptr;
  if (!Data() || !Data()->PathEntities) return 2;
  DropDeletedPathEntities();
  auto& ids = *Data()->PathEntities;
  if (index >= ids.size()) return 10;
  // Drawing() is not null here: without a drawing the clean-up has emptied the list, and the index
  // test has already returned. The caller must release the entity it receives.
  return Drawing()->GetEntityByID(ids[index], out);
}

int ICADEntityHatchImp::AddPathEntity(ICADEntity* entity, int, unsigned* index) {
  if (index) *index = UINT32_MAX;
  if (!entity) return 10;
  if (!Data() || !Data()->PathEntities) return 2;
  CADEntityRuntimeID_Dummy* id = nullptr;
  if (int rc = entity->GetID(&id); rc != 0) return rc;
  if (!id) return 10;
  auto& ids = *Data()->PathEntities;
  try {
    ids.push_back(id);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  // The id is listed before the entity is asked to add its boundary, and taken off again if that
  // fails. The refusal code 21 is passed on as 1.
  int rc = entity->AddBoundaryToHatch(this);
  if (rc != 0) {
    ids.pop_back();
    return rc == 21 ? 1 : rc;
  }
  if (index) *index = unsigned(ids.size() - 1);
  return 0;
}

int ICADEntityHatchImp::MakeNonAssociative() {
  if (!Data()) return 2;
  // Unlike SetIsAssociative(0), this keeps the vertices, the pattern and the entity ids.
  Data()->HatchFlags &= ~CAD_HATCH_ASSOCIATIVE;
  return SendChange();
}

int ICADEntityHatchImp::FindShapeFirstPt(unsigned index, unsigned* first) {
  if (!first) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  const auto& v = *Data()->Vertices;
  if (index >= v.size()) return 10;
  // Walks back while both path index and kind match. With four polygon vertices of path 0 followed
  // by a circle of path 1, index 2 gives 0 and index 5 gives 4.
  unsigned i = index;
  while (i > 0 && v[i - 1].PathIndex == v[index].PathIndex && v[i - 1].Kind == v[index].Kind) --i;
  *first = i;
  return 0;
}

// Entity operations.

int ICADEntityHatchImp::GetNumHandles(unsigned* out) {
  return GetPathVertexCount(out);
}

int ICADEntityHatchImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  const auto& v = *Data()->Vertices;
  // An index past the end gets a zero point instead of reading outside the list; BeginHandleInfo
  // receives the index and the count.
  const T_POINT2D pos = index < v.size() ? v[index].Pt : T_POINT2D{};
  return BeginHandleInfo(index, unsigned(v.size()), info, pos, CAD_HANDLE_POINT);
}

int ICADEntityHatchImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  auto& v = *Data()->Vertices;
  const unsigned index = info->Index;
  if (index >= v.size()) return 10;
  if (v[index].Kind == 1) {
    unsigned first = index;
    FindShapeFirstPt(index, &first);
    // Dragging the centre carries the rim point with it.
    if (first == index && index + 1 < v.size()) {
      // The shift is taken from the old centre, so it must be applied before that is overwritten
      // below. With the centre at (0,0) and the rim at (5,0), dragging the centre to (2,1) puts
      // the rim at (7,1) and the radius stays 5. Dragging the rim point moves it alone and so
      // changes the radius.
      v[index + 1].Pt.x += info->Pos.x - v[index].Pt.x;
      v[index + 1].Pt.y += info->Pos.y - v[index].Pt.y;
    }
  }
  v[index].Pt = info->Pos;
  return SendChange();
}

int ICADEntityHatchImp::CalcBBox() {
  if (!Data() || !Data()->Vertices) return 2;
  CADEntityDataHdr* h = Record();
  const auto& v = *Data()->Vertices;
  // The box only grows through Add, so the old extent has to be dropped first.
  h->BBox.Empty();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].Kind != 1) {
      h->BBox.Add(v[i].Pt, h->Z);
      h->BBox.Add(v[i].Pt, h->Z + h->ZElevation);
      continue;
    }
    // A centre without its rim point yet has no radius and adds nothing to the box.
    if (i + 1 == v.size()) break;
    // The extra increment consumes the rim point, so that the loop does not take it for another
    // centre.
    const T_POINT2D c = v[i].Pt, rim = v[++i].Pt;
    const double r = std::hypot(rim.x - c.x, rim.y - c.y);
    // Two opposite corners cover the circle in all three axes. Centre (3,4) and rim (6,8) give
    // radius 5 and the corners (-2,-1) and (8,9).
    h->BBox.Add({c.x - r, c.y - r}, h->Z);
    h->BBox.Add({c.x + r, c.y + r}, h->Z + h->ZElevation);
  }
  h->BBox.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityHatchImp::ApplyDelta(const T_POINT2D* d) {
  if (!d) return 10;
  return ForEachVertex([&](T_POINT2D& p) { plain::Move(p, *d); });
}

int ICADEntityHatchImp::ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) {
  if (!base || !factors) return 10;
  return ForEachVertex([&](T_POINT2D& p) { plain::Scale(p, *base, *factors); });
}

int ICADEntityHatchImp::ApplyRotation(const T_POINT2D* centre, double angle) {
  if (!centre) return 10;
  // Computed once for the whole list; the angle is in radians.
  const double c = std::cos(angle), s = std::sin(angle);
  return ForEachVertex([&](T_POINT2D& p) { plain::Rotate(p, *centre, c, s); });
}

int ICADEntityHatchImp::ApplyMirror(const T_POINT2D* axis) {
  if (!axis) return 10;
  // The axis argument points to an array of two points that span the mirror line.
  return ForEachVertex([&](T_POINT2D& p) { DoMirrorPt(&axis[0], &axis[1], &p); });
}

int ICADEntityHatchImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!Data() || !Data()->Vertices) return 2;
  bool moved = false;
  for (CADHatchVertex& v : *Data()->Vertices)
    if (plain::InWindow(v.Pt, *c1, *c2)) {
      plain::Move(v.Pt, *d);
      moved = true;
    }
  // A window that catches no vertex is still a success, but sends no change.
  return moved ? SendChange() : 0;
}

}  // namespace Dravio
