/*
 * Checks how the hatch registry is built from a PatRegistry file, chosen by its extension, and
 * from the pattern files that it lists. LoadHatchRegistry rebuilds the global HatchRegistry, and
 * the tests then look patterns up by name, id or category. The later fixture adds a small registry
 * of two files to follow the cache: a first load writes a .bpa file for each pattern file, and a
 * later load reads that in its place while it still matches. A message box handler collects the
 * reports of failed writes.
 */
#include "velumo/foundation/hatch_setup.h"

#include <QStringList>
#include <chrono>
#include <fstream>
#include <iterator>

#include "shell_fixture.h"
#include "velumo/foundation/seams.h"

namespace velumo {
namespace {

class HatchSetupTest : public testing::ShellTest {
 protected:
  void TearDown() override {
    // The registry is global and outlives the test, so it is freed before the base fixture clears
    // up.
    FreeHatchRegistry();
    ShellTest::TearDown();
  }
  std::vector<std::u16string> CategoryNames() {
    std::vector<std::u16string> names;
    for (const auto& c : HatchRegistry->EnumCategories()) names.push_back(c.name);
    return names;
  }
};

TEST_F(HatchSetupTest, EachLanguageNamesTheCategoriesOfTheSameFiles) {
  LoadHatchRegistry(u".ITA");
  EXPECT_EQ(CategoryNames(), (std::vector<std::u16string>{u"Generali", u"Murature e materiali"}));
  std::uint32_t brick = 0;
  // FindPatternByName returns 0 when the name is found and 1 when it is not; the id comes back
  // through the pointer.
  ASSERT_EQ(HatchRegistry->FindPatternByName(u"brick", &brick), 0);
  const Trattex::HatchPatternRecord* info = HatchRegistry->GetPatternInfo(brick);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->CategoryNumber, 2);
  EXPECT_EQ(std::u16string(info->CategoryName), u"Murature e materiali");
  LoadHatchRegistry(u".ENG");
  EXPECT_EQ(CategoryNames(), (std::vector<std::u16string>{u"General", u"Masonry and materials"}));
  // Without an extension the load uses a registry with category names of its own: "Masonry", where
  // .ENG has "Masonry and materials".
  LoadHatchRegistry();
  EXPECT_EQ(CategoryNames(), (std::vector<std::u16string>{u"General", u"Masonry"}));
}

TEST_F(HatchSetupTest, SolidAlwaysExistsAndCategoriesKeepFileOrder) {
  LoadHatchRegistry(u".ENG");
  std::uint32_t solid = 0;
  ASSERT_EQ(HatchRegistry->FindPatternByName(u"SOLID", &solid), 0);
  EXPECT_EQ(HatchRegistry->GetDefaultPatternID(), solid);
  EXPECT_TRUE(HatchRegistry->GetPatternInfo(solid)->IsSolid());
  std::vector<std::u16string> names;
  // The ids come in the order of registration, with SOLID ahead of the patterns read from the
  // file.
  for (std::uint32_t id : HatchRegistry->EnumCategoryPatterns(1))
    names.push_back(HatchRegistry->GetPatternInfo(id)->Name);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], u"SOLID");
  EXPECT_EQ(names[1], u"LINES45");
}

TEST_F(HatchSetupTest, RegistryFileFaultsLeaveCategoriesEmptyNeverReadOutside) {
  const std::string hatches = (Data() / "Support/Hatches").string();
  // Each entry has its own fault. Category 1 has a name of 70 letters, cut to 63. Category 2
  // points out of the hatch folder, so its file is not read although secret.pat exists there.
  // Number 3 has a file but no name and becomes DEFAULT. Number 4 has a name but no file and stays
  // empty, and number 5, within the count, has neither.
  WriteFile(Data() / "Support/Hatches/PatRegistry.TST",
            "[Categories]\nCount=5\n1=" + std::string(70, 'N') +
                "\n2=Fuori\n4=Senza file\n[Files]\n1=one.pat\n2=../../secret.pat\n3=two.pat\n");
  WriteFile(Data() / "Support/Hatches/one.pat", "*ONE, first\n0, 0, 0, 0, 1\n");
  WriteFile(Data() / "Support/Hatches/two.pat", "*TWO, second\n90, 0, 0, 0, 2\n");
  WriteFile(Data() / "secret.pat", "*SECRET\n0, 0, 0, 0, 1\n");
  LoadHatchRegistry(u".TST");
  std::uint32_t id = 0;
  ASSERT_EQ(HatchRegistry->FindPatternByName(u"ONE", &id), 0);
  EXPECT_EQ(std::u16string(HatchRegistry->GetPatternInfo(id)->CategoryName),
            std::u16string(63, u'N'));
  ASSERT_EQ(HatchRegistry->FindPatternByName(u"TWO", &id), 0);
  EXPECT_EQ(std::u16string(HatchRegistry->GetPatternInfo(id)->CategoryName), u"DEFAULT");
  EXPECT_EQ(HatchRegistry->FindPatternByName(u"SECRET", &id), 1);
  EXPECT_TRUE(HatchRegistry->EnumCategoryPatterns(4).empty());
}

// A registry "PatRegistry.TST" of two categories, each with its own file.
class HatchCacheTest : public HatchSetupTest {
 protected:
  // The base goes first because the files below are written into its data folder.
  void SetUp() override {
    HatchSetupTest::SetUp();
    WriteFile(Hatches() / "PatRegistry.TST",
              "[Categories]\nCount=2\n1=Uno\n2=Due\n[Files]\n1=one.pat\n2=two.pat\n");
    WriteFile(Hatches() / "one.pat", "*ONE, first\n0, 0, 0, 0, 1\n");
    WriteFile(Hatches() / "two.pat", "*TWO, second\n90, 0, 0, 0, 2\n");
    // The handler holds this fixture's address, so TearDown must put the previous one back before
    // the fixture is destroyed.
    previous = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      boxes << text;
      return TMsgAnswer::kOk;
    });
  }
  void TearDown() override {
    TMsgBox::Install(previous);
    HatchSetupTest::TearDown();
  }
  std::filesystem::path Hatches() const { return Data() / "Support/Hatches"; }
  static std::filesystem::path Cache(const char* name) {
    return Folders().Cache / "Hatches" / name;
  }
  static bool Known(const char16_t* name) {
    std::uint32_t id = 0;
    return HatchRegistry->FindPatternByName(name, &id) == 0;
  }
  QStringList boxes;
  TMsgBox::THandler previous;
};

TEST_F(HatchCacheTest, APatternFileReadLeavesACacheThatIsReadInsteadOfIt) {
  LoadHatchRegistry(u".TST");
  ASSERT_TRUE(Known(u"ONE"));
  ASSERT_TRUE(std::filesystem::is_regular_file(Cache("one.bpa")));
  ASSERT_TRUE(std::filesystem::is_regular_file(Cache("two.bpa")));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  // A cache that stands for its file is read instead of it: a pattern only
  // the cache holds is registered.
  const auto stamp = std::filesystem::last_write_time(Hatches() / "one.pat");
  // The cache carries the modification time of its pattern file, not the time at which it was
  // written.
  EXPECT_EQ(std::filesystem::last_write_time(Cache("one.bpa")), stamp);
  WriteFile(Cache("one.bpa"), "*CACHED, from the cache\n0, 0, 0, 0, 1\n");
  // Rewriting the cache moved its time, so the stamp is put back to keep it equal to that of
  // one.pat.
  std::filesystem::last_write_time(Cache("one.bpa"), stamp);
  LoadHatchRegistry(u".TST");
  EXPECT_TRUE(Known(u"CACHED"));
  EXPECT_FALSE(Known(u"ONE"));
  EXPECT_TRUE(Known(u"TWO"));
}

TEST_F(HatchCacheTest, AnEditedPatternFileIsReadAgainAndRenewsItsCache) {
  LoadHatchRegistry(u".TST");
  ASSERT_TRUE(Known(u"ONE"));
  WriteFile(Hatches() / "one.pat", "*EDITED, changed\n45, 0, 0, 0, 1\n");
  // Both files may have been written within one tick of the file clock; five seconds more make the
  // times differ for certain.
  std::filesystem::last_write_time(
      Hatches() / "one.pat",
      std::filesystem::last_write_time(Cache("one.bpa")) + std::chrono::seconds(5));
  LoadHatchRegistry(u".TST");
  EXPECT_TRUE(Known(u"EDITED"));
  EXPECT_FALSE(Known(u"ONE"));
  std::ifstream in(Cache("one.bpa"));
  const std::string cached((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(cached.find("*EDITED"), std::string::npos) << cached;
}

TEST_F(HatchCacheTest, ACacheThatCannotBeWrittenIsReportedOncePerCategory) {
  // A folder where the first cache would go: it cannot be written.
  std::filesystem::create_directories(Cache("one.bpa"));
  LoadHatchRegistry(u".TST");
  // The cache of two.pat can be written, so the one box is about one.pat.
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(
      boxes[0],
      QStringLiteral("Could not write %1!").arg(QString::fromStdString(Cache("one.bpa").string())));
  // The patterns read from the file are registered all the same.
  EXPECT_TRUE(Known(u"ONE"));
  EXPECT_TRUE(Known(u"TWO"));
  // Every build says so again.
  LoadHatchRegistry(u".TST");
  // The list is not emptied between the loads, so a count of two means one new box from the
  // second.
  EXPECT_EQ(boxes.size(), 2);
  EXPECT_TRUE(Known(u"ONE"));
}

TEST_F(HatchSetupTest, MissingRegistryOrBadExtensionGivesOnlySolid) {
  // The three fail in different ways: no such registry, a path in place of a plain extension, and
  // a missing leading dot.
  for (const char16_t* ext : {u".NONE", u"./../x", u"ITA"}) {
    LoadHatchRegistry(ext);
    EXPECT_EQ(HatchRegistry->PatternCount(), 1u);
    EXPECT_TRUE(HatchRegistry->EnumCategories().empty());
  }
}

}  // namespace
}  // namespace velumo
