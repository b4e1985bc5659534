// Portraits as cameras held on their side write them: the rows stored
// turned, the EXIF Orientation saying how to see them. The program reads
// them upright, the plumb lines marked on that picture rectify the façade
// upright, the EXIF sensor tags follow the turn, and a picture the program
// wrote back upright is not turned again. Work files of earlier versions,
// whose items lie on the rows as stored, keep reading them so.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "exif_photo.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_orient.h"
#include "platform/rasfil/img_io_expert.h"
#include "rectify_fixture.h"
#include "support/temp_folder.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/srcimg/exif_focal.h"

namespace velumo::testing {
namespace {

using Kartex::T_POINT2D;
namespace fs = std::filesystem;

// The stored rows of an upright picture that the orientation shows upright:
// the opposite quarter turn.
int StoringTurn(int orientation) {
  return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

// A JPEG of the picture's rows turned as the camera stores them, with the
// Orientation tag (none for 0) and the shot's sensor tags written by exiv2.
fs::path PortraitFile(const fs::path& folder, const char* name, Imarex::IRasterImage* upright,
                      int orientation) {
  Imarex::TRasterRows rows;
  EXPECT_EQ(upright->GetRows(&rows), 0);
  const bool swap = Imarex::OrientationSwapsSides(StoringTurn(orientation));
  Imarex::DecodedRaster stored;
  stored.width = swap ? rows.height : rows.width;
  stored.height = swap ? rows.width : rows.height;
  stored.bitsPerPixel = 24;
  stored.stride = stored.width * 3;
  stored.pixels.resize(stored.stride * stored.height);
  Imarex::OrientRows(rows.data, rows.stride, rows.width, rows.height, 24, StoringTurn(orientation),
                     stored.pixels.data(), stored.stride);
  std::vector<std::uint8_t> jpeg;
  EXPECT_EQ(Imarex::Encode(Imarex::kImgFormatJpeg, Imarex::ViewOf(stored), jpeg), 0);
  const fs::path file = folder / name;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  // A 36 mm wide sensor along the stored rows, 50 mm lens.
  Exiv2::ExifData exif =
      ShotExif(50.0, 36.0, std::uint32_t(stored.width), std::uint32_t(stored.height), 0);
  if (orientation > 0) exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->setExifData(exif);
  image->writeMetadata();
  return file;
}

// The file as the program's loader reads it for the image.
Fondix::StdRef<Imarex::IRasterImage> Load(const fs::path& file, VelumoLib::IVelumoImage* image) {
  auto expert = Fondix::StdRef<Imarex::IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
  Imarex::IImageFileReader* raw = nullptr;
  EXPECT_EQ(expert->CreateImageReader(&raw), 0);
  auto reader = Fondix::StdRef<Imarex::IImageFileReader>::Adopt(raw);
  auto raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  EXPECT_EQ(reader->ReadFromFile(file.u16string().c_str(), raster.get(), ReadUpright(image)), 0);
  return raster;
}

// Mean difference of the colour channels of two rasters of one size.
double MeanDifference(Imarex::IRasterImage* a, Imarex::IRasterImage* b) {
  std::uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
  a->GetSize(&w, &h);
  b->GetSize(&w2, &h2);
  if (w != w2 || h != h2) return 255.0;
  double sum = 0;
  for (std::uint32_t y = 0; y < h; y += 3)
    for (std::uint32_t x = 0; x < w; x += 3) {
      const std::uint32_t p = VelumoTest::PixelColor(a, x, y), q = VelumoTest::PixelColor(b, x, y);
      for (int c = 0; c < 24; c += 8) sum += std::abs(int(p >> c & 0xFF) - int(q >> c & 0xFF));
    }
  return sum / (3.0 * ((w + 2) / 3) * ((h + 2) / 3));
}

class PortraitPhotoTest : public RectifyIntoWindowTest {
 protected:
  void SetUp() override {
    RectifyIntoWindowTest::SetUp();
    // A tall façade, windows in a grid, each with a red pane at its top
    // left, photographed upright from the left and below.
    params.width = 420;
    params.height = 600;
    params.supersampling = 1;
    params.windowMarks = true;
    params.camera.dpi = 96;
    params.camera.focalDist = 0.3;
    params.camera.omega = 0.25;
    params.camera.phi = -0.5;
    params.camera.kappa = 0.03;
    params.distance = 20.0;
    params.facadeWidth = 40.0;
    params.facadeHeight = 60.0;
    params.windowColumns = 10;
    params.windowRows = 14;
    params.windowWidth = 2.0;
    params.windowHeight = 2.5;
  }

  VelumoTest::TSceneParams params;
  TempFolder folder{"portrait"};
};

TEST_F(PortraitPhotoTest, APortraitOnItsSideIsReadAndRectifiedUpright) {
  for (int orientation : {6, 8}) {
    SCOPED_TRACE(orientation);
    TSceneProject s(params);
    const fs::path file =
        PortraitFile(folder, orientation == 6 ? "p6.jpg" : "p8.jpg", s.raster.get(), orientation);
    s.image->SetFileName(file.u16string().c_str());
    // Read upright: the size and the pixels of the picture the camera saw.
    auto loaded = Load(file, s.image.get());
    std::uint32_t w = 0, h = 0;
    loaded->GetSize(&w, &h);
    ASSERT_EQ(w, params.width);
    ASSERT_EQ(h, params.height);
    EXPECT_LT(MeanDifference(loaded.get(), s.raster.get()), 4.0);
    // The EXIF sensor lies along the stored rows: its x is the picture's y.
    const TExifFocalDistance exif =
        ExifFocalDistance(file.u16string(), VelumoLib::PhotoFrameOf(w, h, 96, 96));
    EXPECT_EQ(exif.exif.fault, VelumoLib::TExifFocalFault::kNone);
    EXPECT_NEAR(exif.exif.pixels, 50.0 * params.height / 36.0, 1.0);

    // Two verticals and two horizontals marked on the upright picture,
    // straight on the façade.
    const struct {
      T_POINT2D a, b;
      bool vertical;
    } lines[] = {{{0.15, 0.2}, {0.15, 0.8}, true},
                 {{0.85, 0.8}, {0.85, 0.2}, true},
                 {{0.2, 0.15}, {0.8, 0.15}, false},
                 {{0.8, 0.85}, {0.2, 0.85}, false}};
    for (const auto& l : lines) {
      const auto [a, b] = StraightOnFacade(s.scene, l.a, l.b, l.vertical);
      s.AddPlumbLine(s.Model(a), s.Model(b), l.vertical ? 0.0 : std::numbers::pi / 2);
    }
    s.raster = loaded;
    TRectifyResult result;
    RectifyUpright(s, QStringLiteral("portrait_%1.png").arg(orientation), &result);
    if (HasFatalFailure()) return;
  }
}

TEST_F(PortraitPhotoTest, TheOrientationIsAppliedOnceAndOnlyWhereTheItemsLieUpright) {
  TSceneProject s(params);
  const fs::path file = PortraitFile(folder, "p6.jpg", s.raster.get(), 6);
  auto upright = Load(file, s.image.get());
  // Written back as the program writes a turned or cropped photograph:
  // upright rows, the tag at 1 or none at all.
  for (int tag : {1, 0}) {
    SCOPED_TRACE(tag);
    const fs::path again = PortraitFile(folder, "again.jpg", upright.get(), tag);
    auto read = Load(again, s.image.get());
    EXPECT_LT(MeanDifference(read.get(), s.raster.get()), 6.0) << "read as written, not turned";
  }
  // A work file of an earlier version: its items lie on the rows as stored.
  ASSERT_EQ(s.image->SetUpright(0), 0u);
  EXPECT_FALSE(ReadUpright(s.image.get()));
  auto stored = Load(file, s.image.get());
  std::uint32_t w = 0, h = 0;
  stored->GetSize(&w, &h);
  EXPECT_EQ(w, params.height);
  EXPECT_EQ(h, params.width);
  const TExifFocalDistance exif = ExifFocalDistance(
      file.u16string(), VelumoLib::PhotoFrameOf(w, h, 96, 96), ReadUpright(s.image.get()));
  EXPECT_EQ(exif.exif.fault, VelumoLib::TExifFocalFault::kNone);
}

}  // namespace
}  // namespace velumo::testing
