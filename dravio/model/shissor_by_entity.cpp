/*
 * Cuts one entity by another. The cutter is looked up by id and its shape written into the
 * caller's parameters, which then go back to the entity's own ApplyShissor as a point, segment,
 * arc or circle cut. A polyline cutter without exactly two points works segment by segment on a
 * cloned entity, and kinds not listed swap the roles. Two further helpers add an arc piece to the
 * drawing and cut an entity at two points. A return of 1 means a cut was made.
 */
#include "dravio/model/shissor_by_entity.h"

#include <cmath>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity_polyline.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

namespace {

using EntityRef = Fondix::StdRef<ICADEntity>;
using ListRef = Fondix::StdRef<Tabrex::IPtrList>;
using CADEntityID = CADEntityRuntimeID_Dummy*;
using DrawingRef = Fondix::StdRef<ICADDrawing>;

// The entity's drawing, holding the reference GetDrawing gives.
DrawingRef DrawingOf(ICADEntity* e) {
  ICADDrawing* d = nullptr;
  if (e->GetDrawing(&d) != 0) return {};
  return DrawingRef::Adopt(d);
}

CADEntityID IdOf(ICADEntity* e) {
  CADEntityID id = nullptr;
  e->GetID(&id);
  return id;
}

// Returns an empty reference when the lookup fails, so callers test it before use.
EntityRef Fetch(ICADDrawing* drawing, CADEntityID id) {
  ICADEntity* e = nullptr;
  if (drawing->GetEntityByID(id, &e) != 0) return {};
  return EntityRef::Adopt(e);
}

T_POINT2D PointOf(ICADEntity* e, unsigned i) {
  T_POINT2D p{0.0, 0.0};
  e->GetPoint(i, &p);
  return p;
}

// A polyline cutter with another number of points than 2: every segment
// cuts a working copy of self and the pieces made so far.
int ShissorByChain(ICADDrawing* drawing, ICADEntity* self, ICADEntity* cutter, CADShissorParms* p) {
  const unsigned n = cutter->GetPtCount();
  auto* poly = dynamic_cast<ICADEntityPolyline*>(cutter->CastToRealEntity());
  if (n < 2 || !poly) return 0;
  // A closed cutter has one more segment, from its last point back to the first: four points give
  // 4 segments, an open chain 3.
  const unsigned segments = poly->CheckClosed() ? n : n - 1;
  ListRef work = ListRef::Adopt(Tabrex::NewPtrList());
  if (!work) return 0;
  ICADEntity* copy = nullptr;
  if (drawing->CloneEntity(self, &copy, 0) != 0) return 0;
  const CADEntityID copyId = IdOf(copy);
  // From here on the copy is reached through its id, so this reference is not needed.
  copy->Release();
  work->Append(copyId);
  // Result is the work list itself, so new pieces join the list that later segments go through.
  CADShissorParms local{CAD_SHISSOR_SEGMENT, {}, {}, {}, work.get()};
  bool changed = false;
  for (unsigned s = 0; s < segments; ++s) {
    // Pieces made during this segment's turn are cut by later segments.
    std::vector<Tabrex::IPtrList::Node*> nodes;
    // The nodes are gathered beforehand because cutting appends to work and removes nodes from it
    // during the loop below.
    Tabrex::IPtrList::Node* node = nullptr;
    for (unsigned k = 0, m = work->Count(); k < m && work->GetNodeAt(k, &node) == 0; ++k)
      nodes.push_back(node);
    for (Tabrex::IPtrList::Node* nd : nodes) {
      void* id = nullptr;
      work->GetNodeData(nd, &id);
      EntityRef piece = Fetch(drawing, static_cast<CADEntityID>(id));
      if (!piece) continue;
      // Set again for every piece, since ApplyShissor gets a pointer to these parameters and may
      // rewrite them, as ShissorByEntity does.
      local.Mode = CAD_SHISSOR_SEGMENT;
      local.Pt1 = PointOf(cutter, s);
      local.Pt2 = PointOf(cutter, (s + 1) % n);
      // The new pieces are already in work, so the piece they came from goes. An open polyline
      // crossed once by segment 0 and once by segment 2 grows from one piece to two, then three.
      if (piece->ApplyShissor(&local) == 1) {
        drawing->DeleteThisEntity(piece.get());
        work->RemoveNode(nd, 0);
        changed = true;
      }
    }
  }
  if (!changed) {
    // No segment cut anything, so the clone is removed from the drawing again.
    drawing->DeleteEntityByID(copyId);
    return 0;
  }
  p->Result->AppendList(work.get());
  return 1;
}

}  // namespace

int ShissorByEntity(ICADEntity* self, CADShissorParms* p) {
  const DrawingRef owner = DrawingOf(self);
  ICADDrawing* drawing = owner.get();
  if (!drawing) return 0;
  const CADEntityID own = IdOf(self);
  // Read before the cases below overwrite fields of p.
  const CADEntityID id = ShissorCutterID(*p);
  if (!id || id == own) return 0;
  EntityRef cutter = Fetch(drawing, id);
  if (!cutter) return 0;
  unsigned short type = 0;
  cutter->GetIntfID(&type);
  const unsigned n = cutter->GetPtCount();
  switch (type) {
    case CAD_ENTITY_POINT:
      // Replacing the mode also ends the recursion: a polyline's ApplyShissor would come straight
      // back here with CAD_SHISSOR_ENTITY.
      p->Mode = CAD_SHISSOR_POINT;
      p->Pt1 = PointOf(cutter.get(), 0);
      return self->ApplyShissor(p);
    case CAD_ENTITY_LINE:
    case CAD_ENTITY_POLYLINE:
      if (type == CAD_ENTITY_POLYLINE && n != 2)
        return ShissorByChain(drawing, self, cutter.get(), p);
      p->Mode = CAD_SHISSOR_SEGMENT;
      p->Pt1 = PointOf(cutter.get(), 0);
      p->Pt2 = PointOf(cutter.get(), 1);
      return self->ApplyShissor(p);
    case CAD_ENTITY_ARC:
      p->Mode = CAD_SHISSOR_ARC;
      p->Pt1 = PointOf(cutter.get(), 0);
      p->Pt2 = PointOf(cutter.get(), 1);
      // Points 0 and 1 are the arc's ends and point 2 lies between them, the same layout
      // MakeArcPiece writes.
      p->Pt3 = PointOf(cutter.get(), 2);
      return self->ApplyShissor(p);
    case CAD_ENTITY_CIRCLE: {
      const T_POINT2D c = PointOf(cutter.get(), 0), q = PointOf(cutter.get(), 1);
      p->Mode = CAD_SHISSOR_CIRCLE;
      p->Pt1 = c;
      // The radius travels in Pt2.x: centre (1, 1) and rim point (4, 5) give 5.
      p->Pt2 = {std::hypot(q.x - c.x, q.y - c.y), 0.0};
      return self->ApplyShissor(p);
    }
    default: {
      // The cutter cuts itself by this entity; only 1 means a cut.
      SetShissorCutterID(*p, own);
      const int rc = cutter->ApplyShissor(p);
      return rc == 1 ? 1 : 0;
    }
  }
}

// The new arc takes its attributes from self; on false nothing has been appended to result.
bool MakeArcPiece(ICADEntity* self, const T_POINT2D& start, const T_POINT2D& end,
                  const T_POINT2D& between, Tabrex::IPtrList* result) {
  const DrawingRef owner = DrawingOf(self);
  ICADDrawing* drawing = owner.get();
  if (!drawing) return false;
  ICADEntity* raw = nullptr;
  if (drawing->NewEntity(CAD_ENTITY_ARC, 0xFFFF, &raw, 0) != 0) return false;
  EntityRef arc = EntityRef::Adopt(raw);
  drawing->CopyAttributes(self, arc.get());
  arc->SetPoint(0, &start);
  arc->SetPoint(1, &end);
  arc->SetPoint(2, &between);
  result->Append(IdOf(arc.get()));
  return true;
}

// Cuts at i1 into a private list, then cuts those pieces at i2 into the caller's Result. Two
// separate hits inside an open polyline leave three pieces there.
int ShissorAtTwoPoints(ICADEntity* self, CADShissorParms* p, const T_POINT2D& i1,
                       const T_POINT2D& i2) {
  const DrawingRef owner = DrawingOf(self);
  ICADDrawing* drawing = owner.get();
  if (!drawing) return 0;
  ListRef first = ListRef::Adopt(Tabrex::NewPtrList());
  if (!first) return 0;
  CADShissorParms local{CAD_SHISSOR_POINT, i1, {}, {}, first.get()};
  // With no cut at i1 there are no pieces to go through, so i2 is tried on self directly.
  if (self->ApplyShissor(&local) != 1) {
    p->Mode = CAD_SHISSOR_POINT;
    p->Pt1 = i2;
    return self->ApplyShissor(p);
  }
  for (unsigned k = 0, m = first->Count(); k < m; ++k) {
    void* id = nullptr;
    first->GetAt(k, &id);
    EntityRef piece = Fetch(drawing, static_cast<CADEntityID>(id));
    if (!piece) continue;
    p->Mode = CAD_SHISSOR_POINT;
    p->Pt1 = i2;
    // A piece cut at i2 is replaced by its parts, already in p->Result; one that i2 misses is
    // passed on whole.
    if (piece->ApplyShissor(p) == 1)
      drawing->DeleteEntityByID(static_cast<CADEntityID>(id));
    else
      p->Result->Append(id);
  }
  return 1;
}

}  // namespace Dravio
