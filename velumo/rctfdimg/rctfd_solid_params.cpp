// Z, elevation and solid sign: the defaults of new objects, and the values
// given to the selection (its objects and the vectors behind them), each
// command one undo step.
#include <QDialog>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/zepn_dialog.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";
constexpr unsigned kNegativeEntityFlag = 0x2;
constexpr std::uint32_t kNegativeVectorFlag = 4;

// State of one walk over the selection, handed to the callback as a bare pointer, so it must
// outlive the walk. `visited` and `runningZ` carry the progressive Z from one entity to the next;
// each walk therefore needs a fresh context, or the series would go on where the last one stopped.
struct TZElevContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  bool elevation;  // else Z
  double value;
  bool progressive;
  double visited = 0;
  double runningZ = 0;
  std::uint32_t handled = 0;
};

// The Z the entity gets: the value, or in progressive mode the first
// entity's own Z and then that Z plus one step per entity.
double NextZ(TZElevContext& ctx, Dravio::ICADEntity* e) {
  if (!ctx.progressive) return ctx.value;
  // The first entity keeps its own Z and sets the base; later ones lose theirs. With a value of
  // 0.5 and a first Z of 10 the walk gives 10, 10.5 and 11. If GetZ writes nothing, the series
  // starts at 0.
  if (ctx.visited == 0) {
    double z = 0;
    e->GetZ(&z);
    ctx.runningZ = z;
  } else {
    ctx.runningZ += ctx.value;
  }
  ctx.visited += 1;
  return ctx.runningZ;
}

void SetControlPointZ(TZElevContext& ctx, Dravio::ICADEntity* e) {
  VelumoLib::IVelumoRectifiedImage* image = ctx.form.RectifiedImage();
  std::uint32_t index = 0;
  VelumoLib::VelumoRctfdGCPoint before{};
  before.Size = sizeof before;
  // A point that cannot be found or read returns before NextZ, so it takes no step of the
  // progressive series and leaves no gap in it.
  if (image->IndexOfGCPointById(std::uint32_t(RctfdEntityWord0(e)), &index) != 0 ||
      image->GetGCPoint(index, &before) != 0)
    return;
  const double z = NextZ(ctx, e);
  e->SetZ(z);
  VelumoLib::VelumoRctfdGCPoint after = before;
  after.Z = z;
  ++ctx.handled;
  // The entity already has its Z here. An unchanged record stops at this line, so it neither marks
  // the step as changed nor adds an undo entry, though it still counts as handled.
  if (SameRecord(before, after)) return;
  image->SetGCPoint(index, &after);
  ctx.step.Changed();
  if (ctx.step) ctx.step->StoreGCPModified(index, before, after, RctfdEntityIndex(ctx.form, e));
}

// Gives one selected entity its Z or elevation. Control points take the Z alone, through their own
// record; measures are passed over; other entities change together with their vector where they
// have one. Skipped entities still return 1, which asks the walk to go on.
int ModifyZElevEntityCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TZElevContext*>(context);
  return VelumoGuard(
      kClass, "ModifyZElevEntityCB",
      [&]() -> int {
        const TEntityAppID pair = RctfdEntityPair(entity);
        if (pair == kRctfdGCPointEntity) {
          if (!ctx.elevation) SetControlPointZ(ctx, entity);
          return 1;
        }
        if (pair == kKnownMeasureEntity || pair == kComputedMeasureEntity) return 1;
        ++ctx.handled;
        // The vector's old state is taken before the entity changes: the
        // entity's vertices are linked to the vector's.
        const auto vector = RctfdVectorOf(ctx.form, entity);
        // Taken once, outside the lambda, because each call of NextZ moves the progressive series
        // on by one. For an elevation the 0.0 is never used.
        const double z = ctx.elevation ? 0.0 : NextZ(ctx, entity);
        auto changeEntity = [&] {
          if (ctx.elevation)
            entity->SetZElevation(ctx.value);
          else
            entity->SetZ(z);
        };
        if (!vector) {
          changeEntity();
        } else {
          ChangeRctfdVector(ctx.form, ctx.step, entity, vector.get(),
                            [&](VelumoLib::IVelumoVector* v) {
                              changeEntity();
                              return (ctx.elevation ? v->SetElevation(ctx.value) : v->SetZ(z)) == 0;
                            });
          UpdateCADEntityFromVector(ctx.form.Drawing(), vector.get(), entity);
        }
        if (ctx.form.ImageDisplayList())
          ctx.form.UpdateEntityDisplay(entity, kEntityDisplayChanged);
        return 1;
      },
      0);
}

struct TSignContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  bool negative;
};

int ModifySolidPosNegCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TSignContext*>(context);
  return VelumoGuard(
      kClass, "ModifySolidPosNegCB",
      [&]() -> int {
        if (IsRctfdObjectEntity(RctfdEntityPair(entity))) return 1;
        const auto vector = RctfdVectorOf(ctx.form, entity);
        auto changeEntity = [&] {
          entity->ChangeFlag(kNegativeEntityFlag, ctx.negative ? 1 : 0, 1);
        };
        if (!vector) {
          changeEntity();
          return 1;
        }
        ChangeRctfdVector(ctx.form, ctx.step, entity, vector.get(),
                          [&](VelumoLib::IVelumoVector* v) {
                            // The sign is held twice, as flag 0x2 on the entity and flag 4 on the
                            // vector; both are set in the same edit so that they agree.
                            changeEntity();
                            return v->SetFlag(kNegativeVectorFlag, ctx.negative ? 1 : 0) == 0;
                          });
        UpdateCADEntityFromVector(ctx.form.Drawing(), vector.get(), entity);
        return 1;
      },
      0);
}

// Both commands call this after the block that holds their edit step, so the step object is
// already destroyed when the selection, command states and view are refreshed.
void AfterSolidChange(TRectifiedImageForm& form) {
  form.HandleSelectionChange();
  form.InvalidateCommands(false);
  if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
  form.RepaintView();
}

}  // namespace

void TRectifiedImageForm::DoCmd_SetZEPNParms() {
  if (!drawing_ || !image_) return;
  unsigned selected = 0;
  drawing_->GetSelectedCount(&selected);
  ZEPNParms parms{};
  if (selected == 0) parms.Flags |= kZEPNNothingSelected;
  parms.DefaultZ = RctfdSettingReal(*this, kRctfdZDefaultTag, 0.0);
  parms.DefaultElevation = RctfdSettingReal(*this, kRctfdElevationTag, 0.0);
  parms.DefaultSign = RctfdSettingInt(*this, kRctfdSignTag, 1);
  {
    TZEPNDialog dialog(this, &parms);
    if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;
  }
  // Stored even when nothing is selected, since these are the values for new objects; a cancelled
  // dialog has returned before this point and changes nothing.
  SetRctfdSettingReal(*this, kRctfdZDefaultTag, parms.DefaultZ);
  SetRctfdSettingReal(*this, kRctfdElevationTag, parms.DefaultElevation);
  SetRctfdSettingInt(*this, kRctfdSignTag, parms.DefaultSign);
  RefreshCoordReadouts();
  {
    // The three changes of the selection are undone together.
    TRctfdEditStep step(*this);
    if (parms.Flags & kZEPNApplyZ) {
      TZElevContext ctx{*this, step, false, parms.SelectionZ,
                        (parms.Flags & kZEPNProgressiveZ) != 0};
      drawing_->EnumSelectedEntities(&ModifyZElevEntityCB, &ctx);
    }
    if (parms.Flags & kZEPNApplyElevation) {
      TZElevContext ctx{*this, step, true, parms.SelectionElevation, false};
      drawing_->EnumSelectedEntities(&ModifyZElevEntityCB, &ctx);
    }
    if (parms.Flags & kZEPNApplySign) {
      // Only a value below 0 makes the solids negative; 0 counts as positive.
      TSignContext ctx{*this, step, parms.SelectionSign < 0};
      drawing_->EnumSelectedEntities(&ModifySolidPosNegCB, &ctx);
    }
  }
  AfterSolidChange(*this);
}

// Gives the selection the stored applied sign, a setting apart from the default sign that the
// dialog edits, without asking.
void TRectifiedImageForm::DoCmd_SetSolidSign() {
  if (!drawing_) return;
  {
    TRctfdEditStep step(*this);
    TSignContext ctx{*this, step, RctfdSettingInt(*this, kRctfdAppliedSignTag, 1) < 0};
    drawing_->EnumSelectedEntities(&ModifySolidPosNegCB, &ctx);
  }
  AfterSolidChange(*this);
}

}  // namespace velumo
