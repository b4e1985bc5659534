#pragma once
// The window of one rectified image of the project: the computed raster
// with the image's control points, known and computed measures and vectors
// drawn over it, its command states and dispatch, its keys and wheel. Made
// in two phases by Create(); the project window keeps it in its list.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/lstr.h"
#include "velumo/imagewin/drawing_image_form.h"
#include "velumo/imagewin/source_feedback.h"
#include "velumo/rctfdimg/rctfd_status_readouts.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/rctfdimg/tools/rctfd_feedback.h"
#include "velumo/rctfdimg/tools/rctfd_readout.h"

class QAction;
class QLabel;
class QMenu;
class QRectF;

namespace VelumoLib {
class IVelumoLayers;
class IVelumoRectifiedImage;
class IVelumoVector;
}  // namespace VelumoLib

namespace velumo {

class IRctfdImgCmdCtx;

class IRctfdImgFormTools;
class TRctfdRasterEdit;
class IRctfdImg_UndoRedo_Handler;
class TLongWorkProgress;
class TRctfdEditing;
struct TEntityAppID;

// Command ids this window reads or answers.
namespace rctcmd {
inline constexpr std::uint16_t kEditUndo = 201, kEditRedo = 202;
inline constexpr std::uint16_t kEditDelete = 206, kEditDeleteKeepTool = 207;
inline constexpr std::uint16_t kEditSelectAll = 208, kEditUnselectAll = 209, kEditInvert = 210;
inline constexpr std::uint16_t kToggleFigure = 668, kCloseFigure = 669, kOpenFigure = 670;
inline constexpr std::uint16_t kSetSolidSign = 706, kSetZEPNParms = 708;
inline constexpr std::uint16_t kApplyLayerChange = 5102, kApplyFontChange = 5111;
inline constexpr std::uint16_t kTextForTextToolChanged = 5112;
inline constexpr std::uint16_t kApplyColorChange = 5121, kApplyLineStyleChange = 5131;
inline constexpr std::uint16_t kApplyLineWidthChange = 5132;
inline constexpr std::uint16_t kZoomIn = 401, kZoomOut = 402, kZoomNone = 403, kZoomFit = 404;
inline constexpr std::uint16_t kZoomWindow = 405, kPan = 406;
inline constexpr std::uint16_t kSelect = 501, kNoTool = 541;
inline constexpr std::uint16_t kComputeAreas = 605;
inline constexpr std::uint16_t kProperties = 701;
}  // namespace rctcmd

// Limits of the rectified image's lists; a full list disables its tool.
inline constexpr std::uint32_t kMaxRctfdGCPoints = 16000;
inline constexpr std::uint32_t kMaxKnownMeasures = 2000;
inline constexpr std::uint32_t kMaxComputedMeasures = 5000;
inline constexpr std::uint32_t kMaxRctfdVectors = 5000000;

// The window's settings (its document settings set): a flag, the Z and
// elevation of new objects, a factor, the sign of new objects and the sign
// the set-sign command applies.
inline constexpr std::uint32_t kRctfdFlagTag = 0, kRctfdZDefaultTag = 1, kRctfdElevationTag = 2;
inline constexpr std::uint32_t kRctfdFactorTag = 3, kRctfdSignTag = 4, kRctfdAppliedSignTag = 5;

class TRectifiedImageForm : public TDrawingImageForm {
  Q_OBJECT
 public:
  // Constructs the window, then runs its second phase. Takes over one
  // reference of the raster. A computed image that is not a rectified one
  // (a mosaic), or any failing step, is reported and the half-made window
  // deleted: the answer is then null. `opening`, when given, shows the
  // progress of the entities made (its total is set here) and may be
  // cancelled: the half-made window is then deleted without a word.
  static TRectifiedImageForm* Create(QWidget* parent, VelumoLib::IVelumoProject* project,
                                     VelumoLib::IVelumoSrcImage* srcImage, std::uint32_t cmpId,
                                     Imarex::IRasterImage* raster,
                                     TLongWorkProgress* opening = nullptr);
  ~TRectifiedImageForm() override;

  void Loaded() override;
  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;
  void ReloadDrawing(bool fromProject) override;
  void ShowSelectionChange() override;
  void AfterZoomOrScaleUpdate() override;
  void LiveMouseCoordsTracking(int x, int y, const Kartex::T_POINT2D& space,
                               const Kartex::T_POINT3D& device) override;
  void OverlayedDisplay(QPainter& buffer) override;
  // The coordinate read-out follows the snap found after the move.
  void DrawCoordsLabel(const TSnapState* state) override;
  // The coordinate read-outs again after the default Z, elevation or sign
  // changed; the pointer's last position stays.
  void RefreshCoordReadouts();
  // "_pan" over the current tool, given back when the press ends.
  bool ActivatePanTool(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

  // The opening's progress, from Create until the window is first painted:
  // the first recording of the display counts on it and is left out once
  // the opening is cancelled.
  void SetOpening(TLongWorkProgress* opening) { opening_ = opening; }

  void UpdateCaption();
  void RegisterCommands();
  void UnregisterCommands();
  void DoCmd_ZoomIn();
  void DoCmd_ZoomOut();
  void DoCmd_ZoomFit();
  void DoCmd_ZoomWindow();
  void DoCmd_SelectAll();
  // The project window's print commands and the paste keep the tool.
  void DoCmd_UnselectAll(bool backToSelect = true);
  // The entities from index `first` to the drawing's end, added since the
  // drawing was last shown, shown after the others, and the selection's
  // change shown; the rest of the display is kept. `progress`, when given,
  // counts each entity.
  void ShowAddedEntities(unsigned first, TLongWorkProgress* progress = nullptr);
  void DoCmd_InvertSelection();
  // Command 605: the areas window of the image's cost-estimating layers.
  void DoCmd_ComputeAreas();
  // The selection's shared properties shown in the property bars.
  void HandleSelectionChange() override;

  // ---- editing the selection, each command one undo step
  // 701: each selected object through its dialog.
  void DoCmd_EditSelected();
  // 206 (back to "_select") and 207; a caller's open undo step is joined.
  void DoCmd_DeleteSelected(bool backToSelect);
  // 668 toggles the selected figures, 669 closes, 670 opens; true when one
  // changed.
  bool DoCmd_OpenCloseFig(int mode);
  // 583: a hatch bounded by the selected figures.
  void DoCmd_Hatch();
  // 708: the 3D parameters dialog; 706: the set sign to the selection.
  void DoCmd_SetZEPNParms();
  void DoCmd_SetSolidSign();
  // The property bars' changes (the active record of the linker) applied
  // to the selected entities and their vectors.
  void ApplyColorChange();
  void ApplyLineStyleChange();
  void ApplyLineWidthChange();
  void ApplyLayerChange();
  void ApplyFontChange();
  // The text bar's text given to the text tool for the next texts.
  void TextForTextToolChanged();
  TRctfdEditing* Editing() const { return editing_.get(); }
  // Commands 203 to 205 through the clipboard manager; cut is copy, then
  // the deletion of the selection.
  void DoCmd_Cut();
  void DoCmd_Copy();
  void DoCmd_Paste();
  // Enter under "_rpaste": the pasted raster goes into the image.
  virtual void ApplyRasterRegionEdit();
  // The pasted raster placed where it is, back to "_select"; false when no
  // paste waits for its place.
  bool PlacePastedRaster();
  // ---- captions, layers and vector export
  // The window's labels, hints and popup items in the current language.
  void ApplyLanguage();
  // Command 771: the layers dialog on the image's layer table.
  void DoCmd_Layers();
  // The record for new objects takes the table's current layer, which the
  // property bar then shows (refresh) when no object is selected.
  void ShowCurrentLayer(bool refresh);
  // Command 151: the project window exports this image's vectors.
  void DoCmd_ExportVectors();
  // Commands 304 and 305 (save, save a copy) and 416 (information) for
  // this window's image; false for any other id.
  bool ProcessImageFileCmd(std::uint16_t id);

  // ---- the raster's file
  // Every change of the pixels (edits, their undo and redo) marks the
  // raster changed until it is written, and the project changed.
  void MarkRasterModified();
  bool RasterModified() const { return rasterModified_; }
  // A changed raster written over the image's file, whose thumbnail in the
  // project then follows; a failed write is reported, the file stays as it
  // was and the change stays pending. True when nothing is left to write;
  // `declined` is set when the write was refused before it was tried (the
  // question before writing an image at its earlier place cancelled, or
  // its copy failed).
  bool SaveImageIfModified(bool* declined = nullptr);

  // ---- undo
  // The undo stack's key of this window's records.
  std::int32_t DocKey() const;
  // The rectified windows' undo handler, bound to this window on request;
  // null before the undo root exists.
  IRctfdImg_UndoRedo_Handler* UndoHandler(bool bind) const;
  void FormActivate() override;
  // Another window became the active one: the tracing-colour bar is hidden
  // and, when it was shown, "_select" comes back.
  void FormDeactivate();
  // Commands 201 and 202: the newest step of this window undone or redone.
  void DoCmd_Undo();
  void DoCmd_Redo();
  // After an edit: the display list redrawn from the drawing, a repaint,
  // the selection's properties and the command states.
  void RefreshAfterEdit();
  // After a replay that kept the display list up entity by entity: the
  // same without the redrawing.
  void RefreshAfterReplay();
  // The display list's groups put in the order of the drawing's entities.
  void OrderDisplayAsDrawing();
  // The replay under way touches so much of the drawing that recording it
  // whole at the end costs less than following it entity by entity.
  bool ReplayShowsWhole() const { return replayShowsWhole_; }
  // Copies the image's information into the drawing's information block.
  void FillImgInfosEntity();
  // Command 604: the image-information block made anew along the top edge;
  // the deletion of an old one is the undo step.
  void DoCmd_ImgInfosBlock();
  // The drawing's entity of the pair, when there is one, selected and
  // deleted as an undo step of its own (the delete command's).
  void DeleteEntityOfPair(const TEntityAppID& pair);
  // The form's keys, seen before the paint surface: the tool first, then
  // Escape, the view keys and the scroll keys; any other key goes on in the
  // command line. `key` is set to 0 when consumed; `fromSurface` is false
  // for the popup's "back to the previous tool", which sends no tool request.
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift, bool fromSurface = true,
                   const QString& text = {});

  std::uint32_t CmpImageID() const { return cmpId_; }
  VelumoLib::IVelumoRectifiedImage* RectifiedImage() const { return image_.get(); }
  VelumoLib::IVelumoLayers* Layers() const { return layers_.get(); }
  IRctfdImgFormTools* ToolHost() const { return tools_.get(); }
  // Pencil, eraser, raster selections and the raster paste.
  TRctfdRasterEdit* RasterEdit() const { return raster_.get(); }
  // The window's command context; null once the window is closed.
  IRctfdImgCmdCtx* CmdCtx() const { return cmdCtx_.get(); }
  const TRctfdStatusLabels& StatusLabels() const { return statusLabels_; }

  // ---- tools
  // The two-point read-out; a null point clears it.
  void ShowMoreCoordsInfo(const Kartex::T_POINT3D* a, const Kartex::T_POINT3D* b, bool box);
  const TRctfdReadout& Readout() const { return readout_; }
  TRctfdFeedbackPainter* FeedbackPainter() const { return feedback_.get(); }
  // Whether the image has a roto-translation (space coordinates of its own).
  bool IsGeoreferenced() const;
  // The main polygon's entity (optionally only when selected); its vector's
  // runtime id into appData, 0 when there is none.
  bool FindMainPolygon(bool mustBeSelected, std::uint32_t* appData) const;
  // The vector and measure tool commands: a georeference first.
  void DoCmd_VectorTool(std::uint16_t id);
  // A command that starts a tool; false for any other id.
  bool ProcessToolCmd(std::uint16_t id);
  // States of the tool commands, and the tools whose list is full give way.
  void UpdateToolSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked);
  void ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y) override;

  // ---- georeference and control points
  // 905: the wizard; 906: a world file chosen by the user.
  void DoCmd_GeoRef();
  void DoCmd_GeoRefFromTFW();
  // True when the image received a georeference from the file; a refused
  // file is reported and the image keeps what it had.
  bool GeoRefFromTFWFile(const QString& path);
  // 901: computed measures' lengths and vectors' space points from the
  // current georeference.
  void DoCmd_RecalcAll();
  // The computed measures' lengths alone.
  void RecalcMeasures();
  void RecalcVectorSpaceCoords(VelumoLib::IVelumoVector* vector);
  // 131, 154: control points from a CSV point list and to a text file.
  void DoCmd_ImportCSV();
  void DoCmd_ExportPoints();
  // 531-536.
  void DoCmd_DeleteUnusedGCPs();
  void DoCmd_UseUnusedGCPs();
  void DoCmd_SwapGCPAxes(std::uint16_t id);
  void DoCmd_ShowGeoRefErrTable();
  // The commands above; false for any other id.
  bool ProcessGeoRefCmd(std::uint16_t id);
  void UpdateGeoRefSets(TFenzoCmdSet& enabled);
  // The kept selection window marches while "_select" drags it.
  void AppIsIdle(bool& done) override;
  // The raster pencil's and eraser's size in image pixels.
  void SetRasterPencilSize(int size) { rasterPencilSize_ = size; }
  // Where the footprint of the raster pencil or eraser is drawn, in client
  // pixels; false while neither is the active tool.
  bool RasterBrushFootprint(QRectF* client) const;
  static constexpr std::int64_t kSelRectBlinkMs = 200;

 protected:
  TRectifiedImageForm(QWidget* parent, Imarex::IRasterImage* raster);
  // The constructor body of the second phase.
  void Init(VelumoLib::IVelumoProject* project, VelumoLib::IVelumoSrcImage* srcImage,
            std::uint32_t cmpId);
  IImageFormTools* FormTools() const override;
  void DoShow() override;
  // The changed raster is written; closing is never refused.
  bool CanClose() override;
  void TearDown() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Entities first on recorded onto the display list on all cores (as
  // ShowAddedEntities when `added`, else as the drawing's DisplayTo); false
  // when the caller must record them itself.
  bool RecordEntitiesInParts(unsigned first, bool added);
  // A wheel turn zooms about the point under the pointer, which stays
  // there; true when it was taken.
  bool WheelZoom(int delta, const QPoint& client);
  bool ViewKey(int key, Qt::KeyboardModifiers shift, bool keypad);
  void WriteSettings();
  void DrawRasterOverlays(QPainter& buffer);
  // The map scale labels, and the coordinate labels of a pointer position
  // (none keeps the coordinates) or of the held snap.
  void ShowScaleReadouts();
  void ShowCoordReadouts(const Kartex::T_POINT2D* space);
  void BuildStatusBar();
  // The marks redrawn and the selection's properties shown.
  void AfterSelectionCommand();
  void BuildPopupMenu();
  // The overlay emptied and the tools' shapes drawn again after the view
  // moved under them.
  void ViewChanged();
  // The snap friend and the grip finder of the tool host.
  void SetUpToolFriends();
  // The raster tools' state and their handlers in the tool host.
  void SetUpRasterEdit();
  // Teardown with effects outside the window; runs once.
  void Dismantle();
  // Deactivation follows the MDI area's activations.
  void WatchDeactivation();
  void HideTraceBkColors();
  void UpdatePropSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked);
  bool ProcessPropCmd(std::uint16_t id);
  // The window's reference follows the image's georeference again, and
  // what depends on it is brought up to date.
  void TakeImageRotoTrans();
  void AfterGeoRefChange();
  // The window's undo records go with it; the handler never stays bound
  // to a closed window.
  void DropUndoHistory();
  // Plays the next undo (or redo) step, with its progress when it is long.
  void ReplayStep(bool redo);

  std::uint32_t cmpId_ = 0;
  Fondix::StdRef<VelumoLib::IVelumoRectifiedImage> image_;
  Fondix::StdRef<VelumoLib::IVelumoLayers> layers_;
  std::unique_ptr<TRctfdFeedbackPainter> feedback_;
  TRctfdReadout readout_;
  TRctfdStatusLabels statusLabels_;
  std::optional<Kartex::T_POINT2D> lastPointer_;  // space coordinates
  bool wheelPending_ = false;                     // a wheel zoom waits to be drawn
  int rasterPencilSize_ = 5;
  Fondix::StdRef<IRctfdImgFormTools> tools_;
  std::unique_ptr<TRctfdRasterEdit> raster_;
  Fondix::StdRef<IRctfdImgCmdCtx> cmdCtx_;
  std::unique_ptr<TRctfdEditing> editing_;
  bool rasterModified_ = false;
  bool dismantled_ = false;
  bool destroying_ = false;
  bool replayShowsWhole_ = false;
  TLongWorkProgress* opening_ = nullptr;
  // The MDI area's last activation named this window.
  bool shownActive_ = false;
};

}  // namespace velumo
