/*
 * Carries edits and deletions of the selection through three places that must stay in step: the
 * image's object lists, the drawing's entities and the undo handler. A command function opens an
 * undo step and lets the drawing call a static callback for each selected entity, with a context
 * struct passed as a void pointer. The callback sorts the entity by its type pair and finds the
 * object through word 0. The object's index is looked up anew for each entity, because earlier
 * deletions in the same walk may have shifted it. ShowSrcSelectionProps then brings the property
 * controls up to date.
 */
#include "velumo/srcimg/source_edit_commands.h"

#include <QDialog>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/selection_props.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/srcimg/cadente_edit_dlg.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

// Goes to VelumoGuard with an operation name that need not be the C++ function's: EditSrcEntityCB
// passes "EditEntityCB".
constexpr char kClass[] = "TSourceImageForm";

// Lives on the stack of EditSelectedSrcObjects for the length of one walk, so a callback must not
// keep its address.
struct TEditContext {
  TSourceImageForm* form;
  std::uint32_t edited = 0;
};

// The context of one deletion walk, on the stack of DeleteSelectedSrcObjects.
struct TDeleteContext {
  TSourceImageForm* form;
  // May be null; DeleteVector then leaves the entity's vector alone.
  VelumoLib::IVelumoVectors* vectors;
  // True when the selection covers the whole drawing; the callback then skips the display update
  // of each single entity.
  bool bulk;
};

TEntityAppID PairOf(Dravio::ICADEntity* e) {
  TEntityAppID pair;
  e->GetIntfID(&pair.Type);
  e->GetAppID(&pair.AppId);
  return pair;
}

// The link from an entity to its object. Points, plumb lines and markers keep a 32-bit id in it,
// which the callers cut out; a vector uses the whole pointer-sized word as its runtime id.
std::uintptr_t Word0(Dravio::ICADEntity* e) {
  void* word = nullptr;
  e->GetAppData(0, &word);
  return reinterpret_cast<std::uintptr_t>(word);
}

// Starts at kNoEntityIndex, so an index the drawing does not fill in is recorded as "no entity"
// and not as entity 0.
std::uint32_t EntityIndex(TSourceImageForm& form, Dravio::ICADEntity* e) {
  unsigned index = kNoEntityIndex;
  form.Drawing()->GetEntityIndex(e, &index);
  return index;
}

// ReloadDrawing(false) records the display list again from the entities already in the drawing;
// the project is not read, so an entity must be updated before this call.
void RefreshView(TSourceImageForm& form) {
  if (form.ImageDisplayList()) form.ReloadDrawing(false);
  form.RepaintView();
}

void InvalidateAppCommands() {
  if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
}

// The main window owns the dialogs when there is one, otherwise the image window itself.
QWidget* DialogOwner(TSourceImageForm& form) {
  return ProgramMainForm ? static_cast<QWidget*>(ProgramMainForm) : &form;
}

// One plumb line or control point through its dialog; false when cancelled.
bool EditCadente(TSourceImageForm& form, Dravio::ICADEntity* e, std::uint32_t id,
                 ISrcImg_UndoRedo_Handler* undo) {
  auto* image = form.SourceImage();
  std::uint32_t index = 0;
  VelumoLib::VelumoSrcCadente before{};
  // The record states its own size before it is handed to the image; the same is done for each
  // record read in these functions.
  before.Size = sizeof before;
  if (image->IndexOfCadenteById(id, &index) != 0 || image->GetCadente(index, &before) != 0)
    return true;  // no object behind the entity: passed over
  // The dialog works on a copy, so the untouched record is left for the comparison and for undo.
  VelumoLib::VelumoSrcCadente after = before;
  TCadenteEditDlg dialog(DialogOwner(form), image, &after);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return false;
  // An accepted dialog without a change writes no undo record, which lets the group drop an empty
  // step; the walk still goes on.
  if (SameRecord(before, after)) return true;
  UpdateCadenteEntity(e, after);
  image->SetCadente(index, &after);
  // Ends typed in the dialog are as good as the view they were read at.
  const TPointPrecisions placedBefore = form.PlacedPrecisions().Of(before);
  // Starts from the stored precisions and replaces just the ends that moved. If P2.x goes from 10
  // to 12 and P1 stays, placed[0] keeps its old value and placed[1] becomes the precision at the
  // present zoom.
  TPointPrecisions placed = placedBefore;
  if (before.P1.x != after.P1.x || before.P1.y != after.P1.y) placed[0] = form.PrecisionHere();
  if (before.P2.x != after.P2.x || before.P2.y != after.P2.y) placed[1] = form.PrecisionHere();
  form.PlacedPrecisions().Set(after, placed);
  // Both states of the record and of the precisions are stored, so undo and redo can each restore
  // a matching pair.
  if (undo)
    undo->StoreCadenteModified(index, &before, &after, EntityIndex(form, e), &placedBefore,
                               &placed);
  RefreshView(form);
  form.HandleSelectionChange();
  return true;
}

// Works like EditCadente, with two differences: a control point has no placed precisions to carry
// along, and just its own entity is updated in the display list, not the whole list.
bool EditGCPoint(TSourceImageForm& form, Dravio::ICADEntity* e, std::uint32_t id,
                 ISrcImg_UndoRedo_Handler* undo) {
  auto* image = form.SourceImage();
  std::uint32_t index = 0;
  VelumoLib::VelumoSrcGCPoint before{};
  before.Size = sizeof before;
  if (image->IndexOfGCPointById(id, &index) != 0 || image->GetGCPoint(index, &before) != 0)
    return true;
  VelumoLib::VelumoSrcGCPoint after = before;
  TGCPointEditDlg dialog(DialogOwner(form), image, &after, false);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return false;
  if (SameRecord(before, after)) return true;
  UpdateGCPointEntity(e, after);
  image->SetGCPoint(index, &after);
  if (undo) undo->StoreGCPModified(index, &before, &after, EntityIndex(form, e));
  if (form.ImageDisplayList()) form.UpdateEntityDisplay(e, kEntityDisplayChanged);
  form.RepaintView();
  form.HandleSelectionChange();
  return true;
}

// Records the object's deletion and takes it out of the model; false when
// no object stands behind the entity.
template <class Rec>
bool DeleteObject(TSourceImageForm& form, Dravio::ICADEntity* e, std::uint32_t id,
                  unsigned (VelumoLib::IVelumoSrcImage::*indexById)(uint32_t, uint32_t*),
                  unsigned (VelumoLib::IVelumoSrcImage::*get)(uint32_t, Rec*),
                  unsigned (VelumoLib::IVelumoSrcImage::*del)(uint32_t),
                  int (ISrcImg_UndoRedo_Handler::*store)(uint32_t, const Rec*, uint32_t)) {
  // The three kinds of object differ only in their record type and in the member functions passed
  // in, so one body serves them all. An answer of 0 from the lookups means success.
  auto* image = form.SourceImage();
  std::uint32_t index = 0;
  Rec rec{};
  rec.Size = sizeof rec;
  if ((image->*indexById)(id, &index) != 0 || (image->*get)(index, &rec) != 0) return false;
  // Stored before the deletion: the index still names the object in its list, and the entity is
  // still in the drawing, so EntityIndex can find it.
  if (auto* undo = SrcImgUndo()) (undo->*store)(index, &rec, EntityIndex(form, e));
  (image->*del)(index);
  return true;
}

void DeleteVector(TDeleteContext& ctx, Dravio::ICADEntity* e, std::uintptr_t runtime) {
  if (!ctx.vectors) return;
  VelumoLib::IVelumoVector* raw = nullptr;
  std::uint32_t index = 0;
  if (ctx.vectors->GetVectorByRuntimeID(runtime, &raw) != 0 || !raw) return;
  // Takes over the reference that GetVectorByRuntimeID handed out; the vector object stays alive
  // until the function returns, past its removal from the list below.
  const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  // Needed for the undo record; without an index the vector is not deleted either.
  if (ctx.vectors->IndexByRuntimeID(runtime, &index) != 0) return;
  if (auto* undo = SrcImgUndo())
    undo->StoreVectorDeleted(index, vector.get(), EntityIndex(*ctx.form, e));
  ctx.vectors->DeleteVectorByRuntimeID(runtime);
}

}  // namespace

// Treats one selected entity. An object that is missing or unchanged counts as done and the walk
// goes on; a cancelled dialog answers 0 and ends it.
int EditSrcEntityCB(Dravio::ICADEntity* entity, void* context) {
  return VelumoGuard(kClass, "EditEntityCB", [&]() -> int {
    auto& ctx = *static_cast<TEditContext*>(context);
    const TEntityAppID pair = PairOf(entity);
    const auto id = static_cast<std::uint32_t>(Word0(entity));
    bool goOn = true;
    if (pair == kSrcGCPointEntity) {
      goOn = EditGCPoint(*ctx.form, entity, id, SrcImgUndo());
    } else if (pair == kCadenteEntity) {
      goOn = EditCadente(*ctx.form, entity, id, SrcImgUndo());
    } else {
      return 1;  // markers and vectors have no dialog here
    }
    if (!goOn) return 0;
    ++ctx.edited;
    return 1;
  });
}

// Removes the object behind one entity from the image or the vectors and leaves the entity itself
// to the drawing's enumeration. An entity without an object is still taken out of the display
// list.
int DeleteSrcEntityCB(Dravio::ICADEntity* entity, void* context) {
  return VelumoGuard(kClass, "DeleteEntityCB", [&]() -> int {
    auto& ctx = *static_cast<TDeleteContext*>(context);
    TSourceImageForm& form = *ctx.form;
    const TEntityAppID pair = PairOf(entity);
    const std::uintptr_t word = Word0(entity);
    const auto id = static_cast<std::uint32_t>(word);
    using Img = VelumoLib::IVelumoSrcImage;
    using H = ISrcImg_UndoRedo_Handler;
    if (pair == kSrcGCPointEntity) {
      DeleteObject<VelumoLib::VelumoSrcGCPoint>(form, entity, id, &Img::IndexOfGCPointById,
                                                &Img::GetGCPoint, &Img::DeleteGCPoint,
                                                &H::StoreGCPDeleted);
    } else if (pair == kCadenteEntity) {
      DeleteObject<VelumoLib::VelumoSrcCadente>(form, entity, id, &Img::IndexOfCadenteById,
                                                &Img::GetCadente, &Img::DeleteCadente,
                                                &H::StoreCadenteDeleted);
    } else if (pair == kMarkerEntity) {
      DeleteObject<VelumoLib::VelumoSrcDistortionMarker>(
          form, entity, id, &Img::IndexOfDistortionMarkerById, &Img::GetDistortionMarker,
          &Img::DeleteDistortionMarker, &H::StoreMarkerDeleted);
    } else {
      // Any pair not named above is taken for a vector; if no vector has that runtime id, nothing
      // is deleted from the model.
      DeleteVector(ctx, entity, word);
    }
    if (!ctx.bulk && form.ImageDisplayList())
      form.UpdateEntityDisplay(entity, kEntityDisplayDeleted);
    // Goes on even when no object was found, so one stray entity does not keep the rest of the
    // selection from being deleted.
    return 1;
  });
}

void ShowSrcSelectionProps(TSourceImageForm& form) {
  VelumoGuard(kClass, "HandleSelectionChange", [&] {
    auto* drawing = form.Drawing();
    TMainFormDataLinker& linker = MainFormDataLinker();
    if (!drawing || !linker.HasWindow(&form)) return;
    unsigned selected = 0;
    drawing->GetSelectedCount(&selected);
    // Slot 0 holds the properties for new objects, slot 1 the summary of the selection.
    if (selected == 0) {
      linker.SetActiveSlot(&form, 0, true);
      return;
    }
    ObjPropsRecord rec{};
    if (!linker.GetWindowProps(&form, 1, &rec)) return;
    rec.Drawing = drawing;
    rec.SrcImage = form.SourceImage();
    rec.Vectors = form.Vectors();
    rec.SelInfos.Size = sizeof rec.SelInfos;
    drawing->GetSelectionInfos(&rec.SelInfos, 1);
    // Slot 1 may still hold the summary of an earlier selection. These four properties are cleared
    // and set to mixed first, so BuildSelectionProps does not start from old values.
    rec.ValidMask &= ~(kPropColor | kPropLineStyle | kPropLineWidth | kPropLayer);
    Pixara::GfxColor::SetMixed(&rec.Color);
    rec.LnStyleMode = kLnStyleMixed;
    rec.LnWidthMode = kLnWidthMixed;
    rec.LayerMode = kLayerMixed;
    BuildSelectionProps(rec);
    linker.SetSlotPropsEx(&form, 1, rec, false);
    // The last argument is true only while this window is the linker's current one.
    linker.SetActiveSlot(&form, 1, linker.CurrentWindow() == &form);
  });
}

void EditSelectedSrcObjects(TSourceImageForm& form) {
  VelumoGuard(kClass, "DoCmd_EditSelected", [&] {
    auto* drawing = form.Drawing();
    auto* undo = SrcImgUndo();
    if (!drawing || !form.SourceImage()) return;
    TEditContext ctx{&form};
    // Closed on every path; a step of dialogs that changed nothing is
    // dropped.
    const TSrcUndoGroup group(undo);
    drawing->EnumSelectedEntities(&EditSrcEntityCB, &ctx);
    InvalidateAppCommands();
  });
}

void DeleteSelectedSrcObjects(TSourceImageForm& form) {
  VelumoGuard(kClass, "DoCmd_DeleteSelected", [&] {
    auto* drawing = form.Drawing();
    if (!drawing || !form.SourceImage()) return;
    // The select tool takes over before anything is removed, so a drag or grip tool is not left
    // active on objects about to go.
    form.ActivateTool(u"_select", 0);
    unsigned selected = 0;
    drawing->GetSelectedCount(&selected);
    // With 5 of 5 entities selected bulk is true, with 4 of 5 false. The test for more than 0
    // keeps an empty drawing from counting as fully selected.
    TDeleteContext ctx{&form, form.Vectors(),
                       selected > 0 && selected == drawing->GetEntityCount()};
    if (ctx.bulk)
      if (auto* list = form.ImageDisplayList()) list->Recorder().Clear();
    auto* undo = SrcImgUndo();
    if (undo) undo->BeginUndo();
    // Its destructor finishes the command even if the walk throws. The undo step closes first, so
    // the command states are asked for after the step is complete; the reload comes after the
    // walk, when the deleted entities have left the drawing.
    struct TClose {
      ISrcImg_UndoRedo_Handler* undo;
      TSourceImageForm& form;
      bool bulk;
      ~TClose() {
        if (undo) undo->EndUndo();
        InvalidateAppCommands();
        if (bulk && form.ImageDisplayList()) form.ReloadDrawing(false);
        form.RepaintView();
        form.HandleSelectionChange();
      }
    } close{undo, form, ctx.bulk};
    drawing->EnumThenDeleteSelectedEntities(&DeleteSrcEntityCB, &ctx);
  });
}

}  // namespace velumo
