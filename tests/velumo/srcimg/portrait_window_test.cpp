// A portrait stored on its side (EXIF Orientation 6) in the real program:
// its window shows it upright, its thumbnail stands, a plumb line clicked
// on it stays where it was clicked, and the reopened project shows the
// picture upright again, not turned twice. The same project as an earlier
// version wrote it (no record of upright images) shows the rows as stored,
// where that version placed its items.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image.h"
#include "tests/platform/imarex/codecs/exif_build.h"
#include "tests/velumo/harness/session.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project_file_bytes.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using Kartex::T_POINT2D;

constexpr std::uint32_t kStoredWidth = 240, kStoredHeight = 160;

// Grey rows with their first 60 columns red: seen upright (the rows turned
// clockwise) the red band lies along the top.
fs::path SidewaysJpeg(const fs::path& folder) {
  Imarex::DecodedRaster r;
  r.width = kStoredWidth;
  r.height = kStoredHeight;
  r.bitsPerPixel = 24;
  r.stride = r.width * 3;
  r.pixels.assign(r.stride * r.height, 128);
  for (std::uint32_t y = 0; y < kStoredHeight; ++y)
    for (std::uint32_t x = 0; x < 60; ++x) {
      std::uint8_t* p = r.Row(y) + x * 3;
      p[0] = 230;
      p[1] = p[2] = 20;
    }
  std::vector<std::uint8_t> jpeg;
  EXPECT_EQ(Imarex::Encode(Imarex::kImgFormatJpeg, Imarex::ViewOf(r), jpeg), 0);
  jpeg = codec_test::WithJpegExif(jpeg, 6);
  const fs::path file = folder / "portrait.jpg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return file;
}

bool Red(Imarex::IRasterImage* raster, std::uint32_t x, std::uint32_t y) {
  std::uint8_t rgb[3] = {};
  raster->GetPixelSample(x, y, rgb);
  return rgb[0] > 180 && rgb[1] < 80 && rgb[2] < 80;
}

std::pair<std::uint32_t, std::uint32_t> SizeOf(Imarex::IRasterImage* raster) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  return {w, h};
}

// The work file without its chunk of upright images, as earlier versions
// wrote it.
fs::path AsEarlierVersion(const fs::path& work, const fs::path& to) {
  std::ifstream in(work, std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> out(b.begin(), b.begin() + 44);
  for (std::size_t at = 44; at + 12 <= b.size();) {
    const std::size_t next = at + 12 + VelumoLib::PrjBytes::GetU32(&b[at]);
    if (std::string(b.begin() + long(at) + 8, b.begin() + long(at) + 12) != "SUpr")
      out.insert(out.end(), b.begin() + long(at), b.begin() + long(std::min(next, b.size())));
    at = next;
  }
  std::ofstream(to, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return to;
}

class PortraitWindowTest : public SessionTest {};

TEST_F(PortraitWindowTest, APortraitIsShownUprightOnceAndEarlierWorkFilesKeepTheirFrame) {
  RunSession([](TSession& s) {
    const auto id = s.NewProjectWithImage(SidewaysJpeg(s.WorkFolder()));
    TSourceImageForm* w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SizeOf(w->Image()), std::make_pair(kStoredHeight, kStoredWidth));
    EXPECT_TRUE(Red(w->Image(), 80, 20)) << "the red band along the top";
    EXPECT_FALSE(Red(w->Image(), 80, 200));
    Imarex::IRasterImage* thumbRaw = nullptr;
    ASSERT_EQ(w->SourceImage()->GetThumbnail(&thumbRaw), 0u);
    const auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(thumbRaw);
    const auto [tw, th] = SizeOf(thumb.get());
    EXPECT_LT(tw, th) << "the thumbnail stands";

    // A vertical plumb line clicked on the upright picture.
    s.SetView(*w, 1.0, {80, 120});
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click({70, 200});
    s.Click({72, 40});
    VelumoLib::VelumoSrcCadente placed{};
    placed.Size = sizeof placed;
    ASSERT_EQ(w->SourceImage()->GetCadente(0, &placed), 0u);

    ASSERT_TRUE(s.Project().DoCmd_Save());
    const QString file = s.Project().FileName();
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Open(file, -1));
    w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SizeOf(w->Image()), std::make_pair(kStoredHeight, kStoredWidth))
        << "upright once, not turned again";
    EXPECT_TRUE(Red(w->Image(), 80, 20));
    VelumoLib::VelumoSrcCadente again{};
    again.Size = sizeof again;
    ASSERT_EQ(w->SourceImage()->GetCadente(0, &again), 0u);
    EXPECT_EQ(double{again.P1.x}, double{placed.P1.x});
    EXPECT_EQ(double{again.P1.y}, double{placed.P1.y});
    EXPECT_EQ(double{again.P2.y}, double{placed.P2.y});

    const fs::path earlier = AsEarlierVersion(file.toStdString(), s.WorkFolder() / "earlier.vwk");
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(earlier.string()), -1));
    w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SizeOf(w->Image()), std::make_pair(kStoredWidth, kStoredHeight))
        << "the rows as stored";
    EXPECT_TRUE(Red(w->Image(), 20, 80)) << "the red band on the left, as stored";
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
  });
}

}  // namespace
}  // namespace velumo::harness
