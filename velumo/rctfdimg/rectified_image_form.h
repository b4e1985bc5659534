#pragma once
// The window of one rectified image of the project: the computed raster
// with the image's control points, known and computed measures and vectors
// drawn over it, its command states and dispatch, its keys and wheel. Made
// in two phases by Create(); the project window keeps it in its list.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/snap_tool_window.h"
#include "velumo/rctfdimg/rctfd_status_readouts.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/rctfdimg/tools/rctfd_feedback.h"
#include "velumo/rctfdimg/tools/rctfd_readout.h"
#include "velumo/srcimg/source_draw_target.h"
#include "velumo/srcimg/source_feedback.h"
#include "velumo/srcimg/source_form_view.h"

class QAction;
class QLabel;
class QMenu;
class QRectF;

namespace Dravio {
class ICADDrawing;
class ICADDrawTarget;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoLayers;
class IVelumoProject;
class IVelumoRectifiedImage;
class IVelumoSrcImage;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

class IRctfdImgCmdCtx;

class IRctfdImgFormTools;

// Command ids this window reads or answers.
namespace rctcmd {
inline constexpr std::uint16_t kEditUndo = 201, kEditRedo = 202;
inline constexpr std::uint16_t kEditSelectAll = 208, kEditUnselectAll = 209, kEditInvert = 210;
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

class TRectifiedImageForm : public TBaseImageForm {
  Q_OBJECT
 public:
  // Constructs the window, then runs its second phase. Takes over one
  // reference of the raster. A computed image that is not a rectified one
  // (a mosaic), or any failing step, is reported and the half-made window
  // deleted: the answer is then null.
  static TRectifiedImageForm* Create(QWidget* parent, VelumoLib::IVelumoProject* project,
                                     VelumoLib::IVelumoSrcImage* srcImage, std::uint32_t cmpId,
                                     Imarex::IRasterImage* raster);
  ~TRectifiedImageForm() override;

  void Loaded() override;
  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;
  void ResetFriendTools() override;
  void ReloadDrawing(bool fromProject) override;
  void AfterZoomOrScaleUpdate() override;
  void LiveMouseCoordsTracking(int x, int y, const Kartex::T_POINT2D& space,
                               const Kartex::T_POINT3D& device) override;
  void OverlayedDisplay(QPainter& buffer) override;
  // The coordinate read-out follows the snap found after the move.
  void DrawCoordsLabel(const TSnapState* state) override;
  // "_pan" over the current tool, given back when the press ends.
  bool ActivatePanTool(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  Utensa::IToolManagerOwner* ImageToolHost() const override;

  void UpdateCaption();
  void RegisterCommands();
  void UnregisterCommands();
  void DoCmd_ZoomIn();
  void DoCmd_ZoomOut();
  void DoCmd_ZoomFit();
  void DoCmd_ZoomWindow();
  void DoCmd_SelectAll();
  void DoCmd_UnselectAll();
  void DoCmd_InvertSelection();
  // Command 605: the areas window of the image's cost-estimating layers.
  void DoCmd_ComputeAreas();
  void HandleSelectionChange() {}
  // Copies the image's information into the drawing's information block.
  void FillImgInfosEntity();
  // The form's keys, seen before the paint surface: the tool first, then
  // Escape, the view keys and the scroll keys; any other key goes on in the
  // command line. `key` is set to 0 when consumed; `fromSurface` is false
  // for the popup's "back to the previous tool", which sends no tool request.
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift, bool fromSurface = true,
                   const QString& text = {});

  VelumoLib::IVelumoProject* Project() const { return project_.get(); }
  VelumoLib::IVelumoSrcImage* SourceImage() const { return srcImage_.get(); }
  std::uint32_t CmpImageID() const { return cmpId_; }
  VelumoLib::IVelumoRectifiedImage* RectifiedImage() const { return image_.get(); }
  VelumoLib::IVelumoVectors* Vectors() const { return vectors_.get(); }
  VelumoLib::IVelumoLayers* Layers() const { return layers_.get(); }
  Dravio::ICADDrawing* Drawing() const override { return drawing_.get(); }
  Dravio::ICADDrawTarget* DrawTarget() const override { return drawTarget_; }
  IVelumoDisplayList* ImageDisplayList() const { return DisplayList(); }
  IRctfdImgFormTools* ToolHost() const { return tools_.get(); }
  // The window's command context; null once the window is closed.
  IRctfdImgCmdCtx* CmdCtx() const { return cmdCtx_.get(); }
  TSrcImgFormView* View() const { return view_.get(); }
  QMenu* PopupMenu() const { return popup_; }
  QLabel* ZoomLabel() const { return zoomLabel_; }
  QLabel* XCoordLabel() const { return xCoordLabel_; }
  QLabel* YCoordLabel() const { return yCoordLabel_; }
  const TRctfdStatusLabels& StatusLabels() const { return statusLabels_; }
  // Activates a tool by name through the host; null ends the current one.
  // 0 on success, 1 without a host or such a tool.
  std::uint32_t ActivateTool(const char16_t* name, int temporary);
  // Whether the named tool is the active or the suspended one.
  bool ToolState(const char16_t* name) const;
  bool IsActiveTool(const char16_t* name) const;
  // Device pixels of the content at a drawing point, as the display list
  // records them.
  Kartex::T_POINT2D ContentPoint(const Kartex::T_POINT2D& drawing) const;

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
  // The kept selection window marches while "_select" drags it.
  void AppIsIdle(bool& done) override;
  // The drawing is rebuilt from the project at the next idle moment.
  void RequestReload() { reloadPending_ = true; }
  // The raster pencil's and eraser's size in image pixels.
  void SetRasterPencilSize(int size) { rasterPencilSize_ = size; }
  // Where the footprint of the raster pencil or eraser is drawn, in client
  // pixels; false while neither is the active tool.
  bool RasterBrushFootprint(QRectF* client) const;
  bool ReloadPending() const { return reloadPending_; }
  static constexpr std::int64_t kSelRectBlinkMs = 200;

 protected:
  TRectifiedImageForm(QWidget* parent, Imarex::IRasterImage* raster);
  // The constructor body of the second phase.
  void Init(VelumoLib::IVelumoProject* project, VelumoLib::IVelumoSrcImage* srcImage,
            std::uint32_t cmpId);
  void DoShow() override;
  void TearDown() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A wheel turn zooms about the point under the pointer, which stays
  // there; true when it was taken.
  bool WheelZoom(int delta, const QPoint& client);
  bool ViewKey(int key, Qt::KeyboardModifiers shift, bool keypad);
  void WriteSettings();
  void BlinkSelectionWindow(bool& done);
  void DrawRasterOverlays(QPainter& buffer);
  // The map scale labels, and the coordinate labels of a pointer position
  // (none keeps the coordinates) or of the held snap.
  void ShowScaleReadouts();
  void ShowCoordReadouts(const Kartex::T_POINT2D* space);
  void BuildStatusBar();
  void BuildPopupMenu();
  void ApplyTexts();
  // The overlay emptied and the tools' shapes drawn again after the view
  // moved under them.
  void ViewChanged();
  // The snap friend and the grip finder of the tool host.
  void SetUpToolFriends();
  // Teardown with effects outside the window; runs once.
  void Dismantle();

  Fondix::StdRef<VelumoLib::IVelumoProject> project_;
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> srcImage_;
  std::uint32_t cmpId_ = 0;
  Fondix::StdRef<VelumoLib::IVelumoRectifiedImage> image_;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors_;
  Fondix::StdRef<VelumoLib::IVelumoLayers> layers_;
  Fondix::StdRef<Dravio::ICADDrawing> drawing_;
  Fondix::StdRef<ISrcImgDrawTargetImp> drawTargetImp_;
  Dravio::ICADDrawTarget* drawTarget_ = nullptr;
  std::unique_ptr<TSrcImgFormView> view_;
  std::unique_ptr<TRctfdFeedbackPainter> feedback_;
  TRctfdReadout readout_;
  TRctfdStatusLabels statusLabels_;
  std::optional<Kartex::T_POINT2D> lastPointer_;  // space coordinates
  bool reloadPending_ = false;
  bool wheelPending_ = false;  // a wheel zoom waits to be drawn
  int rasterPencilSize_ = 5;
  std::unique_ptr<TImageFormSnapWindow> snapWindow_;
  Fondix::StdRef<IRctfdImgFormTools> tools_;
  Fondix::StdRef<IRctfdImgCmdCtx> cmdCtx_;
  QMenu* popup_ = nullptr;
  QAction* goBackCmd_ = nullptr;
  QMenu* zoomMenu_ = nullptr;
  QAction* zoom11Cmd_ = nullptr;
  QAction* zoomInCmd_ = nullptr;
  QAction* zoomOutCmd_ = nullptr;
  QAction* zoomWindowCmd_ = nullptr;
  QAction* panCmd_ = nullptr;
  QAction* selectCmd_ = nullptr;
  QAction* propertiesCmd_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QLabel* xLabel_ = nullptr;
  QLabel* xCoordLabel_ = nullptr;
  QLabel* yLabel_ = nullptr;
  QLabel* yCoordLabel_ = nullptr;
  bool dismantled_ = false;
  bool destroying_ = false;
};

}  // namespace velumo
