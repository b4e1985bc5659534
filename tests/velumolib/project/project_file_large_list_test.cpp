// A vector list of several megabytes, which the loader reads a window at a
// time: elements across window edges and one element longer than a window
// load exactly, and damage anywhere in the list is still refused.
#include <gtest/gtest.h>

#include "project_file_fixture.h"

namespace VelumoLib::testing {
namespace {

// A source image with `count` polylines of 2 to 40 vertices, a text every
// seventh, and one polyline of `longOne` vertices in the middle.
PrjRef ProjectWithLongList(uint32_t count, uint32_t longOne) {
  PrjRef project = NewProject();
  std::unique_ptr<VLS_SRCIMAGE> src;
  EXPECT_EQ(project->AllocVLS_SRCIMAGE(&src), 0u);
  src->ID = 1;
  src->Thumbnail = SolidImage(8, 0x404040);
  IVelumoVectorsImp* set = src->Vectors.get();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = i == count / 2 ? longOne : 2 + i % 39;
    auto v = std::make_unique<VLS_VELUMOVECTOR>(VelumoVectorKind{VVK_POLYLINE, 0});
    v->UniqueID = i + 1;
    v->LineStyleName = i % 3 ? u"CONTINUOUS" : u"DASHED";
    if (i % 7 == 0) v->Text = u"Sill " + std::u16string(1, char16_t(u'a' + i % 26));
    for (uint32_t k = 0; k < n; ++k) {
      VLS_VELUMOVECTORVERTEX vx{};
      vx.ImagePt = {i + k * 0.25, i * 0.5 - k};
      vx.WorldPt = {vx.ImagePt.x * 0.01, vx.ImagePt.y * 0.01};
      vx.Z = k;
      v->Vertices.push_back(vx);
    }
    EXPECT_EQ(set->AdoptVectorRecord(std::move(v), nullptr), 0u);
  }
  set->SetNextUniqueID(count + 1);
  EXPECT_EQ(project->AppendSrcImageRec(std::move(src)), 0u);
  return project;
}

TEST(ProjectFileLargeList, LoadsAndSavesBackTheSameBytesFromFileAndStream) {
  ScratchDir dir;
  // About 4 MB of list, with one element of 2 MB.
  PrjRef first = ProjectWithLongList(1500, 24000);
  const Bytes saved = SaveToFileBytes(first.get(), dir);
  size_t list = 0;
  for (const ChunkAt& c : Chunks(saved))
    if (TagText(c.tag) == "VeVL") list = c.size;
  ASSERT_GT(list, size_t{3} << 20);

  PrjRef fromFile = NewProject();
  const std::u16string name = dir.File("save.vpr");
  ASSERT_EQ(LoadProjectFromFile(fromFile.get(), name.c_str(), nullptr), 0u);
  const std::u16string again = dir.File("again.vpr");
  ASSERT_EQ(SaveProjectToFile(fromFile.get(), again.c_str(), 7, 0), 0u);
  EXPECT_TRUE(ReadAll(again) == saved);

  unsigned rc = 99;
  PrjRef fromStream = LoadBytes(saved, &rc);
  ASSERT_EQ(rc, 0u);
  const std::u16string third = dir.File("third.vpr");
  ASSERT_EQ(SaveProjectToFile(fromStream.get(), third.c_str(), 7, 0), 0u);
  EXPECT_TRUE(ReadAll(third) == saved);
}

// Loading into a project that holds another file's vectors, then the same
// file again, gives the same vectors each time: the same bytes saved back,
// each unique ID found at its place, line-style names shorter, longer and
// other than the default read whole.
TEST(ProjectFileLargeList, LoadingOverALoadedProjectKeepsEveryVector) {
  ScratchDir dir;
  PrjRef first = ProjectWithLongList(1500, 300);
  IVelumoVectorsImp* set = first->SrcImageRecAt(0)->Vectors.get();
  const std::u16string longName = u"DASH_DOT_DOT_LONGER_THAN_THE_DEFAULT";
  const std::u16string accented = u"TRATTEGGIO_\u00C8";
  set->RecordByIndex(1)->LineStyleName = longName;
  set->RecordByIndex(2)->LineStyleName = accented;
  set->RecordByIndex(4)->LineStyleName = u"";
  const Bytes saved = SaveToFileBytes(first.get(), dir);
  const std::u16string name = dir.File("save.vpr");
  const std::u16string other = dir.File("other.vpr");
  PrjRef small = ProjectWithLongList(40, 5);
  ASSERT_EQ(SaveProjectToFile(small.get(), other.c_str(), 7, 0), 0u);

  PrjRef project = NewProject();
  ASSERT_EQ(LoadProjectFromFile(project.get(), other.c_str(), nullptr), 0u);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(LoadProjectFromFile(project.get(), name.c_str(), nullptr), 0u);
    ASSERT_EQ(project->SrcImageRecCount(), 1u);
    IVelumoVectorsImp* loaded = project->SrcImageRecAt(0)->Vectors.get();
    uint32_t count = 0;
    loaded->GetCount(&count);
    ASSERT_EQ(count, 1500u);
    for (uint32_t id : {1u, 2u, 750u, 1499u, 1500u}) {
      uint32_t index = kNoIndex;
      EXPECT_EQ(loaded->IndexByUniqueID(id, &index), 0u);
      EXPECT_EQ(index, id - 1);
    }
    EXPECT_EQ(loaded->RecordByIndex(0)->LineStyleName, u"DASHED");
    EXPECT_EQ(loaded->RecordByIndex(1)->LineStyleName, longName);
    EXPECT_EQ(loaded->RecordByIndex(2)->LineStyleName, accented);
    EXPECT_EQ(loaded->RecordByIndex(4)->LineStyleName, u"");
    EXPECT_EQ(loaded->RecordByIndex(5)->LineStyleName, u"CONTINUOUS");
    const std::u16string back = dir.File("back.vpr");
    ASSERT_EQ(SaveProjectToFile(project.get(), back.c_str(), 7, 0), 0u);
    EXPECT_TRUE(ReadAll(back) == saved);
  }
}

// Saving over a large file replaces it whole, and a later save over that
// one too.
TEST(ProjectFileLargeList, SavesOverAnExistingFileReplaceIt) {
  ScratchDir dir;
  const std::u16string name = dir.File("same.vpr");
  PrjRef large = ProjectWithLongList(1500, 24000);
  PrjRef small = ProjectWithLongList(10, 3);
  ASSERT_EQ(SaveProjectToFile(large.get(), name.c_str(), 7, 0), 0u);
  const Bytes largeBytes = ReadAll(name);
  ASSERT_EQ(SaveProjectToFile(small.get(), name.c_str(), 7, 0), 0u);
  const Bytes smallBytes = ReadAll(name);
  EXPECT_LT(smallBytes.size(), largeBytes.size() / 100);
  ASSERT_EQ(SaveProjectToFile(large.get(), name.c_str(), 7, 0), 0u);
  EXPECT_TRUE(ReadAll(name) == largeBytes);
  unsigned rc = 99;
  LoadBytes(smallBytes, &rc);
  EXPECT_EQ(rc, 0u);
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// Cuts inside the list, at and around window edges and inside the long
// element, and an element size that runs past the list: each answers 2
// and leaves nothing loaded.
TEST(ProjectFileLargeList, DamageDeepInTheListIsRefused) {
  ScratchDir dir;
  PrjRef project = ProjectWithLongList(1500, 24000);
  const Bytes full = SaveToFileBytes(project.get(), dir);
  ChunkAt list{};
  for (const ChunkAt& c : Chunks(full))
    if (TagText(c.tag) == "VeVL") list = c;
  const size_t body = list.offset + 12;
  const size_t window = size_t{1} << 20;
  for (size_t cut : {body + 16 + 5, body + window - 1, body + window, body + window + 7,
                     body + list.size / 2, body + 2 * window + 3, body + list.size - 1}) {
    SCOPED_TRACE(cut);
    const std::u16string name = dir.File("cut.vpr");
    WriteAll(name, Bytes(full.begin(), full.begin() + cut));
    PrjRef loaded = NewProject();
    EXPECT_EQ(LoadProjectFromFile(loaded.get(), name.c_str(), nullptr), 2u);
    EXPECT_EQ(loaded->SrcImageRecCount(), 0u);
  }
  // The first element claims the whole list and more.
  Bytes hostile = full;
  PrjBytes::PutU32(&hostile[body + 16], list.size);
  const std::u16string name = dir.File("hostile.vpr");
  WriteAll(name, hostile);
  PrjRef loaded = NewProject();
  EXPECT_EQ(LoadProjectFromFile(loaded.get(), name.c_str(), nullptr), 2u);
  EXPECT_EQ(loaded->SrcImageRecCount(), 0u);
}

}  // namespace
}  // namespace VelumoLib::testing
