// Points typed as x,y,z in a georeferenced rectified window: every drawing
// tool gives each vertex the Z typed with it (the others the window's
// default Z), and a grip moved to a typed x,y,z takes that Z; the Z stay
// through Undo and Redo, the work file and the DXF.
#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/velumo/cmdline/cmd_line_text.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using Kartex::T_POINT2D;

constexpr double kMetresPerPixel = 0.02;
constexpr T_POINT2D kWorldAtOrigin{1000, 2002};
constexpr std::uint16_t kExportVectors = 151;

// The Z of every vertex of vector i, as the model reports them.
std::vector<double> VertexZ(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t i = 0) {
  std::vector<double> out;
  const auto set = VectorsOf(image);
  VelumoLib::IVelumoVector* raw = nullptr;
  if (set->GetVectorByIndex(i, &raw) != 0 || !raw) return out;
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const VelumoLib::VelumoVectorVertex& vx : VerticesOf(v.get())) out.push_back(double{vx.Z});
  return out;
}

std::uint32_t VectorCount(VelumoLib::IVelumoRectifiedImage* image) {
  std::uint32_t n = 0;
  VectorsOf(image)->GetCount(&n);
  return n;
}

// The (x, y, z) of every VERTEX record of a DXF file, in order.
std::vector<std::array<double, 3>> DxfVertices(const fs::path& file) {
  std::vector<std::array<double, 3>> out;
  std::ifstream in(file);
  std::string type;
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
    const int gc = std::atoi(code.c_str());
    if (gc == 0) {
      type = value;
      if (type == "VERTEX") out.push_back({});
      continue;
    }
    if (type == "VERTEX" && (gc == 10 || gc == 20 || gc == 30))
      out.back()[gc / 10 - 1] = std::stod(value);
  }
  return out;
}

class RctfdTypedZTest : public SessionTest {
 protected:
  // The rectified window, 2 cm a pixel, its drawing origin at (1000, 2002).
  TRectifiedImageForm* OpenScene(TSession& s) {
    scene = MakeScene(s);
    const auto geo = ScaledGeoref({0, 0}, kWorldAtOrigin, kMetresPerPixel, kMetresPerPixel);
    EXPECT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 1.0, {425, 525});
    return form;
  }
  static T_POINT2D DrawingOf(T_POINT2D world) {
    return {(world.x - kWorldAtOrigin.x) / kMetresPerPixel,
            (world.y - kWorldAtOrigin.y) / kMetresPerPixel};
  }
  TScene scene;
};

TEST_F(RctfdTypedZTest, EveryDrawingToolGivesAVertexTheZTypedWithIt) {
  const struct {
    const char* name;
    std::vector<const char*> typed;  // after the command, Enter included
    std::vector<double> z;
  } rows[] = {
      {"PLINEA", {"1005,2010,1", "1012,2010,2", "1012,2015,3.5", ""}, {1, 2, 3.5}},
      {"LINEA", {"1005,2010,1", "1012,2010,2"}, {1, 2}},
      {"POLIGONO", {"1005,2010,1", "1012,2010,2", "1012,2015,3.5", ""}, {1, 2, 3.5}},
      {"SPLINE", {"1005,2010,1", "1008,2012,2", "1012,2010,3", ""}, {1, 2, 3}},
      {"ARCO3P", {"1005,2010,1", "1008,2013,2", "1011,2010,3"}, {1, 2, 3}},
      {"PUNTO", {"1005,2010,4.25"}, {4.25}},
      // The points typed without a Z take the window's default Z, 0.
      {"PLINEA", {"1005,2010", "1012,2010,2", "1012,2015", ""}, {0, 2, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.typed.front());
    RunSession([&](TSession& s) {
      ASSERT_NE(OpenScene(s), nullptr);
      s.Type(row.name);
      for (const char* line : row.typed) s.Type(line);
      ASSERT_EQ(VectorCount(scene.image.get()), 1u);
      EXPECT_EQ(VertexZ(scene.image.get()), row.z);
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      EXPECT_EQ(VectorCount(scene.image.get()), 0u);
      ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
      ASSERT_EQ(VectorCount(scene.image.get()), 1u);
      EXPECT_EQ(VertexZ(scene.image.get()), row.z) << "after Undo and Redo";
    });
  }
}

// Without a typed Z nothing changes: every vertex has the window's
// default Z, which stands for them all.
TEST_F(RctfdTypedZTest, PointsWithoutZKeepTheDefaultZ) {
  RunSession([&](TSession& s) {
    ASSERT_NE(OpenScene(s), nullptr);
    s.Type("ZPREDEFINITA");
    s.Type("2.5");
    for (const char* line : {"PLINEA", "1005,2010", "1012,2010", "1012,2015", ""}) s.Type(line);
    EXPECT_EQ(VertexZ(scene.image.get()), (std::vector<double>{2.5, 2.5, 2.5}));
    const auto set = VectorsOf(scene.image.get());
    VelumoLib::IVelumoVector* raw = nullptr;
    ASSERT_EQ(set->GetVectorByIndex(0, &raw), 0u);
    const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    EXPECT_NE(v->CheckFlag(VelumoLib::VVF_OWNZ), 0u);
  });
}

// The polyline of the typed Z, a grip moved to a typed x,y,7: the vertex
// takes Z 7, the others keep theirs; Undo gives back the Z it had, Redo 7
// again; the work file holds them and the DXF writes a 3D polyline.
TEST_F(RctfdTypedZTest, GripMovedToATypedZTakesItThroughUndoTheWorkFileAndDxf) {
  QString workFile;
  std::uint32_t srcId = 0, cmpId = 0;
  const std::vector<double> moved{1, 2, 7};
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    srcId = scene.srcId;
    cmpId = scene.cmpId;
    for (const char* line : {"PLINEA", "1005,2010,1", "1012,2010,2", "1012,2015,3.5", ""})
      s.Type(line);
    ASSERT_EQ(VertexZ(scene.image.get()), (std::vector<double>{1, 2, 3.5}));
    // The drawing tool ended; the polyline selected by a click on its first
    // edge, then its last vertex's grip clicked.
    s.Key(Qt::Key_Escape);
    s.Settle();
    s.Click(DrawingOf({1008, 2010}));
    s.Settle();
    s.Move(DrawingOf({1012, 2015}));
    s.Settle();
    s.Click(DrawingOf({1012, 2015}));
    s.Settle();
    ASSERT_TRUE(form->IsActiveTool(u"_handlemover")) << s.WindowSnapshot();
    s.Type("1013,2016,7");
    s.Settle();
    EXPECT_EQ(VertexZ(scene.image.get()), moved);
    const Kartex::T_POINT2D world = FirstVectorVertex(scene.image.get(), 2).WorldPt;
    EXPECT_NEAR(world.x, 1013, 1e-9);
    EXPECT_NEAR(world.y, 2016, 1e-9);
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    EXPECT_EQ(VertexZ(scene.image.get()), (std::vector<double>{1, 2, 3.5})) << "after Undo";
    ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(VertexZ(scene.image.get()), moved) << "after Redo";
    ASSERT_TRUE(s.Project().DoCmd_Save());
    workFile = saveName;
  });
  RunSession([&](TSession& s) {
    ASSERT_TRUE(s.Project().DoCmd_Open(workFile, -1));
    s.Settle();
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(srcId, cmpId));
    ASSERT_NE(form, nullptr);
    s.Settle();
    EXPECT_EQ(VertexZ(form->RectifiedImage()), moved) << "from the work file";
    const fs::path out = work.Path() / "typed_z.dxf";
    const TVectorExportDialog::THandler previous =
        TVectorExportDialog::Install([&](const QString&, const QString&, const QString&) {
          return TVectorExportChoice{QString::fromStdString(out.string()), K9R5::kFormatDxf2000};
        });
    ASSERT_TRUE(s.Command(kExportVectors));
    TVectorExportDialog::Install(previous);
    const std::vector<std::array<double, 3>> vertices = DxfVertices(out);
    ASSERT_EQ(vertices.size(), 3u);
    const std::array<double, 3> want[] = {{1005, 2010, 1}, {1012, 2010, 2}, {1013, 2016, 7}};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(vertices[i][k], want[i][k], 1e-9) << i;
  });
}

}  // namespace
}  // namespace velumo::harness
