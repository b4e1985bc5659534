/*
 * Builds and takes down the one undo stack and the two handlers that hang below its root, all kept
 * in four globals. Creation goes root, stack, change callback, handlers, because a handler is
 * given the root as its owner. Release goes the other way, handlers first and root last. Before a
 * step that cannot be undone, the confirmation empties the history of one document.
 */
#include "velumo/foundation/undo_root.h"

#include <utility>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"

namespace velumo {

IVelumoUndoableRoot* AppUndoRoot = nullptr;
Rewinda::IUndoStack* AppUndoStack = nullptr;
Rewinda::IUndoable* SrcImgUndoHandler = nullptr;
Rewinda::IUndoable* RctfdImgUndoHandler = nullptr;

namespace {

Rewinda::IUndoable* MakeHandler(const std::function<Rewinda::IUndoable*()>& maker) {
  Rewinda::IUndoable* h = maker ? maker() : nullptr;
  if (h) h->SetOwner(AppUndoRoot);
  return h;
}

void DropHandler(Rewinda::IUndoable*& handler) {
  if (!handler) return;
  // The owner link is cut first, so a handler that someone else still holds keeps no pointer to
  // the released root.
  handler->SetOwner(nullptr);
  std::exchange(handler, nullptr)->Release();
}

}  // namespace

void OnUndoStackChange(Rewinda::IUndoStack*, void*) {
  // Undo and Redo states follow the stack; the model marks the project
  // modified itself.
  if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
}

bool ConfirmIrreversibleFor(Rewinda::IUndoStack* stack, std::int32_t docKey) {
  if (!stack || (!stack->CanUndo(docKey) && !stack->CanRedo(docKey))) return true;
  if (TMsgBox::Show(GetMsg(msg::m5390), TMsgIcon::kQuestion, TMsgButtons::kOkCancel) !=
      TMsgAnswer::kOk)
    return false;
  stack->ResetForDocument(docKey);
  return true;
}

void CreateUndoRoot(const TUndoHandlerMakers& makers) {
  // A second call replaces the first set instead of leaking it.
  if (AppUndoRoot) ReleaseUndoRoots();
  AppUndoRoot = new IVelumoUndoableRoot();
  // Large payloads spill into the program's private temporary folder.
  AppUndoRoot->InitUndoStack(kUndoTempName, PrivateTempFolder());
  AppUndoStack = AppUndoRoot->GetUndoStack();
  AppUndoRoot->SetStackChangeCallback(&OnUndoStackChange, nullptr);
  SrcImgUndoHandler = MakeHandler(makers.sourceImage);
  RctfdImgUndoHandler = MakeHandler(makers.rectifiedImage);
}

void ReleaseUndoRoots() {
  DropHandler(SrcImgUndoHandler);
  DropHandler(RctfdImgUndoHandler);
  // The global is already null when Release runs, so nothing called from there finds a dying
  // stack.
  if (AppUndoStack) std::exchange(AppUndoStack, nullptr)->Release();
  if (AppUndoRoot) std::exchange(AppUndoRoot, nullptr)->Release();
}

}  // namespace velumo
