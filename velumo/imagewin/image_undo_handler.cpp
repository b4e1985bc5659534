/*
 * Groups an image window's changes into steps on the undo stack and replays them for the window
 * now bound. ReplayStream marks that window for a refresh, and UndoNotify turns the pending marks
 * into at most one update when the step ends. Each operation fetches the stack itself; without
 * one, BeginUndo and FlushUndo return 2.
 */
#include "velumo/imagewin/image_undo_handler.h"

#include <utility>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"

namespace velumo {

namespace {

using StackRef = Fondix::StdRef<Rewinda::IUndoStack>;

constexpr std::int32_t kUnbound = -1;

}  // namespace

TImageUndoHandler::TImageUndoHandler(std::int32_t docKey) : docKey_(docKey) {}
TImageUndoHandler::~TImageUndoHandler() = default;

void TImageUndoHandler::Bind(std::unique_ptr<IImgUndoTarget> target) {
  bound_ = std::move(target);
  docKey_ = bound_ ? bound_->DocKey() : kUnbound;
  // Marks left by the previous window must not refresh or reload the new one.
  refreshPending_ = reloadPending_ = false;
}

bool TImageUndoHandler::ConfirmIrreversible() {
  return ConfirmIrreversibleFor(StackRef::Adopt(GetUndoStack()).get(), docKey_);
}

int TImageUndoHandler::BeginUndo() {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  if (!stack) return 2;
  return stack->BeginStoringPrimaryUndo(Rewinda::UndoRedoMark{docKey_, this, kStepKind}, 0);
}

int TImageUndoHandler::FlushUndo() {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  return stack ? stack->FlushUndoData(docKey_, 1) : 2;
}

int TImageUndoHandler::Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) {
  // Counted before Replay, so a record it refuses still moves the progress.
  StepProgress();
  return Replay(key, kind, true, flag);
}

int TImageUndoHandler::Redo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) {
  StepProgress();
  return Replay(key, kind, false, flag);
}

void TImageUndoHandler::StepProgress() {
  if (progress_) progress_->Step();
}

Rewinda::TUndoIStream* TImageUndoHandler::ReplayStream() {
  refreshPending_ = true;
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  return stack ? stack->GetUndoIStream() : nullptr;
}

void TImageUndoHandler::UndoNotify(int first, int second) {
  // Both marks are cleared before the window is called, and even with none bound, so nothing
  // carries over to the next step. A reload includes the refresh and so takes precedence.
  const bool reload = std::exchange(reloadPending_, false);
  const bool refresh = std::exchange(refreshPending_, false);
  if (bound_) {
    if (reload)
      bound_->ReloadFromModel();
    else if (refresh)
      bound_->RefreshAfterReplay();
  }
  if (second == Rewinda::kUndoStepFailed)
    TMsgBox::Show(GetMsg(first == 0 ? msg::m23730 : msg::m23731), TMsgIcon::kWarning);
}

}  // namespace velumo
