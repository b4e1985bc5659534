#pragma once
// The draw target of a rectified-image window, a printed sheet or its
// preview: points as small crosses, lines, circles, three-point arcs, texts
// and hatches of a rectified image's vectors, with their line styles and
// widths, into the window's display list or onto the sheet's canvas
// (hatches into the list; on a canvas solid fills only). Space coordinates
// go through the image's georeference.
#include <QPainterPath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/trattex/hatch_figure.h"
#include "platform/vistra/display_list_types.h"
#include "velumo/imagewin/source_draw_target.h"

namespace velumo {

class IRctfdImgDrawTargetImp : public ISrcImgDrawTargetImp {
 public:
  using TFont = Dravio::GfxDrawTargetText2PFontSettings;

  // The view is not owned and must outlive the target.
  explicit IRctfdImgDrawTargetImp(ISrcImgView* view) : ISrcImgDrawTargetImp(view), view_(view) {}

  // Through the image's georeference when it has one.
  int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) override;
  // Through the zoomer, drawing x stretched by the drawing aspect.
  int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) override;

  // A closed polygon; 2 for a radius that is not positive.
  int Circle(const T_POINT2D* centre, double radius, unsigned flags) override;
  // The display list takes the width as it is; kept with 0 as -1 for the
  // canvas, whose lines, circles and arcs are |width| pixels wide, or on
  // paper as PaperPenWidth gives.
  int GetLineWidth(int* out) override;
  int SetLineWidth(int width) override;
  // A style given by code is kept by its name; the display list or the
  // canvas gets the pen style of that name.
  int GetLineStyle(Dravio::CADLineStyle* out) override;
  int SetLineStyle(const Dravio::CADLineStyle* style) override;
  const std::u16string& LineStyleName() const { return lineStyleName_; }
  // Pen style of the canvas: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
  int CanvasPenStyle() const { return canvasPenStyle_; }

  // The cross of a point, four drawing units each way.
  int Point(const T_POINT2D* p, unsigned flags) override;
  // On a canvas: width |line width|, or 2 pixels inverting for a selected line.
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) override;
  // flags bit 28: no stand-in line for a text too small to draw.
  int Text2P(const T_POINT2D* p1, const T_POINT2D* p2, const char16_t* text, const TFont* font,
             unsigned flags) override;
  // Corners bottom-left, bottom-right, top-right, top-left along the text,
  // in drawing coordinates; 2 for a text with no placement.
  int GetText2PBox(const T_POINT2D* p1, const T_POINT2D* p2, const char16_t* text,
                   const TFont* font, T_POINT2D* corners) override;
  // Grips are drawn on the canvas only: the window draws its own.
  int DrawHandle(const T_POINT2D* p) override;
  // Hatches go to the display list. Without one a solid fill is filled on
  // the canvas (even-odd, in the colour); any other pattern answers 2.
  int BeginHatch(std::uint32_t pattern, unsigned fillMode, double scale, double angle) override;
  int HatchVertex(unsigned path, unsigned short kind, unsigned short flag, double x,
                  double y) override;
  int EndHatch() override;

  // The name of a line style given by code.
  static const char16_t* LineStyleCodeToName(std::uint32_t code);
  // The pen style of a line-style name, without regard to case.
  static int PenStyleOfLineStyle(std::u16string_view name);

  // Sides of a circle's polygon for its radius in device pixels: chords
  // within a fraction of a pixel, capped so that a huge circle stays cheap.
  static int CircleSegments(double deviceRadius);
  // The same on a canvas: fewer, (radius + 8) / 2, with the same cap.
  static int CanvasCircleSegments(double deviceRadius);
  static constexpr int kMaxCircleSegments = 1 << 16;

  // Takes the other target's settings (coordinates, resolution, printing,
  // paper, aspect), so that a target over another view records alike.
  void CopySettingsFrom(IRctfdImgDrawTargetImp& other);

  // The raster's vertical resolution, for heights in millimetres or points.
  void SetResolutionY(std::uint32_t dpi) { resolutionY_ = dpi; }
  // On a printer or a preview of the sheets: layers not marked for
  // printing are left out and hatches come as lines, solid fills whole.
  void SetPrinting(bool on) { printing_ = on; }
  int CheckPrinting() override { return printing_ ? 1 : 0; }
  // The canvas's pixels per inch when it is paper; 0, the default, keeps
  // widths in canvas pixels.
  void SetPaperResolution(double dpi) { paperDpi_ = dpi; }
  // Device pixels across for one down that a square of drawing units takes:
  // on paper at a scale, the image's pixels are as wide and high as the
  // ground they cover. 1, the default, keeps them square, as a window does.
  // A value that is not a finite positive number counts as 1.
  void SetDrawingAspect(double aspect);

  // A line width on paper, in pixels of `dpi`: |width| points; 0 and the
  // widths a window draws thinnest the thinnest line a printer or a PDF
  // viewer shows, 0.1 mm.
  static double PaperPenWidth(int width, double dpi);
  static constexpr double kThinnestPaperLineMm = 0.1;

  // Character height in device pixels; false for a font without a unit.
  static bool TextHeightPx(const TFont& font, double zoom, std::uint32_t dpi, double* out);
  // The display list's font for that height.
  static Vistra::DLFontDef DisplayListFont(const TFont& font, double heightPx);

 protected:
  int CanvasArcPenStyle() const override { return canvasPenStyle_; }
  double CanvasArcWidth() const override { return CanvasLineWidth(); }
  // On paper a pen thinner than a pixel of the picture, as a preview's
  // reduced sheet has it, draws one pixel wide in full colour.
  void FitCanvasPen(QPen& pen, const QPainter& canvas) const override;

 private:
  int ToDevice(const T_POINT2D& p, T_POINT2D* out);
  // The linear part of the map from space to device pixels, scaled to keep
  // areas: a hatch's pattern lies in space, its size in device pixels.
  Trattex::HatchFrame SpaceToDeviceFrame();
  // Whether coordinate mode 2 is set: every primitive answers 2 then.
  bool CoordsRefused();
  // The canvas pen of a primitive: the canvas pen style; by the flags' low
  // bits width `width` (0), or 2 pixels inverting (1), or as it is.
  void SetUpCanvasPen(QPainter& canvas, unsigned flags, double width) const;
  // Canvas pen widths of the line width and of the thinnest line.
  double CanvasLineWidth() const;
  double ThinnestCanvasWidth() const;
  int CircleToCanvas(const T_POINT2D& centre, double radius, double deviceRadius, unsigned flags);
  // The inverse of ToDevice.
  int FromDevice(const T_POINT2D& d, T_POINT2D* out);
  double Zoom() const;
  // The dotted frame of a selected text on the canvas.
  void FrameText(const T_POINT2D& d1, const T_POINT2D& d2, const char16_t* text, const TFont& font,
                 QPainter& canvas);
  int TextToCanvas(const T_POINT2D& d1, const T_POINT2D& d2, const char16_t* text,
                   const TFont& font, unsigned flags);
  // Whether the pattern is the drawing's solid fill.
  bool IsSolidPattern(std::uint32_t pattern) const;
  int CanvasHatchVertex(unsigned path, unsigned short kind, double x, double y);
  // A circle of the boundary, about the pending centre through `rim`.
  int CanvasHatchCircle(const T_POINT2D& rim);

  ISrcImgView* view_;
  std::uint32_t resolutionY_ = 0;
  int lineWidth_ = -1;
  int givenWidth_ = 0;
  double paperDpi_ = 0;
  std::u16string lineStyleName_;
  std::optional<int> lineStylePen_;  // the pen style of lineStyleName_
  int canvasPenStyle_ = 0;
  bool printing_ = false;
  double aspect_ = 1.0;
  // The boundary of a solid fill on a canvas, in device pixels.
  struct TCanvasHatch {
    QPainterPath path;
    unsigned pathIndex = 0;
    bool started = false;
    std::optional<T_POINT2D> centre;  // of a circle, until its rim point
  };
  std::optional<TCanvasHatch> canvasHatch_;
};

}  // namespace velumo
