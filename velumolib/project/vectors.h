#pragma once
// The vector set of one image: its vectors in order, their identities and
// codes, and the image's layer table.
//
// Records sit in stable slots; the run-time ID of a vector names its slot
// and the slot's generation, so an ID outlives nothing and a dead one is
// refused. Unique IDs and case-folded codes are indexed in open-addressed
// tables; the order is a linked list for the neighbours beside a slot
// sequence for the index of a vector and the vector at an index.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/tabrex/slot_sequence.h"
#include "velumolib/project/code_index.h"
#include "velumolib/project/unique_id_index.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_measure.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib {

class IVelumoLayers;
class IVelumoLayersImp;
class IVelumoVectorsImp;

// A new vector made apart from its set, so that many can be made and
// loaded on several threads and then added in order on the set's own.
// Until it is added the vector takes any change but a unique ID, which is
// the set's to give; one not added goes with its holder.
class TPreparedVector {
 public:
  TPreparedVector() = default;
  TPreparedVector(TPreparedVector&& other) noexcept;
  TPreparedVector& operator=(TPreparedVector&& other) noexcept;
  ~TPreparedVector();

  // The vector while it is prepared; null when none was made.
  IVelumoVector* Vector() const;
  explicit operator bool() const { return record_ != nullptr; }

 private:
  friend class IVelumoVectorsImp;
  void Reset() noexcept;

  std::unique_ptr<VLS_VELUMOVECTOR> record_;
  IVelumoVectorImp* wrapper_ = nullptr;  // one reference
  // The code the set would give it at `codeCount_` vectors, its key.
  std::u16string code_;
  uint32_t codeKey_ = 0;
  uint32_t codeCount_ = 0;
};

inline constexpr Fondix::Guid IID_IVelumoVectors{"{B14A7D35-0C6E-4A92-8F3B-5E21D9C47A66}"};

// Non-zero to go on, 0 to stop.
using VelumoEnumVectorsCB = int (*)(IVelumoVector* vector, void* user);

#pragma pack(push, 1)
struct VelumoVectorsExportParms {
  uint32_t Size;       // at least 556
  uint32_t FormatTag;  // four characters, the first in the lowest byte
  uint8_t Data[548];
};
#pragma pack(pop)
inline constexpr uint32_t kVectorsExportParmsSize = 556;
static_assert(sizeof(VelumoVectorsExportParms) == kVectorsExportParmsSize);

class IVelumoVectors : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned GetCount(uint32_t* count) = 0;
  virtual unsigned NewVector(const VelumoVectorKind* kind, IVelumoVector** vector,
                             VelumoVectorUniqueID* uniqueId, VelumoVectorRuntimeID* runtimeId) = 0;
  virtual unsigned NewVectorEx(const VelumoVectorKind* kind, IVelumoVector** vector,
                               VelumoVectorUniqueID uniqueId, const char16_t* code,
                               VelumoVectorRuntimeID* runtimeId) = 0;
  virtual unsigned MoveVectorToIndex(uint32_t from, uint32_t to) = 0;
  virtual unsigned GetVectorByIndex(uint32_t index, IVelumoVector** vector) = 0;
  virtual unsigned GetVectorByUniqueID(VelumoVectorUniqueID id, IVelumoVector** vector) = 0;
  virtual unsigned GetVectorByRuntimeID(VelumoVectorRuntimeID id, IVelumoVector** vector) = 0;
  virtual unsigned UniqueIDByIndex(uint32_t index, VelumoVectorUniqueID* id) = 0;
  virtual unsigned RuntimeIDByIndex(uint32_t index, VelumoVectorRuntimeID* id) = 0;
  virtual unsigned IndexByUniqueID(VelumoVectorUniqueID id, uint32_t* index) = 0;
  virtual unsigned IndexByRuntimeID(VelumoVectorRuntimeID id, uint32_t* index) = 0;
  virtual unsigned RuntimeIDByUniqueID(VelumoVectorUniqueID id, VelumoVectorRuntimeID* out) = 0;
  virtual unsigned UniqueIDByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorUniqueID* out) = 0;
  virtual unsigned PrevVectorByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorRuntimeID* out) = 0;
  virtual unsigned NextVectorByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorRuntimeID* out) = 0;
  virtual unsigned DeleteVectorByIndex(uint32_t index) = 0;
  virtual unsigned DeleteVectorByUniqueID(VelumoVectorUniqueID id) = 0;
  virtual unsigned DeleteVectorByRuntimeID(VelumoVectorRuntimeID id) = 0;
  // Releases the caller's reference on vector, then deletes its vector.
  virtual unsigned DeleteThisVector(IVelumoVector* vector) = 0;
  virtual unsigned Clear() = 0;
  virtual unsigned IndexOfVectorByCode(const char16_t* code, uint32_t* index) = 0;
  virtual unsigned UniqueIDOfVectorByCode(const char16_t* code, VelumoVectorUniqueID* id) = 0;
  virtual unsigned RuntimeIDOfVectorByCode(const char16_t* code, VelumoVectorRuntimeID* id) = 0;
  // code: at least 64 units.
  virtual unsigned NewVectorCode(uint32_t flags, const char16_t* prefix, char16_t* code) = 0;
  virtual unsigned GetFirstVectorIndexByKind(const VelumoVectorKind* kind, uint32_t* index) = 0;
  virtual unsigned GetNextVectorIndexByKind(const VelumoVectorKind* kind, uint32_t after,
                                            uint32_t* index) = 0;
  virtual unsigned GetFirstVectorRuntimeIDByKind(const VelumoVectorKind* kind,
                                                 VelumoVectorRuntimeID* id) = 0;
  virtual unsigned GetNextVectorRuntimeIDByKind(const VelumoVectorKind* kind,
                                                VelumoVectorRuntimeID after,
                                                VelumoVectorRuntimeID* id) = 0;
  virtual unsigned ExportToFile(const VelumoVectorsExportParms* parms) = 0;
  virtual unsigned MakeVectorCloneByIndex(uint32_t index, IVelumoVector** clone, int keepIdentity,
                                          uint32_t* newIndex) = 0;
  virtual unsigned MakeVectorCloneByUniqueID(VelumoVectorUniqueID id, IVelumoVector** clone,
                                             int keepIdentity, VelumoVectorUniqueID* newId) = 0;
  virtual unsigned MakeVectorCloneByRuntimeID(VelumoVectorRuntimeID id, IVelumoVector** clone,
                                              int keepIdentity, VelumoVectorRuntimeID* newId) = 0;
  virtual unsigned GetLayers(IVelumoLayers** layers) = 0;
  virtual unsigned EmptyALayer(uint32_t layer) = 0;
  virtual unsigned RemapLayerIndex(uint32_t from, uint32_t to) = 0;
  virtual unsigned RemapLayersAboveIndex(uint32_t from, uint32_t to) = 0;
  virtual unsigned GetVectorCountOnLayer(uint32_t layer, uint32_t* count) = 0;
  // The vectors of the kind, whatever their subtype; kept as they come and go.
  virtual unsigned GetVectorCountOfKind(uint32_t kind, uint32_t* count) = 0;
  virtual unsigned EnumVectors(VelumoEnumVectorsCB callback, void* user) = 0;
  virtual unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) = 0;
  virtual unsigned ExecCostEstimating(NewComputoResult* result) = 0;
};

class IVelumoVectorsImp : public virtual IVelumoVectors,
                          public virtual Fondix::IStdDataInterfaceImp {
 public:
  IVelumoVectorsImp();
  ~IVelumoVectorsImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoVectors*>(this);
  }

  unsigned GetCount(uint32_t* count) override;
  unsigned NewVector(const VelumoVectorKind* kind, IVelumoVector** vector,
                     VelumoVectorUniqueID* uniqueId, VelumoVectorRuntimeID* runtimeId) override;
  unsigned NewVectorEx(const VelumoVectorKind* kind, IVelumoVector** vector,
                       VelumoVectorUniqueID uniqueId, const char16_t* code,
                       VelumoVectorRuntimeID* runtimeId) override;
  unsigned MoveVectorToIndex(uint32_t from, uint32_t to) override;
  unsigned GetVectorByIndex(uint32_t index, IVelumoVector** vector) override;
  unsigned GetVectorByUniqueID(VelumoVectorUniqueID id, IVelumoVector** vector) override;
  unsigned GetVectorByRuntimeID(VelumoVectorRuntimeID id, IVelumoVector** vector) override;
  unsigned UniqueIDByIndex(uint32_t index, VelumoVectorUniqueID* id) override;
  unsigned RuntimeIDByIndex(uint32_t index, VelumoVectorRuntimeID* id) override;
  unsigned IndexByUniqueID(VelumoVectorUniqueID id, uint32_t* index) override;
  unsigned IndexByRuntimeID(VelumoVectorRuntimeID id, uint32_t* index) override;
  unsigned RuntimeIDByUniqueID(VelumoVectorUniqueID id, VelumoVectorRuntimeID* out) override;
  unsigned UniqueIDByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorUniqueID* out) override;
  unsigned PrevVectorByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorRuntimeID* out) override;
  unsigned NextVectorByRuntimeID(VelumoVectorRuntimeID id, VelumoVectorRuntimeID* out) override;
  unsigned DeleteVectorByIndex(uint32_t index) override;
  unsigned DeleteVectorByUniqueID(VelumoVectorUniqueID id) override;
  unsigned DeleteVectorByRuntimeID(VelumoVectorRuntimeID id) override;
  unsigned DeleteThisVector(IVelumoVector* vector) override;
  unsigned Clear() override;
  unsigned IndexOfVectorByCode(const char16_t* code, uint32_t* index) override;
  unsigned UniqueIDOfVectorByCode(const char16_t* code, VelumoVectorUniqueID* id) override;
  unsigned RuntimeIDOfVectorByCode(const char16_t* code, VelumoVectorRuntimeID* id) override;
  unsigned NewVectorCode(uint32_t flags, const char16_t* prefix, char16_t* code) override;
  unsigned GetFirstVectorIndexByKind(const VelumoVectorKind* kind, uint32_t* index) override;
  unsigned GetNextVectorIndexByKind(const VelumoVectorKind* kind, uint32_t after,
                                    uint32_t* index) override;
  unsigned GetFirstVectorRuntimeIDByKind(const VelumoVectorKind* kind,
                                         VelumoVectorRuntimeID* id) override;
  unsigned GetNextVectorRuntimeIDByKind(const VelumoVectorKind* kind, VelumoVectorRuntimeID after,
                                        VelumoVectorRuntimeID* id) override;
  unsigned ExportToFile(const VelumoVectorsExportParms* parms) override;
  unsigned MakeVectorCloneByIndex(uint32_t index, IVelumoVector** clone, int keepIdentity,
                                  uint32_t* newIndex) override;
  unsigned MakeVectorCloneByUniqueID(VelumoVectorUniqueID id, IVelumoVector** clone,
                                     int keepIdentity, VelumoVectorUniqueID* newId) override;
  unsigned MakeVectorCloneByRuntimeID(VelumoVectorRuntimeID id, IVelumoVector** clone,
                                      int keepIdentity, VelumoVectorRuntimeID* newId) override;
  unsigned GetLayers(IVelumoLayers** layers) override;
  unsigned EmptyALayer(uint32_t layer) override;
  unsigned RemapLayerIndex(uint32_t from, uint32_t to) override;
  unsigned RemapLayersAboveIndex(uint32_t from, uint32_t to) override;
  unsigned GetVectorCountOnLayer(uint32_t layer, uint32_t* count) override;
  unsigned GetVectorCountOfKind(uint32_t kind, uint32_t* count) override;
  unsigned EnumVectors(VelumoEnumVectorsCB callback, void* user) override;
  unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) override;
  unsigned ExecCostEstimating(NewComputoResult* result) override;

  // --- Class operations for the project file, the vector objects and tests.

  bool HasVectorsList() const { return hasList_; }
  unsigned NeedVectorsList() {
    hasList_ = true;
    return 0;
  }
  uint32_t GetNextUniqueID() const { return nextUniqueId_; }
  // Never lowers the counter below an ID a vector holds.
  void SetNextUniqueID(uint32_t next);
  // Room for `more` records to come, so that adopting them grows nothing.
  void ReserveRecords(uint32_t more);
  // A vector of the kind made apart from the set (any thread may make
  // one while the set itself is left alone), with the code it is to get
  // once added when the set then holds `count` vectors. 0, or 7 when
  // memory ran out.
  unsigned PrepareVector(const VelumoVectorKind& kind, uint32_t count,
                         TPreparedVector& prepared) const;
  // Adds a prepared vector last, as NewVectorEx would make it with no
  // unique ID and no code given: the next unique ID and a new code. The
  // prepared vector is then empty and *vector holds its reference.
  unsigned AddPreparedVector(TPreparedVector& prepared, IVelumoVector** vector,
                             VelumoVectorRuntimeID* runtimeId);
  // The same with the unique ID and code given, as NewVectorEx takes them
  // (no unique ID: the next one; no code: a new one).
  unsigned AddPreparedVector(TPreparedVector& prepared, VelumoVectorUniqueID uniqueId,
                             const char16_t* code, IVelumoVector** vector,
                             VelumoVectorRuntimeID* runtimeId);
  // Appends a record built elsewhere (the project-file reader), indexing
  // its unique ID and code and raising the counter past its unique ID.
  unsigned AdoptVectorRecord(std::unique_ptr<VLS_VELUMOVECTOR> record,
                             VelumoVectorRuntimeID* runtimeId);
  // The record of a live run-time ID, else null.
  VLS_VELUMOVECTOR* RecordByRuntimeID(VelumoVectorRuntimeID id) const;
  // The vector's interface as GetVectorByRuntimeID gives it, but only one
  // made already and without a reference: null, with `held` telling
  // whether the set holds the vector at all. Reads only, so it may run on
  // several threads while the set is left unchanged.
  IVelumoVector* PeekVector(VelumoVectorRuntimeID id, bool* held) const;
  VLS_VELUMOVECTOR* RecordByIndex(uint32_t index) const;
  // Gives the record its wrapper (shared while one lives), with one
  // reference for the caller.
  unsigned NeedVectorInterface(VLS_VELUMOVECTOR* record, IVelumoVector** out);
  // Removes the vectors whose parent is parentId (not parentId itself);
  // the set is not marked modified.
  unsigned DeleteChildVectors(VelumoVectorUniqueID parentId);
  IVelumoLayersImp* LayersImp() const { return layers_; }

  // Called by the vector objects so that the indexes follow the record.
  void ChangeRecordCode(VLS_VELUMOVECTOR* record, std::u16string_view code);
  void ChangeRecordUniqueID(VLS_VELUMOVECTOR* record, VelumoVectorUniqueID id);
  void ChangeRecordKind(VLS_VELUMOVECTOR* record, uint32_t kind);

 private:
  static constexpr uint32_t kNil = 0xFFFFFFFF;
  struct Slot {
    std::unique_ptr<VLS_VELUMOVECTOR> record;
    uint32_t generation = 1;
    uint32_t prev = kNil;
    uint32_t next = kNil;
  };

  static VelumoVectorRuntimeID MakeRuntimeID(uint32_t slot, uint32_t generation);
  // The slot of a live run-time ID, else kNil.
  uint32_t SlotOf(VelumoVectorRuntimeID id) const;
  uint32_t SlotAt(uint32_t index) const;
  // 0 and the slot of a live run-time ID; 10 for 0 or no list, 2 for a dead one.
  unsigned LiveSlot(VelumoVectorRuntimeID id, uint32_t* slot) const;
  VelumoVectorRuntimeID IdOf(uint32_t slot) const;
  unsigned NeighbourOf(VelumoVectorRuntimeID id, bool next, VelumoVectorRuntimeID* out) const;
  // 0 and the first slot with the code; 10 for a null code, 1 when none.
  unsigned FindByCode(const char16_t* code, uint32_t* slot) const;
  uint32_t PositionOf(uint32_t slot) const { return order_.IndexOf(slot); }
  // Takes a free slot for the record, links it last and indexes it.
  uint32_t LinkNew(std::unique_ptr<VLS_VELUMOVECTOR>&& record);
  void Unlink(uint32_t slot);
  void Relink(uint32_t slot, uint32_t beforeSlot);
  void IndexRecord(uint32_t slot);
  void UnindexRecord(uint32_t slot);
  static std::u16string_view CodeOfSlot(const void* self, uint32_t slot);
  void RaiseCounterPast(VelumoVectorUniqueID id);
  // The first slot, in order, of the ones given.
  uint32_t FirstInOrder(uint32_t first, std::span<const uint32_t> more) const;
  uint32_t SlotByCode(std::u16string_view code) const;
  uint32_t SlotByUniqueID(VelumoVectorUniqueID id) const;
  uint32_t FindKindFrom(const VelumoVectorKind& kind, uint32_t slot) const;
  // The count of a kind; kinds past the counted ones answer the whole count.
  uint32_t KindCount(uint32_t kind) const;
  void CountKind(uint32_t kind, int by);
  unsigned RemoveSlot(uint32_t slot);
  unsigned NewVectorImpl(const VelumoVectorKind* kind, IVelumoVector** vector, bool takeGivenId,
                         VelumoVectorUniqueID uniqueId, const char16_t* code,
                         VelumoVectorUniqueID* outUniqueId, VelumoVectorRuntimeID* runtimeId);
  unsigned CloneSlot(uint32_t source, IVelumoVector** clone, int keepIdentity, uint32_t* newSlot);
  void GenerateCode(VLS_VELUMOVECTOR& record);
  // The code NewVectorCode first tries at `count` vectors, as a text.
  static std::u16string FirstCodeAt(uint32_t count);
  void FreeAllRecords();

  uint32_t nextUniqueId_ = 1;
  bool hasList_ = false;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  uint32_t head_ = kNil;
  uint32_t tail_ = kNil;
  uint32_t count_ = 0;
  // Vectors by kind, so that a walk for a kind none has costs nothing.
  static constexpr uint32_t kCountedKinds = 32;
  std::array<uint32_t, kCountedKinds> kindCounts_{};
  Tabrex::CSlotSequence order_;  // the slots in order, with their positions
  UniqueIdIndex byUniqueId_;
  CodeIndex byCode_;
  IVelumoLayersImp* layers_;
};

}  // namespace VelumoLib
