// The drawing's snap search over its own list or a given entity list.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/render/entity_shape.h"
#include "dravio/render/entity_snapper.h"
#include "dravio/render/snap_search.h"
#include "platform/kartex/circle2d.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

namespace {

constexpr unsigned kLayerVisible = 0x1;
constexpr unsigned kLayerFrozen = 0x2;

// The box of every point the snapper can give for one entity; plain
// doubles, never references into packed points.
class CEnvelope {
 public:
  void Hold(const T_POINT2D& p) { Hold(p.x, p.y); }
  void Hold(double x, double y) {
    loX_ = std::min(loX_, x);
    loY_ = std::min(loY_, y);
    hiX_ = std::max(hiX_, x);
    hiY_ = std::max(hiY_, y);
  }
  void HoldCircle(const T_POINT2D& c, double r) {
    const double x = c.x, y = c.y;
    Hold(x - r, y - r);
    Hold(x + r, y + r);
  }
  bool Finite() const {
    return std::isfinite(loX_) && std::isfinite(loY_) && std::isfinite(hiX_) && std::isfinite(hiY_);
  }
  T_POINT2D Lo() const { return {loX_, loY_}; }
  T_POINT2D Hi() const { return {hiX_, hiY_}; }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  double loX_ = kInf, loY_ = kInf, hiX_ = -kInf, hiY_ = -kInf;
};

// Hatch boundaries: their corners, and the full extent of circle paths.
bool HoldHatch(ICADEntity* e, CEnvelope& env) {
  auto* hatch = dynamic_cast<ICADEntityHatch*>(e);
  unsigned n = 0;
  if (!hatch || hatch->GetPathVertexCount(&n) != 0) return false;
  CADEntityHatchPathVertex prev{};
  for (unsigned i = 0; i < n; ++i) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    if (hatch->GetPathVertex(i, &v) != 0) return false;
    env.Hold(v.Pt);
    // A circle path's rim point after its centre: the whole circle counts.
    if (i > 0 && v.Kind == 1 && prev.Kind == 1 && v.PathIndex == prev.PathIndex)
      env.HoldCircle(prev.Pt, std::hypot(v.Pt.x - prev.Pt.x, v.Pt.y - prev.Pt.y));
    prev = v;
  }
  return true;
}

// Lines and the end sides of polylines are what intersection snaps extend
// (closed or open: the flag is read when snapping).
void AddExtendables(const CADEntityDataHdr* r, const std::vector<T_POINT2D>& pts,
                    CDrawingSnapIndex::Shape& shape) {
  const size_t n = pts.size();
  if (n < 2) return;
  if (r->IntfID == CAD_ENTITY_LINE) {
    shape.AddLine(pts[0], pts[1]);
  } else if (r->IntfID == CAD_ENTITY_POLYLINE) {
    shape.AddLine(pts[0], pts[1]);
    shape.AddLine(pts[n - 1], pts[n - 2]);
  }
}

// The envelope of every point the snapper can give for the entity: its
// points, arcs' full circles (centres and circle extension crossings), a
// circle's extent, hatch paths, its handles. A spline's curve lies in the
// hull of its control points. False when it cannot be had: then the entity
// is tried by every search.
bool SnapEnvelope(CADEntityDataHdr* r, ICADEntity* e, std::vector<T_POINT2D>& pts, CEnvelope& env) {
  if (r->IntfID == CAD_ENTITY_XLINE) return false;
  const unsigned n = e->GetPtCount();
  pts.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    if (e->GetPoint(i, &pts[i]) != 0) return false;
    env.Hold(pts[i]);
  }
  if (r->IntfID == CAD_ENTITY_HATCH && !HoldHatch(e, env)) return false;
  if (r->IntfID == CAD_ENTITY_CIRCLE && n == 2)
    env.HoldCircle(pts[0], std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y));
  if (r->IntfID == CAD_ENTITY_ARC && n == 3) {
    const Kartex::T_ARC3P2D arc(pts[0], pts[2], pts[1]);
    if (arc.IsValid()) env.HoldCircle(arc.Centre(), arc.Radius());
  }
  if (auto* types = dynamic_cast<ICADEntityVertexTypes*>(e)) {
    for (unsigned i = 1; i + 1 < n; ++i) {
      unsigned char t = 0;
      if (types->GetVtxType(i, &t) != 0 || t != CAD_VTX_ARC_MIDDLE) continue;
      const Kartex::T_ARC3P2D arc(pts[i - 1], pts[i], pts[i + 1]);
      if (arc.IsValid()) env.HoldCircle(arc.Centre(), arc.Radius());
    }
  }
  unsigned handles = 0;
  if (e->GetNumHandles(&handles) == 0) {
    for (unsigned i = 0; i < handles; ++i) {
      CADEntityHandleInfo h{};
      h.Size = sizeof h;
      if (e->GetHandleInfo(i, &h) != 0) continue;
      env.Hold(h.Pos);
      e->ReleaseHandleInfo(&h);
    }
  }
  return env.Finite();
}

// Extension crossings may lie far from the extended entity.
bool WantsExtensions(const CADSnapEnableParms& en) {
  for (uint32_t i = 0; i < en.Count; ++i)
    if ((en.Entries[i].Code & ~0xFFu) == CAD_SNAP_INTERSECTION && (en.Entries[i].Options & 1))
      return true;
  return false;
}

}  // namespace

// The shape of the record; unbounded when the entity cannot be read.
CDrawingSnapIndex::Shape ICADDrawingImp::SnapShape(CADEntityDataHdr* record) {
  CDrawingSnapIndex::Shape shape;
  ICADEntity* entity = nullptr;
  CEnvelope env;
  if (EntityOf(record, &entity) == 0 && SnapEnvelope(record, entity, snapPoints_, env)) {
    shape.bounded = true;
    shape.lo = env.Lo();
    shape.hi = env.Hi();
    AddExtendables(record, snapPoints_, shape);
  }
  if (entity) entity->Release();
  return shape;
}

void ICADDrawingImp::UpdateSnapIndex() {
  if (snapIndex_.IsCurrent(changeStamp_)) return;
  const unsigned n = list_->Count();
  snapIndex_.BeginBuild(n);
  for (unsigned i = 0; i < n; ++i) snapIndex_.Add(i, SnapShape(RecordAt(i)));
  snapIndex_.EndBuild(changeStamp_);
}

void ICADDrawingImp::SnapEntityChanged(ICADEntity* entity, bool stampMoved) {
  if (!snapIndex_.Built()) return;
  CADEntityDataHdr* r = nullptr;
  if (!entity || entity->GetEntityData(&r) != 0) r = nullptr;
  SnapRecordChanged(r, stampMoved);
}

void ICADDrawingImp::SnapRecordChanged(CADEntityDataHdr* r, bool stampMoved) {
  // Without a build there is nothing to follow or to invalidate.
  if (!snapIndex_.Built()) return;
  if (!r || RecordOfID(r->ID) != r) {
    snapIndex_.Invalidate();
    return;
  }
  // A valid box was only recomputed: the shape is as it was (a change of
  // shape sends the change notification, and stales the box).
  const bool shapeKept = stampMoved && r->BBox.IsValid();
  snapIndex_.EntityChanged(r->ID, stampMoved, changeStamp_, !shapeKept);
}

int ICADDrawingImp::FindSnap(CADFindSnapParms* params) {
  if (CSnapSearch::Check(params) != 0) return 10;
  if (!snapper_) return 10;
  CSnapSearch search(snapper_.get(), *params);
  const auto offer = [&](CADEntityDataHdr* record, ICADEntity* entity) {
    if (params->OnlySelected && !(record->Flags & CADEF_SELECTED)) return 0;
    const unsigned status = LayerStatus(record);
    if (!(status & kLayerVisible) || (status & kLayerFrozen)) return 0;
    return search.Offer(record, entity);
  };
  int rc = 0;
  if (params->UseList) {
    auto* list = static_cast<Tabrex::IPtrList*>(params->EntityList);
    const unsigned n = list ? list->Count() : 0;
    for (unsigned i = 0; i < n && rc == 0 && !search.Full(); ++i) {
      void* data = nullptr;
      rc = static_cast<int>(list->GetAt(i, &data));
      auto* entity = static_cast<ICADEntity*>(data);
      if (rc != 0 || !entity) continue;
      CADEntityDataHdr* record = nullptr;
      rc = entity->GetEntityData(&record);
      if (rc == 0 && record) rc = offer(record, entity);
    }
    search.Finish();
    return rc;
  }
  // Candidates near the cursor, in list order: the results of a full walk.
  UpdateSnapIndex();
  const T_POINT2D& cursor = params->KnownElems->Cursor;
  // The centre of an arc is found within twice the tolerance.
  const double reach = std::sqrt(2.0 * std::max(params->EnableParms->Tolerance, 0.0));
  const bool extensions = WantsExtensions(*params->EnableParms);
  // Entities changed since the build, where they are now.
  snapChangedPos_.clear();
  // By index: taking a shape may read boxes, whose notices reach the index.
  for (size_t k = 0; k < snapIndex_.ChangedEntities().size(); ++k) {
    unsigned pos = 0;
    if (list_->GetNodeIndex(reinterpret_cast<Node*>(snapIndex_.ChangedEntities()[k].id), &pos) != 0)
      continue;
    if (!snapIndex_.ChangedEntities()[k].known) {
      const CDrawingSnapIndex::Shape shape = SnapShape(RecordAt(pos));
      snapIndex_.ChangedEntities()[k].shape = shape;
      snapIndex_.ChangedEntities()[k].known = true;
    }
    const CDrawingSnapIndex::Changed& changed = snapIndex_.ChangedEntities()[k];
    if (changed.shape.Near({cursor.x - reach, cursor.y - reach},
                           {cursor.x + reach, cursor.y + reach}, cursor, reach, extensions))
      snapChangedPos_.push_back(pos);
  }
  snapIndex_.Query(cursor, reach, extensions, snapChangedPos_, snapCandidates_);
  const unsigned n = list_->Count();
  for (size_t k = 0; k < snapCandidates_.size() && rc == 0 && !search.Full(); ++k) {
    if (snapCandidates_[k] >= n) break;
    CADEntityDataHdr* record = RecordAt(snapCandidates_[k]);
    ICADEntity* entity = nullptr;
    rc = EntityOf(record, &entity);
    if (rc != 0) break;
    rc = offer(record, entity);
    entity->Release();
  }
  search.Finish();
  return rc;
}

}  // namespace Dravio
