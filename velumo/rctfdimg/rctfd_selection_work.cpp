#include "velumo/rctfdimg/rctfd_selection_work.h"

#include <QWidget>
#include <algorithm>

#include "dravio/model/drawing_imp.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {

namespace {

std::uint64_t EntityCount(TRectifiedImageForm& form) {
  return form.Drawing() ? form.Drawing()->GetEntityCount() : 0;
}

}  // namespace

// Two units an entity: one while the selection is made, one while it is
// shown.
TRctfdSelectionWork::TRctfdSelectionWork(TRectifiedImageForm& form)
    : form_(form),
      drawing_(dynamic_cast<Dravio::ICADDrawingImp*>(form.Drawing())),
      entities_(EntityCount(form)),
      progress_(&form, GetMsg(msg::m23722), 2 * entities_, TLongWorkCancel::kOffered) {
  if (drawing_) before_ = drawing_->SelectionChain();
}

TRctfdSelectionWork::~TRctfdSelectionWork() {
  // A cancelled selection that was never shown (the walk stopped by a
  // failure) is put back all the same.
  if (!shown_ && progress_.Cancelled()) PutBack();
}

int TRctfdSelectionWork::Filter(Dravio::ICADEntity*, void* user) {
  auto& work = *static_cast<TRctfdSelectionWork*>(user);
  if (work.progress_.Cancelled()) return 0;
  ++work.walked_;
  work.progress_.Step();
  return work.progress_.Cancelled() ? 0 : 1;
}

bool TRctfdSelectionWork::Show() {
  shown_ = true;
  // The parts in turn, the user's Cancel heard between them: the
  // properties of the selection, the look of the entities, the view
  // painted. The paint gives no sign: a bar that is due shows before it,
  // and once the bar shows, its looks paint the view; before, it is
  // painted here, within the work.
  const std::uint64_t half = entities_ / 2;
  // The walk's units, for a walk that took fewer than all.
  progress_.Advance(entities_ - std::min(walked_, entities_));
  if (!progress_.Cancelled()) {
    form_.HandleSelectionChange();
    progress_.Advance(half);
  }
  if (!progress_.Cancelled()) progress_.BeforeSilentPart();
  if (!progress_.Cancelled()) {
    form_.ShowSelectionChange();
    TScrollPaintBox* box = form_.PaintBox();
    if (!progress_.Shown() && box && box->isVisible()) box->viewport()->repaint();
    progress_.Advance(entities_ - half);
  }
  if (!progress_.Cancelled()) return true;
  PutBack();
  return false;
}

void TRctfdSelectionWork::PutBack() {
  if (!drawing_) return;
  drawing_->RestoreSelectionChain(before_);
  form_.ShowSelectionChange();
  form_.HandleSelectionChange();
  form_.RepaintView();
}

}  // namespace velumo
