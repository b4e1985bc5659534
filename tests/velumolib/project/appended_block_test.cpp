// Project blocks appended to image files and found through their trailer.
#include "velumolib/project/appended_block.h"

#include <gtest/gtest.h>

#include "project_file_fixture.h"

namespace VelumoLib::testing {
namespace {

using PrjBytes::GetU32;

TEST(AppendedBlock, JpegKeepsOpeningAndTheBlockLoadsBack) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const std::u16string name = dir.File("photo.jpg");
  auto picture = SolidImage(24, 0x808080);
  ASSERT_EQ(ExportVectorsToImgFile(project.get(), 3, 6, project->ImgIOExpert(), picture.get(),
                                   name.c_str(), 9),
            0u);
  // The trailer is the file's last 40 bytes: the mark at its start, the block's offset at byte 32
  // and its length at byte 36. That puts the two words 8 and 4 bytes before the end.
  const Bytes file = ReadAll(name);
  const uint32_t offset = GetU32(&file[file.size() - 8]);
  const uint32_t length = GetU32(&file[file.size() - 4]);
  // The block runs right up to the trailer and the trailer ends the file, so the three parts add
  // up exactly. The sum is done in 64 bits so that it cannot wrap.
  EXPECT_EQ(uint64_t(offset) + length + 40, file.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[file.size() - 40])), "$_$WINDUNERO$_$");

  // The image still opens.
  Imarex::IImageFileReader* raw = nullptr;
  ASSERT_EQ(project->ImgIOExpert()->CreateImageReader(&raw), 0);
  auto reader = Fondix::StdRef<Imarex::IImageFileReader>::Adopt(raw);
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  EXPECT_EQ(reader->ReadFromFile(name.c_str(), image.get()), 0);

  PrjRef loaded = NewProject();
  uint32_t version = 0;
  ASSERT_EQ(LoadFromImgFileWithVectors(loaded.get(), name.c_str(), &version), 0u);
  EXPECT_EQ(version, 9u);
  ASSERT_EQ(loaded->SrcImageRecCount(), 1u);
  ASSERT_EQ(loaded->CmpImageRecCount(), 1u);
  EXPECT_EQ(loaded->CmpImageRecAt(0)->ID, 6u);
  uint32_t count = 0;
  loaded->CmpImageRecAt(0)->Vectors.get()->GetCount(&count);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(loaded->CheckModified(), 1);
}

TEST(AppendedBlock, AppendingTwiceLoadsTheLastBlock) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const std::u16string name = dir.File("any.bin");
  WriteAll(name, Bytes(1000, 0x5A));
  // The two appends differ in pair and version, so the load below shows which block was taken.
  ASSERT_EQ(AppendDataToFile(project.get(), 3, 7, name.c_str(), 1), 0u);
  const size_t first = ReadAll(name).size();
  ASSERT_EQ(AppendDataToFile(project.get(), 3, 6, name.c_str(), 2), 0u);
  const Bytes file = ReadAll(name);
  EXPECT_EQ(GetU32(&file[file.size() - 8]), first);
  // The first block starts at 1000 and is first - 1040 bytes long, so its trailer begins at first
  // - 40. The offset word there must still read 1000, because the second append leaves the earlier
  // bytes alone.
  EXPECT_EQ(GetU32(&file[1000 + (first - 1040) + 32]), 1000u);
  PrjRef loaded = NewProject();
  uint32_t version = 0;
  ASSERT_EQ(LoadDataFromFile(loaded.get(), name.c_str(), &version), 0u);
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(loaded->CmpImageRecAt(0)->ID, 6u);
}

TEST(AppendedBlock, BadTrailersAnswer2) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const std::u16string name = dir.File("t.bin");
  WriteAll(name, Bytes(100, 1));
  ASSERT_EQ(AppendDataToFile(project.get(), 3, 7, name.c_str(), 1), 0u);
  const Bytes good = ReadAll(name);
  const size_t t = good.size() - 40;
  auto withWord = [&](size_t at, uint32_t v) {
    Bytes b = good;
    PrjBytes::PutU32(&b[at], v);
    return b;
  };
  Bytes badMark = good;
  badMark[t + 3] = 'X';
  const uint32_t length = GetU32(&good[t + 36]);
  // In order: one byte too short for a trailer, no mark, a damaged mark, a length one too long and
  // one too short, an offset that points at the trailer itself, and an offset that wraps in 32
  // bits (0xFFFFFFF0 + 40 gives 24).
  for (const Bytes& b : {Bytes(39, 0), Bytes(100, 1), badMark, withWord(t + 36, length + 1),
                         withWord(t + 36, length - 1), withWord(t + 32, uint32_t(t)),
                         withWord(t + 32, 0xFFFFFFF0)}) {
    PrjRef p = NewProject();
    EXPECT_EQ(LoadDataFromBytes(p.get(), b, nullptr), 2u);
    EXPECT_EQ(p->SrcImageRecCount(), 0u);
  }
  // A pair that does not exist appends nothing.
  EXPECT_NE(AppendDataToFile(project.get(), 3, 99, name.c_str(), 1), 0u);
  // The variants above were built in memory, so the file on disk must still equal the bytes read
  // after the one good append.
  EXPECT_EQ(ReadAll(name), good);
}

}  // namespace
}  // namespace VelumoLib::testing
