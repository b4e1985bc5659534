// The hatch command: a hatch vector bounded by the selected figures, with
// the entity that shows it, as one undo step.
#include <QDialog>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {

void ApplyHatchSetup(VelumoLib::IVelumoVectorHatch* hatch, const HatchSetupParamsRecord& r);

namespace {

// Both members are borrowed. The struct lives on the stack of DoCmd_Hatch and is valid only while
// the enumeration there runs.
struct TBoundaryContext {
  TRectifiedImageForm& form;
  VelumoLib::IVelumoVectorHatch* hatch;
};

// A figure without a vector, or whose unique id cannot be read, is passed over, and the result of
// AddPathVector is not looked at. Figures that bound nothing therefore show only later, when
// DoCmd_Hatch counts the hatch's paths.
int HatchAddBoundaryVectorCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TBoundaryContext*>(context);
  const auto vector = RctfdVectorOf(ctx.form, entity);
  VelumoLib::VelumoVectorUniqueID unique = 0;
  // The project library decides which figures can bound a hatch.
  if (vector && vector->GetUniqueID(&unique) == 0) ctx.hatch->AddPathVector(unique, 1, nullptr);
  return 1;
}

// The settings calls below start from this record: zeroed, with its size and tag filled in.
Tabrex::TaggedValSetValue SettingRecord(std::uint32_t tag) {
  Tabrex::TaggedValSetValue v{};
  v.Size = Tabrex::kTaggedValSetValueSize;
  v.Tag = tag;
  return v;
}

}  // namespace

// The fallback serves both a window without settings and a tag that cannot be read. The caller
// must ask for a tag that holds a real, since the kind of value is not checked here.
double RctfdSettingReal(TRectifiedImageForm& form, std::uint32_t tag, double fallback) {
  Tabrex::TaggedValSetValue v = SettingRecord(tag);
  Tabrex::ITaggedValSet* set = form.DocumentSettings();
  return set && set->GetValue(tag, &v) == 0 ? v.Value.F64 : fallback;
}

std::int32_t RctfdSettingInt(TRectifiedImageForm& form, std::uint32_t tag, std::int32_t fallback) {
  Tabrex::TaggedValSetValue v = SettingRecord(tag);
  Tabrex::ITaggedValSet* set = form.DocumentSettings();
  return set && set->GetValue(tag, &v) == 0 ? v.Value.I32 : fallback;
}

// Without document settings the value is dropped silently, and a later read gives its fallback.
void SetRctfdSettingReal(TRectifiedImageForm& form, std::uint32_t tag, double value) {
  Tabrex::TaggedValSetValue v = SettingRecord(tag);
  v.Value.F64 = value;
  if (Tabrex::ITaggedValSet* set = form.DocumentSettings()) set->SetValue(&v);
}

void SetRctfdSettingInt(TRectifiedImageForm& form, std::uint32_t tag, std::int32_t value) {
  Tabrex::TaggedValSetValue v = SettingRecord(tag);
  v.Value.I32 = value;
  if (Tabrex::ITaggedValSet* set = form.DocumentSettings()) set->SetValue(&v);
}

// The vector is made first, then the entity drawn from it, then the undo record that needs both.
// Once the vector exists, a step that fails before the undo record deletes it again through drop,
// so the project keeps no hatch that nothing shows.
void TRectifiedImageForm::DoCmd_Hatch() {
  if (!drawing_ || !vectors_) return;
  TMainFormDataLinker& linker = MainFormDataLinker();
  ObjPropsRecord props{};
  int slot = 0;
  // The hatch takes the colour, width and layer the selection shares.
  if (!linker.GetCurrentProps(this, &slot, &props, nullptr)) return;
  unsigned selected = 0;
  if (drawing_->GetSelectedCount(&selected) != 0 || selected == 0) {
    TMsgBox::Show(GetMsg(msg::m5370) + GetMsg(msg::m5371) + GetMsg(msg::m5372) +
                  GetMsg(msg::m5373));
    return;
  }
  HatchSetupParams.AssociativityFixed = 0;
  THatchSetupDlg dialog(this);
  // Nothing has been created yet, so a cancelled dialog needs no cleanup.
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;

  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_HATCH, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (vectors_->NewVector(&kind, &raw, &unique, &runtime) != 0 || !raw) return;
  // Adopt takes over the reference NewVector handed out, so each return below releases it. The raw
  // pointer stays usable as long as this holder lives.
  const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
  // This takes the vector out of the project's list by its runtime id; the reference held above is
  // released separately when the method returns.
  auto drop = [&] { vectors_->DeleteVectorByRuntimeID(runtime); };
  if (!hatch) return drop();
  // A property whose bit is clear in ValidMask keeps what NewVector gave it. The same three tests
  // come again for the entity, so that vector and entity agree.
  if (props.ValidMask & kPropColor) linker.ApplyCurrentColor(&props, raw, nullptr);
  if (props.ValidMask & kPropLineWidth) linker.ApplyCurrentLineWidth(&props, raw, nullptr);
  if (props.ValidMask & kPropLayer) linker.ApplyCurrentLayer(&props, raw, nullptr);
  // The setup goes in before the boundaries, because switching associativity on afterwards would
  // empty the hatch of its paths.
  ApplyHatchSetup(hatch, HatchSetupParams);
  TBoundaryContext ctx{*this, hatch};
  drawing_->EnumSelectedEntities(&HatchAddBoundaryVectorCB, &ctx);
  raw->SetZ(RctfdSettingReal(*this, kRctfdZDefaultTag, 0.0));
  // A hatch that does not follow its boundaries does not name them either,
  // as the project file keeps it.
  if (hatch->IsAssociative() != 0) hatch->SetPathVectorIDs(nullptr, 0);
  std::uint32_t paths = 0;
  // One usable boundary is enough: of three selected figures, two may add nothing and the hatch is
  // still made. With a count of 0 the vector is deleted before the message is shown.
  if (hatch->GetPathCount(&paths) != 0 || paths == 0) {
    drop();
    TMsgBox::Show(GetMsg(msg::m5374) + GetMsg(msg::m5375) + GetMsg(msg::m5376) +
                  GetMsg(msg::m5377));
    return;
  }
  // The entity is drawn from the vector's paths, which the selected
  // boundaries gave it.
  Dravio::ICADEntity* rawEntity = nullptr;
  if (CreateCADEntityFromVector(drawing_.get(), raw, &rawEntity) != 0 || !rawEntity) return drop();
  const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(rawEntity);
  if (props.ValidMask & kPropColor) linker.ApplyCurrentColor(&props, nullptr, rawEntity);
  if (props.ValidMask & kPropLineWidth) linker.ApplyCurrentLineWidth(&props, nullptr, rawEntity);
  if (props.ValidMask & kPropLayer) linker.ApplyCurrentLayer(&props, nullptr, rawEntity);
  {
    // The braces end the step before the display is refreshed. The record needs the vector's place
    // in the list, looked up by runtime id. If the step is not open or the index is not found, the
    // hatch stays but no record of it is stored.
    TRctfdEditStep step(*this);
    step.Changed();
    std::uint32_t index = 0;
    if (step && vectors_->IndexByRuntimeID(runtime, &index) == 0)
      step->StoreVectorAdded(index, raw, RctfdEntityIndex(*this, rawEntity));
  }
  if (ImageDisplayList()) UpdateEntityDisplay(rawEntity, kEntityDisplayNew);
  RepaintView();
  InvalidateCommands(false);
  if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
  HandleSelectionChange();
}

}  // namespace velumo
