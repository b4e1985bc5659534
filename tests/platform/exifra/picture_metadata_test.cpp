#include "platform/exifra/picture_metadata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/imarex/codecs/codec.h"
#include "support/encoded_picture.h"

using namespace Exifra;

namespace {

std::vector<uint8_t> Encoded(int format, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = velumo::testing::EncodedPicture(format, w, h);
  EXPECT_FALSE(out.empty());
  return out;
}

// An ICC profile header of the colour space, as long as it says.
std::vector<uint8_t> Profile(const char space[5]) {
  std::vector<uint8_t> icc(132, 0);
  icc[3] = 132;
  std::memcpy(icc.data() + 12, "mntr", 4);
  std::memcpy(icc.data() + 16, space, 4);
  std::memcpy(icc.data() + 36, "acsp", 4);
  return icc;
}

class PictureMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("picture_metadata_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A 60 x 40 camera picture in the format, with EXIF data as cameras
  // write them (a preview too), XMP, IPTC, a comment and a profile.
  std::filesystem::path Photo(int format, const char* name, uint16_t orientation,
                              const char space[5] = "RGB ") {
    const auto path = dir_ / name;
    const std::vector<uint8_t> bytes = Encoded(format, 60, 40);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Image.Orientation"] = orientation;
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(96, 1);
    exif["Exif.Photo.DateTimeOriginal"] = "2026:05:04 10:11:12";
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    exif["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(6000, 1);
    exif["Exif.Photo.FocalPlaneYResolution"] = Exiv2::URational(5000, 1);
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(2);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(50);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(60);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(40);
    exif["Exif.Photo.SubjectArea"] = "30 20";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    if (format == Imarex::kImgFormatJpeg) {
      const std::vector<uint8_t> preview = Encoded(Imarex::kImgFormatJpeg, 6, 4);
      Exiv2::ExifThumb(exif).setJpegThumbnail(preview.data(), long(preview.size()));
    }
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    xmp["Xmp.dc.subject"] = "facade";
    xmp["Xmp.exif.PixelXDimension"] = "60";
    image->setXmpData(xmp);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.City"] = "Ferrara";
    image->setIptcData(iptc);
    if (image->checkMode(Exiv2::mdComment) & Exiv2::amWrite) image->setComment("north front");
    const std::vector<uint8_t> icc = Profile(space);
    Exiv2::DataBuf buf(icc.data(), long(icc.size()));
    image->setIccProfile(buf, false);
    image->writeMetadata();
    return path;
  }

  std::filesystem::path dir_;
};

struct TRead {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  std::string comment;
  std::vector<uint8_t> icc;
};

TRead ReadBack(const std::vector<uint8_t>& bytes) {
  auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
  image->readMetadata();
  TRead r{image->exifData(), image->xmpData(), image->iptcData(), image->comment(), {}};
  if (image->iccProfileDefined())
    r.icc.assign(image->iccProfile()->pData_,
                 image->iccProfile()->pData_ + image->iccProfile()->size_);
  return r;
}

std::string Tag(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string("-") : it->toString();
}
std::string Tag(const Exiv2::XmpData& xmp, const char* key) {
  auto it = xmp.findKey(Exiv2::XmpKey(key));
  return it == xmp.end() ? std::string("-") : it->toString();
}

// A turn and a crop of camera pictures in the three formats that take
// metadata: everything of the user's kept, what describes the pixels
// brought up to date, the pixels still read.
TEST_F(PictureMetadataTest, ATurnOrCropKeepsTheMetadataUpToDate) {
  const struct {
    const char* name;
    int format;
    uint16_t orientation;
    uint32_t width, height;  // the new pixels, upright
    const char* planeX;      // the focal plane resolution across after
    const char* resolutionX;
    const char* equivalent;
  } rows[] = {
      // Turned a quarter: across and along exchange, the frame's diagonal stays.
      {"jpeg turned", Imarex::kImgFormatJpeg, 1, 40, 60, "5000/1", "96/1", "50"},
      // 6000 x 4000 cut to 3000 x 3000 (here a tenth): 50 mm becomes 85 mm.
      {"jpeg cropped", Imarex::kImgFormatJpeg, 1, 30, 30, "6000/1", "72/1", "85"},
      // Stored on its side and shown upright: the upright pixels written
      // are turned against the stored ones; turned back, they are not.
      {"jpeg portrait cropped", Imarex::kImgFormatJpeg, 6, 40, 50, "5000/1", "96/1", "56"},
      {"jpeg portrait turned", Imarex::kImgFormatJpeg, 6, 60, 40, "6000/1", "72/1", "50"},
      {"png turned", Imarex::kImgFormatPng, 1, 40, 60, "5000/1", "96/1", "50"},
      {"tiff cropped", Imarex::kImgFormatTiff, 1, 30, 30, "6000/1", "72/1", "85"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto old = Photo(r.format, "old", r.orientation);
    const auto metadata = ReadPictureMetadata(old);
    ASSERT_NE(metadata, nullptr);
    std::vector<uint8_t> bytes = Encoded(r.format, r.width, r.height);
    ASSERT_EQ(PutPictureMetadata(*metadata, {r.width, r.height}, &bytes), kMetadataPut);
    // The new pixels are what the file holds.
    Imarex::DecodedRaster decoded;
    ASSERT_EQ(Imarex::Decode(r.format, bytes, decoded), 0);
    EXPECT_EQ(decoded.width, r.width);
    EXPECT_EQ(decoded.height, r.height);
    const TRead got = ReadBack(bytes);
    EXPECT_EQ(Tag(got.exif, "Exif.Image.Make"), "Fotex");
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.DateTimeOriginal"), "2026:05:04 10:11:12");
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.FocalLength"), "35/1");
    EXPECT_EQ(Tag(got.exif, "Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_EQ(Tag(got.exif, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.PixelXDimension"), std::to_string(r.width));
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.PixelYDimension"), std::to_string(r.height));
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.FocalPlaneXResolution"), r.planeX);
    EXPECT_EQ(Tag(got.exif, "Exif.Image.XResolution"), r.resolutionX);
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.FocalLengthIn35mmFilm"), r.equivalent);
    // What shows the old pixels is gone.
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.SubjectArea"), "-");
    EXPECT_EQ(Exiv2::ExifThumbC(got.exif).copy().size_, 0);
    EXPECT_EQ(Tag(got.xmp, "Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(Tag(got.xmp, "Xmp.exif.PixelXDimension"), std::to_string(r.width));
    EXPECT_EQ(Tag(got.xmp, "Xmp.dc.subject"), "facade");
    if (r.format != Imarex::kImgFormatTiff) {
      auto city = got.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.City"));
      ASSERT_NE(city, got.iptc.end());
      EXPECT_EQ(city->toString(), "Ferrara");
    }
    if (r.format == Imarex::kImgFormatJpeg) {
      EXPECT_EQ(got.comment, "north front");
    }
    EXPECT_EQ(got.icc, Profile("RGB "));
    std::filesystem::remove(old);
  }
}

// A copy made smaller after the shot, or cut elsewhere: the focal plane
// resolution becomes the smaller pixels', and counts that no longer held
// for the old file stay the shot's, so that they still tell the cut.
TEST_F(PictureMetadataTest, TheShotsPixelCountsOfACopyAreCarriedToItsCrop) {
  const struct {
    const char* name;
    const char* countX;  // the old file's shot
    uint32_t shotX, shotY;
    const char* pixelX;  // after a crop to 30 x 30
    double planeX;
  } rows[] = {
      {"halved", "Exif.Photo.PixelXDimension", 120, 80, "30", 3000},
      {"halved, the main directory's count", "Exif.Image.ImageWidth", 120, 80, "30", 3000},
      {"halved, its width only", "Exif.Photo.PixelXDimension", 120, 0, "30", 3000},
      {"cut elsewhere", "Exif.Photo.PixelXDimension", 120, 30, "120", 6000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto old = Photo(Imarex::kImgFormatJpeg, "copy.jpg", 1);
    {
      auto image = Exiv2::ImageFactory::open(old.string());
      image->readMetadata();
      Exiv2::ExifData& exif = image->exifData();
      exif.erase(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")));
      exif.erase(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")));
      exif[r.countX] = r.shotX;
      const bool photo = std::string(r.countX).find("Photo") != std::string::npos;
      if (r.shotY) exif[photo ? "Exif.Photo.PixelYDimension" : "Exif.Image.ImageLength"] = r.shotY;
      image->writeMetadata();
    }
    const auto metadata = ReadPictureMetadata(old);
    ASSERT_NE(metadata, nullptr);
    std::vector<uint8_t> bytes = Encoded(Imarex::kImgFormatJpeg, 30, 30);
    ASSERT_EQ(PutPictureMetadata(*metadata, {30, 30}, &bytes), kMetadataPut);
    const TRead got = ReadBack(bytes);
    EXPECT_EQ(Tag(got.exif, "Exif.Photo.PixelXDimension"), r.pixelX);
    auto plane = got.exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalPlaneXResolution"));
    ASSERT_NE(plane, got.exif.end());
    EXPECT_NEAR(plane->toFloat(), r.planeX, 0.01);
    std::filesystem::remove(old);
  }
}

// A profile of another colour space than the pixels the program writes
// would misname them; a format without metadata takes none.
TEST_F(PictureMetadataTest, ProfilesOfOtherPixelsAndFormatsWithoutMetadataAreLeftOut) {
  const auto cmyk = ReadPictureMetadata(Photo(Imarex::kImgFormatJpeg, "cmyk", 1, "CMYK"));
  ASSERT_NE(cmyk, nullptr);
  std::vector<uint8_t> bytes = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  ASSERT_EQ(PutPictureMetadata(*cmyk, {60, 40}, &bytes), kMetadataPut);
  const TRead got = ReadBack(bytes);
  EXPECT_TRUE(got.icc.empty());
  EXPECT_EQ(Tag(got.exif, "Exif.Image.Make"), "Fotex");
  // Nothing moved: the subject stays where it was.
  EXPECT_EQ(Tag(got.exif, "Exif.Photo.SubjectArea"), "30 20");

  std::vector<uint8_t> bmp = Encoded(Imarex::kImgFormatBmp, 60, 40);
  const std::vector<uint8_t> asWritten = bmp;
  EXPECT_EQ(PutPictureMetadata(*cmyk, {60, 40}, &bmp), kMetadataNotTaken);
  EXPECT_EQ(bmp, asWritten);
  std::vector<uint8_t> damaged = {0xFF, 0xD8, 0xFF};
  EXPECT_EQ(PutPictureMetadata(*cmyk, {60, 40}, &damaged), kMetadataFailed);
}

// What the new file cannot hold is named, never dropped unseen: an image
// description of 70,000 characters fits a TIFF, not a JPEG's Exif segment.
TEST_F(PictureMetadataTest, WhatTheNewFileCannotHoldIsNamed) {
  const auto path = dir_ / "long.tif";
  const std::vector<uint8_t> tiff = Encoded(Imarex::kImgFormatTiff, 60, 40);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
  {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Image.ImageDescription"] = std::string(70000, 'x');
    image->setExifData(exif);
    image->writeMetadata();
  }
  const auto metadata = ReadPictureMetadata(path);
  ASSERT_NE(metadata, nullptr);
  std::vector<uint8_t> jpeg = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  std::vector<std::string> lost;
  EXPECT_EQ(PutPictureMetadata(*metadata, {60, 40}, &jpeg, &lost), kMetadataLost);
  EXPECT_EQ(lost, std::vector<std::string>{"Exif.Image.ImageDescription"});
  EXPECT_EQ(Tag(ReadBack(jpeg).exif, "Exif.Image.Make"), "Fotex");
  std::vector<uint8_t> again = Encoded(Imarex::kImgFormatTiff, 60, 40);
  EXPECT_EQ(PutPictureMetadata(*metadata, {60, 40}, &again, &lost), kMetadataPut);
  EXPECT_TRUE(lost.empty());
  EXPECT_EQ(Tag(ReadBack(again).exif, "Exif.Image.ImageDescription").size(), 70000u);
}

// A JPEG's chroma siting, which its Exif data must give, stays with its
// segments; a profile of other colours than the new pixels' is named.
TEST_F(PictureMetadataTest, AJpegKeepsItsChromaSitingAndNamesAProfileLeftOut) {
  const auto path = Photo(Imarex::kImgFormatJpeg, "inks.jpg", 1, "CMYK");
  {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.YCbCrPositioning"] = uint16_t(2);
    image->setExifData(exif);
    image->writeMetadata();
  }
  const auto metadata = ReadPictureMetadata(path);
  ASSERT_NE(metadata, nullptr);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> old(std::istreambuf_iterator<char>(in), {});
  std::vector<uint8_t> fresh = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  std::vector<std::string> lost;
  EXPECT_EQ(CarryJpegSegments(metadata.get(), old, {60, 40}, false, &fresh, &lost), kMetadataLost);
  EXPECT_EQ(lost, std::vector<std::string>{"Icc"});
  const TRead got = ReadBack(fresh);
  EXPECT_EQ(Tag(got.exif, "Exif.Image.YCbCrPositioning"), "2");
  EXPECT_EQ(Tag(got.exif, "Exif.Image.Make"), "Fotex");
}

// An Exif entry pointing past its data: exiv2 leaves it out, and what it
// warned of is read.
TEST_F(PictureMetadataTest, TheLibrarysWarningsAreRead) {
  std::vector<uint8_t> jpeg = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  // Little-endian, one directory: Make "Fox" and an Artist of 100
  // characters far past the segment's end.
  const std::vector<uint8_t> segment = {
      0xFF, 0xE1, 0, 46, 'E',  'x',  'i', 'f', 0, 0, 'I',  'I', 42,  0,   8,   0,
      0,    0,    2, 0,  0x0F, 0x01, 2,   0,   4, 0, 0,    0,   'F', 'o', 'x', 0,
      0x3B, 0x01, 2, 0,  100,  0,    0,   0,   0, 0, 0x0F, 0,   0,   0,   0,   0};
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  const auto path = dir_ / "artist.jpg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  const auto metadata = ReadPictureMetadata(path);
  ASSERT_NE(metadata, nullptr);
  const std::vector<std::string> warnings = MetadataWarnings(*metadata);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.front().find("0x013b"), std::string::npos) << warnings.front();
}

// XMP of a namespace exiv2 does not know: it registers the namespace as it
// reads the packet, and the packet goes into the new file. (What it
// registers is handed back when the process ends: a sanitized run finds
// no leak.)
TEST_F(PictureMetadataTest, XmpOfANamespaceOfItsOwnIsCarried) {
  const auto path = dir_ / "survey.jpg";
  const std::vector<uint8_t> jpeg = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    image->setXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:survey=\"http://example.org/survey/1.0/\" "
        "survey:site=\"North front\"/></rdf:RDF></x:xmpmeta>");
    image->writeXmpFromPacket(true);
    image->writeMetadata();
  }
  const auto metadata = ReadPictureMetadata(path);
  ASSERT_NE(metadata, nullptr);
  std::vector<uint8_t> fresh = Encoded(Imarex::kImgFormatJpeg, 60, 40);
  ASSERT_EQ(PutPictureMetadata(*metadata, {60, 40}, &fresh), kMetadataPut);
  EXPECT_EQ(Tag(ReadBack(fresh).xmp, "Xmp.survey.site"), "North front");
}

TEST_F(PictureMetadataTest, FilesWithoutMetadataOrUnreadableHaveNone) {
  const auto plain = dir_ / "plain.png";
  const std::vector<uint8_t> bytes = Encoded(Imarex::kImgFormatPng, 8, 8);
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_EQ(ReadPictureMetadata(plain), nullptr);
  const auto junk = dir_ / "junk.jpg";
  std::ofstream(junk) << "not a picture";
  EXPECT_EQ(ReadPictureMetadata(junk), nullptr);
  EXPECT_EQ(ReadPictureMetadata(dir_ / "missing.jpg"), nullptr);
  EXPECT_EQ(ReadPictureMetadata(dir_), nullptr);
}

}  // namespace

#pragma GCC diagnostic pop
