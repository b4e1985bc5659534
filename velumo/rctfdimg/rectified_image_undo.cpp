// The rectified window and the undo stack: its key, the handler bound on
// activation, Undo and Redo, the refresh after an edit, and the records
// dropped when the window closes.
#include <QEvent>
#include <utility>
#include <vector>

#include "dravio/model/drawing.h"

#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace velumo {

std::int32_t TRectifiedImageForm::DocKey() const {
  return RctfdDocKey(cmpId_);
}

IRctfdImg_UndoRedo_Handler* TRectifiedImageForm::UndoHandler(bool bind) const {
  IRctfdImg_UndoRedo_Handler* handler = RctfdImgUndo();
  auto* self = const_cast<TRectifiedImageForm*>(this);
  if (handler && bind && !dismantled_ && image_ && handler->GetForm() != self)
    handler->SetForm(self);
  return handler;
}

void TRectifiedImageForm::FormActivate() {
  if (destroying_ || IsClosed()) return;
  UndoHandler(true);
  // The property bars and the command line follow the window.
  if (editing_) editing_->FormActivate();
  InvalidateCommands(false);
}

void TRectifiedImageForm::ReplayStep(bool redo) {
  if (!AppUndoStack || !(redo ? AppUndoStack->CanRedo(DocKey()) : AppUndoStack->CanUndo(DocKey())))
    return;
  const std::size_t records = AppUndoStack->NextStepRecords(DocKey(), redo);
  TLongWorkProgress progress(this, GetMsg(redo ? msg::m23702 : msg::m23701), records);
  // An entity shown alone costs about what four cost when the drawing is
  // shown whole.
  struct TShowsWhole {
    bool& flag;
    ~TShowsWhole() { flag = false; }
  } showsWhole{replayShowsWhole_};
  replayShowsWhole_ = drawing_ && records > drawing_->GetEntityCount() / 4;
  IRctfdImg_UndoRedo_Handler* handler = UndoHandler(false);
  if (handler) handler->SetProgress(&progress);
  if (redo)
    AppUndoStack->Redo(DocKey());
  else
    AppUndoStack->Undo(DocKey());
  if (handler) handler->SetProgress(nullptr);
}

void TRectifiedImageForm::DoCmd_Undo() {
  // The handler replays into the window that gives the command.
  UndoHandler(true);
  ReplayStep(false);
  // Records keep lengths of the georeference they were made under; the
  // replay took the space points of the vectors it brought back anew.
  RecalcMeasures();
  InvalidateCommands(false);
  HandleSelectionChange();
}

void TRectifiedImageForm::DoCmd_Redo() {
  UndoHandler(true);
  ReplayStep(true);
  RecalcMeasures();
  InvalidateCommands(false);
  HandleSelectionChange();
}

void TRectifiedImageForm::RefreshAfterEdit() {
  if (DisplayList()) ReloadDrawing(false);
  RefreshAfterReplay();
}

void TRectifiedImageForm::RefreshAfterReplay() {
  RepaintView();
  HandleSelectionChange();
  InvalidateCommands(false);
}

void TRectifiedImageForm::OrderDisplayAsDrawing() {
  IVelumoDisplayList* list = DisplayList();
  if (!drawing_ || !list) return;
  std::vector<std::uintptr_t> refs;
  refs.reserve(drawing_->GetEntityCount());
  drawing_->EnumEntities(
      0,
      [](Dravio::ICADEntity* entity, unsigned, void* user) {
        static_cast<std::vector<std::uintptr_t>*>(user)->push_back(
            reinterpret_cast<std::uintptr_t>(entity));
        return 1;
      },
      &refs);
  list->Recorder().SelectPrimaryDList();
  list->Recorder().OrderGroups(refs);
}

void TRectifiedImageForm::DropUndoHistory() {
  IRctfdImg_UndoRedo_Handler* handler = RctfdImgUndo();
  TRectifiedImageForm* served = handler ? handler->GetForm() : nullptr;
  if (AppUndoStack && image_) AppUndoStack->ResetForDocument(DocKey());
  if (handler && served == this) handler->SetForm(nullptr);
}

}  // namespace velumo
