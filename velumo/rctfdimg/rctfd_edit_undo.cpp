#include "velumo/rctfdimg/rctfd_edit_undo.h"

namespace velumo {

namespace {

IRctfdEditRecorder* recorder = nullptr;

}  // namespace

IRctfdEditRecorder* RctfdEditRecorder() {
  return recorder;
}

IRctfdEditRecorder* SetRctfdEditRecorder(IRctfdEditRecorder* next) {
  IRctfdEditRecorder* previous = recorder;
  recorder = next;
  return previous;
}

TRctfdUndoStep::TRctfdUndoStep(bool joinOpen) : recorder_(RctfdEditRecorder()) {
  if (!recorder_) return;
  if (joinOpen && recorder_->IsStepOpen()) return;
  recorder_->BeginUndo();
  opened_ = true;
}

TRctfdUndoStep::~TRctfdUndoStep() {
  if (!recorder_ || !opened_) return;
  recorder_->EndUndo();
  if (!changed_) recorder_->FlushUndo();
}

}  // namespace velumo
