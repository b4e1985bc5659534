// The work-file reader's rules for fields that could be damaged or come from
// a newer writer: what is refused, what is kept and written back unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "project_file_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {
namespace {

using PrjBytes::GetU32;
using PrjBytes::PutU32;

// Answers the first chunk with this tag in file order. A tag may occur more than once, as "VeVL"
// does for several images, so callers reach the first image's list.
std::optional<ChunkAt> FindChunk(const Bytes& file, const char* tag) {
  for (const ChunkAt& c : Chunks(file))
    if (TagText(c.tag) == tag) return c;
  return std::nullopt;
}

// A project with one source image holding the given vectors.
PrjRef ProjectWithVectors(std::vector<std::unique_ptr<VLS_VELUMOVECTOR>> vectors) {
  // Checks here are EXPECT rather than ASSERT because an ASSERT returns without a value and so
  // works only in void functions. A failed step is reported and the project is still returned.
  PrjRef project = NewProject();
  std::unique_ptr<VLS_SRCIMAGE> src;
  EXPECT_EQ(project->AllocVLS_SRCIMAGE(&src), 0u);
  src->ID = 1;
  // The loop runs by reference so that each record can be moved out of the parameter. The vectors
  // go in before the image is appended, since that call takes the image itself away.
  for (auto& v : vectors)
    EXPECT_EQ(src->Vectors.get()->AdoptVectorRecord(std::move(v), nullptr), 0u);
  EXPECT_EQ(project->AppendSrcImageRec(std::move(src)), 0u);
  return project;
}

TEST(ProjectFileReader, AVectorOfAnUnknownKindIsKeptAndWrittenBackUnchanged) {
  ScratchDir dir;
  std::vector<std::unique_ptr<VLS_VELUMOVECTOR>> vectors;
  vectors.push_back(VectorRec(VVK_LINE, 1, {{0, 0}, {10, 0}}));
  // The unknown kind stands between two known ones. A reader that misjudged its length would lose
  // its place and fail on the point after it.
  vectors.push_back(VectorRec(99, 2, {{1, 2}, {3, 4}, {5, 6}}));
  vectors.back()->Text = u"newer";
  vectors.push_back(VectorRec(VVK_POINT, 3, {{7, 7}}));
  PrjRef project = ProjectWithVectors(std::move(vectors));
  const Bytes first = SaveToFileBytes(project.get(), dir);

  // 99 is no answer the loader is expected to give, so a result that was never written cannot pass
  // for success.
  unsigned rc = 99;
  PrjRef loaded = LoadBytes(first, &rc);
  ASSERT_EQ(rc, 0u) << "one element of an unknown kind must not refuse the whole file";
  IVelumoVectorsImp& set = *loaded->SrcImageRecAt(0)->Vectors.get();
  uint32_t count = 0;
  set.GetCount(&count);
  ASSERT_EQ(count, 3u);
  const VLS_VELUMOVECTOR& kept = *set.RecordByIndex(1);
  EXPECT_EQ(kept.Kind.Kind, 99u);
  EXPECT_EQ(kept.UniqueID, 2u);
  EXPECT_EQ(kept.Vertices.size(), 3u);
  ASSERT_TRUE(kept.Text);
  EXPECT_EQ(*kept.Text, u"newer");
  // The user can still reach it through an ordinary vector wrapper.
  IVelumoVector* wrapper = nullptr;
  ASSERT_EQ(set.GetVectorByIndex(1, &wrapper), 0u);
  ASSERT_NE(wrapper, nullptr);
  wrapper->Release();

  // Its element is written back byte for byte.
  auto vectorList = [](const Bytes& file) {
    // The chunk is taken with its 12-byte header, so a changed size or version would show as well
    // as a changed element. A missing list gives empty bytes instead of reading an empty optional.
    const auto list = FindChunk(file, "VeVL");
    EXPECT_TRUE(list);
    if (!list) return Bytes();
    return Bytes(file.begin() + std::ptrdiff_t(list->offset),
                 file.begin() + std::ptrdiff_t(list->offset + 12 + list->size));
  };
  EXPECT_EQ(vectorList(SaveToFileBytes(loaded.get(), dir)), vectorList(first));
}

TEST(ProjectFileReader, AnExtensionOnAVectorOfAnUnknownKindIsDamage) {
  ScratchDir dir;
  std::vector<std::unique_ptr<VLS_VELUMOVECTOR>> vectors;
  vectors.push_back(VectorRec(99, 1, {{1, 2}}));
  PrjRef project = ProjectWithVectors(std::move(vectors));
  Bytes b = SaveToFileBytes(project.get(), dir);
  const auto list = FindChunk(b, "VeVL");
  ASSERT_TRUE(list);
  // Grow the only element by an extension of 4 bytes: length word 4, then 0.
  const size_t element = list->offset + 12 + 16;
  // An element's length word counts what follows its 12-byte header, so this is the first byte
  // after the element and the place for the extension.
  const size_t end = element + 12 + GetU32(&b[element]);
  const uint8_t extension[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.begin() + std::ptrdiff_t(end), extension, extension + 8);
  // The element and the list both grow by the 8 inserted bytes. With all lengths consistent, only
  // the extension itself can be the reason for the refusal.
  PutU32(&b[element], GetU32(&b[element]) + 8);
  PutU32(&b[list->offset], list->size + 8);
  unsigned rc = 99;
  LoadBytes(b, &rc);
  EXPECT_EQ(rc, 2u);
}

TEST(ProjectFileReader, TracingSettingsWithACurrentPresetPastTheTableAreRefused) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const Bytes good = SaveToFileBytes(project.get(), dir);
  const auto pyas = FindChunk(good, "PYAS");
  ASSERT_TRUE(pyas);
  // 31 is the last index taken and 32 the first refused. 0xFFFFFFFF would be -1 in a signed
  // comparison and slip in below 32.
  const struct {
    uint32_t current;
    unsigned rc;
  } cases[] = {{0, 0}, {31, 0}, {32, 2}, {0xFFFFFFFF, 2}};
  for (const auto& c : cases) {
    Bytes b = good;
    PutU32(&b[pyas->offset + 12 + 12], c.current);
    unsigned rc = 99;
    LoadBytes(b, &rc);
    EXPECT_EQ(rc, c.rc) << "current preset " << c.current;
  }
}

TEST(ProjectFileReader, AThumbnailMustFillItsElementExactly) {
  ScratchDir dir;
  PrjRef project = FullProject();
  const Bytes good = SaveToFileBytes(project.get(), dir);
  for (const char* tag : {"SThL", "CThL"}) {
    const auto list = FindChunk(good, tag);
    ASSERT_TRUE(list) << tag;
    // The first element's header follows the count (and the source ID of "CThL").
    const size_t element = list->offset + 12 + (tag[0] == 'C' ? 8 : 4);
    // The picture size is the third word of the element's payload, so the payload is 12 bytes
    // longer than the picture: a picture of 100 bytes makes an element of 112.
    const size_t n = element + 12 + 8;
    ASSERT_EQ(GetU32(&good[element]), GetU32(&good[n]) + 12) << tag;
    for (int delta : {-1, -12}) {
      Bytes b = good;
      // Only the picture size shrinks while the element keeps its length, so 1 or 12 bytes are
      // left over at its end. Even one stray byte is refused.
      PutU32(&b[n], uint32_t(int64_t(GetU32(&b[n])) + delta));
      unsigned rc = 99;
      LoadBytes(b, &rc);
      EXPECT_EQ(rc, 2u) << tag << " picture size changed by " << delta;
    }
  }
}

TEST(ProjectFileReader, FontSizesKeepTheirSignFlagBothWaysIncludingTheLowestInteger) {
  ScratchDir dir;
  // A set flag is stored as a negative size: 240 with the flag becomes -240, or 0xFFFFFF10.
  // INT_MIN has no positive counterpart, so its bits stay 0x80000000 and must still come back as
  // INT_MIN with the flag set.
  const struct {
    int32_t size;
    bool flag;
    uint32_t stored;  // the first font integer in the file
  } cases[] = {{240, false, 240},
               {240, true, uint32_t(-240)},
               {INT_MAX, true, uint32_t(-INT_MAX)},
               {INT_MIN, true, 0x80000000u}};
  for (const auto& c : cases) {
    auto text = VectorRec(VVK_TEXT, 1, {{7, 8}});
    text->Text = u"T";
    text->Font = std::make_unique<FontSettings>();
    // The block is cleared before its fields are set, so every field the test leaves alone is
    // written as zero.
    std::memset(static_cast<void*>(text->Font.get()), 0, sizeof(FontSettings));
    text->Font->Size = sizeof(FontSettings);
    text->Font->Size1 = c.size;
    text->Font->SetBit11(c.flag);
    std::vector<std::unique_ptr<VLS_VELUMOVECTOR>> vectors;
    vectors.push_back(std::move(text));
    PrjRef project = ProjectWithVectors(std::move(vectors));
    const Bytes b = SaveToFileBytes(project.get(), dir);
    const auto list = FindChunk(b, "VeVL");
    ASSERT_TRUE(list);
    // Element header, then the record: the font block starts at byte 100.
    const size_t record = list->offset + 12 + 16 + 12;
    // The first font integer follows the 256 bytes at the start of the font block, which puts it
    // at byte 356 of the record.
    EXPECT_EQ(GetU32(&b[record + 100 + 256]), c.stored) << c.size;
    unsigned rc = 99;
    PrjRef loaded = LoadBytes(b, &rc);
    ASSERT_EQ(rc, 0u) << c.size;
    const VLS_VELUMOVECTOR& back = *loaded->SrcImageRecAt(0)->Vectors.get()->RecordByIndex(0);
    ASSERT_TRUE(back.Font);
    EXPECT_EQ(back.Font->Size1, c.size);
    EXPECT_EQ(back.Font->Bit11(), c.flag) << c.size;
  }
}

}  // namespace
}  // namespace VelumoLib::testing
