/*
 * Runs the window of one source photograph, with its plumb lines, control points, markers and
 * vectors drawn over the image. Create builds it in two stages: Loaded makes the drawing, tools
 * and view, then Init attaches the project's data; Dismantle takes everything down once, whichever
 * path gets there first. Commands enter through ProcessOnClick and are offered by UpdateSets,
 * while keys and wheel enter through eventFilter. The drawing holds the entities and the display
 * list a recording of them, so a change of entities has to be followed by ReloadDrawing or a
 * display update.
 */
#include "velumo/srcimg/source_image_form.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "dravio/model/drawing_imp.h"
#include "platform/ferrux/view_tools.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/command_line.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_friend_tool.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_edit_commands.h"
#include "velumo/srcimg/source_gcp_files.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumo/srcimg/source_undistort.h"
#include "velumo/srcimg/src_img_cmd_ctx.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/click_precision.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TSourceImageForm";
// Fractions of the scroll range moved by the arrow keys, Ctrl+arrows and the
// page keys.
constexpr int kArrowFraction = 40;
// With a scroll range of 2000 an arrow key moves 2000 / 40 = 50 and a page key 2000 / 10 = 200.
// The division is between integers, so a range below 40 gives an arrow step of 0.
constexpr int kPageFraction = 10;

// Asks twice: first without a buffer for the length, then for the text. A missing object, a failed
// call or a length of 0 gives an empty string.
template <class T>
QString FileNameOf(T* object) {
  std::uint32_t length = 0;
  if (!object || object->GetFileName(nullptr, &length) != 0 || length == 0) return {};
  // One character more than the reported length, for the closing zero, and never smaller than
  // kFileNameChars.
  std::u16string name(std::max<std::size_t>(length + 1, VelumoLib::kFileNameChars), u'\0');
  if (object->GetFileName(name.data(), &length) != 0) return {};
  // Cuts the oversized buffer at the first zero, so no padding gets into the QString.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return QString::fromStdU16String(name);
}

// Writes a decimal point whatever the system locale is.
QString FormatFixed(double value, int decimals) {
  return QString::number(value, 'f', decimals);
}

}  // namespace

// Leaves the window unfinished on purpose: it can be used only after Loaded and Init, which Create
// runs in that order.
TSourceImageForm::TSourceImageForm(QWidget* parent, Imarex::IRasterImage* raster)
    : TDrawingImageForm(parent, raster) {}

// Answers null when the window could not be completed; the caller never gets a half-built one.
TSourceImageForm* TSourceImageForm::Create(QWidget* parent, VelumoLib::IVelumoProject* project,
                                           std::uint32_t imageId, Imarex::IRasterImage* raster) {
  auto* form = new TSourceImageForm(parent, raster);
  // False when one of the two stages threw, for example Init for an image id the project does not
  // know.
  const bool made = VelumoGuard(kClass, "TSourceImageForm", [&] {
    form->Loaded();
    form->Init(project, imageId);
  });
  if (made) return form;
  // Nothing outside the window may keep pointing at it.
  VelumoGuard(kClass, "~TSourceImageForm", [&] { form->Dismantle(); });
  // The destructor calls Dismantle again, which returns at once because the first call has set
  // dismantled_.
  delete form;
  return nullptr;
}

TSourceImageForm::~TSourceImageForm() {
  // Set before the teardown, so events and command updates that arrive while members are being
  // released turn back at their first test.
  destroying_ = true;
  VelumoGuard(kClass, "~TSourceImageForm", [this] { Dismantle(); });
}

void TSourceImageForm::Loaded() {
  VelumoGuard(kClass, "Loaded", [this] {
    // The drawing doubles as the mark that this stage has run; a second call changes nothing.
    if (drawing_) return;
    // Adopt takes over the reference a new object starts with; Share, used in Init, is for a
    // pointer whose owner keeps its own.
    drawing_ = Fondix::StdRef<Dravio::ICADDrawing>::Adopt(new Dravio::ICADDrawingImp());
    // The tool host comes before the base binds the paint surface to it.
    SetDrawing(drawing_.get());
    tools_ = Fondix::StdRef<ISrcImgFormTools>::Adopt(new ISrcImgFormTools(this));
    TBaseImageForm::Loaded();
    // The view asks for the display list and the drawing at each use and stores neither. It has
    // to, since the display list is made only later, in Init.
    view_ = std::make_unique<TSrcImgFormView>(
        this, [this] { return DisplayList(); }, [this] { return drawing_.get(); });
    drawTargetImp_ =
        Fondix::StdRef<ISrcImgDrawTargetImp>::Adopt(new ISrcImgDrawTargetImp(view_.get()));
    drawTargetImp_->SetOption(0, 1);
    // A plain pointer to the object held by drawTargetImp_; Dismantle clears it before that
    // reference is let go.
    drawTarget_ = drawTargetImp_.get();
    SetDrawTarget(drawTarget_);
    feedback_ =
        std::make_unique<TSrcImgFeedbackPainter>(view_.get(), [] { return TClock::NowMs(); });
    // Scrolling moves the image under the overlay, so each scroll step has the tools draw their
    // feedback again.
    if (PaintBox()) PaintBox()->OnScrolled = [this] { ViewChanged(); };
    BuildStatusBar();
  });
}

// Builds the row with the zoom and pointer read-outs. The texts here are placeholders: ApplyTexts
// puts in the captions and AfterZoomOrScaleUpdate the figures.
void TSourceImageForm::BuildStatusBar() {
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(22);
  QFont small = panel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  panel->setFont(small);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  zoomLabel_ = new QLabel(QStringLiteral("100.0%"), panel);
  zoomLabel_->setObjectName("ZoomLabel");
  zoomLabel_->setAlignment(Qt::AlignCenter);
  // A fixed width keeps the coordinates beside it from shifting when the zoom text gets longer or
  // shorter.
  zoomLabel_->setFixedWidth(61);
  xLabel_ = new QLabel(QStringLiteral("X:"), panel);
  xLabel_->setObjectName("XLabel1");
  xCoordLabel_ = new QLabel(QStringLiteral("000000.0000"), panel);
  xCoordLabel_->setObjectName("XCoordLabel");
  xCoordLabel_->setMinimumWidth(114);
  yLabel_ = new QLabel(QStringLiteral("Y:"), panel);
  yLabel_->setObjectName("YLabel1");
  yCoordLabel_ = new QLabel(QStringLiteral("000000.0000"), panel);
  yCoordLabel_->setObjectName("YCoordLabel");
  yCoordLabel_->setMinimumWidth(114);
  row->addWidget(zoomLabel_);
  row->addWidget(xLabel_);
  row->addWidget(xCoordLabel_);
  row->addWidget(yLabel_);
  row->addWidget(yCoordLabel_);
  row->addStretch(1);
  if (QLayout* layout = this->layout()) layout->addWidget(panel);
}

void TSourceImageForm::BuildPopupMenu() {
  BuildViewPopupMenu();
  // "Go back" is the Escape key by another road. fromSurface is false, so the tools are not
  // offered the key first and the window's own Escape handling runs.
  connect(goBackCmd_, &QAction::triggered, this, [this] {
    VelumoGuard(kClass, "GoBackToToolCmdClick", [this] {
      int key = Qt::Key_Escape;
      FormKeyDown(key, Qt::NoModifier, false);
    });
  });
  // The entries are brought up to date just before the menu opens, not each time a tool changes.
  connect(popup_, &QMenu::aboutToShow, this, [this] { SPB_PopupMenuPopup(); });
}

// The second stage: ties the window to its project and image, then makes the display list, tools,
// menu and commands. It needs the draw target and tool host from Loaded and throws when the image
// is missing.
void TSourceImageForm::Init(VelumoLib::IVelumoProject* project, std::uint32_t imageId) {
  project_ = Fondix::StdRef<VelumoLib::IVelumoProject>::Share(project);
  imageId_ = imageId;
  VelumoLib::IVelumoSrcImage* image = nullptr;
  // A window without its image would fail on every later step.
  if (!project || project->GetSourceImageByID(imageId, &image) != 0 || !image)
    throw std::runtime_error("source image " + std::to_string(imageId) + " not found");
  srcImage_ = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(image);
  VelumoLib::IVelumoVectors* vectors = nullptr;
  // Vectors are optional; without them vectors_ stays null and the vector commands are not
  // offered.
  if (image->GetVectors(&vectors) == 0)
    vectors_ = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(vectors);

  TVelumoDisplayListParms parms;
  parms.Zoomer = Zoomer();
  parms.DrawTarget = drawTarget_;
  parms.PaintSurface = PaintBox() ? PaintBox()->viewport() : nullptr;
  // Without the global settings the display list is made without DirectX.
  parms.UseDirectX = AppGlobals && AppGlobals->UseDirectX ? 1 : 0;
  SetDisplayList(new IVelumoDisplayList(HatchRegistry, parms));

  // Friend tools, feedback painter, rectangle keeper and commit handler are all in place before
  // CreateTools, so no tool is made without the parts it relies on.
  if (tools_) {
    MakeFriendTools();
    tools_->SetFeedbackPainter([this](Utensa::ITool*, const Utensa::ToolDrawRequest& request) {
      return feedback_ ? feedback_->Paint(request) : 0;
    });
    tools_->SetRectKeeper(feedback_.get());
    tools_->SetCommitHandler(MakeSrcCommitHandler(*this));
    tools_->CreateTools();
  }
  if (PaintBox()) {
    // Two filters, because the events arrive at different widgets: keys at the paint box, resize
    // and wheel at its viewport.
    PaintBox()->installEventFilter(this);
    PaintBox()->viewport()->installEventFilter(this);
  }
  BuildPopupMenu();
  RegisterCommands();
  // Fills the drawing from the image's lists; ReloadDrawing(true) repeats this after the lists
  // were changed behind the drawing's back.
  LoadDrawingEntities(drawing_.get(), srcImage_.get());
  cmdCtx_ = Fondix::StdRef<ISrcImgCmdCtx>::Adopt(new ISrcImgCmdCtx(CmdProcessor, this));
  UpdateCaption();
}

// Makes the snap tool and the grip mover, which share one snap window. That window is held by the
// form and must outlive both, so Dismantle destroys the tools before it.
void TSourceImageForm::MakeFriendTools() {
  snapWindow_ = std::make_unique<TImageFormSnapWindow>(this, [this] { return DisplayList(); });
  auto snap = Fondix::StdRef<Utensa::IFriendTool>::Adopt(
      new IVelumoSnapToolImp_SrcImg(snapWindow_.get(), &SnapButtons().Settings()));
  // Kept as a plain pointer for the lambda below. The tool host receives both the owning reference
  // and the lambda.
  auto* mover = new IVelumoHandleMoverToolImp_SrcImg(snapWindow_.get(), &GripSnapSettings());
  auto handles = Fondix::StdRef<Utensa::IFriendTool>::Adopt(mover);
  tools_->SetFriendTools(std::move(snap), std::move(handles),
                         [mover](std::uintptr_t* entity, std::uint32_t* grip) {
                           return HandleMoverGrip(*mover, entity, grip);
                         });
}

// The overlay holds feedback drawn for the old scroll position or scale. It is wiped first and
// then drawn anew, or traces of the old picture would remain.
void TSourceImageForm::ViewChanged() {
  if (!view_) return;
  view_->Overlay().Clear();
  if (tools_ && tools_->Manager()) tools_->Manager()->RedrawFeedback();
}

// One undo handler is shared by the application's windows and replays into the form it is bound
// to. With bind true this window becomes that form; with false the binding is just looked at. Null
// when there is no handler or it is of another kind.
ISrcImg_UndoRedo_Handler* TSourceImageForm::UndoHandler(bool bind) {
  auto* handler = dynamic_cast<ISrcImg_UndoRedo_Handler*>(SrcImgUndoHandler);
  if (handler && bind && handler->GetForm() != this) handler->SetForm(this);
  return handler;
}

void TSourceImageForm::DoShow() {
  TBaseImageForm::DoShow();
  FormShow();
}

// The order counts: texts and caption come first, because the prompt at the end shows the window
// title, and the data linker must know the window before a selection can be shown in its controls.
void TSourceImageForm::FormShow() {
  VelumoGuard(kClass, "FormShow", [this] {
    ApplyTexts();
    UpdateCaption();
    ActivateTool(u"_select", 0);
    // Keys reach FormKeyDown through the paint box, so it needs the focus from the start.
    if (PaintBox()) PaintBox()->setFocus();
    AfterZoomOrScaleUpdate();
    JoinDataLinker();
    if (cmdCtx_) cmdCtx_->ShowFirstPrompt(windowTitle());
  });
}

// Enters the window with the starting properties for new objects. If AddWindow refuses, the
// records and the current window stay as they are.
void TSourceImageForm::JoinDataLinker() {
  TMainFormDataLinker& linker = MainFormDataLinker();
  if (!linker.AddWindow(this)) return;
  // Only line style and layer are offered for a source image.
  auto rec = std::make_unique<ObjPropsRecord>();
  rec->SrcImage = srcImage_.get();
  rec->ImageID = imageId_;
  rec->Vectors = vectors_.get();
  rec->Drawing = drawing_.get();
  rec->ValidMask = kPropLineStyle | kPropLayer;
  Pixara::GfxColor::SetByLayer(&rec->Color);
  rec->LnStyleMode = kLnStyleNamed;
  // Eleven characters: the ten letters of the name and its closing zero.
  std::char_traits<char16_t>::copy(rec->LnStyleName, u"CONTINUOUS", 11);
  rec->LnWidthMode = kLnWidthByLayer;
  rec->LayerMode = kLayerOne;
  rec->LayerIndex = 0;
  // Text allocated here is kept through propsText_, which Dismantle frees after the window has
  // left the linker.
  SetDefaultTextProps(*rec, propsText_);
  SetNewWindowSlots(linker, this, *rec);
  linker.SetCurrentWindow(this, true);
}

// Hands the shared parts over to this window: undo handler, property controls and command line. A
// window on its way out must not take them, hence the test.
void TSourceImageForm::FormActivate() {
  if (destroying_ || IsClosed()) return;
  UndoHandler(true);
  MainFormDataLinker().SetCurrentWindow(this, true);
  if (cmdCtx_) cmdCtx_->WindowActivated();
  InvalidateCommands(false);
}

// Puts the current language's texts into labels and actions; it may run again at any time. An
// entry whose label or action does not exist is passed over.
void TSourceImageForm::ApplyTexts() {
  const struct {
    QLabel* label;
    QAction* action;
    MsgRef<> msg;
  } texts[] = {{xLabel_, nullptr, msg::m6101},
               {yLabel_, nullptr, msg::m6102},
               {nullptr, goBackCmd_, msg::m6103},
               {nullptr, zoomMenu_ ? zoomMenu_->menuAction() : nullptr, msg::m6104},
               {nullptr, panCmd_, msg::m6105},
               {nullptr, selectCmd_, msg::m6106},
               {nullptr, propertiesCmd_, msg::m6107},
               {nullptr, zoom11Cmd_, msg::m6108},
               {nullptr, zoomInCmd_, msg::m6109},
               {nullptr, zoomOutCmd_, msg::m6110},
               {nullptr, zoomWindowCmd_, msg::m6111}};
  for (const auto& t : texts) {
    if (t.label) t.label->setText(GetMsg(t.msg));
    if (t.action) t.action->setText(GetMsg(t.msg));
  }
  UpdateCaption();
  AfterZoomOrScaleUpdate();
  // The command names follow the language.
  if (cmdCtx_) {
    // Taken out before they are entered again, so the old names do not stay beside the new ones.
    cmdCtx_->UnregisterImageCommands();
    cmdCtx_->RegisterImageCommands();
  }
}

void TSourceImageForm::UpdateCaption() {
  VelumoGuard(kClass, "UpdateCaption", [this] {
    const std::filesystem::path prj =
        project_ ? ProjectFileName(project_.get()) : std::filesystem::path();
    // A project that has no file name yet is shown by a message text in its place.
    const QString p =
        prj.empty() ? GetMsg(msg::m6117) : QString::fromStdU16String(prj.filename().u16string());
    // The file name alone, without its folder; empty when the image has no name.
    const QString f = QFileInfo(FileNameOf(srcImage_.get())).fileName();
    const QString caption = p + ": " + GetMsg(msg::m6118) + " " + f + " " + GetMsg(msg::m6119);
    setWindowTitle(caption);
  });
}

void TSourceImageForm::AfterZoomOrScaleUpdate() {
  VelumoGuard(kClass, "AfterZoomUpdate", [this] {
    double s = 100;
    if (Zoomer()) Zoomer()->GetScale(&s);
    // The scale is a factor: 1.0 reads "100.0%" and 0.5 reads "50.0%".
    if (zoomLabel_) zoomLabel_->setText(FormatFixed(s * 100, 1) + "%");
    // The friend tools' apertures: 32 and 36 device pixels in image units.
    UpdateSnapTolerances(*this, s);
    ViewChanged();
    // The read-out names the point now under the pointer, none off the view.
    if (!PaintBox() || !xCoordLabel_ || !yCoordLabel_) return;
    QWidget* viewport = PaintBox()->viewport();
    // No mouse event comes with a zoom, so the pointer's place is asked for and turned into
    // viewport coordinates.
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    if (viewport->rect().contains(at)) {
      Kartex::T_POINT2D under{0, 0};
      // Done after the zoom has changed: the same pixel now lies over another image point.
      ClientToWorld(at, &under);
      LiveMouseCoordsTracking(at.x(), at.y(), under, {under.x, under.y, 0});
    } else {
      xCoordLabel_->clear();
      yCoordLabel_->clear();
    }
  });
}

void TSourceImageForm::LiveMouseCoordsTracking(int, int, const Kartex::T_POINT2D& space,
                                               const Kartex::T_POINT3D&) {
  VelumoGuard(kClass, "LiveMouseCoordsTracking", [&] {
    // Four decimals for each coordinate, as in the placeholder texts of the status bar.
    if (xCoordLabel_) xCoordLabel_->setText(FormatFixed(space.x, 4));
    if (yCoordLabel_) yCoordLabel_->setText(FormatFixed(space.y, 4));
  });
}

void TSourceImageForm::OverlayedDisplay(QPainter& buffer) {
  VelumoGuard(kClass, "OverlayedDisplay", [&] {
    // The base draws first, so the tools' feedback lies on top of what it puts there.
    TBaseImageForm::OverlayedDisplay(buffer);
    if (view_) view_->Overlay().CombineInto(buffer);
  });
}

// Records the display list anew: the optical-axis mark first, then the drawing's entities. With
// fromProject false the entities are kept, and with them their selection; with true they are
// thrown away and built again from the image.
void TSourceImageForm::ReloadDrawing(bool fromProject) {
  IVelumoDisplayList* list = DisplayList();
  if (!drawing_ || !list) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out. Qt stacks override cursors, so one missing restore would
  // leave the wait cursor showing.
  struct TRestore {
    ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  // Comes before the lists are emptied, so the friend tools do not carry a snap or grip over from
  // the old recording.
  ResetFriendTools();
  Vistra::IDisplayListImp& rec = list->Recorder();
  rec.Clear();
  if (fromProject) {
    drawing_->Clear();
    LoadDrawingEntities(drawing_.get(), srcImage_.get());
  }
  Kartex::T_POINT2D axis{0, 0};
  // Without a known axis the mark is left out and the entities are still drawn.
  if (srcImage_ && srcImage_->GetOpticalAxis(&axis) == 0) {
    const Kartex::T_POINT2D d = ContentPoint(axis);
    const double x = d.x, y = d.y;
    // The casts drop the fraction towards zero: 12.9 becomes 12.
    auto to = [&rec](double px, double py) { rec.MoveTo(std::int32_t(px), std::int32_t(py)); };
    rec.PenColor(kAxisCrossColor);
    rec.PenUp();
    to(x - kAxisMarkArm, y);
    rec.PenDown();
    to(x + kAxisMarkArm + 1, y);
    rec.PenUp();
    to(x, y - kAxisMarkArm);
    rec.PenDown();
    to(x, y + kAxisMarkArm + 1);
    rec.PenUp();
    rec.PenColor(kAxisRingColor);
    // The pen starts at angle 0, which is also where the first step of the loop lands.
    to(x + kAxisMarkArm, y);
    rec.PenDown();
    // Draws the ring as a polygon. With 4 sides the angles would be 0, 90, 180 and 270 degrees.
    for (int i = 0; i < kAxisMarkSides; ++i) {
      const double a = 2 * std::numbers::pi * i / kAxisMarkSides;
      to(x + kAxisMarkArm * std::cos(a), y + kAxisMarkArm * std::sin(a));
    }
    // The loop ends one side short of the full turn; this stroke closes the ring.
    to(x + kAxisMarkArm, y);
    rec.PenUp();
  }
  // After the axis mark, so the entities are recorded over it.
  if (drawTarget_) drawing_->DisplayTo(drawTarget_);
  RepaintView();
}

bool TSourceImageForm::ActivatePanTool(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  ActivateTool(u"_pan", 1);
  return true;
}

// Turns a long press into a selection notice for the select tool, and does nothing while another
// tool is active. Both points are the press point, so the notice describes a pick at one place.
void TSourceImageForm::OnLongButtonPress(const Utensa::MouseToolRequest& press) {
  if (!tools_ || !IsActiveTool(u"_select")) return;
  Utensa::ToolNotification pick(Utensa::kNotifyProgress, press.Header());
  pick.SetPointAt(12, press.Point);
  pick.SetPointAt(108, press.Point);
  pick.Write<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt, 1);
  tools_->OnSelectProgress(pick);
}

// Makes the zoom tool active and leaves the scale alone. The commands are invalidated so that
// UpdateSets moves the check mark to the new tool.
void TSourceImageForm::DoCmd_ZoomIn() {
  VelumoGuard(kClass, "DoCmd_ZoomIn", [this] {
    ActivateTool(u"_zoomin", 1);
    InvalidateCommands(false);
  });
}

void TSourceImageForm::DoCmd_ZoomOut() {
  VelumoGuard(kClass, "DoCmd_ZoomOut", [this] {
    ActivateTool(u"_zoomout", 1);
    InvalidateCommands(false);
  });
}

void TSourceImageForm::DoCmd_ZoomWindow() {
  VelumoGuard(kClass, "DoCmd_ZoomWindow", [this] {
    ActivateTool(u"_zoomwindow", 1);
    InvalidateCommands(false);
  });
}

void TSourceImageForm::DoCmd_ZoomFit() {
  ZoomToFit();
}

void TSourceImageForm::DoCmd_SelectAll() {
  VelumoGuard(kClass, "DoCmd_SelectAll", [this] {
    if (!drawing_) return;
    drawing_->SelectAll([](Dravio::ICADEntity*, void*) { return 1; }, nullptr);
    // Any entity may have changed its look, so the whole list is recorded again; the entities
    // themselves stay.
    ReloadDrawing(false);
    InvalidateCommands(false);
    HandleSelectionChange();
  });
}

void TSourceImageForm::DoCmd_UnselectAll() {
  VelumoGuard(kClass, "DoCmd_UnselectAll", [this] {
    if (!drawing_) return;
    drawing_->UnselectAll(nullptr, nullptr);
    ReloadDrawing(false);
    InvalidateCommands(false);
    HandleSelectionChange();
  });
}

void TSourceImageForm::DoCmd_InvertSelection() {
  VelumoGuard(kClass, "DoCmd_InvertSelection", [this] {
    if (!drawing_) return;
    drawing_->InvertSelection(nullptr, nullptr);
    ReloadDrawing(false);
    InvalidateCommands(false);
    HandleSelectionChange();
  });
}

// Called after selections, edits, deletions and list commands, so it must cope with an empty
// selection; ShowSrcSelectionProps does so by going back to the properties for new objects.
void TSourceImageForm::HandleSelectionChange() {
  ShowSrcSelectionProps(*this);
}

// ---- commands -------------------------------------------------------------

void TSourceImageForm::RegisterCommands() {
  VelumoGuard(kClass, "RegisterCommands", [this] {
    const std::pair<QAction*, std::uint16_t> bindings[] = {{zoom11Cmd_, srccmd::kZoomNone},
                                                           {zoomInCmd_, srccmd::kZoomIn},
                                                           {zoomOutCmd_, srccmd::kZoomOut},
                                                           {zoomWindowCmd_, srccmd::kZoomWindow},
                                                           {panCmd_, srccmd::kPan},
                                                           {selectCmd_, srccmd::kSelect},
                                                           {propertiesCmd_, srccmd::kProperties}};
    // Each control is registered with this window as its owner, and UnregisterCommands removes
    // them by that owner without needing the list again.
    for (auto [action, id] : bindings)
      if (action) RegisterCmdControl(action, id, this);
  });
}

void TSourceImageForm::UnregisterCommands() {
  VelumoGuard(kClass, "UnregisterCommands", [this] { UnregisterCmdControls(this); });
}

// Works out which commands are enabled and checked for the window's present state. It also has one
// effect: a tool whose condition has gone is replaced by the select tool at the end.
void TSourceImageForm::UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  VelumoGuard(kClass, "UpdateSets", [&] {
    if (destroying_ || IsClosed() || !PaintBox()) return;
    TFenzoMainForm* main = TFenzoMainForm::Instance();
    // Only the active child window speaks for the commands; without this test a window in the
    // background could switch on commands for its own selection.
    if (!main || main->ActiveFenzoChild() != this) return;
    // History, magnifier and the hide flags.
    TBaseImageForm::UpdateSets(enabled, checked);
    // Printing is handled here but not offered (the project window's).
    if (PrintCommandOwner())
      for (std::uint16_t id : {kImageShowImgInfoCmd, kSaveImageCmd, kSaveImageCopyCmd})
        enabled.Include(id);
    const bool zoomer = Zoomer() != nullptr;
    const bool zoomInRoom = ZoomRoom(kZoomInFactor), zoomOutRoom = ZoomRoom(kZoomOutFactor);
    unsigned selected = 0;
    // Success is 0, so a failed count is treated as no selection.
    const bool selection = drawing_ && drawing_->GetSelectedCount(&selected) == 0 && selected != 0;
    std::uint32_t count = 0;
    // Strictly below the limit: at kMaxCadenti lines there is no room for one more and the
    // plumb-line tools are no longer offered.
    const bool cadRoom =
        srcImage_ && srcImage_->GetCadentiCount(&count) == 0 && count < kMaxCadenti;
    const bool gcpRoom =
        srcImage_ && srcImage_->GetGCPointCount(&count) == 0 && count < kMaxGCPoints;
    // The stack is shared and asked by document key, so steps made for another image do not enable
    // undo here.
    const bool canUndo = AppUndoStack && AppUndoStack->CanUndo(DocKey()) != 0;
    const bool canRedo = AppUndoStack && AppUndoStack->CanRedo(DocKey()) != 0;
    using namespace srccmd;
    // Adds to the set and never takes away; a false condition leaves a command as the base class
    // set it.
    auto include = [&enabled](bool on, std::initializer_list<std::uint16_t> ids) {
      if (on)
        for (auto id : ids) enabled.Include(id);
    };
    include(canUndo, {kEditUndo});
    include(canRedo, {kEditRedo});
    include(true, {kEditSelectAll, kZoomNone, kZoomFit, kZoomWindow, kRectify});
    // The photograph's own commands and the control-point files.
    include(true,
            {kCmdRotate90CCW, kCmdRotate90CW, kCmdCrop, kCmdUndistort, kCmdImportXYZPts,
             kCmdExportPoints, kCmdGCPDelUnused, kCmdGCPSwapXY, kCmdGCPSwapYZ, kCmdGCPSwapXZ});
    include(selection, {kEditUnselectAll, kEditInvert, kEditDelete, kProperties});
    include(selection, {kEditCut, kEditCopy});
    include(ClipboardMgr()->CanPaste() == 1, {kEditPaste});
    include(zoomInRoom, {kZoomIn});
    include(zoomOutRoom, {kZoomOut});
    include(zoomer, {kSelect});
    // count is used again here. The call fills it before the comparison reads it, because && works
    // from left to right.
    const bool vectorRoom = vectors_ && vectors_->GetCount(&count) == 0 && count < kMaxVectors;
    include(vectorRoom, {kXLine});
    include(zoomer && cadRoom, {kHCad, kVCad});
    include(zoomer && gcpRoom, {kGCPoint});
    include(zoomer, {kOpticalAxis});
    std::uint32_t markers = 0;
    include(zoomer && srcImage_ && srcImage_->GetDistortionMarkerCount(&markers) == 0 &&
                markers < kMaxMarkers,
            {kMarkerArc});
    include(selection, {kDragCopy, kDragMove});
    include(Scrollable(), {kPan});
    // Snap modes need something to snap to; centre, quadrant and tangent
    // have nothing on a photograph.
    const bool snapRoom = vectorRoom || gcpRoom || cadRoom;
    // Snap modes are set both ways, unlike the commands above, so a mode enabled elsewhere is also
    // switched off when it has no use here.
    for (std::uint16_t id = kSnapFirstModeCmd; id <= kSnapLastModeCmd; ++id) {
      const bool never = id >= kSnapCentreCmd && id <= kSnapTangentCmd;
      if (never || !snapRoom)
        enabled.Exclude(id);
      else
        enabled.Include(id);
    }
    const std::pair<std::uint16_t, const char16_t*> toolChecks[] = {
        {kSelect, u"_select"},         {kZoomIn, u"_zoomin"},           {kZoomOut, u"_zoomout"},
        {kZoomWindow, u"_zoomwindow"}, {kOpticalAxis, u"_opticalaxis"}, {kHCad, u"_cadenteh"},
        {kVCad, u"_cadentev"},         {kGCPoint, u"_gcpoint"},         {kPan, u"_pan"},
        {kXLine, u"_v_xline"},         {kDragCopy, u"_dragcopy"},       {kDragMove, u"_dragmove"},
        {kCmdCrop, u"_selectcroprect"}};
    for (auto [id, name] : toolChecks)
      if (ToolState(name)) checked.Include(id);
    // Tools that can no longer work give way to "_select".
    if (!tools_) return;
    // When the last free control point is placed, the count reaches kMaxGCPoints, gcpRoom turns
    // false and the point tool gives way at the next update. The pan tool goes likewise once the
    // whole image fits in the view.
    const bool back =
        (!cadRoom && (IsActiveTool(u"_cadenteh") || IsActiveTool(u"_cadentev"))) ||
        (!gcpRoom && IsActiveTool(u"_gcpoint")) || (!Scrollable() && IsActiveTool(u"_pan")) ||
        (!zoomInRoom && IsActiveTool(u"_zoomin")) || (!zoomOutRoom && IsActiveTool(u"_zoomout"));
    if (back) ActivateTool(u"_select", 0);
  });
}

// Carries out one command and answers true when it is dealt with here, even if there was nothing
// to do. Unknown ids go on to the base class, and false is also the guard's answer on failure.
bool TSourceImageForm::ProcessOnClick(std::uint16_t id) {
  return VelumoGuard(
      kClass, "ProcessOnClick",
      [&]() -> bool {
        if (destroying_ || IsClosed()) return false;
        // Any command may change the entities, so a pending snap or grip is dropped before it
        // runs.
        ResetFriendTools();
        if (HandlePrintCommand(id, imageId_, kNoImageId)) return true;
        if (id == kImageShowImgInfoCmd) {
          // The information of this window's photograph, not the tree's.
          if (IImageWindowProject* project = PrintCommandOwner())
            project->ShowImageInfo(srcImage_.get(), Image(), imageId_);
          return true;
        }
        if (id == kSaveImageCmd || id == kSaveImageCopyCmd) {
          // This window's photograph, whatever the tree shows.
          if (IImageWindowProject* project = PrintCommandOwner())
            project->DoCmd_SaveSelImg(id == kSaveImageCopyCmd ? 1 : 0, imageId_, kNoImageId);
          return true;
        }
        using namespace srccmd;
        switch (id) {
          case kEditUndo:
          case kEditRedo:
            // The handler replays into the window that gives the command.
            UndoHandler(true);
            // Asked again although UpdateSets already checked, since the command can arrive after
            // the stack has changed.
            if (AppUndoStack && id == kEditUndo && AppUndoStack->CanUndo(DocKey()))
              AppUndoStack->Undo(DocKey());
            if (AppUndoStack && id == kEditRedo && AppUndoStack->CanRedo(DocKey()))
              AppUndoStack->Redo(DocKey());
            return true;
          case kRectify:
            // Hands over the precisions of the placed plumb lines and the zoom at which the whole
            // image would fit the view.
            DoCmd_Rectify(
                {project_.get(), srcImage_.get(), Image(), nullptr, &placed_.plumb, FitZoom()});
            return true;
          case kCmdRotate90CCW:
          case kCmdRotate90CW:
          case kCmdCrop:
            DoCmd_ImageGeometry(*this, id);
            return true;
          case kCmdUndistort:
            DoCmd_Undistort(*this);
            return true;
          case kCmdImportXYZPts:
            DoCmd_ImportPointsCSV(*this);
            return true;
          case kCmdExportPoints:
            DoCmd_ExportGCPs(*this);
            return true;
          case kCmdGCPDelUnused:
            DoCmd_DeleteUnusedGCPs(*this);
            return true;
          case kCmdGCPSwapXY:
          case kCmdGCPSwapYZ:
          case kCmdGCPSwapXZ:
            DoCmd_SwapGCPAxes(*this, id);
            return true;
          case kEditDelete:
            DeleteSelectedSrcObjects(*this);
            return true;
          case kEditCut:
            DoCmd_Cut();
            return true;
          case kEditCopy:
            DoCmd_Copy();
            return true;
          case kEditPaste:
            DoCmd_Paste();
            return true;
          case kProperties:
            EditSelectedSrcObjects(*this);
            return true;
          case kEditSelectAll:
            DoCmd_SelectAll();
            return true;
          case kEditUnselectAll:
            DoCmd_UnselectAll();
            return true;
          case kEditInvert:
            DoCmd_InvertSelection();
            return true;
          case kZoomIn:
            DoCmd_ZoomIn();
            return true;
          case kZoomOut:
            DoCmd_ZoomOut();
            return true;
          case kZoomFit:
            DoCmd_ZoomFit();
            return true;
          case kZoomWindow:
            DoCmd_ZoomWindow();
            return true;
          case kZoomNone:
            SetZoomScale(true, 1.0, nullptr);
            return true;
          case kPan:
            ActivateTool(u"_pan", 1);
            return true;
          default:
            break;
        }
        const std::pair<std::uint16_t, const char16_t*> tools[] = {
            {kSelect, u"_select"}, {kOpticalAxis, u"_opticalaxis"}, {kHCad, u"_cadenteh"},
            {kVCad, u"_cadentev"}, {kGCPoint, u"_gcpoint"},         {kMarkerArc, u"_dmarkerarc"},
            {kXLine, u"_v_xline"}, {kDragCopy, u"_dragcopy"},       {kDragMove, u"_dragmove"}};
        // These commands do no more than change the tool; the work follows later, through the
        // tools' commit handler.
        for (auto [cmd, name] : tools) {
          if (cmd != id) continue;
          ActivateTool(name, 0);
          return true;
        }
        // The main window sees the snap modes too.
        if (id >= kSnapFirstModeCmd && id <= kSnapLastModeCmd) {
          ProcessSnapCmd(id);
          return TFenzoMDIChildForm::ProcessOnClick(id);
        }
        // The rectified window's editing commands mean nothing here.
        static constexpr std::uint16_t kSwallowed[] = {651, 653, 654, 655, 657, 658, 659,
                                                       660, 661, 662, 663, 665, 666, 667};
        // Answered as done without doing anything, so they do not travel on to the base class.
        for (auto swallowed : kSwallowed)
          if (swallowed == id) return true;
        // History, magnifier and the hide flags, or the framework's answer.
        return TBaseImageForm::ProcessOnClick(id);
      },
      false);
}

void TSourceImageForm::AppIsIdle(bool& done) {
  VelumoGuard(kClass, "AppIsIdle", [&] {
    // feedback_ is missing before Loaded, and idle calls can come that early.
    if (destroying_ || IsClosed() || !feedback_) return;
    // The kept selection rectangle changes colour while it stays.
    if (feedback_->Blink()) done = false;
  });
}

void TSourceImageForm::SPB_PopupMenuPopup() {
  InvalidateCommands(true);
  // The entry is shown only when the tool manager answers 0 here, and the item after it follows
  // the same state.
  const bool back = tools_ && tools_->Manager() && tools_->Manager()->HasSuspendedTool() == 0;
  if (goBackCmd_) goBackCmd_->setVisible(back);
  if (afterGoBack_) afterGoBack_->setVisible(back);
}

// ---- keys and wheel ---------------------------------------------------------

void TSourceImageForm::ScrollBy(int dx, int dy) {
  if (TScrollPaintBox* box = PaintBox()) ScrollTo(box->HorzPos() + dx, box->VertPos() + dy, false);
}

// Offers a key to the active tool, then to the window's own keys, and passes the rest to the
// command line. key is set to 0 as the sign that it has been used, and eventFilter reads it that
// way.
void TSourceImageForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift, bool fromSurface,
                                   const QString& text) {
  // The key that goes on in the command line goes last: the command it may
  // end there could close this window.
  int forward = 0;
  VelumoGuard(kClass, "FormKeyDown", [&] {
    TScrollPaintBox* box = PaintBox();
    if (destroying_ || IsClosed() || !box) return;
    // Keys that do not come from the paint surface, such as the Escape of the popup menu, skip the
    // tools.
    if (tools_ && fromSurface) {
      Utensa::KeyToolRequest request =
          Utensa::MakeKeyToolRequest(std::uint32_t(key), shift & Qt::ShiftModifier,
                                     shift & Qt::AltModifier, shift & Qt::ControlModifier);
      // An answer of 0 means the tool has used the key; forward is still 0, so the command line
      // does not get it as well.
      if (tools_->HandleInputEvent(request.Header()) == 0) {
        key = 0;
        return;
      }
    }
    // Runs on every way out from here on, because a key may have changed the tool, and with it the
    // cursor.
    struct TCursorAfter {
      ISrcImgFormTools* host;
      ~TCursorAfter() {
        if (host) host->UpdateCursor();
      }
    } cursorAfter{tools_.get()};
    // Taken out of the modifiers and remembered apart; otherwise the exact comparisons with
    // NoModifier and ControlModifier would fail for keys of the numeric pad.
    const bool keypad = shift & Qt::KeypadModifier;
    shift &= ~Qt::KeypadModifier;
    const bool zoomInRoom = ZoomRoom(kZoomInFactor), zoomOutRoom = ZoomRoom(kZoomOutFactor);
    const int hr = box->HorzRange(), vr = box->VertRange();
    // The image point in the middle of the view, taken before zooming so that keyboard zoom works
    // around what the user is looking at.
    auto centre = [&] {
      Kartex::T_POINT2D c{0, 0};
      ClientToWorld(QPoint(box->ClientWidth() / 2, box->ClientHeight() / 2), &c);
      return c;
    };
    if (shift == Qt::NoModifier) {
      switch (key) {
        case Qt::Key_Escape: {
          key = 0;
          ResetFriendTools();
          // The running command ends first, and then the selection stays.
          const bool commandEnded = cmdCtx_ && cmdCtx_->EndCommandOnEscape();
          // Escape goes back one level at a time. With the select tool active and no command ended
          // by this press, it clears the selection; otherwise it sets the select tool. In any
          // other tool it leaves that tool first.
          if (IsActiveTool(u"_select") || !tools_) {
            unsigned selected = 0;
            if (!commandEnded && drawing_ && drawing_->GetSelectedCount(&selected) == 0 &&
                selected != 0)
              DoCmd_UnselectAll();
            else
              ActivateTool(u"_select", 0);
          } else {
            // A null name leaves the active tool for the one before it.
            ActivateTool(nullptr, 0);
            // Nothing to go back to: the select tool takes over.
            if (tools_->Manager() && tools_->Manager()->HasNoActiveTool() == 1)
              ActivateTool(u"_select", 0);
          }
          InvalidateCommands(false);
          break;
        }
        case Qt::Key_Delete:
          key = 0;
          ExecCommand(srccmd::kEditDelete);
          break;
        case Qt::Key_Asterisk:
          // The key counts as used only when the command was accepted. An asterisk from the main
          // row is left for the command line, as are plus and minus below.
          if (keypad && ExecCommand(srccmd::kZoomNone)) key = 0;
          break;
        case Qt::Key_Plus:
          // At the zoom limit the key is not used up here and goes on to the command line.
          if (keypad && zoomInRoom) {
            key = 0;
            const Kartex::T_POINT2D c = centre();
            ZoomInStep(&c);
          }
          break;
        case Qt::Key_Minus:
          if (keypad && zoomOutRoom) {
            key = 0;
            const Kartex::T_POINT2D c = centre();
            ZoomOutStep(&c);
          }
          break;
        case Qt::Key_Left:
        case Qt::Key_Right:
          key == Qt::Key_Left ? ScrollBy(-hr / kArrowFraction, 0)
                              : ScrollBy(hr / kArrowFraction, 0);
          key = 0;
          break;
        case Qt::Key_Up:
        case Qt::Key_Down:
          key == Qt::Key_Up ? ScrollBy(0, -vr / kArrowFraction) : ScrollBy(0, vr / kArrowFraction);
          key = 0;
          break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          key == Qt::Key_PageUp ? ScrollBy(0, -vr / kPageFraction)
                                : ScrollBy(0, vr / kPageFraction);
          key = 0;
          break;
        case Qt::Key_Home:
          key = 0;
          // At the origin already, nothing moves and no entry is added to the view history.
          if (box->HorzPos() != 0 || box->VertPos() != 0) {
            PushViewHistory(-1, -1, 0);
            box->SetScrollPos(0, 0);
            InvalidateCommands(false);
          }
          break;
        case Qt::Key_End:
          key = 0;
          ScrollTo(hr, vr, true);
          break;
        default:
          break;
      }
    } else if (shift == Qt::ControlModifier) {
      switch (key) {
        case Qt::Key_Left:
          key = 0;
          ScrollBy(-hr / kPageFraction, 0);
          break;
        case Qt::Key_Right:
          key = 0;
          ScrollBy(hr / kPageFraction, 0);
          break;
        case Qt::Key_5:
          if (!keypad) break;
          key = 0;
          // Puts the middle of the image in the middle of the view: with a range of 2000 and a
          // view 800 wide the position is (2000 - 800) / 2 = 600.
          ScrollTo((hr - box->ClientWidth()) / 2, (vr - box->ClientHeight()) / 2, true);
          break;
        case Qt::Key_Asterisk:
          if (!keypad) break;
          key = 0;
          DoCmd_ZoomFit();
          break;
        default:
          break;
      }
    }
    // Typing in the image goes on in the command line; modifier keys stay.
    const bool modifierKey = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                             key == Qt::Key_Meta || key == Qt::Key_AltGr;
    // A key used above is 0 by now, so forward stays 0 for it and just the leftover keys go on.
    if (!modifierKey) forward = key;
    // Cleared for leftover and modifier keys too, so eventFilter stops the press there and the
    // paint box does not act on it a second time.
    key = 0;
  });
  // Outside the first guard and after its cursor update, so nothing of this window is needed once
  // the command line has the key. eventFilter then returns on key being 0 without touching a
  // member.
  if (forward != 0)
    VelumoGuard(kClass, "FormKeyDown", [&] { ForwardKeyToCommandLine(forward, shift, text); });
}

void TSourceImageForm::FormKeyUp(int, Qt::KeyboardModifiers) {
  // The "_select" cursor follows Shift.
  if (tools_) tools_->UpdateCursor();
}

// Zooms around the point under the pointer. handled tells eventFilter whether the event ends here
// or goes on to the base class.
void TSourceImageForm::FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons,
                                      int delta, const QPoint& client, bool& handled) {
  VelumoGuard(kClass, "FormMouseWheel", [&] {
    if (destroying_ || IsClosed() || !Zoomer() || !PaintBox()) return;
    // With the middle button held the wheel does not zoom and handled keeps the caller's value.
    if (buttons & Qt::MiddleButton) return;
    shift &= ~Qt::KeypadModifier;
    if (shift == Qt::NoModifier) {
      // Read before the scale changes; afterwards the same pixel would stand for another image
      // point.
      Kartex::T_POINT2D w{0, 0};
      ClientToWorld(client, &w);
      double s = 1;
      Zoomer()->GetScale(&s);
      if (delta < 0 && ZoomRoom(kZoomOutFactor))
        SetZoomScale(true, s * kZoomOutFactor, &w);
      else if (delta >= 0 && ZoomRoom(kZoomInFactor))
        SetZoomScale(true, s * kZoomInFactor, &w);
      // At the zoom's limit the pointer still goes to the middle.
      WarpCursorAfterWheel(client, w);
      handled = true;
      return;
    }
    // With Shift, Ctrl or Alt held the wheel is left to the base class.
    handled = false;
  });
}

// Receives the events of the paint box and its viewport, and checks watched for each kind, since
// both widgets report here. True stops the event.
bool TSourceImageForm::eventFilter(QObject* watched, QEvent* event) {
  TScrollPaintBox* box = PaintBox();
  if (!box || destroying_) return TBaseImageForm::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == box) {
        auto* e = static_cast<QKeyEvent*>(event);
        int key = e->key();
        FormKeyDown(key, e->modifiers(), true, e->text());
        // Anything other than 0 means FormKeyDown turned back early, so the key takes its usual
        // way.
        if (key == 0) return true;
      }
      break;
    case QEvent::ShortcutOverride:
      // The numeric pad's keys are the window's own, before any menu
      // shortcut of the same key on the main row.
      if (watched == box) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (IsKeypadViewKey(*e)) {
          // Accepting this event makes Qt deliver the key as a normal press in place of the
          // shortcut; the KeyPress case above then handles it.
          e->accept();
          return true;
        }
      }
      break;
    case QEvent::KeyRelease:
      if (watched == box) {
        auto* e = static_cast<QKeyEvent*>(event);
        FormKeyUp(e->key(), e->modifiers());
      }
      break;
    case QEvent::Resize:
      // A new surface size empties the overlay; the tools draw again.
      if (watched == box->viewport()) ViewChanged();
      break;
    case QEvent::Wheel:
      if (watched == box->viewport()) {
        auto* e = static_cast<QWheelEvent*>(event);
        bool handled = false;
        FormMouseWheel(e->modifiers(), e->buttons(), e->angleDelta().y(), e->position().toPoint(),
                       handled);
        if (handled) return true;
      }
      break;
    default:
      break;
  }
  return TBaseImageForm::eventFilter(watched, event);
}

// ---- teardown ---------------------------------------------------------------

void TSourceImageForm::TearDown() {
  // This class lets go of its parts while the base still has the paint box and zoomer they refer
  // to.
  Dismantle();
  TBaseImageForm::TearDown();
}

// Reached from a failed Create, from TearDown and from the destructor. The flag is set before any
// work, so the second of them, or a call from within, does nothing.
void TSourceImageForm::Dismantle() {
  if (dismantled_) return;
  dismantled_ = true;
  // The command context goes first, since it works on this form and its parts.
  if (cmdCtx_) cmdCtx_->Close();
  cmdCtx_.reset();
  // This image's undo records go with the window. The handler goes back
  // to the window it served, but never stays bound to this one.
  ISrcImg_UndoRedo_Handler* handler = UndoHandler(false);
  TSourceImageForm* served = handler ? handler->GetForm() : nullptr;
  // Must come before srcImage_ is released, as the records are removed by this document's key.
  if (AppUndoStack && srcImage_) AppUndoStack->ResetForDocument(DocKey());
  // The form served is read before the reset and set again after it, so another window's binding
  // survives whatever the reset did to it.
  if (handler) handler->SetForm(served == this ? nullptr : served);
  if (feedback_) feedback_->DropRememberedRect();
  MainFormDataLinker().RemoveWindow(this);
  // The pointer is exchanged for null as it is freed, so the text cannot be released twice.
  if (propsText_) Lintra::LStrDestroyW(std::exchange(propsText_, nullptr));
  // The tools refer to the snap window, the view and the drawing, so they go before all of these.
  if (tools_) tools_->DestroyTools();
  tools_.reset();
  UnregisterCommands();
  SetDisplayList(nullptr);
  snapWindow_.reset();
  // The base lets go of the draw target first and the reference is dropped last, so no one is left
  // holding a released object.
  SetDrawTarget(nullptr);
  drawTarget_ = nullptr;
  drawTargetImp_.reset();
  // From the inside out: vectors belong to the image and the image to the project.
  vectors_.reset();
  srcImage_.reset();
  project_.reset();
  drawing_.reset();
  InvalidateCommands(false);
}

// The precision of a click at the present zoom, used for ends placed or typed now; 0.0 when there
// is no zoomer to ask.
double TSourceImageForm::PrecisionHere() const {
  return Zoomer() ? VelumoLib::ClickPrecisionAtZoom(Zoomer()->GetZoom()) : 0.0;
}

// The zoom at which the whole image fits the view, whatever the zoom is now. An image or view
// without a size gives 0.0, which also keeps the division from meeting a zero.
double TSourceImageForm::FitZoom() const {
  std::uint32_t width = 0, height = 0;
  if (!PaintBox() || !Image() || Image()->GetSize(&width, &height) != 0 || width == 0 ||
      height == 0)
    return 0.0;
  const QSize view = PaintBox()->viewport()->size();
  if (view.isEmpty()) return 0.0;
  // The tighter direction decides: a 4000 x 2000 image in an 800 x 600 view gives 0.2 and 0.3, so
  // the answer is 0.2.
  return std::min(double(view.width()) / width, double(view.height()) / height);
}

// The coarsest of the marker's three points speaks for the whole marker: 0.5, 2.0 and 1.0 give
// 2.0. A marker with no recorded precisions gives 0.0.
double TSourceImageForm::MarkerClickPrecision(std::uint32_t id) const {
  const auto known = placed_.markers.find(id);
  if (known == placed_.markers.end()) return 0.0;
  const auto& p = known->second.points;
  return std::max({p[0], p[1], p[2]});
}

}  // namespace velumo
