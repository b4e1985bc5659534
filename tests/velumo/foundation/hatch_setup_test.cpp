#include "velumo/foundation/hatch_setup.h"

#include "shell_fixture.h"

namespace velumo {
namespace {

class HatchSetupTest : public testing::ShellTest {
 protected:
  void TearDown() override {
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
  ASSERT_EQ(HatchRegistry->FindPatternByName(u"brick", &brick), 0);
  const Trattex::HatchPatternRecord* info = HatchRegistry->GetPatternInfo(brick);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->CategoryNumber, 2);
  EXPECT_EQ(std::u16string(info->CategoryName), u"Murature e materiali");
  LoadHatchRegistry(u".ENG");
  EXPECT_EQ(CategoryNames(), (std::vector<std::u16string>{u"General", u"Masonry and materials"}));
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
  for (std::uint32_t id : HatchRegistry->EnumCategoryPatterns(1))
    names.push_back(HatchRegistry->GetPatternInfo(id)->Name);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], u"SOLID");
  EXPECT_EQ(names[1], u"LINES45");
}

TEST_F(HatchSetupTest, RegistryFileFaultsLeaveCategoriesEmptyNeverReadOutside) {
  const std::string hatches = (Data() / "Support/Hatches").string();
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

TEST_F(HatchSetupTest, MissingRegistryOrBadExtensionGivesOnlySolid) {
  for (const char16_t* ext : {u".NONE", u"./../x", u"ITA"}) {
    LoadHatchRegistry(ext);
    EXPECT_EQ(HatchRegistry->PatternCount(), 1u);
    EXPECT_TRUE(HatchRegistry->EnumCategories().empty());
  }
}

}  // namespace
}  // namespace velumo
