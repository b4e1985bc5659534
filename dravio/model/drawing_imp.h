#pragma once
// The standard drawing: an ordered list of entity records with their
// interface objects, a layer table, a selection chain, a cached box and the
// companion objects.
//
// Entity ids are the handles of the list's nodes; the list never reuses a
// handle, so an id of a deleted entity is refused (2), never followed.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dravio/model/app_data_index.h"
#include "dravio/model/drawing.h"
#include "dravio/model/drawing_pick_index.h"
#include "dravio/model/drawing_snap_index.h"
#include "dravio/model/layers.h"
#include "platform/fondix/std_ref.h"
#include "platform/sigmex/codes_registry.h"
#include "platform/tabrex/ptr_list.h"

namespace Dravio {

class ICADEntityBlockListImp;
class ICADEntityImp;

class ICADDrawingImp : public virtual ICADDrawing, public virtual Fondix::IStdDataInterfaceImp {
 public:
  ICADDrawingImp();
  ~ICADDrawingImp() override;

  IStdInterface* CastToTopInterface() override { return static_cast<ICADDrawing*>(this); }
  void ChildHasBeenModified(Fondix::IStdDataInterface* child) override;

  int GetCodesRegistry(Sigmex::CCodesRegistry** out) override;
  int GetEntityCreator(ICADEntityCreator** out) override;
  int SetEntityCreator(ICADEntityCreator* creator) override;
  int GetEntitySelector(ICADEntitySelector** out) override;
  int SetEntitySelector(ICADEntitySelector* selector) override;
  int GetEntitySnapper(ICADEntitySnapper** out) override;
  int SetEntitySnapper(ICADEntitySnapper* snapper) override;
  int GetHatchRegistry(Trattex::IHatchRegistry** out) override;
  int SetHatchRegistry(Trattex::IHatchRegistry* registry) override;
  int GetDeleteProc(CADEntityDeleteProc* proc, void** user) override;
  int SetDeleteProc(CADEntityDeleteProc proc, void* user) override;
  int GetEntityChangeNotifyProc(CADEntityChangeNotifyProc* proc, void** user) override;
  int SetEntityChangeNotifyProc(CADEntityChangeNotifyProc proc, void* user) override;
  int Clear() override;
  ICADLayers* GetLayers() override;
  int RemapLayerIndex(unsigned from, unsigned to, int onlySelected) override;
  int AdjustLayerIndices(unsigned removed) override;
  int CheckIsLayerEmpty(unsigned layer) override;
  unsigned DeleteEmptyLayers(int countOnly) override;
  int GetEntityCountOnLayer(unsigned layer, unsigned* count) override;
  int GetEntityCountByType(unsigned type, unsigned appId, unsigned* count) override;
  unsigned GetEntityCount() override { return list_->Count(); }
  int NewEntity(unsigned type, unsigned appId, ICADEntity** out, unsigned flags) override;
  int PrepareEntity(unsigned type, unsigned appId, CADPreparedEntity* out) override;
  int InsertPreparedEntity(CADPreparedEntity& prepared, ICADEntity** out, unsigned flags) override;
  int GetEntityAt(unsigned index, ICADEntity** out) override;
  int GetEntityByID(CADEntityRuntimeID_Dummy* id, ICADEntity** out) override;
  int DeleteEntityAt(unsigned index) override;
  int DeleteThisEntity(ICADEntity* entity) override;
  int DeleteEntityByID(CADEntityRuntimeID_Dummy* id) override;
  int EnumEntities(unsigned flags, CADEntityEnumProc fn, void* user) override;
  int GetVisibleEntityCount(unsigned* count) override;
  int GetEntityIndex(ICADEntity* entity, unsigned* index) override;
  int MoveEntityToIndex(unsigned from, unsigned to) override;
  int GetDrawingRenderer(ICADDrawingRenderer** out) override;
  int SetDrawingRenderer(ICADDrawingRenderer* renderer) override;
  int DisplayEntityTo(ICADEntity* entity, ICADDrawTarget* target) override;
  int DisplayTo(ICADDrawTarget* target) override;
  int Select(CADSelectParams* params) override;
  int SelectAll(CADEntityFilterProc filter, void* user) override;
  int UnselectAll(CADEntityFilterProc filter, void* user) override;
  int UnselectRange(unsigned first, unsigned end) override;
  int InvertSelection(CADEntityFilterProc filter, void* user) override;
  int GetSelectedCount(unsigned* out) override;
  int GetSelectedEntity(unsigned index, ICADEntity** out) override;
  int EnumSelectedEntities(CADEntityFilterProc fn, void* user) override;
  int GetSelectedAppKeys(CADEntityAppKey* out, unsigned count, unsigned* written) override;
  int EnumThenDeleteSelectedEntities(CADEntityFilterProc fn, void* user) override;
  int DeleteSelectedEntities() override;
  int GetSelectionInfos(CADSelectionInfos* info, int skipFirst) override;
  int CreateBlockFromSelection(int reserved, ICADEntityBlock** out) override;
  int GetBlockList(ICADEntityBlockList** out) override;
  int GetEntityByTypeAndAppData(unsigned type, unsigned appId, unsigned index, void* value,
                                ICADEntity** out) override;
  int GetEntityByType(unsigned type, unsigned appId, ICADEntity** out, unsigned* pos) override;
  int FindSnap(CADFindSnapParms* params) override;
  int EntityBBoxChanged(ICADEntity* entity) override;
  int GetBBox3D(T_POINT3D* min, T_POINT3D* max) override;
  int GetBBox2D(T_POINT2D* min, T_POINT2D* max) override;
  int CloneEntity(ICADEntity* src, ICADEntity** out, unsigned flags) override;
  int CopyAttributes(ICADEntity* src, ICADEntity* dst) override;
  int ApplyDelta(const T_POINT2D* delta) override;
  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) override;
  int ApplyRotation(const T_POINT2D* centre, double angle) override;
  int ApplyMirror(const T_POINT2D* axis) override;
  int ApplyStretch(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c) override;
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int side) override;
  int FindEntityByCode(const char16_t* code, ICADEntity** out) override;
  int GetSelectedEntityByType(unsigned type, unsigned appId, ICADEntity** out,
                              unsigned* pos) override;
  int GetSelectedEntityByTypeEx(const int* kinds, unsigned appId, ICADEntity** out,
                                unsigned* pos) override;
  int DebugCheckAllEntitiesHaveRefCountOne() override;

  // Room for `count` more entities whose application data is set, so that
  // a drawing filled in bulk does not grow its look-up step by step.
  void ReserveAppData(unsigned count) { appDataIndex_.Reserve(count); }

  // Draws entities first .. end - 1 as DisplayTo does, or with `added` as
  // DisplayEntityTo does each (the skipped marks left alone), through the
  // renderer given. It writes only those entities' records, so ranges apart
  // may be drawn at once on several threads, each with its own target and
  // renderer, while the drawing does not change. An entity whose object was
  // never made is left out and counted in *unmade: making one is not safe
  // there. The first failure, 0 when none.
  int DisplayRangeTo(unsigned first, unsigned end, ICADDrawTarget* target,
                     ICADDrawingRenderer* renderer, bool added, unsigned* unmade);

  // The selection chain in its order, and a chain taken so put back in
  // that order (its records still in the drawing), whatever was selected
  // since.
  std::vector<CADEntityDataHdr*> SelectionChain() const;
  void RestoreSelectionChain(std::span<CADEntityDataHdr* const> chain);

  // Overridable internals of the selection chain and the box.
  virtual int AddEntityToSelection(CADEntityDataHdr* record, int force);
  virtual int RemoveEntityFromSelection(CADEntityDataHdr* record, int unlink);
  virtual int SelectThisEntity(CADEntityDataHdr* record, int exclusive, int force);
  virtual int UnselectThisEntity(CADEntityDataHdr* record);
  virtual void RecalcBBox();
  // Draws one record through the renderer when its layer is shown on the
  // target.
  virtual int InternalDisplayEntity(ICADEntity* entity, CADEntityDataHdr* record,
                                    ICADDrawTarget* target, ICADDrawingRenderer* renderer);
  // The layer status, the request's filter, then the selector: 0 hit.
  virtual int InternalSelectEntity(CADEntityDataHdr* record, CADSelectParams* params);

  // Used by the entities.

  // Names the entity whose SetModified is running, so that the owner call
  // it makes finds entity and record without a cast; nests.
  class CReportingEntity {
   public:
    CReportingEntity(ICADDrawingImp& drawing, ICADEntityImp* entity, CADEntityDataHdr* record);
    ~CReportingEntity() { drawing_.reporting_ = outer_; }
    CReportingEntity(const CReportingEntity&) = delete;
    CReportingEntity& operator=(const CReportingEntity&) = delete;

   private:
    friend class ICADDrawingImp;
    ICADDrawingImp& drawing_;
    const CReportingEntity* outer_;
    Fondix::IStdDataInterface* child_;
    ICADEntity* entity_;
    CADEntityDataHdr* record_;
  };
  void InvalidateBBox() {
    bbox_.SetValid(false);
    ++changeStamp_;
  }
  void CodeChanged(CADEntityDataHdr* record, const std::u16string* oldCode);
  void AppDataChanged(CADEntityDataHdr* record, unsigned index);
  // The layer table without a reference.
  ICADLayersImp* LayerTable() const { return layers_.get(); }

 protected:
  using Node = Tabrex::IPtrList::Node;

  // The live record of an id; null for an id that names no live entity.
  CADEntityDataHdr* RecordOfID(CADEntityRuntimeID_Dummy* id) const;
  CADEntityDataHdr* RecordAt(unsigned index) const;
  // The entity of a record with a reference added for the caller.
  int EntityOf(CADEntityDataHdr* record, ICADEntity** out);
  // Layer status, 9 for a layer that does not exist.
  unsigned LayerStatus(const CADEntityDataHdr* record) const;
  // Puts a record made by the creator into the list; frees it on refusal.
  int InsertRecord(CADEntityDataHdr* record, unsigned flags, ICADEntity** out);
  // Brings the grid of entity boxes used by hit tests up to date.
  void UpdatePickIndex();
  void UpdateSnapIndex();
  // An entity's geometry or attributes changed; stampMoved: the change
  // stamp has just moved for it alone.
  void SnapEntityChanged(ICADEntity* entity, bool stampMoved);
  // The same for an entity whose record is known: null for none.
  void SnapRecordChanged(CADEntityDataHdr* record, bool stampMoved);
  // The pick index follows an entity whose box changed.
  void PickEntityMoved(ICADEntity* entity);
  CDrawingSnapIndex::Shape SnapShape(CADEntityDataHdr* record);
  // Calls fn on every entity in list order (hidden ones included).
  template <class Fn>
  int ForEachEntity(Fn&& fn);

 private:
  static void ClearRecordProc(void* data, Node* node, void* user);
  void FreeRecord(CADEntityDataHdr* record);

  using AppDataKey = CAppDataIndex::Key;
  void IndexAppData(CADEntityDataHdr* record, unsigned index);
  static bool MatchesAppData(const CADEntityDataHdr* r, const AppDataKey& key);
  static bool AppDataNodeAlive(const void* node, void* user);

  std::unique_ptr<Sigmex::CCodesRegistry> codes_;
  Fondix::StdRef<ICADEntityCreator> creator_;
  Fondix::StdRef<ICADEntitySelector> selector_;
  Fondix::StdRef<ICADEntitySnapper> snapper_;
  Fondix::StdRef<Trattex::IHatchRegistry> hatchRegistry_;
  Fondix::StdRef<ICADDrawingRenderer> renderer_;
  Fondix::StdRef<Tabrex::IPtrList> list_;
  Fondix::StdRef<ICADEntityBlockListImp> blocks_;
  Fondix::StdRef<ICADLayersImp> layers_;

  unsigned selCount_ = 0;
  CADEntityDataHdr* selFirst_ = nullptr;
  CADEntityDataHdr* selLast_ = nullptr;
  // Last position reached along the chain, so walks by index stay linear.
  unsigned selCursorIndex_ = 0;
  CADEntityDataHdr* selCursor_ = nullptr;

  T_BBOX3D bbox_{};
  // Moves on with every change of the list, its order or an entity's box.
  uint64_t changeStamp_ = 0;
  CDrawingPickIndex pickIndex_;
  std::vector<unsigned> pickCandidates_;
  // Where any snap point of each entity can be; follows entity changes.
  CDrawingSnapIndex snapIndex_;
  std::vector<unsigned> snapCandidates_, snapChangedPos_;
  std::vector<T_POINT2D> snapPoints_;
  CADEntityDeleteProc deleteProc_ = nullptr;
  void* deleteUser_ = nullptr;
  CADEntityChangeNotifyProc changeProc_ = nullptr;
  void* changeUser_ = nullptr;
  const CReportingEntity* reporting_ = nullptr;

  // Checked on use: a word written past SetAppData is found by a walk and
  // indexed then; entries of deleted entities stay until found dead.
  CAppDataIndex appDataIndex_;
};

template <class Fn>
inline int ICADDrawingImp::ForEachEntity(Fn&& fn) {
  for (unsigned i = 0; i < list_->Count(); ++i) {
    ICADEntity* entity = nullptr;
    int rc = EntityOf(RecordAt(i), &entity);
    if (rc != 0) return rc;
    fn(entity);
    entity->Release();
  }
  return 0;
}

}  // namespace Dravio
