/*
 * Gives drawing code the view interface it expects and keeps every effect in public fields for a
 * test to read. The zoomer and the scroll fields fix where a point lands; drawing then goes to the
 * recording list, the canvas or the overlay. RecordingList notes each call before passing it to
 * its base class, so the base still sees the whole sequence. A test sets the scale and the list in
 * the constructor, and may change the scroll or open the canvas later.
 */
#pragma once
// A source window's view without a window: a zoomer over a 1000 x 800
// drawing, scroll positions, an optional recording display list, a canvas
// and an exclusive-or overlay of known size.
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/image_magnifier.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/view_navigator.h"

namespace velumo::testing {

struct Segment {
  int x1, y1, x2, y2;
  bool operator==(const Segment&) const = default;
};

// Keeps every segment recorded with the pen down, and the groups opened.
class RecordingList : public Vistra::IDisplayListImp {
 public:
  RecordingList() : Vistra::IDisplayListImp(nullptr) {}
  std::uint32_t BeginGroup(const Vistra::TVistraOpInfo* info, std::uint32_t flags) override {
    groups.push_back({info ? info->AppRef : 0, flags});
    return Vistra::IDisplayListImp::BeginGroup(info, flags);
  }
  std::uint32_t PenColor(std::uint32_t color) override {
    colors.push_back(color);
    return Vistra::IDisplayListImp::PenColor(color);
  }
  std::uint32_t PenDown() override {
    down = true;
    return Vistra::IDisplayListImp::PenDown();
  }
  std::uint32_t PenUp() override {
    down = false;
    return Vistra::IDisplayListImp::PenUp();
  }
  std::uint32_t MoveTo(std::int32_t x, std::int32_t y) override {
    // A move with the pen up only relocates the start point. MoveTo(10, 20), PenDown, MoveTo(200,
    // 150) records the one segment {10, 20, 200, 150}.
    if (down) segments.push_back({px, py, x, y});
    px = x;
    py = y;
    return Vistra::IDisplayListImp::MoveTo(x, y);
  }
  struct Group {
    std::uintptr_t ref;
    std::uint32_t flags;
  };
  std::vector<Group> groups;
  std::vector<std::uint32_t> colors;
  std::vector<Segment> segments;
  bool down = false;
  int px = 0, py = 0;
};

class FakeView : public ISrcImgView {
 public:
  explicit FakeView(double scale = 1.0, bool withList = true)
      : zoomer(Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer())) {
    zoomer->SetWorldSize(1000, 800);
    zoomer->SetScale(0, scale);
    // Without a list ViewDisplayList returns null, which sends the draw target to the canvas.
    if (withList) list = Fondix::StdRef<RecordingList>::Adopt(new RecordingList);
    canvasImage.fill(Qt::white);
    overlay.Ensure(QSize(400, 300));
  }
  Pixara::IGfxZoomer* ViewZoomer() const override { return zoomer.get(); }
  int ScrollX() const override { return scrollX; }
  int ScrollY() const override { return scrollY; }
  Vistra::IDisplayList* ViewDisplayList() const override { return list.get(); }
  QPainter* ViewCanvas() const override { return canvas.get(); }
  QImage* XorOverlay() override { return overlay.Image(); }
  // Uniting with an empty rectangle gives the other one, so the first call sets the area and later
  // ones enlarge it.
  void RepaintRect(const QRect& rect) override { repainted = repainted.united(rect); }
  void SetFeedbackShape(const FeedbackShape* s) override {
    shape = s ? *s : FeedbackShape{};
    shapePresent = s != nullptr;
    s ? ++shapes : ++cleared;
  }
  void InvalidateSurface() override { ++invalidated; }
  Dravio::ICADDrawing* ViewDrawing() const override { return drawing; }

  // ViewCanvas returns null until this has run.
  void OpenCanvas() { canvas = std::make_unique<QPainter>(&canvasImage); }
  // Client pixel of a drawing point, as the painters place it.
  QPointF Client(double x, double y) const {
    Kartex::T_POINT2D in{x, y}, d{};
    zoomer->WorldToDevice(&in, &d);
    // The zoomer's y runs upward, so MapDeviceY turns it before margin and scroll apply. AtDevice
    // uses the same call for the way back.
    return {d.x + kImageContentMargin - scrollX,
            zoomer->MapDeviceY(d.y) + kImageContentMargin - scrollY};
  }
  // The drawing point whose device pixel (y down) is (x, y).
  Kartex::T_POINT2D AtDevice(double x, double y) const {
    Kartex::T_POINT2D d{x, zoomer->MapDeviceY(y)}, out{};
    zoomer->DeviceToWorld(&d, &out);
    return out;
  }

  Fondix::StdRef<Pixara::IGfxZoomer> zoomer;
  Fondix::StdRef<RecordingList> list;
  int scrollX = 0, scrollY = 0;
  // Declared before the painter, so that the painter is destroyed first and never outlives its
  // image.
  QImage canvasImage{300, 200, QImage::Format_RGB32};
  std::unique_ptr<QPainter> canvas;
  TXorOverlay overlay;
  QRect repainted;
  FeedbackShape shape;
  bool shapePresent = false;
  int shapes = 0, cleared = 0, invalidated = 0;
  // Not owned; the test keeps the drawing alive while it is set here.
  Dravio::ICADDrawing* drawing = nullptr;
};

}  // namespace velumo::testing
