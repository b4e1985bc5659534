/*
 * Draws one entity at a time on a draw target. RenderOneEntity rejects bad input, skips hidden
 * records and picks the method for the record's kind; that method draws inside Frame, which opens
 * the target's group, resolves colour, width and style, runs the geometry and closes the group. A
 * target must be set first, and the renderer holds one reference to it. Polylines and splines
 * share the points_ buffer, so one renderer must not draw two entities at the same time. Custom
 * kinds bypass Frame and go to the registered callback.
 */
#include "dravio/render/std_drawing_renderer.h"

#include <cmath>

#include "dravio/model/drawing.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_text.h"
#include "dravio/render/entity_shape.h"
#include "dravio/render/hatch_figure_request.h"
#include "platform/fondix/interface_cast.h"
#include "platform/pixara/gfx_color.h"
#include "platform/trattex/hatch_registry.h"

namespace Dravio {

namespace {

// Spline flattening steps of the drawing.
constexpr unsigned kSplineDrawSteps = 32;
constexpr double kXLineHalfLength = 32000.0;

// Reads every point of the entity into pts; false when one cannot be read.
bool ReadPoints(ICADEntity* e, std::vector<T_POINT2D>& pts) {
  // On false, pts already has its new size but only the points before the failing one were read,
  // so callers drop the whole list.
  unsigned n = e->GetPtCount();
  pts.resize(n);
  for (unsigned i = 0; i < n; ++i)
    if (e->GetPoint(i, &pts[i]) != 0) return false;
  return true;
}

}  // namespace

ICADStdDrawingRendererImp::~ICADStdDrawingRendererImp() {
  SetDrawTarget(nullptr);
}

int ICADStdDrawingRendererImp::GetDrawTarget(ICADDrawTarget** out) {
  if (!out) return 10;
  *out = target_;
  // The caller gets its own reference and must release it. With no target set, *out is null and
  // the answer is still 0.
  if (target_) target_->AddRef();
  return 0;
}

int ICADStdDrawingRendererImp::SetDrawTarget(ICADDrawTarget* target) {
  // The new target is referenced before the old one is released: when both are the same object and
  // this is its last reference, the reverse order would destroy it before it is stored again.
  if (target) target->AddRef();
  if (target_) target_->Release();
  target_ = target;
  return 0;
}

int ICADStdDrawingRendererImp::GetCustomEntityRenderCB(CADCustomEntityRenderCB* cb, void** user) {
  if (!cb && !user) return 10;
  if (cb) *cb = customCB_;
  if (user) *user = customUser_;
  return 0;
}

int ICADStdDrawingRendererImp::SetCustomEntityRenderCB(CADCustomEntityRenderCB cb, void* user) {
  // The user pointer is stored without ownership, so it must stay usable while the callback is
  // set.
  customCB_ = cb;
  customUser_ = user;
  return 0;
}

// The input is copied first, so in and out may be the same point.
#define DRAVIO_FORWARD_CVT(Name)                                             \
  int ICADStdDrawingRendererImp::Name(const T_POINT2D* in, T_POINT2D* out) { \
    if (!target_) return 2;                                                  \
    if (!in || !out) return 10;                                              \
    T_POINT2D p = *in;                                                       \
    return target_->Name(&p, out);                                           \
  }
DRAVIO_FORWARD_CVT(CvtSpace2Drawing)
DRAVIO_FORWARD_CVT(CvtDrawing2Space)
DRAVIO_FORWARD_CVT(CvtDrawing2Device)
DRAVIO_FORWARD_CVT(CvtDevice2Drawing)
#undef DRAVIO_FORWARD_CVT

int ICADStdDrawingRendererImp::RenderOneEntity(ICADEntity* entity, CADEntityDataHdr* record) {
  if (!record) return 10;
  if (!target_) return 2;
  if (record->Flags & CADEF_HIDDEN) return 0;
  const TRenderEntityParms p{entity, record, target_};
  // Custom kinds branch off before the entity is checked, so their callback can receive a null
  // entity. The built-in kinds below need one.
  if (record->IntfID >= CAD_ENTITY_CUSTOM_FIRST) return RenderCustomEntity(p);
  if (!entity) return 10;
  switch (record->IntfID) {
    case CAD_ENTITY_POINT:
      return RenderPointEntity(p);
    case CAD_ENTITY_LINE:
      return RenderLineEntity(p);
    case CAD_ENTITY_POLYLINE:
      return RenderPlineEntity(p);
    case CAD_ENTITY_RECT:
      return RenderRectEntity(p);
    case CAD_ENTITY_SQUARE:
      return RenderSquareEntity(p);
    case CAD_ENTITY_CIRCLE:
      return RenderCircleEntity(p);
    case CAD_ENTITY_ARC:
      return RenderArcEntity(p);
    case CAD_ENTITY_ELLIPSE:
      return RenderEllipseEntity(p);
    case CAD_ENTITY_TRIANGLE:
      return RenderTriangleEntity(p);
    case CAD_ENTITY_TEXT:
      return RenderTextEntity(p);
    case CAD_ENTITY_HATCH:
      return RenderHatchEntity(p);
    case CAD_ENTITY_XLINE:
      return RenderXLineEntity(p);
    case CAD_ENTITY_SPLINE:
      return RenderSplineEntity(p);
    case CAD_ENTITY_IMAGE:
      return RenderImageEntity(p);
    case CAD_ENTITY_COMPLEX_PLINE:
      return RenderCpxPlineEntity(p);
    default:
      return 1;  // blocks, inserts and unknown codes
  }
}

// The geometry returns nothing, so a primitive that fails inside it does not change the result;
// the two group calls decide it. The group is closed even when the geometry returns early.
template <class Geometry>
int ICADStdDrawingRendererImp::Frame(const TRenderEntityParms& p, bool lines, Geometry&& geometry) {
  ICADDrawTarget* t = p.target;
  const unsigned selected = (p.record->Flags & CADEF_SELECTED) ? CAD_DRAW_SELECTED : 0;
  int rc = t->BeginVistraGroup(p.entity, selected);
  // Code 21 does not stop the drawing: here it passes like 0, and from EndVistraGroup below it is
  // turned into 0.
  if (rc != 0 && rc != 21) return rc;
  GfxColor color{};
  // Black here, like the width of 1 below, stands when the entity's resolver leaves the value
  // untouched.
  GfxColor::SetRGB(&color, 0);
  p.entity->ResolveColorValue(&color);
  // Targets take RGB colours: a palette index is looked up.
  if (color.IsIndex()) GfxColor::SetRGB(&color, Pixara::MapACADColorToRGB(color.Index()));
  t->SetColor(&color);
  int width = 1;
  p.entity->ResolveLineWidth(&width);
  t->SetLineWidth(width);
  TRenderAttribs a{};
  a.selected = selected;
  // flags adds the draw hint, selected leaves it out. DrawPath and the rectangle's edges pass
  // selected; single lines, circles and points pass flags.
  a.flags = selected | ((p.record->Flags & CADEF_DRAWHINT) ? CAD_DRAW_HINT : 0);
  if (lines) {
    p.entity->ResolveLineStyle(&a.style);
    t->SetLineStyle(&a.style);
    int size = 0;
    p.entity->ResolveLineStyleSz(&size);
    a.styleSize = static_cast<uint16_t>(size);
  }
  geometry(a);
  rc = t->EndVistraGroup(p.entity);
  return rc == 21 ? 0 : rc;
}

void ICADStdDrawingRendererImp::DrawPath(ICADDrawTarget* t, const T_POINT2D* pts, unsigned n,
                                         bool closed, const TRenderAttribs& a) {
  // Writing i + 1 < n keeps an empty list from wrapping the unsigned bound. Closing needs three
  // points, since with two it would retrace the only segment.
  for (unsigned i = 0; i + 1 < n; ++i)
    t->LineEx(&pts[i], &pts[i + 1], &a.style, a.styleSize, a.selected);
  if (closed && n > 2) t->LineEx(&pts[n - 1], &pts[0], &a.style, a.styleSize, a.selected);
}

int ICADStdDrawingRendererImp::RenderPointEntity(const TRenderEntityParms& p) {
  return Frame(p, false, [&](const TRenderAttribs& a) {
    T_POINT2D pt{};
    p.entity->GetPoint(0, &pt);
    short symbol = 0;
    unsigned short size = 0;
    p.entity->ResolvePtSymbolID(&symbol);
    p.entity->ResolvePtSymbolSz(&size);
    p.target->PointEx(&pt, static_cast<unsigned>(static_cast<int>(symbol)), size, a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderLineEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    T_POINT2D e[2]{};
    p.entity->GetPoint(0, &e[0]);
    p.entity->GetPoint(1, &e[1]);
    p.target->LineEx(&e[0], &e[1], &a.style, a.styleSize, a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderPlineEntity(const TRenderEntityParms& p) {
  // Points are read before Frame opens the group, so a polyline that is too short or unreadable
  // leaves no empty group; it is passed over with 0.
  if (p.entity->GetPtCount() < 2 || !ReadPoints(p.entity, points_)) return 0;
  return Frame(p, true, [&](const TRenderAttribs& a) {
    DrawPath(p.target, points_.data(), static_cast<unsigned>(points_.size()),
             (p.record->Flags & CADEF_CLOSED) != 0, a);
  });
}

// A vertex of type 1 is the middle of an arc from the previous vertex to
// the next; a first vertex of type 1 has no previous one and draws nothing.
int ICADStdDrawingRendererImp::RenderCpxPlineEntity(const TRenderEntityParms& p) {
  // An entity without this interface gives null; every vertex then counts as type 0 and the figure
  // is drawn with straight lines.
  auto* types = Fondix::InterfaceCast<ICADEntityVertexTypes>(p.entity);
  if (p.entity->GetPtCount() < 2 || !ReadPoints(p.entity, points_)) return 0;
  return Frame(p, true, [&](const TRenderAttribs& a) {
    const unsigned n = static_cast<unsigned>(points_.size());
    auto type = [&](unsigned i) {
      unsigned char t = 0;
      if (types) types->GetVtxType(i, &t);
      return t;
    };
    // Each step draws what leaves vertex i. For types 0, 1, 0, 0: step 0 draws nothing because
    // vertex 1 is an arc's middle, step 1 draws the arc from 0 to 2 through 1, and step 2 draws
    // the line from 2 to 3.
    for (unsigned i = 0; i + 1 < n; ++i) {
      if (type(i) == 1) {
        if (i == 0) continue;
        Arc3PDrawParams arc{a.selected | CAD_DRAW_ARC,
                            points_[i - 1],
                            points_[i + 1],
                            points_[i],
                            &a.style,
                            a.styleSize};
        p.target->Arc3P(&arc);
      } else if (type(i + 1) == 0) {
        p.target->LineEx(&points_[i], &points_[i + 1], &a.style, a.styleSize, a.selected);
      }
    }
    if ((p.record->Flags & CADEF_CLOSED) && n > 2)
      p.target->LineEx(&points_[n - 1], &points_[0], &a.style, a.styleSize, a.selected);
  });
}

int ICADStdDrawingRendererImp::RenderSplineEntity(const TRenderEntityParms& p) {
  const unsigned n = p.entity->GetPtCount();
  if (n < 2) return 0;
  // Two control points make a straight segment and need no sampler. With more, the samples fill
  // points_, and a missing sampler or failed sampling is reported before a group is opened.
  if (n == 2) {
    if (!ReadPoints(p.entity, points_)) return 0;
  } else {
    auto* sampler = Fondix::InterfaceCast<ICADEntityCurveSampler>(p.entity);
    if (!sampler) return 1;
    int rc = sampler->SampleCurve(kSplineDrawSteps, &points_);
    if (rc != 0) return rc;
  }
  return Frame(p, true, [&](const TRenderAttribs& a) {
    DrawPath(p.target, points_.data(), static_cast<unsigned>(points_.size()), false, a);
  });
}

int ICADStdDrawingRendererImp::RenderRectEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    T_POINT2D c[4]{};
    for (unsigned i = 0; i < 4; ++i) p.entity->GetPoint(i, &c[i]);
    for (unsigned i = 0; i < 4; ++i)
      p.target->LineEx(&c[i], &c[(i + 1) % 4], &a.style, a.styleSize, a.selected);
  });
}

int ICADStdDrawingRendererImp::RenderSquareEntity(const TRenderEntityParms& p) {
  // This calls the virtual rectangle method, so a derived renderer that overrides RenderRectEntity
  // changes squares too.
  return RenderRectEntity(p);
}

int ICADStdDrawingRendererImp::DrawCircle(ICADDrawTarget* t, const T_POINT2D& c,
                                          const T_POINT2D& rim, const TRenderAttribs& a) {
  return t->CircleEx(&c, std::hypot(rim.x - c.x, rim.y - c.y), &a.style, a.styleSize, a.flags);
}

int ICADStdDrawingRendererImp::DrawArc3P(ICADDrawTarget* t, const Arc3PDrawParams& arc) {
  return t->Arc3P(&arc);
}

int ICADStdDrawingRendererImp::RenderCircleEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    T_POINT2D c{}, q{};
    p.entity->GetPoint(0, &c);
    p.entity->GetPoint(1, &q);
    DrawCircle(p.target, c, q, a);
  });
}

int ICADStdDrawingRendererImp::RenderArcEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    Arc3PDrawParams arc{a.flags | CAD_DRAW_ARC, {}, {}, {}, &a.style, a.styleSize};
    p.entity->GetPoint(0, &arc.Pt1);
    p.entity->GetPoint(1, &arc.Pt2);
    p.entity->GetPoint(2, &arc.Pt3);
    DrawArc3P(p.target, arc);
  });
}

int ICADStdDrawingRendererImp::RenderEllipseEntity(const TRenderEntityParms&) {
  return 0;
}

int ICADStdDrawingRendererImp::RenderTriangleEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    T_POINT2D v[3]{};
    for (unsigned i = 0; i < 3; ++i) p.entity->GetPoint(i, &v[i]);
    p.target->Triangle(&v[0], &v[1], &v[2], a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderTextEntity(const TRenderEntityParms& p) {
  return Frame(p, false, [&](const TRenderAttribs& a) {
    T_POINT2D e[2]{};
    p.entity->GetPoint(0, &e[0]);
    p.entity->GetPoint(1, &e[1]);
    GfxDrawTargetText2PFontSettings font{};
    const char16_t* text = TextFontForDrawing(p.record, &font);
    p.target->Text2P(&e[0], &e[1], text, &font, a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderXLineEntity(const TRenderEntityParms& p) {
  return Frame(p, true, [&](const TRenderAttribs& a) {
    T_POINT2D e[2]{};
    p.entity->GetPoint(0, &e[0]);
    p.entity->GetPoint(1, &e[1]);
    // The stored points only fix a midpoint and a direction. For (0, 0) and (10, 0), m is (5, 0),
    // len is 5 and u is (-1, 0), so the line runs from (-31995, 0) to (32005, 0).
    const T_POINT2D m{0.5 * (e[0].x + e[1].x), 0.5 * (e[0].y + e[1].y)};
    const double len = std::hypot(e[0].x - m.x, e[0].y - m.y);
    // Coinciding points give no direction: nothing is drawn.
    if (!(len > 0.0)) return;
    const double ux = (e[0].x - m.x) / len, uy = (e[0].y - m.y) / len;
    const T_POINT2D a1{m.x + kXLineHalfLength * ux, m.y + kXLineHalfLength * uy};
    const T_POINT2D a2{m.x - kXLineHalfLength * ux, m.y - kXLineHalfLength * uy};
    p.target->LineEx(&a1, &a2, &a.style, a.styleSize, a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderImageEntity(const TRenderEntityParms& p) {
  auto* raster = Fondix::InterfaceCast<ICADEntityRasterSource>(p.entity);
  Imarex::IRasterImage* image = raster ? raster->DisplayImage() : nullptr;
  // The frame stands in for a missing image and otherwise marks a selected one. A non-null image
  // also proves raster non-null, which the Image call relies on.
  const bool frame = !image || (p.record->Flags & CADEF_SELECTED);
  return Frame(p, frame, [&](const TRenderAttribs& a) {
    if (image) p.target->Image(image, raster->DisplayGeoRef(), a.flags);
    if (!frame) return;
    T_POINT2D c[4]{};
    for (unsigned i = 0; i < 4; ++i) p.entity->GetPoint(i, &c[i]);
    for (unsigned i = 0; i < 4; ++i)
      p.target->LineEx(&c[i], &c[(i + 1) % 4], &a.style, a.styleSize, a.flags);
  });
}

int ICADStdDrawingRendererImp::RenderHatchEntity(const TRenderEntityParms& p) {
  auto* hatch = Fondix::InterfaceCast<ICADEntityHatch>(p.entity);
  return Frame(p, true, [&](const TRenderAttribs&) {
    if (!hatch) return;
    Trattex::IHatchRegistry* registry = nullptr;
    uint32_t pattern = 0;
    if (FindHatchPattern(hatch, &registry, &pattern) == 0) {
      if (p.target->CheckPrinting() == 0) {
        HandHatchBoundary(p.target, hatch, pattern);
      } else {
        // A solid fill goes whole to a target that fills it; strokes one
        // apart per drawing unit would leave gaps wherever a unit is
        // wider than the pen.
        const Trattex::HatchPatternRecord* info = registry->GetPatternInfo(pattern);
        // The order of the && matters: the boundary is handed over only for a solid pattern, and a
        // nonzero answer to BeginHatch falls back to strokes.
        const bool filled =
            info && info->IsSolid() && HandHatchBoundary(p.target, hatch, pattern) == 0;
        if (!filled) DrawHatchOnScreen(p, hatch, registry, pattern);
      }
    }
    // The registry is needed until the last stroke is drawn; it is released here even when the
    // pattern search failed after setting the pointer.
    if (registry) registry->Release();
  });
}

int ICADStdDrawingRendererImp::HandHatchBoundary(ICADDrawTarget* t, ICADEntityHatch* hatch,
                                                 uint32_t pattern) {
  unsigned mode = 0, count = 0;
  double scale = 1.0, angle = 0.0;
  hatch->GetHatchFillMode(&mode);
  hatch->GetHatchScaleFactor(&scale);
  hatch->GetHatchAngle(&angle);
  hatch->GetPathVertexCount(&count);
  // The vertices and EndHatch follow whatever BeginHatch answered, and EndHatch also runs when an
  // unreadable vertex cuts the loop short, so the begin has its end. The answer is returned for
  // the caller to choose a fallback.
  const int rc = t->BeginHatch(pattern, mode, scale, angle);
  for (unsigned i = 0; i < count; ++i) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    if (hatch->GetPathVertex(i, &v) != 0) break;
    // Just in mode 6 are paths after the first marked inner: path 0 gives 0, paths 1 and 2 give 1.
    // In the other modes the mark is 0.
    const unsigned short inner = (mode == 6 && v.PathIndex != 0) ? 1 : 0;
    t->HatchVertex(v.PathIndex, v.Kind, inner, v.Pt.x, v.Pt.y);
  }
  t->EndHatch();
  return rc;
}

int ICADStdDrawingRendererImp::DrawHatchOnScreen(const TRenderEntityParms& p,
                                                 ICADEntityHatch* hatch,
                                                 Trattex::IHatchRegistry* registry,
                                                 uint32_t pattern) {
  Trattex::HatchFigureParms request;
  if (int rc = MakeHatchFigureRequest(hatch, pattern, request); rc != 0) return rc;
  T_POINT2D lo{}, hi{};
  // If the box cannot be read, the request keeps the bounds it came with, and lo is still used
  // below as the base point for measuring the axes.
  if (p.entity->GetBBox2D(&lo, &hi) == 0) {
    request.MinX = lo.x, request.MinY = lo.y, request.MaxX = hi.x, request.MaxY = hi.y;
  }
  // Without the target's own scale a device pixel is measured in space units.
  int deviceUnits = 1;
  if (p.target->GetOption(0, &deviceUnits) == 0 && deviceUnits == 0) {
    const T_POINT2D d0{0, 0}, d1{1, 1};
    T_POINT2D s0{}, s1{};
    p.target->CvtDevice2Space(&d0, &s0);
    p.target->CvtDevice2Space(&d1, &s1);
    // Measuring the diagonal and dividing by the square root of 2 gives the same scale in a turned
    // view: a square pixel 0.25 wide has a diagonal of about 0.354, which goes back to 0.25.
    request.DeviceScaleX = request.DeviceScaleY =
        std::hypot(s1.x - s0.x, s1.y - s0.y) / std::sqrt(2.0);
  }
  // The angle turns counter-clockwise in space; drawing coordinates may be
  // turned or mirrored from it.
  if (deviceUnits == 1) {
    // Two unit steps from one base point show where the drawing's axes go in space; subtracting s0
    // removes the shift. A quarter turn gives s1 - s0 = (0, 1) and s2 - s0 = (-1, 0), so the
    // matrix is {0, -1, 1, 0}. If a conversion or the inversion fails, the request keeps its own
    // frame.
    const T_POINT2D d0{lo.x, lo.y}, d1{lo.x + 1, lo.y}, d2{lo.x, lo.y + 1};
    T_POINT2D s0{}, s1{}, s2{};
    Trattex::HatchFrame fromSpace;
    if (p.target->CvtDrawing2Space(&d0, &s0) == 0 && p.target->CvtDrawing2Space(&d1, &s1) == 0 &&
        p.target->CvtDrawing2Space(&d2, &s2) == 0 &&
        Trattex::InvertHatchFrame({s1.x - s0.x, s2.x - s0.x, s1.y - s0.y, s2.y - s0.y}, &fromSpace))
      request.Frame = Trattex::UnitAreaHatchFrame(fromSpace);
  }
  // The lambda captures nothing; the target reaches it through DrawUser and comes back as User.
  // Records that are not strokes are passed over with 0.
  request.Draw = [](const Trattex::HatchFigDrawProcParms* d) {
    if (d->Kind != Trattex::kHatchFigStroke) return 0;
    auto* target = reinterpret_cast<ICADDrawTarget*>(d->User);
    const T_POINT2D a{d->X1, d->Y1}, b{d->X2, d->Y2};
    if (d->Flags & Trattex::kHatchFigFlagPoint)
      target->Point(&a, 0);
    else
      target->Line(&a, &b, 0);
    return 0;
  };
  request.DrawUser = p.target;
  return registry->DrawHatchFigure(&request);
}

int ICADStdDrawingRendererImp::RenderCustomEntity(const TRenderEntityParms& p) {
  // No group is opened and no attribute is set for custom kinds, so that is left to the callback.
  // Without one the answer is 1, as for unknown kinds.
  if (!customCB_) return 1;
  return customCB_(p.entity, p.record, customUser_);
}

}  // namespace Dravio
