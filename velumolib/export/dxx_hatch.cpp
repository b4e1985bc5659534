// Hatches: a HATCH entity with its boundary loops in DXF 2000; in R12, which
// has none, the pattern's strokes as lines and points.
#include <algorithm>
#include <cmath>
#include <variant>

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
// Device pixels across the hatch's extent when strokes are expanded for R12:
// a solid fill becomes at most this many lines.
constexpr double kExpandPixels = 1000.0;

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
  if (r12_) {
    // The pattern's strokes alone: an outline is drawn by the boundary's
    // own vector where the drawing holds one, as on the screen.
    HatchPattern(v, attr);
    return;
  }
  const Trattex::HatchPatternRecord* pattern = FindHatchPattern(*data, nullptr);
  const bool solid = data->PatternName.empty() || DxfText(data->PatternName) == "SOLID" ||
                     (pattern && pattern->IsSolid());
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

void TDxxWriter::HatchPattern(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  const auto* data = std::get_if<VectorHatchData>(&v.KindData);
  std::uint32_t pattern = 0;
  if (!data || !FindHatchPattern(*data, &pattern)) return;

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
  const double unit = std::max(box.x1 - box.x0, box.y1 - box.y0) / kExpandPixels;
  parms.DeviceScaleX = parms.DeviceScaleY = unit > 0 ? unit : 1.0;
  // A pattern that cannot be expanded leaves the boundaries alone.
  request_.Hatches->DrawHatchFigure(&parms);
}

}  // namespace K9R5
