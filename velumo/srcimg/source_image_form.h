#pragma once
// The window of one source photograph of the project: its drawing of the
// optical axis, plumb lines, control points and distortion markers, its tool
// host, its command states and dispatch, and its keys and wheel. Made in two
// phases by Create(); the project window keeps it in its list of windows.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/lstr.h"
#include "velumo/imagewin/drawing_image_form.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/source_feedback.h"
#include "velumo/srcimg/placed_precision.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumo/srcimg/source_tool_host.h"

class QAction;
class QLabel;
class QMenu;
class QKeyEvent;
class QWheelEvent;

namespace velumo {

class ISrcImgCmdCtx;

// Command ids this window reads or answers.
namespace srccmd {
inline constexpr std::uint16_t kEditUndo = 201, kEditRedo = 202, kEditDelete = 206;
inline constexpr std::uint16_t kEditCut = 203, kEditCopy = 204, kEditPaste = 205;
inline constexpr std::uint16_t kEditSelectAll = 208, kEditUnselectAll = 209, kEditInvert = 210;
inline constexpr std::uint16_t kZoomIn = 401, kZoomOut = 402, kZoomNone = 403, kZoomFit = 404;
inline constexpr std::uint16_t kZoomWindow = 405, kPan = 406;
inline constexpr std::uint16_t kSelect = 501, kOpticalAxis = 502, kHCad = 503, kVCad = 504;
inline constexpr std::uint16_t kGCPoint = 505, kMarkerArc = 508, kXLine = 584;
inline constexpr std::uint16_t kProperties = 701, kDragCopy = 652, kDragMove = 656;
inline constexpr std::uint16_t kRectify = 903;
inline constexpr std::uint16_t kSnapCentreCmd = 816, kSnapTangentCmd = 818;
inline constexpr std::uint16_t kFocusCmdEditor = 1309;
}  // namespace srccmd

// Limits of the image's lists; a full list disables its placing tool.
inline constexpr std::uint32_t kMaxCadenti = 2000;
inline constexpr std::uint32_t kMaxGCPoints = 16000;
inline constexpr std::uint32_t kMaxMarkers = 16000;
inline constexpr std::uint32_t kMaxVectors = 5000000;

// Pixel size of the optical-axis mark: arms of the cross, radius of the ring.
inline constexpr int kAxisMarkArm = 10;
inline constexpr int kAxisMarkSides = 20;
inline constexpr std::uint32_t kAxisCrossColor = 0x0000FF;  // red as a Windows colour value
inline constexpr std::uint32_t kAxisRingColor = 0xFF0000;   // blue

class TSourceImageForm : public TDrawingImageForm {
  Q_OBJECT
 public:
  // Constructs the window, then runs its second phase (drawing, tool host,
  // view, display list, tools, commands, entities). Takes over one reference
  // of the raster. A failing step is reported and the half-made window
  // deleted: the answer is then null.
  static TSourceImageForm* Create(QWidget* parent, VelumoLib::IVelumoProject* project,
                                  std::uint32_t imageId, Imarex::IRasterImage* raster);
  ~TSourceImageForm() override;

  void Loaded() override;
  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;
  void AppIsIdle(bool& done) override;
  void ReloadDrawing(bool fromProject) override;
  void AfterZoomOrScaleUpdate() override;
  void LiveMouseCoordsTracking(int x, int y, const Kartex::T_POINT2D& space,
                               const Kartex::T_POINT3D& device) override;
  void OverlayedDisplay(QPainter& buffer) override;
  // Puts "_pan" over the current tool; the middle button and the wheel
  // with the middle button come here.
  bool ActivatePanTool(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  // A selection press held still: a pick that hits the selection drags it.
  void OnLongButtonPress(const Utensa::MouseToolRequest& press) override;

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
  // Commands 203 to 205 through the clipboard manager; cut is copy, then
  // the deletion of the selection as its own step.
  void DoCmd_Cut();
  void DoCmd_Copy();
  void DoCmd_Paste();
  // The selection's properties into the main window's property controls.
  void HandleSelectionChange() override;
  void ApplyTexts();

  // The key handling of the form, seen before the paint surface. `key` is
  // set to 0 when consumed; `fromSurface` is false for the popup's "back to
  // the previous tool", which sends no tool request.
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift, bool fromSurface = true,
                   const QString& text = {});
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  // `handled` is left alone when nothing applies, as the default scrolling
  // then runs.
  void FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int delta,
                      const QPoint& client, bool& handled);
  // The popup menu: command states rebuilt, "back" shown under a
  // temporary tool.
  void SPB_PopupMenuPopup();

  std::uint32_t ImageID() const { return imageId_; }
  ISrcImgFormTools* ToolHost() const { return tools_.get(); }
  // The window's command context; null once the window is closed.
  ISrcImgCmdCtx* CmdCtx() const { return cmdCtx_.get(); }
  TSrcImgFeedbackPainter* FeedbackPainter() const { return feedback_.get(); }
  // The undo stack's document of this window.
  std::int32_t DocKey() const { return std::int32_t(imageId_); }
  // The precision of a point placed now, clicked, typed or moved: as good
  // as the view's zoom lets a user place it; 0 without a view.
  double PrecisionHere() const;
  // How precisely each point of the plumb lines and distortion markers was
  // placed, each at the zoom it was clicked, typed or moved at.
  TPlacedPrecisions& PlacedPrecisions() { return placed_; }
  const TPlumbPrecisions& PlumbPrecisions() const { return placed_.plumb; }
  // How far the points of the distortion marker `id` may lie off where they
  // were meant, in photograph pixels: the coarsest of them; 0 when none is
  // known (placed before the window opened).
  double MarkerClickPrecision(std::uint32_t id) const;
  // The zoom that shows the whole photograph in the view (0: no view).
  double FitZoom() const;

 protected:
  TSourceImageForm(QWidget* parent, Imarex::IRasterImage* raster);
  // The constructor body of the second phase.
  void Init(VelumoLib::IVelumoProject* project, std::uint32_t imageId);
  IImageFormTools* FormTools() const override { return tools_.get(); }
  void DoShow() override;
  void TearDown() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  // The window's two property records in the current-properties linker.
  void JoinDataLinker();
  void FormActivate() override;
  void BuildStatusBar();
  void BuildPopupMenu();
  // Teardown with effects outside the window; runs once.
  void Dismantle();
  // Scrolls by (dx, dy).
  void ScrollBy(int dx, int dy);
  // The overlay emptied and the tools' shapes drawn again after the view
  // moved under them.
  void ViewChanged();
  // The program's source-image undo handler, bound to this window.
  class ISrcImg_UndoRedo_Handler* UndoHandler(bool bind);
  void MakeFriendTools();

  std::uint32_t imageId_ = 0;
  std::unique_ptr<TSrcImgFeedbackPainter> feedback_;
  Fondix::StdRef<ISrcImgFormTools> tools_;
  Fondix::StdRef<ISrcImgCmdCtx> cmdCtx_;
  Lintra::LStrHandleW propsText_ = nullptr;  // the empty text of the records
  bool dismantled_ = false;
  bool destroying_ = false;
  TPlacedPrecisions placed_;
};

}  // namespace velumo
