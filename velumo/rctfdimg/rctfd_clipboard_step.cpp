/*
 * Carries one paste from its first object to the undo history. The constructor notes the entity
 * counts, modified flags and next IDs as they stand; the adding methods then put objects into the
 * image and the drawing and queue one entry each in `records_`. That queue keeps the paste order
 * for both kinds of object: an entry with a vector points at one held in `held_`, an entry without
 * stands for the next pair of closures in `others_`. At the end either Cancel walks the queue
 * backwards and restores the noted state, or the destructor commits the queue forwards.
 */
#include <algorithm>
#include <span>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/clipboard_parts.h"
#include "velumo/rctfdimg/rctfd_clipboard.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_paste_undo.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;

// The index starts as all ones, and that is the answer when the drawing writes none.
std::uint32_t IndexIn(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity) {
  unsigned index = 0xFFFFFFFFu;
  drawing->GetEntityIndex(entity, &index);
  return index;
}

// Adds the record, makes its entity and selects it; the added index and
// the entity's index, or false with nothing left behind.
template <class Rec, class Add, class Make, class Del>
bool AddWithEntity(TRectifiedImageForm& form, Rec& rec, Add add, Make make, Del del,
                   std::uint32_t* index, std::uint32_t* entityIndex) {
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if ((image->*add)(&rec, index) != 0) return false;
  Dravio::ICADEntity* raw = nullptr;
  const unsigned made = make(drawing, rec, &raw);
  // Adopted before the result is tested, so the reference is given up on the failure path too.
  const EntityRef entity = EntityRef::Adopt(raw);
  // The record went in first, so it has to come out again when it gets no entity; otherwise the
  // image would keep a record the drawing does not show.
  if (made != 0 || !entity) {
    (image->*del)(*index);
    return false;
  }
  entity->Select(0, 0);
  *entityIndex = IndexIn(drawing, entity.get());
  return true;
}

}  // namespace

TRctfdPasteStep::TRctfdPasteStep(TRectifiedImageForm& form, TLongWorkProgress& progress)
    : form_(form), progress_(progress), quiet_(form.Editing()) {
  if (Dravio::ICADDrawing* drawing = form_.Drawing()) {
    firstNew_ = drawing->GetEntityCount();
    drawing->GetSelectedCount(&selectedBefore_);
  }
  // Both chains of owners are walked to the top. Where they meet, an owner is listed twice with
  // the same flag, which does no harm when the flags are put back. An answer of 0 from
  // CheckModified counts as modified.
  for (Fondix::IStdDataInterface* start :
       {static_cast<Fondix::IStdDataInterface*>(form_.Vectors()),
        static_cast<Fondix::IStdDataInterface*>(form_.RectifiedImage())})
    for (Fondix::IStdDataInterface* o = start; o; o = o->GetOwner())
      modifiedBefore_.emplace_back(o, o->CheckModified() == 0);
  if (VelumoLib::IVelumoProject* project = form_.Project()) {
    projectModified_ = project->CheckModified() == 0;
    changesBefore_ = project->GetChangeCount();
  }
  if (auto* image = dynamic_cast<VelumoLib::IVelumoRectifiedImageImp*>(form_.RectifiedImage()))
    nextIDs_ = image->NextIDs();
  if (auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form_.Vectors()))
    nextVectorID_ = set->GetNextUniqueID();
  // Opened last, so that the state noted above is the one from before the step.
  open_ = BeginRctfdPasteUndo(form_);
}

// The commit runs before the step is closed, so that its records fall inside it. After Cancel the
// commit and the showing of entities are skipped, but the step is still closed and the window
// refreshed.
TRctfdPasteStep::~TRctfdPasteStep() {
  if (!cancelled_) VelumoGuard("TRctfdPasteStep", "Commit", [this] { Commit(); });
  if (open_) EndRctfdPasteUndo(form_);
  if (!cancelled_ && form_.ImageDisplayList()) form_.ShowAddedEntities(firstNew_, &progress_);
  form_.RepaintView();
  form_.HandleSelectionChange();
  form_.InvalidateCommands(false);
}

// Past this point the paste is written into the undo history: it runs to
// its end. Vector records go in runs, written on all cores.
void TRctfdPasteStep::Commit() {
  progress_.EndCancel();
  // The pasted entities were selected after the earlier ones.
  if (Dravio::ICADDrawing* drawing = form_.Drawing(); drawing && selectedBefore_)
    drawing->UnselectRange(0, selectedBefore_);
  hatches_.Link(form_);
  // The records that go with the redo side make room for these.
  if (open_ && !records_.empty()) DropRctfdRedo(form_);
  // Runs of vectors between the other objects, as they were pasted.
  auto store = [&](std::size_t from, std::size_t to) {
    // The run is empty when two objects without a vector follow each other, or when one stands
    // first or last.
    if (from == to) return;
    StoreRctfdPasted(form_, std::span(records_).subspan(from, to - from),
                     [&](std::size_t n) { progress_.Advance(n); });
  };
  // `other` moves on only at entries without a vector, which keeps it level with `others_`. For
  // vector, vector, point, vector the loop stores entries 0 to 1 and writes `others_[0]`; entry 3
  // is stored after the loop.
  std::size_t from = 0, other = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].vector) continue;
    store(from, i);
    others_[other++].write();
    progress_.Step();
    from = i + 1;
  }
  store(from, records_.size());
}

void TRctfdPasteStep::Reserve(std::size_t objects, std::size_t vectors) {
  records_.reserve(objects);
  held_.reserve(vectors);
  // The smaller number is subtracted so that the unsigned difference cannot wrap: 10 objects with
  // 4 vectors leave room for 6, and 3 objects with 5 vectors for 0.
  others_.reserve(objects - std::min(objects, vectors));
  hatches_.Reserve(vectors);
  // The set's list and indexes grown once, not step by step as they fill.
  if (auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form_.Vectors()))
    set->ReserveRecords(std::uint32_t(std::min<std::size_t>(vectors, 0xFFFFFFFFu)));
}

void TRctfdPasteStep::Cancel() {
  cancelled_ = true;
  // From the last entity down, so that a deletion does not move those still to go. With 12
  // entities and `firstNew_` 10, entities 11 and 10 are deleted and the loop stops.
  if (Dravio::ICADDrawing* drawing = form_.Drawing())
    for (unsigned i = drawing->GetEntityCount(); i-- > firstNew_;) drawing->DeleteEntityAt(i);
  VelumoLib::IVelumoVectors* vectors = form_.Vectors();
  std::size_t other = others_.size();
  progress_.PutBack(records_.size());
  // Newest first, because the closures remove by the index noted at the add: taking the later
  // object away first leaves the earlier index valid. `other` counts down in the same way.
  for (auto r = records_.rbegin(); r != records_.rend(); ++r) {
    progress_.Step();
    if (!r->vector) {
      others_[--other].remove();
    } else if (VelumoLib::VelumoVectorRuntimeID runtime = 0;
               vectors && r->vector->GetRuntimeID(&runtime) == 0) {
      vectors->DeleteVectorByRuntimeID(runtime);
    }
  }
  // `records_` holds bare pointers to the vectors, so it is emptied before `held_` lets them go.
  records_.clear();
  others_.clear();
  held_.clear();
  if (auto* image = dynamic_cast<VelumoLib::IVelumoRectifiedImageImp*>(form_.RectifiedImage()))
    image->RestoreNextIDs(nextIDs_);
  if (auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(vectors))
    set->SetNextUniqueID(nextVectorID_);
  // The flags come after the deletions and the ID resets, so that a change those make to them is
  // overwritten. Objects that were already modified are left alone.
  for (auto [object, modified] : modifiedBefore_)
    if (!modified) object->SetModified(0);
  if (VelumoLib::IVelumoProject* project = form_.Project())
    project->RestoreModified(projectModified_ ? 1 : 0, changesBefore_);
}

// The closures run only later, at the commit or on Cancel, so they hold their own copy of the
// point, taken after the image has accepted it, and not the caller's reference.
void TRctfdPasteStep::AddGCPoint(VelumoLib::VelumoRctfdGCPoint& point) {
  std::uint32_t index = 0, entityIndex = 0;
  using Img = VelumoLib::IVelumoRectifiedImage;
  if (AddWithEntity(form_, point, &Img::AddGCPoint, NewRctfdGCPointEntity, &Img::DeleteGCPoint,
                    &index, &entityIndex))
    AddOther(
        [this, index, point, entityIndex] { StoreRctfdPasted(form_, index, &point, entityIndex); },
        [this, index] { form_.RectifiedImage()->DeleteGCPoint(index); });
}

void TRctfdPasteStep::AddKnownMeasure(VelumoLib::VelumoRctfdKnownMeasure& measure) {
  std::uint32_t index = 0, entityIndex = 0;
  using Img = VelumoLib::IVelumoRectifiedImage;
  // Wraps NewMeasureEntity in the three-argument call AddWithEntity makes; the fixed flag is false
  // for a known measure and true for a computed one.
  auto make = [](Dravio::ICADDrawing* d, const VelumoLib::VelumoRctfdKnownMeasure& m,
                 Dravio::ICADEntity** e) { return NewMeasureEntity(d, m, false, e); };
  if (AddWithEntity(form_, measure, &Img::AddKnownMeasure, make, &Img::DeleteKnownMeasure, &index,
                    &entityIndex))
    AddOther([this, index, measure,
              entityIndex] { StoreRctfdPasted(form_, index, &measure, entityIndex); },
             [this, index] { form_.RectifiedImage()->DeleteKnownMeasure(index); });
}

void TRctfdPasteStep::AddComputedMeasure(VelumoLib::VelumoRctfdComputedMeasure& measure) {
  std::uint32_t index = 0, entityIndex = 0;
  using Img = VelumoLib::IVelumoRectifiedImage;
  auto make = [](Dravio::ICADDrawing* d, const VelumoLib::VelumoRctfdComputedMeasure& m,
                 Dravio::ICADEntity** e) { return NewMeasureEntity(d, m, true, e); };
  if (AddWithEntity(form_, measure, &Img::AddComputedMeasure, make, &Img::DeleteComputedMeasure,
                    &index, &entityIndex))
    AddOther([this, index, measure,
              entityIndex] { StoreRctfdPasted(form_, index, &measure, entityIndex); },
             [this, index] { form_.RectifiedImage()->DeleteComputedMeasure(index); });
}

// The empty entry in `records_` marks this object's place among the vectors. Both lists must grow
// together, since Commit and Cancel pair them by counting.
void TRctfdPasteStep::AddOther(std::function<void()> write, std::function<void()> remove) {
  records_.push_back({nullptr, 0, 0});
  others_.push_back({std::move(write), std::move(remove)});
}

void TRctfdPasteStep::VectorAdded(TPastedVector vector, VelumoLib::VelumoVectorUniqueID original,
                                  std::vector<VelumoLib::VelumoVectorUniqueID> boundaries) {
  if (!vector.vector) return;
  // The bare pointers are taken before the reference is moved into `held_`, which then keeps the
  // vector alive for `records_`.
  hatches_.Add(original, vector.vector.get(), std::move(boundaries));
  records_.push_back({vector.vector.get(), vector.index, vector.entityIndex});
  held_.push_back(std::move(vector.vector));
}

}  // namespace velumo
