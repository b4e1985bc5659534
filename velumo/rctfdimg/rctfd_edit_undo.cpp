/*
 * Turns the records of editing commands into undo records of a window's document. A step object
 * asks for the window's recorder, opens an undo step or joins one already open, and passes the
 * commands' records through it to the undo handler. When the step object that opened it ends, the
 * hatches of changed boundaries are rebuilt first, so their records land in the same step, and
 * then the step is closed or dropped. One recorder object and one replacement pointer are shared
 * by all windows.
 */
#include "velumo/rctfdimg/rctfd_edit_undo.h"

#include "velumo/foundation/undo_root.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace velumo {

namespace {

// Not owned: whoever sets it keeps it alive until another one, or null, is put in its place.
IRctfdEditRecorder* replaced = nullptr;

// The program's road: the rectified windows' undo handler.
class THandlerRecorder : public IRctfdEditRecorder {
 public:
  IRctfdImg_UndoRedo_Handler* handler = nullptr;

  // Asks the program-wide undo stack, not the bound handler; while that pointer is null no step
  // counts as open.
  bool IsStepOpen() const override {
    return AppUndoStack && AppUndoStack->IsPrimaryUndoOpen() != 0;
  }
  void BeginUndo() override { handler->BeginUndo(); }
  void EndUndo() override {
    // A step whose records could not be stored is no step.
    if (handler->EndUndo() == 0) handler->FlushUndo();
  }
  void FlushUndo() override { handler->FlushUndo(); }
  void StoreGCPModified(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& before,
                        const VelumoLib::VelumoRctfdGCPoint& after,
                        std::uint32_t entityIndex) override {
    handler->StoreGCPModified(index, &before, &after, entityIndex);
  }
  void StoreGCPDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& point,
                       std::uint32_t entityIndex) override {
    handler->StoreGCPDeleted(index, &point, entityIndex);
  }
  void StoreKMeasureModified(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure& before,
                             const VelumoLib::VelumoRctfdKnownMeasure& after,
                             std::uint32_t entityIndex) override {
    handler->StoreKMeasureModified(index, &before, &after, entityIndex);
  }
  void StoreKMeasureDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure& m,
                            std::uint32_t entityIndex) override {
    handler->StoreKMeasureDeleted(index, &m, entityIndex);
  }
  void StoreCMeasureModified(std::uint32_t index,
                             const VelumoLib::VelumoRctfdComputedMeasure& before,
                             const VelumoLib::VelumoRctfdComputedMeasure& after,
                             std::uint32_t entityIndex) override {
    handler->StoreCMeasureModified(index, &before, &after, entityIndex);
  }
  void StoreCMeasureDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdComputedMeasure& m,
                            std::uint32_t entityIndex) override {
    handler->StoreCMeasureDeleted(index, &m, entityIndex);
  }
  void StoreVectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* v,
                        std::uint32_t entityIndex) override {
    handler->StoreVectorAdded(index, v, entityIndex);
  }
  void StoreVectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* v,
                          std::uint32_t entityIndex) override {
    handler->StoreVectorDeleted(index, v, entityIndex);
  }
  void StoreVectorModified(std::uint32_t index, const TRctfdVectorState& before,
                           VelumoLib::IVelumoVector* after, std::uint32_t entityIndex) override {
    handler->StoreVectorModified(index, before, after, entityIndex);
  }
  bool TakesRuns() const override { return true; }
  void StoreVectorRecords(std::span<const TVectorRecord> records) override {
    handler->StoreVectorRecords(records);
  }
};

// Shared by the windows and bound anew on each request, so a pointer obtained for one window
// forwards to another's handler once that window asks.
THandlerRecorder programRecorder;

}  // namespace

IRctfdEditRecorder* RctfdEditRecorder(TRectifiedImageForm* form) {
  if (replaced) return replaced;
  // The records go to the document of the window that changes.
  IRctfdImg_UndoRedo_Handler* handler = form ? form->UndoHandler(true) : RctfdImgUndo();
  if (!handler) return nullptr;
  programRecorder.handler = handler;
  return &programRecorder;
}

IRctfdEditRecorder* SetRctfdEditRecorder(IRctfdEditRecorder* next) {
  IRctfdEditRecorder* previous = replaced;
  replaced = next;
  return previous;
}

// Without a recorder nothing is opened. A joined step leaves opened_ false, so its destructor
// leaves the closing and the hatches to whoever opened it.
TRctfdEditStep::TRctfdEditStep(TRectifiedImageForm& form, bool joinOpen)
    : form_(form), recorder_(RctfdEditRecorder(&form)) {
  if (!recorder_) return;
  if (joinOpen && recorder_->IsStepOpen()) return;
  recorder_->BeginUndo();
  opened_ = true;
}

TRctfdEditStep::~TRctfdEditStep() {
  if (!recorder_ || !opened_) return;
  // Storing a hatch change calls Changed(), so this has to come before the test of changed_ below
  // as well as before EndUndo. The hatch is passed without an entity, so its entity index is
  // recorded as 0xFFFFFFFF.
  if (TRctfdEditing* editing = form_.Editing())
    editing->RebuildChangedHatches(
        [&](VelumoLib::IVelumoVector* hatch, const TRctfdVectorState& before) {
          StoreRctfdVectorChange(form_, *this, nullptr, hatch, before);
        });
  // FlushUndo drops the step just closed, so it has to follow EndUndo.
  recorder_->EndUndo();
  if (!changed_) recorder_->FlushUndo();
}

}  // namespace velumo
