// The scrambled image container: written and read back, and refused for
// every file that is not one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "support/temp_folder.h"
#include "tests/velumo/foundation/shell_fixture.h"
#include "velumo/project/scrambled_image.h"

namespace velumo::testing {
namespace {

namespace fs = std::filesystem;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// A file that cannot be opened gives an empty vector, because the stream iterator is then at its
// end from the start.
std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file is replaced. The stream is a temporary that closes at the end of the statement,
// so the bytes can be read back at once.
void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds a 24-bit picture whose three samples depend on the position in different ways, so that a
// shifted row, swapped axes or swapped channels would change what a test reads back.
RasterRef Gradient(uint32_t w, uint32_t h) {
  auto image = RasterRef::Adopt(new Imarex::IRfRasterImageImp());
  EXPECT_EQ(image->Create(w, h, 24, nullptr), 0);
  image->BeginAccess();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The casts wrap above 255, which the sizes used here do not reach: in a 70 x 45 picture the
      // largest samples are 207, 220 and 113.
      const uint8_t s[3] = {uint8_t(x * 3), uint8_t(y * 5), uint8_t((x + y) & 0xFF)};
      image->SetPixelSample(x, y, s);
    }
  image->EndAccess();
  return image;
}

// Passes the reader's code out through rc and adopts whatever picture came back; when the reader
// leaves raw null, the returned reference tests as false.
RasterRef Read(const fs::path& file, uint32_t* rc) {
  Imarex::IRasterImage* raw = nullptr;
  *rc = ReadScrambledImageFile(file.u16string().c_str(), nullptr, &raw);
  return RasterRef::Adopt(raw);
}

// Each test gets a fixture object, and so a folder, of its own. The tests that count the files
// left in the folder depend on that.
class ScrambledImageTest : public ::testing::Test {
 protected:
  TempFolder dir{"tqi"};
};

TEST_F(ScrambledImageTest, EachKindWritesAndReadsBackTheSamePicture) {
  auto image = Gradient(70, 45);
  // The three kinds go to the same path, so the second and third rounds also check that an
  // existing container is replaced, and the final count is one file.
  for (uint32_t kind : {kScrambledPng, kScrambledBmp, kScrambledJpeg}) {
    const fs::path file = dir.Path() / "a.tqi";
    ASSERT_EQ(WriteScrambledImageFile(file.u16string().c_str(), nullptr, image.get(), kind), 0u);
    uint32_t rc = 1;
    auto back = Read(file, &rc);
    ASSERT_EQ(rc, 0u) << std::hex << kind;
    uint32_t w = 0, h = 0;
    back->GetSize(&w, &h);
    EXPECT_EQ(w, 70u);
    EXPECT_EQ(h, 45u);
    uint8_t a[3], b[3];
    // Gradient puts the samples 99, 105 and 54 at (33, 21): 33 * 3, 21 * 5 and 33 + 21.
    image->GetPixelSample(33, 21, a);
    back->GetPixelSample(33, 21, b);
    // Lossless kinds exactly, JPEG near.
    const int tolerance = kind == kScrambledJpeg ? 12 : 0;
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(int(a[c]) - int(b[c])), tolerance);
    // No plain picture signature shows in the file.
    const auto bytes = Bytes(file);
    // Building the string from a range keeps zero bytes, so the searches cover the whole file and
    // do not stop at the first zero.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("PNG"), std::string::npos);
    EXPECT_EQ(text.find("JFIF"), std::string::npos);
  }
  // Nothing but the container is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(ScrambledImageTest, OrdinaryFilesAndShortFilesAreRefusedWithTwo) {
  const fs::path sample = RepositoryRoot() / "samples" / "facade-perspective.jpg";
  uint32_t rc = 0;
  EXPECT_FALSE(Read(sample, &rc));
  EXPECT_EQ(rc, 2u);
  const fs::path tiny = dir.Path() / "tiny.tqi";
  WriteBytes(tiny, std::vector<uint8_t>(47, 0x41));
  EXPECT_FALSE(Read(tiny, &rc));
  EXPECT_EQ(rc, 2u);
  // For a missing file only failure is required, not a particular code, unlike the 2 demanded for
  // files that exist but are no container.
  EXPECT_FALSE(Read(dir.Path() / "missing.tqi", &rc));
  EXPECT_NE(rc, 0u);
  // Missing arguments answer 10, which keeps them apart from the 2 for unacceptable content or an
  // unknown kind.
  EXPECT_EQ(ReadScrambledImageFile(nullptr, nullptr, nullptr), 10u);
  EXPECT_EQ(WriteScrambledImageFile(u"x.tqi", nullptr, nullptr, kScrambledPng), 10u);
  auto image = Gradient(4, 4);
  EXPECT_EQ(WriteScrambledImageFile((dir.Path() / "k.tqi").u16string().c_str(), nullptr,
                                    image.get(), 0x1234),
            2u);
  EXPECT_FALSE(fs::exists(dir.Path() / "k.tqi"));
}

// A container written by hand: the header as given, then `payload`.
fs::path Container(const fs::path& file, ScrambledImageHeader header,
                   std::vector<uint8_t> payload) {
  ScrambleInPlace(payload, header.PayloadKey);
  // The payload is scrambled before this step because its key has to be read while the header is
  // still plain. Both parameters are copies, so the caller's header and payload stay plain for the
  // next case.
  MaskScrambledHeader(&header);
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  WriteBytes(file, bytes);
  return file;
}

TEST_F(ScrambledImageTest, OneMatchingCheckWordIsEnoughAndHostileLengthsAreRefused) {
  auto image = Gradient(20, 10);
  const fs::path good = dir.Path() / "good.tqi";
  ASSERT_EQ(WriteScrambledImageFile(good.u16string().c_str(), nullptr, image.get(), kScrambledBmp),
            0u);
  auto bytes = Bytes(good);
  ScrambledImageHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // The masking undoes itself: applied to the header from the file it gives the plain fields, and
  // Container applies it again before writing.
  MaskScrambledHeader(&header);
  const std::vector<uint8_t> plainPayload = [&] {
    std::vector<uint8_t> p(bytes.begin() + sizeof header, bytes.end());
    // Scrambling a second time with the same key restores the plain payload, which Container can
    // then scramble anew for each case.
    ScrambleInPlace(p, header.PayloadKey);
    return p;
  }();

  // Each case alters a valid header in one respect, so a refusal can be put down to that change
  // alone.
  struct Case {
    const char* name;
    std::function<void(ScrambledImageHeader&)> change;
    bool readable;
  };
  const Case cases[] = {
      {"seven check words spoilt",
       [](ScrambledImageHeader& h) {
         // Starting at 1 leaves the first check word intact, the single match that still makes the
         // file readable.
         for (int i = 1; i < 8; ++i) h.CheckWords[i] ^= 0x55;
       },
       true},
      {"all check words spoilt",
       [](ScrambledImageHeader& h) {
         for (auto& w : h.CheckWords) w ^= 0x55;
       },
       false},
      {"length past the file", [](ScrambledImageHeader& h) { h.PayloadLength = 0xFFFFFFF0u; },
       false},
      {"length one past the payload",
       [&](ScrambledImageHeader& h) { h.PayloadLength = uint32_t(plainPayload.size() + 1); },
       false},
      {"length zero", [](ScrambledImageHeader& h) { h.PayloadLength = 0; }, false},
      {"unknown kind", [](ScrambledImageHeader& h) { h.PayloadKind = 7; }, false},
  };
  // The header is copied afresh for every case, so changes do not add up. The file name is reused,
  // which leaves good.tqi and case.tqi, the two files counted at the end.
  for (const Case& c : cases) {
    ScrambledImageHeader h = header;
    c.change(h);
    const fs::path file = Container(dir.Path() / "case.tqi", h, plainPayload);
    uint32_t rc = 0;
    auto back = Read(file, &rc);
    // Only success or failure is compared; the code of a refusal is printed but not prescribed.
    EXPECT_EQ(rc == 0, c.readable) << c.name << " answered " << rc;
    EXPECT_EQ(bool(back), c.readable) << c.name;
  }
  // The reader leaves no file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(ScrambledImageTest, TheTransformTwiceGivesBackTheBytesOverSeveralChunks) {
  // The sizes cover an empty buffer, a single byte, exactly one chunk, and three chunks followed
  // by a partial one of 17 bytes.
  for (size_t size :
       {size_t(0), size_t(1), size_t(kScrambledChunkSize), size_t(3 * kScrambledChunkSize + 17)}) {
    std::vector<uint8_t> bytes(size);
    // The values count up from 7 and wrap from 255 to 0, since the counter is a single byte.
    std::iota(bytes.begin(), bytes.end(), uint8_t(7));
    const auto original = bytes;
    ScrambleInPlace(bytes, 0xDEADBEEF);
    // An empty buffer cannot change and a single byte might come out the same by chance, so a
    // difference is required only of longer ones.
    if (size > 16) {
      EXPECT_NE(bytes, original) << size;
    }
    ScrambleInPlace(bytes, 0xDEADBEEF);
    EXPECT_EQ(bytes, original) << size;
  }
  // Two containers of one picture differ, and both read back.
  auto image = Gradient(8, 8);
  const fs::path a = dir.Path() / "a.tqi", b = dir.Path() / "b.tqi";
  ASSERT_EQ(WriteScrambledImageFile(a.u16string().c_str(), nullptr, image.get(), kScrambledPng),
            0u);
  // The tick counter must move between the two.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
  }
  ASSERT_EQ(WriteScrambledImageFile(b.u16string().c_str(), nullptr, image.get(), kScrambledPng),
            0u);
  EXPECT_NE(Bytes(a), Bytes(b));
  uint32_t rc = 1;
  EXPECT_TRUE(Read(b, &rc));
  EXPECT_EQ(rc, 0u);
}

TEST_F(ScrambledImageTest, AFailedWriteKeepsTheFileThatWasThere) {
  const fs::path file = dir.Path() / "keep.tqi";
  // These three bytes stand for an earlier file. They must survive, so a failed write may not
  // truncate the target first.
  WriteBytes(file, {1, 2, 3});
  // A picture without pixels cannot be encoded.
  auto empty = RasterRef::Adopt(new Imarex::IRfRasterImageImp());
  EXPECT_NE(WriteScrambledImageFile(file.u16string().c_str(), nullptr, empty.get(), kScrambledPng),
            0u);
  EXPECT_EQ(Bytes(file), (std::vector<uint8_t>{1, 2, 3}));
  // A folder that takes no files, whoever asks.
  auto image = Gradient(4, 4);
  // The kernel's /proc takes no new files even from root, whereas a folder made read-only by its
  // permissions would not stop root.
  EXPECT_NE(
      WriteScrambledImageFile(u"/proc/velumo-container.tqi", nullptr, image.get(), kScrambledPng),
      0u);
  // Only keep.tqi may remain, so the failed write of the empty picture must not leave a partial
  // file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velumo::testing
