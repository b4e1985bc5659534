/*
 * Keeps a project's vectors as records in reusable slots, in a fixed order, and hands out
 * reference-counted objects for them on demand. The order lives twice, in the prev/next links of
 * the slots and in order_, and both must change together. A record enters through LinkNew, gets
 * its unique ID and code, and is then entered in the ID and code indexes by IndexRecord;
 * RemoveSlot undoes this in reverse. Public calls turn an index, unique ID, run-time ID or code
 * into a slot first and work on that slot.
 */
#include "velumolib/project/vectors.h"

#include <algorithm>
#include <new>
#include <utility>

#include "velumolib/project/layers.h"
#include "velumolib/project/vector_text.h"
#include "velumolib/project/vector_wrapper_factory.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoLib {

using namespace VectorResult;

static_assert(sizeof(VelumoVectorRuntimeID) == 8, "run-time IDs hold a slot and a generation");

namespace {

// Packs four characters with the first in the lowest byte: 'A', 'B', 'C', 'D' give 0x44434241. The
// casts through uint8_t keep a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

bool IsLegendRectangle(const VelumoVectorKind& k) {
  return k.Kind == VVK_IMGINFOS && k.SubType == VVS_IMGINFOS_LEGEND;
}

}  // namespace

// A new set starts with one default layer. The modified mark is cleared after adding it, and the
// owner is set last. byCode_ receives this because it reads codes back through CodeOfSlot.
IVelumoVectorsImp::IVelumoVectorsImp()
    : byCode_(&CodeOfSlot, this), layers_(new IVelumoLayersImp(this)) {
  const VelumoLayerSettings layer = IVelumoLayersImp::DefaultLayer();
  layers_->AddLayer(&layer, nullptr);
  layers_->SetModified(0);
  layers_->SetOwner(this);
}

IVelumoVectorsImp::~IVelumoVectorsImp() {
  // Detaches the vector objects callers may still hold, so none of them keeps pointing at a freed
  // record.
  FreeAllRecords();
  // Callers may still hold the table: it outlives the set, detached.
  layers_->DetachVectors();
  layers_->SetOwner(nullptr);
  layers_->Release();
}

// On success the caller gets a reference of its own and must release it; other interface IDs go to
// the base class.
int IVelumoVectorsImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoVectors) {
    AddRef();
    *out = static_cast<IVelumoVectors*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

// --- Slots, order and indexes.

VelumoVectorRuntimeID IVelumoVectorsImp::MakeRuntimeID(uint32_t slot, uint32_t generation) {
  // The generation fills the upper 32 bits and slot + 1 the lower: slot 2 in generation 1 gives
  // 0x100000003. Adding 1 keeps the lower half non-zero, which lets SlotOf reject a zero there at
  // once.
  return (VelumoVectorRuntimeID{generation} << 32) | (VelumoVectorRuntimeID{slot} + 1);
}

// Returns kNil unless the ID names a record that is still held. The generation test catches old
// IDs: RemoveSlot raises the slot's generation, so an ID from before no longer matches even when
// the slot holds a new record.
uint32_t IVelumoVectorsImp::SlotOf(VelumoVectorRuntimeID id) const {
  const uint64_t low = id & 0xFFFFFFFFu;
  if (low == 0 || low > slots_.size()) return kNil;
  const uint32_t slot = static_cast<uint32_t>(low - 1);
  const Slot& s = slots_[slot];
  if (!s.record || s.generation != static_cast<uint32_t>(id >> 32)) return kNil;
  return slot;
}

uint32_t IVelumoVectorsImp::SlotAt(uint32_t index) const {
  return index < count_ ? order_.At(index) : kNil;
}

// Appends the record at the end of the list and gives it its run-time ID. It is not yet in the ID
// and code indexes: the caller sets those two values and then calls IndexRecord.
uint32_t IVelumoVectorsImp::LinkNew(std::unique_ptr<VLS_VELUMOVECTOR>&& record) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    // Growing comes before the record is moved. If it throws, the record is still with the caller,
    // which AddPreparedVector relies on.
    slots_.emplace_back();
    slot = static_cast<uint32_t>(slots_.size() - 1);
  }
  Slot& s = slots_[slot];
  s.record = std::move(record);
  s.record->RuntimeID = MakeRuntimeID(slot, s.generation);
  s.prev = tail_;
  s.next = kNil;
  if (tail_ != kNil)
    slots_[tail_].next = slot;
  else
    head_ = slot;
  tail_ = slot;
  order_.Append(slot);
  ++count_;
  CountKind(s.record->Kind.Kind, 1);
  return slot;
}

// Takes the slot out of the order only. The record, its index entries and its kind count stay,
// since Relink uses this for a mere move; removal has to deal with those separately.
void IVelumoVectorsImp::Unlink(uint32_t slot) {
  Slot& s = slots_[slot];
  order_.EraseSlot(slot);
  if (s.prev != kNil)
    slots_[s.prev].next = s.next;
  else
    head_ = s.next;
  if (s.next != kNil)
    slots_[s.next].prev = s.prev;
  else
    tail_ = s.prev;
  s.prev = s.next = kNil;
  --count_;
}

// Moves a slot to just before beforeSlot, or to the end for kNil. beforeSlot must be a different
// slot. Run-time ID and indexes need no update, as they refer to slots and not to positions.
void IVelumoVectorsImp::Relink(uint32_t slot, uint32_t beforeSlot) {
  Unlink(slot);
  Slot& s = slots_[slot];
  if (beforeSlot == kNil) {
    s.prev = tail_;
    if (tail_ != kNil)
      slots_[tail_].next = slot;
    else
      head_ = slot;
    tail_ = slot;
  } else {
    Slot& b = slots_[beforeSlot];
    s.prev = b.prev;
    s.next = beforeSlot;
    if (b.prev != kNil)
      slots_[b.prev].next = slot;
    else
      head_ = slot;
    b.prev = slot;
  }
  ++count_;
  // The position is looked up after Unlink has taken the slot out, so it already allows for the
  // gap the moved slot left.
  order_.Insert(beforeSlot == kNil ? order_.Size() : order_.IndexOf(beforeSlot), slot);
}

// Called by byCode_ to read the code of a slot it holds. A record's code must therefore not change
// while it is indexed; ChangeRecordCode takes it out first.
std::u16string_view IVelumoVectorsImp::CodeOfSlot(const void* self, uint32_t slot) {
  return static_cast<const IVelumoVectorsImp*>(self)->slots_[slot].record->Code;
}

void IVelumoVectorsImp::IndexRecord(uint32_t slot) {
  const VLS_VELUMOVECTOR& r = *slots_[slot].record;
  byUniqueId_.Add(r.UniqueID, slot);
  byCode_.Add(r.Code, slot);
}

// Reads the ID and code from the record, so it has to run before either changes and before the
// record is freed.
void IVelumoVectorsImp::UnindexRecord(uint32_t slot) {
  const VLS_VELUMOVECTOR& r = *slots_[slot].record;
  byUniqueId_.Remove(r.UniqueID, slot);
  byCode_.Remove(r.Code, slot);
}

// Keeps the counter above the IDs in use: with the counter at 5, ID 9 raises it to 10 and ID 3
// leaves it at 5. The "no vector" value is ignored.
void IVelumoVectorsImp::RaiseCounterPast(VelumoVectorUniqueID id) {
  if (id != kNoVectorUniqueID && id >= nextUniqueId_) nextUniqueId_ = id + 1;
}

// Unique IDs and codes may occur more than once. The vector earliest in the order wins: of slot 4
// at position 9 and slot 7 at position 2, slot 7 is returned.
uint32_t IVelumoVectorsImp::FirstInOrder(uint32_t first, std::span<const uint32_t> more) const {
  if (more.empty()) return first;
  uint32_t best = first;
  for (uint32_t s : more)
    if (PositionOf(s) < PositionOf(best)) best = s;
  return best;
}

uint32_t IVelumoVectorsImp::SlotByCode(std::u16string_view code) const {
  const CodeIndex::Group group = byCode_.Find(code);
  return group.first == CodeIndex::kNone ? kNil : FirstInOrder(group.first, group.more);
}

uint32_t IVelumoVectorsImp::SlotByUniqueID(VelumoVectorUniqueID id) const {
  const UniqueIdIndex::Group group = byUniqueId_.Find(id);
  return group.first == UniqueIdIndex::kNone ? kNil : FirstInOrder(group.first, group.more);
}

VLS_VELUMOVECTOR* IVelumoVectorsImp::RecordByRuntimeID(VelumoVectorRuntimeID id) const {
  uint32_t slot = SlotOf(id);
  return slot == kNil ? nullptr : slots_[slot].record.get();
}

VLS_VELUMOVECTOR* IVelumoVectorsImp::RecordByIndex(uint32_t index) const {
  uint32_t slot = SlotAt(index);
  return slot == kNil ? nullptr : slots_[slot].record.get();
}

// Frees one record and its slot. The steps depend on each other: the indexes and the kind count
// need the record's data, and the vector object must be detached before the record goes. Setting
// the modified mark is left to the caller.
unsigned IVelumoVectorsImp::RemoveSlot(uint32_t slot) {
  Slot& s = slots_[slot];
  UnindexRecord(slot);
  Unlink(slot);
  CountKind(s.record->Kind.Kind, -1);
  if (IVelumoVectorImp* wrapper = s.record->Wrapper) wrapper->Detach();
  s.record.reset();
  // A new generation makes run-time IDs given out for the old record invalid. On wrap-around 0 is
  // skipped.
  if (++s.generation == 0) s.generation = 1;
  freeSlots_.push_back(slot);
  return kOk;
}

// Empties the set in one sweep instead of slot by slot. The slots stay allocated with raised
// generations, so run-time IDs from before remain dead after new vectors move in.
void IVelumoVectorsImp::FreeAllRecords() {
  for (Slot& s : slots_) {
    if (!s.record) continue;
    if (IVelumoVectorImp* wrapper = s.record->Wrapper) wrapper->Detach();
    s.record.reset();
    if (++s.generation == 0) s.generation = 1;
  }
  freeSlots_.clear();
  // LinkNew takes free slots from the back, so they are pushed in descending order: with three
  // slots the list is 2, 1, 0 and slot 0 is used first.
  for (uint32_t i = static_cast<uint32_t>(slots_.size()); i-- > 0;) freeSlots_.push_back(i);
  head_ = tail_ = kNil;
  count_ = 0;
  kindCounts_.fill(0);
  order_.Clear();
  byUniqueId_.Clear();
  byCode_.Clear();
}

// Gives out the one object attached to a record, creating it on first need. The caller owns one
// reference in out and must release it; with a null out the reference is dropped again here.
unsigned IVelumoVectorsImp::NeedVectorInterface(VLS_VELUMOVECTOR* record, IVelumoVector** out) {
  if (!record) return kBadArg;
  if (record->Wrapper) {
    record->Wrapper->AddRef();
  } else {
    try {
      // Creation attaches the object to the record, so record->Wrapper is set below, and starts it
      // with the one reference that goes to the caller.
      IVelumoVectorImp* wrapper = CreateVectorWrapper(this, record);
      wrapper->SetOwner(this);
    } catch (const std::bad_alloc&) {
      if (out) *out = nullptr;
      return kCreateFailed;
    }
  }
  if (out)
    *out = record->Wrapper;
  else
    record->Wrapper->Release();
  return kOk;
}

// Cuts the code to the field width and keeps CodeKey in step with it. Records not held by the set
// are changed too, but have no index entry to move.
void IVelumoVectorsImp::ChangeRecordCode(VLS_VELUMOVECTOR* record, std::u16string_view code) {
  std::u16string cut = CutToWidth(code, kVectorCodeChars);
  // A code the same but for case stays where it is indexed.
  const uint32_t slot = SlotOf(record->RuntimeID);
  const bool reindex = slot != kNil && !Lintra::SameFolding(record->Code, cut);
  // Must happen while the record still has its old code, because the index looks codes up in the
  // records themselves.
  if (reindex) byCode_.Remove(record->Code, slot);
  record->Code = std::move(cut);
  record->CodeKey = CalcVectorCodeKey(record->Code);
  if (reindex) byCode_.Add(record->Code, slot);
}

// Moves the record to its new ID in the index, removing it under the old one first. The ID is not
// checked for duplicates. The counter is raised even for a record the set does not hold.
void IVelumoVectorsImp::ChangeRecordUniqueID(VLS_VELUMOVECTOR* record, VelumoVectorUniqueID id) {
  const uint32_t slot = SlotOf(record->RuntimeID);
  if (slot != kNil) byUniqueId_.Remove(record->UniqueID, slot);
  record->UniqueID = id;
  if (slot != kNil) byUniqueId_.Add(id, slot);
  RaiseCounterPast(id);
}

// Change a held record's kind only through here: the kind counts are used to skip searches, and a
// wrong zero would hide vectors.
void IVelumoVectorsImp::ChangeRecordKind(VLS_VELUMOVECTOR* record, uint32_t kind) {
  const bool held = SlotOf(record->RuntimeID) != kNil;
  if (held) CountKind(record->Kind.Kind, -1);
  record->Kind.Kind = kind;
  if (held) CountKind(kind, 1);
}

// The counter cannot end up at or below an ID in use: asking for 3 while IDs 1 and 7 are held
// gives 8.
void IVelumoVectorsImp::SetNextUniqueID(uint32_t next) {
  nextUniqueId_ = next;
  byUniqueId_.ForEachId([this](VelumoVectorUniqueID id) { RaiseCounterPast(id); });
}

// Expects the record to be linked already but not yet indexed. Flag 1 tells NewVectorCode that the
// count includes it, so the third vector tries number 3 first.
void IVelumoVectorsImp::GenerateCode(VLS_VELUMOVECTOR& record) {
  char16_t code[kVectorCodeChars] = {};
  NewVectorCode(1, u"V", code);
  record.Code = code;
  record.CodeKey = CalcVectorCodeKey(record.Code);
}

// The code GenerateCode tries first when the set holds count vectors. One of kVectorCodeChars
// characters or more comes back empty, which AddPreparedVector takes as no prepared code.
std::u16string IVelumoVectorsImp::FirstCodeAt(uint32_t count) {
  std::u16string code = Lintra::FormatCode(u"V", long{count});
  if (code.size() >= kVectorCodeChars) code.clear();
  return code;
}

// Counts from the records held and not from the slots, as free slots are reused: with 100 slots,
// 40 of them free, 30 more records need room for only 90 and slots_ does not grow.
void IVelumoVectorsImp::ReserveRecords(uint32_t more) {
  const size_t records = size_t{count_} + more;
  if (records > slots_.capacity()) {
    slots_.reserve(records);
    // The room the new records' slots take, its pages zeroed on all cores.
    TouchPagesOnAllCores(slots_.data() + slots_.size(),
                         (slots_.capacity() - slots_.size()) * sizeof(Slot));
  }
  byUniqueId_.Reserve(records);
  byCode_.Reserve(records);
}

// Takes over a finished record with the unique ID and code it brings, without checking either for
// duplicates; the code is only cut to the field width. The modified mark is not set here.
unsigned IVelumoVectorsImp::AdoptVectorRecord(std::unique_ptr<VLS_VELUMOVECTOR> record,
                                              VelumoVectorRuntimeID* runtimeId) {
  if (runtimeId) *runtimeId = kNoVectorRuntimeID;
  if (!record) return kBadArg;
  NeedVectorsList();
  // The object is made later, when NeedVectorInterface is first asked for it.
  record->Wrapper = nullptr;
  record->Code = CutToWidth(record->Code, kVectorCodeChars);
  record->CodeKey = CalcVectorCodeKey(record->Code);
  RaiseCounterPast(record->UniqueID);
  const uint32_t slot = LinkNew(std::move(record));
  IndexRecord(slot);
  // Read from the slot, because record itself was moved from above.
  if (runtimeId) *runtimeId = slots_[slot].record->RuntimeID;
  return kOk;
}

// --- Count, creation, order.

unsigned IVelumoVectorsImp::GetCount(uint32_t* count) {
  if (!count) return kBadArg;
  *count = count_;
  return kOk;
}

// Common part of NewVector and NewVectorEx. The outputs are cleared before the arguments are
// checked, so on failure they hold "none" values. An empty or null code means a generated one.
unsigned IVelumoVectorsImp::NewVectorImpl(const VelumoVectorKind* kind, IVelumoVector** vector,
                                          bool takeGivenId, VelumoVectorUniqueID uniqueId,
                                          const char16_t* code, VelumoVectorUniqueID* outUniqueId,
                                          VelumoVectorRuntimeID* runtimeId) {
  if (vector) *vector = nullptr;
  if (outUniqueId) *outUniqueId = kNoVectorUniqueID;
  if (runtimeId) *runtimeId = kNoVectorRuntimeID;
  if (!vector || !kind) return kBadArg;
  // A given ID equal to the "no vector" value counts as not given, and the counter supplies one.
  const bool useGivenId = takeGivenId && uniqueId != kNoVectorUniqueID;
  // The counter cannot give out the "no vector" value.
  if (!useGivenId && nextUniqueId_ == kNoVectorUniqueID) return kNoData;

  uint32_t slot = kNil;
  try {
    auto record = std::make_unique<VLS_VELUMOVECTOR>(*kind);
    NeedVectorsList();
    // Linked before ID and code are set: GenerateCode needs the new vector in the count, and a set
    // slot tells the handler below that there is something to undo.
    slot = LinkNew(std::move(record));
    VLS_VELUMOVECTOR& r = *slots_[slot].record;
    r.UniqueID = useGivenId ? uniqueId : nextUniqueId_++;
    // Matters for a given ID; one from the counter is already behind it.
    RaiseCounterPast(r.UniqueID);
    if (code && code[0]) {
      r.Code = CutToWidth(code, kVectorCodeChars);
      r.CodeKey = CalcVectorCodeKey(r.Code);
    } else {
      GenerateCode(r);
    }
    IndexRecord(slot);
  } catch (const std::bad_alloc&) {
    if (slot != kNil) {
      // Once slot is set the ID has been taken from the counter, so it can be handed back.
      if (!useGivenId) --nextUniqueId_;
      RemoveSlot(slot);
    }
    return kCreateFailed;
  }
  // Records are allocated one by one, so this pointer stays valid even if slots_ grows.
  VLS_VELUMOVECTOR* r = slots_[slot].record.get();
  unsigned res = NeedVectorInterface(r, vector);
  if (res != kOk) {
    // Takes the ID back only if it was the last one given out: with ID 12 the counter must still
    // be at 13.
    if (!useGivenId && nextUniqueId_ == r->UniqueID + 1) --nextUniqueId_;
    RemoveSlot(slot);
    return res;
  }
  if (outUniqueId) *outUniqueId = r->UniqueID;
  if (runtimeId) *runtimeId = r->RuntimeID;
  SetModified(1);
  return kOk;
}

// --- Prepared vectors.

TPreparedVector::TPreparedVector(TPreparedVector&& other) noexcept
    : record_(std::move(other.record_)),
      wrapper_(std::exchange(other.wrapper_, nullptr)),
      code_(std::move(other.code_)),
      codeKey_(other.codeKey_),
      codeCount_(other.codeCount_) {}

// The old content is released first, hence the self-assignment test. Clearing the other's wrapper_
// leaves exactly one owner of the reference.
TPreparedVector& TPreparedVector::operator=(TPreparedVector&& other) noexcept {
  if (this != &other) {
    Reset();
    record_ = std::move(other.record_);
    wrapper_ = std::exchange(other.wrapper_, nullptr);
    code_ = std::move(other.code_);
    codeKey_ = other.codeKey_;
    codeCount_ = other.codeCount_;
  }
  return *this;
}

TPreparedVector::~TPreparedVector() {
  Reset();
}

void TPreparedVector::Reset() noexcept {
  // A reference the caller still holds then reads a detached vector.
  if (wrapper_) {
    wrapper_->Detach();
    std::exchange(wrapper_, nullptr)->Release();
  }
  // Freed last, after the object reading it has been detached.
  record_.reset();
}

// Lends the object without adding a reference. It is null before PrepareVector succeeds and again
// once the vector has been added.
IVelumoVector* TPreparedVector::Vector() const {
  return wrapper_;
}

// Does the costly part of adding a vector, writing only to prepared; AddPreparedVector then links
// it in. count is the number of vectors expected with this one included, so 5 for a set that holds
// 4. Anything prepared earlier is dropped first.
unsigned IVelumoVectorsImp::PrepareVector(const VelumoVectorKind& kind, uint32_t count,
                                          TPreparedVector& prepared) const {
  prepared.Reset();
  try {
    prepared.record_ = std::make_unique<VLS_VELUMOVECTOR>(kind);
    // No owner yet: its changes mark only itself until it is added.
    prepared.wrapper_ =
        CreateVectorWrapper(const_cast<IVelumoVectorsImp*>(this), prepared.record_.get());
    prepared.code_ = FirstCodeAt(count);
  } catch (const std::bad_alloc&) {
    prepared.Reset();
    return kCreateFailed;
  }
  prepared.codeKey_ = CalcVectorCodeKey(prepared.code_);
  prepared.codeCount_ = count;
  return kOk;
}

unsigned IVelumoVectorsImp::AddPreparedVector(TPreparedVector& prepared, IVelumoVector** vector,
                                              VelumoVectorRuntimeID* runtimeId) {
  return AddPreparedVector(prepared, kNoVectorUniqueID, nullptr, vector, runtimeId);
}

// On success the set owns the record, and the reference held by prepared passes to the caller in
// vector without a further AddRef. After kBadArg or kNoData prepared is unchanged.
unsigned IVelumoVectorsImp::AddPreparedVector(TPreparedVector& prepared,
                                              VelumoVectorUniqueID uniqueId, const char16_t* code,
                                              IVelumoVector** vector,
                                              VelumoVectorRuntimeID* runtimeId) {
  if (vector) *vector = nullptr;
  if (runtimeId) *runtimeId = kNoVectorRuntimeID;
  if (!vector || !prepared.record_ || !prepared.wrapper_) return kBadArg;
  const bool givenId = uniqueId != kNoVectorUniqueID;
  if (!givenId && nextUniqueId_ == kNoVectorUniqueID) return kNoData;
  uint32_t slot = kNil;
  try {
    NeedVectorsList();
    slot = LinkNew(std::move(prepared.record_));
    VLS_VELUMOVECTOR& r = *slots_[slot].record;
    r.UniqueID = givenId ? uniqueId : nextUniqueId_++;
    RaiseCounterPast(r.UniqueID);
    // A given code goes first. The prepared one is used only if the count came out as foreseen and
    // nobody has the code: prepared for 5 but linked as the sixth vector, the record gets a
    // generated code instead.
    if (code && code[0]) {
      r.Code = CutToWidth(code, kVectorCodeChars);
      r.CodeKey = CalcVectorCodeKey(r.Code);
    } else if (!prepared.code_.empty() && prepared.codeCount_ == count_ &&
               SlotByCode(prepared.code_) == kNil) {
      // The code made beforehand is the one NewVectorCode tries first.
      r.Code = std::move(prepared.code_);
      r.CodeKey = prepared.codeKey_;
    } else {
      GenerateCode(r);
    }
    IndexRecord(slot);
  } catch (const std::bad_alloc&) {
    if (slot == kNil && !prepared.record_) {
      // The set kept the record half linked: the vector stays with it.
      prepared.wrapper_ = nullptr;
    } else if (slot != kNil) {
      if (!givenId) --nextUniqueId_;
      // The record goes back to the prepared vector, whole.
      Slot& s = slots_[slot];
      UnindexRecord(slot);
      Unlink(slot);
      CountKind(s.record->Kind.Kind, -1);
      s.record->RuntimeID = kNoVectorRuntimeID;
      // Only ownership moves; the record keeps its address, so the prepared object still points to
      // the right one.
      prepared.record_ = std::move(s.record);
      if (++s.generation == 0) s.generation = 1;
      freeSlots_.push_back(slot);
    }
    return kCreateFailed;
  }
  IVelumoVectorImp* wrapper = std::exchange(prepared.wrapper_, nullptr);
  // From here on changes to the vector also reach the set.
  wrapper->SetOwner(this);
  *vector = wrapper;
  if (runtimeId) *runtimeId = slots_[slot].record->RuntimeID;
  SetModified(1);
  return kOk;
}

unsigned IVelumoVectorsImp::NewVector(const VelumoVectorKind* kind, IVelumoVector** vector,
                                      VelumoVectorUniqueID* uniqueId,
                                      VelumoVectorRuntimeID* runtimeId) {
  return NewVectorImpl(kind, vector, false, kNoVectorUniqueID, nullptr, uniqueId, runtimeId);
}

unsigned IVelumoVectorsImp::NewVectorEx(const VelumoVectorKind* kind, IVelumoVector** vector,
                                        VelumoVectorUniqueID uniqueId, const char16_t* code,
                                        VelumoVectorRuntimeID* runtimeId) {
  return NewVectorImpl(kind, vector, true, uniqueId, code, nullptr, runtimeId);
}

// The vector ends up at index to, or last if to is past the end. In A B C D, moving 0 to 2 gives B
// C A D, and moving 3 to 1 gives A D B C. A move that changes nothing does not set the modified
// mark.
unsigned IVelumoVectorsImp::MoveVectorToIndex(uint32_t from, uint32_t to) {
  if (from >= count_) return kBadArg;
  const uint32_t slot = SlotAt(from);
  if (to >= count_) {
    if (slot == tail_) return kOk;
    Relink(slot, kNil);
  } else {
    if (to == from) return kOk;
    // Before the vector now at to, or after it when moving down the list.
    const uint32_t target = SlotAt(to);
    // If the target is the last vector its next is kNil, which Relink takes as the end of the
    // list.
    Relink(slot, to < from ? target : slots_[target].next);
  }
  SetModified(1);
  return kOk;
}

// --- Look-ups.

unsigned IVelumoVectorsImp::GetVectorByIndex(uint32_t index, IVelumoVector** vector) {
  if (!vector) return kBadArg;
  *vector = nullptr;
  const uint32_t slot = SlotAt(index);
  if (slot == kNil) return kBadArg;
  return NeedVectorInterface(slots_[slot].record.get(), vector);
}

// With a repeated ID the first vector in the order is returned. An unknown unique ID is kBadArg,
// whereas GetVectorByRuntimeID answers kNoData for a vector that is gone.
unsigned IVelumoVectorsImp::GetVectorByUniqueID(VelumoVectorUniqueID id, IVelumoVector** vector) {
  if (!vector) return kBadArg;
  *vector = nullptr;
  VelumoVectorRuntimeID rid = kNoVectorRuntimeID;
  unsigned r = RuntimeIDByUniqueID(id, &rid);
  if (r != kOk) return r;
  return GetVectorByRuntimeID(rid, vector);
}

unsigned IVelumoVectorsImp::GetVectorByRuntimeID(VelumoVectorRuntimeID id, IVelumoVector** vector) {
  if (!vector) return kBadArg;
  *vector = nullptr;
  if (id == kNoVectorRuntimeID || !hasList_) return kBadArg;
  VLS_VELUMOVECTOR* record = RecordByRuntimeID(id);
  if (!record) return kNoData;
  return NeedVectorInterface(record, vector);
}

// Neither creates an object nor adds a reference. A null result with held true means the vector
// exists but has no object yet. held must not be null.
IVelumoVector* IVelumoVectorsImp::PeekVector(VelumoVectorRuntimeID id, bool* held) const {
  const VLS_VELUMOVECTOR* record =
      id == kNoVectorRuntimeID || !hasList_ ? nullptr : RecordByRuntimeID(id);
  *held = record != nullptr;
  return record ? record->Wrapper : nullptr;
}

unsigned IVelumoVectorsImp::UniqueIDByIndex(uint32_t index, VelumoVectorUniqueID* id) {
  if (!id) return kBadArg;
  VLS_VELUMOVECTOR* r = RecordByIndex(index);
  *id = r ? r->UniqueID : kNoVectorUniqueID;
  return r ? kOk : kBadArg;
}

unsigned IVelumoVectorsImp::RuntimeIDByIndex(uint32_t index, VelumoVectorRuntimeID* id) {
  if (!id) return kBadArg;
  VLS_VELUMOVECTOR* r = RecordByIndex(index);
  *id = r ? r->RuntimeID : kNoVectorRuntimeID;
  return r ? kOk : kBadArg;
}

// An unknown ID is no error here: the result is kOk with kNoIndex, so callers must test the index
// as well.
unsigned IVelumoVectorsImp::IndexByUniqueID(VelumoVectorUniqueID id, uint32_t* index) {
  if (!index) return kBadArg;
  *index = kNoIndex;
  if (!hasList_) return kBadArg;
  const uint32_t slot = SlotByUniqueID(id);
  if (slot != kNil) {
    *index = PositionOf(slot);
  }
  return kOk;
}

// Shared check of the calls taking a run-time ID: kBadArg for no ID or no list, kNoData for an ID
// whose vector is gone. slot is written in every case.
unsigned IVelumoVectorsImp::LiveSlot(VelumoVectorRuntimeID id, uint32_t* slot) const {
  *slot = kNil;
  if (!hasList_ || id == kNoVectorRuntimeID) return kBadArg;
  *slot = SlotOf(id);
  return *slot == kNil ? kNoData : kOk;
}

VelumoVectorRuntimeID IVelumoVectorsImp::IdOf(uint32_t slot) const {
  return slot == kNil ? kNoVectorRuntimeID : slots_[slot].record->RuntimeID;
}

unsigned IVelumoVectorsImp::IndexByRuntimeID(VelumoVectorRuntimeID id, uint32_t* index) {
  if (!index) return kBadArg;
  *index = kNoIndex;
  uint32_t slot;
  if (unsigned r = LiveSlot(id, &slot); r != kOk) return r;
  *index = PositionOf(slot);
  return kOk;
}

unsigned IVelumoVectorsImp::RuntimeIDByUniqueID(VelumoVectorUniqueID id,
                                                VelumoVectorRuntimeID* out) {
  if (!out) return kBadArg;
  *out = kNoVectorRuntimeID;
  if (!hasList_) return kBadArg;
  const uint32_t slot = SlotByUniqueID(id);
  if (slot == kNil) return kBadArg;  // as the node at index 0xFFFFFFFF
  *out = slots_[slot].record->RuntimeID;
  return kOk;
}

unsigned IVelumoVectorsImp::UniqueIDByRuntimeID(VelumoVectorRuntimeID id,
                                                VelumoVectorUniqueID* out) {
  if (!out) return kBadArg;
  *out = kNoVectorUniqueID;
  uint32_t slot;
  if (unsigned r = LiveSlot(id, &slot); r != kOk) return r;
  *out = slots_[slot].record->UniqueID;
  return kOk;
}

// At either end of the list the result is kOk with kNoVectorRuntimeID, so a walk ends on the ID
// and not on the return code.
unsigned IVelumoVectorsImp::NeighbourOf(VelumoVectorRuntimeID id, bool next,
                                        VelumoVectorRuntimeID* out) const {
  if (!out) return kBadArg;
  *out = kNoVectorRuntimeID;
  uint32_t slot;
  if (unsigned r = LiveSlot(id, &slot); r != kOk) return r;
  *out = IdOf(next ? slots_[slot].next : slots_[slot].prev);
  return kOk;
}

unsigned IVelumoVectorsImp::PrevVectorByRuntimeID(VelumoVectorRuntimeID id,
                                                  VelumoVectorRuntimeID* out) {
  return NeighbourOf(id, false, out);
}

unsigned IVelumoVectorsImp::NextVectorByRuntimeID(VelumoVectorRuntimeID id,
                                                  VelumoVectorRuntimeID* out) {
  return NeighbourOf(id, true, out);
}

// --- Deletion.

unsigned IVelumoVectorsImp::DeleteVectorByIndex(uint32_t index) {
  if (!hasList_) return kBadArg;
  const uint32_t slot = SlotAt(index);
  if (slot == kNil) return kBadArg;
  // Goes through the run-time ID call so that the rule for main polygons applies here too.
  return DeleteVectorByRuntimeID(slots_[slot].record->RuntimeID);
}

// With a repeated ID this picks the first vector in the order.
unsigned IVelumoVectorsImp::DeleteVectorByUniqueID(VelumoVectorUniqueID id) {
  if (!hasList_) return kBadArg;
  const uint32_t slot = SlotByUniqueID(id);
  if (slot == kNil) return kBadArg;
  return DeleteVectorByRuntimeID(slots_[slot].record->RuntimeID);
}

unsigned IVelumoVectorsImp::DeleteVectorByRuntimeID(VelumoVectorRuntimeID id) {
  uint32_t slot;
  if (unsigned r = LiveSlot(id, &slot); r != kOk) return r;
  if (!IsMainPolygon(slots_[slot].record->Kind)) {
    RemoveSlot(slot);
    SetModified(1);
    return kOk;
  }
  // The main polygon takes every main polygon and legend rectangle with it.
  SetModified(1);
  for (uint32_t s = head_; s != kNil;) {
    // Taken before the removal, which clears the slot's links.
    const uint32_t next = slots_[s].next;
    const VelumoVectorKind& k = slots_[s].record->Kind;
    if (IsMainPolygon(k) || IsLegendRectangle(k)) RemoveSlot(s);
    s = next;
  }
  return kOk;
}

// On success the caller's reference is used up and the pointer must not be used again. If the
// vector is rejected, the caller keeps its reference.
unsigned IVelumoVectorsImp::DeleteThisVector(IVelumoVector* vector) {
  if (!vector) return kBadArg;
  VelumoVectorRuntimeID id = kNoVectorRuntimeID;
  unsigned r = vector->GetRuntimeID(&id);
  if (r != kOk) return r;
  // Only a vector of this set, through the object attached to it.
  VLS_VELUMOVECTOR* record = RecordByRuntimeID(id);
  if (!record || static_cast<IVelumoVector*>(record->Wrapper) != vector) return kBadArg;
  // The ID was read beforehand, so the object is not touched after this release.
  vector->Release();
  return DeleteVectorByRuntimeID(id);
}

// Removes direct children only; their own children stay. The second test in the loop spares a
// vector that names itself as its parent.
unsigned IVelumoVectorsImp::DeleteChildVectors(VelumoVectorUniqueID parentId) {
  if (!hasList_) return kBadArg;
  for (uint32_t s = head_; s != kNil;) {
    const uint32_t next = slots_[s].next;
    const VLS_VELUMOVECTOR& r = *slots_[s].record;
    if (r.ParentUniqueID == parentId && r.UniqueID != parentId) RemoveSlot(s);
    s = next;
  }
  return kOk;
}

unsigned IVelumoVectorsImp::Clear() {
  // Clearing an empty set is not a change, so the modified mark stays as it was.
  if (count_ == 0) return kOk;
  FreeAllRecords();
  SetModified(1);
  return kOk;
}

// --- Codes.

unsigned IVelumoVectorsImp::FindByCode(const char16_t* code, uint32_t* slot) const {
  *slot = kNil;
  if (!code) return kBadArg;
  // A code that is not found gives kFalse and not an error; kBadArg is kept for a null code.
  if (!hasList_) return kFalse;
  *slot = SlotByCode(code);
  return *slot == kNil ? kFalse : kOk;
}

// index may be null, in which case the call only tells whether the code exists.
unsigned IVelumoVectorsImp::IndexOfVectorByCode(const char16_t* code, uint32_t* index) {
  if (index) *index = kNoIndex;
  uint32_t slot;
  if (unsigned r = FindByCode(code, &slot); r != kOk) return r;
  if (index) {
    *index = PositionOf(slot);
  }
  return kOk;
}

unsigned IVelumoVectorsImp::UniqueIDOfVectorByCode(const char16_t* code, VelumoVectorUniqueID* id) {
  if (!id) return kBadArg;
  *id = kNoVectorUniqueID;
  uint32_t slot;
  if (unsigned r = FindByCode(code, &slot); r != kOk) return r;
  *id = slots_[slot].record->UniqueID;
  return kOk;
}

unsigned IVelumoVectorsImp::RuntimeIDOfVectorByCode(const char16_t* code,
                                                    VelumoVectorRuntimeID* id) {
  if (!id) return kBadArg;
  uint32_t slot;
  // FindByCode sets slot on failure too, so IdOf below yields the "no vector" ID without a branch
  // of its own.
  const unsigned r = FindByCode(code, &slot);
  *id = IdOf(slot);
  return r;
}

// Finds an unused code made of prefix and number. Bit 0 of flags says that the vector to be named
// is already counted: with 5 vectors the search starts at 5 with the bit and at 6 without. code
// must have room for kVectorCodeChars characters.
unsigned IVelumoVectorsImp::NewVectorCode(uint32_t flags, const char16_t* prefix, char16_t* code) {
  if (!code) return kBadArg;
  const std::u16string_view pre = prefix ? std::u16string_view(prefix) : std::u16string_view();
  if (!hasList_) return Lintra::FormatCode(code, kVectorCodeChars, pre, 1) ? kOk : kBadArg;
  // Counting down from the count finds a free number among count + 1 candidates.
  long n = static_cast<long>(count_) + ((flags & 1) ? 0 : 1);
  for (uint32_t tries = 0; tries <= count_; ++tries, --n) {
    // A prefix that leaves no room for the number gives no code.
    if (!Lintra::FormatCode(code, kVectorCodeChars, pre, n)) return kBadArg;
    if (SlotByCode(Lintra::FieldText(code, kVectorCodeChars)) == kNil) return kOk;
  }
  // No candidate was free, so the last one tried is wiped and cannot be taken for a result.
  code[0] = 0;
  return kNoData;
}

// --- Kinds.

uint32_t IVelumoVectorsImp::KindCount(uint32_t kind) const {
  // Kinds without a counter of their own return the total, an upper bound. A zero is thus reliable
  // for skipping a search, but another value does not prove that the kind is present.
  return kind < kCountedKinds ? kindCounts_[kind] : count_;
}

void IVelumoVectorsImp::CountKind(uint32_t kind, int by) {
  if (kind < kCountedKinds) kindCounts_[kind] += by;
}

// The search includes the given slot, so callers looking for the next match pass the slot after
// the current one.
uint32_t IVelumoVectorsImp::FindKindFrom(const VelumoVectorKind& kind, uint32_t slot) const {
  if (KindCount(kind.Kind) == 0) return kNil;
  for (; slot != kNil; slot = slots_[slot].next)
    if (SameKind(slots_[slot].record->Kind, kind)) return slot;
  return kNil;
}

unsigned IVelumoVectorsImp::GetFirstVectorIndexByKind(const VelumoVectorKind* kind,
                                                      uint32_t* index) {
  if (!kind || !index) return kBadArg;
  return GetNextVectorIndexByKind(kind, kNoIndex, index);
}

unsigned IVelumoVectorsImp::GetNextVectorIndexByKind(const VelumoVectorKind* kind, uint32_t after,
                                                     uint32_t* index) {
  if (!kind || !index) return kBadArg;
  *index = kNoIndex;
  const uint32_t start = after + 1;  // kNoIndex + 1 = 0: from the first
  if (start >= count_ || KindCount(kind->Kind) == 0) return kNoData;
  uint32_t i = start;
  // Returning false from the lambda stops the walk; i follows the position, as the walk itself
  // passes only slots.
  order_.ForEachFrom(start, [&](uint32_t slot) {
    if (SameKind(slots_[slot].record->Kind, *kind)) {
      *index = i;
      return false;
    }
    ++i;
    return true;
  });
  return *index == kNoIndex ? kNoData : kOk;
}

unsigned IVelumoVectorsImp::GetFirstVectorRuntimeIDByKind(const VelumoVectorKind* kind,
                                                          VelumoVectorRuntimeID* id) {
  if (!kind || !id) return kBadArg;
  *id = IdOf(FindKindFrom(*kind, head_));
  return *id ? kOk : kNoData;
}

// The search goes on behind the vector given in after, which must still be held; a dead ID gives
// kNoData, like the end of the list.
unsigned IVelumoVectorsImp::GetNextVectorRuntimeIDByKind(const VelumoVectorKind* kind,
                                                         VelumoVectorRuntimeID after,
                                                         VelumoVectorRuntimeID* id) {
  if (!kind || !id) return kBadArg;
  *id = kNoVectorRuntimeID;
  const uint32_t from = SlotOf(after);
  if (from == kNil) return kNoData;
  *id = IdOf(FindKindFrom(*kind, slots_[from].next));
  return *id ? kOk : kNoData;
}

unsigned IVelumoVectorsImp::ExportToFile(const VelumoVectorsExportParms* parms) {
  if (!parms || parms->Size < kVectorsExportParmsSize) return kBadArg;
  if (parms->FormatTag == FourCC('Z', 'O', 'L', 'T') ||
      parms->FormatTag == FourCC('_', 'Q', 'X', 'R'))
    return kNotImplemented;
  return kBadArg;
}

// --- Clones.

unsigned IVelumoVectorsImp::CloneSlot(uint32_t source, IVelumoVector** clone, int keepIdentity,
                                      uint32_t* newSlot) {
  if (clone) *clone = nullptr;
  *newSlot = kNil;
  // A clone that keeps its identity takes no ID from the counter, so a used-up counter does not
  // stop it.
  if (!keepIdentity && nextUniqueId_ == kNoVectorUniqueID) return kNoData;
  uint32_t slot = kNil;
  try {
    // Refers to the record and not to its slot, so it stays valid when LinkNew makes slots_ grow.
    const VLS_VELUMOVECTOR& src = *slots_[source].record;
    auto record = std::make_unique<VLS_VELUMOVECTOR>(src.Kind);
    CloneVectorData(src, *record);
    slot = LinkNew(std::move(record));
    VLS_VELUMOVECTOR& r = *slots_[slot].record;
    if (!keepIdentity) {
      r.UniqueID = nextUniqueId_++;
      GenerateCode(r);
    }
    IndexRecord(slot);
  } catch (const std::bad_alloc&) {
    return kCreateFailed;
  }
  // No object is created if the caller does not ask for one.
  if (clone) {
    unsigned res = NeedVectorInterface(slots_[slot].record.get(), clone);
    if (res != kOk) {
      RemoveSlot(slot);
      return res;
    }
  }
  // A clone is a new vector of the set: the project must be saved again.
  SetModified(1);
  *newSlot = slot;
  return kOk;
}

unsigned IVelumoVectorsImp::MakeVectorCloneByIndex(uint32_t index, IVelumoVector** clone,
                                                   int keepIdentity, uint32_t* newIndex) {
  if (clone) *clone = nullptr;
  if (newIndex) *newIndex = kNoIndex;
  const uint32_t source = SlotAt(index);
  if (source == kNil) return kBadArg;
  uint32_t slot;
  unsigned r = CloneSlot(source, clone, keepIdentity, &slot);
  // LinkNew appends, so the clone is the last vector.
  if (r == kOk && newIndex) *newIndex = count_ - 1;
  return r;
}

unsigned IVelumoVectorsImp::MakeVectorCloneByUniqueID(VelumoVectorUniqueID id,
                                                      IVelumoVector** clone, int keepIdentity,
                                                      VelumoVectorUniqueID* newId) {
  if (clone) *clone = nullptr;
  if (newId) *newId = kNoVectorUniqueID;
  const uint32_t source = SlotByUniqueID(id);
  if (source == kNil) return kBadArg;
  uint32_t slot;
  unsigned r = CloneSlot(source, clone, keepIdentity, &slot);
  if (r == kOk && newId) *newId = slots_[slot].record->UniqueID;
  return r;
}

unsigned IVelumoVectorsImp::MakeVectorCloneByRuntimeID(VelumoVectorRuntimeID id,
                                                       IVelumoVector** clone, int keepIdentity,
                                                       VelumoVectorRuntimeID* newId) {
  if (clone) *clone = nullptr;
  if (newId) *newId = kNoVectorRuntimeID;
  if (id == kNoVectorRuntimeID) return kBadArg;
  const uint32_t source = SlotOf(id);
  if (source == kNil) return kNoData;
  uint32_t slot;
  unsigned r = CloneSlot(source, clone, keepIdentity, &slot);
  if (r == kOk && newId) *newId = slots_[slot].record->RuntimeID;
  return r;
}

// --- Layers.

unsigned IVelumoVectorsImp::GetLayers(IVelumoLayers** layers) {
  if (!layers) return kBadArg;
  *layers = nullptr;
  if (!layers_) return kCreateFailed;
  layers_->AddRef();
  *layers = layers_;
  return kOk;
}

unsigned IVelumoVectorsImp::EmptyALayer(uint32_t layer) {
  if (!hasList_) return kBadArg;
  // IDs are gathered before anything is deleted, since one deletion can remove several vectors and
  // break a walk along the links.
  std::vector<VelumoVectorRuntimeID> doomed;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next)
    if (slots_[s].record->LayerIndex == layer) doomed.push_back(slots_[s].record->RuntimeID);
  // A main polygon takes others with it: their IDs are then dead and skipped.
  for (VelumoVectorRuntimeID id : doomed)
    if (SlotOf(id) != kNil) DeleteVectorByRuntimeID(id);
  return kOk;
}

unsigned IVelumoVectorsImp::RemapLayerIndex(uint32_t from, uint32_t to) {
  if (!hasList_) return kBadArg;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next)
    if (slots_[s].record->LayerIndex == from) slots_[s].record->LayerIndex = to;
  SetModified(1);
  return kOk;
}

// Shifts every layer index from from upwards, from itself included: with from 3 and to 2, layer 3
// becomes 2 and 5 becomes 4, while 1 stays.
unsigned IVelumoVectorsImp::RemapLayersAboveIndex(uint32_t from, uint32_t to) {
  if (!hasList_) return kBadArg;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next) {
    uint32_t& layer = slots_[s].record->LayerIndex;
    if (layer >= from) layer = layer - from + to;
  }
  SetModified(1);
  return kOk;
}

unsigned IVelumoVectorsImp::GetVectorCountOnLayer(uint32_t layer, uint32_t* count) {
  if (!count) return kBadArg;
  *count = 0;
  if (!hasList_) return kBadArg;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next)
    if (slots_[s].record->LayerIndex == layer) ++*count;
  return kOk;
}

unsigned IVelumoVectorsImp::GetVectorCountOfKind(uint32_t kind, uint32_t* count) {
  if (!count) return kBadArg;
  // Counted kinds are answered without a walk; for the others the records are gone through one by
  // one.
  if (kind < kCountedKinds) {
    *count = kindCounts_[kind];
    return kOk;
  }
  *count = 0;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next)
    if (slots_[s].record->Kind.Kind == kind) ++*count;
  return kOk;
}

// --- Walks.

unsigned IVelumoVectorsImp::EnumVectors(VelumoEnumVectorsCB callback, void* user) {
  if (!callback) return kBadArg;
  // The walk keeps run-time IDs instead of slots between callbacks, because a slot freed by the
  // callback may already hold another vector.
  VelumoVectorRuntimeID id = IdOf(head_);
  while (id != kNoVectorRuntimeID) {
    const uint32_t slot = SlotOf(id);
    const uint32_t next = slots_[slot].next;
    const VelumoVectorRuntimeID nextId = IdOf(next);
    IVelumoVector* vector = nullptr;
    unsigned r = NeedVectorInterface(slots_[slot].record.get(), &vector);
    if (r != kOk) return r;
    const int goOn = callback(vector, user);
    // The reference covers only the callback, which has to add its own to keep the vector.
    vector->Release();
    if (!goOn) return kFalse;
    // The callback may delete the current vector, the next one, or both.
    if (const uint32_t still = SlotOf(id); still != kNil) {
      // The link is read anew, since the callback may have moved this vector or changed its
      // neighbours.
      id = IdOf(slots_[still].next);
    } else {
      // The current vector is gone, so its remembered successor takes over; if that is gone too,
      // the walk ends with kOk.
      id = SlotOf(nextId) != kNil ? nextId : kNoVectorRuntimeID;
    }
  }
  return kOk;
}

// Stops at the first record that fails and returns its result; records handled before it keep
// their new geometry.
unsigned IVelumoVectorsImp::ApplyGeometricFx(const VelumoVectorGFx* fx) {
  if (!fx || fx->Size < kVectorGFxSize) return kBadArg;
  for (uint32_t s = head_; s != kNil; s = slots_[s].next) {
    VLS_VELUMOVECTOR& record = *slots_[s].record;
    bool changed = false;
    unsigned r = VectorGeometry::ApplyGeometricFx(record, fx, &changed);
    // Marked before the result is tested, so a record changed by a call that then failed still
    // counts as modified.
    if (changed) {
      if (record.Wrapper)
        record.Wrapper->SetModified(1);
      else
        SetModified(1);
    }
    if (r != kOk) return r;
  }
  return kOk;
}

}  // namespace VelumoLib
