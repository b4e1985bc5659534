// The project window's vector export (command 151) on the real program: the
// command follows the tree's selection, proposes the image's name, writes
// the DXF the user chose in pixels or, for a georeferenced rectified image,
// in world units, and says why when the file cannot be written.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "dravio/render/draw_target.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "platform/trattex/hatch_registry.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/export_scene.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/project/project_tree.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumo/rctfdimg/rctfd_vector_space.h"
#include "velumo/shell/main_form.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using Kartex::T_POINT2D;

constexpr std::uint16_t kExportVectorsCmd = 151;

struct TReadBack : DL_CreationAdapter {
  std::map<std::string, int> counts;
  std::vector<double> textHeights;
  std::vector<T_POINT2D> lineStarts;
  std::vector<DL_ArcData> arcs;
  std::map<std::string, std::string> variables;
  std::map<std::string, int> layerColors;
  std::vector<std::string> records;  // the type of every record, in order
  void processCodeValuePair(unsigned int code, const std::string& value) override {
    if (code == 0) records.push_back(value);
  }
  void setVariableString(const std::string& key, const std::string& value, int) override {
    variables[key] = value;
  }
  void addLayer(const DL_LayerData& d) override { layerColors[d.name] = attributes.getColor(); }
  void addLine(const DL_LineData& d) override {
    ++counts["LINE"];
    lineStarts.push_back({d.x1, d.y1});
  }
  void addPolyline(const DL_PolylineData&) override { ++counts["POLYLINE"]; }
  void addCircle(const DL_CircleData&) override { ++counts["CIRCLE"]; }
  void addArc(const DL_ArcData& d) override {
    ++counts["ARC"];
    arcs.push_back(d);
  }
  void addText(const DL_TextData& d) override {
    ++counts["TEXT"];
    textHeights.push_back(d.height);
  }
  void addImage(const DL_ImageData&) override { ++counts["IMAGE"]; }
};

TReadBack ReadDxf(const fs::path& file) {
  TReadBack r;
  DL_Dxf dxf;
  EXPECT_TRUE(dxf.in(file.string(), &r));
  return r;
}

// Installs a scripted export dialog for the test's lifetime.
struct TScriptedExportDialog {
  TVectorExportChoice answer;
  QStringList proposed;
  QStringList folders;
  TVectorExportDialog::THandler previous;
  TScriptedExportDialog() {
    previous = TVectorExportDialog::Install(
        [this](const QString&, const QString& name, const QString& folder) {
          proposed << name;
          folders << folder;
          return answer;
        });
  }
  ~TScriptedExportDialog() { TVectorExportDialog::Install(previous); }
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Select(TSession& s, TPrjItemKey key) {
  QTreeWidgetItem* node = FindTreeNodeByData(s.Project().Tree(), key);
  ASSERT_NE(node, nullptr);
  s.Project().Tree()->setCurrentItem(node);
}

// World = 5 x pixel + (1000, 2000): the image's 2000 pixels span 10,000
// world units.
Fondix::StdRef<Pixara::IGfxRotoTrans> FiveUnitsPerPixel() {
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  auto coeffs = Pixara::IdentityRotoTransCoeffs();
  coeffs.SpaceOrigin = {1000, 2000};
  coeffs.ScaleX = coeffs.ScaleY = 5.0;
  EXPECT_EQ(geo->SetCoeffs(&coeffs), 0);
  return geo;
}

class VectorExportTest : public SessionTest {};

TEST_F(VectorExportTest, CommandFollowsTheSelectionAndWritesPixels) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    TScriptedExportDialog dialog;
    const fs::path out = work.Path() / "facade.dxf";
    dialog.answer = {QString::fromStdString(out.string()), K9R5::kFormatDxfR12};

    // A photograph selected: nothing to export.
    Select(s, {scene.srcId, kNoImageId});
    EXPECT_FALSE(s.Command(kExportVectorsCmd));
    Select(s, {scene.srcId, scene.cmpId});
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    // The dialog proposes the image's name without folder and extension.
    char16_t name[260] = {};
    scene.image->GetFileName(name, nullptr);
    ASSERT_EQ(dialog.proposed.size(), 1);
    EXPECT_EQ(dialog.proposed.front(), fs::path(name).stem().string().c_str());
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();

    const TReadBack r = ReadDxf(out);
    const std::map<std::string, int> counts = {
        {"LINE", 1}, {"POLYLINE", 1}, {"CIRCLE", 1}, {"TEXT", 1}};
    EXPECT_EQ(r.counts, counts);
    ASSERT_EQ(r.lineStarts.size(), 1u);
    EXPECT_DOUBLE_EQ(r.lineStarts[0].x, 10);
    EXPECT_DOUBLE_EQ(r.lineStarts[0].y, 20);
    EXPECT_EQ(r.textHeights, std::vector<double>{4.0});

    // A cancelled dialog writes nothing.
    fs::remove(out);
    dialog.answer = {};
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    EXPECT_FALSE(fs::exists(out));
  });
}

// An export writes a file of its own and changes nothing in the project:
// closing asks nothing, and the work file stays as saved.
TEST_F(VectorExportTest, AnExportLeavesTheProjectUnchanged) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    ASSERT_FALSE(s.Project().Modified());
    const fs::path workFile = s.Project().FileName().toStdString();
    const std::string saved = Bytes(workFile);
    TScriptedExportDialog dialog;
    for (std::uint32_t format : {K9R5::kFormatDxfR12, K9R5::kFormatDxf2000}) {
      const fs::path out = work.Path() / ("facade-" + std::to_string(format) + ".dxf");
      dialog.answer = {QString::fromStdString(out.string()), format};
      Select(s, {scene.srcId, scene.cmpId});
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
      EXPECT_TRUE(fs::exists(out));
      EXPECT_FALSE(s.Project().Modified()) << "format " << format;
    }
    const qsizetype asked = s.ProjectMessages().size();
    ASSERT_TRUE(s.Project().DoCmd_Close());
    EXPECT_EQ(s.ProjectMessages().size(), asked) << s.ProjectMessages().join('\n').toStdString();
    EXPECT_TRUE(Bytes(workFile) == saved);
  });
}

// The export dialog starts in the project's folder, then where vectors
// were last exported.
TEST_F(VectorExportTest, TheDialogStartsInTheProjectFolderThenWhereVectorsWentLast) {
  RunSession([this](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    TScriptedExportDialog dialog;
    Select(s, {scene.srcId, scene.cmpId});
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    ASSERT_EQ(dialog.folders.size(), 1);
    EXPECT_EQ(dialog.folders.back(), QString::fromStdString(work.Path().string()));
    const fs::path drawings = work.Path() / "disegni";
    fs::create_directories(drawings);
    dialog.answer = {QString::fromStdString((drawings / "facade.dxf").string()),
                     K9R5::kFormatDxfR12};
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    EXPECT_TRUE(fs::exists(drawings / "facade.dxf"));
    dialog.answer = {};
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    ASSERT_EQ(dialog.folders.size(), 3);
    EXPECT_EQ(dialog.folders.back(), QString::fromStdString(drawings.string()));
  });
}

TEST_F(VectorExportTest, GeoreferencedImageIsWrittenInWorldUnits) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(scene.image.get());
    ASSERT_NE(rectified, nullptr);
    const auto geo = FiveUnitsPerPixel();
    ASSERT_EQ(rectified->SetRotoTrans(geo.get()), 0u);

    char16_t name[260] = {};
    scene.image->GetFileName(name, nullptr);
    const TVectorExportScale scale = VectorExportScale(rectified, name);
    EXPECT_DOUBLE_EQ(scale.pixelX, 5.0);
    EXPECT_DOUBLE_EQ(scale.pixelY, 5.0);
    EXPECT_NEAR(scale.scaleX, 5 * 72 / 25.4 * 1.3, 1e-9);
    EXPECT_NE(scale.geoRef.get(), nullptr);

    TScriptedExportDialog dialog;
    const fs::path out = work.Path() / "facade-world.dxf";
    dialog.answer = {QString::fromStdString(out.string()), K9R5::kFormatDxf2000};
    Select(s, {scene.srcId, scene.cmpId});
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
    const TReadBack r = ReadDxf(out);
    const std::map<std::string, int> counts = {
        {"LINE", 1}, {"POLYLINE", 1}, {"CIRCLE", 1}, {"TEXT", 1}, {"IMAGE", 1}};
    EXPECT_EQ(r.counts, counts);
    ASSERT_EQ(r.lineStarts.size(), 1u);
    EXPECT_DOUBLE_EQ(r.lineStarts[0].x, 1050);
    EXPECT_DOUBLE_EQ(r.lineStarts[0].y, 2100);
    // Text heights follow the pixel size.
    EXPECT_EQ(r.textHeights, std::vector<double>{20.0});
  });
}

// An arc from its first point through its second to its third, in world
// units: counter-clockwise from the start angle to the end angle it passes
// the second point and not the opposite side.
TEST_F(VectorExportTest, AnArcIsWrittenThroughItsMiddlePoint) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    // Image (300, 200), (400, 300), (500, 200): world centre (3000, 3000),
    // radius 500, the middle point straight above it.
    AddSceneVector(scene.vectors.get(), VelumoLib::VVK_ARC3P, {{300, 200}, {400, 300}, {500, 200}});
    const auto geo = FiveUnitsPerPixel();
    ASSERT_EQ(dynamic_cast<VelumoLib::IVelumoRectifiedImage&>(*scene.image).SetRotoTrans(geo.get()),
              0u);
    TScriptedExportDialog dialog;
    const fs::path out = work.Path() / "arc.dxf";
    dialog.answer = {QString::fromStdString(out.string()), K9R5::kFormatDxf2000};
    Select(s, {scene.srcId, scene.cmpId});
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    const TReadBack r = ReadDxf(out);
    ASSERT_EQ(r.arcs.size(), 1u);
    const DL_ArcData& arc = r.arcs[0];
    EXPECT_NEAR(arc.cx, 3000, 1e-9);
    EXPECT_NEAR(arc.cy, 3000, 1e-9);
    EXPECT_NEAR(arc.radius, 500, 1e-9);
    auto swept = [&](double degrees) {
      return std::fmod(degrees - arc.angle1 + 720, 360) <
             std::fmod(arc.angle2 - arc.angle1 + 720, 360);
    };
    EXPECT_TRUE(swept(90)) << arc.angle1 << " to " << arc.angle2;
    EXPECT_FALSE(swept(270)) << arc.angle1 << " to " << arc.angle2;
  });
}

// A georeferenced image exported in both versions: R12 is a release 12 file
// with polylines of vertices, layer 0 (black) is colour 7, and a text 12
// points tall is as tall as the image window shows it.
TEST_F(VectorExportTest, FilesKeepTheirVersionColoursAndTheWindowsTextHeight) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    const auto geo = FiveUnitsPerPixel();
    ASSERT_EQ(dynamic_cast<VelumoLib::IVelumoRectifiedImage&>(*scene.image).SetRotoTrans(geo.get()),
              0u);
    const T_POINT2D p1{400, 300}, p2{600, 300};
    const VelumoLib::FontSettings font = TextFont(120, 2);
    AddSceneText(scene.vectors.get(), p1, p2, u"Quota 12", font);

    // The window at zoom 1: the text's box, in pixels of the image.
    auto* form =
        dynamic_cast<TBaseImageForm*>(s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId));
    ASSERT_NE(form, nullptr);
    s.Settle();
    s.SetView(*form, 1.0, p1);
    s.Settle();
    T_POINT2D box[4]{};
    ASSERT_EQ(form->DrawTarget()->GetText2PBox(&p1, &p2, u"Quota 12", &font, box), 0);
    const double boxHeight = std::hypot(box[3].x - box[0].x, box[3].y - box[0].y);
    ASSERT_GT(boxHeight, 4.0);

    TScriptedExportDialog dialog;
    Select(s, {scene.srcId, scene.cmpId});
    for (auto [format, version] :
         {std::pair{K9R5::kFormatDxfR12, "AC1009"}, std::pair{K9R5::kFormatDxf2000, "AC1015"}}) {
      SCOPED_TRACE(version);
      const fs::path out = work.Path() / (std::string(version) + ".dxf");
      dialog.answer = {QString::fromStdString(out.string()), format};
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
      EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
      const TReadBack r = ReadDxf(out);
      EXPECT_EQ(r.variables.at("$ACADVER"), version);
      const auto has = [&](const char* type) {
        return std::find(r.records.begin(), r.records.end(), type) != r.records.end();
      };
      EXPECT_EQ(has("LWPOLYLINE"), format != K9R5::kFormatDxfR12);
      EXPECT_EQ(has("VERTEX") && has("SEQEND"), format == K9R5::kFormatDxfR12);
      EXPECT_EQ(r.layerColors.at("0"), 7);
      // The character height, in pixels of 5 world units, is about the
      // height of the box the window gives the text, from its descent to
      // its ascent (how near depends on the font).
      ASSERT_EQ(r.textHeights.size(), 2u);
      const double pixels = r.textHeights[1] / 5.0;
      EXPECT_GT(pixels, boxHeight * 0.6) << boxHeight;
      EXPECT_LT(pixels, boxHeight * 1.4) << boxHeight;
    }
  });
}

// The group codes and values of every record of a type, in file order,
// read as the text pairs the file holds.
std::vector<std::vector<std::pair<int, std::string>>> Records(const fs::path& file,
                                                              const std::string& type) {
  std::ifstream in(file);
  std::vector<std::vector<std::pair<int, std::string>>> out;
  bool inside = false;
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    const int gc = std::atoi(code.c_str());
    if (gc == 0) {
      inside = value == type;
      if (inside) out.emplace_back();
      continue;
    }
    if (inside) out.back().emplace_back(gc, value);
  }
  return out;
}

// A DIAGCROSS hatch (two lines in the pattern file) at twice its scale
// turned by 30 degrees on an image of 5 world units a pixel: DXF 2000
// carries every line of the pattern with its offsets and dashes as the
// hatch places them, and R12 expands both families of strokes.
TEST_F(VectorExportTest, HatchPatternsKeepEveryLineInBothVersions) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    const auto geo = FiveUnitsPerPixel();
    ASSERT_EQ(dynamic_cast<VelumoLib::IVelumoRectifiedImage&>(*scene.image).SetRotoTrans(geo.get()),
              0u);
    const auto vector = AddSceneVector(scene.vectors.get(), VelumoLib::VVK_HATCH, {});
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector.get());
    ASSERT_NE(hatch, nullptr);
    for (const T_POINT2D p : {T_POINT2D{0, 0}, {100, 0}, {100, 100}, {0, 100}}) {
      VelumoLib::VelumoHatchPathVertex v{};
      v.Size = sizeof v;
      v.ImagePt = p;
      v.WorldPt = {1000 + 5 * p.x, 2000 + 5 * p.y};
      v.ElementKind = VelumoLib::kHatchPathPolygonal;
      ASSERT_EQ(hatch->AddPathVertex(&v, nullptr), 0u);
    }
    constexpr double kAngle = 30.0, kScale = 2.0, kPixel = 5.0;
    ASSERT_EQ(hatch->SetHatchName(u"DIAGCROSS"), 0u);
    ASSERT_EQ(hatch->SetHatchAngle(kAngle * M_PI / 180), 0u);
    ASSERT_EQ(hatch->SetHatchScaleFactor(kScale), 0u);
    // The pattern as the program read it from its pattern file.
    ASSERT_NE(HatchRegistry, nullptr);
    std::uint32_t id = 0;
    ASSERT_EQ(HatchRegistry->FindPatternByName(u"DIAGCROSS", &id), 0);
    const Trattex::HatchPatternRecord* pattern = HatchRegistry->GetPatternInfo(id);
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->Lines.size(), 2u);

    TScriptedExportDialog dialog;
    Select(s, {scene.srcId, scene.cmpId});
    const fs::path dxf2000 = work.Path() / "hatch2000.dxf", r12 = work.Path() / "hatchR12.dxf";
    for (auto [file, format] :
         {std::pair{dxf2000, K9R5::kFormatDxf2000}, std::pair{r12, K9R5::kFormatDxfR12}}) {
      dialog.answer = {QString::fromStdString(file.string()), format};
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
      EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
    }

    // DXF 2000: the pattern data follows the boundary (after group 97).
    const auto hatches = Records(dxf2000, "HATCH");
    ASSERT_EQ(hatches.size(), 1u);
    const auto& groups = hatches[0];
    std::size_t at = 0;
    while (at < groups.size() && groups[at].first != 78) ++at;
    ASSERT_LT(at, groups.size());
    EXPECT_EQ(std::atoi(groups[at].second.c_str()), 2);
    const double size = kScale * kPixel, turn = kAngle * M_PI / 180;
    // The value of the next group, which must have the code.
    auto next = [&](int code) {
      ++at;
      const bool there = at < groups.size() && groups[at].first == code;
      EXPECT_TRUE(there) << "group " << code;
      return there ? std::strtod(groups[at].second.c_str(), nullptr) : std::nan("");
    };
    for (const Trattex::HatchPatternLine& l : pattern->Lines) {
      SCOPED_TRACE(l.angle);
      const double a = l.angle * M_PI / 180 + turn;
      EXPECT_NEAR(next(53), l.angle + kAngle, 1e-9);
      EXPECT_NEAR(next(43), (l.originX * std::cos(turn) - l.originY * std::sin(turn)) * size, 1e-9);
      EXPECT_NEAR(next(44), (l.originX * std::sin(turn) + l.originY * std::cos(turn)) * size, 1e-9);
      // The offset from one line to the next, turned with the line.
      EXPECT_NEAR(next(45), (l.deltaX * std::cos(a) - l.deltaY * std::sin(a)) * size, 1e-9);
      EXPECT_NEAR(next(46), (l.deltaX * std::sin(a) + l.deltaY * std::cos(a)) * size, 1e-9);
      EXPECT_EQ(next(79), double(l.dashes.size()));
      for (double d : l.dashes) EXPECT_NEAR(next(49), d * size, 1e-9);
    }
    // No further pattern line: the seed points follow.
    next(98);

    // R12: strokes along both lines of the pattern, turned by the hatch.
    std::set<long> directions;
    for (const auto& line : Records(r12, "LINE")) {
      std::map<int, double> g;
      for (const auto& [code, value] : line)
        if (code == 10 || code == 20 || code == 11 || code == 21)
          g[code] = std::strtod(value.c_str(), nullptr);
      const double deg = std::atan2(g[21] - g[20], g[11] - g[10]) * 180 / M_PI;
      directions.insert(std::lround(std::fmod(deg + 360, 180)));
    }
    std::set<long> expected;
    for (const Trattex::HatchPatternLine& l : pattern->Lines)
      expected.insert(std::lround(std::fmod(l.angle + kAngle + 360, 180)));
    EXPECT_EQ(directions, expected);
  });
}

// A polygon hatched with DASH at 30 degrees, scale 4, on an image of 5 cm
// a pixel whose georeference keeps, mirrors or turns the image: DXF 2000
// gives the pattern the scale 4 x 0.05 and dashes of 3.175 x 0.2 m, R12
// draws dashes of that length, and writes the boundary, which is a vector
// of its own, once.
TEST_F(VectorExportTest, AHatchKeepsItsScaleUnderEveryGeoreference) {
  const struct {
    const char* name;
    double degrees;
    bool mirrored;
  } cases[] = {{"plain", 0, false}, {"mirrored", 0, true}, {"turned by 30 degrees", 30, false}};
  constexpr double kPixel = 0.05, kScale = 4, kDash = 3.175;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      const TExportScene scene = MakeEmptyExportScene(s);
      auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
          static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
      auto coeffs = Pixara::IdentityRotoTransCoeffs();
      coeffs.SpaceOrigin = {1000, 2000};
      coeffs.Rotation = c.degrees * M_PI / 180;
      coeffs.ScaleX = kPixel;
      coeffs.ScaleY = c.mirrored ? -kPixel : kPixel;
      ASSERT_EQ(geo->SetCoeffs(&coeffs), 0);
      auto& image = dynamic_cast<VelumoLib::IVelumoRectifiedImage&>(*scene.image);
      ASSERT_EQ(image.SetRotoTrans(geo.get()), 0u);
      const VelumoLib::VelumoVectorKind polygonKind{VelumoLib::VVK_POLYGON, 0};
      VelumoLib::IVelumoVector* raw = nullptr;
      VelumoLib::VelumoVectorUniqueID polygonId = 0;
      ASSERT_EQ(scene.vectors->NewVector(&polygonKind, &raw, &polygonId, nullptr), 0u);
      const auto polygon = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      for (const T_POINT2D p : {T_POINT2D{100, 100}, {400, 100}, {400, 300}, {100, 300}}) {
        VelumoLib::VelumoVectorVertex v{};
        v.Size = sizeof v;
        v.ImagePt = p;
        ASSERT_EQ(geo->MapDrawingToSpace(&p, &v.WorldPt), 0);
        ASSERT_EQ(polygon->AddVtx(&v, nullptr), 0u);
      }
      const VelumoLib::VelumoVectorKind hatchKind{VelumoLib::VVK_HATCH, 0};
      ASSERT_EQ(scene.vectors->NewVector(&hatchKind, &raw, nullptr, nullptr), 0u);
      const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector.get());
      ASSERT_NE(hatch, nullptr);
      ASSERT_EQ(hatch->SetIsAssociative(1), 0u);
      ASSERT_EQ(hatch->AddPathVector(polygonId, 1, nullptr), 0u);
      ASSERT_EQ(hatch->SetHatchName(u"DASH"), 0u);
      ASSERT_EQ(hatch->SetHatchAngle(30 * M_PI / 180), 0u);
      ASSERT_EQ(hatch->SetHatchScaleFactor(kScale), 0u);

      TScriptedExportDialog dialog;
      Select(s, {scene.srcId, scene.cmpId});
      const fs::path dxf2000 = work.Path() / "dash2000.dxf", r12 = work.Path() / "dashR12.dxf";
      for (auto [file, format] :
           {std::pair{dxf2000, K9R5::kFormatDxf2000}, std::pair{r12, K9R5::kFormatDxfR12}}) {
        dialog.answer = {QString::fromStdString(file.string()), format};
        ASSERT_TRUE(s.Command(kExportVectorsCmd));
      }
      const auto hatches = Records(dxf2000, "HATCH");
      ASSERT_EQ(hatches.size(), 1u);
      std::map<int, std::vector<double>> groups;
      for (const auto& [code, value] : hatches[0])
        groups[code].push_back(std::strtod(value.c_str(), nullptr));
      ASSERT_EQ(groups[41].size(), 1u);
      EXPECT_NEAR(groups[41][0], kScale * kPixel, 1e-9) << "the pattern's scale";
      EXPECT_NEAR(groups[52][0], 30, 1e-9) << "the pattern's angle";
      ASSERT_EQ(groups[49].size(), 2u);
      EXPECT_NEAR(groups[49][0], kDash * kScale * kPixel, 1e-9);

      // R12: the strokes are the pattern's dashes, clipped at the boundary.
      double longest = 0;
      for (const auto& line : Records(r12, "LINE")) {
        std::map<int, double> g;
        for (const auto& [code, value] : line) g[code] = std::strtod(value.c_str(), nullptr);
        longest = std::max(longest, std::hypot(g[11] - g[10], g[21] - g[20]));
      }
      EXPECT_NEAR(longest, kDash * kScale * kPixel, 1e-6);
      EXPECT_EQ(Records(r12, "POLYLINE").size(), 1u) << "the boundary once";
    });
  }
}

TEST_F(VectorExportTest, AFileThatCannotBeWrittenIsReported) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    const fs::path plain = work.Path() / "notes.txt";
    std::ofstream(plain) << "notes";
    TScriptedExportDialog dialog;
    dialog.answer = {QString::fromStdString((plain / "facade.dxf").string()), K9R5::kFormatDxf2000};
    Select(s, {scene.srcId, scene.cmpId});
    // The session counts every project-window error as a failure: these
    // two are expected.
    ::testing::TestPartResultArray errors;
    auto command = [&] {
      const ::testing::ScopedFakeTestPartResultReporter catcher(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &errors);
      return s.Command(kExportVectorsCmd);
    };
    ASSERT_TRUE(command());
    ASSERT_EQ(s.ProjectMessages().size(), 1);
    const QString text = s.ProjectMessages().front();
    EXPECT_TRUE(text.contains("facade.dxf")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << text.toStdString();

    // DWG has no writer: refused and said so, nothing written.
    dialog.answer = {QString::fromStdString((work.Path() / "facade.dwg").string()), 0x401};
    ASSERT_TRUE(command());
    ASSERT_EQ(s.ProjectMessages().size(), 2);
    EXPECT_TRUE(s.ProjectMessages().back().contains("DXF 2000"));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(fs::exists(work.Path() / "facade.dwg"));
  });
}

// Paints of the main window's widgets and of progress bars while it
// lives; `onBar(bar)` at every paint of a bar.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* main) : main_(main) { qApp->installEventFilter(this); }
  ~TPaintWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (auto* bar = qobject_cast<QProgressDialog*>(object)) {
      ++barPaints;
      if (onBar) onBar(bar);
    } else if (auto* w = qobject_cast<QWidget*>(object); w && w->window() == main_) {
      ++mainPaints;
    }
    return false;
  }
  std::function<void(QProgressDialog*)> onBar;
  int barPaints = 0, mainPaints = 0;

 private:
  QWidget* main_;
};

// An export of many vectors shows its progress; the main window, due a
// paint where the file dialog closed, is painted before the work starts.
// Cancel leaves the file that was there as it was, says nothing and
// leaves nothing else in its folder; an export left alone writes it all.
TEST_F(VectorExportTest, ALongExportShowsItsProgressAndACancelKeepsTheFileThatWasThere) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    for (int i = 0; i < 3000; ++i) {
      const double x = 5 + i % 1900, y = 5 + (i / 1900) * 10;
      AddSceneVector(scene.vectors.get(), VelumoLib::VVK_LINE, {{x, y}, {x + 3, y + 2}});
    }
    const fs::path folder = work.Path() / "out";
    fs::create_directory(folder);
    const fs::path out = folder / "facade.dxf";
    std::ofstream(out) << "kept";
    Select(s, {scene.srcId, scene.cmpId});

    // The main window's paints at each look at the clock, a quarter of a
    // second apart, from the dialog's close on.
    TPaintWatch watch(&s.Main());
    std::vector<int> paintsAtLook;
    std::int64_t now = 0;
    const TClock::THandler previous = TClock::Install([&] {
      paintsAtLook.push_back(watch.mainPaints);
      return now += 250;
    });
    const TVectorExportDialog::THandler dialog = TVectorExportDialog::Install(
        [&](const QString&, const QString&, const QString&) -> TVectorExportChoice {
          s.Main().update();
          watch.mainPaints = 0;
          paintsAtLook.clear();
          return {QString::fromStdString(out.string()), K9R5::kFormatDxf2000};
        });
    int clicks = 0;
    watch.onBar = [&](QProgressDialog* bar) {
      if (auto* cancel = bar->findChild<QPushButton*>();
          cancel && cancel->isVisible() && clicks++ == 0)
        cancel->click();
    };
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    // The start, then the work's first look.
    ASSERT_GE(paintsAtLook.size(), 2u);
    EXPECT_GT(paintsAtLook[1], 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Bytes(out), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();

    watch.onBar = {};
    const int bars = watch.barPaints;
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    TClock::Install(previous);
    TVectorExportDialog::Install(dialog);
    EXPECT_GT(watch.barPaints, bars);
    const TReadBack r = ReadDxf(out);
    EXPECT_EQ(r.counts.at("LINE"), 3001);
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
  });
}

// The first value of a group in a record; NaN when it has none.
double GroupValue(const std::vector<std::pair<int, std::string>>& record, int code) {
  for (const auto& [gc, value] : record)
    if (gc == code) return std::stod(value);
  return std::nan("");
}

// A second rectified image of the photograph, 5 world units a pixel.
void AddGeoreferencedImage(TSession& s, std::uint32_t srcId,
                           Fondix::StdRef<VelumoLib::IVelumoCmpImage>* image, std::uint32_t* id) {
  *image = AddWideRectified(s, srcId, "other.png", id);
  ASSERT_TRUE(*image);
  const auto geo = FiveUnitsPerPixel();
  ASSERT_EQ(dynamic_cast<VelumoLib::IVelumoRectifiedImage&>(**image).SetRotoTrans(geo.get()), 0u);
}

// Vectors raised with IMPOSTAZ and QUOTA in one rectified image, copied and
// pasted into a georeferenced one, keep their Z and elevation there: as the
// Vectors tab reads them, in every vertex, and in the second image's DXF.
TEST_F(VectorExportTest, PastedVectorsKeepTheirZAndElevationIntoTheDxf) {
  RunSession([&](TSession& s) {
    const TExportScene from = MakeExportScene(s);
    Fondix::StdRef<VelumoLib::IVelumoCmpImage> to;
    std::uint32_t toId = 0;
    AddGeoreferencedImage(s, from.srcId, &to, &toId);
    ASSERT_NE(to.get(), nullptr);

    ASSERT_NE(s.Project().OpenCmpImageForm(from.srcId, from.cmpId), nullptr);
    s.Settle();
    for (const char* command : {"IMPOSTAZ", "QUOTA"}) {
      ASSERT_TRUE(s.Command(208));  // select all
      s.Type(command);
      s.Type(command == std::string("IMPOSTAZ") ? "3.5" : "1.25");
    }
    ASSERT_TRUE(s.Command(208));
    ASSERT_TRUE(s.Command(204));  // copy
    ASSERT_NE(s.Project().OpenCmpImageForm(from.srcId, toId), nullptr);
    s.Settle();
    ASSERT_TRUE(s.Command(205));  // paste

    const auto pasted = VectorsOf(to.get());
    ASSERT_TRUE(pasted);
    std::uint32_t count = 0;
    pasted->GetCount(&count);
    ASSERT_EQ(count, 4u);
    for (std::uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      VelumoLib::IVelumoVector* raw = nullptr;
      ASSERT_EQ(pasted->GetVectorByIndex(i, &raw), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      double z = 0, elevation = 0;
      v->GetZ(&z);
      v->GetElevation(&elevation);
      EXPECT_EQ(z, 3.5);
      EXPECT_EQ(elevation, 1.25);
      const auto vertices = VerticesOf(v.get());
      for (std::size_t k = 0; k < vertices.size(); ++k) EXPECT_EQ(double{vertices[k].Z}, 3.5) << k;
    }

    TScriptedExportDialog dialog;
    Select(s, {from.srcId, toId});
    struct Case {
      std::uint32_t format;
      const char* polyline;
      int elevationCode;  // where the polyline keeps its Z
    };
    for (const Case& c : {Case{K9R5::kFormatDxfR12, "POLYLINE", 30},
                          Case{K9R5::kFormatDxf2000, "LWPOLYLINE", 38}}) {
      SCOPED_TRACE(c.polyline);
      const fs::path out = work.Path() / (std::string(c.polyline) + ".dxf");
      dialog.answer = {QString::fromStdString(out.string()), c.format};
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
      for (const char* type : {"LINE", "CIRCLE", "TEXT", c.polyline}) {
        SCOPED_TRACE(type);
        const auto records = Records(out, type);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(GroupValue(records[0], 39), 1.25);
        EXPECT_EQ(GroupValue(records[0], type == std::string(c.polyline) ? c.elevationCode : 30),
                  3.5);
      }
      for (const auto& vertex : Records(out, "VERTEX")) EXPECT_EQ(GroupValue(vertex, 30), 3.5);
    }
  });
}

// A vector whose every vertex keeps its own Z; world points as the scene's.
// A vertex with a type is a complex polyline's.
struct TOwnZVertex {
  double x, y, z;
  std::uint8_t type = 0;
};
void AddOwnZVector(VelumoLib::IVelumoVectors* set, std::uint32_t kind,
                   std::initializer_list<TOwnZVertex> pts) {
  const auto v = AddSceneVector(set, kind, {});
  ASSERT_EQ(v->SetFlag(VelumoLib::VVF_OWNZ, 1), 0u);
  auto* complex = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(v.get());
  for (const TOwnZVertex& p : pts) {
    VelumoLib::VelumoComplexPlineVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = {p.x, p.y};
    vertex.WorldPt = {1000 + 5 * p.x, 2000 + 5 * p.y};
    vertex.Z = p.z;
    vertex.VertexType = p.type;
    if (complex) {
      ASSERT_EQ(complex->AddVtxEx(&vertex, nullptr), 0u);
    } else {
      VelumoLib::VelumoVectorVertex plain{sizeof plain, vertex.ImagePt, vertex.WorldPt, vertex.Z};
      ASSERT_EQ(v->AddVtx(&plain, nullptr), 0u);
    }
  }
}

// Survey lines whose vertices each keep their own Z (a 3D polyline, a
// complex polyline round an arch) go into the work file, come back when it
// is opened again, are copied from that rectified window and pasted into a
// georeferenced image; both images' DXF, in both versions, write them as 3D
// polylines with every vertex at its Z, and the square of one Z stays the
// flat polyline it was.
TEST_F(VectorExportTest, VerticesOfTheirOwnZReachTheDxfThroughTheWorkFileAndPaste) {
  std::uint32_t srcId = 0, cmpId = 0;
  const std::vector<double> polylineZ = {12.5, 13.0, 14.25, 11.75};
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    srcId = scene.srcId;
    cmpId = scene.cmpId;
    AddOwnZVector(scene.vectors.get(), VelumoLib::VVK_POLYLINE,
                  {{500, 100, 12.5}, {600, 100, 13.0}, {600, 200, 14.25}, {500, 300, 11.75}});
    AddOwnZVector(scene.vectors.get(), VelumoLib::VVK_COMPLEXPLINE,
                  {{700, 300, 2}, {800, 200, 6, 1}, {900, 300, 10}, {900, 400, 3}});
    ASSERT_TRUE(s.Project().DoCmd_Save());
  });
  const QString workFile = saveName;
  RunSession([&](TSession& s) {
    ASSERT_TRUE(s.Project().DoCmd_Open(workFile, -1));
    s.Settle();
    Fondix::StdRef<VelumoLib::IVelumoCmpImage> to;
    std::uint32_t toId = 0;
    AddGeoreferencedImage(s, srcId, &to, &toId);
    ASSERT_NE(to.get(), nullptr);

    ASSERT_NE(s.Project().OpenCmpImageForm(srcId, cmpId), nullptr);
    s.Settle();
    ASSERT_TRUE(s.Command(208));  // select all
    ASSERT_TRUE(s.Command(204));  // copy
    ASSERT_NE(s.Project().OpenCmpImageForm(srcId, toId), nullptr);
    s.Settle();
    ASSERT_TRUE(s.Command(205));  // paste

    TScriptedExportDialog dialog;
    for (const std::uint32_t image : {cmpId, toId}) {
      const bool world = image == toId;
      SCOPED_TRACE(world ? "pasted" : "opened again");
      // The window's own command exports its image.
      ASSERT_NE(s.Project().OpenCmpImageForm(srcId, image), nullptr);
      s.Settle();
      for (const std::uint32_t format : {K9R5::kFormatDxfR12, K9R5::kFormatDxf2000}) {
        const bool r12 = format == K9R5::kFormatDxfR12;
        SCOPED_TRACE(r12 ? "R12" : "2000");
        const fs::path out =
            work.Path() / (std::to_string(image) + "-" + std::to_string(format) + ".dxf");
        dialog.answer = {QString::fromStdString(out.string()), format};
        ASSERT_TRUE(s.Command(kExportVectorsCmd));
        EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
        EXPECT_EQ(ReadDxf(out).counts.at("POLYLINE"), 3);  // light ones too
        EXPECT_EQ(Records(out, "LWPOLYLINE").size(), r12 ? 0u : 1u);
        // The file's vertices, polyline by polyline, each (x, y, z).
        std::vector<int> flags;
        std::vector<std::vector<std::array<double, 3>>> polylines;
        {
          std::ifstream in(out);
          std::string type;
          for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
            const int gc = std::atoi(code.c_str());
            if (gc == 0) {
              type = value;
              if (type == "POLYLINE") polylines.emplace_back();
              if (type == "VERTEX" && !polylines.empty()) polylines.back().push_back({});
              continue;
            }
            if (type == "POLYLINE" && gc == 70) flags.push_back(std::atoi(value.c_str()));
            if (type == "VERTEX" && !polylines.empty() && (gc == 10 || gc == 20 || gc == 30))
              polylines.back().back()[gc / 10 - 1] = std::stod(value);
          }
        }
        ASSERT_EQ(flags.size(), r12 ? 3u : 2u);
        std::vector<std::vector<std::array<double, 3>>> raised;
        for (std::size_t i = 0; i < flags.size(); ++i)
          if (flags[i] & 8) raised.push_back(polylines[i]);
        ASSERT_EQ(raised.size(), 2u);
        // The 3D polyline: its four vertices at their Z, in pixels or in
        // world units.
        const std::array<double, 2> image[] = {{500, 100}, {600, 100}, {600, 200}, {500, 300}};
        ASSERT_EQ(raised[0].size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
          EXPECT_EQ(raised[0][k][0], world ? 1000 + 5 * image[k][0] : image[k][0]) << k;
          EXPECT_EQ(raised[0][k][1], world ? 2000 + 5 * image[k][1] : image[k][1]) << k;
          EXPECT_EQ(raised[0][k][2], polylineZ[k]) << k;
        }
        // The complex polyline: points along its arch from Z 2 through 6 to
        // 10, then straight down to Z 3.
        const auto& arch = raised[1];
        ASSERT_GT(arch.size(), 5u);
        EXPECT_EQ(arch.front()[2], 2.0);
        EXPECT_EQ(arch[arch.size() - 2][2], 10.0);
        EXPECT_EQ(arch.back()[2], 3.0);
        EXPECT_TRUE(std::any_of(arch.begin(), arch.end(), [](auto& p) { return p[2] == 6.0; }));
        for (std::size_t k = 1; k + 1 < arch.size(); ++k) EXPECT_GT(arch[k][2], arch[k - 1][2]);
      }
    }
  });
}

// Entities of a file by type, counted group by group.
std::map<std::string, std::size_t> EntityCounts(const fs::path& file) {
  std::map<std::string, std::size_t> counts;
  std::ifstream in(file);
  std::string code, value;
  bool entities = false;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (std::stoi(code) == 2 && value == "ENTITIES") entities = true;
    if (std::stoi(code) == 0 && entities) ++counts[value];
  }
  return counts;
}

// The masonry file's concrete, short dashes, on a wall of 4,000 pixels goes
// to R12 as its strokes, not a SOLID; on a wall of 40,000 it would be
// millions of strokes: the export is refused with its message, which names
// the hatch's layer and place and the limit in the language's figures, and
// the file of that name is left as it was. Dots are refused as dots.
TEST_F(VectorExportTest, ASparsePatternIsItsStrokesInR12OrRefused) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    const auto vector = AddSceneVector(scene.vectors.get(), VelumoLib::VVK_HATCH, {});
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector.get());
    ASSERT_NE(hatch, nullptr);
    ASSERT_EQ(hatch->SetHatchName(u"CONCRETE"), 0u);
    const auto layers = LayersOf(scene.image.get());
    VelumoLib::VelumoLayerSettings plaster{};
    plaster.Size = sizeof plaster;
    std::char_traits<char16_t>::copy(plaster.Name, u"Intonaco", 8);
    plaster.Flags = VelumoLib::VLF_VISIBLE | VelumoLib::VLF_PRINTABLE;
    std::uint32_t layer = 0;
    ASSERT_EQ(layers->AddLayer(&plaster, &layer), 0u);
    vector->SetLayerIndex(layer);
    const auto wall = [&](double side) {
      ASSERT_EQ(hatch->ClearPathsAndVertices(), 0u);
      for (const T_POINT2D p : {T_POINT2D{0, 0}, {side, 0}, {side, side}, {0, side}}) {
        VelumoLib::VelumoHatchPathVertex v{};
        v.Size = sizeof v;
        v.ImagePt = v.WorldPt = p;
        v.ElementKind = VelumoLib::kHatchPathPolygonal;
        ASSERT_EQ(hatch->AddPathVertex(&v, nullptr), 0u);
      }
    };
    TScriptedExportDialog dialog;
    Select(s, {scene.srcId, scene.cmpId});
    const fs::path file = work.Path() / "wall.dxf";
    dialog.answer = {QString::fromStdString(file.string()), K9R5::kFormatDxfR12};

    wall(4000);
    ASSERT_TRUE(s.Command(kExportVectorsCmd));
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
    const auto counts = EntityCounts(file);
    EXPECT_EQ(counts.count("SOLID"), 0u);
    EXPECT_GT(counts.count("LINE") ? counts.at("LINE") : 0u, 300000u);

    wall(40000);
    const std::string before = Bytes(file);
    const auto folder = [&] {
      std::set<fs::path> names;
      for (const auto& entry : fs::directory_iterator(work.Path())) names.insert(entry.path());
      return names;
    };
    const std::set<fs::path> there = folder();
    // The session counts every project-window error as a failure: this one
    // is expected.
    ::testing::TestPartResultArray errors;
    {
      const ::testing::ScopedFakeTestPartResultReporter catcher(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &errors);
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
    }
    EXPECT_EQ(errors.size(), 1);
    ASSERT_EQ(s.ProjectMessages().size(), 1);
    const QString separator = GetMsg(msg::m520);
    ASSERT_FALSE(separator.isEmpty());
    const auto figure = [&](const char* a, const char* b, const char* c = nullptr) {
      return QString(a) + separator + b + (c ? separator + c : QString());
    };
    const auto refusal = [&](const QString& marks) {
      return FormatMsg(msg::m4516, Text(u"Intonaco"), Text(figure("20", "000")),
                       Text(figure("20", "000")), Text(figure("1", "000", "000")), Text(marks));
    };
    EXPECT_TRUE(s.ProjectMessages().front().contains(refusal(GetMsg(msg::m4517))))
        << s.ProjectMessages().front().toStdString();
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(folder(), there) << "no part of the refused file is left";

    ASSERT_EQ(hatch->SetHatchName(u"DOTS"), 0u);
    ::testing::TestPartResultArray dotErrors;
    {
      const ::testing::ScopedFakeTestPartResultReporter catcher(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &dotErrors);
      ASSERT_TRUE(s.Command(kExportVectorsCmd));
    }
    EXPECT_EQ(dotErrors.size(), 1);
    ASSERT_EQ(s.ProjectMessages().size(), 2);
    EXPECT_TRUE(s.ProjectMessages().back().contains(refusal(GetMsg(msg::m4518))))
        << s.ProjectMessages().back().toStdString();
    EXPECT_EQ(Bytes(file), before);
  });
}

}  // namespace
}  // namespace velumo::harness
