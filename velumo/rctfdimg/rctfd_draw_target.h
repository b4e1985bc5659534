#pragma once
// The draw target of a rectified-image window: what the source window's
// target draws (points as small crosses, lines, three-point arcs), and the
// circles, texts and hatches a rectified image's vectors have, into the
// display list (texts also onto the canvas when there is no list).
#include <cstdint>

class QPainter;

#include "platform/vistra/display_list_types.h"
#include "velumo/imagewin/source_draw_target.h"

namespace velumo {

class IRctfdImgDrawTargetImp : public ISrcImgDrawTargetImp {
 public:
  using TFont = Dravio::GfxDrawTargetText2PFontSettings;

  // The view is not owned and must outlive the target.
  explicit IRctfdImgDrawTargetImp(ISrcImgView* view) : ISrcImgDrawTargetImp(view), view_(view) {}

  // Centre in drawing coordinates; 2 for a radius that is not positive,
  // 0 with nothing drawn without a display list.
  int Circle(const T_POINT2D* centre, double radius, unsigned flags) override;
  // Kept for lines drawn on a canvas.
  int GetLineWidth(int* out) override {
    if (!out) return 10;
    *out = lineWidth_;
    return 0;
  }
  int SetLineWidth(int width) override {
    lineWidth_ = width;
    return 0;
  }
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
  // Hatches go to the display list only; 2 without one.
  int BeginHatch(std::uint32_t pattern, unsigned fillMode, double scale, double angle) override;
  int HatchVertex(unsigned path, unsigned short kind, unsigned short flag, double x,
                  double y) override;
  int EndHatch() override;

  // Sides of a circle's polygon for its radius in device pixels: chords
  // within a fraction of a pixel, capped so that a huge circle stays cheap.
  static int CircleSegments(double deviceRadius);
  static constexpr int kMaxCircleSegments = 1 << 16;

  // The raster's vertical resolution, for heights in millimetres or points.
  void SetResolutionY(std::uint32_t dpi) { resolutionY_ = dpi; }
  // On a printer or a preview of the sheets: layers not marked for
  // printing are left out and hatches come as lines.
  void SetPrinting(bool on) { printing_ = on; }
  int CheckPrinting() override { return printing_ ? 1 : 0; }

  // Character height in device pixels; false for a font without a unit.
  static bool TextHeightPx(const TFont& font, double zoom, std::uint32_t dpi, double* out);
  // The display list's font for that height.
  static Vistra::DLFontDef DisplayListFont(const TFont& font, double heightPx);

 private:
  int ToDevice(const T_POINT2D& p, T_POINT2D* out);
  // The inverse of ToDevice.
  int FromDevice(const T_POINT2D& d, T_POINT2D* out);
  double Zoom() const;
  // The dotted frame of a selected text on the canvas.
  void FrameText(const T_POINT2D& d1, const T_POINT2D& d2, const char16_t* text, const TFont& font,
                 QPainter& canvas);
  int TextToCanvas(const T_POINT2D& d1, const T_POINT2D& d2, const char16_t* text,
                   const TFont& font, unsigned flags);

  ISrcImgView* view_;
  std::uint32_t resolutionY_ = 0;
  int lineWidth_ = 0;
  bool printing_ = false;
};

}  // namespace velumo
