#pragma once
// The draw target of a source-image window: it draws what a source window
// shows (points as small crosses, lines and three-point arcs, in one
// colour) into the window's display list, or onto the paint surface's
// canvas while there is no display list. Circles, triangles, texts and
// hatches are refused (21); grips are not drawn.
//
// Space and drawing coordinates are the same in a source window. Device
// points given to the conversions are client pixels; device points it
// produces are content pixels with a display list (the list's replay takes
// the scroll away) and client pixels without one.
#include <Qt>

#include "dravio/render/draw_target.h"

class QPainter;
class QPen;

namespace velumo {

class ISrcImgView;

// The canvas pen of a pen style: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot; any other is solid.
Qt::PenStyle CanvasQtPenStyle(int style);

class ISrcImgDrawTargetImp : public Dravio::ICADDrawTargetImp {
 public:
  using T_POINT2D = Kartex::T_POINT2D;
  using GfxColor = Pixara::GfxColor;

  // The view is not owned and must outlive the target.
  explicit ISrcImgDrawTargetImp(ISrcImgView* view) : view_(view) {}
  ~ISrcImgDrawTargetImp() override = default;

  // Option 0: coordinates of the points given to Arc3P (0 space, 1 drawing).
  int GetOption(unsigned id, int* value) override;
  int SetOption(unsigned id, int value) override;
  int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtSpace2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Space(const T_POINT2D* in, T_POINT2D* out) override;
  int QueryCap(unsigned) override { return 21; }
  int QueryInfo(unsigned, void*) override { return 21; }
  int BeginVistraGroup(void* entity, unsigned flags) override;
  int EndVistraGroup(void* entity) override;
  int GetColor(GfxColor* out) override;
  int SetColor(const GfxColor* color) override;
  int GetLineWidth(int*) override { return 0; }
  int SetLineWidth(int) override { return 0; }
  int Point(const T_POINT2D* p, unsigned flags) override;
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) override;
  int Circle(const T_POINT2D*, double, unsigned) override { return 21; }
  int Arc3P(const Dravio::Arc3PDrawParams* params) override;
  int DrawHandle(const T_POINT2D*) override { return 0; }
  int CheckPrinting() override { return 0; }

  // Segments of the display list's polyline for an arc: grows with the
  // radius and the zoom, at least 7, capped so that a huge arc stays cheap
  // (a chord then still deviates by well under a pixel).
  static int ArcSegments(double sweep, double radius, double scale);
  static constexpr int kMaxArcSegments = 2048;

 protected:
  // The point's cross at a device point; on a canvas in the pen as it is,
  // widths set by the flags.
  int Cross(const T_POINT2D& device, unsigned flags);
  // Pen style (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot) and
  // width of an unselected arc on a canvas.
  virtual int CanvasArcPenStyle() const { return 0; }
  virtual double CanvasArcWidth() const { return 0.0; }
  // Adjusts a canvas pen whose width is set for the canvas it draws on.
  virtual void FitCanvasPen(QPen&, const QPainter&) const {}

 private:
  int ArcToList(const Dravio::Arc3PDrawParams& params, bool drawing);
  int ArcToCanvas(const Dravio::Arc3PDrawParams& params, bool drawing);
  int ToDevice(const T_POINT2D& p, bool drawing, T_POINT2D* out);

  ISrcImgView* view_;
  int option0_ = 0;
};

}  // namespace velumo
