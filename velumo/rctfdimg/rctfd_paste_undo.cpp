/*
 * Turns the pastes and raster edits of a rectified window into records of its undo handler, which
 * each call fetches from the form. A paste opens a step with BeginRctfdPasteUndo, stores its
 * objects and closes it with EndRctfdPasteUndo, while a raster edit is stored by a single call.
 * The handler is requested with true where a step starts and with false elsewhere; without a
 * handler nothing is recorded.
 */
#include "velumo/rctfdimg/rctfd_paste_undo.h"

#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace velumo {

bool BeginRctfdPasteUndo(TRectifiedImageForm& form) {
  IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true);
  return undo && undo->BeginUndo() == 0;
}

void EndRctfdPasteUndo(TRectifiedImageForm& form) {
  IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false);
  // A step that closed without any record is flushed, so that no empty undo is left behind.
  if (undo && undo->EndUndo() == 0) undo->FlushUndo();
}

void DropRctfdRedo(TRectifiedImageForm& form) {
  IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false);
  const auto stack =
      Fondix::StdRef<Rewinda::IUndoStack>::Adopt(undo ? undo->GetUndoStack() : nullptr);
  // There is a stack only if there was a handler, so the handler needs no check of its own here.
  if (stack) stack->DropRedo(undo->GetDocKey());
}

void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdGCPoint* point, std::uint32_t entityIndex) {
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false))
    undo->StoreGCPAdded(index, point, entityIndex);
}

void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdKnownMeasure* measure,
                      std::uint32_t entityIndex) {
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false))
    undo->StoreKMeasureAdded(index, measure, entityIndex);
}

void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdComputedMeasure* measure,
                      std::uint32_t entityIndex) {
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false))
    undo->StoreCMeasureAdded(index, measure, entityIndex);
}

void StoreRctfdPasted(TRectifiedImageForm& form,
                      std::span<const IRctfdImg_UndoRedo_Handler::TAddedVector> vectors,
                      const std::function<void(std::size_t)>& done) {
  // With no vectors, as with no handler, `done` is not called, so a caller must not wait for it.
  if (vectors.empty()) return;
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(false))
    undo->StoreVectorsAdded(vectors, done);
}

bool StoreRctfdRasterUndo(TRectifiedImageForm& form, Imarex::IRasterImage* before,
                          const Imarex::TPixelRect* rect) {
  IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true);
  const bool stored = undo && undo->StoreRasterBlock(before, rect, 0) == 0;
  // The commands are refreshed whether or not the record was stored.
  form.InvalidateCommands(false);
  return stored;
}

}  // namespace velumo
