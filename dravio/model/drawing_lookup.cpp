// The drawing's look-ups, copies and group transforms.
#include <limits>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_creator.h"

namespace Dravio {

// pos works as a resume cursor: null or CAD_POS_NONE starts at entity 0, and any other value
// starts one past it, so 4 goes on at 5. A hit writes its own index there. A miss returns 1 and
// writes the index where the walk stopped, so a caller sets CAD_POS_NONE again before a new
// search.
int ICADDrawingImp::GetEntityByType(unsigned type, unsigned appId, ICADEntity** out,
                                    unsigned* pos) {
  if (!out) return 10;
  *out = nullptr;
  unsigned i = pos && *pos != CAD_POS_NONE ? *pos + 1 : 0;
  for (; i < list_->Count(); ++i) {
    CADEntityDataHdr* r = RecordAt(i);
    if (r->IntfID != type || (appId != CAD_ANY_APPID && r->AppID != appId)) continue;
    if (pos) *pos = i;
    return EntityOf(r, out);
  }
  if (pos) *pos = i;
  return 1;
}

// Asks the application data index first and walks the list only when that gives no match. The
// value is compared as a plain word and never followed as a pointer.
int ICADDrawingImp::GetEntityByTypeAndAppData(unsigned type, unsigned appId, unsigned index,
                                              void* value, ICADEntity** out) {
  if (!out) return 10;
  *out = nullptr;
  if (index > 3) return 10;
  AppDataKey key{type, index, reinterpret_cast<uintptr_t>(value)};
  bool anyApp = appId == CAD_ANY_APPID;
  CADEntityDataHdr* best = nullptr;
  // Known once a second match turns up: the first in list order wins.
  unsigned bestIndex = std::numeric_limits<unsigned>::max();
  const auto indexOf = [&](const CADEntityDataHdr* r) {
    unsigned at = std::numeric_limits<unsigned>::max();
    list_->GetNodeIndex(reinterpret_cast<Node*>(r->ID), &at);
    return at;
  };
  // Entries of deleted entities and of words changed since leave.
  appDataIndex_.Visit(key, [&](const void* node) {
    CADEntityDataHdr* r =
        RecordOfID(reinterpret_cast<CADEntityRuntimeID_Dummy*>(const_cast<void*>(node)));
    if (!r || !MatchesAppData(r, key)) return false;
    // The key holds no application id, so this entry is still right for another caller and stays
    // in the index.
    if (!anyApp && r->AppID != appId) return true;
    if (!best) {
      best = r;
      return true;
    }
    // The first match has its position looked up only when a second one appears, so a single match
    // needs no GetNodeIndex call.
    if (bestIndex == std::numeric_limits<unsigned>::max()) bestIndex = indexOf(best);
    if (unsigned at = indexOf(r); at < bestIndex) {
      best = r;
      bestIndex = at;
    }
    return true;
  });
  if (!best) {
    // Reached for words the index does not know yet. The record found is indexed under this word,
    // so the next such call is answered without a walk; a value that no record holds costs a full
    // walk each time.
    for (unsigned i = 0; i < list_->Count() && !best; ++i) {
      CADEntityDataHdr* r = RecordAt(i);
      if (MatchesAppData(r, key) && (anyApp || r->AppID == appId)) {
        best = r;
        IndexAppData(r, index);
      }
    }
  }
  return best ? EntityOf(best, out) : 1;
}

// A non-empty code goes through the code registry, while an empty one asks for the first entity in
// list order that has no code.
int ICADDrawingImp::FindEntityByCode(const char16_t* code, ICADEntity** out) {
  if (!out) return 10;
  *out = nullptr;
  if (!code) return 10;
  if (*code) {
    uintptr_t id = 0;
    if (codes_->Get(Sigmex::CHashedCode(code), &id) != 0) return 1;
    // The registry gives back only an id, so RecordOfID has to confirm that it still names a live
    // entity.
    CADEntityDataHdr* r = RecordOfID(reinterpret_cast<CADEntityRuntimeID_Dummy*>(id));
    return r ? EntityOf(r, out) : 1;
  }
  for (unsigned i = 0; i < list_->Count(); ++i) {
    CADEntityDataHdr* r = RecordAt(i);
    if (!r->Code || r->Code->empty()) return EntityOf(r, out);
  }
  return 1;
}

int ICADDrawingImp::CloneEntity(ICADEntity* src, ICADEntity** out, unsigned flags) {
  if (!src || !out) return 10;
  *out = nullptr;
  if (!creator_) return 2;
  CADEntityDataHdr* from = nullptr;
  if (src->GetEntityData(&from) != 0 || !from) return 2;
  CADEntityDataHdr* copy = nullptr;
  int rc = creator_->CloneEntityData(from, &copy);
  if (rc != 0) return rc;
  // InsertRecord frees the copy when it refuses it, so it must not be freed here as well.
  return InsertRecord(copy, flags, out);
}

// The flag word keeps the destination's own selection, hidden and
// not-selectable bits, so the selection chain stays consistent; the Z bits
// follow the source together with its Z.
int ICADDrawingImp::CopyAttributes(ICADEntity* src, ICADEntity* dst) {
  if (!src || !dst) return 10;
  CADEntityDataHdr* s = nullptr;
  CADEntityDataHdr* d = nullptr;
  if (src->GetEntityData(&s) != 0 || dst->GetEntityData(&d) != 0 || !s || !d) return 2;
  constexpr uint32_t kZBits = CADEF_ZALLOWED | CADEF_HASZ | CADEF_ZPERPOINT;
  d->Color = s->Color;
  d->ZElevation = s->ZElevation;
  d->LabelDef = s->LabelDef;
  // Must come before the assignment below, which would make the two indices equal and hide the
  // layer change.
  if (d->LayerIndex != s->LayerIndex) InvalidateBBox();
  d->LayerIndex = s->LayerIndex;
  d->LineStyle = s->LineStyle;
  d->LineStyleSz = s->LineStyleSz;
  d->LineWidth = s->LineWidth;
  d->PtSymbolSz = s->PtSymbolSz;
  d->Z = s->Z;
  // With SELECTED and HASZ in the destination and HIDDEN and ZALLOWED in the source, the result is
  // SELECTED and ZALLOWED.
  d->Flags = (d->Flags & ~kZBits) | (s->Flags & kZBits);
  // A source without a remark leaves the destination's remark as it was.
  if (s->Remark) dst->SetRemark(s->Remark->c_str());
  // Marked invalid before the two notifications, so nothing they reach takes the old box for a
  // valid one.
  d->BBox.SetValid(false);
  dst->SetModified(1);
  dst->NotifyBBoxModified();
  return 0;
}

// Group transforms: every entity in list order, hidden ones included; an
// entity's own answer does not stop the walk.

int ICADDrawingImp::ApplyDelta(const T_POINT2D* delta) {
  if (!delta) return 10;
  // A non-zero result means EntityOf failed for some entity; those before it have already been
  // moved and are not put back.
  return ForEachEntity([&](ICADEntity* e) { e->ApplyDelta(delta); });
}

int ICADDrawingImp::ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) {
  if (!base || !factors) return 10;
  return ForEachEntity([&](ICADEntity* e) { e->ApplyScaling(base, factors); });
}

int ICADDrawingImp::ApplyRotation(const T_POINT2D* centre, double angle) {
  if (!centre) return 10;
  return ForEachEntity([&](ICADEntity* e) { e->ApplyRotation(centre, angle); });
}

int ICADDrawingImp::ApplyMirror(const T_POINT2D* axis) {
  if (!axis) return 10;
  return ForEachEntity([&](ICADEntity* e) { e->ApplyMirror(axis); });
}

int ICADDrawingImp::ApplyStretch(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c) {
  if (!a || !b || !c) return 10;
  return ForEachEntity([&](ICADEntity* e) { e->ApplyStretch(a, b, c); });
}

int ICADDrawingImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int side) {
  if (!a || !b) return 10;
  return ForEachEntity([&](ICADEntity* e) { e->ApplyOffset(a, b, side); });
}

}  // namespace Dravio
