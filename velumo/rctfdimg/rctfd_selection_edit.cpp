// The rectified window's commands on its selection: edit the selected
// computed measures and hatches through their dialogs, delete the selected
// objects, open or close the selected figures. Each command is one undo
// step; a step in which nothing changed is dropped.
#include <QDialog>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"
#include "platform/trattex/hatch_registry.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"
#include "velumo/rctfdimg/rctfd_cmeasure_dlg.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";
constexpr std::uint32_t kNoEntity = 0xFFFFFFFFu;

QWidget* DialogOwner(TRectifiedImageForm& form) {
  return ProgramMainForm ? static_cast<QWidget*>(ProgramMainForm) : &form;
}

void InvalidateAppCommands(TRectifiedImageForm& form) {
  form.InvalidateCommands(false);
  if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
}

// ---- edit

struct TEditContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  bool needsReload = false;
  std::uint32_t edited = 0;
  // Objects offered a dialog, and those that have none.
  std::uint32_t offered = 0;
  std::uint32_t withoutDialog = 0;
};

// False when the dialog was cancelled (the enumeration stops).
bool EditComputedMeasure(TEditContext& ctx, Dravio::ICADEntity* e) {
  TRectifiedImageForm& form = ctx.form;
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  std::uint32_t index = 0;
  VelumoLib::VelumoRctfdComputedMeasure before{};
  before.Size = sizeof before;
  // No measure behind the entity: nothing to edit, nothing recorded.
  if (image->IndexOfComputedMeasureById(std::uint32_t(RctfdEntityWord0(e)), &index) != 0 ||
      image->GetComputedMeasure(index, &before) != 0)
    return true;
  VelumoLib::VelumoRctfdComputedMeasure after = before;
  TRctfdCMeasureEditDlg dialog(DialogOwner(form), image, &after);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return false;
  if (SameRecord(before, after)) return true;
  e->SetPoint(0, &after.P1);
  e->SetPoint(1, &after.P2);
  image->SetComputedMeasure(index, &after);
  ctx.step.Changed();
  if (ctx.step) ctx.step->StoreCMeasureModified(index, before, after, RctfdEntityIndex(form, e));
  if (form.ImageDisplayList()) form.UpdateEntityDisplay(e, kEntityDisplayChanged);
  form.RepaintView();
  form.HandleSelectionChange();
  ++ctx.edited;
  return true;
}

// The object record behind an entity, by the id the entity keeps; false
// when the entity has none.
template <class Rec>
bool RecordOfEntity(VelumoLib::IVelumoRectifiedImage* image, Dravio::ICADEntity* e,
                    unsigned (VelumoLib::IVelumoRectifiedImage::*indexById)(uint32_t, uint32_t*),
                    unsigned (VelumoLib::IVelumoRectifiedImage::*get)(uint32_t, Rec*),
                    std::uint32_t* index, Rec* rec) {
  *rec = Rec{};
  rec->Size = sizeof *rec;
  return (image->*indexById)(std::uint32_t(RctfdEntityWord0(e)), index) == 0 &&
         (image->*get)(*index, rec) == 0;
}

// A control point or known measure through its own dialog; the drawing is
// rebuilt from the project afterwards, since the code and the position may
// both change. False when the dialog was cancelled.
template <class Rec>
bool EditRecord(TEditContext& ctx, Dravio::ICADEntity* e,
                unsigned (VelumoLib::IVelumoRectifiedImage::*indexById)(uint32_t, uint32_t*),
                unsigned (VelumoLib::IVelumoRectifiedImage::*get)(uint32_t, Rec*),
                unsigned (VelumoLib::IVelumoRectifiedImage::*set)(uint32_t, const Rec*),
                void (IRctfdEditRecorder::*store)(uint32_t, const Rec&, const Rec&, uint32_t),
                const std::function<int(Rec*)>& run) {
  VelumoLib::IVelumoRectifiedImage* image = ctx.form.RectifiedImage();
  std::uint32_t index = 0;
  Rec before;
  if (!RecordOfEntity(image, e, indexById, get, &index, &before)) return true;
  Rec after = before;
  if (run(&after) != QDialog::Accepted) return false;
  if (SameRecord(before, after)) return true;
  if ((image->*set)(index, &after) != 0) return true;
  ctx.step.Changed();
  if (ctx.step)
    ((*ctx.step.operator->()).*store)(index, before, after, RctfdEntityIndex(ctx.form, e));
  ctx.needsReload = true;
  ++ctx.edited;
  return true;
}

bool EditGCPoint(TEditContext& ctx, Dravio::ICADEntity* e) {
  using VelumoLib::IVelumoRectifiedImage;
  using Rec = VelumoLib::VelumoRctfdGCPoint;
  return EditRecord<Rec>(
      ctx, e, &IVelumoRectifiedImage::IndexOfGCPointById, &IVelumoRectifiedImage::GetGCPoint,
      &IVelumoRectifiedImage::SetGCPoint, &IRctfdEditRecorder::StoreGCPModified, [&](Rec* r) {
        TRctfdGCPointEditDlg dialog(DialogOwner(ctx.form), ctx.form.RectifiedImage(), r, false);
        return TDialogRunner::Exec(dialog);
      });
}

bool EditKnownMeasure(TEditContext& ctx, Dravio::ICADEntity* e) {
  using VelumoLib::IVelumoRectifiedImage;
  using Rec = VelumoLib::VelumoRctfdKnownMeasure;
  return EditRecord<Rec>(
      ctx, e, &IVelumoRectifiedImage::IndexOfKnownMeasureById,
      &IVelumoRectifiedImage::GetKnownMeasure, &IVelumoRectifiedImage::SetKnownMeasure,
      &IRctfdEditRecorder::StoreKMeasureModified, [&](Rec* r) {
        return RunRctfdKMeasureEditDlg(DialogOwner(ctx.form), ctx.form.RectifiedImage(), r);
      });
}

// The set-up record loaded from a hatch vector.
HatchSetupParamsRecord SetupOfHatch(VelumoLib::IVelumoVectorHatch* hatch) {
  HatchSetupParamsRecord r = HatchSetupParams;
  char16_t name[VelumoLib::kHatchNameChars] = {};
  hatch->GetHatchName(name, nullptr);
  std::u16string_view pattern =
      name[0] ? std::u16string_view(name) : std::u16string_view(Trattex::kSolidPatternName);
  if (hatch->IsSolidFill() == 0) pattern = Trattex::kSolidPatternName;
  std::uint32_t id = 0;
  if (HatchRegistry && HatchRegistry->FindPatternByName(pattern, &id) == 0) r.Pattern = id;
  hatch->GetHatchAngle(&r.Angle);
  hatch->GetHatchScaleFactor(&r.Scale);
  const bool associative = hatch->IsAssociative() == 0;
  r.Associative = associative ? 1 : 0;
  // A hatch cut off its boundaries cannot be bound to them again here.
  r.AssociativityFixed = associative ? 0 : 1;
  std::uint32_t fill = 0;
  hatch->GetHatchFillMode(&fill);
  // A stored mode no method gives opens on the first method.
  const int choice = HatchChoiceOfFillMode(fill);
  r.Mode = choice < 0 ? 0 : std::uint32_t(choice);
  return r;
}

}  // namespace

// The chosen settings into the hatch vector.
void ApplyHatchSetup(VelumoLib::IVelumoVectorHatch* hatch, const HatchSetupParamsRecord& r) {
  hatch->SetIsAssociative(r.Associative ? 1 : 0);
  const Trattex::HatchPatternRecord* pattern =
      HatchRegistry ? HatchRegistry->GetPatternInfo(r.Pattern) : nullptr;
  const QString name = pattern ? QString::fromStdU16String(pattern->Name) : QString();
  if (!pattern || name.compare(QStringLiteral("SOLID"), Qt::CaseInsensitive) == 0)
    hatch->SetSolidFill();
  else
    hatch->SetHatchName(pattern->Name.c_str());
  hatch->SetHatchAngle(r.Angle);
  hatch->SetHatchScaleFactor(r.Scale);
  hatch->SetHatchFillMode(HatchFillModeOfChoice(r.Mode));
}

namespace {

void EditHatch(TEditContext& ctx, Dravio::ICADEntity* e) {
  const auto vector = RctfdVectorOf(ctx.form, e);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector.get());
  if (!hatch) return;
  // Editing a hatch leaves the choices remembered for the hatch command.
  const HatchSetupParamsRecord saved = HatchSetupParams;
  struct TRestore {
    const HatchSetupParamsRecord& saved;
    ~TRestore() { HatchSetupParams = saved; }
  } restore{saved};
  HatchSetupParams = SetupOfHatch(hatch);
  THatchSetupDlg dialog(&ctx.form);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;
  const HatchSetupParamsRecord chosen = HatchSetupParams;
  ChangeRctfdVector(ctx.form, ctx.step, e, hatch, [&](VelumoLib::IVelumoVector*) {
    ApplyHatchSetup(hatch, chosen);
    return true;
  });
  ++ctx.edited;
  ctx.needsReload = true;
}

int EditEntityCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TEditContext*>(context);
  return VelumoGuard(
      kClass, "EditEntityCB",
      [&]() -> int {
        const TEntityAppID pair = RctfdEntityPair(entity);
        const bool dialog = pair == kComputedMeasureEntity || pair == kRctfdGCPointEntity ||
                            pair == kKnownMeasureEntity || pair.Type == Dravio::CAD_ENTITY_HATCH;
        ++(dialog ? ctx.offered : ctx.withoutDialog);
        if (pair == kComputedMeasureEntity) return EditComputedMeasure(ctx, entity) ? 1 : 0;
        if (pair == kRctfdGCPointEntity) return EditGCPoint(ctx, entity) ? 1 : 0;
        if (pair == kKnownMeasureEntity) return EditKnownMeasure(ctx, entity) ? 1 : 0;
        if (pair.Type == Dravio::CAD_ENTITY_HATCH) EditHatch(ctx, entity);
        return 1;
      },
      0);
}

// ---- delete

// Vectors deleted one after the other, their records written together on
// all cores, then taken out of the set in the same order. Until then they
// stay in the set: the records of the run (hatches cut off a deleted
// boundary included) take the indices the vectors have once those before
// them are gone, as records written one at a time do.
class TVectorDeleteRun {
 public:
  TVectorDeleteRun(VelumoLib::IVelumoVectors* vectors, TRctfdEditStep& step)
      : vectors_(vectors), step_(step) {}
  TVectorDeleteRun(const TVectorDeleteRun&) = delete;
  TVectorDeleteRun& operator=(const TVectorDeleteRun&) = delete;

  // The vector deleted, with its entity's index; nothing when it is no
  // longer in the set.
  void Delete(Fondix::StdRef<VelumoLib::IVelumoVector> vector, std::uint32_t entityIndex) {
    std::uint32_t at = 0;
    if (!Position(vector.get(), &at)) return;
    // The indices are counted on vectors in the set's order.
    if (!positions_.empty() && at < positions_.back()) {
      Flush();
      if (!Position(vector.get(), &at)) return;
    }
    records_.push_back({vector.get(), nullptr, at - std::uint32_t(positions_.size()), entityIndex});
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    vector->GetRuntimeID(&runtime);
    runtimes_.push_back(runtime);
    positions_.push_back(at);
    held_.push_back(std::move(vector));
    step_.Changed();
    if (positions_.size() >= limit_) Flush();
  }

  // Whether the vector is gone already in the run.
  bool Deleted(VelumoLib::IVelumoVector* vector) const {
    std::uint32_t at = 0;
    return Position(vector, &at) && std::binary_search(positions_.begin(), positions_.end(), at);
  }

  // The vector changed (from `before`) in the run; as ChangeRctfdVector
  // records it.
  void Changed(VelumoLib::IVelumoVector* vector, TRctfdVectorState before) {
    if (before.Valid() && before.Same(TRctfdVectorState::Of(vector))) return;
    step_.Changed();
    std::uint32_t at = 0;
    if (!before.Valid() || !Position(vector, &at)) return;
    const auto gone = std::lower_bound(positions_.begin(), positions_.end(), at);
    befores_.push_back(std::move(before));
    records_.push_back(
        {vector, &befores_.back(), at - std::uint32_t(gone - positions_.begin()), kNoEntity});
    held_.push_back(Fondix::StdRef<VelumoLib::IVelumoVector>::Share(vector));
  }

  // The run's records into the step, its vectors out of the set.
  void Flush() {
    if (records_.empty()) return;
    // The vectors go even when their records could not be written.
    struct TTakeOut {
      TVectorDeleteRun& run;
      ~TTakeOut() { run.TakeOut(); }
    } takeOut{*this};
    step_->StoreVectorRecords(records_);
  }

 private:
  // A delete of a few objects gains nothing from the workers; the first
  // runs are short also so that the set follows the progress bar.
  static constexpr std::size_t kFirstRun = 128, kLargestRun = 16384;

  void TakeOut() {
    for (VelumoLib::VelumoVectorRuntimeID id : runtimes_) vectors_->DeleteVectorByRuntimeID(id);
    records_.clear();
    runtimes_.clear();
    positions_.clear();
    befores_.clear();
    held_.clear();
    limit_ = std::min(limit_ * 2, kLargestRun);
  }

  bool Position(VelumoLib::IVelumoVector* vector, std::uint32_t* at) const {
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    return vector->GetRuntimeID(&runtime) == 0 && vectors_->IndexByRuntimeID(runtime, at) == 0;
  }

  VelumoLib::IVelumoVectors* vectors_;
  TRctfdEditStep& step_;
  std::vector<IRctfdEditRecorder::TVectorRecord> records_;
  std::vector<VelumoLib::VelumoVectorRuntimeID> runtimes_;
  std::vector<std::uint32_t> positions_;  // of the deleted, ascending
  std::deque<TRctfdVectorState> befores_;
  std::vector<Fondix::StdRef<VelumoLib::IVelumoVector>> held_;
  std::size_t limit_ = kFirstRun;
};

struct TDeleteContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  bool whole;
  TLongWorkProgress& progress;
  // Of a partial delete.
  const THatchesByBoundary* hatches;
  // Null when the records are written one at a time.
  TVectorDeleteRun* run;
};

template <class Rec>
void DeleteObject(TDeleteContext& ctx, Dravio::ICADEntity* e,
                  unsigned (VelumoLib::IVelumoRectifiedImage::*indexById)(uint32_t, uint32_t*),
                  unsigned (VelumoLib::IVelumoRectifiedImage::*get)(uint32_t, Rec*),
                  unsigned (VelumoLib::IVelumoRectifiedImage::*del)(uint32_t),
                  void (IRctfdEditRecorder::*store)(uint32_t, const Rec&, uint32_t)) {
  VelumoLib::IVelumoRectifiedImage* image = ctx.form.RectifiedImage();
  std::uint32_t index = 0;
  Rec rec;
  // An entity with no object behind it goes alone: no empty record.
  if (!RecordOfEntity(image, e, indexById, get, &index, &rec)) return;
  if (ctx.run) ctx.run->Flush();
  ctx.step.Changed();
  if (ctx.step) ((*ctx.step.operator->()).*store)(index, rec, RctfdEntityIndex(ctx.form, e));
  (image->*del)(index);
}

// Hatches bound to a deleted boundary keep their area but no longer
// follow it, nor name it (as the project file keeps them); the change
// joins the deletion's step.
void DetachFromHatches(TDeleteContext& ctx, VelumoLib::IVelumoVector* boundary) {
  VelumoLib::VelumoVectorUniqueID unique = 0;
  if (!ctx.hatches || boundary->GetUniqueID(&unique) != 0) return;
  ctx.hatches->ForEach(unique, [&](VelumoLib::IVelumoVectorHatch* hatch) {
    const auto cut = [&](VelumoLib::IVelumoVector*) {
      hatch->MakeNonAssociative();
      hatch->SetPathVectorIDs(nullptr, 0);
      return true;
    };
    if (!ctx.run) {
      ChangeRctfdVector(ctx.form, ctx.step, nullptr, hatch, cut);
    } else {
      // A hatch deleted earlier in the run is no longer there to follow.
      if (ctx.run->Deleted(hatch)) return;
      TRctfdVectorState before = TRctfdVectorState::Of(hatch);
      KeepRctfdOutline(ctx.form, hatch);
      cut(hatch);
      ctx.run->Changed(hatch, std::move(before));
    }
    // Its entity shows the same area and takes the hatch's new state alone:
    // what the window shows stays, in its place among the others.
    const auto entity =
        Fondix::StdRef<Dravio::ICADEntity>::Adopt(FindVectorEntity(ctx.form.Drawing(), hatch));
    if (!entity || UpdateCADEntityFromVector(ctx.form.Drawing(), hatch, entity.get()) != 0)
      if (TRctfdEditing* editing = ctx.form.Editing()) editing->SetReloadPending();
  });
}

void DeleteVector(TDeleteContext& ctx, Dravio::ICADEntity* entity,
                  const Fondix::StdRef<VelumoLib::IVelumoVector>& vector) {
  VelumoLib::VelumoVectorKind kind{};
  vector->GetKind(&kind);
  // A main polygon takes others with it: it goes alone.
  if (ctx.run && !VelumoLib::IsMainPolygon(kind)) {
    ctx.run->Delete(vector, RctfdEntityIndex(ctx.form, entity));
    return;
  }
  if (ctx.run) ctx.run->Flush();
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  std::uint32_t index = 0;
  vector->GetRuntimeID(&runtime);
  if (ctx.form.Vectors()->IndexByRuntimeID(runtime, &index) != 0) return;
  ctx.step.Changed();
  if (ctx.step)
    ctx.step->StoreVectorDeleted(index, vector.get(), RctfdEntityIndex(ctx.form, entity));
  ctx.form.Vectors()->DeleteVectorByRuntimeID(runtime);
}

int DeleteEntityCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TDeleteContext*>(context);
  return VelumoGuard(
      kClass, "DeleteEntityCB",
      [&]() -> int {
        using Img = VelumoLib::IVelumoRectifiedImage;
        using R = IRctfdEditRecorder;
        const TEntityAppID pair = RctfdEntityPair(entity);
        if (pair == kRctfdGCPointEntity) {
          DeleteObject<VelumoLib::VelumoRctfdGCPoint>(ctx, entity, &Img::IndexOfGCPointById,
                                                      &Img::GetGCPoint, &Img::DeleteGCPoint,
                                                      &R::StoreGCPDeleted);
        } else if (pair == kKnownMeasureEntity) {
          DeleteObject<VelumoLib::VelumoRctfdKnownMeasure>(
              ctx, entity, &Img::IndexOfKnownMeasureById, &Img::GetKnownMeasure,
              &Img::DeleteKnownMeasure, &R::StoreKMeasureDeleted);
        } else if (pair == kComputedMeasureEntity) {
          DeleteObject<VelumoLib::VelumoRctfdComputedMeasure>(
              ctx, entity, &Img::IndexOfComputedMeasureById, &Img::GetComputedMeasure,
              &Img::DeleteComputedMeasure, &R::StoreCMeasureDeleted);
        } else if (const auto vector = RctfdVectorOf(ctx.form, entity)) {
          if ((pair.Type == Dravio::CAD_ENTITY_LINE || pair.Type == Dravio::CAD_ENTITY_POLYLINE) &&
              !ctx.whole)
            DetachFromHatches(ctx, vector.get());
          DeleteVector(ctx, entity, vector);
        }
        if (!ctx.whole && ctx.form.ImageDisplayList())
          ctx.form.UpdateEntityDisplay(entity, kEntityDisplayDeleted);
        ctx.progress.Step();
        return 1;
      },
      0);
}

// ---- open and close

struct TOpenCloseContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  int mode;
  std::uint32_t changed = 0;
};

// Mode 0 toggles; 1 closes open figures, 2 opens closed ones.
bool Allows(int mode, bool closing) {
  return mode == 0 || (closing ? mode == 1 : mode == 2);
}

int OpenCloseEntityCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TOpenCloseContext*>(context);
  return VelumoGuard(
      kClass, "OpenCloseEntityCB",
      [&]() -> int {
        const TEntityAppID pair = RctfdEntityPair(entity);
        const auto vector = RctfdVectorOf(ctx.form, entity);
        if (!vector) return 1;
        bool closed = false;
        std::function<void(bool)> setEntity;
        if (pair.Type == Dravio::CAD_ENTITY_POLYLINE ||
            pair.Type == Dravio::CAD_ENTITY_COMPLEX_PLINE) {
          auto* p = dynamic_cast<Dravio::ICADEntityPolyline*>(entity->CastToRealEntity());
          if (!p) return 1;
          closed = p->CheckClosed() == 1;
          setEntity = [p](bool c) { p->SetClosed(c ? 1 : 0); };
        } else if (pair.Type == Dravio::CAD_ENTITY_SPLINE) {
          auto* s = dynamic_cast<Dravio::ICADEntitySpline*>(entity->CastToRealEntity());
          if (!s) return 1;
          closed = s->CheckClosed() == 1;
          setEntity = [s](bool c) { s->SetClosed(c ? 1 : 0); };
        } else {
          return 1;
        }
        const bool close = !closed;
        if (!Allows(ctx.mode, close)) return 1;
        const bool changed = ChangeRctfdVector(
            ctx.form, ctx.step, entity, vector.get(), [&](VelumoLib::IVelumoVector* v) {
              // After the old state was taken: the entity's vertices are
              // linked to the vector's.
              setEntity(close);
              if (pair.Type == Dravio::CAD_ENTITY_POLYLINE) {
                VelumoLib::VelumoVectorKind kind{};
                v->GetKind(&kind);
                kind.Kind = close ? VelumoLib::VVK_POLYGON : VelumoLib::VVK_POLYLINE;
                return v->SetKind(&kind) == 0;
              }
              if (auto* s = dynamic_cast<VelumoLib::IVelumoVectorSpline*>(v))
                return s->SetIsClosed(close ? 1 : 0) == 0;
              if (auto* c = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(v))
                return c->SetIsClosed(close ? 1 : 0) == 0;
              return false;
            });
        if (changed) {
          ++ctx.changed;
          // A polygon and a polyline differ in their entity's application
          // id: the entity takes the one of the vector's new kind.
          VelumoLib::VelumoVectorKind kind{};
          TEntityAppID now;
          if (vector->GetKind(&kind) == 0 && EntityAppIDOfVectorKind(kind, &now))
            entity->SetAppID(now.AppId);
          UpdateCADEntityFromVector(ctx.form.Drawing(), vector.get(), entity);
        } else {
          setEntity(closed);
        }
        return 1;
      },
      0);
}

}  // namespace

void TRectifiedImageForm::DoCmd_EditSelected() {
  VelumoGuard(kClass, "DoCmd_EditSelected", [this] {
    if (!drawing_ || !image_) return;
    TRctfdEditStep step(*this);
    TEditContext ctx{*this, step};
    ActivateTool(u"_select", 0);
    drawing_->EnumSelectedEntities(&EditEntityCB, &ctx);
    if (ctx.needsReload) {
      ReloadDrawing(true);
      RepaintView();
      HandleSelectionChange();
    }
    // Nothing selected had a dialog: say where their properties are set.
    if (ctx.offered == 0 && ctx.withoutDialog > 0) TMsgBox::Show(GetMsg(msg::m6516));
    InvalidateAppCommands(*this);
  });
}

void TRectifiedImageForm::DoCmd_DeleteSelected(bool backToSelect) {
  VelumoGuard(kClass, "DoCmd_DeleteSelected", [&] {
    if (!drawing_ || !image_) return;
    if (backToSelect) ActivateTool(u"_select", 0);
    unsigned selected = 0;
    drawing_->GetSelectedCount(&selected);
    const bool whole = selected > 0 && selected == drawing_->GetEntityCount();
    if (whole)
      if (IVelumoDisplayList* list = ImageDisplayList()) list->Recorder().Clear();
    {
      // A caller's open step takes the deletions.
      TRctfdEditStep step(*this, true);
      TLongWorkProgress progress(this, GetMsg(msg::m23700), selected);
      std::optional<THatchesByBoundary> hatches;
      if (!whole) hatches.emplace(Vectors());
      std::optional<TVectorDeleteRun> run;
      if (step && step->TakesRuns()) run.emplace(Vectors(), step);
      TDeleteContext ctx{
          *this, step, whole, progress, hatches ? &*hatches : nullptr, run ? &*run : nullptr};
      drawing_->EnumThenDeleteSelectedEntities(&DeleteEntityCB, &ctx);
      if (run) run->Flush();
    }
    InvalidateAppCommands(*this);
    if (!editing_ || !editing_->ReloadPending()) {
      if (whole) ReloadDrawing(false);
      RepaintView();
    }
    HandleSelectionChange();
  });
}

bool TRectifiedImageForm::DoCmd_OpenCloseFig(int mode) {
  std::uint32_t changed = 0;
  const bool done = VelumoGuard(kClass, "DoCmd_OpenCloseFig", [&] {
    if (!drawing_ || !vectors_) return;
    {
      TRctfdEditStep step(*this);
      TOpenCloseContext ctx{*this, step, mode};
      drawing_->EnumSelectedEntities(&OpenCloseEntityCB, &ctx);
      changed = ctx.changed;
    }
    if (ImageDisplayList()) ReloadDrawing(false);
    RepaintView();
    InvalidateAppCommands(*this);
    HandleSelectionChange();
  });
  return !done || changed != 0;
}

}  // namespace velumo
