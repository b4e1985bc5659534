#pragma once
// The replay of the records both image windows keep of their objects (the
// image's own lists and its vectors). Objects are found by their identifier,
// vectors by their unique id, entities by their link (type, application id,
// word 0); a recorded place only puts a re-created object back where it
// was. A record that does not fit the model or the drawing changes nothing
// more and asks for the drawing to be rebuilt at the end of the step.
#include <algorithm>
#include <cstdint>

#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/rewinda/undo.h"
#include "velumo/imagewin/image_undo_handler.h"
#include "velumo/imagewin/source_entities.h"
#include "velumolib/project/vector_types.h"

namespace VelumoLib {
class IVelumoVector;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

// A vector record's head: the kind and unique id of the vector.
struct TVectorHead {
  VelumoLib::VelumoVectorKind kind{};
  VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
};

// An entity a record names, in a window that has no drawing: missed (the
// drawing is rebuilt at the end of the step), or nothing to keep up.
enum class TWithoutDrawing { kMiss, kSkip };

// One record's replay against the bound window: the vector records and
// what the object lists' replays use.
class TRecordReplay {
 public:
  TRecordReplay(IImgUndoTarget& target, Rewinda::TUndoIStream& in, bool& reload,
                TWithoutDrawing withoutDrawing);

  void Miss() { reload_ = true; }

  // A vector record (added or deleted) replayed by deleting its vector.
  void RemoveVector();

  // The place and head of a vector record read from `in`.
  static bool ReadVectorPlace(Rewinda::TUndoIStream& in, std::uint32_t* index,
                              std::uint32_t* entityIndex, TVectorHead* head);

 protected:
  using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
  using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;

  template <class Rec>
  bool ReadObject(std::uint32_t* index, std::uint32_t* entityIndex, Rec* rec) {
    if (in_.ReadUInt32(*index) != 0 || in_.ReadUInt32(*entityIndex) != 0 ||
        in_.ReadBytes(rec, sizeof *rec) != 0)
      return false;
    rec->Size = sizeof *rec;
    return true;
  }
  // The place and head of a vector record.
  bool ReadVectorPlace(std::uint32_t* index, std::uint32_t* entityIndex, TVectorHead* head) {
    return ReadVectorPlace(in_, index, entityIndex, head);
  }

  // The entity (a reference handed over) deleted with its display; a null
  // one is missed.
  void DropEntity(Dravio::ICADEntity* found);
  // A new entity (a reference handed over, rc its maker's answer) put at
  // its recorded place and shown; missed when it could not be made.
  void ShowNew(unsigned rc, Dravio::ICADEntity* made, std::uint32_t place);
  // A new entity for the vector, as above; nothing without a drawing.
  void ShowVector(VelumoLib::IVelumoVector* vector, std::uint32_t place);

  // The vector of the head's unique id; null when the set has none.
  VectorRef FindVector(const TVectorHead& head);
  // The head's vector made anew with its unique id; null when the set
  // holds it already (the model is not what the record expects) or cannot
  // make it.
  VectorRef NewVector(const TVectorHead& head, const char16_t* code,
                      VelumoLib::VelumoVectorRuntimeID* runtime);
  // The re-created vector moved to its recorded index.
  void MoveToIndex(VelumoLib::VelumoVectorRuntimeID runtime, std::uint32_t index);

  IImgUndoTarget& target_;
  Rewinda::TUndoIStream& in_;
  Dravio::ICADDrawing* drawing_;
  VelumoLib::IVelumoVectors* vectors_;

 private:
  bool& reload_;
  TWithoutDrawing withoutDrawing_;
};

// The replays of an image's object lists: List<Rec> names the image's
// operations on the list of Rec, its entity pair and how an entity is made,
// rewritten and whether the object has one.
template <class Image, template <class> class List>
class TObjectListReplay : public TRecordReplay {
 public:
  TObjectListReplay(IImgUndoTarget& target, Image* image, Rewinda::TUndoIStream& in, bool& reload,
                    TWithoutDrawing withoutDrawing)
      : TRecordReplay(target, in, reload, withoutDrawing), image_(image) {}

  template <class Rec>
  void Remove() {
    using L = List<Rec>;
    std::uint32_t index = 0, entityIndex = 0;
    Rec rec{};
    if (!ReadObject(&index, &entityIndex, &rec)) return Miss();
    std::uint32_t at = 0;
    if ((image_->*L::IndexById)(rec.ID, &at) != 0) return Miss();
    if (entityIndex != kNoEntityIndex) DropEntity(FindObjectEntity(drawing_, L::Pair, rec.ID));
    (image_->*L::Delete)(at);
  }

  template <class Rec>
  void Recreate() {
    using L = List<Rec>;
    std::uint32_t index = 0, entityIndex = 0;
    Rec rec{};
    if (!ReadObject(&index, &entityIndex, &rec)) return Miss();
    std::uint32_t at = 0;
    if ((image_->*L::IndexById)(rec.ID, &at) == 0) return Miss();  // already there
    const Rec recorded = rec;
    if ((image_->*L::Add)(&rec, &at) != 0) return Miss();
    // A list that numbers every addition itself gets the recorded identity
    // back, so that later records still find the object.
    if (rec.ID != recorded.ID) {
      rec = recorded;
      (image_->*L::Set)(at, &rec);
    }
    std::uint32_t count = 0;
    (image_->*L::Count)(&count);
    const std::uint32_t target = std::min(index, count - 1);
    if (at != target) (image_->*L::Move)(at, target);
    if (entityIndex == kNoEntityIndex || !drawing_ || !L::Shown(rec)) return;
    Dravio::ICADEntity* raw = nullptr;
    const unsigned rc = L::NewEntity(drawing_, rec, &raw);
    ShowNew(rc, raw, entityIndex);
  }

  template <class Rec>
  void Modify(bool undo) {
    using L = List<Rec>;
    std::uint32_t index = 0, entityIndex = 0;
    Rec before{}, after{};
    if (!ReadObject(&index, &entityIndex, &before) || in_.ReadBytes(&after, sizeof after) != 0)
      return Miss();
    after.Size = sizeof after;
    const Rec& version = undo ? before : after;
    std::uint32_t at = 0;
    if ((image_->*L::IndexById)(version.ID, &at) != 0) return Miss();
    (image_->*L::Set)(at, &version);
    const EntityRef e = EntityRef::Adopt(FindObjectEntity(drawing_, L::Pair, version.ID));
    if (!e) {
      // An object placed on the image or taken off it by the change.
      if (L::Shown(version) && entityIndex != kNoEntityIndex) Miss();
      return;
    }
    if (!L::Shown(version)) return Miss();
    L::Update(e.get(), version);
    target_.UpdateEntityDisplay(e.get(), 1);
  }

 protected:
  Image* image_;
};

}  // namespace velumo
