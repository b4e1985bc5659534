#pragma once
// A project made through the project window with a photograph and a
// rectified image of 2000 x 500 pixels holding a line, a square, a circle
// and a text, for the export tests.
#include <cstdint>
#include <string>

#include "platform/fondix/std_ref.h"
#include "tests/velumo/harness/image_vectors.h"
#include "tests/velumo/harness/session.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {

struct TExportScene {
  std::uint32_t srcId = 0, cmpId = 0;
  Fondix::StdRef<VelumoLib::IVelumoCmpImage> image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
};

// A new vector whose world points are 5 x the image points + (1000, 2000).
inline Fondix::StdRef<VelumoLib::IVelumoVector> AddSceneVector(
    VelumoLib::IVelumoVectors* set, std::uint32_t kind,
    std::initializer_list<Kartex::T_POINT2D> pts, std::uint32_t subType = 0,
    std::uint32_t layer = 0) {
  const VelumoLib::VelumoVectorKind k{kind, subType};
  VelumoLib::IVelumoVector* raw = nullptr;
  EXPECT_EQ(set->NewVector(&k, &raw, nullptr, nullptr), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const Kartex::T_POINT2D& p : pts) {
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = p;
    vertex.WorldPt = {1000 + 5 * p.x, 2000 + 5 * p.y};
    v->AddVtx(&vertex, nullptr);
  }
  v->SetLayerIndex(layer);
  return v;
}

// A font of a height in a unit (0 tenths of a millimetre, 1 drawing units,
// 2 tenths of a point).
inline VelumoLib::FontSettings TextFont(std::int32_t height, unsigned unit) {
  VelumoLib::FontSettings font{};
  font.Size = sizeof font;
  font.Size1 = height;
  font.SetUnit(unit);
  return font;
}

inline void AddSceneText(VelumoLib::IVelumoVectors* set, Kartex::T_POINT2D p1, Kartex::T_POINT2D p2,
                         const char16_t* text, const VelumoLib::FontSettings& font) {
  auto v = AddSceneVector(set, VelumoLib::VVK_TEXT, {p1, p2});
  v->SetText(text);
  v->SetFontSettings(&font);
}

// An empty rectified image of the photograph added through the project
// window, whose bitmap is a 2000 x 500 grid written into the named file.
inline Fondix::StdRef<VelumoLib::IVelumoCmpImage> AddWideRectified(TSession& s, std::uint32_t srcId,
                                                                   const std::string& name,
                                                                   std::uint32_t* cmpId) {
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &srcRaw), 0u);
  const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
  std::u16string picture = s.WriteGridPicture({2000, 500, 50}, name).u16string();
  Fondix::StdRef<Imarex::IRasterImage> raster;
  EXPECT_EQ(s.Project().LoadImageFromFile(picture, &raster), 0u);
  EXPECT_EQ(s.Project().AddRectifiedImgToPrj(src.get(), raster.get(), cmpId), 0u);
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  EXPECT_EQ(src->GetComputedImageByID(*cmpId, &cmpRaw), 0u);
  return Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
}

// A photograph and an empty rectified image added through the project
// window.
inline TExportScene MakeEmptyExportScene(TSession& s) {
  TExportScene scene;
  scene.srcId = s.NewProjectWithImage(s.WriteGridPicture());
  scene.image = AddWideRectified(s, scene.srcId, "wide.png", &scene.cmpId);
  scene.vectors = VectorsOf(scene.image.get());
  return scene;
}

// The same with a line, a square, a circle and a text.
inline TExportScene MakeExportScene(TSession& s) {
  TExportScene scene = MakeEmptyExportScene(s);
  VelumoLib::IVelumoVectors* set = scene.vectors.get();
  AddSceneVector(set, VelumoLib::VVK_LINE, {{10, 20}, {110, 20}});
  AddSceneVector(set, VelumoLib::VVK_POLYGON, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  AddSceneVector(set, VelumoLib::VVK_CIRCLE, {{300, 200}, {350, 200}});
  AddSceneText(set, {10, 400}, {200, 400}, u"Facciata sud", TextFont(4, 1));
  return scene;
}

}  // namespace velumo::harness
