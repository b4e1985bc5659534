// The DXF export read back with dxflib's own reader: entities by type,
// layers and colours, coordinates in drawing and world units, both
// versions; and the failures that must leave no file behind.
#include "velumolib/export/dxx_out.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/k9r5/dxx_names.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "platform/trattex/hatch_registry.h"
#include "support/temp_folder.h"
#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/export/dxx_styles.h"
#include "velumolib/project/vector_kinds.h"

namespace K9R5 {
namespace {

using namespace VelumoLib;
using namespace VelumoLib::testing;
namespace fs = std::filesystem;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Everything the reader meets, as text lines that compare whole.
class TRecorder : public DL_CreationAdapter {
 public:
  std::map<std::string, int> counts;
  std::map<std::string, std::string> layers;  // name -> "colour flags"
  std::vector<std::string> coords;
  std::vector<std::string> styles;
  // Every group as the reader met it, code and value.
  std::vector<std::pair<int, std::string>> groups;
  std::map<std::string, std::string> variables;

  void processCodeValuePair(unsigned int code, const std::string& value) override {
    groups.emplace_back(int(code), value);
  }
  void setVariableString(const std::string& key, const std::string& value, int) override {
    variables[key] = value;
  }
  void setVariableInt(const std::string& key, int value, int) override {
    variables[key] = std::to_string(value);
  }
  void addLayer(const DL_LayerData& d) override {
    layers[d.name] = std::to_string(attributes.getColor()) + " " + std::to_string(d.flags & 1);
  }
  void addTextStyle(const DL_StyleData& d) override { styles.push_back(d.name); }
  void addPoint(const DL_PointData& d) override { Add("POINT", {d.x, d.y}); }
  void addLine(const DL_LineData& d) override { Add("LINE", {d.x1, d.y1, d.x2, d.y2}); }
  void addXLine(const DL_XLineData& d) override { Add("XLINE", {d.bx, d.by, d.dx, d.dy}); }
  void addArc(const DL_ArcData& d) override {
    Add("ARC", {d.cx, d.cy, d.radius, d.angle1, d.angle2});
  }
  void addCircle(const DL_CircleData& d) override { Add("CIRCLE", {d.cx, d.cy, d.radius}); }
  void addPolyline(const DL_PolylineData& d) override { Add("POLYLINE", {double(d.flags & 1)}); }
  void addVertex(const DL_VertexData& d) override { Add("VERTEX", {d.x, d.y, d.bulge}); }
  void addSpline(const DL_SplineData& d) override {
    Add("SPLINE", {double(d.degree), double(d.nControl)});
  }
  void addControlPoint(const DL_ControlPointData& d) override { Add("CONTROL", {d.x, d.y}); }
  void addText(const DL_TextData& d) override {
    Add("TEXT", {d.ipx, d.ipy, d.height});
    coords.back() += " " + d.text + " " + d.style;
  }
  void addSolid(const DL_SolidData& d) override {
    Add("SOLID", {d.x[0], d.y[0], d.x[1], d.y[1], d.x[2], d.y[2], d.x[3], d.y[3]});
    solids.push_back(d);
  }
  void addHatch(const DL_HatchData& d) override {
    Add("HATCH", {double(d.numLoops), double(d.solid)});
    coords.back() += " " + d.pattern;
  }
  void addHatchEdge(const DL_HatchEdgeData& d) override {
    if (d.type == 1)
      Add("EDGE", {d.x1, d.y1, d.x2, d.y2});
    else
      Add("EDGE", {d.cx, d.cy, d.radius});
  }
  void addImage(const DL_ImageData& d) override {
    Add("IMAGE", {d.ipx, d.ipy, double(d.width), double(d.height)});
  }
  void linkImage(const DL_ImageDefData& d) override { imageFile = d.file; }

  std::string imageFile;
  std::vector<DL_SolidData> solids;

 private:
  void Add(const std::string& type, std::initializer_list<double> values) {
    ++counts[type];
    std::ostringstream line;
    line << type << " " << attributes.getLayer();
    for (double v : values) {
      char text[32];
      std::snprintf(text, sizeof text, " %.3f", v);
      line << text;
    }
    coords.push_back(line.str());
  }
};

TRecorder Read(const fs::path& file) {
  TRecorder r;
  DL_Dxf dxf;
  EXPECT_TRUE(dxf.in(file.string(), &r)) << file;
  return r;
}

Fondix::StdRef<IVelumoVector> AddVtxVector(IVelumoVectorsImp* set, uint32_t kind,
                                           std::initializer_list<XY> pts, uint32_t layer) {
  const VelumoVectorKind k{kind, 0};
  IVelumoVector* v = nullptr;
  set->NewVector(&k, &v, nullptr, nullptr);
  for (const XY& p : pts) {
    const VelumoVectorVertex vv = Vtx(p.x, p.y);  // world = image + (1000, 2000)
    v->AddVtx(&vv, nullptr);
  }
  v->SetLayerIndex(layer);
  v->SetColor(kVectorColorByLayer);
  return Fondix::StdRef<IVelumoVector>::Adopt(v);
}

VLS_VELUMOVECTOR& RecordOf(IVelumoVectorsImp* set, IVelumoVector* v) {
  VelumoVectorRuntimeID id = 0;
  v->GetRuntimeID(&id);
  return *set->RecordByRuntimeID(id);
}

// One vector of every kind the export knows, on four layers: "0" (white),
// "Walls" (red), "Hidden" (green, not visible) and "Skipped" (blue, not
// exported).
VectorsRef Fixture() {
  VectorsRef set = MakeSet();
  IVelumoLayers* layers = set->LayersImp();
  VelumoLayerSettings l0{};
  l0.Size = kLayerSettingsSize;
  layers->GetLayer(0, &l0);
  l0.Color = kWhite;
  layers->SetLayer(0, &l0);
  for (auto [name, color, flags] :
       {std::tuple{u"Walls", kRed, VLF_VISIBLE}, std::tuple{u"Hidden", kGreen, 0u},
        std::tuple{u"Skipped", kBlue, VLF_VISIBLE}}) {
    VelumoLayerSettings s = Layer(name, flags);
    s.Color = color;
    layers->AddLayer(&s, nullptr);
  }
  IVelumoVectorsImp* s = set.get();
  AddVtxVector(s, VVK_POINT, {{5, 5}}, 1);
  AddVtxVector(s, VVK_LINE, {{0, 0}, {10, 0}}, 1)->SetColor(kBlue);
  AddVtxVector(s, VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  AddVtxVector(s, VVK_POLYLINE, {{0, 0}, {5, 5}, {10, 0}}, 0);
  AddVtxVector(s, VVK_CIRCLE, {{20, 20}, {25, 20}}, 0);
  AddVtxVector(s, VVK_ARC3P, {{10, 0}, {0, 10}, {-10, 0}}, 0);
  {
    auto text = AddVtxVector(s, VVK_TEXT, {{0, 50}, {10, 50}}, 0);
    text->SetText(u"Hi\r\nThere");
    FontSettings font{};
    font.Size = sizeof font;
    std::u16string_view face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.Face);
    font.Size1 = 4;
    font.SetUnit(1);
    text->SetFontSettings(&font);
  }
  AddVtxVector(s, VVK_XLINE, {{0, 0}, {1, 1}}, 0);
  AddVtxVector(s, VVK_SPLINE, {{0, 0}, {10, 10}, {20, 0}, {30, 10}}, 0);
  {
    auto cpl = AddVtxVector(s, VVK_COMPLEXPLINE, {{10, 0}, {0, 10}, {-10, 0}}, 0);
    RecordOf(s, cpl.get()).Vertices[1].KindWord = 1;
  }
  {
    auto raw = AddVtxVector(s, VVK_HATCH, {}, 1);
    auto* hatch = dynamic_cast<IVelumoVectorHatch*>(raw.get());
    EXPECT_NE(hatch, nullptr);
    auto add = [&](double x, double y, uint32_t path, uint32_t kind) {
      VelumoHatchPathVertex p{};
      p.Size = sizeof p;
      p.ImagePt = {x, y};
      p.WorldPt = {x + 1000, y + 2000};
      p.PathIndex = path;
      p.ElementKind = kind;
      hatch->AddPathVertex(&p, nullptr);
    };
    for (XY q : {XY{0, 0}, XY{40, 0}, XY{40, 40}, XY{0, 40}}) add(q.x, q.y, 0, kHatchPathPolygonal);
    add(20, 20, 1, kHatchPathCircle);
    add(25, 20, 1, kHatchPathCircle);
  }
  AddVtxVector(s, VVK_LINE, {{0, 0}, {0, 10}}, 2);
  AddVtxVector(s, VVK_LINE, {{0, 0}, {0, 99}}, 3);
  return set;
}

struct TExport {
  uint32_t format;
  bool geo;
};

class DxxOutTest : public ::testing::Test {
 protected:
  DxxOutStatus Export(IVelumoVectors* set, const TExport& e, const fs::path& out) {
    DxxOutParms p;
    p.Vectors = set;
    p.OutputFile = out;
    p.Format = e.format;
    p.LayerFlags[3] = 0;
    p.ImageFile = "/photos/IMG_0001_R.bmp";
    p.Raster = raster.get();
    if (e.geo) {
      p.GeoRef = geo.get();
      p.PixelSizeX = p.PixelSizeY = 2.0;
    }
    return PerformDxxOut(p);
  }

  // A request for a set alone: no raster, no georeference.
  DxxOutParms Request(IVelumoVectors* set, uint32_t format, const char* file) {
    DxxOutParms p;
    p.Vectors = set;
    p.Format = format;
    p.OutputFile = dir.Path() / file;
    return p;
  }

  void SetUp() override {
    ASSERT_EQ(raster->Create(64, 32, 24), 0);
    geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    ASSERT_NE(geo.get(), nullptr);
    auto coeffs = Pixara::IdentityRotoTransCoeffs();
    ASSERT_EQ(geo->SetCoeffs(&coeffs), 0);
    const Kartex::T_POINT2D shift{1000, 2000};
    ASSERT_EQ(geo->ApplyDelta(nullptr, &shift), 0);
    Kartex::T_POINT2D o{0, 0}, mapped{};
    ASSERT_EQ(geo->MapDrawingToSpace(&o, &mapped), 0);
    ASSERT_DOUBLE_EQ(mapped.x, 1000);
    ASSERT_DOUBLE_EQ(mapped.y, 2000);
  }

  velumo::testing::TempFolder dir{"dxx"};
  Fondix::StdRef<Imarex::IRasterImage> raster =
      Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  Fondix::StdRef<Pixara::IGfxRotoTrans> geo;
};

TEST_F(DxxOutTest, EntitiesByTypeInBothVersions) {
  const VectorsRef set = Fixture();
  struct Case {
    uint32_t format;
    std::map<std::string, int> counts;
  };
  const Case cases[] = {
      // R12: the infinite line clipped to a LINE and the spline flattened;
      // the solid hatch, which has no boundary vector, draws no outline but
      // SOLIDs: one below and one above its circular hole, two beside each
      // of the 32 bands of the hole's polygon; no image.
      {kFormatDxfR12,
       {{"POINT", 1},
        {"LINE", 3},
        {"POLYLINE", 4},
        {"CIRCLE", 1},
        {"ARC", 1},
        {"TEXT", 2},
        {"SOLID", 66}}},
      {kFormatDxf2000,
       {{"POINT", 1},
        {"LINE", 2},
        {"POLYLINE", 3},
        {"CIRCLE", 1},
        {"ARC", 1},
        {"TEXT", 2},
        {"XLINE", 1},
        {"SPLINE", 1},
        {"HATCH", 1},
        {"IMAGE", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path out = dir.Path() / "out.dxf";
    ASSERT_EQ(Export(set.get(), {c.format, false}, out).code, kDxxOk);
    TRecorder r = Read(out);
    std::map<std::string, int> entities;
    for (const auto& [type, n] : r.counts)
      if (type != "VERTEX" && type != "CONTROL" && type != "EDGE") entities[type] = n;
    EXPECT_EQ(entities, c.counts);
    // The layers with their colour indexes; hidden ones frozen.
    const std::map<std::string, std::string> layers = {
        {"0", "7 0"}, {"Walls", "1 0"}, {"Hidden", "3 1"}, {"Skipped", "5 0"}};
    EXPECT_EQ(r.layers, layers);
    EXPECT_EQ(r.styles, (std::vector<std::string>{"Standard", "DejaVu Sans"}));
    // Nothing of the layer left out; the file is the only one in the folder.
    for (const std::string& line : r.coords) EXPECT_EQ(line.find("Skipped"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
}

std::vector<std::string> Lines(const TRecorder& r, std::initializer_list<const char*> types) {
  std::vector<std::string> out;
  for (const std::string& l : r.coords)
    for (const char* t : types)
      if (l.rfind(std::string(t) + " ", 0) == 0) out.push_back(l);
  return out;
}

TEST_F(DxxOutTest, CoordinatesInPixelsAndInWorldUnits) {
  const VectorsRef set = Fixture();
  struct Case {
    TExport e;
    std::vector<std::string> expected;
  };
  // Points, lines, circles, arcs and texts; world points are the pixels
  // moved by (1000, 2000), and text heights follow the pixel size.
  const Case cases[] = {
      {{kFormatDxf2000, false},
       {"IMAGE 0 0.000 0.000 64.000 32.000", "POINT Walls 5.000 5.000",
        "LINE Walls 0.000 0.000 10.000 0.000", "CIRCLE 0 20.000 20.000 5.000",
        "ARC 0 0.000 0.000 10.000 0.000 180.000", "TEXT 0 0.000 50.000 4.000 Hi DejaVu Sans",
        "TEXT 0 0.000 44.000 4.000 There DejaVu Sans", "XLINE 0 0.000 0.000 0.707 0.707",
        "LINE Hidden 0.000 0.000 0.000 10.000"}},
      // The raster first, under the vectors.
      {{kFormatDxf2000, true},
       {"IMAGE 0 1000.000 2000.000 64.000 32.000", "POINT Walls 1005.000 2005.000",
        "LINE Walls 1000.000 2000.000 1010.000 2000.000", "CIRCLE 0 1020.000 2020.000 5.000",
        "ARC 0 1000.000 2000.000 10.000 0.000 180.000",
        "TEXT 0 1000.000 2050.000 8.000 Hi DejaVu Sans",
        "TEXT 0 1000.000 2038.000 8.000 There DejaVu Sans", "XLINE 0 1000.000 2000.000 0.707 0.707",
        "LINE Hidden 1000.000 2000.000 1000.000 2010.000"}},
      // R12: the construction line crosses the extent of vectors and raster.
      {{kFormatDxfR12, true},
       {"POINT Walls 1005.000 2005.000", "LINE Walls 1000.000 2000.000 1010.000 2000.000",
        "CIRCLE 0 1020.000 2020.000 5.000", "ARC 0 1000.000 2000.000 10.000 0.000 180.000",
        "TEXT 0 1000.000 2050.000 8.000 Hi DejaVu Sans",
        "TEXT 0 1000.000 2038.000 8.000 There DejaVu Sans",
        "LINE 0 1000.000 2000.000 1064.000 2064.000",
        "LINE Hidden 1000.000 2000.000 1000.000 2010.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.e.format) + (c.e.geo ? " geo" : " plain"));
    const fs::path out = dir.Path() / "coords.dxf";
    ASSERT_EQ(Export(set.get(), c.e, out).code, kDxxOk);
    const TRecorder r = Read(out);
    EXPECT_EQ(Lines(r, {"POINT", "LINE", "CIRCLE", "ARC", "TEXT", "XLINE", "IMAGE"}), c.expected);
  }
}

TEST_F(DxxOutTest, PolylinesKeepClosureAndArcBulges) {
  const VectorsRef set = Fixture();
  const fs::path out = dir.Path() / "poly.dxf";
  ASSERT_EQ(Export(set.get(), {kFormatDxf2000, false}, out).code, kDxxOk);
  const TRecorder r = Read(out);
  const std::vector<std::string> expected = {
      // The polygon closed, the polyline open, the complex polyline's arc
      // through its middle vertex a half turn clockwise.
      "POLYLINE Walls 1.000",
      "VERTEX Walls 0.000 0.000 0.000",
      "VERTEX Walls 10.000 0.000 0.000",
      "VERTEX Walls 10.000 10.000 0.000",
      "VERTEX Walls 0.000 10.000 0.000",
      "POLYLINE 0 0.000",
      "VERTEX 0 0.000 0.000 0.000",
      "VERTEX 0 5.000 5.000 0.000",
      "VERTEX 0 10.000 0.000 0.000",
      "POLYLINE 0 0.000",
      "VERTEX 0 10.000 0.000 1.000",
      "VERTEX 0 -10.000 0.000 0.000"};
  EXPECT_EQ(Lines(r, {"POLYLINE", "VERTEX"}), expected);
  const std::vector<std::string> hatch = {
      "HATCH Walls 2.000 1.000 SOLID",         "EDGE Walls 0.000 0.000 40.000 0.000",
      "EDGE Walls 40.000 0.000 40.000 40.000", "EDGE Walls 40.000 40.000 0.000 40.000",
      "EDGE Walls 0.000 40.000 0.000 0.000",   "EDGE Walls 20.000 20.000 5.000"};
  EXPECT_EQ(Lines(r, {"HATCH", "EDGE"}), hatch);
  EXPECT_EQ(r.imageFile, "/photos/IMG_0001_R.bmp");
}

// A hatch of polygonal paths (path index and points) in a set of its own.
VectorsRef HatchSet(const std::vector<std::vector<XY>>& paths, const char16_t* pattern,
                    double scale = 1.0) {
  VectorsRef set = MakeSet();
  auto raw = AddVector(set.get(), VVK_HATCH, {});
  auto* hatch = dynamic_cast<IVelumoVectorHatch*>(raw.get());
  EXPECT_NE(hatch, nullptr);
  if (!hatch) return set;
  hatch->SetHatchName(pattern);
  for (uint32_t path = 0; path < paths.size(); ++path)
    for (const XY& q : paths[path]) {
      VelumoHatchPathVertex p{};
      p.Size = sizeof p;
      p.ImagePt = p.WorldPt = {q.x * scale, q.y * scale};
      p.PathIndex = path;
      p.ElementKind = kHatchPathPolygonal;
      hatch->AddPathVertex(&p, nullptr);
    }
  return set;
}

// The SOLID entities read: their corners in the order they are drawn (the
// third and fourth the other way round).
std::vector<std::vector<XY>> Solids(const TRecorder& r) {
  std::vector<std::vector<XY>> out;
  for (const DL_SolidData& d : r.solids)
    out.push_back({{d.x[0], d.y[0]}, {d.x[1], d.y[1]}, {d.x[3], d.y[3]}, {d.x[2], d.y[2]}});
  return out;
}

// Twice the signed area of a polygon.
double DoubleArea(const std::vector<XY>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const XY& u = p[i];
    const XY& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a;
}

// Whether the point is inside the paths by the even-odd rule.
bool InsidePaths(const std::vector<std::vector<XY>>& paths, double x, double y) {
  bool inside = false;
  for (const std::vector<XY>& p : paths)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const XY& a = p[i];
      const XY& b = p[(i + 1) % p.size()];
      if ((a.y > y) != (b.y > y) && a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x) > x)
        inside = !inside;
    }
  return inside;
}

// Whether the point is strictly inside the convex polygon, either way round.
bool InsideConvex(const std::vector<XY>& p, double x, double y) {
  int sides[2] = {0, 0};
  for (std::size_t i = 0; i < p.size(); ++i) {
    const XY& a = p[i];
    const XY& b = p[(i + 1) % p.size()];
    if (a.x == b.x && a.y == b.y) continue;
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    ++sides[cross > 0 ? 0 : 1];
    if (cross == 0) return false;
  }
  return sides[0] == 0 || sides[1] == 0;
}

// R12 has no hatch entity: a solid hatch becomes SOLID trapezoids that
// cover its area, holes and crossings by the even-odd rule as the screen
// fills it, and nothing else: no outline (the hatch has no boundary vector)
// and no strokes. Their number follows the vertices: the same hatch ten
// times larger is the same file but for the longer numbers.
TEST_F(DxxOutTest, R12SolidHatchIsSolidsCoveringItsArea) {
  struct Case {
    const char* name;
    std::vector<std::vector<XY>> paths;
    double area;
    int solids;  // at most
  };
  const Case cases[] = {
      {"rectangle", {{{0, 0}, {12, 0}, {12, 8}, {0, 8}}}, 96, 1},
      {"square with a square hole",
       {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}},
       1600 - 200,
       4},
      {"concave with a slanted hole",
       {{{0, 0}, {30, 0}, {30, 10}, {12, 10}, {12, 30}, {0, 30}},
        {{2, 2}, {8, 3}, {9, 20}, {3, 25}}},
       540 - 122,
       12},
      {"bow tie", {{{0, 0}, {20, 20}, {20, 0}, {0, 20}}}, 200, 4},
      {"overlapping paths, their overlap left out",
       {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}},
       400 + 400 - 2 * 100,
       6},
  };
  const auto registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uintmax_t sizes[2] = {};
    std::size_t counts[2] = {};
    for (int big = 0; big < 2; ++big) {
      const double scale = big ? 10.0 : 1.0;
      const VectorsRef set = HatchSet(c.paths, u"", scale);
      DxxOutParms p = Request(set.get(), kFormatDxfR12, big ? "big.dxf" : "hatch.dxf");
      p.Hatches = registry.get();
      ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
      sizes[big] = fs::file_size(p.OutputFile);
      const TRecorder r = Read(p.OutputFile);
      std::map<std::string, int> entities;
      for (const auto& [type, n] : r.counts) entities[type] = n;
      const std::vector<std::vector<XY>> solids = Solids(r);
      counts[big] = solids.size();
      EXPECT_EQ(entities, (std::map<std::string, int>{{"SOLID", int(solids.size())}}));
      EXPECT_GE(solids.size(), 1u);
      EXPECT_LE(solids.size(), std::size_t(c.solids));
      // Areas add up to the hatch's: by the even-odd rule, sampled on a
      // grid that meets no edge, each point inside is in exactly one SOLID.
      double area = 0;
      for (const std::vector<XY>& q : solids) area += std::abs(DoubleArea(q)) / 2;
      double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
      for (const auto& path : c.paths)
        for (const XY& q : path) {
          minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
          minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        }
      double inside = 0;
      const int steps = 97;
      const double dx = (maxX - minX) / steps, dy = (maxY - minY) / steps;
      for (int i = -2; i < steps + 2; ++i)
        for (int j = -2; j < steps + 2; ++j) {
          const double x = minX + (i + 0.3141) * dx, y = minY + (j + 0.2718) * dy;
          const bool in = InsidePaths(c.paths, x, y);
          inside += in;
          int covered = 0;
          for (const std::vector<XY>& q : solids)
            covered += InsideConvex(q, x * scale, y * scale) ? 1 : 0;
          ASSERT_EQ(covered, in ? 1 : 0) << x << " " << y;
        }
      const double exact = c.area * scale * scale;
      EXPECT_NEAR(area, exact, 1e-9 * exact);
      EXPECT_NEAR(inside * dx * dy * scale * scale, exact, 0.03 * exact);
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LT(double(sizes[1]), 1.1 * double(sizes[0]));
  }
}

// A circular hole is left out as a many-sided polygon, in as many SOLIDs as
// its sides, whatever the circle's size.
TEST_F(DxxOutTest, R12SolidHatchLeavesOutACircularHole) {
  const VectorsRef set = Fixture();
  const fs::path out = dir.Path() / "circle.dxf";
  ASSERT_EQ(Export(set.get(), {kFormatDxfR12, false}, out).code, kDxxOk);
  double area = 0;
  std::size_t count = 0;
  for (const std::vector<XY>& q : Solids(Read(out))) {
    area += std::abs(DoubleArea(q)) / 2;
    ++count;
    for (const XY& c : q) {
      EXPECT_TRUE(c.x >= -1e-9 && c.x <= 40 + 1e-9 && c.y >= -1e-9 && c.y <= 40 + 1e-9);
      EXPECT_GT(std::hypot(c.x - 20, c.y - 20), 5 * std::cos(std::numbers::pi / 64) - 1e-9);
    }
  }
  // The square less the circle of radius 5, within the polygon's error.
  const double exact = 1600 - std::numbers::pi * 25;
  EXPECT_NEAR(area, exact, 0.005 * exact);
  EXPECT_LE(count, 70u);
}

// The paths turned about the origin by `degrees`.
std::vector<std::vector<XY>> Turned(std::vector<std::vector<XY>> paths, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  for (auto& path : paths)
    for (XY& q : path) q = {q.x * c - q.y * s, q.x * s + q.y * c};
  return paths;
}

// A wall of `columns` x `rows` windows, 60 x 18 m in centimetres about the
// origin, the windows holes in it.
std::vector<std::vector<XY>> Facade(int columns, int rows) {
  std::vector<std::vector<XY>> paths = {{{-3000, -900}, {3000, -900}, {3000, 900}, {-3000, 900}}};
  const double w = 6000.0 / columns, h = 1800.0 / rows;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      const double x = -3000 + (i + 0.3) * w, y = -900 + (j + 0.25) * h;
      paths.push_back({{x, y}, {x + 0.4 * w, y}, {x + 0.4 * w, y + 0.5 * h}, {x, y + 0.5 * h}});
    }
  return paths;
}

// A star polygon {n/step} of radius 1000.
std::vector<std::vector<XY>> Star(int n, int step) {
  std::vector<XY> path;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * double(k * step % n) / n + 0.1;
    path.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
  }
  return {path};
}

// A boundary of `n` vertices scattered over a square, crossing itself
// everywhere.
std::vector<std::vector<XY>> Scribble(int n) {
  std::vector<XY> path;
  std::uint32_t seed = 12345;
  const auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  for (int k = 0; k < n; ++k) path.push_back({1000 * next(), 1000 * next()});
  return {path};
}

// A solid hatch's SOLIDs, whatever its turn, number about its vertices (or
// its vertices and crossings), not the vertices times the edges each band
// between vertex heights crosses, and cover its area exactly by the
// even-odd rule: on rows of sample points each point inside is in one
// SOLID, each outside in none.
TEST_F(DxxOutTest, R12SolidHatchOfManyPathsIsAsManySolidsAsVertices) {
  struct Case {
    const char* name;
    std::vector<std::vector<XY>> paths;
    double area;         // 0: unknown in closed form
    std::size_t solids;  // at most
  };
  const double window = 6000.0 / 20 * 0.4 * 1800.0 / 6 * 0.5;
  const double small = 6000.0 / 40 * 0.4 * 1800.0 / 12 * 0.5;
  const Case cases[] = {
      {"facade level", Facade(20, 6), 6000 * 1800 - 120 * window, 2 * 484},
      {"facade turned half a degree", Turned(Facade(20, 6), 0.5), 6000 * 1800 - 120 * window,
       2 * 484},
      {"facade of 480 windows turned", Turned(Facade(40, 12), 0.5), 6000 * 1800 - 480 * small,
       2 * 1924},
      // Crossings: n (step - 1) for the star.
      {"star 201/100", Star(201, 100), 0, 2 * (201 + 201 * 99)},
      {"scribble of 200", Scribble(200), 0, 40000},
  };
  const auto registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorsRef set = HatchSet(c.paths, u"");
    DxxOutParms p = Request(set.get(), kFormatDxfR12, "many.dxf");
    p.Hatches = registry.get();
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    const std::vector<std::vector<XY>> solids = Solids(Read(p.OutputFile));
    EXPECT_GE(solids.size(), 1u);
    EXPECT_LE(solids.size(), c.solids);
    double area = 0, minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const std::vector<XY>& q : solids) {
      const double a = std::abs(DoubleArea(q)) / 2;
      EXPECT_GT(a, 0);
      area += a;
    }
    for (const auto& path : c.paths)
      for (const XY& q : path) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
      }
    if (c.area > 0) {
      EXPECT_NEAR(area, c.area, 1e-9 * c.area);
    }
    double inside = 0;
    const int steps = 151;
    const double dx = (maxX - minX) / steps, dy = (maxY - minY) / steps;
    std::vector<const std::vector<XY>*> row;
    for (int j = -2; j < steps + 2; ++j) {
      const double y = minY + (j + 0.2718) * dy;
      row.clear();
      for (const std::vector<XY>& q : solids)
        if (std::min({q[0].y, q[1].y, q[2].y, q[3].y}) < y &&
            std::max({q[0].y, q[1].y, q[2].y, q[3].y}) > y)
          row.push_back(&q);
      for (int i = -2; i < steps + 2; ++i) {
        const double x = minX + (i + 0.3141) * dx;
        const bool in = InsidePaths(c.paths, x, y);
        inside += in;
        int covered = 0;
        for (const std::vector<XY>* q : row) covered += InsideConvex(*q, x, y) ? 1 : 0;
        ASSERT_EQ(covered, in ? 1 : 0) << x << " " << y;
      }
    }
    // The grid's estimate of the area agrees with the SOLIDs'.
    EXPECT_NEAR(inside * dx * dy, area, 0.03 * area);
  }
}

// A hatch registry holding one pattern of the lines given.
Fondix::StdRef<Trattex::IHatchRegistry> OnePatternRegistry(
    const char16_t* name, const std::vector<Trattex::HatchPatternLine>& lines) {
  auto registry = Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  auto pattern = std::make_unique<Trattex::HatchPatternRecord>();
  pattern->Name = name;
  pattern->Lines = lines;
  EXPECT_EQ(registry->RegisterPattern(nullptr, std::move(pattern), nullptr), 0);
  return registry;
}

// A patterned hatch in R12 is its pattern's strokes, all inside the outer
// boundary and none inside the hole, and no outline.
TEST_F(DxxOutTest, R12PatternedHatchIsExpandedIntoStrokes) {
  const std::vector<std::vector<XY>> paths = {{{0, 0}, {40, 0}, {40, 40}, {0, 40}},
                                              {{15, 15}, {25, 15}, {25, 25}, {15, 25}}};
  const VectorsRef set = HatchSet(paths, u"LINES");
  const auto registry = OnePatternRegistry(u"LINES", {{45, 0, 0, 0, 2, {}}});
  DxxOutParms p = Request(set.get(), kFormatDxfR12, "pattern.dxf");
  p.Hatches = registry.get();
  ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
  const TRecorder r = Read(p.OutputFile);
  EXPECT_EQ(r.counts.count("POLYLINE"), 0u);
  EXPECT_EQ(r.counts.count("SOLID"), 0u);
  const std::vector<std::string> lines = Lines(r, {"LINE"});
  EXPECT_GT(lines.size(), 10u);
  for (const std::string& l : lines) {
    double x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(l.c_str(), "LINE 0 %lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4) << l;
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}}) {
      EXPECT_TRUE(x >= -1e-6 && x <= 40 + 1e-6 && y >= -1e-6 && y <= 40 + 1e-6) << l;
    }
    EXPECT_FALSE(InsidePaths({paths[1]}, (x1 + x2) / 2, (y1 + y2) / 2)) << l;
  }
}

// A pattern whose lines are too dense to tell apart at the expansion's
// resolution fills its area with SOLIDs, as a solid hatch does, instead of a
// scan line per step.
TEST_F(DxxOutTest, R12PatternTooDenseIsFilledWithSolids) {
  const std::vector<std::vector<XY>> paths = {{{0, 0}, {40, 0}, {40, 40}, {0, 40}},
                                              {{15, 15}, {25, 15}, {25, 25}, {15, 25}}};
  const VectorsRef set = HatchSet(paths, u"FINE");
  const auto registry = OnePatternRegistry(u"FINE", {{45, 0, 0, 0, 0.05, {}}});
  DxxOutParms p = Request(set.get(), kFormatDxfR12, "fine.dxf");
  p.Hatches = registry.get();
  ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
  const TRecorder r = Read(p.OutputFile);
  EXPECT_EQ(r.counts.count("LINE"), 0u);
  EXPECT_GT(r.counts.count("SOLID"), 0u);
  EXPECT_LT(std::filesystem::file_size(p.OutputFile), 64u * 1024u);
}

// The lines, points and SOLIDs of a file, and the lines' length, read
// group by group: a hatch's hundreds of thousands of strokes in a moment.
struct TInk {
  std::size_t lines = 0, points = 0, solids = 0;
  double length = 0;
};

TInk ReadInk(const fs::path& file) {
  TInk ink;
  std::ifstream in(file);
  std::string code, value, entity;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const auto end = [&] {
    if (entity == "LINE") ++ink.lines, ink.length += std::hypot(x2 - x1, y2 - y1);
    ink.points += entity == "POINT";
    ink.solids += entity == "SOLID";
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    const int c = std::stoi(code);
    if (c == 0) {
      end();
      entity = value;
    } else if (c == 10 || c == 20 || c == 11 || c == 21) {
      (c == 10 ? x1 : c == 20 ? y1 : c == 11 ? x2 : y2) = std::stod(value);
    }
  }
  EXPECT_EQ(entity, "EOF");
  return ink;
}

// The first line of the masonry file's concrete: short dashes, about 8 %
// of the line inked, on lines 5.9 apart.
const std::vector<Trattex::HatchPatternLine> kConcrete = {{50, 0, 0, 4.12, -5.9, {0.75, -8.25}}};

// A pattern is filled with SOLIDs only where its ink, dashes counted, would
// cover the area about as a fill does with the hatch a thousand pixels
// across: short dashes stay strokes whatever the hatch's size, and the
// strokes are the pattern's own (their length is the area over each
// family's spacing times its inked share). Lines closer than two pixels,
// or families that together ink three quarters of the area, fill it.
TEST_F(DxxOutTest, R12PatternIsFilledOnlyWhereItsInkCoversTheArea) {
  const auto family = [](double angle, double spacing, std::vector<double> dashes = {}) {
    return Trattex::HatchPatternLine{angle, 0, 0, 0, spacing, std::move(dashes)};
  };
  struct Case {
    const char* name;
    std::vector<Trattex::HatchPatternLine> lines;
    double side;
    bool filled;
  };
  // Squares of side 40 have a pixel of 0.04.
  const Case cases[] = {
      {"short dashes over 2,000 units", kConcrete, 2000, false},
      {"short dashes over 4,000 units", kConcrete, 4000, false},
      {"long dashes closer than two pixels", {family(0, 0.06, {0.1, -0.02})}, 40, true},
      {"two families three pixels apart", {family(45, 0.12), family(135, 0.12)}, 40, false},
      {"four families three pixels apart",
       {family(0, 0.12), family(45, 0.12), family(90, 0.12), family(135, 0.12)},
       40,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorsRef set = HatchSet({{{0, 0}, {c.side, 0}, {c.side, c.side}, {0, c.side}}}, u"P");
    const auto registry = OnePatternRegistry(u"P", c.lines);
    DxxOutParms p = Request(set.get(), kFormatDxfR12, "pattern.dxf");
    p.Hatches = registry.get();
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    const TInk ink = ReadInk(p.OutputFile);
    if (c.filled) {
      EXPECT_EQ(ink.lines, 0u);
      EXPECT_GE(ink.solids, 1u);
      continue;
    }
    EXPECT_EQ(ink.solids, 0u);
    double expected = 0;
    for (const Trattex::HatchPatternLine& l : c.lines) {
      double period = 0, on = 0;
      for (double d : l.dashes) period += std::abs(d), on += std::max(d, 0.0);
      expected += c.side * c.side / std::abs(l.deltaY) * (period > 0 ? on / period : 1.0);
    }
    EXPECT_NEAR(ink.length, expected, 0.02 * expected);
  }
}

// A pattern that would be more lines than an R12 file should hold is
// refused with its own answer, not drawn some other way: the old file of
// that name stays as it was and nothing else is left in the folder.
TEST_F(DxxOutTest, R12PatternOfTooManyStrokesIsRefused) {
  const VectorsRef set = HatchSet({{{0, 0}, {40000, 0}, {40000, 40000}, {0, 40000}}}, u"P");
  const auto registry = OnePatternRegistry(u"P", kConcrete);
  DxxOutParms p = Request(set.get(), kFormatDxfR12, "wall.dxf");
  p.Hatches = registry.get();
  {
    std::ofstream old(p.OutputFile);
    old << "the good file";
  }
  EXPECT_EQ(PerformDxxOut(p).code, kDxxTooLarge);
  std::ifstream in(p.OutputFile);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the good file");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1u);
  // DXF 2000 keeps the pattern in the hatch.
  p.Format = kFormatDxf2000;
  EXPECT_EQ(PerformDxxOut(p).code, kDxxOk);
}

// The hatch alone in its set, on a layer of its own, with the pattern's name.
VectorsRef LayeredHatchSet(const std::vector<XY>& path, const char16_t* layer) {
  VectorsRef set = HatchSet({path}, u"P");
  VelumoLayerSettings s = Layer(layer);
  std::uint32_t index = 0;
  set->LayersImp()->AddLayer(&s, &index);
  IVelumoVector* raw = nullptr;
  set->GetVectorByIndex(0, &raw);
  Fondix::StdRef<IVelumoVector>::Adopt(raw)->SetLayerIndex(index);
  return set;
}

// Patterns that make few strokes over a long strip, as the hatch figure
// counts them (its lines across the strip, its dashes along them), go to
// R12 as their strokes: lines along a strip 100,000 long and 1 wide, 0.004
// apart with a dot every 500, are 250 lines of 200 dots; short dashes
// across a tall strip are 1,000 to a line.
TEST_F(DxxOutTest, R12PatternOfFewStrokesOverALongStripIsWritten) {
  struct Case {
    const char* name;
    std::vector<XY> path;
    Trattex::HatchPatternLine line;
    const char* entity;
    double lines, marksPerLine;
  };
  const Case cases[] = {
      {"dots along a wide strip",
       {{0, 0}, {100000, 0}, {100000, 1}, {0, 1}},
       {0, 0, 0, 0, 0.004, {0, -500}},
       "POINT",
       250,
       200},
      {"dashes across a tall strip",
       {{0, 0}, {1, 0}, {1, 100000}, {0, 100000}},
       {0, 0, 0, 0, 5000, {0.0005, -0.0005}},
       "LINE",
       20,
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorsRef set = LayeredHatchSet(c.path, u"Strip");
    const auto registry = OnePatternRegistry(u"P", {c.line});
    DxxOutParms p = Request(set.get(), kFormatDxfR12, "strip.dxf");
    p.Hatches = registry.get();
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    const TRecorder r = Read(p.OutputFile);
    const double expected = c.lines * c.marksPerLine;
    const auto found = r.counts.count(c.entity) ? r.counts.at(c.entity) : 0;
    EXPECT_GE(found, expected * 0.99);
    EXPECT_LE(found, (c.lines + 1) * (c.marksPerLine + 1));
    EXPECT_EQ(r.counts.count("SOLID"), 0u);
  }
}

// A hatch whose pattern would be too many strokes, dots or both names
// itself in the refusal: its layer, the middle of its box and its marks.
TEST_F(DxxOutTest, R12RefusalNamesTheHatchAndItsMarks) {
  struct Case {
    const char* name;
    std::vector<Trattex::HatchPatternLine> lines;
    bool strokes, dots;
  };
  const Case cases[] = {
      {"short dashes", kConcrete, true, false},
      {"dots", {{0, 0, 0, 0, 10, {0, -10}}}, false, true},
      {"dots and strokes", {{0, 0, 0, 0, 10, {0, -5, 2, -3}}}, true, true},
      {"lines and dots", {{0, 0, 0, 0, 100, {}}, {90, 0, 0, 0, 10, {0, -10}}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorsRef set =
        LayeredHatchSet({{2000, 1000}, {42000, 1000}, {42000, 41000}, {2000, 41000}}, u"Façade");
    const auto registry = OnePatternRegistry(u"P", c.lines);
    DxxOutParms p = Request(set.get(), kFormatDxfR12, "wall.dxf");
    p.Hatches = registry.get();
    const DxxOutStatus status = PerformDxxOut(p);
    ASSERT_EQ(status.code, kDxxTooLarge);
    EXPECT_EQ(status.hatch.layer, u"Façade");
    EXPECT_DOUBLE_EQ(status.hatch.x, 22000);
    EXPECT_DOUBLE_EQ(status.hatch.y, 21000);
    EXPECT_EQ(status.hatch.strokes, c.strokes);
    EXPECT_EQ(status.hatch.dots, c.dots);
  }
}

// The file as records: each from its group 0 to the next, with the section
// and table it stands in.
struct TRecord {
  std::string type, section, table;
  std::vector<std::pair<int, std::string>> groups;
  std::vector<std::string> All(int code) const {
    std::vector<std::string> out;
    for (const auto& [c, v] : groups)
      if (c == code) out.push_back(v);
    return out;
  }
  std::string First(int code) const {
    const std::vector<std::string> all = All(code);
    return all.empty() ? std::string() : all.front();
  }
};

std::vector<TRecord> Records(const TRecorder& r) {
  std::vector<TRecord> out;
  std::string section, table;
  for (const auto& [code, value] : r.groups) {
    if (code == 0) {
      if (value == "ENDSEC") section.clear();
      if (value == "ENDTAB") table.clear();
      out.push_back({value, section, table, {}});
      continue;
    }
    if (out.empty()) continue;
    TRecord& last = out.back();
    if (code == 2 && last.type == "SECTION") section = value;
    if (code == 2 && last.type == "TABLE") table = value;
    last.groups.emplace_back(code, value);
  }
  return out;
}

// "DXF R12" is a release 12 file throughout: its version, polylines with
// vertices and an end, and none of the groups, tables and sections that
// came with later releases.
TEST_F(DxxOutTest, R12IsARelease12FileThroughout) {
  const VectorsRef set = Fixture();
  const std::set<int> laterCodes = {5, 48, 100, 102, 290, 330, 340, 350, 360, 370, 390, 420};
  struct Case {
    uint32_t format;
    std::string version;
    bool later;  // whether groups of later releases belong in the file
  };
  for (const Case& c :
       {Case{kFormatDxfR12, "AC1009", false}, Case{kFormatDxf2000, "AC1015", true}}) {
    SCOPED_TRACE(c.version);
    const fs::path out = dir.Path() / "release.dxf";
    ASSERT_EQ(Export(set.get(), {c.format, true}, out).code, kDxxOk);
    const TRecorder r = Read(out);
    EXPECT_EQ(r.variables.at("$ACADVER"), c.version);
    // Groups 5 and 48 of a dimension style are release 12 ones.
    std::set<int> later;
    std::set<std::string> sections, tables, entities;
    for (const TRecord& rec : Records(r)) {
      for (const auto& [code, value] : rec.groups)
        if (laterCodes.count(code) && rec.type != "DIMSTYLE") later.insert(code);
      if (rec.type == "SECTION") sections.insert(rec.First(2));
      if (rec.type == "TABLE") tables.insert(rec.First(2));
      if (rec.section == "ENTITIES") entities.insert(rec.type);
    }
    if (c.later) {
      EXPECT_FALSE(later.empty());
      EXPECT_TRUE(entities.count("LWPOLYLINE"));
      EXPECT_TRUE(sections.count("OBJECTS"));
      continue;
    }
    EXPECT_EQ(later, std::set<int>{});
    EXPECT_EQ(sections, (std::set<std::string>{"HEADER", "TABLES", "BLOCKS", "ENTITIES"}));
    EXPECT_EQ(tables, (std::set<std::string>{"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS",
                                             "APPID", "DIMSTYLE"}));
    EXPECT_EQ(entities, (std::set<std::string>{"POINT", "LINE", "POLYLINE", "VERTEX", "SEQEND",
                                               "CIRCLE", "ARC", "TEXT", "SOLID"}));
    // Every polyline with its vertices and its end; the line types the table
    // announces are the ones it holds.
    std::vector<std::string> sequence;
    for (const TRecord& rec : Records(r))
      if (rec.type == "POLYLINE" || rec.type == "SEQEND" ||
          (rec.type == "VERTEX" && (sequence.empty() || sequence.back() != "VERTEX")))
        sequence.push_back(rec.type);
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {"POLYLINE", "VERTEX", "SEQEND"});
    EXPECT_EQ(sequence, expected);
    for (const TRecord& rec : Records(r)) {
      if (rec.type == "TABLE" && rec.First(2) == "LTYPE") {
        EXPECT_EQ(rec.First(70), "5");
      }
    }
  }
}

// A DXF 2000 file of world coordinates says they are metres; one of pixels
// and release 12, which has no units, say nothing.
TEST_F(DxxOutTest, Dxf2000UnitsAreMetresInWorldCoordinates) {
  const VectorsRef set = Fixture();
  struct Case {
    uint32_t format;
    bool geo;
    const char* units;  // null: no $INSUNITS
  } cases[] = {
      {kFormatDxf2000, true, "6"},
      {kFormatDxf2000, false, nullptr},
      {kFormatDxfR12, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + (c.geo ? " geo" : " plain"));
    const fs::path out = dir.Path() / "units.dxf";
    ASSERT_EQ(Export(set.get(), {c.format, c.geo}, out).code, kDxxOk);
    const TRecorder r = Read(out);
    const auto units = r.variables.find("$INSUNITS");
    if (c.units) {
      ASSERT_NE(units, r.variables.end());
      EXPECT_EQ(units->second, c.units);
    } else {
      EXPECT_EQ(units, r.variables.end());
    }
  }
}

// A vector's Z and elevation as a 3D reader takes them: the Z in every
// point, a flat polyline's or hatch's Z as its elevation, the vector's
// elevation as the thickness of every entity that has one. A vector on the
// ground without height writes neither group.
TEST_F(DxxOutTest, ZAndElevationReachEveryEntityThatHasThem) {
  const VectorsRef set = MakeSet();
  IVelumoVectorsImp* s = set.get();
  std::vector<Fondix::StdRef<IVelumoVector>> raised = {
      AddVtxVector(s, VVK_POINT, {{5, 5}}, 0),
      AddVtxVector(s, VVK_LINE, {{0, 0}, {10, 0}}, 0),
      AddVtxVector(s, VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}}, 0),
      AddVtxVector(s, VVK_POLYLINE, {{0, 0}, {5, 5}, {10, 0}}, 0),
      AddVtxVector(s, VVK_CIRCLE, {{20, 20}, {25, 20}}, 0),
      AddVtxVector(s, VVK_ARC3P, {{10, 0}, {0, 10}, {-10, 0}}, 0),
      AddVtxVector(s, VVK_TEXT, {{0, 50}, {10, 50}}, 0),
      AddVtxVector(s, VVK_COMPLEXPLINE, {{10, 0}, {0, 10}, {-10, 0}}, 0),
      AddVtxVector(s, VVK_HATCH, {}, 0)};
  raised[6]->SetText(u"Z");
  RecordOf(s, raised[7].get()).Vertices[1].KindWord = 1;
  {
    auto* hatch = dynamic_cast<IVelumoVectorHatch*>(raised[8].get());
    ASSERT_NE(hatch, nullptr);
    for (XY q : {XY{0, 0}, XY{40, 0}, XY{40, 40}}) {
      VelumoHatchPathVertex p{};
      p.Size = sizeof p;
      p.ImagePt = p.WorldPt = {q.x, q.y};
      p.ElementKind = kHatchPathPolygonal;
      hatch->AddPathVertex(&p, nullptr);
    }
  }
  for (auto& v : raised) {
    v->SetZ(3.5);
    v->SetElevation(1.25);
  }
  // On the ground, without height: the last entity of each version.
  AddVtxVector(s, VVK_LINE, {{0, 0}, {0, 10}}, 0);
  auto number = [](const std::string& text) { return text.empty() ? -1.0 : std::stod(text); };
  struct Case {
    uint32_t format;
    std::set<std::string> thick;     // types with group 39
    std::set<std::string> pointZ;    // types whose every 30 is the Z
    std::set<std::string> elevated;  // types with group 38
  };
  const Case cases[] = {
      {kFormatDxfR12,
       {"POINT", "LINE", "POLYLINE", "CIRCLE", "ARC", "TEXT"},
       {"POINT", "LINE", "POLYLINE", "VERTEX", "CIRCLE", "ARC", "TEXT", "SOLID"},
       {}},
      {kFormatDxf2000,
       {"POINT", "LINE", "LWPOLYLINE", "CIRCLE", "ARC", "TEXT"},
       {"POINT", "LINE", "CIRCLE", "ARC", "TEXT", "HATCH"},
       {"LWPOLYLINE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path out = dir.Path() / "heights.dxf";
    ASSERT_EQ(Export(set.get(), {c.format, false}, out).code, kDxxOk);
    std::vector<TRecord> entities;
    for (const TRecord& rec : Records(Read(out)))
      if (rec.section == "ENTITIES" && rec.type != "SEQEND" && rec.type != "IMAGE")
        entities.push_back(rec);
    ASSERT_FALSE(entities.empty());
    const TRecord ground = entities.back();
    entities.pop_back();
    EXPECT_EQ(ground.type, "LINE");
    EXPECT_TRUE(ground.All(38).empty());
    EXPECT_TRUE(ground.All(39).empty());
    std::set<std::string> types;
    for (const TRecord& rec : entities) {
      SCOPED_TRACE(rec.type);
      types.insert(rec.type);
      EXPECT_EQ(number(rec.First(39)), c.thick.count(rec.type) ? 1.25 : -1.0);
      EXPECT_EQ(number(rec.First(38)), c.elevated.count(rec.type) ? 3.5 : -1.0);
      if (c.pointZ.count(rec.type)) {
        EXPECT_FALSE(rec.All(30).empty());
        for (const std::string& z : rec.All(30)) EXPECT_EQ(number(z), 3.5);
      }
    }
    for (const auto* listed : {&c.thick, &c.pointZ, &c.elevated})
      for (const std::string& type : *listed) EXPECT_TRUE(types.count(type)) << type;
  }
}

// Vertices with Z values of their own that differ make a 3D polyline (flag
// 8) in both versions, every vertex (flag 32) at its own Z; an arc, alone or
// in a complex polyline, becomes points along it whose Z goes evenly with
// the angle from vertex to vertex; the vector's elevation is the polyline's
// thickness. Vertices of their own Z that share one value stay the flat
// figure with that elevation.
TEST_F(DxxOutTest, VerticesOfTheirOwnZMake3DPolylines) {
  struct XYZ {
    double x, y, z;
  };
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<XYZ> pts;
    int middle;  // a complex polyline's arc middle, -1 none
    bool closed;
  };
  const Case cases[] = {
      {"polyline", VVK_POLYLINE, {{0, 0, 1}, {10, 0, 2}, {10, 10, 4}}, -1, false},
      {"polygon", VVK_POLYGON, {{0, 0, 1}, {10, 0, 1}, {10, 10, 3}, {0, 10, 3}}, -1, true},
      // An arc about the origin, radius 10, Z = 10 x angle / pi, then a
      // straight segment.
      {"complex",
       VVK_COMPLEXPLINE,
       {{10, 0, 0}, {0, 10, 5}, {-10, 0, 10}, {-10, -20, 2}},
       1,
       false},
      {"arc", VVK_ARC3P, {{10, 0, 0}, {0, 10, 5}, {-10, 0, 10}}, 1, false},
  };
  const double kPi = std::numbers::pi;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorsRef set = MakeSet();
    auto v = AddVtxVector(set.get(), c.kind, {}, 0);
    ASSERT_EQ(v->SetFlag(VVF_OWNZ, 1), 0u);
    v->SetElevation(1.25);
    for (const XYZ& p : c.pts) {
      const VelumoVectorVertex vv = Vtx(p.x, p.y, p.z);
      ASSERT_EQ(v->AddVtx(&vv, nullptr), 0u);
    }
    if (c.kind == VVK_COMPLEXPLINE) RecordOf(set.get(), v.get()).Vertices[c.middle].KindWord = 1;
    for (uint32_t format : {kFormatDxfR12, kFormatDxf2000}) {
      SCOPED_TRACE(format);
      const fs::path out = dir.Path() / "own-z.dxf";
      ASSERT_EQ(Export(set.get(), {format, false}, out).code, kDxxOk);
      std::vector<TRecord> polylines, vertices;
      for (const TRecord& rec : Records(Read(out))) {
        if (rec.section != "ENTITIES" || rec.type == "IMAGE" || rec.type == "SEQEND") continue;
        EXPECT_TRUE(rec.type == "POLYLINE" || rec.type == "VERTEX") << rec.type;
        (rec.type == "POLYLINE" ? polylines : vertices).push_back(rec);
      }
      ASSERT_EQ(polylines.size(), 1u);
      const int flags = std::stoi(polylines[0].First(70));
      EXPECT_EQ(flags & 8, 8);
      EXPECT_EQ(flags & 1, c.closed ? 1 : 0);
      for (const std::string& z : polylines[0].All(30)) EXPECT_EQ(std::stod(z), 0.0);
      EXPECT_EQ(polylines[0].All(39), std::vector<std::string>{"1.25"});
      std::vector<XYZ> written;
      for (const TRecord& rec : vertices) {
        EXPECT_EQ(rec.First(70), "32");
        EXPECT_TRUE(rec.All(39).empty());
        written.push_back(
            {std::stod(rec.First(10)), std::stod(rec.First(20)), std::stod(rec.First(30))});
      }
      // Every vertex of the vector, in order, at its own Z.
      std::size_t at = 0;
      for (const XYZ& p : c.pts) {
        while (at < written.size() &&
               !(written[at].x == p.x && written[at].y == p.y && written[at].z == p.z))
          ++at;
        EXPECT_LT(at, written.size()) << p.x << " " << p.y << " " << p.z;
      }
      if (c.middle < 0) {
        EXPECT_EQ(written.size(), c.pts.size());
        continue;
      }
      // The arc's points lie on it, their Z following the angle.
      std::size_t onArc = 0;
      for (const XYZ& p : written) {
        if (p.y < 0) continue;
        ++onArc;
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 1e-9) << p.x << " " << p.y;
        EXPECT_NEAR(p.z, 10 * std::atan2(p.y, p.x) / kPi, 1e-9) << p.x << " " << p.y;
      }
      EXPECT_GT(onArc, 3u);
    }
  }
  // A spline: R12 flattens it into a 3D polyline whose Z run between its
  // vertices' Z; DXF 2000 keeps every control point's Z.
  {
    const VectorsRef set = MakeSet();
    auto v = AddVtxVector(set.get(), VVK_SPLINE, {}, 0);
    v->SetFlag(VVF_OWNZ, 1);
    const std::vector<double> zs = {1, 4, 2, 8};
    for (std::size_t i = 0; i < zs.size(); ++i) {
      const VelumoVectorVertex vv = Vtx(10.0 * i, i % 2 ? 10 : 0, zs[i]);
      v->AddVtx(&vv, nullptr);
    }
    const fs::path r12 = dir.Path() / "spline12.dxf", dxf2000 = dir.Path() / "spline2000.dxf";
    ASSERT_EQ(Export(set.get(), {kFormatDxfR12, false}, r12).code, kDxxOk);
    ASSERT_EQ(Export(set.get(), {kFormatDxf2000, false}, dxf2000).code, kDxxOk);
    std::set<double> flattened;
    for (const TRecord& rec : Records(Read(r12))) {
      if (rec.type == "POLYLINE") {
        EXPECT_EQ(std::stoi(rec.First(70)) & 8, 8);
      }
      if (rec.type != "VERTEX") continue;
      const double z = std::stod(rec.First(30));
      EXPECT_GE(z, 1.0);
      EXPECT_LE(z, 8.0);
      flattened.insert(z);
    }
    EXPECT_GT(flattened.size(), zs.size());
    std::vector<double> controls;
    for (const TRecord& rec : Records(Read(dxf2000)))
      if (rec.type == "SPLINE")
        for (const std::string& z : rec.All(30)) controls.push_back(std::stod(z));
    EXPECT_EQ(controls, zs);
  }
  // R12 draws no outline round a hatch, 3D or flat: where the drawing holds
  // one, it is the boundary's own vector.
  {
    const VectorsRef set = MakeSet();
    auto raw = AddVtxVector(set.get(), VVK_HATCH, {}, 0);
    raw->SetFlag(VVF_OWNZ, 1);
    auto* hatch = dynamic_cast<IVelumoVectorHatch*>(raw.get());
    ASSERT_NE(hatch, nullptr);
    const XYZ paths[2][4] = {{{0, 0, 1}, {40, 0, 2}, {40, 40, 3}, {0, 40, 4}},
                             {{10, 10, 7}, {20, 10, 7}, {20, 20, 7}, {10, 20, 7}}};
    for (uint32_t path = 0; path < 2; ++path)
      for (const XYZ& q : paths[path]) {
        VelumoHatchPathVertex p{};
        p.Size = sizeof p;
        p.ImagePt = p.WorldPt = {q.x, q.y};
        p.Z = q.z;
        p.PathIndex = path;
        p.ElementKind = kHatchPathPolygonal;
        ASSERT_EQ(hatch->AddPathVertex(&p, nullptr), 0u);
      }
    const fs::path out = dir.Path() / "hatch12.dxf";
    ASSERT_EQ(Export(set.get(), {kFormatDxfR12, false}, out).code, kDxxOk);
    std::vector<std::pair<int, std::vector<double>>> boundaries;  // flags, Z
    for (const TRecord& rec : Records(Read(out))) {
      if (rec.type == "POLYLINE") boundaries.push_back({std::stoi(rec.First(70)), {}});
      if (rec.type == "POLYLINE" || rec.type == "VERTEX")
        boundaries.back().second.push_back(std::stod(rec.First(30)));
    }
    EXPECT_TRUE(boundaries.empty());
  }
  // One Z of their own: the flat figure as ever, the Z its elevation.
  const VectorsRef set = MakeSet();
  for (uint32_t kind : {VVK_POLYLINE, VVK_COMPLEXPLINE}) {
    auto v = AddVtxVector(set.get(), kind, {}, 0);
    v->SetFlag(VVF_OWNZ, 1);
    for (XY q : {XY{10, 0}, XY{0, 10}, XY{-10, 0}}) {
      const VelumoVectorVertex vv = Vtx(q.x, q.y, 2.5);
      v->AddVtx(&vv, nullptr);
    }
    if (kind == VVK_COMPLEXPLINE) RecordOf(set.get(), v.get()).Vertices[1].KindWord = 1;
  }
  // The vector's Z for every vertex: R12's flattened spline stays flat.
  AddVtxVector(set.get(), VVK_SPLINE, {{0, 0}, {10, 10}, {20, 0}, {30, 10}}, 0)->SetZ(2.5);
  for (uint32_t format : {kFormatDxfR12, kFormatDxf2000}) {
    SCOPED_TRACE(format);
    const fs::path out = dir.Path() / "one-z.dxf";
    ASSERT_EQ(Export(set.get(), {format, false}, out).code, kDxxOk);
    std::vector<TRecord> polylines;
    std::size_t bulges = 0;
    for (const TRecord& rec : Records(Read(out))) {
      if (rec.section != "ENTITIES") continue;
      if (rec.type == "POLYLINE" || rec.type == "LWPOLYLINE") polylines.push_back(rec);
      bulges += rec.All(42).size();
      if (rec.type == "VERTEX") {
        EXPECT_EQ(rec.First(70), "");
      }
    }
    ASSERT_EQ(polylines.size(), format == kFormatDxfR12 ? 3u : 2u);
    for (const TRecord& rec : polylines) {
      EXPECT_EQ(rec.type, format == kFormatDxfR12 ? "POLYLINE" : "LWPOLYLINE");
      EXPECT_EQ(std::stoi(rec.First(70)) & 8, 0);
      EXPECT_EQ(std::stod(rec.First(format == kFormatDxfR12 ? 30 : 38)), 2.5);
    }
    EXPECT_EQ(bulges, 1u);
  }
}

// A vector's own line type reaches the file in both versions.
TEST_F(DxxOutTest, EntityLineTypesInBothVersions) {
  const VectorsRef set = MakeSet();
  const std::vector<std::u16string> styles = {u"BYBLOCK", u"dashed", u"BYLAYER", u"DOTTED",
                                              u"CONTINUOUS"};
  for (std::size_t i = 0; i < styles.size(); ++i) {
    auto v = AddVector(set.get(), i % 2 ? VVK_LINE : VVK_POLYLINE,
                       {{0, double(i)}, {10, double(i)}, {20, 5}});
    v->SetLineStyleName(styles[i].c_str());
  }
  for (uint32_t format : {kFormatDxfR12, kFormatDxf2000}) {
    SCOPED_TRACE(format);
    const DxxOutParms p = Request(set.get(), format, "types.dxf");
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    std::vector<std::string> types;
    for (const TRecord& rec : Records(Read(p.OutputFile)))
      if (rec.type == "LINE" || rec.type == "POLYLINE" || rec.type == "LWPOLYLINE") {
        const std::string type = rec.First(6);
        types.push_back(type.empty() ? "(by layer)" : type);
      }
    EXPECT_EQ(types,
              (std::vector<std::string>{"BYBLOCK", "DASHED", "BYLAYER", "DOTTED", "CONTINUOUS"}));
  }
}

// A text is shown without a line style: the style that was current when it
// was drawn does not reach the file, while a line keeps its own.
TEST_F(DxxOutTest, TextsCarryNoLineStyle) {
  const VectorsRef set = MakeSet();
  for (const char16_t* style : {u"DASH-DOT-DOT", u"DASHED", u"BYBLOCK"}) {
    auto text = AddVector(set.get(), VVK_TEXT, {{0, 50}, {10, 50}});
    text->SetText(u"Portale");
    text->SetLineStyleName(style);
  }
  AddVector(set.get(), VVK_LINE, {{0, 0}, {10, 0}})->SetLineStyleName(u"DASHED");
  for (uint32_t format : {kFormatDxfR12, kFormatDxf2000}) {
    SCOPED_TRACE(format);
    const DxxOutParms p = Request(set.get(), format, "texts.dxf");
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    std::vector<std::string> types;
    for (const TRecord& rec : Records(Read(p.OutputFile)))
      if (rec.type == "TEXT" || rec.type == "LINE") types.push_back(rec.type + " " + rec.First(6));
    EXPECT_EQ(types, (std::vector<std::string>{"TEXT CONTINUOUS", "TEXT CONTINUOUS",
                                               "TEXT CONTINUOUS", "LINE DASHED"}));
  }
}

// Black and white, of layers and of vectors, are colour 7 (black is the
// program's colour of layer 0); a colour near black keeps its own index.
TEST_F(DxxOutTest, BlackAndWhiteAreColourSeven) {
  const VectorsRef set = MakeSet();
  IVelumoLayers* layers = set->LayersImp();
  VelumoLayerSettings l0{};
  l0.Size = kLayerSettingsSize;
  ASSERT_EQ(layers->GetLayer(0, &l0), 0u);
  l0.Color = 0;
  ASSERT_EQ(layers->SetLayer(0, &l0), 0u);
  for (auto [name, color] : {std::pair{u"White", kWhite}, std::pair{u"Soot", 0x010101u}}) {
    VelumoLayerSettings s = Layer(name);
    s.Color = color;
    layers->AddLayer(&s, nullptr);
  }
  for (uint32_t color : {0u, kWhite, 0x010101u, kRed})
    AddVector(set.get(), VVK_LINE, {{0, 0}, {10, 0}})->SetColor(color);
  for (uint32_t format : {kFormatDxfR12, kFormatDxf2000}) {
    SCOPED_TRACE(format);
    const DxxOutParms p = Request(set.get(), format, "colours.dxf");
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    const TRecorder r = Read(p.OutputFile);
    EXPECT_EQ(r.layers, (std::map<std::string, std::string>{
                            {"0", "7 0"}, {"White", "7 0"}, {"Soot", "18 0"}}));
    std::vector<std::string> colors;
    for (const TRecord& rec : Records(r))
      if (rec.type == "LINE") colors.push_back(rec.First(62));
    EXPECT_EQ(colors, (std::vector<std::string>{"7", "7", "18", "1"}));
  }
}

// A layer that is not printable is not plotted; the others are.
TEST_F(DxxOutTest, LayerPlotFlagFollowsPrintable) {
  const VectorsRef set = MakeSet();
  IVelumoLayers* layers = set->LayersImp();
  for (auto [name, flags] : {std::pair{u"Notes", VLF_VISIBLE}, std::pair{u"Print", VLF_PRINTABLE},
                             std::pair{u"Sketch", 0u}}) {
    VelumoLayerSettings s = Layer(name, flags);
    layers->AddLayer(&s, nullptr);
  }
  const DxxOutParms p = Request(set.get(), kFormatDxf2000, "plot.dxf");
  ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
  const TRecorder r = Read(p.OutputFile);
  std::map<std::string, std::string> plot;
  for (const TRecord& rec : Records(r))
    if (rec.type == "LAYER") plot[rec.First(2)] = rec.First(290);
  EXPECT_EQ(plot, (std::map<std::string, std::string>{
                      {"0", "1"}, {"Notes", "0"}, {"Print", "1"}, {"Sketch", "0"}}));
  EXPECT_EQ(r.layers, (std::map<std::string, std::string>{
                          {"0", "7 0"}, {"Notes", "7 0"}, {"Print", "7 1"}, {"Sketch", "7 1"}}));
}

// Every object of the 2000 file names its owner, the dictionary that lists
// it (the root dictionary none), so that a strict reader has nothing to
// repair; handles are unique and every reference finds its record.
TEST_F(DxxOutTest, EveryObjectNamesItsOwner) {
  const VectorsRef set = Fixture();
  const fs::path out = dir.Path() / "owners.dxf";
  ASSERT_EQ(Export(set.get(), {kFormatDxf2000, true}, out).code, kDxxOk);
  const std::vector<TRecord> records = Records(Read(out));
  std::map<std::string, const TRecord*> byHandle;
  for (const TRecord& rec : records) {
    const std::string handle = rec.type == "DIMSTYLE" ? rec.First(105) : rec.First(5);
    if (!handle.empty()) {
      EXPECT_TRUE(byHandle.emplace(handle, &rec).second) << handle;
    }
  }
  int objects = 0;
  std::string imageDef, imageDictionary;
  for (const TRecord& rec : records) {
    if (rec.section != "OBJECTS" || rec.type == "SECTION") continue;
    ++objects;
    const std::string handle = rec.First(5), owner = rec.First(330);
    SCOPED_TRACE(rec.type + " " + handle);
    ASSERT_FALSE(owner.empty());
    if (rec.type == "IMAGEDEF") imageDef = handle;
    if (owner == "0") {
      EXPECT_EQ(objects, 1);  // the root dictionary, first of all
      const std::vector<std::string> names = rec.All(3), entries = rec.All(350);
      const auto at = std::find(names.begin(), names.end(), "ACAD_IMAGE_DICT");
      ASSERT_NE(at, names.end());
      imageDictionary = entries.at(at - names.begin());
      continue;
    }
    ASSERT_TRUE(byHandle.count(owner));
    const TRecord& dictionary = *byHandle.at(owner);
    std::vector<std::string> entries = dictionary.All(350);
    for (const std::string& e : dictionary.All(360)) entries.push_back(e);
    EXPECT_NE(std::find(entries.begin(), entries.end(), handle), entries.end());
  }
  EXPECT_GE(objects, 15);
  // The image's definition, in the image dictionary, is the one the image
  // entity names.
  ASSERT_FALSE(imageDef.empty());
  EXPECT_EQ(byHandle.at(imageDef)->First(330), imageDictionary);
  for (const TRecord& rec : records) {
    if (rec.type == "IMAGE") {
      EXPECT_EQ(rec.First(340), imageDef);
    }
    for (int code : {340, 350, 360})
      for (const std::string& ref : rec.All(code)) {
        EXPECT_TRUE(byHandle.count(ref)) << rec.type << " " << code << " " << ref;
      }
  }
}

// A text is written as tall as the image window shows it at zoom 1: its
// size by its unit and the raster's resolution, in pixels, and in world
// units through the pixel size.
TEST_F(DxxOutTest, TextHeightIsTheHeightTheWindowShows) {
  struct Case {
    unsigned unit;
    bool bit11;
    int32_t size;
    uint32_t dpi;
    double pixelSize;  // 0: plain drawing units
    double height;
  };
  const Case cases[] = {
      {2, false, 120, 96, 0.075, 1.2},  // 12 points, 16 pixels of 7.5 cm
      {2, false, 120, 96, 0, 16},      {2, false, 120, 300, 0, 50},
      {0, false, 50, 254, 0, 50},                                // 5 mm at 254 dpi
      {0, true, 50, 254, 2, 10},                                 // tenths of a drawing unit
      {2, true, 120, 96, 0, 12},       {1, false, 4, 96, 2, 8},  // drawing units
      {2, false, 720, 5, 0, 10},  // an unknown resolution counts as 10 dpi
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.size) + " at " +
                 std::to_string(c.dpi));
    const VectorsRef set = MakeSet();
    auto text = AddVector(set.get(), VVK_TEXT, {{0, 0}, {10, 0}});
    text->SetText(u"Sud");
    FontSettings font{};
    font.Size = sizeof font;
    font.Size1 = c.size;
    font.SetUnit(c.unit);
    font.SetBit11(c.bit11);
    text->SetFontSettings(&font);
    ASSERT_EQ(raster->SetResolutionY(c.dpi), 0);
    DxxOutParms p = Request(set.get(), kFormatDxf2000, "text.dxf");
    p.Raster = raster.get();
    if (c.pixelSize > 0) {
      p.GeoRef = geo.get();
      p.PixelSizeX = p.PixelSizeY = c.pixelSize;
    }
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    std::vector<std::string> heights;
    for (const TRecord& rec : Records(Read(p.OutputFile)))
      if (rec.type == "TEXT") heights.push_back(rec.First(40));
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_NEAR(std::stod(heights[0]), c.height, 1e-9);
  }
}

// A text whose two points coincide has no direction of its own: it runs
// along the image's x axis, as the window and the print show it, turned
// into world units with the georeference.
TEST_F(DxxOutTest, TextWithoutDirectionRunsAlongTheImageXAxis) {
  constexpr double kTurn = 0.5;  // radians
  auto coeffs = Pixara::IdentityRotoTransCoeffs();
  coeffs.Rotation = kTurn;
  coeffs.SpaceOrigin = {1000, 2000};
  ASSERT_EQ(geo->SetCoeffs(&coeffs), 0);
  const struct {
    const char* name;
    bool geo;
    std::initializer_list<XY> points;
    double degrees;
  } rows[] = {
      {"pixels, one spot", false, {{5, 5}, {5, 5}}, 0},
      {"pixels, one point", false, {{5, 5}}, 0},
      {"world, one spot", true, {{5, 5}, {5, 5}}, kTurn * 180 / std::numbers::pi},
      {"pixels, upwards", false, {{5, 5}, {5, 25}}, 90},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const VectorsRef set = MakeSet();
    auto text = AddVector(set.get(), VVK_TEXT, row.points);
    text->SetText(u"Nord");
    DxxOutParms p = Request(set.get(), kFormatDxf2000, "text.dxf");
    if (row.geo) {
      p.GeoRef = geo.get();
      p.PixelSizeX = p.PixelSizeY = 1.0;
    }
    ASSERT_EQ(PerformDxxOut(p).code, kDxxOk);
    std::vector<std::string> angles;
    for (const TRecord& rec : Records(Read(p.OutputFile)))
      if (rec.type == "TEXT") angles.push_back(rec.First(50));
    ASSERT_EQ(angles.size(), 1u);
    EXPECT_NEAR(angles[0].empty() ? 0.0 : std::stod(angles[0]), row.degrees, 1e-6);
  }
}

TEST(DxxNames, TextsAndNamesAsDxfWantsThem) {
  EXPECT_EQ(DxfText(u"Parete nord"), "Parete nord");
  EXPECT_EQ(DxfText(u"Perché\tno"), "Perch\\U+00E9 no");
  TDxfNames names;
  EXPECT_EQ(names.Take(u"Walls"), "Walls");
  EXPECT_EQ(names.Take(u"walls"), "walls_2");
  EXPECT_EQ(names.Take(u"a/b:c"), "a_b_c");
  EXPECT_EQ(names.Take(u""), "_");
  EXPECT_EQ(names.Take(u"Facciata\\più"), "Facciata_pi\\U+00F9");
  TColorIndexCache colors;
  EXPECT_EQ(colors.Index(kRed), 1);
  EXPECT_EQ(colors.Index(kBlue), 5);
  EXPECT_EQ(colors.Index(0), 7);
  EXPECT_EQ(colors.Index(kVectorColorByLayer), 256);
  EXPECT_EQ(colors.Index(kVectorColorByBlock), 0);
  EXPECT_EQ(DxfLineTypeName(u"dash-dot", false), "DASH-DOT");
  EXPECT_EQ(DxfLineTypeName(u"BYLAYER", false), "BYLAYER");
  EXPECT_EQ(DxfLineTypeName(u"BYLAYER", true), "CONTINUOUS");
  EXPECT_EQ(DxfLineTypeName(u"Zigzag", false), "CONTINUOUS");
}

TEST_F(DxxOutTest, RefusedFormatsAndArguments) {
  const VectorsRef set = Fixture();
  const fs::path out = dir.Path() / "x.dxf";
  for (uint32_t format : {0x101u, 0x201u, 0x300u, 0x401u, 0u})
    EXPECT_EQ(Export(set.get(), {format, false}, out).code, kDxxNotImplemented) << format;
  DxxOutParms p;
  p.OutputFile = out;
  EXPECT_EQ(PerformDxxOut(p).code, kDxxBadArg);
  EXPECT_FALSE(fs::exists(out));
}

// A folder that cannot hold a new file: a path under a regular file (the
// tests may run as root, for whom a read-only folder is writable).
TEST_F(DxxOutTest, UnwritableFolderLeavesNothingAndSaysWhy) {
  const VectorsRef set = Fixture();
  const fs::path plain = dir.Path() / "plain.txt";
  std::ofstream(plain) << "keep";
  const DxxOutStatus st = Export(set.get(), {kFormatDxf2000, false}, plain / "out.dxf");
  EXPECT_EQ(st.code, kDxxCreateFailed);
  EXPECT_EQ(st.error, ENOTDIR);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A new drawing has the mode the umask gives, a replaced one keeps its
// own; a name as long as the system allows is written.
TEST_F(DxxOutTest, TheModeIsTheUmasksOrTheReplacedFilesAndLongNamesAreWritten) {
  const VectorsRef set = Fixture();
  const mode_t old = ::umask(027);
  const fs::path out = dir.Path() / (std::string(251, 'd') + ".dxf");
  EXPECT_EQ(Export(set.get(), {kFormatDxf2000, false}, out).code, kDxxOk);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
  EXPECT_EQ(Export(set.get(), {kFormatDxf2000, false}, out).code, kDxxOk);
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ::umask(old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A full disk, played by a file size limit in a child process: the old
// target stays whole and no temporary file is left.
TEST_F(DxxOutTest, FullDiskKeepsTheOldFileAndLeavesNoPart) {
  const VectorsRef set = MakeSet();
  for (int i = 0; i < 2000; ++i)
    AddVector(set.get(), VVK_POLYGON, {{0, 0}, {10.5, 0}, {10, 10.25}, {0, 10}});
  const fs::path out = dir.Path() / "target.dxf";
  std::ofstream(out) << "old drawing";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    const DxxOutStatus st = Export(set.get(), {kFormatDxf2000, false}, out);
    _exit(st.code == kDxxWriteFailed && st.error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old drawing");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace K9R5
