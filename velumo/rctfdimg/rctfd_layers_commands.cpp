// The rectified window's texts in the current language, the property bars' commands it
// enables, the layers command and the vector export.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <memory>

#include "dravio/model/drawing.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/layers_dialog.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"

namespace velumo {

namespace {

enum class TTextKind { kCaption, kHint };

struct TTextRow {
  const char* control;
  TTextKind kind;
  std::uint32_t msg;
};

// Controls the window may not have are passed over.
constexpr TTextRow kTexts[] = {
    {"XLabel1", TTextKind::kCaption, 5302},         {"YLabel1", TTextKind::kCaption, 5303},
    {"dxLabel1", TTextKind::kCaption, 5304},        {"dyLabel1", TTextKind::kCaption, 5305},
    {"distLabel1", TTextKind::kCaption, 5306},      {"angLabel1", TTextKind::kCaption, 5307},
    {"azmLabel1", TTextKind::kCaption, 5308},       {"ZoomLabel", TTextKind::kHint, 5313},
    {"ScaleLabel", TTextKind::kHint, 5314},         {"TrueScaleLabel", TTextKind::kHint, 5315},
    {"GoBackToToolCmd", TTextKind::kCaption, 5316}, {"ZoomSubMenu", TTextKind::kCaption, 5317},
    {"PanCmd", TTextKind::kCaption, 5318},          {"SelectCmd", TTextKind::kCaption, 5319},
    {"PropertiesCmd", TTextKind::kCaption, 5320},   {"Zoom1_1Cmd", TTextKind::kCaption, 5321},
    {"ZoomInCmd", TTextKind::kCaption, 5322},       {"ZoomOutCmd", TTextKind::kCaption, 5323},
    {"ZoomWindowCmd", TTextKind::kCaption, 5324},   {"ZLabel1", TTextKind::kCaption, 5325},
};

constexpr std::uint16_t kExportVectorsCmd = 151;
constexpr std::uint16_t kLayersCmd = 771;
// Enabled with the rest of their tool bars and menus, though no control
// or command of the program sends them.
constexpr std::uint16_t kUnsentCmds[] = {152, 153, 5101};
// The hidden button that makes the selection's layer current.
constexpr std::uint16_t kObjLayerCurrentCmd = 772;
constexpr std::uint16_t kTextBoldCmd = 1603, kTextItalicCmd = 1604, kTextUnderlineCmd = 1605;
constexpr std::uint16_t kTextAlignLeftCmd = 1606, kTextAlignCentreCmd = 1607;
constexpr std::uint16_t kTextAlignRightCmd = 1608;

QString Msg(std::uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

// A hint "short|long": the short part shows at the control, the long one
// in the status bar.
void SetHint(QWidget* control, const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  control->setToolTip(bar < 0 ? hint : hint.left(bar));
  control->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// The dialog's group goes to the rectified windows' undo handler; a group
// that recorded nothing is dropped, and a layer written back as it was is
// no record.
class TRctfdLayerUndo : public ILayerUndoWriter {
 public:
  explicit TRctfdLayerUndo(IRctfdImg_UndoRedo_Handler& handler) : handler_(handler) {}
  void BeginUndo() override { handler_.BeginUndo(); }
  void EndUndo() override {
    if (handler_.EndUndo() == 0) handler_.FlushUndo();
  }
  void StoreLayerAdded(std::uint32_t index, const VelumoLib::VelumoLayerSettings& l) override {
    handler_.StoreLayerAdded(index, &l);
  }
  void StoreLayerDeleted(std::uint32_t index, const VelumoLib::VelumoLayerSettings& l) override {
    handler_.StoreLayerDeleted(index, &l);
  }
  void StoreLayerModified(std::uint32_t index, const VelumoLib::VelumoLayerSettings& before,
                          const VelumoLib::VelumoLayerSettings& after) override {
    if (!SameRecord(before, after)) handler_.StoreLayerModified(index, &before, &after);
  }

 private:
  IRctfdImg_UndoRedo_Handler& handler_;
};

}  // namespace

void TRectifiedImageForm::ApplyLanguage() {
  for (const TTextRow& row : kTexts) {
    const QString text = Msg(row.msg);
    if (row.kind == TTextKind::kHint) {
      if (auto* w = findChild<QWidget*>(row.control)) SetHint(w, text);
      continue;
    }
    if (auto* label = findChild<QLabel*>(row.control)) {
      label->setText(text);
    } else if (auto* menu = findChild<QMenu*>(row.control)) {
      menu->setTitle(text);
    } else if (auto* action = findChild<QAction*>(row.control)) {
      action->setText(text);
    }
  }
  UpdateCaption();
  AfterZoomOrScaleUpdate();
  // The property bars show names of the new language.
  HandleSelectionChange();
  // The command line knows the commands by their names in the new language.
  if (cmdCtx_) {
    cmdCtx_->UnregisterImageCommands();
    cmdCtx_->RegisterImageCommands();
  }
}

void TRectifiedImageForm::UpdatePropSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  for (std::uint16_t id : {kExportVectorsCmd, kLayersCmd}) enabled.Include(id);
  // The property combos and the text tool bar.
  for (std::uint16_t id = 1601; id <= 1608; ++id) enabled.Include(id);
  enabled.Include(1610);
  for (std::uint16_t id = 1618; id <= 1621; ++id) enabled.Include(id);
  for (std::uint16_t id : kUnsentCmds) enabled.Include(id);
  unsigned selected = 0;
  if (drawing_ && drawing_->GetSelectedCount(&selected) == 0 && selected != 0)
    enabled.Include(kObjLayerCurrentCmd);
  // The text bar shows the font of the current properties.
  auto record = std::make_unique<ObjPropsRecord>();
  if (!MainFormDataLinker().GetCurrentProps(this, nullptr, record.get(), nullptr) ||
      !(record->ValidMask & kPropFont))
    return;
  const ObjPropsFont& font = record->Font;
  const std::pair<std::uint16_t, bool> marks[] = {
      {kTextBoldCmd, font.Bold != 0},           {kTextItalicCmd, font.Italic != 0},
      {kTextUnderlineCmd, font.Underline != 0}, {kTextAlignLeftCmd, font.Align == 0},
      {kTextAlignCentreCmd, font.Align == 1},   {kTextAlignRightCmd, font.Align == 2}};
  for (auto [id, on] : marks)
    if (on) checked.Include(id);
}

bool TRectifiedImageForm::ProcessPropCmd(std::uint16_t id) {
  switch (id) {
    case kExportVectorsCmd:
      DoCmd_ExportVectors();
      return true;
    case kLayersCmd:
      DoCmd_Layers();
      return true;
    default:
      return false;
  }
}

void TRectifiedImageForm::DoCmd_Layers() {
  if (!vectors_) return;
  int result = QDialog::Rejected;
  {
    // The records go to this window's document.
    IRctfdImg_UndoRedo_Handler* handler = UndoHandler(true);
    std::unique_ptr<TRctfdLayerUndo> undo;
    if (handler) undo = std::make_unique<TRctfdLayerUndo>(*handler);
    TLayersDialog dialog(this, vectors_.get(), undo.get());
    result = TDialogRunner::Exec(dialog);
  }
  if (result != QDialog::Accepted) return;
  // New objects go to the layer made current in the dialog.
  ShowCurrentLayer(true);
  ReloadDrawing(true);
}

void TRectifiedImageForm::ShowCurrentLayer(bool refresh) {
  TMainFormDataLinker& linker = MainFormDataLinker();
  auto slot0 = std::make_unique<ObjPropsRecord>();
  std::uint32_t current = 0;
  if (!linker.GetSlotProps(this, 0, nullptr, slot0.get()) || !layers_ ||
      layers_->GetCurrentLayer(&current) != 0)
    return;
  slot0->ValidMask |= kPropLayer;
  slot0->LayerMode = kLayerOne;
  slot0->LayerIndex = std::int32_t(current);
  linker.SetSlotPropsEx(this, 0, *slot0, refresh);
}

void TRectifiedImageForm::DoCmd_ExportVectors() {
  std::uint32_t srcId = 0;
  if (!srcImage_ || srcImage_->GetID(&srcId) != 0) return;
  if (IImageWindowProject* project = PrintCommandOwner())
    project->DoCmd_ExportVectors(srcId, cmpId_);
}

}  // namespace velumo
