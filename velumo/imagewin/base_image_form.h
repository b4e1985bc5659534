#pragma once
// The common base of the image windows: the raster shown, the zoomer and
// scroll positions, the paint surface, the view history, the display list
// the derived window records into, and the magnifier. Two-phase: construct,
// then Loaded() (a derived override makes its drawing and tool host first),
// then the first show fits the image.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/fondix/std_ref.h"
#include "platform/kartex/types.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/imagewin/image_input.h"
#include "velumo/imagewin/image_view_painter.h"
#include "velumo/imagewin/long_press.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/imagewin/snap_overlay.h"
#include "velumo/imagewin/view_navigator.h"

class QKeyEvent;
class QPoint;

namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxZoomer;
class IGfxRotoTrans;
}  // namespace Pixara
namespace Dravio {
class ICADDrawing;
class ICADDrawTarget;
class ICADEntity;
}  // namespace Dravio
namespace Tabrex {
class ITaggedValSet;
}
namespace Utensa {
class IToolManagerOwner;
}

namespace velumo {

class IVelumoDisplayList;
class THeldZoom;
class TImageMagnifier;
class TScrollPaintBox;

inline constexpr std::uint16_t kImageRestorePrevViewCmd = 407;
inline constexpr std::uint16_t kShowHideMagnifierCmd = 408;
inline constexpr std::uint16_t kImageHideRasterCmd = 410;
inline constexpr std::uint16_t kImageHideDrawingCmd = 411;

// Tag of the document setting the mouse records carry (the elevation).
inline constexpr std::uint32_t kDocumentElevationTag = 1;

// How UpdateEntityDisplay treats an entity's display-list group.
enum TEntityDisplayMode : std::uint32_t {
  kEntityDisplayNew = 0,
  kEntityDisplayChanged = 1,
  kEntityDisplayDeleted = 2,
  kEntityDisplayShown = 3,
  kEntityDisplayRemoved = 4,
};

// The shape a transforming tool drags, in drawing units: kind 0 moves by
// (dx, dy), 1 mirrors about a-b, 2 rotates about a by b.x radians, 3 scales
// about a by b.x, 4 stretches the box a-b by d - c.
struct FeedbackShape {
  double dx = 0, dy = 0;
  std::uint32_t kind = 0;
  Kartex::T_POINT2D a{0, 0}, b{0, 0}, c{0, 0}, d{0, 0};
};

class TBaseImageForm : public TFenzoMDIChildForm {
  Q_OBJECT
 public:
  // Takes over one reference of the image (may be null).
  TBaseImageForm(QWidget* parent, Imarex::IRasterImage* image);
  ~TBaseImageForm() override;

  // Second phase: zoomer and paint surface. Overrides make their drawing
  // and tool host, then call this.
  virtual void Loaded();

  virtual void CreateMagnifier();
  virtual void DestroyMagnifier();
  virtual void ToggleMagnifier();
  // Client pixel to drawing point (the image's pixel frame, y up).
  virtual void ClientToWorld(const QPoint& client, Kartex::T_POINT2D* drawing) const;
  virtual void SetFeedbackShape(const FeedbackShape* shape);
  virtual void ClearFeedbackShape() { feedbackPresent_ = false; }
  virtual void ResetFriendTools() {}
  // Marker and guide lines of the last snap state, into the buffer.
  virtual void DrawOverlayMarks(QPainter& buffer);
  // Stores the friend tools' snap state; the next paint shows its marker
  // and label.
  virtual void DrawCoordsLabel(const TSnapState* state);
  virtual void ReloadDrawing(bool /*fromProject*/) {}
  // The display after a change of the selection alone; does not repaint.
  virtual void ShowSelectionChange() { ReloadDrawing(false); }
  // Re-records, records or drops the entity's group; does not repaint.
  virtual void UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode);
  // The snap buttons: 801, 802, 811-827.
  virtual void ProcessSnapCmd(std::uint16_t id);
  virtual void AfterZoomOrScaleUpdate() {}
  // Coordinates under the mouse: client pixel, space point, device point
  // (y bottom-up; z is the document's elevation).
  virtual void LiveMouseCoordsTracking(int /*x*/, int /*y*/, const Kartex::T_POINT2D& /*space*/,
                                       const Kartex::T_POINT3D& /*device*/) {}
  // The paint surface's mouse and key events, handed to the tool host as
  // requests. A press activates the window and focuses the surface; a
  // middle press goes through ActivatePanTool; the second press of a
  // double click is a click request (kind 3).
  virtual void ImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                              bool doubleClick);
  // Coordinates, the move request with the held buttons, the magnifier.
  virtual void ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y);
  virtual void ImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                            bool doubleClick);
  // Sets key to 0 when the tool host consumed it.
  virtual void ImageKeyDown(int& key, Qt::KeyboardModifiers shift);
  // A middle press: false sends nothing. The base answers true.
  virtual bool ActivatePanTool(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Whether the present left press has been held still for 700 ms.
  virtual bool IsLongButtonPress() const;
  // The left press has been held still for 700 ms and is still down; the
  // tool hosts turn a selection press into a drag here. `press` is the
  // request the press sent.
  virtual void OnLongButtonPress(const Utensa::MouseToolRequest& /*press*/) {}
  // The window's tool host (ISrcImgFormTools, IRctfdImgFormTools); none
  // in the base.
  virtual Utensa::IToolManagerOwner* ImageToolHost() const { return nullptr; }
  // Hands a request to the tool host; 0 when consumed, 1 without a host.
  int SendToolRequest(Utensa::ToolRequestHeader* request);
  // A client pixel along the coordinate chain.
  TInputPoint ClientToInputPoint(const QPoint& client) const;
  virtual bool SetZoomScale(bool pushHistory, double scale, const Kartex::T_POINT2D* centre);
  virtual void PushViewHistory(int horizontal, int vertical, double scale);
  // Without a display list: hatches around the image rectangle.
  virtual void PaintBackground(QPainter& painter, const QRect& dirty);
  virtual void PaintView(QPainter& painter, const QRect& dirty);
  // Overlays drawn into the buffer by every paint; overrides call this.
  virtual void OverlayedDisplay(QPainter& buffer);
  virtual bool ZoomInStep(const Kartex::T_POINT2D* centre);
  virtual bool ZoomOutStep(const Kartex::T_POINT2D* centre);
  virtual bool ZoomToFit();
  virtual bool ZoomToRect(const Kartex::T_RECT2D& rect);
  virtual bool RestorePrevView();

  // Drawing point to space (metric) coordinates: through the
  // roto-translation when one is set.
  Kartex::T_POINT2D DrawingToSpace(const Kartex::T_POINT2D& drawing) const;
  // Takes over one reference (may be null).
  void SetRotoTrans(Pixara::IGfxRotoTrans* rotoTrans);
  Pixara::IGfxRotoTrans* RotoTrans() const { return rotoTrans_.get(); }
  // Drawing point to client pixel; the inverse of ClientToWorld.
  Kartex::T_POINT2D WorldToClient(const Kartex::T_POINT2D& drawing) const;

  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;

  Imarex::IRasterImage* Image() const { return image_; }
  // Replaces the raster after an edit; takes over one reference.
  void SetImage(Imarex::IRasterImage* image);
  // The raster's pixels were changed in place: shown again.
  void RasterPixelsChanged();
  // The view painted again. The paint surface paints opaquely, so an
  // update of the window itself does not reach it.
  void RepaintView();
  Pixara::IGfxZoomer* Zoomer() const { return zoomer_.get(); }
  TScrollPaintBox* PaintBox() const { return paintBox_; }
  // Out of line: callers need not know the magnifier's class.
  TImageMagnifier* Magnifier() const;
  const TViewNavigator* Navigator() const { return navigator_ ? &*navigator_ : nullptr; }
  bool HideRaster() const { return hideRaster_; }
  bool HideDrawing() const { return hideDrawing_; }
  bool FeedbackPresent() const { return feedbackPresent_; }
  const FeedbackShape& Feedback() const { return feedback_; }
  const TSnapState& SnapState() const { return snapState_; }
  // Snap on and the mode buttons, with the snap settings they make; the
  // tool host sets the tolerance.
  TSnapButtons& SnapButtons() { return snapButtons_; }
  const TSnapButtons& SnapButtons() const { return snapButtons_; }
  // The handle mover's settings, kept for the tool host.
  Dravio::CADSnapEnableParms& GripSnapSettings() { return gripSnapSettings_; }
  // The window's "DocumentSettings" set; null when none could be made.
  Tabrex::ITaggedValSet* DocumentSettings() const { return documentSettings_.get(); }
  // The number stored under tag; 0.0 when the set has none.
  double DocumentSetting(std::uint32_t tag) const;
  // The derived window's drawing and draw target: what SetDrawing and
  // SetDrawTarget stored, unless it overrides these.
  virtual Dravio::ICADDrawing* Drawing() const { return drawing_; }
  virtual Dravio::ICADDrawTarget* DrawTarget() const { return drawTarget_; }
  // The snap label's text of the stored state; empty when none is shown.
  QString SnapLabelText() const;
  // Whether the zoomer can take the scale times factor.
  bool ZoomRoom(double factor) const;
  // Whether the content is larger than the view in either direction.
  bool Scrollable() const;
  // The numeric pad's view keys (5, *, +, -): the window's own, before any
  // menu shortcut of the same key on the main row.
  static bool IsKeypadViewKey(const QKeyEvent& event);

 protected:
  // The display list belongs to the derived window; the base frees one
  // still set when it goes.
  void SetDisplayList(IVelumoDisplayList* list);
  IVelumoDisplayList* DisplayList() const { return displayList_; }
  // The drawing and draw target stay the derived window's.
  void SetDrawing(Dravio::ICADDrawing* drawing) { drawing_ = drawing; }
  void SetDrawTarget(Dravio::ICADDrawTarget* target) { drawTarget_ = target; }
  // Moves the view to the position; a change is recorded in the view
  // history when `history`.
  void ScrollTo(int horizontal, int vertical, bool history);
  // After a wheel zoom centred on the world point that was under the
  // pointer: the pointer goes to the middle of the view, over that point
  // again; where it cannot be moved, the view puts the point back under it.
  void WarpCursorAfterWheel(const QPoint& client, const Kartex::T_POINT2D& world);
  // A key typed over the image that nothing used: the command line takes
  // the focus and the key, at once, so that it comes before the keys typed
  // after it, which go there directly.
  void ForwardKeyToCommandLine(int key, Qt::KeyboardModifiers shift, const QString& text);
  // First show: world extent, device limit, fit, empty history.
  virtual void DoShow();
  void showEvent(QShowEvent* event) override;
  void TearDown() override;

 private:
  void SendMouseRequest(std::uint32_t kind, const QPoint& client, std::uint32_t buttons,
                        Qt::KeyboardModifiers shift);
  bool IsActiveChild() const;
  void ReleaseImage();
  void ReleaseDisplayList();
  void MakePainter();
  // The view's scale changed: the display list is recorded again, at once
  // or, for a large one, after the zoom is shown from the held picture.
  void ZoomChanged();

  Imarex::IRasterImage* image_ = nullptr;
  std::uint64_t imageVersion_ = 1;
  Fondix::StdRef<Pixara::IGfxZoomer> zoomer_;
  TScrollPaintBox* paintBox_ = nullptr;  // a child widget
  std::optional<TViewNavigator> navigator_;
  std::optional<TImageViewPainter> painter_;
  std::unique_ptr<THeldZoom> heldZoom_;
  IVelumoDisplayList* displayList_ = nullptr;
  Fondix::StdRef<Pixara::IGfxRotoTrans> rotoTrans_;
  QPointer<TImageMagnifier> magnifier_;
  bool hideRaster_ = false;
  bool hideDrawing_ = false;
  bool shown_ = false;
  bool feedbackPresent_ = false;
  FeedbackShape feedback_;
  TSnapState snapState_;
  TSnapButtons snapButtons_;
  Dravio::CADSnapEnableParms gripSnapSettings_{};
  Fondix::StdRef<Tabrex::ITaggedValSet> documentSettings_;
  Dravio::ICADDrawing* drawing_ = nullptr;
  Dravio::ICADDrawTarget* drawTarget_ = nullptr;
  Qt::MouseButtons heldButtons_;
  TLongPress longPress_;
  Utensa::MouseToolRequest lastPress_{};
};

}  // namespace velumo
