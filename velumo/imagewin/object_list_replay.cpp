/*
 * Replays undo records of vectors against the bound window's model and drawing. A record gives a
 * place and a head; the vector is looked up by the head's unique id, and its entity is then
 * dropped, or made and put in place. Whatever does not match sets the caller's reload flag through
 * Miss() and ends that operation without undoing what it has already done.
 */
#include "velumo/imagewin/object_list_replay.h"

#include "dravio/model/drawing.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

TRecordReplay::TRecordReplay(IImgUndoTarget& target, Rewinda::TUndoIStream& in, bool& reload,
                             TWithoutDrawing withoutDrawing)
    : target_(target),
      in_(in),
      drawing_(target.Drawing()),
      vectors_(target.Vectors()),
      reload_(reload),
      withoutDrawing_(withoutDrawing) {}

bool TRecordReplay::ReadVectorPlace(Rewinda::TUndoIStream& in, std::uint32_t* index,
                                    std::uint32_t* entityIndex, TVectorHead* head) {
  // Stored order matters: index, entity index, kind, subtype, id. A read answers 0 on success, and
  // the first failure stops the rest.
  return in.ReadUInt32(*index) == 0 && in.ReadUInt32(*entityIndex) == 0 &&
         in.ReadUInt32(head->kind.Kind) == 0 && in.ReadUInt32(head->kind.SubType) == 0 &&
         in.ReadBytes(&head->id, sizeof head->id) == 0;
}

void TRecordReplay::DropEntity(Dravio::ICADEntity* found) {
  if (const EntityRef e = EntityRef::Adopt(found)) {
    // The display is updated while the entity still exists; code 2 goes with deletion, as 0 does
    // with a new entity and 1 with a changed one.
    target_.UpdateEntityDisplay(e.get(), 2);
    drawing_->DeleteThisEntity(e.get());
  } else if (drawing_ || withoutDrawing_ == TWithoutDrawing::kMiss) {
    // With a drawing, an absent entity is always a mismatch; without one, only kMiss asks for the
    // rebuild.
    Miss();
  }
}

void TRecordReplay::ShowNew(unsigned rc, Dravio::ICADEntity* made, std::uint32_t place) {
  if (rc != 0 || !made) return Miss();
  const EntityRef e = EntityRef::Adopt(made);
  MoveEntityToPlace(drawing_, e.get(), place);
  target_.UpdateEntityDisplay(e.get(), 0);
}

void TRecordReplay::ShowVector(VelumoLib::IVelumoVector* vector, std::uint32_t place) {
  if (!drawing_) return;
  Dravio::ICADEntity* made = nullptr;
  const unsigned rc = CreateCADEntityFromVector(drawing_, vector, &made);
  ShowNew(rc, made, place);
}

TRecordReplay::VectorRef TRecordReplay::FindVector(const TVectorHead& head) {
  VelumoLib::IVelumoVector* raw = nullptr;
  if (!vectors_ || vectors_->GetVectorByUniqueID(head.id, &raw) != 0 || !raw) return {};
  return VectorRef::Adopt(raw);
}

TRecordReplay::VectorRef TRecordReplay::NewVector(const TVectorHead& head, const char16_t* code,
                                                  VelumoLib::VelumoVectorRuntimeID* runtime) {
  std::uint32_t at = VelumoLib::kNoIndex;
  if (!vectors_) return {};
  // A vector already holding the id means the record does not fit, so no second one is made.
  if (vectors_->IndexByUniqueID(head.id, &at) == 0 && at != VelumoLib::kNoIndex) return {};
  VelumoLib::IVelumoVector* raw = nullptr;
  *runtime = VelumoLib::kNoVectorRuntimeID;
  if (vectors_->NewVectorEx(&head.kind, &raw, head.id, code, runtime) != 0 || !raw) return {};
  return VectorRef::Adopt(raw);
}

// Needs a non-null vectors_, which a successful NewVector guarantees.
void TRecordReplay::MoveToIndex(VelumoLib::VelumoVectorRuntimeID runtime, std::uint32_t index) {
  std::uint32_t count = 0, at = VelumoLib::kNoIndex;
  vectors_->GetCount(&count);
  // The recorded index is clamped to the list: 7 among 5 vectors becomes 4. Testing count first
  // keeps count - 1 from wrapping round at 0.
  if (vectors_->IndexByRuntimeID(runtime, &at) == 0 && count > 0 &&
      at != std::min(index, count - 1))
    vectors_->MoveVectorToIndex(at, std::min(index, count - 1));
}

void TRecordReplay::RemoveVector() {
  std::uint32_t index = 0, entityIndex = 0;
  TVectorHead head;
  if (!ReadVectorPlace(&index, &entityIndex, &head)) return Miss();
  // Only the id is needed to delete, so the rest of the record is skipped, even if the vector then
  // turns out to be missing.
  in_.SkipRecordRest();
  const VectorRef v = FindVector(head);
  if (!v) return Miss();
  // The entity goes first, since it is found through the vector.
  DropEntity(FindVectorEntity(drawing_, v.get()));
  vectors_->DeleteVectorByUniqueID(head.id);
}

}  // namespace velumo
