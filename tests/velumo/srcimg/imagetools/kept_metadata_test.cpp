// A turned or cropped photograph keeps its camera's metadata, brought up to
// date for the new frame, and the focal distances the program reads from
// it and from the image information stay those of the lens.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/imarex/codecs/codec.h"
#include "support/encoded_picture.h"
#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/srcimg/exif_focal.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumolib/rectification/photo_focal.h"

namespace velumo::harness::imagetools {
namespace {

constexpr double kMetresPerInch = 0.0254;
// A 600 x 400 camera picture through a 50 mm equivalent: 833 pixels, a
// 24 mm lens over a 17.3 mm wide sensor.
const double kLensPixels = 50 * std::hypot(600.0, 400.0) / 43.2666153;
constexpr double kLensMm = 24.0;
const double kSensorMm = kLensMm * 600 / kLensPixels;

// A grid picture of w x h pixels in the format at the resolution (0: none).
std::filesystem::path WritePicture(const std::filesystem::path& file, int format, uint32_t w,
                                   uint32_t h, double dpi) {
  const std::vector<uint8_t> bytes = velumo::testing::EncodedPicture(format, w, h, dpi);
  EXPECT_FALSE(bytes.empty());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file;
}

void Tag(const std::filesystem::path& file, const Exiv2::ExifData& exif) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->setExifData(exif);
  image->writeMetadata();
}

Exiv2::ExifData ReadExif(const std::filesystem::path& file) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  return image->exifData();
}

std::string Value(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string("-") : it->toString();
}

// The camera's EXIF data as cameras write them.
Exiv2::ExifData CameraExif(uint32_t w, uint32_t h) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Fotex";
  exif["Exif.Image.Model"] = "F-600";
  exif["Exif.Photo.DateTimeOriginal"] = "2026:05:04 10:11:12";
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(240, 10);
  exif["Exif.Photo.FocalPlaneXResolution"] =
      Exiv2::URational(int(std::lround(w / kSensorMm * 25.4 * 1000)), 1000);
  exif["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(2);
  exif["Exif.Photo.PixelXDimension"] = w;
  exif["Exif.Photo.PixelYDimension"] = h;
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  return exif;
}

class KeptMetadataTest : public SessionTest {
 protected:
  TSourceImageForm* Open(TSession& s, const std::filesystem::path& picture) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    EXPECT_NE(form, nullptr);
    return form;
  }
  // The focal distance the "EXIF data" option reads, in pixels of the
  // window's frame; 0 for none.
  static double ExifFocalPixels(TSourceImageForm& form, const std::filesystem::path& file) {
    const VelumoLib::TPhotoFrame frame = RasterFrame(form.Image());
    return ExifFocalDistance(file.u16string(), frame).distance * frame.dpiX / kMetresPerInch;
  }
  // The focal distance of the image information, in pixels of the frame.
  static double InfoFocalPixels(TSourceImageForm& form) {
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    form.SourceImage()->GetImageInfo(&info);
    return info.FocalDistance * RasterFrame(form.Image()).dpiX / kMetresPerInch;
  }
  static QSize Size(TSourceImageForm& form) {
    std::uint32_t w = 0, h = 0;
    form.Image()->GetSize(&w, &h);
    return QSize(int(w), int(h));
  }
  // A crop off the picture's blocks codes it again, which is said first.
  static void ExpectCodedAgain(TSession& s, const std::filesystem::path& picture) {
    s.ExpectBox(TMsgAnswer::kOk,
                FormatMsg(msg::m6360, Text(QString::fromStdString(picture.filename().string()))));
  }
};

// Turned clockwise and kept, then back and kept: the camera's data stay,
// the pixel counts follow, and the EXIF option still reads the lens.
TEST_F(KeptMetadataTest, ATurnedPhotographKeepsItsExif) {
  RunSession([this](TSession& s) {
    const auto picture =
        WritePicture(s.WorkFolder() / "facade.jpg", Imarex::kImgFormatJpeg, 600, 400, 72);
    Tag(picture, CameraExif(600, 400));
    TSourceImageForm* form = Open(s, picture);
    ASSERT_NE(form, nullptr);
    const double lens = kLensPixels;
    EXPECT_NEAR(ExifFocalPixels(*form, picture), lens, 0.01 * lens);
    const struct {
      std::uint16_t command;
      QSize size;
    } turns[] = {{kCmdRotate90CW, QSize(400, 600)}, {kCmdRotate90CCW, QSize(600, 400)}};
    for (const auto& t : turns) {
      SCOPED_TRACE(t.size.width());
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(t.command));
      ASSERT_EQ(Size(*form), t.size);
      const Exiv2::ExifData exif = ReadExif(picture);
      EXPECT_EQ(Value(exif, "Exif.Image.Make"), "Fotex");
      EXPECT_EQ(Value(exif, "Exif.Image.Model"), "F-600");
      EXPECT_EQ(Value(exif, "Exif.Photo.DateTimeOriginal"), "2026:05:04 10:11:12");
      EXPECT_EQ(Value(exif, "Exif.Photo.FocalLength"), "240/10");
      EXPECT_EQ(Value(exif, "Exif.GPSInfo.GPSLatitudeRef"), "N");
      EXPECT_EQ(Value(exif, "Exif.Photo.PixelXDimension"), std::to_string(t.size.width()));
      EXPECT_EQ(Value(exif, "Exif.Photo.PixelYDimension"), std::to_string(t.size.height()));
      EXPECT_NEAR(ExifFocalPixels(*form, picture), lens, 0.01 * lens);
      EXPECT_NEAR(InfoFocalPixels(*form), lens, 0.01 * lens);
    }
  });
}

// Cut to 300 x 300 and kept: the lens on the sensor gives the same pixels,
// and the 35 mm equivalent becomes the cropped frame's (50 mm on the whole
// frame, 85 mm on the square).
TEST_F(KeptMetadataTest, ACroppedPhotographsExifGivesItsFrameTheLens) {
  const struct {
    const char* name;
    bool sensor;
  } rows[] = {{"the lens on the sensor", true}, {"the 35 mm equivalent only", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RunSession([&](TSession& s) {
      const auto picture =
          WritePicture(s.WorkFolder() / "facade.jpg", Imarex::kImgFormatJpeg, 600, 400, 72);
      Exiv2::ExifData exif;
      if (r.sensor) exif = CameraExif(600, 400);
      exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(50);
      exif["Exif.Photo.PixelXDimension"] = uint32_t(600);
      exif["Exif.Photo.PixelYDimension"] = uint32_t(400);
      Tag(picture, exif);
      TSourceImageForm* form = Open(s, picture);
      ASSERT_NE(form, nullptr);
      const double lens = ExifFocalPixels(*form, picture);
      EXPECT_NEAR(lens, kLensPixels, 0.01 * kLensPixels);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
      ExpectCodedAgain(s, picture);
      ASSERT_EQ(CropImageToRect(*form, {150, 50, 450, 350}), TGeometryOutcome::kKept);
      ASSERT_EQ(Size(*form), QSize(300, 300));
      const Exiv2::ExifData kept = ReadExif(picture);
      EXPECT_EQ(Value(kept, "Exif.Photo.PixelXDimension"), "300");
      EXPECT_EQ(Value(kept, "Exif.Photo.FocalLengthIn35mmFilm"), "85");
      // The equivalent is written to the millimetre.
      EXPECT_NEAR(ExifFocalPixels(*form, picture), lens, 0.01 * lens);
      EXPECT_NEAR(InfoFocalPixels(*form), lens, 0.01 * lens);
    });
  }
}

// A lens given with its 35 mm equivalent but not its sensor, cut by a few
// pixels: the new frame's equivalent (50.5 mm) is written to the
// millimetre, yet the EXIF data still give the lens exactly, as the image
// information does; also for a photograph made smaller after the shot (the
// shot's 1200 x 800 pixels on the 600 x 400 file).
TEST_F(KeptMetadataTest, ACropKeepsTheFocalDistanceOfALensWithoutItsSensorExact) {
  const struct {
    const char* name;
    int lensTenthsMm;
    uint32_t shotWidth, shotHeight;
  } rows[] = {{"the shot's pixels", 240, 600, 400}, {"a copy made smaller", 350, 1200, 800}};
  for (const auto& r : rows) {
    Exiv2::ExifData exif;
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(r.lensTenthsMm, 10);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(50);
    exif["Exif.Photo.PixelXDimension"] = r.shotWidth;
    exif["Exif.Photo.PixelYDimension"] = r.shotHeight;
    SCOPED_TRACE(r.name);
    RunSession([&](TSession& s) {
      const auto picture =
          WritePicture(s.WorkFolder() / "facade.jpg", Imarex::kImgFormatJpeg, 600, 400, 72);
      Tag(picture, exif);
      TSourceImageForm* form = Open(s, picture);
      ASSERT_NE(form, nullptr);
      const double lens = ExifFocalPixels(*form, picture);
      EXPECT_NEAR(lens, kLensPixels, 1e-6 * kLensPixels);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
      ExpectCodedAgain(s, picture);
      ASSERT_EQ(CropImageToRect(*form, {3, 2, 597, 398}), TGeometryOutcome::kKept);
      ASSERT_EQ(Size(*form), QSize(594, 396));
      const Exiv2::ExifData kept = ReadExif(picture);
      EXPECT_EQ(Value(kept, "Exif.Photo.FocalLengthIn35mmFilm"), "51");
      EXPECT_NEAR(ExifFocalPixels(*form, picture), lens, 1e-6 * lens);
      EXPECT_NEAR(ExifFocalPixels(*form, picture), InfoFocalPixels(*form), 1e-6 * lens);
    });
  }
}

// A photograph without a resolution, its focal distance typed as a 50 mm
// equivalent: cut to 300 x 200, its lens still gives 833 pixels, a 100 mm
// equivalent on the cropped frame. Dropped, the typed value comes back.
TEST_F(KeptMetadataTest, TheTypedFocalDistanceFollowsTheCrop) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "dropped");
    RunSession([&](TSession& s) {
      const auto picture =
          WritePicture(s.WorkFolder() / "facade.png", Imarex::kImgFormatPng, 600, 400, 0);
      TSourceImageForm* form = Open(s, picture);
      ASSERT_NE(form, nullptr);
      VelumoLib::VelumoImageInfo info{};
      info.Size = sizeof info;
      ASSERT_EQ(form->SourceImage()->GetImageInfo(&info), 0u);
      info.FocalDistance = VelumoLib::FocalFromEquivalent(0.050, RasterFrame(form->Image()));
      ASSERT_EQ(form->SourceImage()->SetImageInfo(&info), 0u);
      const double lens = kLensPixels;
      EXPECT_NEAR(InfoFocalPixels(*form), lens, 0.5);
      s.ExpectBox(keep ? TMsgAnswer::kOk : TMsgAnswer::kCancel, GetMsg(msg::m6205));
      CropImageToRect(*form, {0, 0, 300, 200});
      EXPECT_NEAR(InfoFocalPixels(*form), lens, 0.5);
      ASSERT_EQ(form->SourceImage()->GetImageInfo(&info), 0u);
      EXPECT_NEAR(VelumoLib::EquivalentFocal(info.FocalDistance, RasterFrame(form->Image())),
                  keep ? 0.100 : 0.050, 0.0001);
      // A turn keeps the lens as it is.
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(kCmdRotate90CW));
      EXPECT_NEAR(InfoFocalPixels(*form), lens, 0.5);
    });
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools

#pragma GCC diagnostic pop
