#pragma once
// A synthetic façade photograph in the real program: written as a JPEG
// file, added to the project, and given the façade's control points.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/project_form.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {

// The façade's corners (bottom-left, bottom-right, top-right, top-left)
// and the outer corners of the first and last windows, in façade metres.
inline std::vector<Kartex::T_POINT2D> FacadeControlPoints(
    const VelumoTest::CSyntheticScene& scene) {
  std::vector<Kartex::T_POINT2D> out = scene.FacadeCorners();
  const auto& windows = scene.Windows();
  out.push_back(windows.front().corners[3]);
  out.push_back(windows.front().corners[0]);
  out.push_back(windows.back().corners[1]);
  out.push_back(windows.back().corners[2]);
  return out;
}

inline void WriteJpegPhoto(Imarex::IRasterImage* raster, const std::filesystem::path& file) {
  constexpr int kJpeg = 5;
  Imarex::IImageFileWriter* raw = nullptr;
  ASSERT_EQ(ImgIOExpert->CreateImageWriter(&raw), 0);
  const auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
  ASSERT_EQ(writer->Write(kJpeg, file.u16string().c_str(), raster), 0);
}

// The picture in the open project (a new one for the first), its id.
inline std::uint32_t AddPicture(TSession& s, const std::filesystem::path& file) {
  if (!s.Project().ProjectOpen()) return s.NewProjectWithImage(file);
  EXPECT_TRUE(s.Project().AddSourceImage(QString::fromStdString(file.string())));
  s.Settle();
  std::uint32_t count = 0, id = 0;
  VelumoLib::IVelumoProject* prj = s.Project().GetProject();
  EXPECT_EQ(prj->GetSourceImageCount(&count), 0u);
  EXPECT_EQ(prj->GetSourceImageID(count - 1, &id), 0u);
  return id;
}

// Control points at façade points, placed exactly where the photograph of
// `rows` rows shows them.
inline void AddFacadeControlPoints(VelumoLib::IVelumoSrcImage* image,
                                   const VelumoTest::CSyntheticScene& scene,
                                   const std::vector<Kartex::T_POINT2D>& points, double rows) {
  for (const Kartex::T_POINT2D& f : points) {
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    p.ID = VelumoLib::kNoID;
    p.Position = VelumoLib::RasterToDrawing(scene.FacadeToPixel(f), rows);
    p.X = f.x;
    p.Y = f.y;
    p.Weight = 1.0;
    image->NewGCPointCode(u"P", p.Code);
    std::uint32_t index = 0;
    ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
  }
}

}  // namespace velumo::harness
