// Images kept in the work file's folder are found beside the work file
// wherever its folder is copied or moved; images elsewhere keep their
// absolute place; files without the places chunk load as they always did.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "project_file_fixture.h"

namespace VelumoLib::testing {
namespace {

namespace fs = std::filesystem;
using PrjBytes::GetU32;

void Touch(const fs::path& file, const char* content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

std::u16string SrcName(IVelumoProjectImp* p, uint32_t index) {
  return std::u16string(PrjBytes::WideField(p->SrcImageRecAt(index)->FileName, kFileNameChars));
}
std::u16string CmpName(IVelumoProjectImp* p, uint32_t index) {
  return std::u16string(PrjBytes::WideField(p->CmpImageRecAt(index)->FileName, kFileNameChars));
}

// A photograph beside the work file, one elsewhere, and a rectified bitmap
// of the first in a folder below the work file's.
PrjRef SurveyProject(const fs::path& survey, const fs::path& elsewhere) {
  PrjRef project = NewProject();
  const auto addSrc = [&](uint32_t id, const fs::path& file) {
    std::unique_ptr<VLS_SRCIMAGE> src;
    EXPECT_EQ(project->AllocVLS_SRCIMAGE(&src), 0u);
    src->ID = id;
    Lintra::CopyToField(src->FileName, kFileNameChars, file.u16string());
    EXPECT_EQ(project->AppendSrcImageRec(std::move(src)), 0u);
  };
  addSrc(1, survey / "photo.jpg");
  addSrc(2, elsewhere / "far.jpg");
  std::unique_ptr<VLS_CMPIMAGE> rect;
  EXPECT_EQ(project->AllocVLS_CMPIMAGE(kCompKindRect, &rect), 0u);
  rect->ID = 4;
  rect->SrcImageID = 1;
  Lintra::CopyToField(rect->FileName, kFileNameChars, (survey / "out" / "p_R1.bmp").u16string());
  EXPECT_EQ(project->AppendCmpImageRec(std::move(rect)), 0u);
  Touch(survey / "photo.jpg", "original");
  Touch(survey / "out" / "p_R1.bmp", "bitmap");
  Touch(elsewhere / "far.jpg", "far");
  return project;
}

PrjRef Load(const fs::path& file) {
  PrjRef project = NewProject();
  EXPECT_EQ(LoadProjectFromFile(project.get(), file.u16string().c_str(), nullptr), 0u);
  return project;
}

TEST(ProjectFilePlaces, ACopiedProjectFolderNamesItsOwnImagesAndKeepsThoseElsewhere) {
  ScratchDir dir;
  const fs::path survey = dir.path() / "survey", elsewhere = dir.path() / "photos";
  PrjRef project = SurveyProject(survey, elsewhere);
  ASSERT_EQ(SaveProjectToFile(project.get(), (survey / "p.vwk").u16string().c_str(), 7, 0), 0u);
  fs::copy(survey, dir.path() / "variant", fs::copy_options::recursive);

  const struct {
    const char* name;
    fs::path folder;
  } rows[] = {{"original", survey}, {"copy", dir.path() / "variant"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrjRef loaded = Load(row.folder / "p.vwk");
    ASSERT_EQ(loaded->SrcImageRecCount(), 2u);
    EXPECT_EQ(SrcName(loaded.get(), 0), (row.folder / "photo.jpg").u16string());
    EXPECT_EQ(SrcName(loaded.get(), 1), (elsewhere / "far.jpg").u16string());
    EXPECT_EQ(CmpName(loaded.get(), 0), (row.folder / "out" / "p_R1.bmp").u16string());
    // Reading the names changes nothing to save.
    EXPECT_EQ(loaded->CheckModified(), 1);
  }
  // Saved again from the copy, the copy keeps naming its own images.
  PrjRef copy = Load(dir.path() / "variant" / "p.vwk");
  const fs::path third = dir.path() / "third";
  fs::create_directories(third);
  ASSERT_EQ(
      SaveProjectToFile(copy.get(), (dir.path() / "variant" / "p.vwk").u16string().c_str(), 7, 0),
      0u);
  fs::copy(dir.path() / "variant", third, fs::copy_options::recursive);
  EXPECT_EQ(SrcName(Load(third / "p.vwk").get(), 0), (third / "photo.jpg").u16string());
}

TEST(ProjectFilePlaces, TheFileStillNamesAbsolutePlacesForEarlierReaders) {
  ScratchDir dir;
  const fs::path survey = dir.path() / "survey", elsewhere = dir.path() / "photos";
  PrjRef project = SurveyProject(survey, elsewhere);
  const fs::path file = survey / "p.vwk";
  ASSERT_EQ(SaveProjectToFile(project.get(), file.u16string().c_str(), 7, 0), 0u);
  Bytes b = ReadAll(file.u16string());
  // The image lists keep the full names; one more chunk holds the places
  // of the two images inside the folder.
  std::vector<ChunkAt> places;
  for (const ChunkAt& c : Chunks(b))
    if (TagText(c.tag) == "RelN") places.push_back(c);
  ASSERT_EQ(places.size(), 1u);
  const ChunkAt& c = places[0];
  EXPECT_EQ(c.version, 0x10000u);
  ASSERT_EQ(c.size, 4u + 2 * 264);
  EXPECT_EQ(GetU32(&b[c.offset + 12]), 2u);
  EXPECT_EQ(GetU32(&b[c.offset + 16]), 1u);
  EXPECT_EQ(GetU32(&b[c.offset + 20]), 0xFFFFFFFFu);
  EXPECT_EQ(PrjBytes::GetAnsi(&b[c.offset + 24], 256), u"photo.jpg");
  EXPECT_EQ(GetU32(&b[c.offset + 16 + 264]), 1u);
  EXPECT_EQ(GetU32(&b[c.offset + 20 + 264]), 4u);
  EXPECT_EQ(PrjBytes::GetAnsi(&b[c.offset + 24 + 264], 256), u"out/p_R1.bmp");

  // Without the chunk, as an earlier program wrote it, the copy loads the
  // recorded names.
  b.erase(b.begin() + std::ptrdiff_t(c.offset), b.begin() + std::ptrdiff_t(c.offset + 12 + c.size));
  const fs::path variant = dir.path() / "variant";
  fs::copy(survey, variant, fs::copy_options::recursive);
  WriteAll((variant / "p.vwk").u16string(), b);
  PrjRef old = Load(variant / "p.vwk");
  EXPECT_EQ(SrcName(old.get(), 0), (survey / "photo.jpg").u16string());
  EXPECT_EQ(CmpName(old.get(), 0), (survey / "out" / "p_R1.bmp").u16string());
}

// The work file moved alone: its images are not beside it, and stay where
// they were; an image missing in both places is looked for beside it.
TEST(ProjectFilePlaces, AWorkFileMovedWithoutItsImagesKeepsTheirPlaces) {
  ScratchDir dir;
  const fs::path survey = dir.path() / "survey", elsewhere = dir.path() / "photos";
  PrjRef project = SurveyProject(survey, elsewhere);
  ASSERT_EQ(SaveProjectToFile(project.get(), (survey / "p.vwk").u16string().c_str(), 7, 0), 0u);
  const fs::path alone = dir.path() / "alone";
  fs::create_directories(alone);
  fs::copy_file(survey / "p.vwk", alone / "p.vwk");
  fs::remove(survey / "out" / "p_R1.bmp");
  PrjRef loaded = Load(alone / "p.vwk");
  EXPECT_EQ(SrcName(loaded.get(), 0), (survey / "photo.jpg").u16string());
  EXPECT_EQ(CmpName(loaded.get(), 0), (alone / "out" / "p_R1.bmp").u16string());
}

// Saved through a link to a work file in another folder, the images are
// placed relative to the folder the file lands in.
TEST(ProjectFilePlaces, PlacesAreTakenFromTheFolderTheWorkFileReallyLiesIn) {
  ScratchDir dir;
  const fs::path real = dir.path() / "real" / "dir", elsewhere = dir.path() / "photos";
  PrjRef project = SurveyProject(real, elsewhere);
  fs::create_directories(dir.path() / "L" / "d");
  const fs::path link = dir.path() / "L" / "d" / "p.vwk";
  fs::create_symlink("../../real/dir/p.vwk", link);
  ASSERT_EQ(SaveProjectToFile(project.get(), link.u16string().c_str(), 7, 0), 0u);
  EXPECT_TRUE(fs::is_symlink(link));
  ASSERT_TRUE(fs::is_regular_file(real / "p.vwk"));
  fs::copy(dir.path() / "real", dir.path() / "copy", fs::copy_options::recursive);
  PrjRef loaded = Load(dir.path() / "copy" / "dir" / "p.vwk");
  EXPECT_EQ(SrcName(loaded.get(), 0), (dir.path() / "copy" / "dir" / "photo.jpg").u16string());
  // Opened through the link, the images beside the file it names.
  EXPECT_EQ(SrcName(Load(link).get(), 0), (real / "photo.jpg").u16string());
}

TEST(ProjectFilePlaces, ADamagedPlacesChunkIsRefused) {
  ScratchDir dir;
  const fs::path survey = dir.path() / "survey";
  PrjRef project = SurveyProject(survey, dir.path() / "photos");
  const fs::path file = survey / "p.vwk";
  ASSERT_EQ(SaveProjectToFile(project.get(), file.u16string().c_str(), 7, 0), 0u);
  const Bytes good = ReadAll(file.u16string());
  size_t at = 0;
  for (const ChunkAt& c : Chunks(good))
    if (TagText(c.tag) == "RelN") at = c.offset;
  ASSERT_NE(at, 0u);
  const struct {
    const char* name;
    size_t offset;
    uint32_t value;
  } rows[] = {{"version 2.0", at + 4, 0x20000}, {"count beyond the payload", at + 12, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes b = good;
    PrjBytes::PutU32(&b[row.offset], row.value);
    WriteAll(file.u16string(), b);
    PrjRef loaded = NewProject();
    EXPECT_EQ(LoadProjectFromFile(loaded.get(), file.u16string().c_str(), nullptr), 2u);
  }
  // A name that climbs out of the folder is passed over, even where it
  // names a file.
  Bytes b = good;
  std::memcpy(&b[at + 24], "../x/photo.jpg", 15);
  const fs::path variant = dir.path() / "variant";
  fs::copy(survey, variant, fs::copy_options::recursive);
  Touch(dir.path() / "x" / "photo.jpg", "outside");
  WriteAll((variant / "p.vwk").u16string(), b);
  EXPECT_EQ(SrcName(Load(variant / "p.vwk").get(), 0), (survey / "photo.jpg").u16string());
}

}  // namespace
}  // namespace VelumoLib::testing
