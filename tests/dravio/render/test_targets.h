#pragma once
// Draw targets for the tests: one records the primitives it is asked to
// draw, one paints them into a plain 8-bit image buffer.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dravio/render/draw_target.h"

namespace Dravio::testing {

// Writes each primitive as one line of text, e.g. "LineEx 0,0 10,0 f1".
class CRecordingTarget : public ICADDrawTargetImp {
 public:
  std::vector<std::string> calls;
  int groupAnswer = 0;
  int printing = 1;  // CheckPrinting: 0 printing
  int outOfView = 1;
  // The text box: from the first point along the direction to the second,
  // `textHeight` high to the left.
  double textHeight = 2.0;

  int IsEntityOutOfView(const T_IRECT2D* box) override {
    return box && box->left == kOutOfViewMark ? 0 : outOfView;
  }
  int BeginVistraGroup(void*, unsigned selected) override {
    Log("Begin", std::string("s").append(std::to_string(selected)));
    return groupAnswer;
  }
  int EndVistraGroup(void*) override {
    Log("End", "");
    return groupAnswer;
  }
  int SetColor(const GfxColor* c) override {
    Log("Color", std::to_string(c->Value));
    return 0;
  }
  int SetLineWidth(int w) override {
    Log("Width", std::to_string(w));
    return 0;
  }
  int SetLineStyle(const CADLineStyle* s) override {
    Log("Style", std::to_string(CADLineStyleNumber(*s)));
    return 0;
  }
  int PointEx(const T_POINT2D* p, unsigned symbol, unsigned size, unsigned flags) override {
    Log("PointEx", Pt(*p) + " sym" + std::to_string(static_cast<int>(symbol)) + " sz" +
                       std::to_string(size) + F(flags));
    return 0;
  }
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) override {
    Log("Line", Pt(*a) + " " + Pt(*b) + F(flags));
    return 0;
  }
  int LineEx(const T_POINT2D* a, const T_POINT2D* b, const CADLineStyle*, unsigned,
             unsigned flags) override {
    Log("LineEx", Pt(*a) + " " + Pt(*b) + F(flags));
    return 0;
  }
  int CircleEx(const T_POINT2D* c, double r, const CADLineStyle*, unsigned,
               unsigned flags) override {
    Log("CircleEx", Pt(*c) + " r" + Num(r) + F(flags));
    return 0;
  }
  int Arc3P(const Arc3PDrawParams* a) override {
    Log("Arc3P", Pt(a->Pt1) + " " + Pt(a->Pt2) + " " + Pt(a->Pt3) + F(a->Flags));
    return 0;
  }
  int Triangle(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c,
               unsigned flags) override {
    Log("Triangle", Pt(*a) + " " + Pt(*b) + " " + Pt(*c) + F(flags));
    return 0;
  }
  int Text2P(const T_POINT2D* a, const T_POINT2D* b, const char16_t* text,
             const GfxDrawTargetText2PFontSettings* font, unsigned flags) override {
    std::string s;
    for (const char16_t* c = text; *c; ++c) s += static_cast<char>(*c);
    Log("Text2P", Pt(*a) + " " + Pt(*b) + " '" + s + "' size" + std::to_string(font->Size1) +
                      " bits" + std::to_string(font->Bits) + F(flags));
    return 0;
  }
  int GetText2PBox(const T_POINT2D* a, const T_POINT2D* b, const char16_t*,
                   const GfxDrawTargetText2PFontSettings*, T_POINT2D* box) override {
    const double len = std::hypot(b->x - a->x, b->y - a->y);
    if (!(len > 0.0)) return 2;
    const double nx = -(b->y - a->y) / len * textHeight, ny = (b->x - a->x) / len * textHeight;
    box[0] = *a;
    box[1] = *b;
    box[2] = {b->x + nx, b->y + ny};
    box[3] = {a->x + nx, a->y + ny};
    return 0;
  }
  int CheckPrinting() override { return printing; }

  // Only the drawing primitives, without group and attribute calls.
  std::vector<std::string> Primitives() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind("Begin", 0) && c.rfind("End", 0) && c.rfind("Color", 0) && c.rfind("Width", 0) &&
          c.rfind("Style", 0))
        out.push_back(c);
    return out;
  }

  // A pixel box whose left is this value is reported out of view.
  static constexpr int32_t kOutOfViewMark = -77777;

 private:
  static std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  static std::string Pt(const T_POINT2D& p) { return Num(p.x) + "," + Num(p.y); }
  static std::string F(unsigned flags) { return std::string(" f").append(std::to_string(flags)); }
  void Log(const std::string& name, const std::string& args) {
    calls.push_back(args.empty() ? name : name + " " + args);
  }
};

// Paints into a width x height buffer of 8-bit values (0 background, the
// current colour's low byte, at least 1, elsewhere). Device coordinates
// come from the target's conversion; pixel (x, y) is the unit square from
// (x, y).
class CImageTarget : public ICADDrawTargetImp {
 public:
  CImageTarget(int width, int height) : width_(width), height_(height), pixels_(width * height) {}

  uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  size_t CountSet() const {
    size_t n = 0;
    for (uint8_t v : pixels_) n += v != 0;
    return n;
  }

  int SetColor(const GfxColor* c) override {
    ink_ = static_cast<uint8_t>(c->Value & 0xFF);
    if (ink_ == 0) ink_ = 1;
    return 0;
  }
  int Point(const T_POINT2D* p, unsigned) override {
    T_POINT2D d;
    CvtDrawing2Device(p, &d);
    Plot(static_cast<int>(std::floor(d.x)), static_cast<int>(std::floor(d.y)));
    return 0;
  }
  // Samples the segment at half-pixel steps.
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned) override {
    T_POINT2D da, db;
    CvtDrawing2Device(a, &da);
    CvtDrawing2Device(b, &db);
    const double len = std::hypot(db.x - da.x, db.y - da.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(len * 2.0)));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      Plot(static_cast<int>(std::floor(da.x + t * (db.x - da.x))),
           static_cast<int>(std::floor(da.y + t * (db.y - da.y))));
    }
    return 0;
  }
  int Circle(const T_POINT2D* c, double r, unsigned flags) override {
    constexpr int kSides = 64;
    for (int i = 0; i < kSides; ++i) {
      const double a0 = 2.0 * M_PI * i / kSides, a1 = 2.0 * M_PI * (i + 1) / kSides;
      const T_POINT2D p0{c->x + r * std::cos(a0), c->y + r * std::sin(a0)};
      const T_POINT2D p1{c->x + r * std::cos(a1), c->y + r * std::sin(a1)};
      Line(&p0, &p1, flags);
    }
    return 0;
  }
  int Triangle(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c,
               unsigned flags) override {
    Line(a, b, flags);
    Line(b, c, flags);
    Line(c, a, flags);
    return 0;
  }

 private:
  void Plot(int x, int y) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = ink_;
  }

  int width_, height_;
  std::vector<uint8_t> pixels_;
  uint8_t ink_ = 1;
};

}  // namespace Dravio::testing
