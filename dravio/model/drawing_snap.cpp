// The drawing's snap search over its own list or a given entity list.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/render/entity_snapper.h"
#include "dravio/render/snap_search.h"
#include "platform/kartex/circle2d.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

namespace {

constexpr unsigned kLayerVisible = 0x1;
constexpr unsigned kLayerFrozen = 0x2;

// Grows lo..hi to hold p.
void Hold(T_POINT2D& lo, T_POINT2D& hi, const T_POINT2D& p) {
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
}

// The box of every point the snapper can give for the entity: its points,
// an arc's full circle (centre and circle extension crossings), its handles.
bool SnapEnvelope(CADEntityDataHdr* r, ICADEntity* e, T_POINT2D& lo, T_POINT2D& hi) {
  const unsigned n = e->GetPtCount();
  if (r->IntfID == CAD_ENTITY_XLINE || n == 0) return false;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  lo = {kInf, kInf};
  hi = {-kInf, -kInf};
  std::vector<T_POINT2D> pts(n);
  for (unsigned i = 0; i < n; ++i) {
    if (e->GetPoint(i, &pts[i]) != 0) return false;
    Hold(lo, hi, pts[i]);
  }
  if (r->IntfID == CAD_ENTITY_ARC && n == 3) {
    const Kartex::T_ARC3P2D arc(pts[0], pts[2], pts[1]);
    if (arc.IsValid()) {
      const T_POINT2D& c = arc.Centre();
      Hold(lo, hi, {c.x - arc.Radius(), c.y - arc.Radius()});
      Hold(lo, hi, {c.x + arc.Radius(), c.y + arc.Radius()});
    }
  }
  unsigned handles = 0;
  if (e->GetNumHandles(&handles) == 0) {
    for (unsigned i = 0; i < handles; ++i) {
      CADEntityHandleInfo h{};
      h.Size = sizeof h;
      if (e->GetHandleInfo(i, &h) != 0) continue;
      Hold(lo, hi, h.Pos);
      e->ReleaseHandleInfo(&h);
    }
  }
  return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y);
}

// Extension crossings may lie far from the extended entity: then every
// entity must be tried.
bool EnvelopesSuffice(const CADSnapEnableParms& en) {
  for (uint32_t i = 0; i < en.Count; ++i)
    if ((en.Entries[i].Code & ~0xFFu) == CAD_SNAP_INTERSECTION && (en.Entries[i].Options & 1))
      return false;
  return true;
}

}  // namespace

void ICADDrawingImp::UpdateSnapIndex() {
  if (snapIndex_.IsCurrent(changeStamp_)) return;
  const unsigned n = list_->Count();
  snapIndex_.BeginBuild(n);
  for (unsigned i = 0; i < n; ++i) {
    CADEntityDataHdr* r = RecordAt(i);
    ICADEntity* entity = nullptr;
    T_POINT2D lo, hi;
    if (EntityOf(r, &entity) == 0 && SnapEnvelope(r, entity, lo, hi))
      snapIndex_.AddBox(i, lo, hi);
    else
      snapIndex_.AddAlways(i);
    if (entity) entity->Release();
  }
  snapIndex_.EndBuild(changeStamp_);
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
  } else if (EnvelopesSuffice(*params->EnableParms)) {
    // Candidates near the cursor, in list order: the results of a full walk.
    UpdateSnapIndex();
    const T_POINT2D& c = params->KnownElems->Cursor;
    const double grow = std::sqrt(2.0 * std::max(params->EnableParms->Tolerance, 0.0));
    snapIndex_.Query({c.x - grow, c.y - grow}, {c.x + grow, c.y + grow}, snapCandidates_);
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
  } else {
    for (unsigned i = 0; i < list_->Count() && rc == 0 && !search.Full(); ++i) {
      CADEntityDataHdr* record = RecordAt(i);
      ICADEntity* entity = nullptr;
      rc = EntityOf(record, &entity);
      if (rc != 0) break;
      rc = offer(record, entity);
      entity->Release();
    }
  }
  search.Finish();
  return rc;
}

}  // namespace Dravio
