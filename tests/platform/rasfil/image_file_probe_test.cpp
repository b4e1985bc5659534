/*
 * Exercises the functions that tell what an image file holds, give its size and make small
 * pictures from it, mostly on files written on the spot. The fixture gives each of its tests a
 * folder; WriteHalves puts a red and blue picture there through the library's own writer, and
 * WriteBytes puts damaged or foreign content there. A test then probes the path and compares the
 * answer with sizes and colours worked out beforehand. Images come back as raw pointers whose
 * reference a StdRef has to adopt.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../imarex/codecs/exif_build.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/rasfil/format_info.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/rasfil/img_io_expert.h"

using namespace Imarex;
using Fondix::StdRef;

namespace {

class ImageFileProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs running side by side out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("probe_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Path(const char* name) const { return (dir_ / name).u16string(); }

  // Two halves, red on the left and blue on the right, written in `format`.
  std::u16string WriteHalves(const char* name, int format, uint32_t w, uint32_t h) {
    auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
    EXPECT_EQ(image->Create(w, h, 24, nullptr), kRasterOk);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
        image->SetPixelSample(x, y, x < w / 2 ? red : blue);
      }
    auto expert = StdRef<IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    IImageFileWriter* writer = nullptr;
    EXPECT_EQ(expert->CreateImageWriter(&writer), 0);
    auto hold = StdRef<IImageFileWriter>::Adopt(writer);
    EXPECT_EQ(writer->Write(format, Path(name).c_str(), image.get()), kCodecOk);
    return Path(name);
  }

  // Replaces a file of the same name. The temporary stream closes at the end of the statement, so
  // the file can be read back as soon as this returns.
  void WriteBytes(const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

TEST(FormatList, EveryFormatIsReadableWithExtensions) {
  uint32_t count = 0;
  ASSERT_EQ(Rasfil::GetFormatCount(&count), 0);
  ASSERT_EQ(count, 4u);
  for (uint32_t i = 0; i < count; ++i) {
    ImageFormatInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetFormatInfo(i, &info), 0);
    EXPECT_TRUE(info.Flags & Rasfil::kFormatReadable);
    EXPECT_TRUE(info.Flags & Rasfil::kFormatWritable);
    EXPECT_GE(info.ExtensionCount, 1u);
    EXPECT_LE(info.ExtensionCount, 4u);
    EXPECT_NE(info.Description[0], 0);
    // With a null at index 11, an extension read as a string stops within twelve characters.
    EXPECT_EQ(info.Extensions[info.ExtensionCount - 1][11], 0);
  }
  ImageFormatInfo first{};
  first.Size = sizeof first;
  ASSERT_EQ(Rasfil::GetFormatInfo(0, &first), 0);
  EXPECT_EQ(std::u16string(first.Extensions[0]), u"jpg");  // the dialogs' default extension
}

TEST(FormatList, BadArgumentsAndIndexPastTheEnd) {
  ImageFormatInfo info{};
  info.Size = sizeof info - 1;
  EXPECT_EQ(Rasfil::GetFormatInfo(0, &info), 10);
  EXPECT_EQ(Rasfil::GetFormatInfo(0, nullptr), 10);
  EXPECT_EQ(Rasfil::GetFormatCount(nullptr), 10);
  info.Size = sizeof info;
  // Four formats have the indexes 0 to 3, so 4 is the first past the end. It answers 1, not the 10
  // of a bad argument, so a caller can tell the end of the list from misuse.
  EXPECT_EQ(Rasfil::GetFormatInfo(4, &info), 1);
}

TEST_F(ImageFileProbeTest, FileFormatFollowsTheContentNotTheName) {
  struct Case {
    const char* name;
    int format;
    std::u16string_view description;
  };
  // Each extension belongs to another format than the content, so a probe that went by the name
  // would fail in each case.
  for (const Case& c :
       {Case{"a.png", kImgFormatJpeg, u"JPEG"}, Case{"b.jpg", kImgFormatPng, u"PNG"},
        Case{"c.bmp", kImgFormatTiff, u"TIFF"}, Case{"d.tif", kImgFormatBmp, u"Windows Bitmap"}}) {
    const auto path = WriteHalves(c.name, c.format, 8, 4);
    ImageFormatInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetFileFormatInfo(0, path.c_str(), &info), 0) << c.name;
    EXPECT_EQ(std::u16string_view(info.Description), c.description) << c.name;
    EXPECT_EQ(info.FormatCode, static_cast<uint32_t>(c.format));
  }
  WriteBytes("text.jpg", "not a picture");
  ImageFormatInfo info{};
  info.Size = sizeof info;
  EXPECT_EQ(Rasfil::GetFileFormatInfo(0, Path("text.jpg").c_str(), &info), 1);
  EXPECT_EQ(Rasfil::GetFileFormatInfo(0, Path("missing.jpg").c_str(), &info), 1);
  EXPECT_EQ(Rasfil::GetFileFormatInfo(1, Path("text.jpg").c_str(), &info), 10);
}

TEST(ThumbnailSize, ProportionsKeptWithinTheBox) {
  struct Case {
    uint32_t w, h, outW, outH;
  };
  // 160 x 128 box: a 3:2 photograph is limited by its width, a portrait by
  // its height; small pictures are never enlarged; a sliver keeps one pixel.
  for (const Case& c : {Case{6000, 4000, 160, 107}, Case{4000, 6000, 85, 128},
                        Case{100, 50, 100, 50}, Case{10000, 1, 160, 1}, Case{1, 10000, 1, 128}}) {
    // For 6000 x 4000 the height is 4000 x 160 / 6000 = 106.67, rounded to 107; for 4000 x 6000
    // the width is 4000 x 128 / 6000 = 85.33, rounded to 85. For 10000 x 1 the height would be
    // 0.016 and is raised to 1.
    uint32_t w = 0, h = 0;
    Rasfil::FitThumbnailSize(c.w, c.h, 160, 128, &w, &h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

TEST_F(ImageFileProbeTest, ThumbnailsOfEveryFormatKeepThePicture) {
  struct Case {
    int format;
    const char* name;
  };
  for (const auto& [format, name] : {Case{kImgFormatJpeg, "t.jpg"}, Case{kImgFormatPng, "t.png"},
                                     Case{kImgFormatTiff, "t.tif"}, Case{kImgFormatBmp, "t.bmp"}}) {
    // 640 x 320 shrinks by min(160 / 640, 128 / 320) = 0.25 to 160 x 80.
    const auto path = WriteHalves(name, format, 640, 320);
    IRasterImage* raw = nullptr;
    ASSERT_EQ(Rasfil::LoadThumbnail(path.c_str(), 160, 128, 24, &raw), kCodecOk) << format;
    auto thumb = StdRef<IRasterImage>::Adopt(raw);
    uint32_t w = 0, h = 0, bits = 0;
    thumb->GetSize(&w, &h);
    thumb->GetBitsPerPixel(&bits);
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 80u);
    EXPECT_EQ(bits, 24u);
    uint8_t left[3], right[3];
    // The colours meet at column 80; columns 10 and 150 lie far enough away that averaging at the
    // edge does not mix the other colour in.
    thumb->GetPixelSample(10, 40, left);
    thumb->GetPixelSample(150, 40, right);
    // JPEG is lossy: a margin of a few levels.
    EXPECT_GT(left[0], 240) << format;
    EXPECT_LT(left[2], 15) << format;
    EXPECT_GT(right[2], 240) << format;
    EXPECT_LT(right[0], 15) << format;
  }
}

// Pixels that differ from their neighbours, so that every box average and
// every rounding is checked.
StdRef<IRasterImage> Pattern(uint32_t w, uint32_t h, uint32_t bits) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  std::vector<uint32_t> palette;
  // Testing the depth first leaves the palette empty at 24 and 32 bits and keeps the shift from
  // reaching 32, which is undefined for a 32-bit value. At 4 and 8 bits there are 16 and 256
  // entries, so whatever bytes are filled in below are valid indexes.
  for (uint32_t i = 0; bits <= 8 && i < (1u << bits); ++i) palette.push_back(i * 0x3A1F07u);
  EXPECT_EQ(image->Create(w, h, bits, palette), kRasterOk);
  TRasterRows rows;
  image->GetRows(&rows);
  // The whole stride is filled, past the last pixel where a row is padded, so that padding leaking
  // into a result would show.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < rows.stride; ++i) rows.Row(y)[i] = uint8_t(i * 7 + y * 13 + i * y);
  return image;
}

TEST_F(ImageFileProbeTest, ThumbnailOfPixelsInMemoryIsThatOfTheirBitmap) {
  struct Case {
    uint32_t w, h, bits;
  };
  // The cases mix strong shrinking, sides that do not divide evenly, palettes and 32 bits with 90
  // x 60, which already fits the box and keeps its size.
  for (const auto& [w, h, bits] : {Case{6000, 4000, 24}, Case{1001, 777, 24}, Case{333, 97, 32},
                                   Case{250, 300, 8}, Case{170, 130, 4}, Case{90, 60, 24}}) {
    auto image = Pattern(w, h, bits);
    const auto path = Path("pixels.bmp");
    auto expert = StdRef<IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    IImageFileWriter* writer = nullptr;
    ASSERT_EQ(expert->CreateImageWriter(&writer), 0);
    auto hold = StdRef<IImageFileWriter>::Adopt(writer);
    ASSERT_EQ(writer->Write(kImgFormatBmp, path.c_str(), image.get()), kCodecOk);
    IRasterImage* fromFile = nullptr;
    IRasterImage* fromMemory = nullptr;
    ASSERT_EQ(Rasfil::LoadThumbnail(path.c_str(), 160, 128, 24, &fromFile), kCodecOk) << w;
    ASSERT_EQ(Rasfil::MakeThumbnail(image.get(), 160, 128, 24, &fromMemory), kCodecOk) << w;
    auto a = StdRef<IRasterImage>::Adopt(fromFile), b = StdRef<IRasterImage>::Adopt(fromMemory);
    TRasterRows ra, rb;
    a->GetRows(&ra);
    b->GetRows(&rb);
    ASSERT_EQ(ra.width, rb.width) << w;
    ASSERT_EQ(ra.height, rb.height) << w;
    // Three bytes a pixel at 24 bits; what follows in the stride is left out of the comparison.
    for (uint32_t y = 0; y < ra.height; ++y)
      ASSERT_EQ(0, std::memcmp(ra.Row(y).data(), rb.Row(y).data(), ra.width * 3u))
          << w << " x " << h << " row " << y;
  }
  // Set to something other than null, so that the check below shows the function clearing the
  // result itself when it refuses. The value is never dereferenced.
  IRasterImage* raw = reinterpret_cast<IRasterImage*>(1);
  EXPECT_EQ(Rasfil::MakeThumbnail(nullptr, 160, 128, 24, &raw), kCodecBadArgument);
  EXPECT_EQ(raw, nullptr);
  auto image = Pattern(8, 8, 24);
  EXPECT_EQ(Rasfil::MakeThumbnail(image.get(), 160, 128, 8, &raw), kCodecBadArgument);
  auto empty = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_NE(Rasfil::MakeThumbnail(empty.get(), 160, 128, 24, &raw), kCodecOk);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ImageFileProbeTest, DamagedOrMissingFilesGiveNoThumbnail) {
  const auto good = WriteHalves("good.jpg", kImgFormatJpeg, 64, 64);
  std::ifstream in(std::filesystem::path(good), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The first 300 bytes still begin like a JPEG, so this case gets past a look at the signature,
  // unlike the two after it.
  WriteBytes("cut.jpg", bytes.substr(0, 300));
  WriteBytes("empty.jpg", "");
  WriteBytes("words.png", "hello");
  for (const char* name : {"cut.jpg", "empty.jpg", "words.png", "missing.jpg"}) {
    IRasterImage* raw = reinterpret_cast<IRasterImage*>(1);
    EXPECT_NE(Rasfil::LoadThumbnail(Path(name).c_str(), 160, 128, 24, &raw), kCodecOk) << name;
    EXPECT_EQ(raw, nullptr) << name;
  }
  IRasterImage* raw = nullptr;
  // With a good file the refusal can only come from the arguments: a depth of 8, then a box of no
  // width.
  EXPECT_EQ(Rasfil::LoadThumbnail(good.c_str(), 160, 128, 8, &raw), kCodecBadArgument);
  EXPECT_EQ(Rasfil::LoadThumbnail(good.c_str(), 0, 128, 24, &raw), kCodecBadArgument);
}

TEST_F(ImageFileProbeTest, ImageFileInfoDescribesTheFile) {
  const auto path = WriteHalves("info.png", kImgFormatPng, 33, 17);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  ASSERT_EQ(Rasfil::GetImageFileInfo(path.c_str(), &info), 0);
  EXPECT_EQ(info.Width, 33u);
  EXPECT_EQ(info.Height, 17u);
  EXPECT_EQ(std::u16string(info.FileName), path);
  EXPECT_NE(Rasfil::GetImageFileInfo(Path("missing.png").c_str(), &info), 0);
}

// A JPEG stored on its side, red rows first, with the Orientation of a
// camera turned either way: described and thumbnailed upright (the red
// half on top for 6, below for 8), described as stored on request.
TEST_F(ImageFileProbeTest, APortraitOnItsSideIsDescribedAndThumbnailedUpright) {
  for (const uint16_t orientation : {uint16_t(6), uint16_t(8)}) {
    SCOPED_TRACE(orientation);
    // As stored, red fills the left 320 columns. Orientation 6 asks for a clockwise quarter turn,
    // which brings the left side to the top; 8 asks for the opposite turn and brings it to the
    // bottom.
    const auto path = WriteHalves("side.jpg", kImgFormatJpeg, 640, 320);
    std::vector<uint8_t> bytes;
    {
      // The block closes the reading stream before the same file is written again.
      std::ifstream in{std::filesystem::path(path), std::ios::binary};
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes = codec_test::WithJpegExif(bytes, orientation);
    WriteBytes("side.jpg", std::string(bytes.begin(), bytes.end()));
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetImageFileInfo(path.c_str(), &info), 0);
    EXPECT_EQ(info.Width, 320u);
    EXPECT_EQ(info.Height, 640u);
    // With false the orientation is left out of account and the stored width of 640 comes back.
    ASSERT_EQ(Rasfil::GetImageFileInfo(path.c_str(), &info, false), 0);
    EXPECT_EQ(info.Width, 640u);

    IRasterImage* raw = nullptr;
    ASSERT_EQ(Rasfil::LoadThumbnail(path.c_str(), 160, 128, 24, &raw), kCodecOk);
    auto thumb = StdRef<IRasterImage>::Adopt(raw);
    uint32_t w = 0, h = 0;
    thumb->GetSize(&w, &h);
    // Upright the picture is 320 x 640 and the height limits: min(160 / 320, 128 / 640) = 0.2
    // gives 64 x 128. Fitting before turning would give 160 x 80, then 80 x 160, too tall for the
    // box.
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 128u);
    uint8_t top[3], bottom[3];
    thumb->GetPixelSample(32, 10, top);
    thumb->GetPixelSample(32, 118, bottom);
    const uint8_t* red = orientation == 6 ? top : bottom;
    const uint8_t* blue = orientation == 6 ? bottom : top;
    EXPECT_GT(red[0], 240);
    EXPECT_LT(red[2], 15);
    EXPECT_GT(blue[2], 240);
    EXPECT_LT(blue[0], 15);
  }
}

TEST(SamplePhotograph, ThumbnailOfTheFacade) {
  const auto path = std::filesystem::path(VELUMO_TEST_DATA_DIR) / ".." / ".." / "samples" /
                    "facade-perspective.jpg";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample photograph";
  IRasterImage* raw = nullptr;
  ASSERT_EQ(Rasfil::LoadThumbnail(path.u16string().c_str(), 160, 128, 24, &raw), kCodecOk);
  auto thumb = StdRef<IRasterImage>::Adopt(raw);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  ASSERT_EQ(Rasfil::GetImageFileInfo(path.u16string().c_str(), &info), 0);
  uint32_t w = 0, h = 0, fw = 0, fh = 0;
  thumb->GetSize(&w, &h);
  // The expected size is derived from the file's own description, so the photograph can be
  // exchanged without new numbers here. Description and thumbnail must treat its orientation
  // alike, or the sides would be swapped.
  Rasfil::FitThumbnailSize(info.Width, info.Height, 160, 128, &fw, &fh);
  EXPECT_EQ(w, fw);
  EXPECT_EQ(h, fh);
}

}  // namespace
