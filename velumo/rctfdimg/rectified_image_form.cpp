/*
 * Runs the window of one rectified image: its drawing, tools, display list, commands and keys.
 * Create sets it up in two steps, Loaded for the drawing, tool host and draw target, then Init for
 * the project's objects, the tools and the entities. Commands come in through ProcessOnClick and
 * are enabled by UpdateSets; after a change ShowSelectionChange, ShowAddedEntities or
 * ReloadDrawing bring the display list up to date. Dismantle takes it all apart in a fixed order
 * and does its work once, whichever of Create, TearDown or the destructor gets there first.
 */
#include "velumo/rctfdimg/rectified_image_form.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/zoomer.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/command_line.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"
#include "velumo/rctfdimg/rctfd_edit_commands.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_image_geometry.h"
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"
#include "velumo/rctfdimg/rctfd_part_record.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/rctfdimg/rctfd_readout_row.h"
#include "velumo/rctfdimg/rctfd_selection_work.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rctfd_transforms.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TRectifiedImageForm";
// Fractions of the scroll range moved by the small and large scroll steps.
constexpr int kSmallStep = 40;
// Both are divisors, so the larger number is the smaller step: on a range of 4000 the small step
// is 4000 / 40 = 100 and the large one 4000 / 10 = 400.
constexpr int kLargeStep = 10;

// Asks twice, first with a null buffer for the length and then for the name itself. A null object,
// a failed call or a zero length gives an empty string, for which UpdateCaption puts in a
// placeholder.
template <class T>
QString FileNameOf(T* object) {
  std::uint32_t length = 0;
  if (!object || object->GetFileName(nullptr, &length) != 0 || length == 0) return {};
  std::u16string name(std::max<std::size_t>(length + 1, VelumoLib::kFileNameChars), u'\0');
  if (object->GetFileName(name.data(), &length) != 0) return {};
  // Cut at the first null; the padding of the buffer would otherwise become part of the QString.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return QFileInfo(QString::fromStdU16String(name)).fileName();
}

}  // namespace

TRectifiedImageForm::TRectifiedImageForm(QWidget* parent, Imarex::IRasterImage* raster)
    : TDrawingImageForm(parent, raster) {}

// Gives back a window whose set-up ran through, or null. The constructor only hands its arguments
// to the base; the work that can throw or be cancelled runs under the guard. `opening` stays the
// caller's: the form points at it during this call and no longer.
TRectifiedImageForm* TRectifiedImageForm::Create(QWidget* parent,
                                                 VelumoLib::IVelumoProject* project,
                                                 VelumoLib::IVelumoSrcImage* srcImage,
                                                 std::uint32_t cmpId, Imarex::IRasterImage* raster,
                                                 TLongWorkProgress* opening) {
  auto* form = new TRectifiedImageForm(parent, raster);
  form->opening_ = opening;
  const bool made = VelumoGuard(kClass, "TRectifiedImageForm", [&] {
    form->Loaded();
    form->Init(project, srcImage, cmpId);
  });
  // Cleared before the outcome is judged, so that neither a finished window nor Dismantle can
  // reach the caller's progress object.
  form->opening_ = nullptr;
  // The guard's success alone is not enough: Init returns normally when the loading of the
  // entities is broken off, and a cancelled opening must still give no window.
  if (made && !(opening && opening->Cancelled())) return form;
  // Nothing outside the window may keep pointing at it.
  VelumoGuard(kClass, "~TRectifiedImageForm", [&] { form->Dismantle(); });
  // The destructor calls Dismantle again, which finds dismantled_ set and returns.
  delete form;
  return nullptr;
}

TRectifiedImageForm::~TRectifiedImageForm() {
  // Set first: UpdateSets, ProcessOnClick and the key and wheel handlers test it and turn away
  // what comes in during the teardown.
  destroying_ = true;
  VelumoGuard(kClass, "~TRectifiedImageForm", [this] { Dismantle(); });
}

void TRectifiedImageForm::Loaded() {
  VelumoGuard(kClass, "Loaded", [this] {
    // A second call finds the drawing made and does nothing, so the tool host and the target are
    // not built twice.
    if (drawing_) return;
    drawing_ = Fondix::StdRef<Dravio::ICADDrawing>::Adopt(new Dravio::ICADDrawingImp());
    InstallRectifiedDrawingExtensions(drawing_.get());
    SetDrawing(drawing_.get());
    // The tool host comes before the base binds the paint surface to it.
    tools_ = Fondix::StdRef<IRctfdImgFormTools>::Adopt(new IRctfdImgFormTools(this));
    TBaseImageForm::Loaded();
    // The functions look up the list and the drawing at each use. The display list does not exist
    // yet, since Init makes it, and Dismantle later sets it to null; a pointer taken here would be
    // wrong both times.
    view_ = std::make_unique<TSrcImgFormView>(
        this, [this] { return DisplayList(); }, [this] { return drawing_.get(); });
    auto* target = new IRctfdImgDrawTargetImp(view_.get());
    drawTargetImp_ = Fondix::StdRef<ISrcImgDrawTargetImp>::Adopt(target);
    // Text heights in millimetres and points follow the raster's resolution.
    std::uint32_t dpi = 0;
    if (Image() && Image()->GetResolutionY(&dpi) == 0) target->SetResolutionY(dpi);
    // Points given to the target are drawing points.
    drawTargetImp_->SetOption(0, 1);
    // A plain alias of what drawTargetImp_ owns; Dismantle has to clear it together with the
    // owner.
    drawTarget_ = drawTargetImp_.get();
    SetDrawTarget(drawTarget_);
    // The target above got its resolution once, but the painter asks for it through the second
    // function whenever it needs it, and gets 0 when the image is gone or has none.
    feedback_ = std::make_unique<TRctfdFeedbackPainter>(
        view_.get(), [] { return TClock::NowMs(); },
        [this] {
          std::uint32_t dpi = 0;
          return Image() && Image()->GetResolutionY(&dpi) == 0 ? dpi : 0u;
        });
    feedback_->SetBlinkInterval(kSelRectBlinkMs);
    // Without this, tool feedback drawn before a scroll would stay where it was while the image
    // moves under it.
    if (PaintBox()) PaintBox()->OnScrolled = [this] { ViewChanged(); };
    BuildStatusBar();
  });
}

void TRectifiedImageForm::BuildStatusBar() {
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(22);
  auto* row = new TReadoutRow(panel);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  // Rank 0 marks a readout that stays at any width, as the coordinates do; the zoom has rank 1.
  // The panel is the label's parent and deletes it.
  auto label = [panel, row](const char* name, const QString& text, int rank, int width) {
    auto* l = new QLabel(text, panel);
    l->setObjectName(name);
    row->AddReadout(l, rank, width);
    return l;
  };
  // The pointer's coordinates stay at any width; the zoom and the map
  // scale go last.
  zoomLabel_ = label("ZoomLabel", QStringLiteral("1.000X"), 1, 61);
  xLabel_ = label("XLabel1", QStringLiteral("X:"), 0, 0);
  xCoordLabel_ = label("XCoordLabel", QStringLiteral("000000.0000"), 0, 114);
  yLabel_ = label("YLabel1", QStringLiteral("Y:"), 0, 0);
  yCoordLabel_ = label("YCoordLabel", QStringLiteral("000000.0000"), 0, 114);
  statusLabels_.Build(panel, row);
  readout_.Build(panel, row);
  if (QLayout* layout = this->layout()) layout->addWidget(panel);
}

void TRectifiedImageForm::BuildPopupMenu() {
  BuildViewPopupMenu();
  // Back is the Escape key by another way. FormKeyDown takes the key by reference, hence the
  // variable, and with fromSurface false the active tool is not offered the key first, so it
  // cannot keep it to itself.
  connect(goBackCmd_, &QAction::triggered, this, [this] {
    int key = Qt::Key_Escape;
    FormKeyDown(key, Qt::NoModifier, false);
  });
  afterGoBack_->setObjectName("AfterGoBackToToolCmd");
  beforeProperties_->setObjectName("N1");
  beforeProperties_->setVisible(false);
  propertiesCmd_->setVisible(false);
  // "Back" only while a tool waits under a temporary one.
  connect(popup_, &QMenu::aboutToShow, this, [this] {
    InvalidateCommands(true);
    const bool back = tools_ && tools_->Manager() && tools_->Manager()->HasSuspendedTool() == 0;
    goBackCmd_->setVisible(back);
    afterGoBack_->setVisible(back);
  });
}

// Throws for what the window cannot do without: the project, the source image and a computed image
// that is rectified. Vectors, layers and the georeference may be missing; the code that uses
// vectors_ and layers_ tests them for null.
void TRectifiedImageForm::Init(VelumoLib::IVelumoProject* project,
                               VelumoLib::IVelumoSrcImage* srcImage, std::uint32_t cmpId) {
  project_ = Fondix::StdRef<VelumoLib::IVelumoProject>::Share(project);
  srcImage_ = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Share(srcImage);
  cmpId_ = cmpId;
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  if (!project || !srcImage || srcImage->GetComputedImageByID(cmpId, &cmp) != 0 || !cmp)
    throw std::runtime_error("computed image " + std::to_string(cmpId) + " not found");
  // The look-up hands over a reference, and `held` releases it on every way out, the throw just
  // below included. image_ takes a reference of its own with Share.
  const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  // A mosaic has no rectified image's lists: the window cannot show it.
  auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp);
  if (!rectified)
    throw std::runtime_error("computed image " + std::to_string(cmpId) + " is not rectified");
  image_ = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>::Share(rectified);
  VelumoLib::IVelumoVectors* vectors = nullptr;
  if (image_->GetVectors(&vectors) == 0 && vectors) {
    vectors_ = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(vectors);
    VelumoLib::IVelumoLayers* layers = nullptr;
    if (vectors_->GetLayers(&layers) == 0 && layers)
      layers_ = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(layers);
  }
  // Absent when the image is neither georeferenced nor scaled.
  Pixara::IGfxRotoTrans* rotoTrans = nullptr;
  if (image_->GetRotoTrans(&rotoTrans) == 0 && rotoTrans) SetRotoTrans(rotoTrans);

  TVelumoDisplayListParms parms;
  parms.Zoomer = Zoomer();
  parms.DrawTarget = drawTarget_;
  parms.PaintSurface = PaintBox() ? PaintBox()->viewport() : nullptr;
  parms.UseDirectX = AppGlobals && AppGlobals->UseDirectX ? 1 : 0;
  SetDisplayList(new IVelumoDisplayList(HatchRegistry, parms));
  // The seven secondary lists of the tools' previews.
  DisplayList()->Recorder().NewSecondaryDList(0);
  // Hatch entities find their patterns through the drawing.
  if (HatchRegistry) drawing_->SetHatchRegistry(HatchRegistry);

  WriteSettings();
  // The painter and the keeper of the rectangle are handed to the tool host before the tools are
  // made; the commits, the crop handler and the raster editing are attached once the tools exist.
  if (tools_) {
    snapWindow_ = std::make_unique<TImageFormSnapWindow>(this, [this] { return DisplayList(); });
    SetUpToolFriends();
    tools_->SetFeedbackPainter([this](Utensa::ITool*, const Utensa::ToolDrawRequest& request) {
      return feedback_ ? feedback_->Paint(request) : 0;
    });
    tools_->SetRectKeeper(feedback_.get());
    tools_->CreateTools();
    rctfd::InstallCommits(*this);
    InstallRctfdCropHandler(*this);
    InstallRctfdTransformCommits(*this);
    SetUpRasterEdit();
  }
  // Both widgets are watched because eventFilter takes keys from the box and the wheel from its
  // viewport.
  if (PaintBox()) {
    PaintBox()->installEventFilter(this);
    PaintBox()->viewport()->installEventFilter(this);
  }
  BuildPopupMenu();
  RegisterCommands();
  {
    // With 500 vectors an opening's bar gets a total of 1000, of which the loading is one half and
    // the first display the other. Without an opening `own` holds a bar of 500 for the loading
    // alone; being optional, it exists only in that case, and it closes at the end of this block.
    std::uint32_t count = 0;
    if (vectors_) vectors_->GetCount(&count);
    std::optional<TLongWorkProgress> own;
    TLongWorkProgress* progress = opening_;
    // An opening's bar goes on through the first display: half of its
    // work.
    if (progress)
      progress->SetTotal(2 * std::uint64_t{count});
    else
      progress = &own.emplace(this, GetMsg(msg::m23723), count);
    // Leaving here means editing_ and cmdCtx_ stay null, which is why DoShow, FormKeyDown and
    // Dismantle test them.
    if (!LoadRectifiedDrawingEntities(drawing_.get(), image_.get(), progress)) return;
  }
  // Made after the loading, so that the entities just read are not reported as changes.
  // ReloadDrawing keeps the same rule by taking the notification off around its load.
  editing_ = std::make_unique<TRctfdEditing>(*this);
  editing_->InstallEntityChangeNotify();
  UpdateCaption();
  cmdCtx_ = Fondix::StdRef<IRctfdImgCmdCtx>::Adopt(new IRctfdImgCmdCtx(CmdProcessor, this));
  cmdCtx_->ShowFirstPrompt(windowTitle());
  WatchDeactivation();
}

void TRectifiedImageForm::WriteSettings() {
  Tabrex::ITaggedValSet* settings = DocumentSettings();
  if (!settings) return;
  // The type of the value picks the field: a double goes to F64, anything else to I32. The
  // literals below therefore matter: writing 0 in place of 0.0 would store the elevation as an
  // integer.
  auto write = [settings](std::uint32_t tag, auto value) {
    Tabrex::TaggedValSetValue v{};
    v.Size = Tabrex::kTaggedValSetValueSize;
    v.Tag = tag;
    if constexpr (std::is_same_v<decltype(value), double>)
      v.Value.F64 = value;
    else
      v.Value.I32 = value;
    settings->SetValue(&v);
  };
  write(kRctfdFlagTag, 1);
  write(kRctfdZDefaultTag, 0.0);
  write(kRctfdElevationTag, 0.0);
  write(kRctfdFactorTag, 1.0);
  write(kRctfdSignTag, 1);
  write(kRctfdAppliedSignTag, 1);
}

void TRectifiedImageForm::DoShow() {
  TBaseImageForm::DoShow();
  VelumoGuard(kClass, "FormShow", [this] {
    ApplyLanguage();
    if (editing_) editing_->JoinDataLinker();
    ActivateTool(u"_select", 0);
    if (PaintBox()) PaintBox()->setFocus();
    // The labels were built with sample texts; this call and the next put real readouts in their
    // place before the pointer has moved.
    LiveMouseCoordsTracking(0, 0, {0, 0}, {0, 0, 0});
    AfterZoomOrScaleUpdate();
  });
}

// A project file "a.x", a source "b.jpg" and a result "c.tif" read "a.x: b.jpg -> c.tif" followed
// by message m5359. Each of the three names has a placeholder message for when it is empty.
void TRectifiedImageForm::UpdateCaption() {
  VelumoGuard(kClass, "UpdateCaption", [this] {
    const std::filesystem::path prj =
        project_ ? ProjectFileName(project_.get()) : std::filesystem::path();
    const QString p =
        prj.empty() ? GetMsg(msg::m5357) : QString::fromStdU16String(prj.filename().u16string());
    auto orUnnamed = [](const QString& name) { return name.isEmpty() ? GetMsg(msg::m5358) : name; };
    setWindowTitle(p + ": " + orUnnamed(FileNameOf(srcImage_.get())) + " -> " +
                   orUnnamed(FileNameOf(image_.get())) + " " + GetMsg(msg::m5359));
  });
}

void TRectifiedImageForm::AfterZoomOrScaleUpdate() {
  VelumoGuard(kClass, "AfterZoomUpdate", [this] {
    // Stays 1 when there is no zoomer, so the readout and the tolerances still get a usable scale.
    double s = 1;
    if (Zoomer()) Zoomer()->GetScale(&s);
    if (zoomLabel_) zoomLabel_->setText(ZoomReadout(s));
    ShowScaleReadouts();
    // The friend tools' apertures follow the zoom.
    UpdateSnapTolerances(*this, s);
    // Last, so that the tools draw their feedback again with the tolerances of the new scale.
    ViewChanged();
  });
}

void TRectifiedImageForm::LiveMouseCoordsTracking(int, int, const Kartex::T_POINT2D& space,
                                                  const Kartex::T_POINT3D&) {
  VelumoGuard(kClass, "LiveMouseCoordsTracking", [&] { ShowCoordReadouts(&space); });
}

void TRectifiedImageForm::OverlayedDisplay(QPainter& buffer) {
  VelumoGuard(kClass, "OverlayedDisplay", [&] {
    // The order is the stacking: the raster being edited comes under the tools' feedback, and the
    // raster overlays go on after both.
    TBaseImageForm::OverlayedDisplay(buffer);
    if (raster_) raster_->PaintOverlay(buffer);
    if (view_) view_->Overlay().CombineInto(buffer);
    DrawRasterOverlays(buffer);
  });
}

// Wipes the feedback overlay and has the tools draw it again for the present view; without the
// wipe the feedback of the old view would remain beside the new. Does nothing until Loaded has
// made view_.
void TRectifiedImageForm::ViewChanged() {
  if (!view_) return;
  view_->Overlay().Clear();
  if (tools_ && tools_->Manager()) tools_->Manager()->RedrawFeedback();
}

// Fills the display list anew, either from the drawing as it stands or, with fromProject, after
// reading the drawing's entities again from the image. Use it when the whole list is out of date;
// ShowAddedEntities and ShowSelectionChange do less work for additions and selections.
void TRectifiedImageForm::ReloadDrawing(bool fromProject) {
  IVelumoDisplayList* list = DisplayList();
  if (!drawing_ || !drawTarget_ || !list) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, the early return for a cancelled opening and an
  // exception included.
  struct TRestore {
    ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  // The window of a cancelled opening is never shown.
  if (opening_ && opening_->Cancelled()) return;
  ResetFriendTools();
  list->Recorder().Clear();
  if (fromProject) {
    // Loading is no change of the user's: no hatch follows it.
    if (editing_) editing_->RemoveEntityChangeNotify();
    drawing_->Clear();
    LoadRectifiedDrawingEntities(drawing_.get(), image_.get());
    if (editing_) editing_->InstallEntityChangeNotify();
  }
  // The recording that follows reports no progress while it runs; its share is added in one go
  // afterwards.
  if (opening_) opening_->BeforeSilentPart();
  // Opens a bulk that EndBulk must close on either branch below, since the recorded groups are
  // indexed there together.
  list->Recorder().BeginBulk();
  // Parts size the list at their join.
  if (!RecordEntitiesInParts(0, false)) {
    // Taken when the entities were not recorded in parts: the drawing then displays itself whole
    // to the target.
    list->Recorder().Reserve(drawing_->GetEntityCount());
    drawing_->DisplayTo(drawTarget_);
  }
  if (TLongWorkProgress* progress = opening_) {
    // Half recorded, half indexed, as the entities shown after a paste.
    const std::uint64_t count = drawing_->GetEntityCount(), recorded = count / 2;
    // Of 501 entities, 250 units count as recorded and 251 are left for the indexing, which
    // reports its own steps.
    progress->Advance(recorded);
    list->Recorder().EndBulk(&VelumoLib::RunTiles,
                             [progress](std::size_t more) { progress->Advance(more); });
  } else {
    list->Recorder().EndBulk(&VelumoLib::RunTiles);
  }
  RepaintView();
}

// Records the entities from `first` up to the end of the drawing. With 100 entities shown and 20
// pasted, first is 100 and End is 120. False means nothing was recorded this way and the caller
// has to display them itself. drawing_ is used untested, so a caller must have checked it, as the
// two here do.
bool TRectifiedImageForm::RecordEntitiesInParts(unsigned first, bool added) {
  IVelumoDisplayList* list = DisplayList();
  if (!list || !view_) return false;
  TPartRecordRequest request;
  // Loaded made the drawing and the target of just these classes, so the casts find them.
  request.Drawing = dynamic_cast<Dravio::ICADDrawingImp*>(drawing_.get());
  request.Target = dynamic_cast<IRctfdImgDrawTargetImp*>(drawTargetImp_.get());
  request.View = view_.get();
  request.First = first;
  request.End = drawing_->GetEntityCount();
  request.Added = added;
  return RecordInParts(request, list->Recorder());
}

namespace {

// Kinds whose recorded operations are the same selected or not: the
// selected look is the group's flag.
bool SelectedLookIsTheFlag(const Dravio::CADEntityDataHdr& record) {
  // Kinds outside the standard range count as drawing otherwise too. Recording such an entity
  // again costs a little time; relying on the flag could leave its old look on the screen.
  switch (record.IntfID) {
    case Dravio::CAD_ENTITY_BLOCK:
    case Dravio::CAD_ENTITY_INSERT:
    case Dravio::CAD_ENTITY_IMAGE:
      return false;
    default:
      return record.IntfID >= Dravio::CAD_ENTITY_POINT &&
             record.IntfID <= Dravio::CAD_ENTITY_LAST_STD;
  }
}

}  // namespace

// Brings the groups' selected flags in line with the entities' records. For most kinds changing
// the flag is all it takes, so a large selection does not cause a recording of each entity.
void TRectifiedImageForm::ShowSelectionChange() {
  IVelumoDisplayList* list = DisplayList();
  if (!drawing_ || !drawTarget_ || !list) return;
  // Groups whose flag changes and whose kind draws otherwise when selected
  // are recorded again, in place.
  std::vector<Dravio::ICADEntity*> again;
  // The flags belong to the entities' own list, while a tool preview may have left a secondary
  // list current.
  list->Recorder().SelectPrimaryDList();
  list->Recorder().SetGroupFlags(
      [](std::uintptr_t ref, std::uint32_t flags, void* user) -> std::uint32_t {
        auto* entity = reinterpret_cast<Dravio::ICADEntity*>(ref);
        Dravio::CADEntityDataHdr* record = nullptr;
        // A group without a readable entity keeps its flags.
        if (!entity || entity->GetEntityData(&record) != 0 || !record) return flags;
        // Bit 0 of a group's flags: selected.
        const std::uint32_t now =
            (record->Flags & Dravio::CADEF_SELECTED) ? flags | 1u : flags & ~1u;
        // Flags 6 on a selected entity become 7. A group that already had 7 is unchanged and not
        // collected, even if its kind draws otherwise when selected.
        if (now != flags && !SelectedLookIsTheFlag(*record))
          static_cast<std::vector<Dravio::ICADEntity*>*>(user)->push_back(entity);
        return now;
      },
      &again);
  // Done after the walk has ended, since displaying an entity writes to the very list that
  // SetGroupFlags goes through.
  for (Dravio::ICADEntity* entity : again) drawing_->DisplayEntityTo(entity, drawTarget_);
  RepaintView();
}

bool TRectifiedImageForm::ActivatePanTool(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  ActivateTool(u"_pan", 1);
  return true;
}

IImageFormTools* TRectifiedImageForm::FormTools() const {
  return tools_.get();
}

// ---- commands ---------------------------------------------------------------

void TRectifiedImageForm::DoCmd_ZoomIn() {
  ActivateTool(u"_zoomin", 1);
}
void TRectifiedImageForm::DoCmd_ZoomOut() {
  ActivateTool(u"_zoomout", 1);
}
void TRectifiedImageForm::DoCmd_ZoomWindow() {
  ActivateTool(u"_zoomwindow", 1);
}
void TRectifiedImageForm::DoCmd_ZoomFit() {
  ZoomToFit();
}

void TRectifiedImageForm::DoCmd_SelectAll() {
  if (!drawing_) return;
  ActivateTool(u"_select", 0);
  // Every selectable entity, without an object made for each, then shown
  // as long work that can be cancelled.
  TRctfdSelectionWork work(*this);
  // The work object is made before the selection changes and shows it afterwards, so
  // AfterSelectionCommand is not called here as it is for the inverted selection.
  drawing_->SelectAll(nullptr, nullptr);
  work.Show();
  InvalidateCommands(false);
}

// With backToSelect false the running tool stays active; the command and the Escape key both pass
// true.
void TRectifiedImageForm::DoCmd_UnselectAll(bool backToSelect) {
  if (!drawing_) return;
  if (backToSelect) ActivateTool(u"_select", 0);
  drawing_->UnselectAll(nullptr, nullptr);
  AfterSelectionCommand();
}

// Expects the new entities to be in the drawing already, from index `first` to its end; those
// before it only have their selection refreshed. In the bulk branch `progress`, which may be null,
// is moved on by exactly one unit for each new entity.
void TRectifiedImageForm::ShowAddedEntities(unsigned first, TLongWorkProgress* progress) {
  IVelumoDisplayList* list = DisplayList();
  if (!drawing_ || !drawTarget_ || !list) return;
  ResetFriendTools();
  ShowSelectionChange();
  const unsigned count = drawing_->GetEntityCount();
  list->Recorder().SelectPrimaryDList();
  // Recorded in bulk: the new entities are indexed together at the end.
  list->Recorder().BeginBulk();
  if (first < count && RecordEntitiesInParts(first, true)) {
    // Half a unit an entity recorded, half a unit indexed.
    const std::uint64_t added = count - first, recorded = added / 2;
    // Keeps the sum exact whatever the indexing reports. With 101 added, 50 are recorded and 51
    // remain: a report of 60 is cut to 51, and after reports of 40 in all the missing 11 are added
    // once EndBulk is done.
    std::uint64_t indexed = 0;
    if (progress) progress->Advance(recorded);
    list->Recorder().EndBulk(&VelumoLib::RunTiles, [&](std::size_t more) {
      more = std::min<std::uint64_t>(more, added - recorded - indexed);
      indexed += more;
      if (progress) progress->Advance(more);
    });
    if (progress) progress->Advance(added - recorded - indexed);
    RepaintView();
    return;
  }
  list->Recorder().Reserve(count);
  for (unsigned i = first; i < count; ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing_->GetEntityAt(i, &raw) != 0 || !raw) continue;
    // GetEntityAt hands over a reference, which this releases at the end of each pass.
    const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    Dravio::CADEntityDataHdr* record = nullptr;
    // Hidden entities get no group but still count as a step of the progress.
    if (entity->GetEntityData(&record) == 0 && record && !(record->Flags & Dravio::CADEF_HIDDEN))
      drawing_->DisplayEntityTo(entity.get(), drawTarget_);
    if (progress) progress->Step();
  }
  list->Recorder().EndBulk(&VelumoLib::RunTiles);
  RepaintView();
}

void TRectifiedImageForm::DoCmd_InvertSelection() {
  if (!drawing_) return;
  ActivateTool(u"_select", 0);
  drawing_->InvertSelection(nullptr, nullptr);
  AfterSelectionCommand();
}

// The common end of commands that change the selection. The display comes first, then the command
// states, and HandleSelectionChange runs last, when both are up to date.
void TRectifiedImageForm::AfterSelectionCommand() {
  ShowSelectionChange();
  RepaintView();
  InvalidateCommands(false);
  HandleSelectionChange();
}

void TRectifiedImageForm::RegisterCommands() {
  VelumoGuard(kClass, "RegisterCommands", [this] {
    using namespace rctcmd;
    // Actions that were not created are skipped. The window is given as owner, and by that owner
    // UnregisterCommands takes all the bindings back.
    const std::pair<QAction*, std::uint16_t> bindings[] = {
        {zoom11Cmd_, kZoomNone},       {zoomInCmd_, kZoomIn}, {zoomOutCmd_, kZoomOut},
        {zoomWindowCmd_, kZoomWindow}, {panCmd_, kPan},       {selectCmd_, kSelect},
        {propertiesCmd_, kProperties}};
    for (auto [action, id] : bindings)
      if (action) RegisterCmdControl(action, id, this);
  });
}

void TRectifiedImageForm::UnregisterCommands() {
  VelumoGuard(kClass, "UnregisterCommands", [this] { UnregisterCmdControls(this); });
}

// Adds to both sets what this window can do at the moment. It starts from the base's answer and
// then asks each group of commands in turn; what nobody includes stays disabled.
void TRectifiedImageForm::UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  VelumoGuard(kClass, "UpdateSets", [&] {
    // Can be asked before the set-up is complete or while the window closes; the sets are then
    // left as they came.
    if (destroying_ || IsClosed() || !PaintBox() || !Zoomer() || !tools_ || !image_ || !drawing_)
      return;
    // History, magnifier, the hide flags and the snap buttons' checks.
    TBaseImageForm::UpdateSets(enabled, checked);
    IncludePrintCommand(enabled);
    // This image's file commands and its information.
    if (PrintCommandOwner())
      for (std::uint16_t id : {kSaveImageCmd, kSaveImageCopyCmd, kImageShowImgInfoCmd})
        enabled.Include(id);
    const bool scrollable = Scrollable();
    const bool zoomInRoom = ZoomRoom(kZoomInFactor), zoomOutRoom = ZoomRoom(kZoomOutFactor);
    std::uint32_t count = 0;
    // In each of these tests the query runs before the comparison, so one `count` serves them all.
    // A failed query means no room, and so does a count equal to the limit.
    const bool gcpRoom = image_->GetGCPointCount(&count) == 0 && count < kMaxRctfdGCPoints;
    const bool kmRoom = image_->GetKnownMeasureCount(&count) == 0 && count < kMaxKnownMeasures;
    const bool cmRoom =
        image_->GetComputedMeasureCount(&count) == 0 && count < kMaxComputedMeasures;
    const bool vectorRoom = vectors_ && vectors_->GetCount(&count) == 0 && count < kMaxRctfdVectors;
    unsigned selected = 0;
    const bool selection = drawing_->GetSelectedCount(&selected) == 0 && selected != 0;
    using namespace rctcmd;
    auto include = [&enabled](bool on, std::initializer_list<std::uint16_t> ids) {
      if (on)
        for (auto id : ids) enabled.Include(id);
    };
    include(true, {kEditSelectAll, kZoomNone, kZoomFit, kSelect, kNoTool, kComputeAreas});
    // The undo stack is the application's; DocKey picks this window's history out of it.
    include(AppUndoStack && AppUndoStack->CanUndo(DocKey()) != 0, {kEditUndo});
    include(AppUndoStack && AppUndoStack->CanRedo(DocKey()) != 0, {kEditRedo});
    include(selection, {kEditUnselectAll, kEditInvert, kEditDelete, kProperties, kToggleFigure,
                        kCloseFigure, kOpenFigure});
    // Without a selection the hatch says so and the sign finds nothing.
    include(true, {kSetSolidSign, kDrawHatch});
    // The property bars' changes: without a selection they find nothing.
    include(true, {kSetZEPNParms, kApplyColorChange, kApplyLineStyleChange, kApplyLineWidthChange,
                   kApplyLayerChange, kApplyFontChange, kTextForTextToolChanged});
    include(zoomInRoom, {kZoomIn, kZoomWindow});
    include(zoomOutRoom, {kZoomOut});
    include(scrollable, {kPan});
    const bool snapRoom = gcpRoom || kmRoom || cmRoom || vectorRoom;
    // The mode ids form a closed range, both ends included. One kind of object that still has room
    // is enough to enable them.
    for (std::uint16_t id = kSnapFirstModeCmd; id <= kSnapLastModeCmd; ++id)
      if (snapRoom) enabled.Include(id);
    const std::pair<std::uint16_t, const char16_t*> toolChecks[] = {{kSelect, u"_select"},
                                                                    {kZoomIn, u"_zoomin"},
                                                                    {kZoomOut, u"_zoomout"},
                                                                    {kZoomWindow, u"_zoomwindow"},
                                                                    {kPan, u"_pan"}};
    for (auto [id, name] : toolChecks)
      if (ToolState(name)) checked.Include(id);
    UpdateToolSets(enabled, checked);
    UpdateGeoRefSets(enabled);
    UpdateRctfdEditSets(*this, enabled);
    if (raster_) raster_->UpdateRasterSets(enabled, checked);
    UpdatePropSets(enabled, checked);
    // Tools that can no longer work give way to "_select".
    const bool back = (!scrollable && IsActiveTool(u"_pan")) ||
                      (!zoomInRoom && (IsActiveTool(u"_zoomin") || IsActiveTool(u"_zoomwindow"))) ||
                      (!zoomOutRoom && IsActiveTool(u"_zoomout"));
    // Disabling the command would not stop a tool that is already running, for example the pan
    // tool after a zoom out has left nothing to scroll.
    if (back) ActivateTool(u"_select", 0);
  });
}

// Offers the id to one group of handlers after the other, and the first that takes it ends the
// search, so an id must not belong to two groups. True means handled. The `false` after the body
// is the answer when the guard catches a failure.
bool TRectifiedImageForm::ProcessOnClick(std::uint16_t id) {
  return VelumoGuard(
      kClass, "ProcessOnClick",
      [&]() -> bool {
        if (destroying_ || IsClosed()) return false;
        // Done for every command, before its handler can change the drawing.
        ResetFriendTools();
        // Taken here only when the source image's id can be read; otherwise the print id goes on
        // to the handlers below.
        if (std::uint32_t srcId = kNoImageId;
            id == kFilePrintCmd && srcImage_ && srcImage_->GetID(&srcId) == 0)
          return HandlePrintCommand(id, srcId, cmpId_);
        if (ProcessImageFileCmd(id)) return true;
        using namespace rctcmd;
        bool handled = true;
        switch (id) {
          case kEditUndo:
            DoCmd_Undo();
            break;
          case kEditRedo:
            DoCmd_Redo();
            break;
          case kEditSelectAll:
            DoCmd_SelectAll();
            break;
          case kEditUnselectAll:
            DoCmd_UnselectAll(true);
            break;
          case kEditDelete:
          case kEditDeleteKeepTool:
            // Only kEditDelete passes true; the other id deletes and leaves the tool alone.
            DoCmd_DeleteSelected(id == kEditDelete);
            break;
          case kProperties:
            DoCmd_EditSelected();
            break;
          case kToggleFigure:
          case kCloseFigure:
          case kOpenFigure:
            // The mode is the distance from kToggleFigure, which itself gives 0, so the values of
            // the three ids relative to each other matter.
            DoCmd_OpenCloseFig(id - kToggleFigure);
            break;
          case kDrawHatch:
            DoCmd_VectorTool(id);
            break;
          case kSetSolidSign:
            DoCmd_SetSolidSign();
            break;
          case kSetZEPNParms:
            DoCmd_SetZEPNParms();
            break;
          case kApplyColorChange:
            ApplyColorChange();
            break;
          case kApplyLineStyleChange:
            ApplyLineStyleChange();
            break;
          case kApplyLineWidthChange:
            ApplyLineWidthChange();
            break;
          case kApplyLayerChange:
            ApplyLayerChange();
            break;
          case kApplyFontChange:
            ApplyFontChange();
            break;
          case kTextForTextToolChanged:
            TextForTextToolChanged();
            break;
          case kEditInvert:
            DoCmd_InvertSelection();
            break;
          case kZoomIn:
            DoCmd_ZoomIn();
            break;
          case kZoomOut:
            DoCmd_ZoomOut();
            break;
          case kZoomFit:
            DoCmd_ZoomFit();
            break;
          case kZoomWindow:
            DoCmd_ZoomWindow();
            break;
          case kZoomNone:
            SetZoomScale(true, 1.0, nullptr);
            break;
          case kPan:
            ActivateTool(u"_pan", 1);
            break;
          case kSelect:
            ActivateTool(u"_select", 0);
            break;
          case kNoTool:
            ActivateTool(u"*dummy*", 0);
            break;
          case kComputeAreas:
            DoCmd_ComputeAreas();
            break;
          // Answered as handled without any action, which keeps these ids from reaching the groups
          // and the base below.
          case 651:
          case 655:
          case 660:
          case 661:
          case 662:
          case 663:
          case 665:
          case 666:
          case 667:
            break;
          default:
            if (ProcessToolCmd(id) || ProcessGeoRefCmd(id) || ProcessPropCmd(id)) break;
            if (ProcessRctfdEditCmd(*this, id)) break;
            if (raster_ && raster_->ProcessRasterCmd(id)) break;
            // The main window sees the snap modes too.
            if (id >= kSnapFirstModeCmd && id <= kSnapLastModeCmd) {
              // The answer comes straight from the framework's class, past TBaseImageForm, and the
              // refresh of the command states at the end is not reached.
              ProcessSnapCmd(id);
              return TFenzoMDIChildForm::ProcessOnClick(id);
            }
            // History, magnifier, hide flags, snap on and off, or the
            // framework's answer.
            handled = TBaseImageForm::ProcessOnClick(id);
            break;
        }
        if (handled) InvalidateCommands(false);
        return handled;
      },
      false);
}

// Zooms one step about the world point under the pointer. True uses the event up; false lets
// eventFilter go on with it.
bool TRectifiedImageForm::WheelZoom(int delta, const QPoint& client) {
  return VelumoGuard(
      kClass, "FormMouseWheel",
      [&] {
        TScrollPaintBox* box = PaintBox();
        if (destroying_ || IsClosed() || !Zoomer() || !box) return false;
        // Turns that came in before the last zoom was drawn are dropped:
        // each zoom redraws the whole view.
        if (wheelPending_) return true;
        wheelPending_ = true;
        // A zero timer fires when the event loop is reached again, after the wheel events already
        // waiting. With `this` as its context it is dropped if the window is deleted first.
        QTimer::singleShot(0, this, [this] { wheelPending_ = false; });
        const double factor = delta < 0 ? kZoomOutFactor : kZoomInFactor;
        Kartex::T_POINT2D w{0, 0};
        // Taken before the zoom: afterwards the same pixel shows another point of the image.
        ClientToWorld(client, &w);
        double s = 1;
        Zoomer()->GetScale(&s);
        // At the zoom's limit the pointer still goes to the middle.
        if (ZoomRoom(factor)) SetZoomScale(true, s * factor, &w);
        WarpCursorAfterWheel(client, w);
        return true;
      },
      false);
}

// True when the key moved or zoomed the view. `shift` must come without the keypad modifier, which
// has its own argument; left in, it would make both comparisons with `shift` fail. The paint box
// is not tested here, as FormKeyDown has done it.
bool TRectifiedImageForm::ViewKey(int key, Qt::KeyboardModifiers shift, bool keypad) {
  TScrollPaintBox* box = PaintBox();
  const int h = box->HorzPos(), v = box->VertPos();
  const int hr = box->HorzRange(), vr = box->VertRange();
  auto centre = [&] {
    Kartex::T_POINT2D c{0, 0};
    ClientToWorld(QPoint(box->ClientWidth() / 2, box->ClientHeight() / 2), &c);
    return c;
  };
  if (shift == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Left:
      case Qt::Key_Right:
        // With a horizontal range of 4000, Control and Left scroll 400 back, where Left alone
        // scrolls 100.
        ScrollTo(h + (key == Qt::Key_Left ? -1 : 1) * hr / kLargeStep, v, false);
        return true;
      case Qt::Key_5:
        if (!keypad) return false;
        // Brings the middle of the range to the middle of the view: a range of 3000 and a view
        // 1000 wide give (3000 - 1000) / 2 = 1000, with 1000 hidden on either side.
        ScrollTo((hr - box->ClientWidth()) / 2, (vr - box->ClientHeight()) / 2, true);
        return true;
      case Qt::Key_Asterisk:
        if (keypad) DoCmd_ZoomFit();
        return keypad;
      default:
        return false;
    }
  }
  if (shift != Qt::NoModifier) return false;
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Minus: {
      const bool in = key == Qt::Key_Plus;
      // Plus and minus of the main row are no view keys, and neither are the keypad's at the
      // zoom's limit; false leaves them to the command line.
      if (!keypad || !ZoomRoom(in ? kZoomInFactor : kZoomOutFactor)) return false;
      const Kartex::T_POINT2D c = centre();
      in ? ZoomInStep(&c) : ZoomOutStep(&c);
      return true;
    }
    case Qt::Key_Asterisk:
      return keypad && ExecCommand(rctcmd::kZoomNone);
    case Qt::Key_Up:
    case Qt::Key_Down:
      ScrollTo(h, v + (key == Qt::Key_Up ? -1 : 1) * vr / kSmallStep, false);
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      ScrollTo(h, v + (key == Qt::Key_PageUp ? -1 : 1) * vr / kLargeStep, false);
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      ScrollTo(h + (key == Qt::Key_Left ? -1 : 1) * hr / kSmallStep, v, false);
      return true;
    case Qt::Key_Home:
      ScrollTo(0, 0, true);
      return true;
    case Qt::Key_End:
      ScrollTo(hr, vr, true);
      return true;
    default:
      return false;
  }
}

// False, with nothing changed, unless the paste tool is active; FormKeyDown then treats Enter like
// any other key. The region is applied while that tool is still running, before the change to the
// select tool.
bool TRectifiedImageForm::PlacePastedRaster() {
  if (!raster_ || !IsActiveTool(u"_rpaste")) return false;
  ApplyRasterRegionEdit();
  ActivateTool(u"_select", 0);
  return true;
}

void TRectifiedImageForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift, bool fromSurface,
                                      const QString& text) {
  // The key that goes on in the command line goes last: the command it may
  // end there could close this window.
  int forward = 0;
  // Setting key to 0 tells the caller that it is used up. The order is the priority: the active
  // tool, Enter for a pasted raster, Escape, Delete, the view keys, and at last the command line.
  VelumoGuard(kClass, "FormKeyDown", [&] {
    if (destroying_ || IsClosed() || !tools_ || !PaintBox()) return;
    if (fromSurface) {
      Utensa::KeyToolRequest request =
          Utensa::MakeKeyToolRequest(std::uint32_t(key), shift & Qt::ShiftModifier,
                                     shift & Qt::AltModifier, shift & Qt::ControlModifier);
      if (tools_->HandleInputEvent(request.Header()) == 0) {
        key = 0;
        return;
      }
    }
    // Taken out of `shift` and kept aside, since the comparisons with NoModifier below would
    // otherwise fail for keys of the numeric pad, its Delete among them.
    const bool keypad = shift & Qt::KeypadModifier;
    shift &= ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && PlacePastedRaster()) {
      key = 0;
      return;
    }
    if (shift == Qt::NoModifier && key == Qt::Key_Escape) {
      key = 0;
      ResetFriendTools();
      // The running command ends first, and then the selection stays.
      const bool commandEnded = cmdCtx_ && cmdCtx_->EndCommandOnEscape();
      unsigned selected = 0;
      // Escape goes back one stage at a time. With a command running and three entities selected,
      // the first press ends the command and keeps the three; the next finds no command and
      // unselects them.
      if (IsActiveTool(u"_select")) {
        // With nothing to unselect the select tool starts afresh.
        if (!commandEnded && drawing_->GetSelectedCount(&selected) == 0 && selected != 0)
          DoCmd_UnselectAll(true);
        else
          ActivateTool(u"_select", 0);
      } else {
        // Leaves the running tool without naming the next, which gives a tool waiting under it the
        // chance to come back; the select tool steps in when none is active.
        ActivateTool(nullptr, 0);
        if (tools_->Manager() && tools_->Manager()->HasNoActiveTool() == 1)
          ActivateTool(u"_select", 0);
      }
      InvalidateCommands(false);
      return;
    }
    if (shift == Qt::NoModifier && key == Qt::Key_Delete) {
      // There is no return in this branch and none is needed: with key at 0, ViewKey matches
      // nothing and `forward` stays 0.
      key = 0;
      ExecCommand(rctcmd::kEditDelete);
    }
    if (ViewKey(key, shift, keypad)) key = 0;
    // Typing in the image goes on in the command line; modifier keys stay.
    const bool modifierKey = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                             key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (!modifierKey) forward = key;
    // Whatever gets this far counts as used, modifier keys and forwarded keys alike, so
    // eventFilter does not pass it to the base.
    key = 0;
  });
  // Runs under its own guard with locals and arguments, and nothing after it may touch a member,
  // because the window can be gone when it returns.
  if (forward != 0)
    VelumoGuard(kClass, "FormKeyDown", [&] { ForwardKeyToCommandLine(forward, shift, text); });
}

bool TRectifiedImageForm::eventFilter(QObject* watched, QEvent* event) {
  TScrollPaintBox* box = PaintBox();
  // The numeric pad's view keys are the window's own, before any menu
  // shortcut of the same key on the main row.
  if (box && !destroying_ && watched == box && event->type() == QEvent::ShortcutOverride) {
    auto* e = static_cast<QKeyEvent*>(event);
    if (IsKeypadViewKey(*e)) {
      // An accepted ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which the
      // next branch then handles.
      e->accept();
      return true;
    }
  }
  if (box && !destroying_ && watched == box && event->type() == QEvent::KeyPress) {
    auto* e = static_cast<QKeyEvent*>(event);
    int key = e->key();
    FormKeyDown(key, e->modifiers(), true, e->text());
    // `key` is a local copy, so this return needs nothing of the window even if the forwarded
    // command has closed it.
    if (key == 0) return true;
  }
  // A modifier let go changes the tool's cursor at once.
  if (box && !destroying_ && watched == box && event->type() == QEvent::KeyRelease && tools_)
    tools_->UpdateCursor();
  if (box && !destroying_ && watched == box->viewport() && event->type() == QEvent::Wheel) {
    // The event was sent to the viewport, so its position can serve as the client point of
    // WheelZoom.
    auto* e = static_cast<QWheelEvent*>(event);
    // With a modifier or the middle button held the surface scrolls.
    if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !(e->buttons() & Qt::MiddleButton) &&
        WheelZoom(e->angleDelta().y(), e->position().toPoint()))
      return true;
  }
  return TBaseImageForm::eventFilter(watched, event);
}

// ---- teardown ---------------------------------------------------------------

void TRectifiedImageForm::TearDown() {
  // Goes before the base's own teardown, because Dismantle still calls the base to clear its
  // drawing, target and display list.
  Dismantle();
  TBaseImageForm::TearDown();
}

// Takes apart what Loaded and Init built, users before the things they use. Keep that order when
// adding a member: whatever points at the drawing, the tools or the project's objects has to go
// before them.
void TRectifiedImageForm::Dismantle() {
  if (dismantled_) return;
  // Set before the work, so a call that comes in from one of the steps below returns at once.
  dismantled_ = true;
  HideTraceBkColors();
  // Goes while the drawing still exists, since its change notification was installed for that
  // drawing's entities.
  editing_.reset();
  if (cmdCtx_) cmdCtx_->Close();
  cmdCtx_.reset();
  DropUndoHistory();
  // The tools use the painter as their keeper of the rectangle, so it forgets the rectangle before
  // they are destroyed.
  if (feedback_) feedback_->DropRememberedRect();
  if (tools_) tools_->DestroyTools();
  tools_.reset();
  snapWindow_.reset();
  UnregisterCommands();
  // Released in the reverse order of Init: the layers came from the vectors, the vectors from the
  // image, and the image from the source image.
  layers_.reset();
  vectors_.reset();
  image_.reset();
  srcImage_.reset();
  project_.reset();
  // From here on the base's pointers are cleared before the owners let go; the other way round the
  // base would hold a target or a drawing that may already be deleted.
  SetDisplayList(nullptr);
  SetDrawTarget(nullptr);
  drawTarget_ = nullptr;
  drawTargetImp_.reset();
  SetDrawing(nullptr);
  drawing_.reset();
  // Last, so that the states are asked for again when the tools, image and drawing are gone and
  // UpdateSets no longer enables anything for this window.
  InvalidateCommands(false);
}

}  // namespace velumo
