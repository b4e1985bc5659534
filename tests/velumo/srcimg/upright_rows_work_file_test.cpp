// The work file names only the photographs whose stored rows are turned:
// a project of photographs stored upright is written as the format has it,
// and a photograph stored on its side is still named and
// shown upright again when the project is opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image.h"
#include "tests/platform/imarex/codecs/exif_build.h"
#include "tests/velumo/harness/session.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_bytes.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using VelumoLib::PrjBytes::GetU32;

constexpr std::uint32_t kWidth = 240, kHeight = 160;

// A grey JPEG; with an orientation, an EXIF block that holds it.
fs::path GreyJpeg(const fs::path& file, int orientation) {
  Imarex::DecodedRaster r;
  r.width = kWidth;
  r.height = kHeight;
  r.bitsPerPixel = 24;
  r.stride = r.width * 3;
  r.pixels.assign(r.stride * r.height, 128);
  std::vector<std::uint8_t> jpeg;
  EXPECT_EQ(Imarex::Encode(Imarex::kImgFormatJpeg, Imarex::ViewOf(r), jpeg), 0);
  if (orientation > 0) jpeg = codec_test::WithJpegExif(jpeg, std::uint16_t(orientation));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return file;
}

struct TChunk {
  std::string tag;
  std::vector<std::uint8_t> payload;
};

std::vector<TChunk> Chunks(const fs::path& work) {
  std::ifstream in(work, std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  std::vector<TChunk> out;
  for (std::size_t at = 44; at + 12 <= b.size();) {
    const std::size_t size = GetU32(&b[at]);
    const std::size_t end = std::min(at + 12 + size, b.size());
    out.push_back({std::string(b.begin() + long(at) + 8, b.begin() + long(at) + 12),
                   std::vector<std::uint8_t>(b.begin() + long(at) + 12, b.begin() + long(end))});
    at = end;
  }
  return out;
}

std::vector<std::string> Tags(const std::vector<TChunk>& chunks) {
  std::vector<std::string> tags;
  for (const TChunk& c : chunks) tags.push_back(c.tag);
  return tags;
}

// 0 when the image's items lie on its upright picture, 1 on its stored rows.
unsigned Frame(TSession& s, std::uint32_t id) {
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(id, &raw), 0u);
  const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  return image ? image->IsUpright() : 99u;
}

class UprightRowsWorkFileTest : public SessionTest {};

// Recipe: a PNG, a JPEG without EXIF and one whose EXIF says its rows are
// upright, added and saved: the work file holds no chunk of upright
// images, and opened and saved again it is written byte for byte alike.
TEST_F(UprightRowsWorkFileTest, PhotographsStoredUprightGiveTheWorkFileTheFormatWrites) {
  RunSession([](TSession& s) {
    const std::uint32_t id = s.NewProjectWithImage(s.WriteGridPicture({kWidth, kHeight, 40}));
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(GreyJpeg(s.WorkFolder() / "plain.jpg", 0).string())));
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(GreyJpeg(s.WorkFolder() / "upright.jpg", 1).string())));
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const fs::path work = s.Project().FileName().toStdString();
    const std::vector<std::string> tags = Tags(Chunks(work));
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "SUpr"), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "CThL"), 3) << "all three written";
    // Opened again, each lies on its rows as stored, and the next save
    // writes the same chunks (the thumbnails encoded anew).
    const std::vector<TChunk> first = Chunks(work);
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(work.string()), -1));
    for (std::uint32_t each = id; each < id + 3; ++each) EXPECT_EQ(Frame(s, each), 1u) << each;
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const std::vector<TChunk> again = Chunks(work);
    ASSERT_EQ(Tags(again), Tags(first));
    for (std::size_t i = 0; i < first.size(); ++i)
      if (first[i].tag != "SThL" && first[i].tag != "CThL") {
        EXPECT_TRUE(again[i].payload == first[i].payload) << first[i].tag;
      }
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
  });
}

// Recipe: beside a photograph stored upright, one stored on its side
// (EXIF orientation 6): the work file names that one alone, and opened
// again its window shows it upright.
TEST_F(UprightRowsWorkFileTest, APhotographStoredOnItsSideIsNamedAndComesBackUpright) {
  RunSession([](TSession& s) {
    const std::uint32_t plain = s.NewProjectWithImage(GreyJpeg(s.WorkFolder() / "plain.jpg", 1));
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(GreyJpeg(s.WorkFolder() / "side.jpg", 6).string())));
    s.Settle();
    const std::uint32_t side = plain + 1;
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const fs::path work = s.Project().FileName().toStdString();
    const std::vector<TChunk> chunks = Chunks(work);
    const std::vector<std::string> tags = Tags(chunks);
    ASSERT_GE(tags.size(), 3u);
    EXPECT_EQ(tags[1], "SImL");
    ASSERT_EQ(tags[2], "SUpr");
    ASSERT_EQ(chunks[2].payload.size(), 8u);
    EXPECT_EQ(GetU32(&chunks[2].payload[0]), 1u);
    EXPECT_EQ(GetU32(&chunks[2].payload[4]), side);
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(work.string()), -1));
    EXPECT_EQ(Frame(s, side), 0u);
    EXPECT_EQ(Frame(s, plain), 1u);
    TSourceImageForm* w = s.OpenSourceFromTree(side);
    ASSERT_NE(w, nullptr);
    std::uint32_t width = 0, height = 0;
    w->Image()->GetSize(&width, &height);
    EXPECT_EQ(width, kHeight);
    EXPECT_EQ(height, kWidth);
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
  });
}

}  // namespace
}  // namespace velumo::harness
