// Hatches: a HATCH entity with its boundary loops in DXF 2000; in R12, which
// has none, a solid fill as SOLID trapezoids covering its area and a
// pattern as its strokes, lines and points.
#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <variant>
#include <vector>

#include "platform/trattex/hatch_figure.h"
#include "platform/trattex/hatch_registry.h"
#include "velumolib/export/dxx_writer.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vector_record.h"
#include "velumolib/project/vectors.h"

namespace K9R5 {

using namespace VelumoLib;

namespace {

constexpr double kPi = 3.141592653589793;
// Device pixels across the hatch's extent when strokes are expanded for R12.
constexpr double kExpandPixels = 1000.0;
// Sides of the polygon a circular boundary path is filled as in R12.
constexpr int kCircleSides = 64;
// A boundary path: a run of vertices with the same path index.
struct TPath {
  std::size_t first, count;
  bool circle;
};

std::vector<TPath> PathsOf(const VLS_VELUMOVECTOR& v) {
  std::vector<TPath> paths;
  const std::size_t n = v.Vertices.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v.Vertices[j].KindWord == v.Vertices[i].KindWord) ++j;
    const bool circle = v.Vertices[i].HatchAttrA == kHatchPathCircle;
    if ((circle && j - i >= 2) || (!circle && j - i >= 3)) paths.push_back({i, j - i, circle});
    i = j;
  }
  return paths;
}

bool IsSolid(const VectorHatchData& data, const Trattex::HatchPatternRecord* pattern) {
  return data.PatternName.empty() || DxfText(data.PatternName) == "SOLID" ||
         (pattern && pattern->IsSolid());
}

// A boundary edge, its lower end first; its place in the sweep's order
// and, while a trapezoid runs on its right, the edge on the far side and
// the height it starts at.
struct TEdge {
  double x0, y0, x1, y1;
  double slope = 0;  // along x per unit of y
  std::size_t place = kGone;
  TEdge* right = nullptr;
  double from = 0;
  static constexpr std::size_t kGone = ~std::size_t{0};
  double XAt(double y) const { return y == y1 ? x1 : x0 + (y - y0) * slope; }
};

// A trapezoid between two heights: its side edges' places at both.
struct TTrapezoid {
  double y0, left0, right0, y1, left1, right1;
};

// Where two edges cross, found when the lower comes to pass the other.
struct TCrossing {
  double y;
  TEdge *left, *right;
  bool operator>(const TCrossing& o) const { return y > o.y; }
};

// The area inside the edges by the even-odd rule, as the hatch is drawn:
// pairs of edges in their order across the hatch, swept upwards from
// vertex to vertex and crossing to crossing. A trapezoid runs on as long as
// the same two edges bound it and ends where either changes, so there are
// about as many as vertices and crossings; the order is rebuilt at each
// vertex's height and mended locally at each crossing.
template <class TEmit>
void FillEdges(std::vector<TEdge>& edges, const TEmit& emit) {
  std::vector<double> heights;
  heights.reserve(2 * edges.size());
  for (TEdge& e : edges) {
    e.slope = (e.x1 - e.x0) / (e.y1 - e.y0);
    heights.insert(heights.end(), {e.y0, e.y1});
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.y0 < b.y0; });

  std::vector<TEdge*> active;
  std::priority_queue<TCrossing, std::vector<TCrossing>, std::greater<>> crossings;
  const auto close = [&](TEdge* e, double y) {
    if (!e->right) return;
    const TEdge& r = *e->right;
    TTrapezoid t{e->from, e->XAt(e->from), r.XAt(e->from), y, e->XAt(y), r.XAt(y)};
    e->right = nullptr;
    // Where the edges cross they meet, not pass by a rounding error.
    for (auto [left, right] : {std::pair{&t.left0, &t.right0}, std::pair{&t.left1, &t.right1}})
      if (*right < *left) *left = *right = (*left + *right) / 2;
    // Edges that meet or run together bound nothing.
    if (t.y1 > t.y0 && (t.right0 > t.left0 || t.right1 > t.left1)) emit(t);
  };
  // The pairs over the places from `first` to `last` as they stand now at
  // height y: a trapezoid between other edges ends, a new one starts.
  const auto pair = [&](std::size_t first, std::size_t last, double y) {
    for (std::size_t i = first & ~std::size_t{1}; i <= last && i < active.size(); ++i) {
      TEdge* e = active[i];
      if (i % 2 == 1) {
        close(e, y);
        continue;
      }
      TEdge* r = i + 1 < active.size() ? active[i + 1] : nullptr;
      if (e->right == r) continue;
      close(e, y);
      e->right = r;
      e->from = y;
    }
  };
  // Neighbours that part the other way round further up cross on the way.
  const auto watch = [&](std::size_t i, double y) {
    if (i + 1 >= active.size()) return;
    TEdge* a = active[i];
    TEdge* b = active[i + 1];
    const double top = std::min(a->y1, b->y1);
    const double xa = a->XAt(top), xb = b->XAt(top);
    if (!(xa - xb > 1e-12 * (std::abs(xa) + std::abs(xb)))) return;
    const double at = (b->x0 - a->x0 + a->y0 * a->slope - b->y0 * b->slope) / (a->slope - b->slope);
    crossings.push({std::clamp(std::isfinite(at) ? at : y, y, top), a, b});
  };

  std::size_t next = 0;
  for (const double h : heights) {
    // The crossings below this vertex height, lowest first; those whose
    // edges are no longer neighbours were passed by another change.
    double y = -HUGE_VAL;
    while (!crossings.empty() && crossings.top().y < h) {
      const TCrossing c = crossings.top();
      crossings.pop();
      const std::size_t i = c.left->place;
      if (i == TEdge::kGone || i + 1 >= active.size() || active[i + 1] != c.right) continue;
      y = std::max(y, c.y);
      std::swap(active[i], active[i + 1]);
      active[i]->place = i;
      active[i + 1]->place = i + 1;
      pair(i == 0 ? 0 : i - 1, i + 2, y);
      if (i > 0) watch(i - 1, y);
      watch(i + 1, y);
    }
    // Edges end and start: the order just above h, by place and then by
    // the way each goes on, and every pair and crossing anew.
    for (TEdge* e : active)
      if (e->y1 <= h) close(e, h), e->place = TEdge::kGone;
    std::erase_if(active, [&](const TEdge* e) { return e->place == TEdge::kGone; });
    for (; next < edges.size() && edges[next].y0 <= h; ++next) active.push_back(&edges[next]);
    std::sort(active.begin(), active.end(), [h](const TEdge* a, const TEdge* b) {
      const double xa = a->XAt(h), xb = b->XAt(h);
      return xa < xb || (xa == xb && a->slope < b->slope);
    });
    for (std::size_t i = 0; i < active.size(); ++i) active[i]->place = i;
    crossings = {};
    if (active.empty()) continue;
    pair(0, active.size() - 1, h);
    for (std::size_t i = 0; i + 1 < active.size(); ++i) watch(i, h);
  }
}

// Whether the figure draws every family of the pattern whole over the
// boundary: a family of more lines across it, or a line of more dashes
// along it, than the figure takes would be left out.
bool StrokesFit(const Trattex::HatchPatternRecord& pattern, const Trattex::HatchFigureParms& p) {
  Trattex::HatchBoundary b;
  if (Trattex::ReadHatchBoundary(p, b) != 0 || b.Empty()) return true;
  for (const Trattex::HatchPatternLine& l : pattern.Lines) {
    Trattex::HatchLineFamily f = Trattex::PlaceHatchLine(l, p.Scale, p.Angle);
    if (!p.Frame.IsIdentity()) f = Trattex::MapHatchLine(f, p.Frame);
    if (!Trattex::IsHatchFamilyDrawnWhole(f, b.minX, b.minY, b.maxX, b.maxY)) return false;
  }
  return true;
}

// The hatch refused: its layer, the middle of its box and the marks of its
// pattern (a line without dashes is one stroke, a dash of length 0 a dot).
DxxRefusedHatch Refused(std::u16string layer, double x0, double y0, double x1, double y1,
                        const Trattex::HatchPatternRecord& pattern) {
  DxxRefusedHatch out{std::move(layer), (x0 + x1) / 2, (y0 + y1) / 2};
  for (const Trattex::HatchPatternLine& l : pattern.Lines) {
    if (l.dashes.empty()) out.strokes = true;
    for (double d : l.dashes) {
      if (d > 0) out.strokes = true;
      if (d == 0) out.dots = true;
    }
  }
  return out;
}

}  // namespace

double TDxxWriter::HatchScale(const VectorHatchData& data) const {
  return (data.ScaleFactor > 0 && std::isfinite(data.ScaleFactor) ? data.ScaleFactor : 1.0) *
         (geo_ ? request_.PixelSizeX : 1.0);
}

const Trattex::HatchPatternRecord* TDxxWriter::FindHatchPattern(const VectorHatchData& data,
                                                                std::uint32_t* id) const {
  Trattex::IHatchRegistry* registry = request_.Hatches;
  std::uint32_t found = 0;
  if (!registry ||
      registry->FindPatternByName(
          data.PatternName.empty() ? Trattex::kSolidPatternName : data.PatternName, &found) != 0)
    return nullptr;
  if (id) *id = found;
  return registry->GetPatternInfo(found);
}

void TDxxWriter::HatchPatternData(const DL_HatchData& hatch, double angle,
                                  const Trattex::HatchPatternRecord* pattern) {
  dw_.dxfInt(75, 0);  // odd parity
  dw_.dxfInt(76, 1);  // predefined pattern
  if (!hatch.solid) {
    dw_.dxfReal(52, hatch.angle);
    dw_.dxfReal(41, hatch.scale);
    dw_.dxfInt(77, 0);  // not double
    // Every line of the pattern, placed as the hatch places it.
    const std::size_t lines = pattern ? pattern->Lines.size() : 0;
    dw_.dxfInt(78, int(lines));
    for (std::size_t i = 0; i < lines; ++i) {
      const Trattex::HatchLineFamily f =
          Trattex::PlaceHatchLine(pattern->Lines[i], hatch.scale, angle);
      dw_.dxfReal(53, f.angle);
      dw_.dxfReal(43, f.ox);
      dw_.dxfReal(44, f.oy);
      dw_.dxfReal(45, f.stepX);
      dw_.dxfReal(46, f.stepY);
      dw_.dxfInt(79, int(f.dashes.size()));
      for (double d : f.dashes) dw_.dxfReal(49, d);
    }
  }
  dw_.dxfInt(98, 0);  // no seed points
  dw_.dxfString(1001, "ACAD");
  dw_.dxfReal(1010, hatch.originX);
  dw_.dxfReal(1020, hatch.originY);
  dw_.dxfReal(1030, 0.0);
}

void TDxxWriter::Hatch(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  const auto* data = std::get_if<VectorHatchData>(&v.KindData);
  const std::vector<TPath> paths = PathsOf(v);
  if (!data || paths.empty()) return;
  const Trattex::HatchPatternRecord* pattern = FindHatchPattern(*data, nullptr);
  const bool solid = IsSolid(*data, pattern);
  if (r12_) {
    // The fill alone: an outline is drawn by the boundary's own vector
    // where the drawing holds one, as on the screen.
    if (solid)
      SolidFill(v, attr);
    else
      HatchPattern(v, attr);
    return;
  }
  const DL_HatchData hatch(int(paths.size()), solid, HatchScale(*data), data->Angle * 180.0 / kPi,
                           solid ? std::string("SOLID") : DxfText(data->PatternName));
  dxf_.writeHatch1(dw_, hatch, attr);
  for (const TPath& p : paths) {
    const DL_HatchLoopData loop(p.circle ? 1 : int(p.count));
    dxf_.writeHatchLoop1(dw_, loop);
    if (p.circle) {
      const TPt c = Pt(v, p.first), r = Pt(v, p.first + 1);
      dxf_.writeHatchEdge(
          dw_, DL_HatchEdgeData(c.x, c.y, std::hypot(r.x - c.x, r.y - c.y), 0.0, 2 * kPi, true));
    } else {
      for (std::size_t i = 0; i < p.count; ++i) {
        const TPt a = Pt(v, p.first + i), b = Pt(v, p.first + (i + 1) % p.count);
        dxf_.writeHatchEdge(dw_, DL_HatchEdgeData(a.x, a.y, b.x, b.y));
      }
    }
    dxf_.writeHatchLoop2(dw_, loop);
  }
  HatchPatternData(hatch, data->Angle, pattern);
}

void TDxxWriter::SolidFill(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  std::vector<TEdge> edges;
  const auto edge = [&](double xa, double ya, double xb, double yb) {
    // Level edges bound no band; the bands beside them meet there.
    if (!(std::isfinite(xa) && std::isfinite(ya) && std::isfinite(xb) && std::isfinite(yb)) ||
        ya == yb)
      return;
    if (ya < yb)
      edges.push_back({xa, ya, xb, yb});
    else
      edges.push_back({xb, yb, xa, ya});
  };
  for (const TPath& p : PathsOf(v)) {
    if (p.circle) {
      const TPt c = Pt(v, p.first), rim = Pt(v, p.first + 1);
      const double r = std::hypot(rim.x - c.x, rim.y - c.y);
      // Corners mirrored exactly across both axes: they share their heights
      // in pairs, and so bound half as many bands.
      double sines[kCircleSides / 4 + 1];
      for (int k = 0; k <= kCircleSides / 4; ++k)
        sines[k] = r * std::sin(2 * kPi * k / kCircleSides);
      const auto corner = [&](int i) {
        const int quarter = i / (kCircleSides / 4) % 4, k = i % (kCircleSides / 4);
        const double s = sines[k], o = sines[kCircleSides / 4 - k];
        const double dx[4] = {o, -s, -o, s}, dy[4] = {s, o, -s, -o};
        return TPt{c.x + dx[quarter], c.y + dy[quarter], c.z};
      };
      for (int i = 0; i < kCircleSides; ++i) {
        const TPt a = corner(i), b = corner(i + 1);
        edge(a.x, a.y, b.x, b.y);
      }
      continue;
    }
    for (std::size_t i = 0; i < p.count; ++i) {
      const TPt a = Pt(v, p.first + i), b = Pt(v, p.first + (i + 1) % p.count);
      edge(a.x, a.y, b.x, b.y);
    }
  }
  // A SOLID is flat at the hatch's Z, its third and fourth corners the far
  // side's (drawn 1-2-4-3).
  const double z = Pt(v, 0).z;
  FillEdges(edges, [&](const TTrapezoid& t) {
    dw_.entity("SOLID");
    dw_.entityAttributes(attr);
    dw_.coord(10, t.left0, t.y0, z);
    dw_.coord(11, t.right0, t.y0, z);
    dw_.coord(12, t.left1, t.y1, z);
    dw_.coord(13, t.right1, t.y1, z);
  });
}

void TDxxWriter::HatchPattern(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  const auto* data = std::get_if<VectorHatchData>(&v.KindData);
  std::uint32_t pattern = 0;
  const Trattex::HatchPatternRecord* info = data ? FindHatchPattern(*data, &pattern) : nullptr;
  if (!info) return;

  struct TContext {
    TDxxWriter* self;
    const VLS_VELUMOVECTOR* v;
    const DL_Attributes* attr;
    double z;
  } context{this, &v, &attr, Pt(v, 0).z};

  TBox box;
  for (std::size_t i = 0; i < v.Vertices.size(); ++i) {
    const TPt p = Pt(v, i);
    box.Add(p.x, p.y);
  }
  if (box.Empty()) return;
  Trattex::HatchFigureParms parms;
  parms.Pattern = pattern;
  parms.VertexCount = static_cast<std::uint32_t>(v.Vertices.size());
  parms.PathCount = static_cast<std::uint32_t>(PathsOf(v).size());
  parms.GetPt = [](unsigned index, Trattex::HatchFigurePt* out, void* user) {
    const auto* c = static_cast<TContext*>(user);
    if (index >= c->v->Vertices.size()) return 10;
    const TPt p = c->self->Pt(*c->v, index);
    const VLS_VELUMOVECTORVERTEX& vx = c->v->Vertices[index];
    out->PathIndex = vx.KindWord;
    out->Kind = vx.HatchAttrA == kHatchPathCircle ? 1 : 0;
    out->Inner = 0;
    out->x = p.x;
    out->y = p.y;
    return 0;
  };
  parms.GetPtUser = &context;
  parms.Draw = [](const Trattex::HatchFigDrawProcParms* p) {
    auto* c = reinterpret_cast<TContext*>(p->User);
    if (p->Flags & Trattex::kHatchFigFlagPoint)
      c->self->dxf_.writePoint(c->self->dw_, DL_PointData(p->X1, p->Y1, c->z), *c->attr);
    else
      c->self->dxf_.writeLine(c->self->dw_, DL_LineData(p->X1, p->Y1, c->z, p->X2, p->Y2, c->z),
                              *c->attr);
    return 0;
  };
  parms.DrawUser = &context;
  parms.FillMode = data->FillMode;
  parms.Scale = HatchScale(*data);
  parms.Angle = data->Angle;
  parms.MinX = box.x0;
  parms.MinY = box.y0;
  parms.MaxX = box.x1;
  parms.MaxY = box.y1;
  // Lines too dense to tell apart with the hatch a thousand pixels across
  // fill the area, as on the screen: SOLIDs, not a scan line per step. The
  // strokes are written at their own length: short dashes, however close
  // their lines, ink little and stay strokes.
  const double unit = std::max(box.x1 - box.x0, box.y1 - box.y0) / kExpandPixels;
  if (Trattex::IsHatchPatternTooDense(*info, parms.Scale, parms.Angle, parms.Frame,
                                      unit > 0 ? unit : 1.0, 0.0))
    return SolidFill(v, attr);
  parms.DeviceScaleX = parms.DeviceScaleY = 0;
  // More strokes than an R12 file should hold refuse the export before a
  // line of the hatch is written: counted first, the count stopping there.
  std::size_t strokes = 0;
  Trattex::HatchFigureParms counting = parms;
  counting.Draw = [](const Trattex::HatchFigDrawProcParms* p) {
    return ++*reinterpret_cast<std::size_t*>(p->User) > kDxxMaxHatchStrokes ? 1 : 0;
  };
  counting.DrawUser = &strokes;
  const auto refuse = [&] {
    throw TDxxTooLarge{Refused(OwnLayerName(v.LayerIndex), box.x0, box.y0, box.x1, box.y1, *info)};
  };
  if (!StrokesFit(*info, parms)) refuse();
  request_.Hatches->DrawHatchFigure(&counting);
  if (strokes > kDxxMaxHatchStrokes) refuse();
  // A pattern that cannot be expanded leaves the boundaries alone.
  request_.Hatches->DrawHatchFigure(&parms);
}

}  // namespace K9R5
