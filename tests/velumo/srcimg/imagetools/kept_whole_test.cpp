// A turned or cropped photograph keeps what its file holds: a JPEG turns by
// its coded blocks, never coded again, with every segment of its metadata
// carried byte for byte where it needs no change; an edge that does not
// fill its blocks, and metadata the new file cannot hold, are said before
// anything is written, and the user chooses.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/imarex/codecs/codec.h"
#include "support/coded_jpeg.h"
#include "support/colour_picture.h"
#include "support/even_jpeg_decode.h"
#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/kept_image_file.h"
#include "velumo/srcimg/source_image_geometry.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using velumo::testing::CodedBlocks;
using velumo::testing::CodedJpeg;
using velumo::testing::EvenDecode;
using velumo::testing::JpegCodingOf;
using velumo::testing::TCodedBlocks;
using velumo::testing::TEvenPixels;
using velumo::testing::TJpegCoding;
using velumo::testing::TurnedCw;

Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytesTo(const fs::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One segment: marker, length, id and data.
Bytes Segment(std::uint8_t marker, std::string_view id, const Bytes& data) {
  const std::size_t length = 2 + id.size() + data.size();
  Bytes s(4 + id.size() + data.size());
  s[0] = 0xFF;
  s[1] = marker;
  s[2] = std::uint8_t(length >> 8);
  s[3] = std::uint8_t(length & 0xFF);
  std::copy(id.begin(), id.end(), s.begin() + 4);
  std::copy(data.begin(), data.end(), s.begin() + 4 + std::ptrdiff_t(id.size()));
  return s;
}

// The APP and comment segments of a JPEG before its scan, whole.
std::vector<Bytes> Segments(const Bytes& f) {
  std::vector<Bytes> out;
  for (std::size_t i = 2; i + 4 <= f.size() && f[i] == 0xFF && f[i + 1] != 0xDA;) {
    const std::size_t size = 2 + (std::size_t(f[i + 2]) << 8 | f[i + 3]);
    if ((f[i + 1] >= 0xE0 && f[i + 1] <= 0xEF) || f[i + 1] == 0xFE)
      out.emplace_back(f.begin() + std::ptrdiff_t(i), f.begin() + std::ptrdiff_t(i + size));
    i += size;
  }
  return out;
}

bool Says(const Bytes& segment, std::string_view id) {
  return segment.size() >= 4 + id.size() &&
         std::equal(id.begin(), id.end(), segment.begin() + 4,
                    [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

// The segments put after the file's JFIF header.
void Insert(const fs::path& file, const std::vector<Bytes>& segments) {
  Bytes f = ReadBytes(file);
  std::size_t at = 2;
  if (f[3] == 0xE0) at += 2 + (std::size_t(f[4]) << 8 | f[5]);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it)
    f.insert(f.begin() + std::ptrdiff_t(at), it->begin(), it->end());
  WriteBytesTo(file, f);
}

void TagExif(const fs::path& file, const Exiv2::ExifData& exif) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->setExifData(exif);
  image->writeMetadata();
}

Exiv2::ExifData ReadExif(const fs::path& file) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  return image->exifData();
}

std::string Value(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string("-") : it->toString();
}

// The pixels turned a quarter clockwise.
TEvenPixels TurnedCw(const TEvenPixels& p) {
  TEvenPixels t;
  t.width = p.height;
  t.height = p.width;
  t.rgb.resize(p.rgb.size());
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        t.rgb[(std::size_t(x) * t.width + (p.height - 1 - y)) * 3 + c] =
            p.rgb[(std::size_t(y) * p.width + x) * 3 + c];
  return t;
}

// A rectangle of the pixels.
TEvenPixels Part(const TEvenPixels& p, std::uint32_t left, std::uint32_t top, std::uint32_t w,
                 std::uint32_t h) {
  TEvenPixels t;
  t.width = w;
  t.height = h;
  for (std::uint32_t y = top; y < top + h; ++y)
    t.rgb.insert(t.rgb.end(), p.rgb.begin() + std::ptrdiff_t((std::size_t(y) * p.width + left) * 3),
                 p.rgb.begin() + std::ptrdiff_t((std::size_t(y) * p.width + left + w) * 3));
  return t;
}

// Extended XMP as the standard has it: the standard packet names the
// extension by the MD5 of its text, which follows in parts of at most
// 65,400 bytes, each with that name, the full length and its offset.
std::vector<Bytes> ExtendedXmp(std::size_t descriptionChars) {
  const std::string extension =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt><rdf:li "
      "xml:lang=\"x-default\">" +
      std::string(descriptionChars, 'd') +
      "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
  const QByteArray guid =
      QCryptographicHash::hash(QByteArray::fromStdString(extension), QCryptographicHash::Md5)
          .toHex()
          .toUpper();
  const std::string standard =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:HasExtendedXMP=\"" +
      guid.toStdString() + "\"/></rdf:RDF></x:xmpmeta>";
  std::vector<Bytes> out{Segment(0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29),
                                 Bytes(standard.begin(), standard.end()))};
  constexpr std::size_t kPart = 65400;
  for (std::size_t at = 0; at < extension.size(); at += kPart) {
    Bytes data(guid.begin(), guid.end());
    for (const std::size_t v : {extension.size(), at})
      for (int shift = 24; shift >= 0; shift -= 8) data.push_back(std::uint8_t(v >> shift));
    const std::size_t n = std::min(kPart, extension.size() - at);
    data.insert(data.end(), extension.begin() + std::ptrdiff_t(at),
                extension.begin() + std::ptrdiff_t(at + n));
    out.push_back(
        Segment(0xE1, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35), data));
  }
  return out;
}

// An RGB colour profile's header and a little of its body.
Bytes RgbProfile() {
  Bytes icc(300, 0x5A);
  icc[0] = 0;
  icc[1] = 0;
  icc[2] = 300 >> 8;
  icc[3] = 300 & 0xFF;
  const std::string_view space = "RGB ";
  std::copy(space.begin(), space.end(), icc.begin() + 16);
  // Chunk 1 of 1 of the profile.
  Bytes data(2 + icc.size(), 1);
  std::copy(icc.begin(), icc.end(), data.begin() + 2);
  return data;
}

class KeptWholeTest : public SessionTest {
 protected:
  // A colour JPEG of w x h with the camera's Exif data, an IPTC caption,
  // a comment, a colour profile and 100,000 characters of extended XMP.
  static fs::path Photo(TSession& s, std::uint32_t w, std::uint32_t h) {
    const fs::path file = s.WorkFolder() / "facade.jpg";
    WriteBytesTo(file, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, w, h));
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Photo.PixelXDimension"] = w;
    exif["Exif.Photo.PixelYDimension"] = h;
    image->setExifData(exif);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = "Facciata nord";
    image->setIptcData(iptc);
    image->setComment("survey 2026");
    image->writeMetadata();
    std::vector<Bytes> more = ExtendedXmp(100000);
    more.push_back(Segment(0xE2, std::string_view("ICC_PROFILE\0", 12), RgbProfile()));
    Insert(file, more);
    return file;
  }
  static QSize Size(TSourceImageForm& form) {
    std::uint32_t w = 0, h = 0;
    form.Image()->GetSize(&w, &h);
    return QSize(int(w), int(h));
  }
};

// Recipe: a photograph with every kind of metadata, turned clockwise and
// kept: its pixels are the first ones turned, exactly (no coding again),
// every segment but the Exif one is as it was, byte for byte, extended XMP
// included; 20 turns give back the picture it was.
TEST_F(KeptWholeTest, AQuarterTurnMovesTheBlocksAndKeepsEverySegment) {
  RunSession([](TSession& s) {
    const fs::path picture = Photo(s, 640, 480);
    const Bytes before = ReadBytes(picture);
    const TEvenPixels pixels = EvenDecode(before);
    ASSERT_EQ(pixels.width, 640u);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    const Bytes once = ReadBytes(picture);
    // The coded blocks turned, none coded again.
    EXPECT_FALSE(CodedBlocks(before).components.empty());
    EXPECT_TRUE(CodedBlocks(once) == TurnedCw(CodedBlocks(before)));
    std::vector<Bytes> kept = Segments(before), now = Segments(once);
    const auto isExif = [](const Bytes& b) { return Says(b, std::string_view("Exif\0\0", 6)); };
    const auto isJfif = [](const Bytes& b) { return Says(b, std::string_view("JFIF\0", 5)); };
    std::erase_if(kept, isExif);
    std::erase_if(kept, isJfif);
    std::erase_if(now, isExif);
    std::erase_if(now, isJfif);
    // Standard and extended XMP (3), IPTC, comment, profile.
    EXPECT_EQ(kept.size(), 6u);
    EXPECT_TRUE(now == kept);
    const Exiv2::ExifData exif = ReadExif(picture);
    EXPECT_EQ(Value(exif, "Exif.Image.Make"), "Fotex");
    EXPECT_EQ(Value(exif, "Exif.Photo.PixelXDimension"), "480");
    for (int turn = 1; turn < 20; ++turn) {
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(kCmdRotate90CW));
    }
    EXPECT_EQ(Size(*form), QSize(640, 480));
    const Bytes twenty = ReadBytes(picture);
    EXPECT_TRUE(EvenDecode(twenty) == pixels);
    now = Segments(twenty);
    std::erase_if(now, isExif);
    std::erase_if(now, isJfif);
    EXPECT_TRUE(now == kept);
  });
}

// A camera's portrait: rows stored across, its orientation saying a quarter
// turn clockwise shows it. Turned clockwise once more it is the stored
// picture turned half round, by its blocks, and its orientation normal.
TEST_F(KeptWholeTest, AnOrientedPhotographTurnsByItsBlocksAndShowsUpright) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "portrait.jpg";
    WriteBytesTo(picture, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 640, 480));
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    TagExif(picture, exif);
    const TCodedBlocks before = CodedBlocks(ReadBytes(picture));
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Size(*form), QSize(480, 640));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(Size(*form), QSize(640, 480));
    EXPECT_TRUE(CodedBlocks(ReadBytes(picture)) == TurnedCw(TurnedCw(before)));
    const Exiv2::ExifData kept = ReadExif(picture);
    EXPECT_EQ(Value(kept, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(Value(kept, "Exif.Image.Make"), "Fotex");
  });
}

// A crop whose corner lies on the blocks keeps them as they were: the
// pixels are the first ones' exactly. One off the blocks codes the picture
// again.
TEST_F(KeptWholeTest, ACropOnTheBlocksKeepsThem) {
  const struct {
    Imarex::TPixelRect rect;
    bool exact;
  } rows[] = {{{32, 16, 352, 251}, true}, {{33, 16, 353, 251}, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rect.left);
    RunSession([&](TSession& s) {
      const fs::path picture = Photo(s, 640, 480);
      const TEvenPixels pixels = EvenDecode(ReadBytes(picture));
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
      // Coded again, it says so before anything is written.
      if (!r.exact)
        s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6360, Text(QString("facade.jpg"))));
      ASSERT_EQ(CropImageToRect(*form, r.rect), TGeometryOutcome::kKept);
      EXPECT_EQ(Size(*form), QSize(320, 235));
      const TEvenPixels after = EvenDecode(ReadBytes(picture));
      EXPECT_EQ(after.width, 320u);
      EXPECT_EQ(after == Part(pixels, std::uint32_t(r.rect.left), 16, 320, 235), r.exact);
      EXPECT_EQ(Value(ReadExif(picture), "Exif.Photo.PixelXDimension"), "320");
    });
  }
}

// Pictures of any chroma sampling move by their blocks: 4:1:1 and 4:1:0
// turned, 4:2:2 (blocks 16 across, 8 along) cut at a corner on them.
TEST_F(KeptWholeTest, EveryChromaSamplingMovesByItsBlocks) {
  const struct {
    const char* name;
    int h, v;
    bool crop;
  } rows[] = {{"4:1:1", 4, 1, false}, {"4:1:0", 4, 2, false}, {"4:2:2", 2, 1, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RunSession([&](TSession& s) {
      const fs::path picture = s.WorkFolder() / "facade.jpg";
      TJpegCoding coding;
      coding.lumaH = r.h;
      coding.lumaV = r.v;
      WriteBytesTo(picture, CodedJpeg(640, 480, coding));
      const Bytes before = ReadBytes(picture);
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      if (r.crop) {
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
        ASSERT_EQ(CropImageToRect(*form, {16, 8, 336, 248}), TGeometryOutcome::kKept);
        EXPECT_TRUE(EvenDecode(ReadBytes(picture)) == Part(EvenDecode(before), 16, 8, 320, 240));
      } else {
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
        ASSERT_TRUE(s.Command(kCmdRotate90CW));
        EXPECT_TRUE(CodedBlocks(ReadBytes(picture)) == TurnedCw(CodedBlocks(before)));
      }
      EXPECT_TRUE(s.Boxes().size() == 1) << s.Boxes().join("|").toStdString();
    });
  }
}

// A 4:4:4 picture of quality 97 cut off its blocks is coded again with
// its own sampling and quantisation steps, and the user is told first.
TEST_F(KeptWholeTest, ACropOffTheBlocksIsCodedAsTheFileWasAndSaysSo) {
  for (const bool go : {true, false}) {
    SCOPED_TRACE(go);
    RunSession([&](TSession& s) {
      const fs::path picture = s.WorkFolder() / "facade.jpg";
      TJpegCoding coding;
      coding.lumaH = coding.lumaV = 1;
      coding.quality = 97;
      WriteBytesTo(picture, CodedJpeg(640, 480, coding));
      const Bytes before = ReadBytes(picture);
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
      s.ExpectBox(go ? TMsgAnswer::kOk : TMsgAnswer::kCancel,
                  FormatMsg(msg::m6360, Text(QString("facade.jpg"))));
      const TGeometryOutcome outcome = CropImageToRect(*form, {3, 5, 323, 245});
      if (!go) {
        EXPECT_EQ(outcome, TGeometryOutcome::kReverted);
        EXPECT_TRUE(ReadBytes(picture) == before);
        return;
      }
      ASSERT_EQ(outcome, TGeometryOutcome::kKept);
      const Bytes after = ReadBytes(picture);
      EXPECT_EQ(EvenDecode(after).width, 320u);
      EXPECT_TRUE(JpegCodingOf(after) == JpegCodingOf(before));
    });
  }
}

// A CMYK picture whose edge the user has coded again: that its inks become
// RGB colours and its CMYK profile goes is said before anything is written.
TEST_F(KeptWholeTest, ACmykPictureCodedAgainNamesItsInksAndProfile) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "inks.jpg";
    TJpegCoding coding;
    coding.cmyk = true;
    WriteBytesTo(picture, CodedJpeg(600, 401, coding));
    Bytes profile = RgbProfile();
    const std::string_view space = "CMYK";
    std::copy(space.begin(), space.end(), profile.begin() + 2 + 16);
    Insert(picture, {Segment(0xE2, std::string_view("ICC_PROFILE\0", 12), profile)});
    const Bytes before = ReadBytes(picture);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kNo, GetMsg(msg::m6289));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    s.ExpectBox(TMsgAnswer::kCancel, FormatMsg(msg::m6361, Text(QString("inks.jpg"))));
    s.Command(kCmdRotate90CW);
    ASSERT_FALSE(s.Boxes().isEmpty());
    EXPECT_TRUE(s.Boxes().back().contains(
        FormatMsg(msg::m6290, Text(QString("inks.jpg")), Text(QString("Icc")))));
    EXPECT_EQ(Size(*form), QSize(600, 401));
    EXPECT_TRUE(ReadBytes(picture) == before);
  });
}

// An Exif entry pointing past its data: what the metadata library warns of
// is shown before the file is written.
TEST_F(KeptWholeTest, TheMetadataLibrarysWarningsAreShownFirst) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "facade.jpg";
    WriteBytesTo(picture, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 640, 480));
    // Little-endian TIFF header, one directory: Make "Fox" and an Artist
    // of 100 characters at an offset far past the segment's end.
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0,   0,    0,   2, 0,    0x0F, 0x01, 2,
                        0,   4,   0,  0, 0, 'F', 'o',  'x', 0, 0x3B, 0x01, 2,    0,
                        100, 0,   0,  0, 0, 0,   0x0F, 0,   0, 0,    0,    0};
    Insert(picture, {Segment(0xE1, std::string_view("Exif\0\0", 6), tiff)});
    const Bytes before = ReadBytes(picture);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    s.ExpectBox(TMsgAnswer::kCancel,
                FormatMsg(msg::m6364, Text(QString("facade.jpg")), Text(QString())));
    s.Command(kCmdRotate90CW);
    EXPECT_EQ(Size(*form), QSize(640, 480));
    EXPECT_TRUE(ReadBytes(picture) == before);
  });
}

// 600 x 401 in 16-pixel blocks: a clockwise turn cannot move the last row
// without coding the picture again. The user is asked: Yes turns the blocks
// without that row, No codes the whole picture again.
TEST_F(KeptWholeTest, AnEdgeThatDoesNotFillItsBlocksIsTheUsersChoice) {
  for (const bool trim : {true, false}) {
    SCOPED_TRACE(trim ? "trimmed" : "coded again");
    RunSession([&](TSession& s) {
      const fs::path picture = s.WorkFolder() / "facade.jpg";
      WriteBytesTo(picture, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 600, 401));
      const TEvenPixels pixels = EvenDecode(ReadBytes(picture));
      const TCodedBlocks blocks = CodedBlocks(ReadBytes(picture));
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      s.ExpectBox(trim ? TMsgAnswer::kYes : TMsgAnswer::kNo,
                  FormatMsg(msg::m6284, Text(FormatMsg(msg::m6368, Text(QString("1"))))));
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(kCmdRotate90CW));
      const TEvenPixels after = EvenDecode(ReadBytes(picture));
      if (trim) {
        EXPECT_EQ(Size(*form), QSize(400, 600));
        // The blocks of the first 400 rows: 50 of luma, 25 of chroma.
        EXPECT_TRUE(CodedBlocks(ReadBytes(picture)) == TurnedCw(TopBlocks(blocks, {50, 25, 25})));
        EXPECT_EQ(after.width, 400u);
      } else {
        EXPECT_EQ(Size(*form), QSize(401, 600));
        EXPECT_EQ(after.width, 401u);
        EXPECT_FALSE(after == TurnedCw(pixels));
      }
    });
  }
}

// The largest image description whose Exif data fit their segment as the
// metadata library writes them, with the camera's make.
std::size_t LargestDescription() {
  std::size_t fits = 60000;
  for (std::size_t step = 4096; step > 0; step /= 2) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Image.ImageDescription"] = std::string(fits + step, 'x');
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    Exiv2::ExifData back;
    if (!blob.empty()) Exiv2::ExifParser::decode(back, blob.data(), std::uint32_t(blob.size()));
    if (blob.size() <= 65527 &&
        back.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription")) != back.end())
      fits += step;
  }
  return fits;
}

// Recipe: an image description that fills the Exif segment: turned, the
// description stays.
TEST_F(KeptWholeTest, ALargeExifFieldIsCarried) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "facade.jpg";
    WriteBytesTo(picture, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 640, 480));
    const std::size_t chars = LargestDescription();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fotex";
    exif["Exif.Image.ImageDescription"] = std::string(chars, 'x');
    TagExif(picture, exif);
    ASSERT_EQ(Value(ReadExif(picture), "Exif.Image.ImageDescription").size(), chars);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(Size(*form), QSize(480, 640));
    const Exiv2::ExifData kept = ReadExif(picture);
    EXPECT_EQ(Value(kept, "Exif.Image.ImageDescription").size(), chars);
    EXPECT_EQ(Value(kept, "Exif.Image.Make"), "Fotex");
  });
}

// A standard XMP packet written compactly up to its segment's limit, whose
// pixel counts a turn changes: written again it no longer fits. The user is
// told before anything is written; Cancel leaves the file as it was, OK
// writes it without the packet.
TEST_F(KeptWholeTest, MetadataTheNewFileCannotHoldAreNamedFirst) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "written" : "left");
    RunSession([&](TSession& s) {
      const fs::path picture = s.WorkFolder() / "facade.jpg";
      WriteBytesTo(picture, velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 640, 480));
      Exiv2::ExifData exif;
      exif["Exif.Image.Make"] = "Fotex";
      TagExif(picture, exif);
      const std::string head =
          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
          "rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" exif:PixelXDimension=\"640\" "
          "exif:PixelYDimension=\"480\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
      const std::string tail =
          "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
      const std::string packet = head + std::string(65450 - head.size() - tail.size(), 't') + tail;
      Insert(picture, {Segment(0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29),
                               Bytes(packet.begin(), packet.end()))});
      const Bytes before = ReadBytes(picture);
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      s.ExpectBox(write ? TMsgAnswer::kOk : TMsgAnswer::kCancel,
                  FormatMsg(msg::m6290, Text(QString("facade.jpg")), Text(QString("Xmp"))));
      const bool turned = s.Command(kCmdRotate90CW);
      if (write) {
        EXPECT_TRUE(turned);
        EXPECT_EQ(Size(*form), QSize(480, 640));
        EXPECT_EQ(Value(ReadExif(picture), "Exif.Image.Make"), "Fotex");
        EXPECT_EQ(EvenDecode(ReadBytes(picture)).width, 480u);
      } else {
        EXPECT_EQ(Size(*form), QSize(640, 480));
        EXPECT_TRUE(ReadBytes(picture) == before);
      }
    });
  }
}

// Recipe: another program puts a file in the photograph's place while the
// project of a turn is saved. The turned photograph placed again keeps its
// metadata, made from the old file, and the file found is kept beside.
TEST_F(KeptWholeTest, APhotographPlacedAgainAfterAnotherProgramKeepsItsMetadata) {
  RunSession([](TSession& s) {
    const fs::path picture = Photo(s, 640, 480);
    const Bytes other = velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, 64, 48);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    const TKeepStop previous = InstallKeepStop([&](TKeepStep at) {
      if (at != TKeepStep::kInPlace) return false;
      const fs::path next = s.WorkFolder() / "next.jpg";
      WriteBytesTo(next, other);
      fs::rename(next, picture);
      return false;
    });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    s.ExpectBox(TMsgAnswer::kOk,
                FormatMsg(msg::m6219, Text(QString::fromStdString(picture.string())),
                          Text(QString("facade-kept.jpg"))));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    InstallKeepStop(previous);
    EXPECT_TRUE(ReadBytes(s.WorkFolder() / "facade-kept.jpg") == other);
    const Exiv2::ExifData exif = ReadExif(picture);
    EXPECT_EQ(Value(exif, "Exif.Image.Make"), "Fotex");
    EXPECT_EQ(Value(exif, "Exif.Photo.PixelXDimension"), "480");
    EXPECT_EQ(EvenDecode(ReadBytes(picture)).width, 480u);
  });
}

// A w x h RGB PNG of the bit depth with the text chunks, through libpng.
void WritePng(const fs::path& file, std::uint32_t w, std::uint32_t h, int depth,
              const std::vector<std::pair<std::string, std::string>>& texts) {
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_IHDR(png, info, w, h, depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_text> chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].first.c_str());
    chunks[i].text = const_cast<char*>(texts[i].second.c_str());
  }
  if (!chunks.empty()) png_set_text(png, info, chunks.data(), int(chunks.size()));
  png_write_info(png, info);
  const std::size_t bytes = depth / 8;
  std::vector<std::uint8_t> row(std::size_t(w) * 3 * bytes);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 13 + y * 7);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

// The text chunks of a PNG, keyword and text.
std::vector<std::pair<std::string, std::string>> PngTexts(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> out;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, in);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_textp text = nullptr;
  const int n = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < n; ++i) out.emplace_back(text[i].key, text[i].text);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  return out;
}

// A TIFF of RGB pages of w x h, each at its bit depth and coding, its
// samples side by side or in planes, through libtiff.
struct TTiffPage {
  int depth = 8;
  std::uint16_t compression = COMPRESSION_LZW;
  bool planes = false;
  bool reduced = false;  // a reduced-resolution copy of a page
};

std::uint8_t Sample(int page, std::size_t i, std::uint32_t y) {
  return std::uint8_t(page ? 255 - (i + y) : i * 5 + y);
}

void WriteTiff(const fs::path& file, std::uint32_t w, std::uint32_t h,
               const std::vector<TTiffPage>& pages) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    const TTiffPage& p = pages[page];
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.depth);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    if (pages.size() > 1)
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.reduced ? FILETYPE_REDUCEDIMAGE : FILETYPE_PAGE);
    const std::size_t samples = p.planes ? 1 : 3;
    std::vector<std::uint8_t> row(std::size_t(w) * samples * (p.depth / 8));
    for (std::uint16_t plane = 0; plane < (p.planes ? 3 : 1); ++plane)
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = Sample(int(page), i + plane, y);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, plane), 1);
      }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// The pages of a TIFF: size, depth and samples as stored (side by side).
struct TTiffSamples {
  std::uint32_t width = 0, height = 0;
  int depth = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const TTiffSamples&) const = default;
};

std::vector<TTiffSamples> ReadTiff(const fs::path& file) {
  std::vector<TTiffSamples> out;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return out;
  do {
    TTiffSamples p;
    std::uint16_t depth = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &depth);
    p.depth = depth;
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < p.height; ++y) {
      TIFFReadScanline(tif, row.data(), y, 0);
      p.bytes.insert(p.bytes.end(), row.begin(), row.end());
    }
    out.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return out;
}

// The samples turned a quarter clockwise, `step` bytes a pixel.
TTiffSamples TurnedCw(const TTiffSamples& p, std::size_t step) {
  TTiffSamples t = p;
  t.width = p.height;
  t.height = p.width;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      std::copy_n(&p.bytes[(std::size_t(y) * p.width + x) * step], step,
                  &t.bytes[(std::size_t(x) * t.width + (p.height - 1 - y)) * step]);
  return t;
}

// Recipe: a 16-bit TIFF, and a TIFF of two pages, turned clockwise: the
// first page is turned at its depth, the second stays as it was.
TEST_F(KeptWholeTest, ATiffKeepsItsDepthAndItsPages) {
  const struct {
    const char* name;
    std::vector<TTiffPage> pages;
  } rows[] = {{"t16.tif", {{16}}}, {"two.tif", {{8}, {8}}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RunSession([&](TSession& s) {
      const fs::path picture = s.WorkFolder() / r.name;
      WriteTiff(picture, 64, 48, r.pages);
      const std::vector<TTiffSamples> before = ReadTiff(picture);
      ASSERT_EQ(before.size(), r.pages.size());
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
      ASSERT_NE(form, nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(kCmdRotate90CW));
      EXPECT_EQ(Size(*form), QSize(48, 64));
      const std::vector<TTiffSamples> after = ReadTiff(picture);
      ASSERT_EQ(after.size(), before.size());
      EXPECT_TRUE(after[0] == TurnedCw(before[0], std::size_t(3 * r.pages[0].depth / 8)));
      for (std::size_t page = 1; page < after.size(); ++page)
        EXPECT_TRUE(after[page] == before[page]);
    });
  }
}

// A reduced-resolution copy of the picture would show it unturned: it is
// said to be left out, and it is.
TEST_F(KeptWholeTest, AReducedCopyOfThePictureIsSaidAndLeftOut) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "preview.tif";
    WriteTiff(picture, 64, 48, {{8}, {8}, {8, COMPRESSION_LZW, false, true}});
    const std::vector<TTiffSamples> before = ReadTiff(picture);
    ASSERT_EQ(before.size(), 3u);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk,
                FormatMsg(msg::m6362, Text(QString("preview.tif")), Text(QString("1"))));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    const std::vector<TTiffSamples> after = ReadTiff(picture);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[1] == before[1]);
  });
}

// Recipe: a PNG with a title, an author and a description, turned: all
// three stay.
TEST_F(KeptWholeTest, APngKeepsItsTextChunks) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "facade.png";
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Title", "Facciata nord"}, {"Author", "Studio Rossi"}, {"Description", "rilievo 2026"}};
    WritePng(picture, 64, 48, 8, texts);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(Size(*form), QSize(48, 64));
    const auto kept = PngTexts(picture);
    for (const auto& t : texts) {
      SCOPED_TRACE(t.first);
      EXPECT_NE(std::find(kept.begin(), kept.end(), t), kept.end());
    }
  });
}

// The samples of a PNG, as stored, and its bit depth.
struct TPngSamples {
  std::uint32_t width = 0, height = 0;
  int depth = 0;
  std::vector<std::uint8_t> bytes;  // rows of RGB samples
};

TPngSamples ReadPng(const fs::path& file) {
  TPngSamples out;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, in);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.depth = png_get_bit_depth(png, info);
  const std::size_t row = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  for (std::uint32_t y = 0; y < out.height; ++y)
    out.bytes.insert(out.bytes.end(), rows[y], rows[y] + row);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  return out;
}

// Recipe: a 16-bit PNG, turned clockwise: 16 bits a sample still, each
// sample where the turn takes it.
TEST_F(KeptWholeTest, ASixteenBitPngStaysSixteenBit) {
  RunSession([](TSession& s) {
    const fs::path picture = s.WorkFolder() / "t16.png";
    WritePng(picture, 64, 48, 16, {});
    const TPngSamples before = ReadPng(picture);
    ASSERT_EQ(before.depth, 16);
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(Size(*form), QSize(48, 64));
    const TPngSamples after = ReadPng(picture);
    EXPECT_EQ(after.depth, 16);
    ASSERT_EQ(after.width, 48u);
    ASSERT_EQ(after.height, 64u);
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < before.height; ++y)
      for (std::uint32_t x = 0; x < before.width; ++x)
        for (std::size_t b = 0; b < 6; ++b)
          differing +=
              before.bytes[(std::size_t(y) * before.width + x) * 6 + b] !=
              after.bytes[(std::size_t(x) * after.width + (before.height - 1 - y)) * 6 + b];
    EXPECT_EQ(differing, 0u);
  });
}

// A 16-bit TIFF whose samples lie in planes, and a TIFF whose second page
// is coded as JPEG, turned: what the changed file cannot hold is said
// before anything changes. Cancel leaves the file and the picture as they
// were; OK turns it.
TEST_F(KeptWholeTest, PagesAndDepthTheNewFileCannotHoldAreSaidFirst) {
  const struct {
    const char* name;
    std::vector<TTiffPage> pages;
  } rows[] = {{"planes.tif", {{16, COMPRESSION_LZW, true}}},
              {"two.tif", {{8}, {8, COMPRESSION_JPEG}}}};
  for (const auto& r : rows)
    for (const bool go : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (go ? " turned" : " left"));
      RunSession([&](TSession& s) {
        const fs::path picture = s.WorkFolder() / r.name;
        WriteTiff(picture, 64, 48, r.pages);
        const Bytes before = ReadBytes(picture);
        TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
        ASSERT_NE(form, nullptr);
        const QString name(r.name);
        s.ExpectBox(go ? TMsgAnswer::kOk : TMsgAnswer::kCancel,
                    r.pages.size() > 1 ? FormatMsg(msg::m6292, Text(name), Text(QString("2")))
                                       : FormatMsg(msg::m6293, Text(name), Text(QString("16"))));
        if (go) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
        s.Command(kCmdRotate90CW);
        EXPECT_EQ(Size(*form), go ? QSize(48, 64) : QSize(64, 48));
        EXPECT_EQ(ReadBytes(picture) == before, !go);
      });
    }
}

}  // namespace
}  // namespace velumo::harness::imagetools

#pragma GCC diagnostic pop
