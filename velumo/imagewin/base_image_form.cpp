/*
 * Runs a window that shows a raster with a drawing over it: zoom, scrolling, painting, input, snap
 * marks and magnifier. Loaded ties the paint surface and the navigator to the form's methods, and
 * the first show sets the world size and fits the image. Points pass between client, device and
 * drawing coordinates through the zoomer, the scroll position and the content margin. Mouse and
 * key events become tool requests for the host that ImageToolHost gives. A new image or changed
 * pixels raise imageVersion_, which PaintView hands to the painter with the raster.
 */
#include "velumo/imagewin/base_image_form.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPoint>
#include <QVBoxLayout>
#include <cmath>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/zoomer.h"
#include "platform/tabrex/tabrex.h"
#include "platform/tabrex/tagged_val_set.h"
#include "platform/utensa/tool_manager.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/file_read_stamp.h"
#include "velumo/imagewin/held_zoom.h"
#include "velumo/imagewin/image_magnifier.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace velumo {

// The form takes over the caller's reference to image without adding one; ReleaseImage gives it
// back.
TBaseImageForm::TBaseImageForm(QWidget* parent, Imarex::IRasterImage* image)
    : TFenzoMDIChildForm(parent),
      image_(image),
      documentSettings_(Fondix::StdRef<Tabrex::ITaggedValSet>::Adopt(Tabrex::NewTaggedValSet())) {}

TBaseImageForm::~TBaseImageForm() {
  heldZoom_.reset();
  ForgetFileRead(this);
  delete magnifier_.data();
  // The surface goes while the members its callbacks use still exist. Left to the QWidget base as
  // a child, it would outlive them.
  delete std::exchange(paintBox_, nullptr);
  ReleaseImage();
  ReleaseDisplayList();
}

void TBaseImageForm::ReleaseImage() {
  if (auto* image = std::exchange(image_, nullptr)) image->Release();
}

void TBaseImageForm::ReleaseDisplayList() {
  if (auto* list = std::exchange(displayList_, nullptr)) list->Release();
}

void TBaseImageForm::TearDown() {
  // A closed window records no list any more.
  heldZoom_.reset();
  longPress_.Disarm();
  DestroyMagnifier();
  TFenzoMDIChildForm::TearDown();
}

void TBaseImageForm::Loaded() {
  // The surface marks the work as done, so a second call changes nothing.
  if (paintBox_) return;
  zoomer_ = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
  paintBox_ = new TScrollPaintBox(this);
  paintBox_->setFrameShape(QFrame::NoFrame);
  QPalette white = paintBox_->viewport()->palette();
  white.setColor(QPalette::Window, Qt::white);
  paintBox_->viewport()->setPalette(white);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(paintBox_);
  // Virtual: an override in a derived window is what the surface calls.
  paintBox_->OnPaint = [this](QPainter& p, const QRect& dirty) {
    VelumoGuard("TBaseImageForm", "PaintView", [&] { PaintView(p, dirty); });
  };
  paintBox_->OnMouseMove = [this](const QPoint& at, Qt::KeyboardModifiers shift) {
    VelumoGuard("TBaseImageForm", "ImageMouseMove", [&] { ImageMouseMove(shift, at.x(), at.y()); });
  };
  paintBox_->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                  const QPoint& at, bool doubleClick) {
    VelumoGuard("TBaseImageForm", "ImageMouseDown",
                [&] { ImageMouseDown(button, shift, at.x(), at.y(), doubleClick); });
  };
  paintBox_->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                const QPoint& at, bool doubleClick) {
    VelumoGuard("TBaseImageForm", "ImageMouseUp",
                [&] { ImageMouseUp(button, shift, at.x(), at.y(), doubleClick); });
  };
  // The key comes by reference because ImageKeyDown sets it to 0 once a tool has taken it.
  paintBox_->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) {
    VelumoGuard("TBaseImageForm", "ImageKeyDown", [&] { ImageKeyDown(key, shift); });
  };
  paintBox_->ToolNotice = [this](std::uint32_t phase) {
    VelumoGuard("TBaseImageForm", "ToolNotice", [&] {
      PaintToolNotice notice;
      notice.Phase = phase;
      SendToolRequest(notice.Header());
    });
  };
  TViewHooks hooks;
  // The navigator's reload goes through ZoomChanged, which may show the picture it has instead of
  // recording the drawing anew at once.
  hooks.ReloadDrawing = [this] { ZoomChanged(); };
  hooks.Invalidate = [this] { paintBox_->viewport()->update(); };
  hooks.InvalidateCommands = [this](bool now) { InvalidateCommands(now); };
  hooks.AfterZoomOrScaleUpdate = [this] { AfterZoomOrScaleUpdate(); };
  navigator_.emplace(zoomer_.get(), paintBox_, std::move(hooks));
  MakePainter();
}

// With a visible view, a picture in the painter and at least THeldZoom::MinGroups() groups in the
// list, a zoom step repaints the held picture and leaves the reload to the callback given to
// THeldZoom. In the other cases the drawing is reloaded before this returns.
void TBaseImageForm::ZoomChanged() {
  QWidget* view = paintBox_ ? paintBox_->viewport() : nullptr;
  if (!painter_ || !displayList_ || !view || !view->isVisible() || !painter_->HoldsPicture() ||
      displayList_->GroupCount() < THeldZoom::MinGroups()) {
    if (heldZoom_) heldZoom_->Refine();
    ReloadDrawing(false);
    return;
  }
  if (!heldZoom_)
    heldZoom_ = std::make_unique<THeldZoom>([this] {
      VelumoGuard("TBaseImageForm", "ReloadDrawing", [this] {
        ReloadDrawing(false);
        AfterZoomOrScaleUpdate();
      });
    });
  heldZoom_->Hold();
  // repaint() paints before it returns, so the held picture is already on view; update() would
  // merely queue the paint.
  view->repaint();
}

// The painter needs both the surface and the list. Loaded and SetDisplayList each call this, so
// whichever comes second makes it. Without a list painter_ stays empty and PaintView falls back to
// PaintBackground.
void TBaseImageForm::MakePainter() {
  painter_.reset();
  if (!paintBox_ || !displayList_) return;
  painter_.emplace(displayList_, paintBox_);
}

// Takes over the caller's reference to list. The painter was built on the old list, so it is made
// anew; null leaves the window with its plain background.
void TBaseImageForm::SetDisplayList(IVelumoDisplayList* list) {
  if (list == displayList_) return;
  ReleaseDisplayList();
  displayList_ = list;
  MakePainter();
}

// Takes over the reference to the new raster, as the constructor does. The magnifier was given the
// old pointer and must be handed the new one.
void TBaseImageForm::SetImage(Imarex::IRasterImage* image) {
  if (image == image_) return;
  ReleaseImage();
  image_ = image;
  ++imageVersion_;  // the presenter's tiles of the old raster are stale
  if (magnifier_) magnifier_->SetImage(image_);
  RepaintView();
}

// For pixels changed in place. The pointer is the same, so SetImage would return early; the
// version has to rise here and the magnifier has to be told again.
void TBaseImageForm::RasterPixelsChanged() {
  ++imageVersion_;
  if (magnifier_) magnifier_->SetImage(image_);
  RepaintView();
}

void TBaseImageForm::RepaintView() {
  if (paintBox_) paintBox_->viewport()->update();
}

void TBaseImageForm::showEvent(QShowEvent* event) {
  TFenzoMDIChildForm::showEvent(event);
  VelumoGuard("TBaseImageForm", "DoShow", [&] {
    // Showing the window again after a hide keeps the user's view. The flag is set after DoShow,
    // so if that throws, the next show tries once more.
    if (!shown_) DoShow();
    shown_ = true;
  });
}

void TBaseImageForm::DoShow() {
  if (!image_ || !zoomer_) return;
  std::uint32_t w = 0, h = 0;
  image_->GetSize(&w, &h);
  // One world unit is one raster pixel: an image of 4000 x 3000 gives a world of 4000 by 3000. The
  // size must be known before ZoomToFit works out a scale from it.
  zoomer_->SetWorldSize(w, h);
  zoomer_->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
  ZoomToFit();
  // The view before the first fit cannot be restored.
  navigator_->ClearHistory();
  InvalidateCommands(false);
}

// Adding the scroll position and taking off the margin gives the place within the whole scaled
// image: client x 50 at scroll position 100 is device x 150 less kImageContentMargin. Without a
// zoomer or surface the output is left as it was, so the caller should have set it.
void TBaseImageForm::ClientToWorld(const QPoint& client, Kartex::T_POINT2D* drawing) const {
  if (!zoomer_ || !paintBox_ || !drawing) return;
  Kartex::T_POINT2D device{double(client.x() + paintBox_->HorzPos() - kImageContentMargin),
                           double(client.y() + paintBox_->VertPos() - kImageContentMargin)};
  device.y = zoomer_->MirrorDeviceY(device.y);
  zoomer_->DeviceToWorld(&device, drawing);
}

// Undoes ClientToWorld with its steps in reverse: convert, mirror y, add the margin, take off the
// scroll position. The result may lie outside the viewport. Before Loaded it is (0, 0), which
// cannot be told from a real point.
Kartex::T_POINT2D TBaseImageForm::WorldToClient(const Kartex::T_POINT2D& drawing) const {
  Kartex::T_POINT2D device{0, 0};
  if (!zoomer_ || !paintBox_) return device;
  zoomer_->WorldToDevice(&drawing, &device);
  device.y = zoomer_->MirrorDeviceY(device.y);
  return {device.x + kImageContentMargin - paintBox_->HorzPos(),
          device.y + kImageContentMargin - paintBox_->VertPos()};
}

// Like the other zoom calls below, this answers false until Loaded has made the navigator.
bool TBaseImageForm::SetZoomScale(bool pushHistory, double scale, const Kartex::T_POINT2D* centre) {
  return navigator_ && navigator_->SetZoomScale(pushHistory, scale, centre);
}

void TBaseImageForm::PushViewHistory(int horizontal, int vertical, double scale) {
  if (navigator_) navigator_->PushViewHistory(horizontal, vertical, scale);
}

bool TBaseImageForm::ZoomInStep(const Kartex::T_POINT2D* centre) {
  return navigator_ && navigator_->ZoomInStep(centre);
}

bool TBaseImageForm::ZoomOutStep(const Kartex::T_POINT2D* centre) {
  return navigator_ && navigator_->ZoomOutStep(centre);
}

bool TBaseImageForm::ZoomToFit() {
  return navigator_ && navigator_->ZoomToFit();
}

bool TBaseImageForm::ZoomToRect(const Kartex::T_RECT2D& rect) {
  return navigator_ && navigator_->ZoomToRect({rect.left, rect.top}, {rect.right, rect.bottom});
}

bool TBaseImageForm::RestorePrevView() {
  return navigator_ && navigator_->RestorePrevView();
}

void TBaseImageForm::PaintBackground(QPainter& painter, const QRect& dirty) {
  if (!zoomer_ || !paintBox_ || displayList_) return;
  const int sx = paintBox_->HorzPos(), sy = paintBox_->VertPos();
  double w = 0, h = 0;
  zoomer_->GetWorldSizeOnDevice(&w, &h);
  // An empty dirty rectangle stands for the whole viewport.
  const QRect clip = dirty.isEmpty() ? paintBox_->viewport()->rect() : dirty;
  const int left = kImageContentMargin - sx, top = kImageContentMargin - sy;
  // A QRect made from two corners includes both, hence the -1. The result is then widened by one
  // pixel on each side: with left 10 and w 100 the corners are 10 and 109, and the rectangle runs
  // from 9 to 110.
  const QRect image =
      QRect(QPoint(left, top), QPoint(left + int(w) - 1, top + int(h) - 1)).adjusted(-1, -1, 1, 1);
  painter.fillRect(clip, Qt::white);
  QBrush hatch(QColor(192, 192, 192), Qt::DiagCrossPattern);
  // The hatch repeats every 8 pixels, so the remainder of the scroll position is enough to make it
  // move with the image: at scroll position 19 the origin is -3.
  painter.setBrushOrigin(-(sx % 8), -(sy % 8));
  const QRect bands[] = {
      QRect(QPoint(0, 0), QPoint(image.left() - 1, clip.bottom())),
      QRect(QPoint(image.right() + 1, 0), QPoint(clip.right(), clip.bottom())),
      QRect(QPoint(image.left(), 0), QPoint(image.right(), image.top() - 1)),
      QRect(QPoint(0, image.bottom() + 1), QPoint(image.right(), clip.bottom()))};
  // An image that reaches past an edge leaves no band there. With image.left() at -30 the left
  // band would run from 0 to -31, which isValid() turns down.
  for (const QRect& band : bands)
    if (band.isValid()) painter.fillRect(band & clip, hatch);
}

// There are three ways to paint: the plain background while there is no painter, the held picture
// during a zoom if PaintHeld accepts, and otherwise the full paint with raster, drawing, overlay
// and feedback.
void TBaseImageForm::PaintView(QPainter& painter, const QRect& dirty) {
  if (!zoomer_ || !paintBox_) return;
  if (!painter_) return PaintBackground(painter, dirty);
  if (heldZoom_ && heldZoom_->Held() && painter_->PaintHeld(painter, dirty, navigator_->Scale()))
    return;
  painter_->SetRaster(hideRaster_ ? nullptr : image_, imageVersion_);
  TPaintOptions options;
  options.ReplayList = !hideDrawing_;
  options.Overlay = [this](QPainter& buffer) { OverlayedDisplay(buffer); };
  if (feedbackPresent_) {
    const double scale = navigator_->Scale();
    options.Feedback = [this, scale](DisplayRedrawParms& parms) {
      // The shape's shift is in drawing units and is scaled for the display: a dx of 3 at scale 2
      // adds 6. It is added, so an offset already in parms is kept.
      parms.Offset.x += feedback_.dx * scale;
      parms.Offset.y += feedback_.dy * scale;
      parms.AbortEnabled = 1;
      parms.TransformEnabled = 1;
      parms.TransformMode =
          feedback_.kind <= 4 ? TFeedbackTransform(feedback_.kind) : TFeedbackTransform::None;
      parms.P0 = feedback_.a;
      // P0 is set for each kind, the rest by kind: 1 adds b, 2 turns the angle b.x in radians into
      // its cosine and sine (0 gives 1 and 0), 3 passes b.x with a 0, and 4 adds b, c and d.
      if (feedback_.kind == 1 || feedback_.kind == 4) parms.P1 = feedback_.b;
      if (feedback_.kind == 2) parms.P1 = {std::cos(feedback_.b.x), std::sin(feedback_.b.x)};
      if (feedback_.kind == 3) parms.P1 = {feedback_.b.x, 0};
      if (feedback_.kind == 4) parms.P2 = feedback_.c, parms.P3 = feedback_.d;
    };
  }
  painter_->Paint(painter, dirty, navigator_->Scale(), options);
}

void TBaseImageForm::OverlayedDisplay(QPainter& buffer) {
  DrawOverlayMarks(buffer);
  // The label stays until the state changes; drawn with every paint here.
  if (const QString text = SnapLabelText(); !text.isEmpty()) {
    const Kartex::T_POINT2D at = WorldToClient(snapState_.Results[0].Point);
    PaintSnapLabel(buffer, QPointF(at.x, at.y), text);
  }
}

void TBaseImageForm::DrawOverlayMarks(QPainter& buffer) {
  if (!zoomer_ || !paintBox_) return;
  PaintSnapMarker(buffer, snapState_, [this](const Kartex::T_POINT2D& p) {
    const Kartex::T_POINT2D c = WorldToClient(p);
    return QPointF(c.x, c.y);
  });
}

void TBaseImageForm::DrawCoordsLabel(const TSnapState* state) {
  // The old state is asked before it is overwritten, because a label that vanishes needs a repaint
  // as much as one that appears.
  const bool showed = SnapStateShows(snapState_);
  snapState_ = state ? *state : TSnapState{};
  // The count is cut to the capacity, so a larger one from the caller cannot lead a reader of
  // Results past it.
  snapState_.Count = std::min<std::uint32_t>(snapState_.Count, kSnapStateCapacity);
  // Nothing shown before or after: no repaint.
  if (showed || SnapStateShows(snapState_)) RepaintView();
}

QString TBaseImageForm::SnapLabelText() const {
  if (!SnapStateShows(snapState_)) return {};
  const std::optional<std::uint32_t> msg = SnapModeMsgId(*ChosenSnapResult(snapState_));
  if (!msg) return {};
  // The words come from the chosen result, but the coordinates come from the first one, which is
  // also where OverlayedDisplay puts the label.
  const TSnapMark& first = snapState_.Results[0];
  return ComposeSnapLabel(GetMsg(msg::FromRange(*msg, 0)), DrawingToSpace(first.Point), first.Z);
}

// Without a transform, space coordinates equal drawing coordinates.
Kartex::T_POINT2D TBaseImageForm::DrawingToSpace(const Kartex::T_POINT2D& drawing) const {
  Kartex::T_POINT2D space = drawing;
  if (rotoTrans_) rotoTrans_->MapDrawingToSpace(&drawing, &space);
  return space;
}

// Takes over the caller's reference; the transform held before is let go.
void TBaseImageForm::SetRotoTrans(Pixara::IGfxRotoTrans* rotoTrans) {
  rotoTrans_ = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(rotoTrans);
}

// A tag that is absent gives 0.0, the same as a stored zero, so callers cannot tell the two apart.
// The value is read as F64, so the tag must be one that holds a double.
double TBaseImageForm::DocumentSetting(std::uint32_t tag) const {
  Tabrex::TaggedValSetValue value{};
  value.Size = Tabrex::kTaggedValSetValueSize;
  value.Value.F64 = 0.0;
  if (!documentSettings_ || documentSettings_->GetValue(tag, &value) != 0) return 0.0;
  return value.Value.F64;
}

void TBaseImageForm::UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode) {
  if (!entity || !drawing_ || !drawTarget_ || !displayList_) return;
  Vistra::TVistraOpInfo info;
  // The entity's address is the key by which DeleteGroup finds its group.
  info.AppRef = reinterpret_cast<std::uintptr_t>(entity);
  Vistra::IDisplayListImp& list = displayList_->Recorder();
  switch (mode) {
    case kEntityDisplayNew:
    case kEntityDisplayShown:
      drawing_->DisplayEntityTo(entity, drawTarget_);
      break;
    case kEntityDisplayChanged: {
      // The group goes with the entity's last reference held by the list.
      const auto keep = Fondix::StdRef<Dravio::ICADEntity>::Share(entity);
      list.SelectPrimaryDList();
      // The old group goes before the new one is recorded. Both belong to the same entity, so
      // deleting afterwards could take the new one.
      list.DeleteGroup(&info);
      drawing_->DisplayEntityTo(entity, drawTarget_);
      break;
    }
    case kEntityDisplayDeleted:
    case kEntityDisplayRemoved:
      list.SelectPrimaryDList();
      list.DeleteGroup(&info);
      break;
    default:
      break;
  }
}

void TBaseImageForm::ProcessSnapCmd(std::uint16_t id) {
  ResetFriendTools();
  if (snapButtons_.Apply(id)) InvalidateCommands(false);
}

// The shape is copied, so the caller's may go after the call; null ends the feedback. No repaint
// is asked for here.
void TBaseImageForm::SetFeedbackShape(const FeedbackShape* shape) {
  feedbackPresent_ = shape != nullptr;
  feedback_ = shape ? *shape : FeedbackShape{};
}

TInputPoint TBaseImageForm::ClientToInputPoint(const QPoint& client) const {
  TInputPoint p;
  if (!zoomer_ || !paintBox_) return p;
  Kartex::T_POINT2D device{double(client.x() + paintBox_->HorzPos() - kImageContentMargin),
                           double(client.y() + paintBox_->VertPos() - kImageContentMargin)};
  // The device pair is taken before y is mirrored, so DeviceY still grows downwards like the
  // client's y, while Drawing is worked out from the mirrored value.
  p.DeviceX = static_cast<std::int32_t>(device.x);
  p.DeviceY = static_cast<std::int32_t>(device.y);
  device.y = zoomer_->MirrorDeviceY(device.y);
  zoomer_->DeviceToWorld(&device, &p.Drawing);
  p.Space = DrawingToSpace(p.Drawing);
  return p;
}

// An answer of 0 means that the request was taken. Without a host or a request the answer is 1, so
// ImageKeyDown leaves the key alone when no tool could have seen it.
int TBaseImageForm::SendToolRequest(Utensa::ToolRequestHeader* request) {
  Utensa::IToolManagerOwner* host = ImageToolHost();
  return host && request ? host->HandleInputEvent(request) : 1;
}

void TBaseImageForm::SendMouseRequest(std::uint32_t kind, const QPoint& client,
                                      std::uint32_t buttons, Qt::KeyboardModifiers shift) {
  Utensa::MouseToolRequest request = MakeImageMouseRequest(
      kind, ClientToInputPoint(client), DocumentSetting(kDocumentElevationTag), buttons, shift);
  // The press is kept because OnLongButtonPress gets it later, when the pointer may have moved a
  // little.
  if (kind == Utensa::kRequestPress) lastPress_ = request;
  SendToolRequest(request.Header());
}

bool TBaseImageForm::IsActiveChild() const {
  const TFenzoMainForm* main = TFenzoMainForm::Instance();
  return main && main->ActiveFenzoChild() == this;
}

void TBaseImageForm::ImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y, bool doubleClick) {
  // Noted ahead of the early returns, as the release is in ImageMouseUp, so the set of held
  // buttons stays right even when no tool gets the event.
  heldButtons_ |= button;
  if (TFenzoMainForm* main = TFenzoMainForm::Instance(); main && !IsActiveChild()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && main->MdiArea())
      main->MdiArea()->setActiveSubWindow(sub);
  }
  if (!zoomer_ || !paintBox_) return;
  // The mouse is grabbed by the surface from press to release.
  if (!paintBox_->hasFocus()) paintBox_->setFocus(Qt::MouseFocusReason);
  longPress_.Disarm();
  if (!ImageToolHost()) return;
  const QPoint at(x, y);
  // A double click is sent as one Click request instead of a second Press, and it starts no long
  // press.
  if (doubleClick) {
    SendMouseRequest(Utensa::kRequestClick, at, RequestButton(button), shift);
    return;
  }
  // A derived window may take the middle button for panning; if it answers false, no press is
  // sent. The base answer is true.
  if (button == Qt::MiddleButton && !ActivatePanTool(button, shift, x, y)) return;
  SendMouseRequest(Utensa::kRequestPress, at, RequestButton(button), shift);
  // A long press counts for the left button alone: with the right one already down it is not
  // armed. The callback tests the button again in case it was let go in the meantime.
  if (button == Qt::LeftButton && heldButtons_ == Qt::LeftButton) {
    longPress_.Arm(at, [this] {
      VelumoGuard("TBaseImageForm", "OnLongButtonPress", [&] {
        if (heldButtons_ & Qt::LeftButton) OnLongButtonPress(lastPress_);
      });
    });
  }
}

void TBaseImageForm::ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (!zoomer_ || !paintBox_) return;
  // In the active window, moving over the surface is enough to give it the focus, so keys reach
  // the tools without a click. A window behind does not take the focus this way.
  if (IsActiveChild() && !paintBox_->hasFocus()) paintBox_->setFocus(Qt::MouseFocusReason);
  const QPoint at(x, y);
  longPress_.Moved(at);
  const TInputPoint p = ClientToInputPoint(at);
  const double elevation = DocumentSetting(kDocumentElevationTag);
  // Here y is mirrored, unlike p.DeviceY, and the document's elevation goes along as the third
  // coordinate.
  const Kartex::T_POINT3D device{
      double(p.DeviceX), zoomer_->MirrorDeviceY(y + paintBox_->VertPos() - kImageContentMargin),
      elevation};
  LiveMouseCoordsTracking(x, y, p.Space, device);
  if (ImageToolHost()) {
    Utensa::MouseToolRequest request = MakeImageMouseRequest(
        Utensa::kRequestMove, p, elevation, RequestHeldButtons(heldButtons_), shift);
    SendToolRequest(request.Header());
  }
  if (magnifier_ && magnifier_->isVisible()) {
    Kartex::T_POINT2D drawing = p.Drawing;
    magnifier_->SetCentre(&drawing);
    magnifier_->update();
  }
}

void TBaseImageForm::ImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                  bool /*doubleClick*/) {
  heldButtons_ &= ~Qt::MouseButtons(button);
  longPress_.Disarm();
  if (!zoomer_ || !paintBox_) return;
  if (ImageToolHost())
    SendMouseRequest(Utensa::kRequestRelease, QPoint(x, y), RequestButton(button), shift);
}

void TBaseImageForm::ImageKeyDown(int& key, Qt::KeyboardModifiers shift) {
  longPress_.Disarm();
  if (!paintBox_ || focusWidget() != paintBox_ || !ImageToolHost()) return;
  Utensa::KeyToolRequest request = MakeImageKeyRequest(key, shift);
  // The zero tells the surface that a tool has used the key; after any other answer the key keeps
  // its value.
  if (SendToolRequest(request.Header()) == 0) key = 0;
}

bool TBaseImageForm::ActivatePanTool(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  return true;
}

bool TBaseImageForm::IsLongButtonPress() const {
  return longPress_.IsLong() && (heldButtons_ & Qt::LeftButton);
}

TImageMagnifier* TBaseImageForm::Magnifier() const {
  return magnifier_.data();
}

void TBaseImageForm::CreateMagnifier() {
  if (magnifier_ || !paintBox_) return;
  // On the viewport, so that clicks outside the caption reach the surface.
  magnifier_ = new TImageMagnifier(paintBox_->viewport(), image_);
  magnifier_->setGeometry(kMagnifierDefaultBounds);
  magnifier_->show();
  InvalidateCommands(false);
}

void TBaseImageForm::DestroyMagnifier() {
  if (!magnifier_) return;
  delete magnifier_.data();
  magnifier_.clear();
  InvalidateCommands(false);
}

void TBaseImageForm::ToggleMagnifier() {
  if (magnifier_)
    DestroyMagnifier();
  else
    CreateMagnifier();
}

void TBaseImageForm::UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  VelumoGuard("TBaseImageForm", "UpdateSets", [&] {
    TFenzoMDIChildForm::UpdateSets(enabled, checked);
    // Going back is offered only while the navigator has an earlier view.
    if (navigator_ && navigator_->HistoryCount() != 0) enabled.Include(kImageRestorePrevViewCmd);
    for (auto id : {kShowHideMagnifierCmd, kImageHideRasterCmd, kImageHideDrawingCmd})
      enabled.Include(id);
    if (magnifier_ && magnifier_->isVisible()) checked.Include(kShowHideMagnifierCmd);
    if (hideRaster_) checked.Include(kImageHideRasterCmd);
    if (hideDrawing_) checked.Include(kImageHideDrawingCmd);
    // The modes' own buttons follow each window's rule of what there is to
    // snap to.
    for (std::uint16_t id : {kSnapOnOffCmd, kSnapAllOffCmd}) enabled.Include(id);
    // The loop counts through the ids, so the snap commands from kSnapOnOffCmd to kSnapLastModeCmd
    // have to stay consecutive.
    for (std::uint16_t id = kSnapOnOffCmd; id <= kSnapLastModeCmd; ++id)
      if (snapButtons_.IsChecked(id)) checked.Include(id);
  });
}

// If the body throws, the guard's fallback is false, so the command reads as not handled. Ids
// unknown here go on to the base class.
bool TBaseImageForm::ProcessOnClick(std::uint16_t id) {
  return VelumoGuard("TBaseImageForm", "ProcessOnClick", [&] {
    switch (id) {
      case kImageRestorePrevViewCmd:
        RestorePrevView();
        return true;
      case kShowHideMagnifierCmd:
        ToggleMagnifier();
        return true;
      case kImageHideRasterCmd:
      // Both flags act at the next PaintView: a hidden raster is passed to the painter as null,
      // and a hidden drawing turns ReplayList off.
      case kImageHideDrawingCmd:
        (id == kImageHideRasterCmd ? hideRaster_ : hideDrawing_) ^= true;
        RepaintView();
        InvalidateCommands(false);
        return true;
      default:
        if (IsSnapCmd(id)) {
          ProcessSnapCmd(id);
          return true;
        }
        return TFenzoMDIChildForm::ProcessOnClick(id);
    }
  });
}

bool TBaseImageForm::ZoomRoom(double factor) const {
  return zoomer_ && zoomer_->TestScale(1, factor) == 0;
}

// One direction with more content than window is enough: a client width of 800 in a range of 1200
// scrolls, while equal sizes do not.
bool TBaseImageForm::Scrollable() const {
  return paintBox_ && (paintBox_->ClientWidth() < paintBox_->HorzRange() ||
                       paintBox_->ClientHeight() < paintBox_->VertRange());
}

void TBaseImageForm::ForwardKeyToCommandLine(int key, Qt::KeyboardModifiers shift,
                                             const QString& text) {
  constexpr std::uint16_t kFocusCmdEditor = 1309;
  // The command runs first to move to the editor; the key is then sent there again, so the first
  // character typed over the image is not lost.
  ExecCommand(kFocusCmdEditor);
  TFenzoMainForm* main = TFenzoMainForm::Instance();
  auto* input = main ? main->findChild<QLineEdit*>("CmdRE") : nullptr;
  if (!input) return;
  // sendEvent() delivers before it returns and does not take the event over, so the event can live
  // on the stack.
  QKeyEvent press(QEvent::KeyPress, key, shift, text);
  QCoreApplication::sendEvent(input, &press);
}

void TBaseImageForm::ScrollTo(int horizontal, int vertical, bool history) {
  if (!paintBox_) return;
  const int h0 = paintBox_->HorzPos(), v0 = paintBox_->VertPos();
  paintBox_->SetScrollPos(horizontal, vertical);
  // The position is read back instead of trusting the arguments, so a request that leaves the view
  // in place adds no history entry. What is pushed is the place the view came from.
  if (history && (paintBox_->HorzPos() != h0 || paintBox_->VertPos() != v0)) {
    PushViewHistory(h0, v0, 0);
    InvalidateCommands(false);
  }
}

// The keypad modifier sets these keys apart from the same characters elsewhere: a 5 from the digit
// row answers false and can be passed on as text.
bool TBaseImageForm::IsKeypadViewKey(const QKeyEvent& event) {
  const int k = event.key();
  return (event.modifiers() & Qt::KeypadModifier) &&
         (k == Qt::Key_5 || k == Qt::Key_Asterisk || k == Qt::Key_Plus || k == Qt::Key_Minus);
}

}  // namespace velumo
