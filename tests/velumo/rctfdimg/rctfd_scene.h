#pragma once
// Scenes of the rectified window's session tests: a project with one
// photograph and a rectified image of it whose bitmap is a grid, vectors
// added to the image, and the window opened through the project window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans_imp.h"
#include "platform/rasfil/image_file_probe.h"
#include "tests/velumo/harness/hatch_dialog.h"
#include "tests/velumo/harness/image_vectors.h"
#include "tests/velumo/harness/session.h"
#include "velumo/imagewin/layers_dialog.h"
#include "velumo/rctfdimg/rctfd_status_readouts.h"
#include "velumo/rctfdimg/rctfd_vector_space.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using RctRef = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>;

inline constexpr int kRectW = 1000, kRectH = 700;

struct TScene {
  std::uint32_t srcId = 0;
  std::uint32_t cmpId = 0;
  SrcRef src;
  RctRef image;
};

inline SrcRef SourceOf(TSession& s, std::uint32_t id) {
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(id, &raw), 0u);
  return SrcRef::Adopt(raw);
}

// A rectified image of the photograph whose bitmap is a grid written by the
// test into the named file; answers the image and its id.
inline RctRef AddGridRectified(TSession& s, VelumoLib::IVelumoSrcImage* src,
                               const std::string& name, int pitch, std::uint32_t* cmpId) {
  const auto file = s.WriteGridPicture({kRectW, kRectH, pitch}, name);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  EXPECT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info), 0);
  EXPECT_EQ(src->AddComputedImage(VelumoLib::kCompKindRect, &info, cmpId), 0u);
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  EXPECT_EQ(src->GetComputedImageByID(*cmpId, &cmp), 0u);
  const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  RctRef image = RctRef::Share(dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp));
  EXPECT_NE(image.get(), nullptr);
  return image;
}

// A project with one photograph and a rectified image of it, whose bitmap
// is a grid written by the test (below the work folder, its folder there).
inline TScene MakeScene(TSession& s, const std::string& rectifiedFile = "grid_R.png") {
  TScene scene;
  scene.srcId = s.NewProjectWithImage(s.WriteGridPicture());
  scene.src = SourceOf(s, scene.srcId);
  scene.image = AddGridRectified(s, scene.src.get(), rectifiedFile, 50, &scene.cmpId);
  return scene;
}

// A visible, printable, deletable layer with a continuous line style.
inline void AddSceneLayer(VelumoLib::IVelumoRectifiedImage* image, const char16_t* name,
                          std::uint32_t colour) {
  const auto layers = LayersOf(image);
  ASSERT_TRUE(layers);
  VelumoLib::VelumoLayerSettings l{};
  l.Size = sizeof l;
  std::char_traits<char16_t>::copy(l.Name, name, std::char_traits<char16_t>::length(name));
  l.Flags = kLayerVisible | kLayerPrintable | kLayerDeletable;
  l.Color = colour;
  std::char_traits<char16_t>::copy(l.LineStyleName, u"CONTINUOUS", 11);
  ASSERT_EQ(layers->AddLayer(&l, nullptr), 0u);
}

// A vector of the image as the tests compare it: kind, drawing points
// and look.
struct TFigure {
  VelumoLib::VelumoVectorKind kind{};
  std::vector<Kartex::T_POINT2D> points;
  std::uint32_t color = 0;
  std::int32_t width = 0;
  double area = 0;
  // Space points, length and Z, as the Vectors tab shows them.
  std::vector<Kartex::T_POINT2D> world;
  double length = 0, z = 0, elevation = 0;
};

// The image's vectors in the set's order.
inline std::vector<TFigure> Figures(VelumoLib::IVelumoRectifiedImage* image) {
  const auto set = VectorsOf(image);
  std::uint32_t n = 0;
  set->GetCount(&n);
  std::vector<TFigure> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::IVelumoVector* raw = nullptr;
    set->GetVectorByIndex(i, &raw);
    const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    TFigure f;
    v->GetKind(&f.kind);
    v->GetColor(&f.color);
    v->GetLineWidth(&f.width);
    v->GetArea(&f.area);
    v->GetLength(&f.length);
    v->GetZ(&f.z);
    v->GetElevation(&f.elevation);
    for (const VelumoLib::VelumoVectorVertex& vx : VerticesOf(v.get())) {
      f.points.push_back(vx.ImagePt);
      f.world.push_back(vx.WorldPt);
    }
    out.push_back(f);
  }
  return out;
}

// A vertex of the image's first vector: its drawing and world points.
inline VelumoLib::VelumoVectorVertex FirstVectorVertex(VelumoLib::IVelumoRectifiedImage* image,
                                                       std::uint32_t vertex) {
  const auto set = VectorsOf(image);
  VelumoLib::IVelumoVector* raw = nullptr;
  EXPECT_EQ(set->GetVectorByIndex(0, &raw), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  VelumoLib::VelumoVectorVertex out{};
  out.Size = sizeof out;
  if (v) {
    EXPECT_EQ(v->GetVtx(vertex, &out), 0u);
  }
  return out;
}

// The vertices' world points are the image points, or where `georef` puts
// them.
inline void AddVector(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t kind,
                      std::initializer_list<Kartex::T_POINT2D> points,
                      Pixara::IGfxRotoTrans* georef = nullptr) {
  const auto set = VectorsOf(image);
  ASSERT_TRUE(set);
  const VelumoLib::VelumoVectorKind k{kind, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  ASSERT_EQ(set->NewVector(&k, &raw, &unique, &runtime), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const Kartex::T_POINT2D& p : points) {
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = vertex.WorldPt = p;
    if (georef) {
      ASSERT_EQ(georef->MapDrawingToSpace(&p, &vertex.WorldPt), 0);
    }
    ASSERT_EQ(v->AddVtx(&vertex, nullptr), 0u);
  }
}

inline void AddLineVector(VelumoLib::IVelumoRectifiedImage* image, Kartex::T_POINT2D a,
                          Kartex::T_POINT2D b, Pixara::IGfxRotoTrans* georef = nullptr) {
  AddVector(image, VelumoLib::VVK_LINE, {a, b}, georef);
}

// An associative hatch following the vector of unique id `boundary`, filled
// with the pattern (SOLID when none).
inline void AddFollowingHatch(VelumoLib::IVelumoVectors* set,
                              VelumoLib::VelumoVectorUniqueID boundary,
                              const char16_t* pattern = nullptr) {
  const VelumoLib::VelumoVectorKind k{VelumoLib::VVK_HATCH, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  ASSERT_EQ(set->NewVector(&k, &raw, nullptr, nullptr), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
  ASSERT_NE(hatch, nullptr);
  ASSERT_EQ(hatch->SetIsAssociative(1), 0u);
  if (pattern) {
    ASSERT_EQ(hatch->SetHatchName(pattern), 0u);
  }
  ASSERT_EQ(hatch->AddPathVector(boundary, 1, nullptr), 0u);
}

// A user's mix of `count` vectors over the image, in order: at every
// `hatchEvery`th place a square polygon and an associative hatch bounded by
// it, elsewhere lines, 5-vertex polylines and texts in turn; with
// `mostlyTexts` texts in place of the polylines; `patterned` hatches fill
// with SOLID and LINES45 in turn.
inline void AddVectorMix(VelumoLib::IVelumoRectifiedImage* image, int count,
                         bool mostlyTexts = false, int hatchEvery = 100, bool patterned = false) {
  const auto set = VectorsOf(image);
  ASSERT_TRUE(set);
  VelumoLib::VelumoVectorUniqueID square = 0;
  const auto last = [&set] {
    std::uint32_t n = 0;
    set->GetCount(&n);
    return n - 1;
  };
  for (int i = 0; i < count; ++i) {
    const double x = 5 + (i % 950), y = 5 + (i / 950) % 650;
    if (i % hatchEvery == 1) {
      AddFollowingHatch(set.get(), square,
                        patterned ? (i / hatchEvery % 2 ? u"LINES45" : u"SOLID") : nullptr);
      continue;
    }
    if (i % hatchEvery == 0) {
      AddVector(image, VelumoLib::VVK_POLYGON,
                {{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y + 20}});
      set->UniqueIDByIndex(last(), &square);
    } else if (i % 3 == 0) {
      AddLineVector(image, {x, y}, {x + 3, y + 2});
    } else if (i % 3 == 1 && !mostlyTexts) {
      AddVector(image, VelumoLib::VVK_POLYLINE,
                {{x, y}, {x + 4, y + 1}, {x + 6, y + 4}, {x + 3, y + 7}, {x + 1, y + 5}});
    } else {
      AddVector(image, VelumoLib::VVK_TEXT, {{x, y}, {x + 30, y}});
      VelumoLib::IVelumoVector* raw = nullptr;
      ASSERT_EQ(set->GetVectorByIndex(last(), &raw), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      ASSERT_EQ(v->SetText(u"Finestra"), 0u);
    }
  }
}

// The map scales the window's status row shows under a georeference: of
// the screen's and the image's resolutions.
inline TMapScale WindowMapScale(TRectifiedImageForm& form, Pixara::IGfxRotoTrans* rotoTrans) {
  std::uint32_t resX = 0, resY = 0;
  form.Image()->GetResolutionX(&resX);
  form.Image()->GetResolutionY(&resY);
  return ComputeMapScale(rotoTrans, form.logicalDpiX(), form.logicalDpiY(), resX, resY);
}

inline TRectifiedImageForm* Open(TSession& s, const TScene& scene) {
  auto* form =
      dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId));
  EXPECT_NE(form, nullptr);
  s.Settle();
  return form;
}

// The scene's window, georeferenced with space = drawing, its view
// centred on `centre` at `scale`.
inline TRectifiedImageForm* OpenWithPlainGeoreference(TSession& s, const TScene& scene,
                                                      double scale, Kartex::T_POINT2D centre) {
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
  EXPECT_EQ(scene.image->SetRotoTrans(rt.get()), 0u);
  TRectifiedImageForm* form = Open(s, scene);
  if (form) s.SetView(*form, scale, centre);
  return form;
}

// A rectangle typed between two corners, its edge clicked and the
// selection hatched with the pattern, angle and scale.
inline void HatchedRectangle(TSession& s, const char* corner, const char* opposite,
                             Kartex::T_POINT2D edge, const QString& pattern, const QString& angle,
                             const QString& scale) {
  s.Type("RETTANGOLO");
  s.Type(corner);
  s.Type(opposite);
  s.Key(Qt::Key_Escape);
  s.Click(edge);
  AnswerHatchDialog(s, pattern, angle, scale);
  ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
  s.Settle();
}

// Only the entities of the drawing type selected, as a click would leave
// them; the selection before is dropped.
inline void SelectOnlyEntitiesOfType(TSession& s, TRectifiedImageForm* form, unsigned short type) {
  s.Command(rctcmd::kEditUnselectAll);  // refused with nothing selected
  form->Drawing()->SelectAll(
      [](Dravio::ICADEntity* e, void* user) {
        unsigned short t = 0;
        return e->GetIntfID(&t) == 0 && t == *static_cast<unsigned short*>(user) ? 1 : 0;
      },
      &type);
  form->HandleSelectionChange();
  form->InvalidateCommands(false);
}

// The project saved, closed and opened again from its file; the scene's
// references go first, with the project that held them.
inline void SaveCloseAndReopen(TSession& s, TScene& scene) {
  ASSERT_TRUE(s.Project().DoCmd_Save());
  const QString file = QString::fromStdString((s.WorkFolder() / "facciata.vwk").string());
  scene.image.reset();
  scene.src.reset();
  ASSERT_TRUE(s.Project().DoCmd_Close());
  s.Settle();
  ASSERT_TRUE(s.Project().DoCmd_Open(file, -1));
}

}  // namespace velumo::harness
