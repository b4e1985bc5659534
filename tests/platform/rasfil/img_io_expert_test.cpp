/*
 * Tests the expert's file reader and writer on real files: pixels and headers that must survive a
 * round trip, inputs that must be refused, and what a write does to the folder around its target.
 * Before each test the fixture makes one expert and from it a reader and a writer; the images a
 * test creates are handed the same expert. A typical test draws Pattern, writes it, reads it back
 * into an empty image and compares the two with ExpectSameImage. Tests of links, modes, locks and
 * mounts prepare the folder first, since the outcome of a write depends on what it finds there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/rasfil/img_io_expert.h"
#include "support/file_rights.h"
#include "support/made_files.h"

using namespace Imarex;
using Fondix::StdRef;

namespace {

class ImgIOExpertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("rasfil_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    expert_ = StdRef<IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    // A fatal failure here makes the framework skip the test body, so the tests can use the three
    // objects without checking them.
    ASSERT_TRUE(expert_);
    IImageFileReader* reader = nullptr;
    ASSERT_EQ(expert_->CreateImageReader(&reader), kCodecOk);
    reader_ = StdRef<IImageFileReader>::Adopt(reader);
    IImageFileWriter* writer = nullptr;
    ASSERT_EQ(expert_->CreateImageWriter(&writer), kCodecOk);
    writer_ = StdRef<IImageFileWriter>::Adopt(writer);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Path(const char* name) const { return (dir_ / name).u16string(); }
  std::string ReadFile(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  StdRef<IRasterImage> NewImage() {
    return StdRef<IRasterImage>::Adopt(new IRfRasterImageImp(expert_.get()));
  }
  // A 24-bit image with a pattern in every channel.
  StdRef<IRasterImage> Pattern(uint32_t bits, uint32_t w = 21, uint32_t h = 9) {
    auto image = NewImage();
    EXPECT_EQ(image->Create(w, h, bits), kRasterOk);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The casts keep the low byte, so the values wrap in larger images: at x = 24, 24 x 11 =
        // 264 becomes 8.
        const uint8_t sample[3] = {static_cast<uint8_t>(x * 11), static_cast<uint8_t>(y * 23),
                                   static_cast<uint8_t>(x * y)};
        image->SetPixelSample(x, y, sample);
      }
    // Two different values, so that a swap of the axes would show.
    image->SetResolutionX(300);
    image->SetResolutionY(150);
    return image;
  }

  // ASSERT returns from this helper alone; the calling test goes on after a mismatch. Rows are
  // reached through each image's own view, so the two strides need not be equal.
  static void ExpectSameImage(IRasterImage* a, IRasterImage* b) {
    RasterView va = a->View(), vb = b->View();
    ASSERT_EQ(va.width, vb.width);
    ASSERT_EQ(va.height, vb.height);
    ASSERT_EQ(va.bitsPerPixel, vb.bitsPerPixel);
    for (uint64_t y = 0; y < va.height; ++y)
      ASSERT_EQ(std::memcmp(va.Row(y), vb.Row(y), RowBytes(va.width, va.bitsPerPixel)), 0);
  }

  std::filesystem::path dir_;
  StdRef<IImgIOExpert> expert_;
  StdRef<IImageFileReader> reader_;
  StdRef<IImageFileWriter> writer_;
};

TEST_F(ImgIOExpertTest, LosslessFormatsRoundTripThroughFiles) {
  // One name without an extension serves all nine writes: the reader has to find the format in the
  // content, and from the second pass on each write replaces a file.
  for (int format : {kImgFormatBmp, kImgFormatPng, kImgFormatTiff}) {
    for (uint32_t bits : {8u, 24u, 32u}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " bits " << bits);
      auto image = Pattern(bits);
      ASSERT_EQ(writer_->Write(format, Path("img").c_str(), image.get()), kCodecOk);
      auto back = NewImage();
      ASSERT_EQ(reader_->ReadFromFile(Path("img").c_str(), back.get()), kCodecOk);
      ExpectSameImage(image.get(), back.get());
      uint32_t dpi = 0;
      back->GetResolutionX(&dpi);
      // BMP and PNG store pixels per metre: 300 dpi becomes 11811, which is 299.9994 on the way
      // back and has to be rounded, not cut.
      EXPECT_EQ(dpi, 300u);
    }
  }
}

TEST_F(ImgIOExpertTest, JpegFileKeepsSizeAndResolution) {
  auto image = Pattern(24);
  ASSERT_EQ(writer_->Write(kImgFormatJpeg, Path("a.jpg").c_str(), image.get()), kCodecOk);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  ASSERT_EQ(reader_->ReadInfo(Path("a.jpg").c_str(), &info), kCodecOk);
  EXPECT_EQ(std::u16string(info.FileName), Path("a.jpg"));
  EXPECT_EQ(info.Width, 21u);
  EXPECT_EQ(info.Height, 9u);
  EXPECT_EQ(info.BitsPerPixel, 24u);
  EXPECT_EQ(info.ResolutionX, 300u);
  EXPECT_EQ(info.ResolutionY, 150u);
  EXPECT_EQ(info.FileFormat, static_cast<uint32_t>(kImgFormatJpeg));
  info.Size = sizeof info - 1;
  EXPECT_EQ(reader_->ReadInfo(Path("a.jpg").c_str(), &info), kCodecBadArgument);
}

TEST_F(ImgIOExpertTest, InfoOfLargeFilesOfEveryFormat) {
  // Larger than the first block read for the information, so that formats
  // whose header lies further on are read again whole.
  auto image = Pattern(24, 700, 600);
  // As a bitmap the pixels alone take 700 x 600 x 3 = 1260000 bytes.
  for (int format : {kImgFormatBmp, kImgFormatPng, kImgFormatTiff, kImgFormatJpeg}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(writer_->Write(format, Path("big").c_str(), image.get()), kCodecOk);
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    ASSERT_EQ(reader_->ReadInfo(Path("big").c_str(), &info), kCodecOk);
    EXPECT_EQ(info.Width, 700u);
    EXPECT_EQ(info.Height, 600u);
    EXPECT_EQ(info.ResolutionX, 300u);
    EXPECT_EQ(info.FileFormat, static_cast<uint32_t>(format));
  }
}

TEST_F(ImgIOExpertTest, ReadFromStreamTakesExactlyItsBytes) {
  auto image = Pattern(8, 6, 4);
  auto encoded = StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  // Four foreign bytes stand on either side of the bitmap: the read has to start at the stream's
  // position and stop after `length` bytes, leaving the tail for whoever reads next.
  ASSERT_EQ(encoded->Write("head", 4), Flumex::kFlxOk);
  uint64_t length = 0;
  ASSERT_EQ(image->SaveToStream(kImgFormatBmp, encoded.get(), &length), kRasterOk);
  ASSERT_EQ(encoded->Write("tail", 4), Flumex::kFlxOk);
  std::vector<uint8_t> block = encoded->DetachData();

  auto in = StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(block.data(), block.size()), Flumex::kFlxOk);
  ASSERT_EQ(in->SetPosition(4), Flumex::kFlxOk);
  auto back = NewImage();
  ASSERT_EQ(reader_->ReadFromStream(kImgFormatBmp, length, in.get(), back.get()), kCodecOk);
  ExpectSameImage(image.get(), back.get());
  uint64_t position = 0;
  in->GetPosition(&position);
  EXPECT_EQ(position, 4 + length);
}

TEST_F(ImgIOExpertTest, ReadFromStreamRefusesALengthPastTheStream) {
  const uint8_t data[16] = {'B', 'M'};
  auto in = StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(data, sizeof data), Flumex::kFlxOk);
  auto back = Pattern(24, 2, 2);
  // 2^40 bytes are claimed from a stream of 16, so the length has to be held against the stream
  // before memory is taken for it.
  EXPECT_EQ(reader_->ReadFromStream(kImgFormatBmp, uint64_t{1} << 40, in.get(), back.get()),
            kCodecTruncated);
  // This length fits the stream, but 16 bytes cannot hold a bitmap's 14-byte file header and the
  // header after it.
  EXPECT_EQ(reader_->ReadFromStream(kImgFormatBmp, sizeof data, in.get(), back.get()),
            kCodecTruncated);
  // A failed read leaves the image as it was.
  uint32_t w = 0, h = 0;
  back->GetSize(&w, &h);
  EXPECT_EQ(w, 2u);
}

// A bitmap's information comes from its first block, checked against the
// file's size: a bitmap cut short is refused wherever the cut lies.
TEST_F(ImgIOExpertTest, InfoOfACutBitmapIsRefused) {
  auto image = Pattern(24, 700, 600);
  ASSERT_EQ(writer_->Write(kImgFormatBmp, Path("big.bmp").c_str(), image.get()), kCodecOk);
  const std::string whole = ReadFile("big.bmp");
  ASSERT_GT(whole.size(), size_t{1} << 20);
  // The whole file is a little over 1260000 bytes. The cuts fall one byte before the end, just
  // past 1 MiB and at half of it, so pixels are missing in each case while the headers are intact
  // and state the full size.
  for (size_t cut : {whole.size() - 1, (size_t{1} << 20) + 10, size_t{1} << 19}) {
    SCOPED_TRACE(cut);
    std::ofstream(dir_ / "cut.bmp", std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    EXPECT_EQ(reader_->ReadInfo(Path("cut.bmp").c_str(), &info), kCodecTruncated);
  }
}

TEST_F(ImgIOExpertTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  auto image = Pattern(24);
  ASSERT_EQ(writer_->Write(kImgFormatPng, Path("keep.png").c_str(), image.get()), kCodecOk);
  const std::string before = ReadFile("keep.png");
  // Neither an unknown format code nor an image without pixels may touch the file already there.
  EXPECT_EQ(writer_->Write(99, Path("keep.png").c_str(), image.get()), kCodecUnknownFormat);
  auto empty = NewImage();
  EXPECT_EQ(writer_->Write(kImgFormatPng, Path("keep.png").c_str(), empty.get()),
            kCodecBadArgument);
  EXPECT_EQ(ReadFile("keep.png"), before);
  EXPECT_EQ(writer_->Write(kImgFormatPng, Path("no/such/folder.png").c_str(), image.get()),
            kCodecWriteFailed);
  // One entry: no temporary is left, and the missing folder was not created on the way.
  EXPECT_EQ(FilesInFolder(), 1u);
}

// A replaced image is replaced as the work file is: through a link into
// the file it names (from the link's real folder), with the file's mode and
// group; a read-only file is refused before anything is written.
TEST_F(ImgIOExpertTest, AReplacedFileKeepsLinksAccessAndReadOnlyFiles) {
  namespace fs = std::filesystem;
  auto image = Pattern(24);
  fs::create_directories(dir_ / "real/photos");
  fs::create_directories(dir_ / "real/a");
  fs::create_directories(dir_ / "home/photos");
  // home/a leads to real/a, and the link in there says ../photos/grid.png. Seen from real/a that
  // is real/photos/grid.png; joined to the path as typed it would be home/photos/grid.png, so a
  // file stands there to show a wrong resolution.
  fs::create_symlink("../real/a", dir_ / "home/a");
  fs::create_symlink("../photos/grid.png", dir_ / "real/a/grid.png");
  std::ofstream(dir_ / "home/photos/grid.png") << "someone else's";
  ASSERT_EQ(writer_->Write(kImgFormatPng, Path("real/photos/grid.png").c_str(), image.get()),
            kCodecOk);
  // Root can give a file to an arbitrary group id, even one without a name; another user can only
  // count on a group of their own.
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  const fs::path real = dir_ / "real/photos/grid.png";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::chown(real.c_str(), uid_t(-1), group), 0);
  // Width and height are exchanged against the first picture, so the comparison below cannot pass
  // on the old content.
  auto turned = Pattern(24, 9, 21);
  EXPECT_EQ(writer_->Write(kImgFormatPng, Path("home/a/grid.png").c_str(), turned.get()), kCodecOk);
  EXPECT_TRUE(fs::is_symlink(dir_ / "real/a/grid.png"));
  EXPECT_EQ(ReadFile("home/photos/grid.png"), "someone else's");
  auto back = NewImage();
  ASSERT_EQ(reader_->ReadFromFile(real.u16string().c_str(), back.get()), kCodecOk);
  ExpectSameImage(back.get(), turned.get());
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, group);

  // Replacing a file by a rename needs rights on its folder, not on the file, and root passes over
  // the write bits altogether. The refusal expected here therefore has to come from a look at the
  // file's mode itself.
  ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
  const std::string before = ReadFile("real/photos/grid.png");
  // Cleared so that a value left by an earlier call cannot pass for the answer.
  errno = 0;
  EXPECT_EQ(writer_->Write(kImgFormatPng, Path("home/a/grid.png").c_str(), image.get()),
            kCodecWriteFailed);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadFile("real/photos/grid.png"), before);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(real.parent_path()), {})), 1u);
}

// What killed writes left beside a picture: the writer's own, named in the
// program's record, unlocked and holding nothing or an image's start, go
// at the next write in the folder; anything else stays, whatever its name
// (the names earlier versions used, which carried a process id, too), and
// gets in no write's way.
TEST_F(ImgIOExpertTest, LeftoversOfKilledWritesNeitherBlockNorStay) {
  namespace fs = std::filesystem;
  const velumo::testing::TMadeFilesRecords records;
  auto image = Pattern(24);
  const fs::path target = dir_ / "facade.png";
  std::ofstream(target) << "the picture before";
  const char kPng[] = "\x89PNG\r\n\x1a\n partial";
  // The length leaves out the literal's closing null. The text begins with the PNG signature,
  // which marks it as the start of an image.
  const std::string png(kPng, sizeof kPng - 1);
  // These names carry this process's own id, so a writer choosing names of that pattern would run
  // into 200 taken ones.
  for (int n = 0; n < 200; ++n) {
    fs::path old = target;
    old += ".~" + std::to_string(::getpid()) + "_" + std::to_string(n);
    std::ofstream(old) << "partial";
  }
  // Of these files, ours and empty meet the conditions for removal. The others each miss one or
  // more: notes is recorded but holds no image, held is recorded but locked, unrecorded is in no
  // record, other has a further suffix, and gone follows another name pattern.
  const fs::path ours = dir_ / ".velumo-image-AbCd1234.tmp";
  const fs::path empty = dir_ / ".velumo-image-Zz9Yy8Xx.tmp";
  const fs::path notes = dir_ / ".velumo-image-Notes123.tmp";
  const fs::path held = dir_ / ".velumo-image-Held1234.tmp";
  const fs::path unrecorded = dir_ / ".velumo-image-Ab12Cd34.tmp";
  const fs::path other = dir_ / ".velumo-image-AbCd1234.tmp.txt";
  const fs::path gone = target.string() + ".~999999999_0";
  for (const fs::path& p : {ours, held, unrecorded, other, gone})
    std::ofstream(p, std::ios::binary) << png;
  std::ofstream(empty).close();
  std::ofstream(notes) << "a user's notes";
  velumo::testing::MadeByAKilledProgram(Fondix::TMadeKind::kImageTemp, {ours, empty, notes, held});
  // A flock lock belongs to the open file, not to the process, so the writer meets it although it
  // runs in this same process. A read-only descriptor is enough for it.
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  const size_t before = FilesInFolder();
  ASSERT_EQ(writer_->Write(kImgFormatPng, target.u16string().c_str(), image.get()), kCodecOk);
  auto back = NewImage();
  ASSERT_EQ(reader_->ReadFromFile(target.u16string().c_str(), back.get()), kCodecOk);
  ExpectSameImage(back.get(), image.get());
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::exists(notes)) << "not what a write puts there";
  EXPECT_TRUE(fs::exists(held)) << "a write still under way";
  EXPECT_TRUE(fs::exists(unrecorded)) << "named in no record";
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(gone));
  EXPECT_EQ(FilesInFolder(), before - 2);
  ::close(lock);
  // With the lock closed, held is an ordinary leftover and the one file that still meets the
  // conditions, hence a count of 1.
  EXPECT_EQ(Rasfil::RemoveInterruptedImageWrites(dir_), 1u);
  EXPECT_FALSE(fs::exists(held));
}

// A name as long as the system allows, in bytes, in any script: written,
// read back, nothing else left in the folder.
TEST_F(ImgIOExpertTest, NamesOfTheLongestLengthAreWritten) {
  namespace fs = std::filesystem;
  auto image = Pattern(24);
  std::string accented, cjk;
  // 250 bytes of accents and 5 more, or 249 bytes of cjk and 6 more, make 255, as do 251 letters
  // and 4. A temporary named by adding to the target's name would be too long for the file system.
  for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";  // é, two bytes
  for (int i = 0; i < 83; ++i) cjk += "\xe6\xbc\xa2";    // 漢, three bytes
  const struct {
    std::string name;
    int format;
  } cases[] = {{std::string(251, 'a') + ".jpg", kImgFormatJpeg},
               {accented + "x.png", kImgFormatPng},
               {cjk + "ab.tif", kImgFormatTiff}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    ASSERT_EQ(c.name.size(), 255u);
    const fs::path target = dir_ / c.name;
    errno = 0;
    ASSERT_EQ(writer_->Write(c.format, target.u16string().c_str(), image.get()), kCodecOk)
        << std::strerror(errno);
    auto back = NewImage();
    ASSERT_EQ(reader_->ReadFromFile(target.u16string().c_str(), back.get()), kCodecOk);
    // Replaced too.
    ASSERT_EQ(writer_->Write(c.format, target.u16string().c_str(), image.get()), kCodecOk);
    EXPECT_EQ(FilesInFolder(), 1u);
    // Removed so that the next name starts in an empty folder and the count of 1 holds.
    fs::remove(target);
  }
}

// A new file has the mode the umask gives, a replaced one keeps its own.
TEST_F(ImgIOExpertTest, ANewFileHasTheUmasksModeAReplacedOneItsOwn) {
  auto image = Pattern(24);
  // A new file starts from 0666: without the bits of 022 that leaves 0644, without those of 027 it
  // leaves 0640.
  const struct { mode_t umask, expected; } cases[] = {{022, 0644}, {027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const mode_t old = ::umask(c.umask);
    const std::u16string target = Path("new.png");
    // The first pass leaves the file with mode 0604; unless it goes, the next pass would replace
    // it and keep that mode.
    std::filesystem::remove(target);
    EXPECT_EQ(writer_->Write(kImgFormatPng, target.c_str(), image.get()), kCodecOk);
    struct stat st {};
    ASSERT_EQ(::stat(std::filesystem::path(target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    // 0604 is a mode that neither umask gives, so after the second write it can only come from the
    // file replaced.
    ASSERT_EQ(::chmod(std::filesystem::path(target).c_str(), 0604), 0);
    EXPECT_EQ(writer_->Write(kImgFormatPng, target.c_str(), image.get()), kCodecOk);
    ASSERT_EQ(::stat(std::filesystem::path(target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ::umask(old);
  }
}

// A folder on a file system mounted read-only: the write answers EROFS,
// for a new file and for one it would replace, and changes nothing.
TEST_F(ImgIOExpertTest, AReadOnlyFileSystemIsToldByItsOwnReason) {
  auto image = Pattern(24);
  ASSERT_EQ(writer_->Write(kImgFormatPng, Path("old.png").c_str(), image.get()), kCodecOk);
  const std::string before = ReadFile("old.png");
  {
    // The guard lives as long as the block, so the folder can be changed again by the time
    // TearDown has to delete it.
    const velumo::testing::TReadOnlyMount readOnly(dir_);
    for (const char* name : {"old.png", "new.png"}) {
      SCOPED_TRACE(name);
      errno = 0;
      EXPECT_EQ(writer_->Write(kImgFormatPng, Path(name).c_str(), image.get()), kCodecWriteFailed);
      EXPECT_EQ(errno, EROFS);
    }
  }
  EXPECT_EQ(ReadFile("old.png"), before);
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(ImgIOExpertTest, UnknownFilesAnswerErrors) {
  std::ofstream(dir_ / "text", std::ios::binary) << "not an image";
  auto back = NewImage();
  // Three failures, three answers: content of no known format, a file that is not there, and a
  // null name.
  EXPECT_EQ(reader_->ReadFromFile(Path("text").c_str(), back.get()), kCodecUnknownFormat);
  EXPECT_EQ(reader_->ReadFromFile(Path("missing").c_str(), back.get()), kImgIOReadFailed);
  EXPECT_EQ(reader_->ReadFromFile(nullptr, back.get()), kCodecBadArgument);
}

}  // namespace
