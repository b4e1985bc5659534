// The drawing's selection chain: records linked in the order of selection.
#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_creator.h"

namespace Dravio {

namespace {

bool Selectable(const CADEntityDataHdr* r) {
  return !(r->Flags & (CADEF_HIDDEN | CADEF_NOTSELECTABLE));
}

// Selection by hit test or select-all needs a layer that is on and does not
// block selection.
bool LayerAllowsSelection(unsigned status) {
  return (status & (CAD_LAYER_ON | CAD_LAYER_NOSEL1 | CAD_LAYER_NOSEL2)) == CAD_LAYER_ON;
}

}  // namespace

// Appends at the tail, so the chain keeps the order of selection and a cursor left by
// GetSelectedEntity stays right. A record already selected keeps its place and gives 0. force
// admits hidden records, but not those marked not selectable.
int ICADDrawingImp::AddEntityToSelection(CADEntityDataHdr* record, int force) {
  if (!record) return 10;
  if (record->Flags & CADEF_SELECTED) return 0;
  if (((record->Flags & CADEF_HIDDEN) && !force) || (record->Flags & CADEF_NOTSELECTABLE)) return 1;
  record->Flags |= CADEF_SELECTED;
  record->PrevSelected = selLast_;
  record->NextSelected = nullptr;
  if (selLast_)
    selLast_->NextSelected = record;
  else
    selFirst_ = record;
  selLast_ = record;
  ++selCount_;
  return 0;
}

// With unlink 0 only the record's own flag and links are reset; the neighbours, the chain ends and
// selCount_ stay as they are, so the caller must deal with the chain itself.
int ICADDrawingImp::RemoveEntityFromSelection(CADEntityDataHdr* record, int unlink) {
  if (!record) return 10;
  // An unselected record has null links, and unlinking it would set both chain ends to null and
  // lose the whole selection.
  if (unlink && (record->Flags & CADEF_SELECTED)) {
    if (record->PrevSelected)
      record->PrevSelected->NextSelected = record->NextSelected;
    else
      selFirst_ = record->NextSelected;
    if (record->NextSelected)
      record->NextSelected->PrevSelected = record->PrevSelected;
    else
      selLast_ = record->PrevSelected;
    --selCount_;
    // Positions behind the removed record shift down by one, and the cursor may be that very
    // record.
    selCursor_ = nullptr;
  }
  record->Flags &= ~CADEF_SELECTED;
  record->PrevSelected = nullptr;
  record->NextSelected = nullptr;
  return 0;
}

int ICADDrawingImp::SelectThisEntity(CADEntityDataHdr* record, int exclusive, int force) {
  if (!record) return 10;
  if (exclusive) {
    int rc = UnselectAll(nullptr, nullptr);
    if (rc != 0) return rc;
  }
  // A record that cannot be selected counts as success here, where AddEntityToSelection would
  // return 1. An exclusive call has already emptied the selection by now.
  if (((record->Flags & CADEF_HIDDEN) && !force) || (record->Flags & CADEF_NOTSELECTABLE)) return 0;
  return AddEntityToSelection(record, force);
}

int ICADDrawingImp::UnselectThisEntity(CADEntityDataHdr* record) {
  return RemoveEntityFromSelection(record, 1);
}

// Starts from an empty selection, so the new chain follows list order. If EntityOf fails midway,
// the records added so far stay selected.
int ICADDrawingImp::SelectAll(CADEntityFilterProc filter, void* user) {
  int rc = UnselectAll(nullptr, nullptr);
  for (unsigned i = 0; rc == 0 && i < list_->Count(); ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    if (!Selectable(record) || !LayerAllowsSelection(LayerStatus(record))) continue;
    if (filter) {
      ICADEntity* entity = nullptr;
      rc = EntityOf(record, &entity);
      if (rc != 0) break;
      int take = filter(entity, user);
      entity->Release();
      if (!take) continue;
    }
    AddEntityToSelection(record, 0);
  }
  return rc;
}

// Unselects the records for which the filter returns non-zero, or the whole chain without a
// filter.
int ICADDrawingImp::UnselectAll(CADEntityFilterProc filter, void* user) {
  for (CADEntityDataHdr* record = selFirst_; record;) {
    // Read first, because removal sets the record's links to null.
    CADEntityDataHdr* next = record->NextSelected;
    bool take = true;
    if (filter) {
      ICADEntity* entity = nullptr;
      int rc = EntityOf(record, &entity);
      if (rc != 0) return rc;
      take = filter(entity, user) != 0;
      entity->Release();
    }
    if (take) RemoveEntityFromSelection(record, 1);
    record = next;
  }
  return 0;
}

std::vector<CADEntityDataHdr*> ICADDrawingImp::SelectionChain() const {
  std::vector<CADEntityDataHdr*> chain;
  chain.reserve(selCount_);
  for (CADEntityDataHdr* r = selFirst_; r; r = r->NextSelected) chain.push_back(r);
  return chain;
}

void ICADDrawingImp::RestoreSelectionChain(std::span<CADEntityDataHdr* const> chain) {
  UnselectAll(nullptr, nullptr);
  // Forced, so that records hidden since the chain was taken come back too; those now marked not
  // selectable are left out.
  for (CADEntityDataHdr* r : chain) AddEntityToSelection(r, 1);
}

// first and end are positions in the chain as it stands on entry, because pos moves on for removed
// records too. In a chain A, B, C, D, the range 1 to 3 removes B and C.
int ICADDrawingImp::UnselectRange(unsigned first, unsigned end) {
  unsigned pos = 0;
  for (CADEntityDataHdr* record = selFirst_; record && pos < end; ++pos) {
    CADEntityDataHdr* next = record->NextSelected;
    if (pos >= first) RemoveEntityFromSelection(record, 1);
    record = next;
  }
  return 0;
}

int ICADDrawingImp::InvertSelection(CADEntityFilterProc filter, void* user) {
  // Decide every record first, so that records appended now are not
  // flipped back later in the same walk.
  std::vector<CADEntityDataHdr*> flip;
  for (unsigned i = 0; i < list_->Count(); ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    // Hidden and not selectable records keep whatever selection state they have.
    if (!Selectable(record)) continue;
    if (filter) {
      ICADEntity* entity = nullptr;
      int rc = EntityOf(record, &entity);
      if (rc != 0) return rc;
      int take = filter(entity, user);
      entity->Release();
      if (!take) continue;
    }
    flip.push_back(record);
  }
  // Nothing has been flipped before this point, so a failure of EntityOf above leaves the
  // selection as it was.
  for (CADEntityDataHdr* record : flip) {
    if (record->Flags & CADEF_SELECTED)
      RemoveEntityFromSelection(record, 1);
    else
      AddEntityToSelection(record, 0);
  }
  return 0;
}

int ICADDrawingImp::GetSelectedCount(unsigned* out) {
  if (!out) return 10;
  *out = selCount_;
  return 0;
}

// Walks from the nearest of the first entry, the last entry and the cursor
// left by the previous call, so a loop over the selection stays linear.
int ICADDrawingImp::GetSelectedEntity(unsigned index, ICADEntity** out) {
  if (!out) return 10;
  *out = nullptr;
  // This also refuses every index on an empty selection, so selCount_ - 1 below cannot wrap.
  if (index >= selCount_) return 10;
  CADEntityDataHdr* record = selFirst_;
  unsigned pos = 0;
  // The cursor helps only from at or before the index, and the order of the tests keeps the
  // unsigned subtraction from wrapping.
  if (selCursor_ && index >= selCursorIndex_ && index - selCursorIndex_ < index) {
    record = selCursor_;
    pos = selCursorIndex_;
  }
  // With 100 selected and the cursor at 60, index 70 is 10 steps from the cursor and 29 from the
  // end, so the cursor is used; index 95 is 35 against 4, so the walk runs back from the end.
  if (selCount_ - 1 - index < index - pos) {
    record = selLast_;
    pos = selCount_ - 1;
    while (pos > index) {
      record = record->PrevSelected;
      --pos;
    }
  }
  while (pos < index) {
    record = record->NextSelected;
    ++pos;
  }
  selCursor_ = record;
  selCursorIndex_ = index;
  return EntityOf(record, out);
}

int ICADDrawingImp::EnumSelectedEntities(CADEntityFilterProc fn, void* user) {
  if (!fn) return 10;
  for (CADEntityDataHdr* record = selFirst_; record;) {
    // Fetched before the callback, so fn may unselect the entity it is given. The one after it
    // must stay selected and in the drawing, or the walk loses its way.
    CADEntityDataHdr* next = record->NextSelected;
    ICADEntity* entity = nullptr;
    int rc = EntityOf(record, &entity);
    if (rc != 0) return rc;
    int goOn = fn(entity, user);
    entity->Release();
    if (!goOn) return 1;
    record = next;
  }
  return 0;
}

int ICADDrawingImp::GetSelectedAppKeys(CADEntityAppKey* out, unsigned count, unsigned* written) {
  if (!written || (!out && count)) return 10;
  *written = 0;
  // As EnumSelectedEntities, which needs the entity maker.
  if (!creator_) return selFirst_ ? 2 : 0;
  unsigned n = 0;
  // Stops at the end of the chain or when out is full, whichever comes first; a cut-off list still
  // returns 0, so compare with GetSelectedCount. Only the first application data word is copied.
  for (const CADEntityDataHdr* r = selFirst_; r && n < count; r = r->NextSelected, ++n)
    out[n] = {r->IntfID, r->AppID, r->AppData[0]};
  *written = n;
  return 0;
}

// Deletes each entity right after fn accepts it. A zero from fn ends the walk with 1 and keeps
// that entity and those after it, while the earlier ones are already gone.
int ICADDrawingImp::EnumThenDeleteSelectedEntities(CADEntityFilterProc fn, void* user) {
  if (!fn) return 10;
  if (!creator_) return 2;
  for (CADEntityDataHdr* record = selFirst_; record;) {
    CADEntityDataHdr* next = record->NextSelected;
    ICADEntity* entity = nullptr;
    int rc = EntityOf(record, &entity);
    if (rc != 0) return rc;
    if (!fn(entity, user)) {
      entity->Release();
      return 1;
    }
    DeleteThisEntity(entity);
    // The reference from EntityOf is held across the deletion and given back only here.
    entity->Release();
    record = next;
  }
  return 0;
}

int ICADDrawingImp::DeleteSelectedEntities() {
  if (selCount_ == 0) return 0;
  InvalidateBBox();
  SetModified(1);
  // The nodes are gathered before any is removed, since the links to follow lie in the records
  // that go with them.
  std::vector<Node*> nodes;
  nodes.reserve(selCount_);
  for (CADEntityDataHdr* r = selFirst_; r; r = r->NextSelected)
    nodes.push_back(reinterpret_cast<Node*>(r->ID));
  for (Node* node : nodes) list_->RemoveNode(node, 1);
  return 0;
}

int ICADDrawingImp::GetSelectedEntityByType(unsigned type, unsigned appId, ICADEntity** out,
                                            unsigned* pos) {
  int kinds[CAD_STD_KIND_COUNT] = {};
  // A type outside the standard kinds leaves the table all zero, so the search below finds
  // nothing.
  if (type >= 1 && type <= CAD_STD_KIND_COUNT) kinds[type - 1] = 1;
  return GetSelectedEntityByTypeEx(kinds, appId, out, pos);
}

// kinds holds CAD_STD_KIND_COUNT flags, with type t at kinds[t - 1]. pos resumes as in
// GetEntityByType, but counts places in the selection chain, not in the drawing's list.
int ICADDrawingImp::GetSelectedEntityByTypeEx(const int* kinds, unsigned appId, ICADEntity** out,
                                              unsigned* pos) {
  if (!out || !kinds) return 10;
  *out = nullptr;
  unsigned start = pos && *pos != CAD_POS_NONE ? *pos + 1 : 0;
  unsigned n = 0;
  CADEntityDataHdr* record = selFirst_;
  for (; record && n < start; record = record->NextSelected) ++n;
  for (; record; record = record->NextSelected, ++n) {
    unsigned t = record->IntfID;
    // The range test must come first, as it keeps the table access within bounds.
    if (t < 1 || t > CAD_STD_KIND_COUNT || !kinds[t - 1]) continue;
    if (appId != CAD_ANY_APPID && record->AppID != appId) continue;
    if (pos) *pos = n;
    return EntityOf(record, out);
  }
  if (pos) *pos = n;
  // A miss returns 10, not the 1 of GetEntityByType, so the code alone does not tell it from a
  // null argument.
  return 10;
}

}  // namespace Dravio
