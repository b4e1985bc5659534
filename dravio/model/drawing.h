#pragma once
// The drawing document interface: entities on layers, the selection, the
// companion objects that create, hit-test, snap and draw entities.
#include "dravio/model/entity.h"

namespace Sigmex {
class CCodesRegistry;
}
namespace Trattex {
class IHatchRegistry;
}

namespace Dravio {

class ICADEntityBlock;
class ICADEntityBlockList;
class ICADEntityCreator;
class ICADEntitySelector;
class ICADEntitySnapper;
class ICADDrawingRenderer;
class ICADLayers;
struct CADFindSnapParms;
struct CADSelectionInfos;
struct CADSelectParams;

// An entity made apart from a drawing by its PrepareEntity: a record with
// its object, filled through the object (which reports nothing to the
// drawing meanwhile) and put into the drawing by InsertPreparedEntity. One
// never inserted is freed with its holder, which must not outlive the
// drawing.
class CADPreparedEntity {
 public:
  CADPreparedEntity() = default;
  CADPreparedEntity(CADPreparedEntity&& other) noexcept;
  CADPreparedEntity& operator=(CADPreparedEntity&& other) noexcept;
  ~CADPreparedEntity() { Reset(); }

  // The object to fill, without a reference; null when none is held.
  ICADEntity* Entity() const;
  explicit operator bool() const { return record_ != nullptr; }
  // Frees what is held.
  void Reset() noexcept;

 private:
  friend class ICADDrawingImp;
  ICADDrawing* drawing_ = nullptr;
  ICADEntityCreator* creator_ = nullptr;  // one reference while a record is held
  CADEntityDataHdr* record_ = nullptr;
};

// Return non-zero to go on, 0 to stop.
using CADEntityEnumProc = int (*)(ICADEntity* entity, unsigned n, void* user);
using CADEntityFilterProc = int (*)(ICADEntity* entity, void* user);
using CADEntityDeleteProc = int (*)(ICADEntity* entity, void* user);
using CADEntityChangeNotifyProc = void (*)(ICADEntity* entity, void* user);

// Bit 0 of the flags of NewEntity and CloneEntity: put the entity first.
inline constexpr unsigned CAD_NEW_FIRST = 0x1;
// Bit 0 of the flags of EnumEntities: skip entities on layers that are off.
inline constexpr unsigned CAD_ENUM_VISIBLE_LAYERS = 0x1;
// "No position": starts the walks of GetEntityByType and the like at the
// first entity, and is the index GetEntityIndex gives on failure.
inline constexpr unsigned CAD_POS_NONE = 0xFFFFFFFFu;
// Number of standard type codes in the kinds array of GetSelectedEntityByTypeEx.
inline constexpr unsigned CAD_STD_KIND_COUNT = 17;

// What an application reads of a selected entity to find its own object.
struct CADEntityAppKey {
  uint16_t Type;
  uint32_t AppID;
  uintptr_t Word0;  // application word 0
};

class ICADDrawing : public virtual Fondix::IStdDataInterface {
 public:
  virtual int GetCodesRegistry(Sigmex::CCodesRegistry** out) = 0;
  virtual int GetEntityCreator(ICADEntityCreator** out) = 0;
  virtual int SetEntityCreator(ICADEntityCreator* creator) = 0;
  virtual int GetEntitySelector(ICADEntitySelector** out) = 0;
  virtual int SetEntitySelector(ICADEntitySelector* selector) = 0;
  virtual int GetEntitySnapper(ICADEntitySnapper** out) = 0;
  virtual int SetEntitySnapper(ICADEntitySnapper* snapper) = 0;
  virtual int GetHatchRegistry(Trattex::IHatchRegistry** out) = 0;
  virtual int SetHatchRegistry(Trattex::IHatchRegistry* registry) = 0;
  virtual int GetDeleteProc(CADEntityDeleteProc* proc, void** user) = 0;
  virtual int SetDeleteProc(CADEntityDeleteProc proc, void* user) = 0;
  virtual int GetEntityChangeNotifyProc(CADEntityChangeNotifyProc* proc, void** user) = 0;
  virtual int SetEntityChangeNotifyProc(CADEntityChangeNotifyProc proc, void* user) = 0;
  virtual int Clear() = 0;
  // The layer table with an added reference.
  virtual ICADLayers* GetLayers() = 0;
  virtual int RemapLayerIndex(unsigned from, unsigned to, int onlySelected) = 0;
  virtual int AdjustLayerIndices(unsigned removed) = 0;
  virtual int CheckIsLayerEmpty(unsigned layer) = 0;
  // The number of empty layers found (not a result code).
  virtual unsigned DeleteEmptyLayers(int countOnly) = 0;
  virtual int GetEntityCountOnLayer(unsigned layer, unsigned* count) = 0;
  virtual int GetEntityCountByType(unsigned type, unsigned appId, unsigned* count) = 0;
  virtual unsigned GetEntityCount() = 0;
  virtual int NewEntity(unsigned type, unsigned appId, ICADEntity** out, unsigned flags) = 0;
  // NewEntity in two steps: the entity made apart, which may run on several
  // threads at once while the drawing does not change, then put in as
  // NewEntity would have (on the current layer, at the end or first by
  // `flags`), the preparation emptied. An entity changed while apart
  // reports the change once, when inserted.
  virtual int PrepareEntity(unsigned type, unsigned appId, CADPreparedEntity* out) = 0;
  virtual int InsertPreparedEntity(CADPreparedEntity& prepared, ICADEntity** out,
                                   unsigned flags) = 0;
  virtual int GetEntityAt(unsigned index, ICADEntity** out) = 0;
  virtual int GetEntityByID(CADEntityRuntimeID_Dummy* id, ICADEntity** out) = 0;
  virtual int DeleteEntityAt(unsigned index) = 0;
  virtual int DeleteThisEntity(ICADEntity* entity) = 0;
  virtual int DeleteEntityByID(CADEntityRuntimeID_Dummy* id) = 0;
  virtual int EnumEntities(unsigned flags, CADEntityEnumProc fn, void* user) = 0;
  virtual int GetVisibleEntityCount(unsigned* count) = 0;
  virtual int GetEntityIndex(ICADEntity* entity, unsigned* index) = 0;
  virtual int MoveEntityToIndex(unsigned from, unsigned to) = 0;
  virtual int GetDrawingRenderer(ICADDrawingRenderer** out) = 0;
  virtual int SetDrawingRenderer(ICADDrawingRenderer* renderer) = 0;
  virtual int DisplayEntityTo(ICADEntity* entity, ICADDrawTarget* target) = 0;
  virtual int DisplayTo(ICADDrawTarget* target) = 0;
  virtual int Select(CADSelectParams* params) = 0;
  virtual int SelectAll(CADEntityFilterProc filter, void* user) = 0;
  virtual int UnselectAll(CADEntityFilterProc filter, void* user) = 0;
  virtual int UnselectRange(unsigned first, unsigned end) = 0;
  virtual int InvertSelection(CADEntityFilterProc filter, void* user) = 0;
  virtual int GetSelectedCount(unsigned* out) = 0;
  virtual int GetSelectedEntity(unsigned index, ICADEntity** out) = 0;
  virtual int EnumSelectedEntities(CADEntityFilterProc fn, void* user) = 0;
  virtual int EnumThenDeleteSelectedEntities(CADEntityFilterProc fn, void* user) = 0;
  virtual int DeleteSelectedEntities() = 0;
  virtual int GetSelectionInfos(CADSelectionInfos* info, int skipFirst) = 0;
  virtual int CreateBlockFromSelection(int reserved, ICADEntityBlock** out) = 0;
  virtual int GetBlockList(ICADEntityBlockList** out) = 0;
  virtual int GetEntityByTypeAndAppData(unsigned type, unsigned appId, unsigned index, void* value,
                                        ICADEntity** out) = 0;
  virtual int GetEntityByType(unsigned type, unsigned appId, ICADEntity** out, unsigned* pos) = 0;
  virtual int FindSnap(CADFindSnapParms* params) = 0;
  virtual int EntityBBoxChanged(ICADEntity* entity) = 0;
  virtual int GetBBox3D(T_POINT3D* min, T_POINT3D* max) = 0;
  virtual int GetBBox2D(T_POINT2D* min, T_POINT2D* max) = 0;
  virtual int CloneEntity(ICADEntity* src, ICADEntity** out, unsigned flags) = 0;
  virtual int CopyAttributes(ICADEntity* src, ICADEntity* dst) = 0;
  virtual int ApplyDelta(const T_POINT2D* delta) = 0;
  virtual int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) = 0;
  virtual int ApplyRotation(const T_POINT2D* centre, double angle) = 0;
  virtual int ApplyMirror(const T_POINT2D* axis) = 0;
  virtual int ApplyStretch(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c) = 0;
  virtual int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int side) = 0;
  virtual int FindEntityByCode(const char16_t* code, ICADEntity** out) = 0;
  virtual int GetSelectedEntityByType(unsigned type, unsigned appId, ICADEntity** out,
                                      unsigned* pos) = 0;
  virtual int GetSelectedEntityByTypeEx(const int* kinds, unsigned appId, ICADEntity** out,
                                        unsigned* pos) = 0;
  virtual int DebugCheckAllEntitiesHaveRefCountOne() = 0;
  // The keys of the selected entities in selection order, at most
  // `count` of them; `written` gets how many. Reads the records only.
  virtual int GetSelectedAppKeys(CADEntityAppKey* out, unsigned count, unsigned* written) = 0;
};

}  // namespace Dravio
