// The rectified window's side of the property bars: a changed property of
// the active record given to the selected entities and the vectors behind
// them (one undo step), the selection's shared properties shown, and the
// window made current when it is activated.
#include <algorithm>
#include <cstring>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_text.h"
#include "platform/ferrux/text_tool.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/colors.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/selection_props.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";

enum class TProp { Color, LineStyle, LineWidth, Layer, Font };

// Whether the property reaches the entity, and the vector behind it.
struct TReach {
  bool entity = false;
  bool vector = false;
};

// Picks which half of an entity and vector pair a property changes; a type or app id without a
// case gets neither. For a polyline with the main polygon's app id, Color gives {true, true} and
// LineWidth gives {false, false}.
TReach ReachOf(TProp prop, const TEntityAppID& pair) {
  using namespace Dravio;
  // The project keeps no layer for control points and measures: moving
  // their entities could be neither saved nor undone.
  if (prop == TProp::Layer) return {!IsRctfdObjectEntity(pair), !IsRctfdObjectEntity(pair)};
  if (prop == TProp::Font) return {pair.Type == CAD_ENTITY_TEXT, pair.Type == CAD_ENTITY_TEXT};
  const unsigned app = pair.AppId;
  const bool color = prop == TProp::Color, width = prop == TProp::LineWidth;
  bool on = false;
  switch (pair.Type) {
    case CAD_ENTITY_POINT:
      // Points take a colour and nothing else, and those with app id 5000 not even that.
      on = color && app != 5000;
      break;
    case CAD_ENTITY_LINE:
      on = app != 5001 && app != 5002;
      break;
    case CAD_ENTITY_POLYLINE:
      // The main polygon keeps its width.
      on = app == 5000 || app == 5001 || (app == kVectorAppIdMainPolygon && !width);
      break;
    case CAD_ENTITY_RECT:
    case CAD_ENTITY_SQUARE:
    case CAD_ENTITY_CIRCLE:
    case CAD_ENTITY_ARC:
    case CAD_ENTITY_XLINE:
    case CAD_ENTITY_SPLINE:
    case CAD_ENTITY_COMPLEX_PLINE:
      on = app == 5000;
      break;
    case CAD_ENTITY_TEXT:
      // A text has no line style or width to change here; its font was already answered above,
      // whatever its app id.
      on = color && app == 5000;
      break;
    case CAD_ENTITY_HATCH:
      on = color;
      break;
    case kImgInfosEntityType:
      // Line style and width show on the block only; its vector keeps them.
      return {true, color};
    default:
      break;
  }
  return {on, on};
}

// Lives for one walk over the selection and is handed to the callback as its untyped context
// pointer. The references must outlive that walk; changed is how the callback reports back that at
// least one entity was reached.
struct TPropContext {
  TRectifiedImageForm& form;
  TRctfdEditStep& step;
  TProp prop;
  const ObjPropsRecord& record;
  bool changed = false;
};

// The bar's font block as the text entities and vectors keep it.
Dravio::GfxDrawTargetText2PFontSettings FontSettingsOf(const ObjPropsFont& f) {
  Dravio::GfxDrawTargetText2PFontSettings s{};
  s.Size = sizeof s;
  std::copy(std::begin(f.Face), std::end(f.Face), s.Face);
  // A face name that fills the buffer is cut here so that the text always ends.
  s.Face[255] = 0;
  // Both sizes are kept in tenths of the bar's value: a height of 12 becomes 120.
  s.Size1 = f.Height * 10;
  s.Size2 = f.Extra * 10;
  s.SetUnit(2);
  s.SetBold(f.Bold != 0);
  s.SetItalic(f.Italic != 0);
  s.SetStyle4(f.Style4 != 0);
  s.SetUnderline(f.Underline != 0);
  s.SetAlign(f.Align);
  return s;
}

// Changes the vector, the entity or both; the callback passes one at a time and null for the
// other. The font case tests each pointer itself, while the other cases pass the null on to the
// linker.
void Apply(const TPropContext& ctx, VelumoLib::IVelumoVector* v, Dravio::ICADEntity* e) {
  const TMainFormDataLinker& linker = MainFormDataLinker();
  switch (ctx.prop) {
    case TProp::Color:
      linker.ApplyCurrentColor(&ctx.record, v, e);
      break;
    case TProp::LineStyle:
      linker.ApplyCurrentLineStyle(&ctx.record, v, e);
      break;
    case TProp::LineWidth:
      linker.ApplyCurrentLineWidth(&ctx.record, v, e);
      break;
    case TProp::Layer:
      linker.ApplyCurrentLayer(&ctx.record, v, e);
      break;
    case TProp::Font: {
      const auto font = FontSettingsOf(ctx.record.Font);
      if (v) v->SetFontSettings(&font);
      // An entity whose real object is not a text is passed over without an error.
      if (e)
        if (auto* text = dynamic_cast<Dravio::ICADEntityText*>(e->CastToRealEntity()))
          text->SetFontSettings(&font);
      break;
    }
  }
}

// Runs once for each selected entity. It returns 1 even for an entity the property does not reach,
// so that one such entity does not end the walk for those after it.
int ApplyPropEntityCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TPropContext*>(context);
  VelumoGuard(kClass, "ApplyPropertyChangeEntityCB", [&] {
    const TReach reach = ReachOf(ctx.prop, RctfdEntityPair(entity));
    if (!reach.entity) return;
    ctx.changed = true;
    // The vector's old state is taken before the entity changes.
    const auto vector =
        reach.vector ? RctfdVectorOf(ctx.form, entity) : Fondix::StdRef<VelumoLib::IVelumoVector>();
    if (!vector) {
      // An entity with no vector behind it changes alone.
      Apply(ctx, nullptr, entity);
    } else {
      // Both changes are made inside the callback, so that ChangeRctfdVector can record the vector
      // in the step before either side is touched. Moving the entity's change out in front of this
      // call would break that order.
      ChangeRctfdVector(ctx.form, ctx.step, entity, vector.get(), [&](VelumoLib::IVelumoVector* v) {
        Apply(ctx, nullptr, entity);
        Apply(ctx, v, nullptr);
        return true;
      });
      // The entity shows the vector as a reload or a redo would.
      UpdateCADEntityFromVector(ctx.form.Drawing(), vector.get(), entity);
    }
    if (ctx.form.ImageDisplayList()) ctx.form.UpdateEntityDisplay(entity, kEntityDisplayChanged);
  });
  return 1;
}

// Shared by the five bar commands.
void ApplyProperty(TRectifiedImageForm& form, TProp prop, std::uint8_t bit) {
  // From here the bar's record is fetched once and applied to the whole selection. A property
  // whose bit is missing from ValidMask is dropped; a bit of 0 skips that test, which the font
  // command relies on.
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing) return;
  ObjPropsRecord record{};
  if (!MainFormDataLinker().GetCurrentProps(&form, nullptr, &record, nullptr)) return;
  if (bit != 0 && !(record.ValidMask & bit)) return;
  bool changed = false;
  {
    // The inner block ends the step before the commands are refreshed and the view is repainted.
    // The flag is copied out because the context dies with the same block.
    TRctfdEditStep step(form);
    TPropContext ctx{form, step, prop, record};
    drawing->EnumSelectedEntities(&ApplyPropEntityCB, &ctx);
    changed = ctx.changed;
  }
  form.InvalidateCommands(false);
  if (!changed) return;
  form.RepaintView();
  // A new colour is read back from the drawing, so that the selection's record shows what the
  // entities really took.
  if (prop == TProp::Color) form.HandleSelectionChange();
}

}  // namespace

void TRectifiedImageForm::ApplyColorChange() {
  VelumoGuard(kClass, "ApplyColorChange",
              [this] { ApplyProperty(*this, TProp::Color, kPropColor); });
}

void TRectifiedImageForm::ApplyLineStyleChange() {
  VelumoGuard(kClass, "ApplyLineStyleChange",
              [this] { ApplyProperty(*this, TProp::LineStyle, kPropLineStyle); });
}

void TRectifiedImageForm::ApplyLineWidthChange() {
  VelumoGuard(kClass, "ApplyLineWidthChange",
              [this] { ApplyProperty(*this, TProp::LineWidth, kPropLineWidth); });
}

void TRectifiedImageForm::ApplyLayerChange() {
  VelumoGuard(kClass, "ApplyLayerChange",
              [this] { ApplyProperty(*this, TProp::Layer, kPropLayer); });
}

namespace {

// Gives null when there are no tools, no tool of that name, or one of another type; callers need
// only the one test.
Ferrux::ICADToolText* TextTool(IRctfdImgFormTools* tools) {
  return tools ? dynamic_cast<Ferrux::ICADToolText*>(tools->Tool(u"_v_text")) : nullptr;
}

}  // namespace

void TRectifiedImageForm::ApplyFontChange() {
  VelumoGuard(kClass, "ApplyFontChange", [this] {
    // The next text drawn takes the bar's font, whatever is selected.
    ObjPropsRecord record{};
    if (!MainFormDataLinker().GetCurrentProps(this, nullptr, &record, nullptr)) return;
    if (Ferrux::ICADToolText* tool = TextTool(tools_.get())) {
      // The block is copied as raw bytes, so both structs must keep the same layout. The assertion
      // catches a change of size but not fields that swap places.
      static_assert(sizeof(Ferrux::TTextFontBlock) == sizeof(ObjPropsFont));
      Ferrux::TTextFontBlock block{};
      std::memcpy(&block, &record.Font, sizeof block);
      // Set after the copy, which has just overwritten it with the record's own value.
      block.Size = sizeof block;
      tool->SetFontSettings(&block);
    }
    // The 0 means the font is applied without looking at ValidMask.
    ApplyProperty(*this, TProp::Font, 0);
  });
}

void TRectifiedImageForm::TextForTextToolChanged() {
  VelumoGuard(kClass, "TextForTextToolChanged", [this] {
    if (Ferrux::ICADToolText* tool = TextTool(tools_.get()))
      tool->SetText(reinterpret_cast<const char16_t*>(TextToolText.utf16()));
  });
}

// Reads the selection into the window's slot 1 and makes that slot active; with nothing selected,
// slot 0 with the window's defaults is made active instead. It does nothing while the form is
// being destroyed or before the linker knows the window.
void TRectifiedImageForm::HandleSelectionChange() {
  VelumoGuard(kClass, "HandleSelectionChange", [this] {
    if (destroying_ || !drawing_) return;
    TMainFormDataLinker& linker = MainFormDataLinker();
    if (!linker.HasWindow(this)) return;
    unsigned selected = 0;
    drawing_->GetSelectedCount(&selected);
    if (selected == 0) {
      linker.SetActiveSlot(this, 0, true);
      return;
    }
    auto rec = std::make_unique<ObjPropsRecord>();
    // The stored record is the starting point, so fields not set below keep their earlier values.
    if (!linker.GetWindowProps(this, 1, rec.get())) return;
    rec->Drawing = drawing_.get();
    rec->RctfdImage = image_.get();
    rec->Vectors = vectors_.get();
    rec->Layers = layers_.get();
    rec->SelInfos.Size = sizeof rec->SelInfos;
    drawing_->GetSelectionInfos(&rec->SelInfos, 1);
    // Texts and hatches from the selected objects first; colour, style,
    // width and layer from the drawing's summary.
    BuildSelectionProps(*rec);
    const Dravio::CADSelectionInfos& info = rec->SelInfos;
    // The bits are added, not assigned, so those already set for texts and hatches stay.
    rec->ValidMask |= kPropColor | kPropLineStyle | kPropLineWidth | kPropLayer;
    // The mixed case comes first because a single colour in the summary means nothing when the
    // entities differ.
    if (!info.SameColor)
      Pixara::GfxColor::SetMixed(&rec->Color);
    else if (ColorIsByLayer(info.Color))
      Pixara::GfxColor::SetByLayer(&rec->Color);
    else if (ColorIsByBlock(info.Color))
      Pixara::GfxColor::SetByBlock(&rec->Color);
    else
      // An RGB colour stays as it is: the colour combo shows its nearest
      // index, and black, shown as index 7, would come back white from it.
      rec->Color = info.Color;
    // The copy further down writes no terminator; these zeros end the name, which is why at most
    // 255 characters are copied.
    std::fill(std::begin(rec->LnStyleName), std::end(rec->LnStyleName), u'\0');
    if (!info.SameLineStyle) {
      rec->LnStyleMode = kLnStyleMixed;
    } else {
      std::u16string name;
      if (info.LineStyle.Flags & Dravio::CAD_LNSTYLE_NAMED)
        name = info.LineStyle.Name;
      else
        name =
            IRctfdImgDrawTargetImp::LineStyleCodeToName(Dravio::CADLineStyleNumber(info.LineStyle));
      // Only the comparison uses upper case. A named style keeps its own spelling, while "ByLayer"
      // is stored as "BYLAYER".
      const QString upper = QString::fromStdU16String(name).toUpper();
      if (upper == QLatin1String("BYLAYER")) {
        rec->LnStyleMode = kLnStyleByLayer;
        name = u"BYLAYER";
      } else if (upper == QLatin1String("BYBLOCK")) {
        rec->LnStyleMode = kLnStyleByBlock;
        name = u"BYBLOCK";
      } else {
        rec->LnStyleMode = kLnStyleNamed;
      }
      name.copy(rec->LnStyleName, std::min<std::size_t>(name.size(), 255));
    }
    // One number carries four meanings. The two reserved values must be tested before the general
    // negative case, or -32768 would be taken for a width of 32768 points. A plain 0 is shown as
    // 1, and -25 becomes 25 in points mode.
    const std::int32_t w = info.LineWidth;
    if (!info.SameLineWidth) {
      rec->LnWidthMode = kLnWidthMixed;
    } else if (w == -32768) {
      rec->LnWidthMode = kLnWidthByLayer;
    } else if (w == -32767) {
      rec->LnWidthMode = kLnWidthByBlock;
    } else if (w >= 0) {
      rec->LnWidthMode = kLnWidthValue;
      rec->LnWidth = w == 0 ? 1 : w;
    } else {
      rec->LnWidthMode = kLnWidthPoints;
      rec->LnWidth = -w;
    }
    rec->LayerMode = info.SameLayer ? kLayerOne : kLayerMixed;
    // Filled in for a mixed selection too; LayerMode tells whether the index speaks for all of it.
    rec->LayerIndex = std::int32_t(info.Layer);
    // The slot is filled before it is made active, so the bars do not show the previous
    // selection's values.
    linker.SetSlotPropsEx(this, 1, *rec, false);
    linker.SetActiveSlot(this, 1, linker.CurrentWindow() == this);
  });
}

// ---- the linker's records of the window

void TRctfdEditing::JoinDataLinker() {
  TMainFormDataLinker& linker = MainFormDataLinker();
  if (!linker.AddWindow(&form_)) return;
  joined_ = true;
  auto rec = std::make_unique<ObjPropsRecord>();
  rec->RctfdImage = form_.RectifiedImage();
  rec->ImageID = form_.CmpImageID();
  rec->Vectors = form_.Vectors();
  rec->Layers = form_.Layers();
  rec->Drawing = form_.Drawing();
  rec->ValidMask = kPropColor | kPropLineStyle | kPropLineWidth | kPropLayer | kPropFont;
  Pixara::GfxColor::SetByLayer(&rec->Color);
  rec->LnStyleMode = kLnStyleByLayer;
  // The count of 8 is seven letters and the terminator; the face name below is counted the same
  // way.
  std::char_traits<char16_t>::copy(rec->LnStyleName, u"BYLAYER", 8);
  rec->LnWidthMode = kLnWidthByLayer;
  rec->LayerMode = kLayerOne;
  std::uint32_t current = 0;
  // Without layers, or when the call does not return 0, the index keeps the 0 it was created with.
  if (form_.Layers() && form_.Layers()->GetCurrentLayer(&current) == 0)
    rec->LayerIndex = std::int32_t(current);
  rec->FontMode = kFontOne;
  rec->Font.Size = sizeof(rec->Font);
  std::char_traits<char16_t>::copy(rec->Font.Face, u"Arial", 6);
  rec->Font.Height = 12;
  rec->TextMode = kTextOne;
  // Allocated once and owned by this object. The records of both slots hold the same pointer, so
  // it must live as long as the window is registered.
  if (!propsText_) propsText_ = Lintra::LStrAllocW();
  rec->Text = propsText_;
  linker.SetSlotProps(&form_, 0, *rec);
  rec->SelInfos.Size = sizeof(rec->SelInfos);
  // Slot 1 has to exist from the start, since the selection handler reads it before writing it.
  linker.SetSlotProps(&form_, 1, *rec);
  linker.SetCurrentWindow(&form_, true);
}

// The window leaves the linker before the text is freed, because its records still point to that
// text. Both members are reset, so a second call does nothing.
void TRctfdEditing::LeaveDataLinker() {
  if (joined_) MainFormDataLinker().RemoveWindow(&form_);
  joined_ = false;
  if (propsText_) Lintra::LStrDestroyW(std::exchange(propsText_, nullptr));
}

void TRctfdEditing::FormActivate() {
  if (joined_) MainFormDataLinker().SetCurrentWindow(&form_, true);
  // The command context hears of the activation even when the window never joined the linker.
  if (IRctfdImgCmdCtx* ctx = form_.CmdCtx()) ctx->WindowActivated();
}

}  // namespace velumo
