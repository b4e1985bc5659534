#pragma once
// One undo step of a change to any mix of a rectified window's objects
// (control points, known and computed measures, vectors), named by their
// entities:
//
//   TRctfdUndoStep step(RctfdImgUndo());
//   for (entity : selection) step.Keep(entity);   // before the change
//   ... change the objects and their entities ...
//   step.Added(newEntity);                        // after making one
//   step.Deleting(entity);                        // before deleting one
//   step.Finish();                                // or the destructor
//
// Finish writes a "modified" record (before and after) for every kept
// object that changed, or that was kept to be recorded anyway, and closes
// the step; a step that stored nothing is dropped, so an Undo never does
// nothing visible. The "before" of a vector is kept as its saved bytes,
// never as a clone inside the vector set.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace Dravio {
class ICADEntity;
}

namespace velumo {

class TLongWorkProgress;

// The project object an entity of a rectified window shows.
enum class TRctfdObjectKind : std::uint8_t {
  kNone,
  kGCPoint,
  kKnownMeasure,
  kComputedMeasure,
  kVector
};
struct TRctfdObjectRef {
  TRctfdObjectKind kind = TRctfdObjectKind::kNone;
  // Record id, or the vector's run-time id.
  std::uintptr_t id = 0;
};
TRctfdObjectRef RctfdObjectOf(Dravio::ICADEntity* entity);

class TRctfdUndoStep {
 public:
  // With a null handler, or one bound to no window, nothing is recorded.
  explicit TRctfdUndoStep(IRctfdImg_UndoRedo_Handler* handler);
  ~TRctfdUndoStep();
  TRctfdUndoStep(const TRctfdUndoStep&) = delete;
  TRctfdUndoStep& operator=(const TRctfdUndoStep&) = delete;

  // The object's state before the change; a second Keep of it is ignored.
  // False when the entity shows no object of the window. With `evenUnchanged`
  // the change is recorded even when the object ends as it was (a transform
  // by nothing is still the user's step).
  bool Keep(Dravio::ICADEntity* entity, bool evenUnchanged = false);
  // The object was just made, with this entity.
  bool Added(Dravio::ICADEntity* entity);
  // The object and its entity are about to be deleted (both must still
  // exist). A kept object records its change first.
  bool Deleting(Dravio::ICADEntity* entity);
  // Records the changes of the kept objects and closes the step. Answers
  // the number of records the step holds; later calls answer 0. A unit of
  // `progress` a kept object, and one for each boundary and hatch the
  // hatches' follow-up looks at.
  unsigned Finish(TLongWorkProgress* progress = nullptr);
  // Work taken back before Finish: every kept object gets its kept state
  // again and `shown` its entity, nothing kept is recorded and no hatch
  // follows the boundaries put back. Objects added or deleted in the step
  // are the caller's.
  void PutBack(const std::function<void(Dravio::ICADEntity*)>& shown);
  // Records stored so far.
  unsigned Stored() const { return stored_; }

 private:
  using TState = std::variant<VelumoLib::VelumoRctfdGCPoint, VelumoLib::VelumoRctfdKnownMeasure,
                              VelumoLib::VelumoRctfdComputedMeasure, TRctfdVectorState>;
  struct TKept {
    TRctfdObjectRef ref;
    TState before;
    bool evenUnchanged = false;
    bool stored = false;  // recorded before a delete
  };
  struct TRefHash {
    std::size_t operator()(const TRctfdObjectRef& r) const noexcept {
      return std::hash<std::uintptr_t>{}(r.id) ^ (std::size_t(r.kind) << 29);
    }
  };
  struct TRefSame {
    bool operator()(const TRctfdObjectRef& a, const TRctfdObjectRef& b) const noexcept {
      return a.kind == b.kind && a.id == b.id;
    }
  };
  // Writes one record of the object behind the entity: 0 added, 1 deleted.
  bool Store(Dravio::ICADEntity* entity, const TRctfdObjectRef& ref, int what);
  void StoreChange(const TKept& kept);

  IRctfdImg_UndoRedo_Handler* handler_ = nullptr;
  bool open_ = false;
  unsigned stored_ = 0;
  std::vector<TKept> kept_;
  // Where each kept object is in kept_: a selection of a million objects
  // is kept without a search per object.
  std::unordered_map<TRctfdObjectRef, std::size_t, TRefHash, TRefSame> keptAt_;
};

}  // namespace velumo
