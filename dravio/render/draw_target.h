/*
 * Separates what a drawing asks of an output from the device that carries it out. ICADDrawTarget
 * is purely abstract; ICADDrawTargetImp answers the view-state and conversion calls from its own
 * fields and refuses the basic primitives with 21, so a device overrides what it can draw. In the
 * base, 0 means done and 10 a bad argument. The extended point, line and circle calls fall back on
 * the plain ones, and the clip helpers are there for a device to apply to points it has already
 * converted.
 */
#pragma once
// The abstract draw target that drawings and renderers draw through, and
// the base implementation that holds the view state (options, space and
// device mappings, scroll, device clip) shared by every device.
//
// Three spaces: space (world), drawing (entity coordinates) and device
// (output pixels). The roto-translation maps space to drawing, the zoomer
// drawing to device.
#include <cstdint>

#include "dravio/model/entity_data.h"
#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/text_font_settings.h"
#include "platform/pixara/zoomer.h"

namespace Imarex {
class IRasterImage;
}

namespace Dravio {

using Kartex::T_RECT2D;
// The font record of texts, shared with the project model.
using Pixara::GfxDrawTargetText2PFontSettings;
using Pixara::kText2PFontSettingsSize;

// Bits of the primitives' flags.
inline constexpr unsigned CAD_DRAW_SELECTED = 0x1;
inline constexpr unsigned CAD_DRAW_HINT = 0x2;  // the entity's flag 0x200
inline constexpr unsigned CAD_DRAW_ARC = 0x100000;

// Arguments of Arc3P gathered in one record. The line style is held by a plain pointer that the
// record does not own, so the style must stay alive until the call returns.
struct Arc3PDrawParams {
  uint32_t Flags;
  T_POINT2D Pt1;
  T_POINT2D Pt2;
  T_POINT2D Pt3;
  const CADLineStyle* LineStyle;
  uint32_t LineStyleSz;
};

// Adding a pure virtual method here obliges the base below, or each concrete device, to implement
// it. IStdInterface is a virtual base, so that a class that also inherits an implementation of it
// can share one copy.
class ICADDrawTarget : public virtual Fondix::IStdInterface {
 public:
  virtual int GetOption(unsigned id, int* value) = 0;
  virtual int SetOption(unsigned id, int value) = 0;
  // In the base implementation the object handed out carries an added reference, which the caller
  // releases, and it may be null when no mapping is set.
  virtual int GetRotoTrans(Pixara::IGfxRotoTrans** out) = 0;
  virtual int SetRotoTrans(Pixara::IGfxRotoTrans* rt) = 0;
  virtual int GetZoomer(Pixara::IGfxZoomer** out) = 0;
  virtual int SetZoomer(Pixara::IGfxZoomer* zoomer) = 0;
  virtual int GetScrollDeltas(T_POINT2D* out) = 0;
  virtual int SetScroolDeltas(const T_POINT2D* deltas) = 0;
  // 1 when the pixel box is not out of view.
  virtual int IsEntityOutOfView(const T_IRECT2D* pixelBox) = 0;
  // The base implementation returns 10 for a null argument and otherwise the code of the mapping
  // it used; out is meaningful only when the answer is 0.
  virtual int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtSpace2Device(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int CvtDevice2Space(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int QueryCap(unsigned cap) = 0;
  virtual int QueryInfo(unsigned info, void* out) = 0;
  virtual int GetDevClipRect(T_RECT2D* out) = 0;
  virtual int SetDevClipRect(const T_RECT2D* rect) = 0;
  virtual int BeginVistraGroup(void* key, unsigned selected) = 0;
  virtual int EndVistraGroup(void* key) = 0;
  virtual int GetColor(GfxColor* out) = 0;
  virtual int SetColor(const GfxColor* color) = 0;
  virtual int GetLineWidth(int* out) = 0;
  virtual int SetLineWidth(int width) = 0;
  virtual int Point(const T_POINT2D* p, unsigned flags) = 0;
  virtual int PointEx(const T_POINT2D* p, unsigned symbol, unsigned size, unsigned flags) = 0;
  virtual int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) = 0;
  // Unlike Line, this takes the style with the call, together with its size; a target without
  // styled output may ignore both, as the base does.
  virtual int LineEx(const T_POINT2D* a, const T_POINT2D* b, const CADLineStyle* style,
                     unsigned styleSize, unsigned flags) = 0;
  virtual int Circle(const T_POINT2D* centre, double radius, unsigned flags) = 0;
  virtual int CircleEx(const T_POINT2D* centre, double radius, const CADLineStyle* style,
                       unsigned styleSize, unsigned flags) = 0;
  virtual int Arc3P(const Arc3PDrawParams* params) = 0;
  virtual int Triangle(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c,
                       unsigned flags) = 0;
  virtual int Text2P(const T_POINT2D* a, const T_POINT2D* b, const char16_t* text,
                     const GfxDrawTargetText2PFontSettings* font, unsigned flags) = 0;
  // `pattern` is the hatch registry's pattern id.
  virtual int BeginHatch(uint32_t pattern, unsigned fillMode, double scale, double angle) = 0;
  virtual int HatchVertex(unsigned path, unsigned short kind, unsigned short flag, double x,
                          double y) = 0;
  virtual int EndHatch() = 0;
  virtual int Image(Imarex::IRasterImage* image, const Pixara::GfxRotoTransStreamableCoeffs* geo,
                    unsigned flags) = 0;
  // The four corners of the text's box, in order around it.
  virtual int GetText2PBox(const T_POINT2D* a, const T_POINT2D* b, const char16_t* text,
                           const GfxDrawTargetText2PFontSettings* font, T_POINT2D* box) = 0;
  virtual int DrawHandle(const T_POINT2D* p) = 0;
  // 0 when the target is printing.
  virtual int CheckPrinting() = 0;
  virtual int GetLineStyle(CADLineStyle* out) = 0;
  virtual int SetLineStyle(const CADLineStyle* style) = 0;
};

// Base for devices. It holds references to the roto-translation and zoomer and releases them on
// destruction. A device that overrides only Point, Line and Circle already gets PointEx, LineEx
// and CircleEx through them, without symbol, size or line style. Arcs, triangles, texts, hatches
// and images have no such fallback and answer 21 until overridden.
class ICADDrawTargetImp : public virtual ICADDrawTarget, public virtual Fondix::IStdInterfaceImp {
 public:
  ICADDrawTargetImp();
  ~ICADDrawTargetImp() override;

  // Goes by way of ICADDrawTarget, since the class also inherits from the implementation base.
  IStdInterface* CastToTopInterface() override { return static_cast<ICADDrawTarget*>(this); }
  // No interface is offered, whatever the identifier. Clearing out keeps a caller that ignores the
  // 21 from using a stale pointer.
  int QueryInterface(const Fondix::Guid&, void** out) override {
    if (out) *out = nullptr;
    return 21;
  }

  int GetOption(unsigned id, int* value) override;
  int SetOption(unsigned id, int value) override;
  int GetRotoTrans(Pixara::IGfxRotoTrans** out) override;
  int SetRotoTrans(Pixara::IGfxRotoTrans* rt) override;
  int GetZoomer(Pixara::IGfxZoomer** out) override;
  int SetZoomer(Pixara::IGfxZoomer* zoomer) override;
  int GetScrollDeltas(T_POINT2D* out) override;
  int SetScroolDeltas(const T_POINT2D* deltas) override;
  // Answers 1, which by the interface's rule means visible, so nothing is skipped unless a device
  // tests the box itself.
  int IsEntityOutOfView(const T_IRECT2D*) override { return 1; }
  int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtSpace2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Space(const T_POINT2D* in, T_POINT2D* out) override;
  int QueryCap(unsigned) override { return 21; }
  // The output buffer stays untouched, so a caller must look at the answer before reading it.
  int QueryInfo(unsigned, void*) override { return 21; }
  int GetDevClipRect(T_RECT2D* out) override;
  int SetDevClipRect(const T_RECT2D* rect) override;
  // Grouping is refused like a primitive; a caller that draws through any target has to go on
  // without it when it gets 21.
  int BeginVistraGroup(void*, unsigned) override { return 21; }
  int EndVistraGroup(void*) override { return 21; }
  // The colour, line width and line style getters write nothing here, so a caller that saves and
  // restores these settings must check for 0 first.
  int GetColor(GfxColor*) override { return 21; }
  int SetColor(const GfxColor*) override { return 21; }
  int GetLineWidth(int*) override { return 21; }
  int SetLineWidth(int) override { return 21; }
  int Point(const T_POINT2D*, unsigned) override { return 21; }
  // The call is virtual, so it reaches the device's own Point; the symbol and size are dropped.
  int PointEx(const T_POINT2D* p, unsigned, unsigned, unsigned flags) override {
    return Point(p, flags);
  }
  int Line(const T_POINT2D*, const T_POINT2D*, unsigned) override { return 21; }
  // Draws a plain line with the same flags. A device that can show line styles must override this,
  // or the style is lost without an error.
  int LineEx(const T_POINT2D* a, const T_POINT2D* b, const CADLineStyle*, unsigned,
             unsigned flags) override {
    return Line(a, b, flags);
  }
  int Circle(const T_POINT2D*, double, unsigned) override { return 21; }
  // The same fallback for circles: centre, radius and flags go through, the style does not.
  int CircleEx(const T_POINT2D* c, double r, const CADLineStyle*, unsigned,
               unsigned flags) override {
    return Circle(c, r, flags);
  }
  int Arc3P(const Arc3PDrawParams*) override { return 21; }
  int Triangle(const T_POINT2D*, const T_POINT2D*, const T_POINT2D*, unsigned) override {
    return 21;
  }
  int Text2P(const T_POINT2D*, const T_POINT2D*, const char16_t*,
             const GfxDrawTargetText2PFontSettings*, unsigned) override {
    return 21;
  }
  // The three hatch calls work as a set, so a device that overrides one needs to override the
  // others as well.
  int BeginHatch(uint32_t, unsigned, double, double) override { return 21; }
  int HatchVertex(unsigned, unsigned short, unsigned short, double, double) override { return 21; }
  int EndHatch() override { return 21; }
  int Image(Imarex::IRasterImage*, const Pixara::GfxRotoTransStreamableCoeffs*, unsigned) override {
    return 21;
  }
  // The four corners are not written, so they must not be used after a 21.
  int GetText2PBox(const T_POINT2D*, const T_POINT2D*, const char16_t*,
                   const GfxDrawTargetText2PFontSettings*, T_POINT2D*) override {
    return 21;
  }
  int DrawHandle(const T_POINT2D*) override { return 21; }
  // By the interface's rule 0 stands for printing, so a device that does not print must return
  // another value.
  int CheckPrinting() override { return 0; }
  int GetLineStyle(CADLineStyle*) override { return 21; }
  int SetLineStyle(const CADLineStyle*) override { return 21; }

  // 1 when clipping is off or p lies in the clip rectangle (borders
  // included), else 0.
  int DevClipPoint(const T_POINT2D* p) const;
  // The segment clipped to the clip rectangle into ca, cb; whether anything
  // is left (1 always with clipping off).
  int DevClipLine(const T_POINT2D* a, const T_POINT2D* b, T_POINT2D* ca, T_POINT2D* cb) const;

 private:
  // Option 0; SetOption admits only 0, 1 and 2.
  int option0_ = 0;
  // Option 1, on by default. It governs only the two clip helpers, not the conversions.
  bool clipping_ = true;
  // Counted reference; null means that space and drawing coordinates are the same.
  Pixara::IGfxRotoTrans* rotoTrans_ = nullptr;
  // Counted reference; null means that drawing and device coordinates differ by the scroll alone.
  Pixara::IGfxZoomer* zoomer_ = nullptr;
  // Offset in device units, added as the last step towards the device and taken off first on the
  // way back.
  T_POINT2D scroll_{0.0, 0.0};
  // In device coordinates. Borders count as inside, so by default x = 16384 still passes and 16385
  // does not.
  T_RECT2D clip_{0.0, 0.0, 16384.0, 16384.0};
};

}  // namespace Dravio
