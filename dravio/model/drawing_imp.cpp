/*
 * Keeps the entities of a drawing as data records in a pointer list and makes the entity objects
 * for them on demand. A record's list node serves as its ID, through which the code registry, the
 * application data index and the pick index refer to it. Records enter through InsertRecord, which
 * assigns the ID and fills the indexes, and leave through FreeRecord, which the list calls when it
 * removes a node with clearing. Changes to boxes and order move changeStamp_, which tells the pick
 * index when it is out of date. The bounding box is likewise marked invalid on a change and
 * computed at the next request.
 */
#include "dravio/model/drawing_imp.h"

#include <utility>

#include "dravio/model/block_list.h"
#include "dravio/model/entity_base.h"
#include "dravio/model/entity_creator.h"
#include "dravio/render/drawing_renderer.h"
#include "dravio/render/entity_selector.h"
#include "dravio/render/entity_snapper.h"
#include "dravio/render/std_entity_selector.h"
#include "dravio/render/std_entity_snapper.h"
#include "platform/tabrex/tabrex.h"
#include "platform/trattex/hatch_registry.h"

namespace Dravio {

namespace {

// Expected number of codes of a drawing: sizes the registry's table.
constexpr size_t kCodesRegistrySize = 9001;

// The ID is the node's own address, so RecordOfID needs no table, and an ID means nothing once its
// node has left the list.
CADEntityRuntimeID_Dummy* IdOf(Tabrex::IPtrList::Node* node) {
  return reinterpret_cast<CADEntityRuntimeID_Dummy*>(node);
}

// A record's object, if callers still hold it, lives on detached until
// their last Release.
void CutEntityLoose(CADEntityDataHdr* record) {
  // The common objects are told to detach; for other kinds the record just forgets its pointer.
  // The Release gives back the reference the record held, which destroys the object if no caller
  // has another.
  if (ICADEntity* entity = record->Entity) {
    if (ICADEntityImp* imp = EntityImpOf(entity))
      imp->Detach();
    else
      record->Entity = nullptr;
    entity->Release();
  }
}

template <class T>
int GetCompanion(const Fondix::StdRef<T>& held, T** out) {
  // An unset companion answers 0 with a null pointer, so callers must test the pointer as well as
  // the code. A companion that is set comes with a reference for the caller to release.
  if (!out) return 10;
  *out = held.get();
  if (*out) (*out)->AddRef();
  return 0;
}

template <class T>
int SetCompanion(Fondix::StdRef<T>& held, T* value) {
  // The value is taken unchecked and may be null, which is why methods that use the creator or the
  // selector test for it first.
  held = Fondix::StdRef<T>::Share(value);
  return 0;
}

}  // namespace

// Adopt takes over the reference that new leaves, without adding one. The renderer and the hatch
// registry start unset, so their getters give null until the caller sets them.
ICADDrawingImp::ICADDrawingImp()
    : codes_(std::make_unique<Sigmex::CCodesRegistry>(kCodesRegistrySize)),
      creator_(Fondix::StdRef<ICADEntityCreator>::Adopt(new ICADStdEntityCreatorImp(this))),
      selector_(Fondix::StdRef<ICADEntitySelector>::Adopt(new ICADStdEntitySelectorImp(this))),
      snapper_(Fondix::StdRef<ICADEntitySnapper>::Adopt(new ICADStdEntitySnapperImp())),
      list_(Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList())),
      blocks_(Fondix::StdRef<ICADEntityBlockListImp>::Adopt(new ICADEntityBlockListImp(this))),
      layers_(Fondix::StdRef<ICADLayersImp>::Adopt(new ICADLayersImp(this))) {
  list_->SetOption(0, 1);
  list_->SetOption(1, 256);
  // From here on, a node removed with clearing hands its record to FreeRecord, so deleting needs
  // no separate call.
  list_->SetClearProc(&ClearRecordProc, this);
  appDataIndex_.SetAlive(&AppDataNodeAlive, this);
  layers_->SetOwner(this);
  // Empty and invalid together make the first box request compute it.
  bbox_.Empty();
  bbox_.SetValid(false);
}

ICADDrawingImp::~ICADDrawingImp() {
  // Clearing comes first because FreeRecord still needs the creator, the code registry and the
  // selection. For the same reason the list is dropped before the creator below.
  Clear();
  renderer_.reset();
  snapper_.reset();
  selector_.reset();
  list_.reset();
  creator_.reset();
  blocks_.reset();
  hatchRegistry_.reset();
  // Callers may still hold the layers through GetLayers, so the link back to this drawing is cut
  // before the reference is dropped.
  layers_->SetOwner(nullptr);
  layers_.reset();
}

// Marks the entity whose change is being reported, together with its record. The previous mark is
// kept in outer_, so that reports can nest.
ICADDrawingImp::CReportingEntity::CReportingEntity(ICADDrawingImp& drawing, ICADEntityImp* entity,
                                                   CADEntityDataHdr* record)
    : drawing_(drawing),
      outer_(drawing.reporting_),
      child_(static_cast<Fondix::IStdDataInterface*>(entity)),
      entity_(entity),
      record_(record) {
  drawing.reporting_ = this;
}

void ICADDrawingImp::ChildHasBeenModified(Fondix::IStdDataInterface* child) {
  // Only the innermost mark is compared. When it matches, the record is already known and neither
  // a cast nor a search is needed.
  if (reporting_ && reporting_->child_ == child) {
    SnapRecordChanged(reporting_->record_, false);
    if (changeProc_) changeProc_(reporting_->entity_, changeUser_);
  } else if (auto* entity = dynamic_cast<ICADEntity*>(child)) {
    SnapEntityChanged(entity, false);
    if (changeProc_) changeProc_(entity, changeUser_);
  }
  Fondix::IStdDataInterfaceImp::ChildHasBeenModified(child);
}

// Companion objects.

int ICADDrawingImp::GetCodesRegistry(Sigmex::CCodesRegistry** out) {
  // The registry is handed out without a reference: it belongs to the drawing and dies with it.
  if (!out) return 10;
  *out = codes_.get();
  return 0;
}

int ICADDrawingImp::GetEntityCreator(ICADEntityCreator** out) {
  return GetCompanion(creator_, out);
}
int ICADDrawingImp::SetEntityCreator(ICADEntityCreator* c) {
  return SetCompanion(creator_, c);
}
int ICADDrawingImp::GetEntitySelector(ICADEntitySelector** out) {
  return GetCompanion(selector_, out);
}
int ICADDrawingImp::SetEntitySelector(ICADEntitySelector* s) {
  return SetCompanion(selector_, s);
}
int ICADDrawingImp::GetEntitySnapper(ICADEntitySnapper** out) {
  return GetCompanion(snapper_, out);
}
int ICADDrawingImp::SetEntitySnapper(ICADEntitySnapper* s) {
  return SetCompanion(snapper_, s);
}
int ICADDrawingImp::GetHatchRegistry(Trattex::IHatchRegistry** out) {
  return GetCompanion(hatchRegistry_, out);
}
int ICADDrawingImp::SetHatchRegistry(Trattex::IHatchRegistry* r) {
  return SetCompanion(hatchRegistry_, r);
}
int ICADDrawingImp::GetDrawingRenderer(ICADDrawingRenderer** out) {
  return GetCompanion(renderer_, out);
}
int ICADDrawingImp::SetDrawingRenderer(ICADDrawingRenderer* r) {
  return SetCompanion(renderer_, r);
}

// One of the two pointers may be null when the caller wants just the other value; both null is
// refused with 10.
int ICADDrawingImp::GetDeleteProc(CADEntityDeleteProc* proc, void** user) {
  if (!proc && !user) return 10;
  if (proc) *proc = deleteProc_;
  if (user) *user = deleteUser_;
  return 0;
}

int ICADDrawingImp::SetDeleteProc(CADEntityDeleteProc proc, void* user) {
  deleteProc_ = proc;
  deleteUser_ = user;
  return 0;
}

int ICADDrawingImp::GetEntityChangeNotifyProc(CADEntityChangeNotifyProc* proc, void** user) {
  if (!proc && !user) return 10;
  if (proc) *proc = changeProc_;
  if (user) *user = changeUser_;
  return 0;
}

int ICADDrawingImp::SetEntityChangeNotifyProc(CADEntityChangeNotifyProc proc, void* user) {
  changeProc_ = proc;
  changeUser_ = user;
  return 0;
}

// Records and entities.

CADEntityDataHdr* ICADDrawingImp::RecordOfID(CADEntityRuntimeID_Dummy* id) const {
  auto* node = reinterpret_cast<Node*>(id);
  void* data = nullptr;
  // A null ID, or one the list does not accept, gives null. Callers compare the result with the
  // record they hold to learn whether it is in this drawing.
  if (!id || list_->GetNodeData(node, &data) != 0) return nullptr;
  return static_cast<CADEntityDataHdr*>(data);
}

// The list's answer is not checked, so the index must be below Count(); callers use the result
// without testing it for null.
CADEntityDataHdr* ICADDrawingImp::RecordAt(unsigned index) const {
  void* data = nullptr;
  list_->GetAt(index, &data);
  return static_cast<CADEntityDataHdr*>(data);
}

int ICADDrawingImp::EntityOf(CADEntityDataHdr* record, ICADEntity** out) {
  *out = nullptr;
  // Without a creator the answer is 2, even if the record already has its object.
  if (!creator_) return 2;
  // The object made once stays with its record.
  if (ICADEntity* entity = record->Entity) {
    entity->AddRef();
    *out = entity;
    return 0;
  }
  // No AddRef follows here, though callers release the result just as on the path above. A creator
  // therefore has to leave a reference for the caller besides the one the record keeps.
  int rc = creator_->AllocEntityIntf(record);
  if (rc == 0) *out = record->Entity;
  return rc;
}

// A layer index that the table does not know gets the default status instead of an error.
unsigned ICADDrawingImp::LayerStatus(const CADEntityDataHdr* record) const {
  const CADLayerSettings* layer = layers_->FindLayer(record->LayerIndex);
  return layer ? layer->Status : CAD_LAYER_STATUS_DEFAULT;
}

void ICADDrawingImp::ClearRecordProc(void* data, Node*, void* user) {
  static_cast<ICADDrawingImp*>(user)->FreeRecord(static_cast<CADEntityDataHdr*>(data));
}

// A record leaves the list: its object, if callers still hold it, is cut
// loose and lives on detached until their last Release.
void ICADDrawingImp::FreeRecord(CADEntityDataHdr* record) {
  if (!record) return;
  // The selection is chained through the records themselves, so a selected record must be unlinked
  // before its memory goes.
  if (record->Flags & CADEF_SELECTED) RemoveEntityFromSelection(record, 1);
  if (record->Code && !record->Code->empty())
    codes_->Remove(Sigmex::CHashedCode(*record->Code), reinterpret_cast<uintptr_t>(record->ID));
  // Its application data entries leave the index when next found.
  CutEntityLoose(record);
  // The creator may have been set to null, yet the record must still be freed; a standard creator
  // made for this one call does it.
  if (creator_) {
    creator_->FreeEntityData(record);
  } else {
    auto fallback = Fondix::StdRef<ICADEntityCreator>::Adopt(new ICADStdEntityCreatorImp(this));
    fallback->FreeEntityData(record);
  }
}

// Takes over the record whatever the outcome: on failure it has been freed, and the caller must
// not touch it again.
int ICADDrawingImp::InsertRecord(CADEntityDataHdr* record, unsigned flags, ICADEntity** out) {
  Node* node = nullptr;
  unsigned rc =
      (flags & CAD_NEW_FIRST) ? list_->Prepend(record, &node) : list_->Append(record, &node);
  if (rc != 0) {
    FreeRecord(record);
    return static_cast<int>(rc);
  }
  // The ID has to be set before the code and application data are entered, since both entries
  // store it.
  record->ID = IdOf(node);
  if (record->Code && !record->Code->empty())
    codes_->Add(Sigmex::CHashedCode(*record->Code), reinterpret_cast<uintptr_t>(record->ID));
  for (unsigned k = 0; k < 4; ++k) IndexAppData(record, k);
  int erc = EntityOf(record, out);
  if (erc != 0) {
    // The 0 takes the node out without the clear procedure, because FreeRecord is called by hand
    // on the next line. With 1 the record would be freed twice.
    list_->RemoveNode(node, 0);
    FreeRecord(record);
    return erc == 1 ? 10 : erc;
  }
  InvalidateBBox();
  SetModified(1);
  return 0;
}

int ICADDrawingImp::NewEntity(unsigned type, unsigned appId, ICADEntity** out, unsigned flags) {
  if (!out) return 10;
  *out = nullptr;
  if (!creator_) return 2;
  CADEntityDataHdr* record = nullptr;
  int rc = creator_->NewEntity(type, appId, &record);
  // A creator's answer of 1 is passed on as 10, as InsertRecord does for a failure with 1.
  if (rc != 0) return rc == 1 ? 10 : rc;
  unsigned current = layers_->GetCurrentLayerIndex();
  // Without a current layer the entity goes to layer 0.
  record->LayerIndex = current == CAD_NO_LAYER ? 0 : current;
  return InsertRecord(record, flags, out);
}

// Makes an entity that is not yet in the list and leaves it with the caller's CADPreparedEntity,
// to be inserted later or freed by Reset.
int ICADDrawingImp::PrepareEntity(unsigned type, unsigned appId, CADPreparedEntity* out) {
  if (!out) return 10;
  out->Reset();
  if (!creator_) return 2;
  CADEntityDataHdr* record = nullptr;
  int rc = creator_->NewEntity(type, appId, &record);
  if (rc != 0) return rc == 1 ? 10 : rc;
  // The fields are filled before the check below, so that Reset can free the record on failure.
  // The extra reference keeps the creator that made the record alive even if the drawing is given
  // another one meanwhile.
  out->drawing_ = this;
  out->creator_ = creator_.get();
  out->creator_->AddRef();
  out->record_ = record;
  // Only the common objects can be kept from the drawing.
  ICADEntityImp* imp = EntityImpOf(record->Entity);
  if (!imp) {
    out->Reset();
    return 21;
  }
  imp->KeepApart();
  return 0;
}

int ICADDrawingImp::InsertPreparedEntity(CADPreparedEntity& prepared, ICADEntity** out,
                                         unsigned flags) {
  if (!out) return 10;
  *out = nullptr;
  // Only the drawing that prepared an entity may insert it. A refusal here leaves the prepared
  // entity untouched, but past this point it is used up even if the insertion fails.
  if (!prepared || prepared.drawing_ != static_cast<ICADDrawing*>(this)) return 10;
  // The record is taken out before Reset, which then just releases the creator and does not free
  // the record.
  CADEntityDataHdr* record = std::exchange(prepared.record_, nullptr);
  prepared.Reset();
  // The layer is the one current at insertion, not at preparation, and replaces a layer set in
  // between.
  unsigned current = layers_->GetCurrentLayerIndex();
  record->LayerIndex = current == CAD_NO_LAYER ? 0 : current;
  ICADEntity* entity = record->Entity;
  EntityImpOf(entity)->Rejoin(this, this);
  // The modified state is read before the insertion and set again afterwards on the inserted
  // entity; CheckModified answers 0 for modified.
  const bool changed = entity->CheckModified() == 0;
  int rc = InsertRecord(record, flags, out);
  if (rc == 0 && changed) (*out)->SetModified(1);
  return rc;
}

// The source is left empty, so its own Reset finds nothing and the record is freed just once.
CADPreparedEntity::CADPreparedEntity(CADPreparedEntity&& other) noexcept
    : drawing_(std::exchange(other.drawing_, nullptr)),
      creator_(std::exchange(other.creator_, nullptr)),
      record_(std::exchange(other.record_, nullptr)) {}

CADPreparedEntity& CADPreparedEntity::operator=(CADPreparedEntity&& other) noexcept {
  // Without this test, assigning an object to itself would free the very record it is about to
  // take.
  if (this != &other) {
    Reset();
    drawing_ = std::exchange(other.drawing_, nullptr);
    creator_ = std::exchange(other.creator_, nullptr);
    record_ = std::exchange(other.record_, nullptr);
  }
  return *this;
}

// The pointer is lent without a reference and is null once the entity has been inserted or reset.
ICADEntity* CADPreparedEntity::Entity() const {
  return record_ ? record_->Entity : nullptr;
}

// As the drawing frees the record of an entity it deletes.
void CADPreparedEntity::Reset() noexcept {
  // The record goes first, because freeing it needs the creator released below. Emptying the
  // fields makes a second call do nothing.
  if (record_) {
    CutEntityLoose(record_);
    creator_->FreeEntityData(std::exchange(record_, nullptr));
  }
  if (creator_) std::exchange(creator_, nullptr)->Release();
  drawing_ = nullptr;
}

int ICADDrawingImp::GetEntityAt(unsigned index, ICADEntity** out) {
  if (!out) return 10;
  *out = nullptr;
  void* data = nullptr;
  unsigned rc = list_->GetAt(index, &data);
  if (rc != 0) return static_cast<int>(rc);
  return EntityOf(static_cast<CADEntityDataHdr*>(data), out);
}

int ICADDrawingImp::GetEntityByID(CADEntityRuntimeID_Dummy* id, ICADEntity** out) {
  if (!id || !out) return 10;
  *out = nullptr;
  CADEntityDataHdr* record = RecordOfID(id);
  return record ? EntityOf(record, out) : 2;
}

int ICADDrawingImp::DeleteEntityAt(unsigned index) {
  // The box is marked invalid even if the removal then fails, which costs at most a new
  // computation; the drawing counts as modified only on success.
  InvalidateBBox();
  unsigned rc = list_->RemoveAt(index, 1);
  if (rc == 0) SetModified(1);
  return static_cast<int>(rc);
}

int ICADDrawingImp::DeleteEntityByID(CADEntityRuntimeID_Dummy* id) {
  if (!id) return 10;
  InvalidateBBox();
  unsigned rc = list_->RemoveNode(reinterpret_cast<Node*>(id), 1);
  if (rc == 0) SetModified(1);
  return static_cast<int>(rc);
}

int ICADDrawingImp::DeleteThisEntity(ICADEntity* entity) {
  if (!entity) return 10;
  CADEntityDataHdr* record = nullptr;
  // An entity whose record is not in this list is refused before anything is marked as changed.
  if (entity->GetEntityData(&record) != 0 || !record || RecordOfID(record->ID) != record) return 2;
  InvalidateBBox();
  SetModified(1);
  // The removal frees the record, so neither it nor its ID may be used afterwards. The object
  // lives on only for callers that hold a reference.
  return static_cast<int>(list_->RemoveNode(reinterpret_cast<Node*>(record->ID), 1));
}

int ICADDrawingImp::GetEntityIndex(ICADEntity* entity, unsigned* index) {
  if (!entity || !index) return 10;
  *index = CAD_POS_NONE;
  CADEntityDataHdr* record = nullptr;
  if (entity->GetEntityData(&record) != 0 || !record) return 2;
  return static_cast<int>(list_->GetNodeIndex(reinterpret_cast<Node*>(record->ID), index));
}

int ICADDrawingImp::MoveEntityToIndex(unsigned from, unsigned to) {
  unsigned count = list_->Count();
  Node* node = nullptr;
  if (from >= count || list_->GetNodeAt(from, &node) != 0) return 10;
  // A target at or past the count means the end. With 5 entities, moving 1 to 9 puts it last,
  // while 4 to 9 or 2 to 2 changes nothing and does not mark the drawing as modified.
  if (to < count) {
    if (to == from) return 0;
    list_->MoveToIndex(node, to);
  } else {
    if (from == count - 1) return 0;
    list_->MoveToEnd(node);
  }
  // No box has changed, but the pick index stores list positions, so the stamp must move to have
  // it rebuilt.
  ++changeStamp_;
  SetModified(1);
  return 0;
}

int ICADDrawingImp::EnumEntities(unsigned flags, CADEntityEnumProc fn, void* user) {
  if (!fn) return 10;
  unsigned n = 0;
  // The count is read anew in each round and the position just moves on, so a callback that
  // deletes the entity at position 3 makes the walk pass over the one that takes its place.
  for (unsigned i = 0; i < list_->Count(); ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    if ((flags & CAD_ENUM_VISIBLE_LAYERS) && !(LayerStatus(record) & CAD_LAYER_ON)) continue;
    ICADEntity* entity = nullptr;
    int rc = EntityOf(record, &entity);
    if (rc != 0) return rc;
    // The number passed counts the entities handed out, not list positions: if position 0 is
    // filtered out, the entity at position 1 gets number 0. A callback that answers 0 stops the
    // walk, and the result is then 1.
    int goOn = fn(entity, n++, user);
    entity->Release();
    if (!goOn) return 1;
  }
  return 0;
}

int ICADDrawingImp::GetEntityCountOnLayer(unsigned layer, unsigned* count) {
  if (!count) return 10;
  *count = 0;
  for (unsigned i = 0; i < list_->Count(); ++i) *count += RecordAt(i)->LayerIndex == layer;
  return 0;
}

int ICADDrawingImp::GetEntityCountByType(unsigned type, unsigned appId, unsigned* count) {
  if (!count) return 10;
  *count = 0;
  for (unsigned i = 0; i < list_->Count(); ++i) {
    const CADEntityDataHdr* r = RecordAt(i);
    *count += r->IntfID == type && (appId == CAD_ANY_APPID || r->AppID == appId);
  }
  return 0;
}

// Only the layer decides here; an entity with CADEF_HIDDEN on a layer that is on still counts.
int ICADDrawingImp::GetVisibleEntityCount(unsigned* count) {
  if (!count) return 10;
  *count = 0;
  for (unsigned i = 0; i < list_->Count(); ++i)
    *count += (LayerStatus(RecordAt(i)) & CAD_LAYER_ON) != 0;
  return 0;
}

int ICADDrawingImp::Clear() {
  appDataIndex_.Clear();
  // Removal with clearing runs FreeRecord for the records, which unlinks selected ones one by one.
  // The selection fields are therefore reset only afterwards, when the chain is no longer needed.
  list_->RemoveAll(1);
  layers_->Clear();
  selCount_ = 0;
  selFirst_ = selLast_ = selCursor_ = nullptr;
  InvalidateBBox();
  return 0;
}

int ICADDrawingImp::DebugCheckAllEntitiesHaveRefCountOne() {
  for (unsigned i = 0; i < list_->Count(); ++i) {
    const CADEntityDataHdr* r = RecordAt(i);
    // A count above one means that a caller still holds the object. Records whose object was never
    // made pass the check.
    if (r->Entity && r->Entity->GetRefCount() != 1) return 1;
  }
  return 0;
}

// Layers.

ICADLayers* ICADDrawingImp::GetLayers() {
  // The caller gets a reference of its own and must release it.
  layers_->AddRef();
  return layers_.get();
}

int ICADDrawingImp::RemapLayerIndex(unsigned from, unsigned to, int onlySelected) {
  int rc = ForEachEntity([&](ICADEntity* e) {
    unsigned layer = 0;
    e->GetLayerIndex(&layer);
    // CheckSelected answers 0 for a selected entity.
    if (layer == from && (!onlySelected || e->CheckSelected() == 0)) e->SetLayerIndex(to);
  });
  SetModified(1);
  return rc;
}

// Entities of the removed layer go to the layer that takes its index, or
// to the new last layer when it was the last, so none points past the table.
int ICADDrawingImp::AdjustLayerIndices(unsigned removed) {
  // The count is that of the table after the removal. If layer 2 of 5 went, entities on 3 and 4
  // move to 2 and 3, and those on 2 stay. If layer 4 went, its entities move to 3.
  unsigned count = layers_->GetCount();
  int rc = ForEachEntity([&](ICADEntity* e) {
    unsigned layer = 0;
    e->GetLayerIndex(&layer);
    if (layer > removed)
      e->SetLayerIndex(layer - 1);
    else if (layer == removed && removed >= count)
      e->SetLayerIndex(count > 0 ? count - 1 : 0);
  });
  SetModified(1);
  unsigned current = layers_->GetCurrentLayerIndex();
  // The current layer moves down like the entities do, but falls back to layer 0 when it was
  // itself the one removed.
  if (current != CAD_NO_LAYER && count > 0) {
    if (current == removed) {
      layers_->SetCurrentLayerIndex(0);
      SetModified(1);
    } else if (current > removed) {
      layers_->SetCurrentLayerIndex(current - 1);
      SetModified(1);
    }
  }
  return rc;
}

// Answers 0 for an empty layer and 1 as soon as one entity is found on it.
int ICADDrawingImp::CheckIsLayerEmpty(unsigned layer) {
  for (unsigned i = 0; i < list_->Count(); ++i)
    if (RecordAt(i)->LayerIndex == layer) return 1;
  return 0;
}

unsigned ICADDrawingImp::DeleteEmptyLayers(int countOnly) {
  unsigned found = 0;
  // Layer 0 is not examined, so it stays even when empty. After a deletion the index does not
  // advance, because the next layer now stands in its place.
  for (unsigned layer = 1; layer < layers_->GetCount();) {
    if (CheckIsLayerEmpty(layer) == 0) {
      ++found;
      if (!countOnly) {
        layers_->DeleteLayer(layer);
        continue;
      }
    }
    ++layer;
  }
  return found;
}

// Bounding box.

int ICADDrawingImp::GetBBox3D(T_POINT3D* min, T_POINT3D* max) {
  if (!min && !max) return 10;
  // The box is computed on request. An answer of 0 does not promise that there are entities: for a
  // drawing without shown ones, the corners are those of an empty box.
  if (!bbox_.IsValid()) RecalcBBox();
  if (min) *min = bbox_.Min();
  if (max) *max = bbox_.Max();
  return 0;
}

int ICADDrawingImp::GetBBox2D(T_POINT2D* min, T_POINT2D* max) {
  if (!min && !max) return 10;
  if (!bbox_.IsValid()) RecalcBBox();
  if (min) *min = {bbox_.Min().x, bbox_.Min().y};
  if (max) *max = {bbox_.Max().x, bbox_.Max().y};
  return 0;
}

// Hidden entities stay out; so do kinds without a box of their own (the
// construction line), which would otherwise pull the origin in.
void ICADDrawingImp::RecalcBBox() {
  // Without a creator no objects can be had, so the box stays invalid and the next request tries
  // again.
  if (!creator_) return;
  bbox_.Empty();
  for (unsigned i = 0; i < list_->Count(); ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    if (record->Flags & CADEF_HIDDEN) continue;
    ICADEntity* entity = nullptr;
    if (EntityOf(record, &entity) != 0) continue;
    T_POINT3D lo{}, hi{};
    // Both conditions are needed: an answer of 0 alone may come with corners that no valid box of
    // the record backs.
    if (entity->GetBBox3D(&lo, &hi) == 0 && record->BBox.IsValid()) {
      bbox_.Add(lo);
      bbox_.Add(hi);
    }
    entity->Release();
  }
  // Set after the walk, so that changes reported while entities compute their boxes do not leave
  // the result invalid.
  bbox_.SetValid(true);
}

// Every box change of a shown entity counts, whatever its layer: the box
// holds the entities of switched-off layers too.
int ICADDrawingImp::EntityBBoxChanged(ICADEntity* entity) {
  // The stamp moves first, because PickEntityMoved passes the new value to the pick index.
  ++changeStamp_;
  SnapEntityChanged(entity, true);
  PickEntityMoved(entity);
  if (!bbox_.IsValid() || !entity) return 0;
  // A hidden entity is not part of the drawing's box, so that box stays valid. The snapper and the
  // pick index have been told above all the same.
  if (entity->CheckFlag(CADEF_HIDDEN) == 0) return 0;
  // The stamp has moved for this change already; the indexes follow it.
  bbox_.SetValid(false);
  return 0;
}

void ICADDrawingImp::PickEntityMoved(ICADEntity* entity) {
  CADEntityDataHdr* r = nullptr;
  // Without a record in this list there is no ID to mark as moved, so the whole pick index is
  // dropped and built again at the next selection.
  if (!entity || entity->GetEntityData(&r) != 0 || !r || RecordOfID(r->ID) != r) {
    pickIndex_.Clear();
    return;
  }
  pickIndex_.EntityMoved(r->ID, changeStamp_);
}

// Codes and application data.

void ICADDrawingImp::CodeChanged(CADEntityDataHdr* record, const std::u16string* oldCode) {
  // A record not yet in the list has no entry to change; InsertRecord enters its code when it
  // joins.
  if (RecordOfID(record->ID) != record) return;
  auto id = reinterpret_cast<uintptr_t>(record->ID);
  // The old entry is found by the old text, which is why the caller must pass it along; null or
  // empty means there was none.
  if (oldCode && !oldCode->empty()) codes_->Remove(Sigmex::CHashedCode(*oldCode), id);
  if (record->Code && !record->Code->empty()) codes_->Add(Sigmex::CHashedCode(*record->Code), id);
}

void ICADDrawingImp::IndexAppData(CADEntityDataHdr* record, unsigned index) {
  // A value of 0 counts as no application data and gets no entry.
  if (record->AppData[index] == 0) return;
  appDataIndex_.Add({record->IntfID, index, record->AppData[index]}, record->ID);
}

bool ICADDrawingImp::AppDataNodeAlive(const void* node, void* user) {
  auto* n = reinterpret_cast<Node*>(const_cast<void*>(node));
  // CheckNode answers 0 for a node that is still in the list. The index uses this to tell entries
  // of deleted entities from live ones.
  return static_cast<ICADDrawingImp*>(user)->list_->CheckNode(n) == 0;
}

void ICADDrawingImp::AppDataChanged(CADEntityDataHdr* record, unsigned index) {
  // The new value is added without taking out the entry for the old one, so an entry alone does
  // not prove a match; MatchesAppData compares it with the record's present value.
  if (index < 4 && RecordOfID(record->ID) == record) IndexAppData(record, index);
}

bool ICADDrawingImp::MatchesAppData(const CADEntityDataHdr* r, const AppDataKey& key) {
  return r->IntfID == key.type && r->AppData[key.index] == key.value;
}

int ICADDrawingImp::CreateBlockFromSelection(int, ICADEntityBlock** out) {
  if (!out) return 10;
  *out = nullptr;
  return selCount_ > 0 ? 21 : 0;
}

int ICADDrawingImp::GetBlockList(ICADEntityBlockList** out) {
  if (!out) return 10;
  *out = blocks_.get();
  // The added reference is the caller's to release; the drawing keeps its own until it is
  // destroyed.
  blocks_->AddRef();
  return 0;
}

}  // namespace Dravio
