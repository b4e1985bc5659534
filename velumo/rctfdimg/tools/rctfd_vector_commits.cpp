// Vectors drawn with the window's drawing tools, the main polygon of the
// areas computation and the legend.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/render/draw_target.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ferrux/text_tool.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/pixara/roto_trans.h"
#include "platform/tabrex/ptr_list.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::rctfd {

using Utensa::ToolNotification;
using Utensa::ToolPoint;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoVectorVertex;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

// The legend's entity: the program's own type with the main polygon's id.
constexpr TEntityAppID kLegendEntity{kImgInfosEntityType, kVectorAppIdMainPolygon};
// Vector flag 4: a negative solid.
constexpr std::uint32_t kNegativeSolid = 0x4;
// Freehand traces keep a point once it has moved this far on an axis.
constexpr double kFreehandStep = 2.0;
constexpr double kFreehandStart = -8192.0;
// The font's size unit: tenths of a point.
constexpr unsigned kTenthsOfPoint = 2;

// What one drawing tool makes.
enum class TFigure { kPoints, kCircle3P, kArc3P, kBox, kList, kFreehand, kComplex, kText };
struct TVectorTool {
  const char16_t* name;
  std::uint32_t kind;
  TFigure figure;
  // Fixed-point tools: how many; list tools: the fewest accepted.
  std::uint32_t points;
};

constexpr TVectorTool kVectorTools[] = {
    {u"_v_point", VelumoLib::VVK_POINT, TFigure::kPoints, 1},
    {u"_v_line", VelumoLib::VVK_LINE, TFigure::kPoints, 2},
    {u"_v_xline", VelumoLib::VVK_XLINE, TFigure::kPoints, 2},
    {u"_v_circle2p", VelumoLib::VVK_CIRCLE, TFigure::kPoints, 2},
    {u"_v_circle3p", VelumoLib::VVK_CIRCLE, TFigure::kCircle3P, 3},
    {u"_v_arc3p", VelumoLib::VVK_ARC3P, TFigure::kArc3P, 3},
    {u"_v_rect", VelumoLib::VVK_POLYGON, TFigure::kBox, 2},
    {u"_v_square", VelumoLib::VVK_POLYGON, TFigure::kBox, 2},
    {u"_v_pgon", VelumoLib::VVK_POLYGON, TFigure::kList, 3},
    {u"_v_pline", VelumoLib::VVK_POLYLINE, TFigure::kList, 2},
    {u"_v_spline", VelumoLib::VVK_SPLINE, TFigure::kList, 2},
    {u"_v_freehand", VelumoLib::VVK_SPLINE, TFigure::kFreehand, 2},
    {u"_v_cpxpline", VelumoLib::VVK_COMPLEXPLINE, TFigure::kComplex, 2},
    {u"_v_text", VelumoLib::VVK_TEXT, TFigure::kText, 2},
};

const TVectorTool* VectorToolOf(std::u16string_view name) {
  for (const TVectorTool& t : kVectorTools)
    if (name == t.name) return &t;
  return nullptr;
}

// The Z of a vertex whose point came without a Z of its own: the vector's
// Z stands for it.
constexpr double kNoOwnZ = std::numeric_limits<double>::quiet_NaN();

VelumoVectorVertex VertexOf(const ToolPoint& p) {
  VelumoVectorVertex v{};
  v.Size = sizeof v;
  v.ImagePt = {p.DrawingX, p.DrawingY};
  v.WorldPt = {p.SpaceX, p.SpaceY};
  v.Z = (p.Flags & Utensa::kPointOwnZ) ? p.SpaceZ : kNoOwnZ;
  return v;
}

std::vector<ToolPoint> ListPoints(const ToolNotification& record) {
  std::vector<ToolPoint> points;
  auto* list = const_cast<Tabrex::IPtrList*>(record.List);
  if (!list) return points;
  const unsigned n = list->Count();
  points.reserve(n);
  for (unsigned i = 0; i < n; ++i)
    if (const void* p = list->ElementAt(i)) points.push_back(*static_cast<const ToolPoint*>(p));
  return points;
}

bool Closed(const ToolNotification& record) {
  return (record.Read<std::uint32_t>(Ferrux::CListTool::kClosedAt) & 1) != 0;
}

bool Same(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
  return a.x == b.x && a.y == b.y;
}

// The circle through three points, none of them coinciding.
bool CircleThrough(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b,
                   const Kartex::T_POINT2D& c, Kartex::T_CIRCLE2D* circle) {
  if (Same(a, b) || Same(b, c) || Same(a, c)) return false;
  return circle->From3P(a, b, c);
}

// Neither in the drawing nor in space do three points lie on one line or
// two of them coincide.
bool OnOneCircle(const ToolPoint (&p)[3], Kartex::T_CIRCLE2D* drawing, Kartex::T_CIRCLE2D* space) {
  return CircleThrough({p[0].DrawingX, p[0].DrawingY}, {p[1].DrawingX, p[1].DrawingY},
                       {p[2].DrawingX, p[2].DrawingY}, drawing) &&
         CircleThrough({p[0].SpaceX, p[0].SpaceY}, {p[1].SpaceX, p[1].SpaceY},
                       {p[2].SpaceX, p[2].SpaceY}, space);
}

// The vertices of the figure; empty when the tool gave too few points.
// false: no circle or arc through the three points.
bool FigureVertices(const TVectorTool& tool, const ToolNotification& record,
                    Pixara::IGfxRotoTrans* rotoTrans, std::vector<VelumoVectorVertex>* out,
                    std::vector<std::uint8_t>* types) {
  auto fixed = [&record](int n) { return record.PointAt(Ferrux::kPointAt[n]); };
  switch (tool.figure) {
    case TFigure::kPoints:
      for (std::uint32_t i = 0; i < tool.points; ++i) out->push_back(VertexOf(fixed(int(i))));
      return true;
    case TFigure::kArc3P: {
      const ToolPoint p[3] = {fixed(0), fixed(1), fixed(2)};
      Kartex::T_CIRCLE2D drawing, space;
      if (!OnOneCircle(p, &drawing, &space)) return false;
      for (const ToolPoint& point : p) out->push_back(VertexOf(point));
      return true;
    }
    case TFigure::kCircle3P: {
      const ToolPoint p[3] = {fixed(0), fixed(1), fixed(2)};
      Kartex::T_CIRCLE2D drawing, space;
      if (!OnOneCircle(p, &drawing, &space)) return false;
      VelumoVectorVertex centre = VertexOf(p[0]), rim = VertexOf(p[0]);
      centre.ImagePt = drawing.Centre();
      centre.WorldPt = space.Centre();
      rim.ImagePt = {drawing.Centre().x + drawing.Radius(), drawing.Centre().y};
      rim.WorldPt = {space.Centre().x + space.Radius(), space.Centre().y};
      out->push_back(centre);
      out->push_back(rim);
      return true;
    }
    case TFigure::kBox: {
      const ToolPoint a = fixed(0), b = fixed(1);
      // One Z for the box: its first corner's, else its second's.
      const double z = std::isnan(VertexOf(a).Z) ? VertexOf(b).Z : VertexOf(a).Z;
      const Kartex::T_POINT2D corners[4] = {{a.DrawingX, a.DrawingY},
                                            {a.DrawingX, b.DrawingY},
                                            {b.DrawingX, b.DrawingY},
                                            {b.DrawingX, a.DrawingY}};
      for (const Kartex::T_POINT2D& c : corners) {
        VelumoVectorVertex v = VertexOf(a);
        v.ImagePt = c;
        v.WorldPt = c;
        v.Z = z;
        if (rotoTrans) rotoTrans->MapDrawingToSpace(&c, &v.WorldPt);
        out->push_back(v);
      }
      return true;
    }
    case TFigure::kList:
    case TFigure::kComplex: {
      const std::vector<ToolPoint> points = ListPoints(record);
      // A polyline reported closed is a polygon: three points at least.
      const std::uint32_t fewest =
          tool.kind == VelumoLib::VVK_POLYLINE && Closed(record) ? 3 : tool.points;
      if (points.size() < fewest) return true;
      for (const ToolPoint& p : points) {
        out->push_back(VertexOf(p));
        if (types) types->push_back(p.VertexType <= 2 ? p.VertexType : 0);
      }
      return true;
    }
    case TFigure::kFreehand: {
      const std::vector<ToolPoint> points = ListPoints(record);
      if (points.size() < tool.points) return true;
      Kartex::T_POINT2D reference{kFreehandStart, kFreehandStart};
      for (std::size_t i = 0; i < points.size(); ++i) {
        const ToolPoint& p = points[i];
        const bool moved = std::abs(p.DrawingX - reference.x) > kFreehandStep ||
                           std::abs(p.DrawingY - reference.y) > kFreehandStep;
        if (!moved && i + 1 != points.size()) continue;
        out->push_back(VertexOf(p));
        reference = {p.DrawingX, p.DrawingY};
      }
      return true;
    }
    case TFigure::kText: {
      const bool second =
          (record.Read<std::uint32_t>(Ferrux::ICADToolTextImp::kOptionsAt) & 1) != 0;
      const auto& pair = second ? Ferrux::ICADToolTextImp::kPairB : Ferrux::ICADToolTextImp::kPairA;
      out->push_back(VertexOf(record.PointAt(pair[0])));
      out->push_back(VertexOf(record.PointAt(pair[1])));
      return true;
    }
  }
  return true;
}

Dravio::GfxDrawTargetText2PFontSettings TextFont(const ToolNotification& record) {
  Ferrux::TTextFontBlock block{};
  const auto tail =
      record.Read<std::array<std::uint8_t, sizeof block - 4>>(Ferrux::ICADToolTextImp::kFontAt);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + 4, tail.data(), tail.size());
  Dravio::GfxDrawTargetText2PFontSettings font{};
  font.Size = Dravio::kText2PFontSettingsSize;
  std::memcpy(font.Face, block.Face, sizeof font.Face);
  font.Face[255] = 0;
  font.Size1 = std::int32_t(block.Height) * 10;
  font.Size2 = std::int32_t(block.Width) * 10;
  font.SetUnit(kTenthsOfPoint);
  font.SetBold(block.Bold & 1);
  font.SetItalic(block.Italic & 1);
  font.SetStyle4(block.Fifth & 1);
  font.SetUnderline(block.Underline & 1);
  font.SetAlign(block.Alignment & 3);
  return font;
}

// What a new vector takes besides its vertices.
enum TTakes : unsigned {
  kTakesColorAndLayer = 0,
  // The window's default Z, elevation and sign.
  kTakesDefaults = 1,
  kTakesStyleAndWidth = 2,
};

// The current properties (the selection's summary, or those for new
// objects) where they are marked valid.
void ApplyCurrentProps(IVelumoVector* v, unsigned takes) {
  TMainFormDataLinker& linker = MainFormDataLinker();
  linker.ApplyCurrentColor(nullptr, v, nullptr);
  if (takes & kTakesStyleAndWidth) {
    linker.ApplyCurrentLineStyle(nullptr, v, nullptr);
    linker.ApplyCurrentLineWidth(nullptr, v, nullptr);
  }
  linker.ApplyCurrentLayer(nullptr, v, nullptr);
}

// A new vector of the kind with its vertices and entity, recorded as one
// undo step. 0, or the failing call's answer with nothing left behind.
int CommitVector(TRectifiedImageForm& form, const VelumoLib::VelumoVectorKind& kind,
                 const std::vector<VelumoVectorVertex>& vertices,
                 const std::vector<std::uint8_t>* types, unsigned takes,
                 const std::function<void(IVelumoVector*)>& extra) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!vectors || !drawing) return Utensa::kBadArgument;
  const double z = SettingReal(form, kRctfdZDefaultTag, 0.0);
  const double elevation = SettingReal(form, kRctfdElevationTag, 0.0);
  const std::int32_t solid = SettingInt(form, kRctfdSignTag, 1);
  IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (const unsigned rc = vectors->NewVector(&kind, &raw, &unique, &runtime); rc != 0)
    return int(rc);
  const VectorRef vector = VectorRef::Adopt(raw);
  auto dropVector = [&](int rc) {
    vectors->DeleteVectorByRuntimeID(runtime);
    return rc;
  };
  if (takes & kTakesDefaults) {
    vector->SetZ(z);
    vector->SetElevation(elevation);
    vector->SetFlag(kNegativeSolid, solid < 0 ? 1 : 0);
  }
  // A point typed with its Z keeps it: the vertices keep their own Z, the
  // vector's Z standing for those given none.
  const bool ownZ = (takes & kTakesDefaults) &&
                    std::any_of(vertices.begin(), vertices.end(),
                                [](const VelumoVectorVertex& v) { return !std::isnan(v.Z); });
  if (ownZ) vector->SetFlag(VelumoLib::VVF_OWNZ, 1);
  double vectorZ = 0.0;
  vector->GetZ(&vectorZ);
  const auto zOf = [vectorZ](const VelumoVectorVertex& v) {
    return std::isnan(v.Z) ? vectorZ : v.Z;
  };
  ApplyCurrentProps(vector.get(), takes);
  auto* complex = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(vector.get());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    unsigned rc = 0;
    if (complex && types) {
      VelumoLib::VelumoComplexPlineVertex cv{};
      cv.Size = sizeof cv;
      cv.ImagePt = vertices[i].ImagePt;
      cv.WorldPt = vertices[i].WorldPt;
      cv.Z = zOf(vertices[i]);
      cv.VertexType = (*types)[i];
      rc = complex->AddVtxEx(&cv, nullptr);
    } else {
      VelumoVectorVertex vertex = vertices[i];
      vertex.Z = zOf(vertex);
      rc = vector->AddVtx(&vertex, nullptr);
    }
    // A vector short of a vertex is never left in the project.
    if (rc != 0) return dropVector(int(rc));
  }
  if (extra) extra(vector.get());
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned rc = CreateCADEntityFromVector(drawing, vector.get(), &rawEntity);
  const EntityRef entity = EntityRef::Adopt(rawEntity);
  if (rc != 0 || !entity) return dropVector(rc != 0 ? int(rc) : Utensa::kWrongState);
  std::uint32_t index = 0;
  unsigned at = 0;
  vectors->IndexByRuntimeID(runtime, &index);
  drawing->GetEntityIndex(entity.get(), &at);
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true))
    undo->StoreVectorAdded(index, vector.get(), at);
  form.RefreshAfterEdit();
  return Utensa::kOk;
}

}  // namespace

int OnVectorToolDone(TRectifiedImageForm& form, std::u16string_view name,
                     const ToolNotification& record) {
  const TVectorTool* tool = VectorToolOf(name);
  if (!tool) return Utensa::kBadArgument;
  std::vector<VelumoVectorVertex> vertices;
  std::vector<std::uint8_t> types;
  if (!FigureVertices(*tool, record, form.RotoTrans(), &vertices,
                      tool->figure == TFigure::kComplex ? &types : nullptr)) {
    if (IRctfdImgCmdCtx* commands = form.CmdCtx())
      commands->SayLine(GetMsg(tool->figure == TFigure::kArc3P ? msg::m23106 : msg::m23105));
    return Utensa::kWrongState;
  }
  if (vertices.empty()) return Utensa::kOk;  // too few points: nothing made
  VelumoLib::VelumoVectorKind kind{tool->kind, 0};
  if (tool->kind == VelumoLib::VVK_POLYLINE && Closed(record)) kind.Kind = VelumoLib::VVK_POLYGON;
  std::function<void(IVelumoVector*)> extra;
  if (tool->figure == TFigure::kComplex && Closed(record)) {
    extra = [](IVelumoVector* v) {
      if (auto* c = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(v)) c->SetIsClosed(1);
    };
  } else if (tool->figure == TFigure::kText) {
    const Dravio::GfxDrawTargetText2PFontSettings font = TextFont(record);
    const std::u16string text = record.Text ? std::u16string(record.Text) : std::u16string();
    extra = [font, text](IVelumoVector* v) {
      v->SetText(text.c_str());
      v->SetFontSettings(&font);
    };
  }
  return CommitVector(form, kind, vertices, tool->figure == TFigure::kComplex ? &types : nullptr,
                      kTakesDefaults | kTakesStyleAndWidth, extra);
}

// The main polygon keeps the Z, elevation and sign of a new vector. Unlike
// a plain commit it is an undo step too, so a new main polygon can be taken
// back and never leaves an older redo in place.
int OnMainPolygonToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  const std::vector<ToolPoint> points = ListPoints(record);
  int rc = Utensa::kOk;
  if (points.size() >= 3) {
    std::vector<VelumoVectorVertex> vertices;
    for (const ToolPoint& p : points) vertices.push_back(VertexOf(p));
    rc = CommitVector(form, {VelumoLib::VVK_POLYGON, 1}, vertices, nullptr, kTakesStyleAndWidth,
                      nullptr);
  }
  if (rc == Utensa::kOk && form.ToolHost()) form.ToolHost()->ActivateTool(u"_select", 0);
  return rc;
}

// The legend: an old one goes first, as an undo step of its own (the
// delete command's). The new vector takes the two corners as the tool gives
// them, with the colour and layer only; like the main polygon it is an undo
// step. No entity kind shows a legend, so the vector is taken back and the
// answer is the conversion's refusal.
int OnLegendToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  if (!form.Drawing()) return Utensa::kBadArgument;
  form.DeleteEntityOfPair(kLegendEntity);
  const std::vector<VelumoVectorVertex> corners{VertexOf(record.PointAt(Ferrux::kPointAt[0])),
                                                VertexOf(record.PointAt(Ferrux::kPointAt[1]))};
  return CommitVector(form, {VelumoLib::VVK_IMGINFOS, VelumoLib::VVS_IMGINFOS_LEGEND}, corners,
                      nullptr, kTakesColorAndLayer, nullptr);
}

void InstallVectorCommits(TRectifiedImageForm& form) {
  IRctfdImgFormTools* host = form.ToolHost();
  if (!host) return;
  for (const TVectorTool& t : kVectorTools) {
    const std::u16string_view name = t.name;
    host->SetCommitHandler(t.name, [&form, name](Utensa::ITool*, const ToolNotification& record) {
      return OnVectorToolDone(form, name, record);
    });
  }
  host->SetCommitHandler(u"_v_wd_mainpgon", [&form](Utensa::ITool*, const ToolNotification& r) {
    return OnMainPolygonToolDone(form, r);
  });
  host->SetCommitHandler(u"_v_wd_legend", [&form](Utensa::ITool*, const ToolNotification& r) {
    return OnLegendToolDone(form, r);
  });
}

}  // namespace velumo::rctfd
