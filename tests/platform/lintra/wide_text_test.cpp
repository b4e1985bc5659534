#include "platform/lintra/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideText, CompareNoCaseFoldsCase) {
  struct Case {
    std::u16string a, b;
    int sign;
  };
  const Case cases[] = {
      {u"P12", u"p12", 0},         {u"Città", u"CITTÀ", 0}, {u"ab", u"AB", 0},
      {u"straße", u"STRASSE", 0},  // full folding
      {u"ΣΊΣΥΦΟΣ", u"σίσυφος", 0}, {u"a", u"b", -1},        {u"B", u"a", 1},
      {u"ab", u"abc", -1},         {u"", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
    int r = Lintra::CompareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    // The folding is a key: equal keys exactly when the texts compare equal.
    EXPECT_EQ(Lintra::FoldCase(c.a) == Lintra::FoldCase(c.b), c.sign == 0);
  }
  EXPECT_EQ(Lintra::CompareNoCase(static_cast<const char16_t*>(nullptr), u""), 0);
  EXPECT_LT(Lintra::CompareNoCase(nullptr, u"a"), 0);
}

TEST(WideText, CopyToFieldCutsAndAlwaysTerminates) {
  struct Case {
    std::u16string text;
    std::u16string kept;
  };
  const Case cases[] = {
      {u"abc", u"abc"},      {u"abcd", u"abc"},  // width 4: three units and the zero
      {u"abcdefgh", u"abc"}, {u"", u""},        {u"ab\U0001F600", u"ab"},  // never half a pair
  };
  for (const Case& c : cases) {
    char16_t field[6];
    std::fill(std::begin(field), std::end(field), u'#');
    Lintra::CopyToField(field, 4, c.text);
    EXPECT_EQ(Lintra::FieldText(field, 4), c.kept);
    for (size_t i = c.kept.size(); i < 4; ++i) EXPECT_EQ(field[i], u'\0');
    EXPECT_EQ(field[4], u'#');  // nothing past the width
  }
  char16_t one[1] = {u'#'};
  Lintra::CopyToField(one, 1, u"abc");
  EXPECT_EQ(one[0], u'\0');
  Lintra::CopyToField(one, 1, static_cast<const char16_t*>(nullptr));
}

TEST(WideText, FieldWithoutTerminatorGivesWidthLessOne) {
  const char16_t full[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(Lintra::FieldText(full, 4), u"abc");
  const char full8[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(Lintra::ReadAnsiField(full8, 4), u"abc");
}

TEST(WideText, AnsiFieldsConvertCutAndTerminate) {
  char field[6];
  std::fill(std::begin(field), std::end(field), '#');
  Lintra::WriteAnsiField(field, 5, u"é€\u4E2Dxyz");
  EXPECT_EQ(std::string(field, 5), std::string("\xE9\x80?x\0", 5));
  EXPECT_EQ(field[5], '#');
  EXPECT_EQ(Lintra::ReadAnsiField(field, 5), u"é€?x");
}

TEST(WideText, FormatCodeFitsOrRefuses) {
  EXPECT_EQ(Lintra::FormatCode(u"P", 12), u"P12");
  EXPECT_EQ(Lintra::FormatCode(u"", -7), u"-7");
  char16_t field[5];
  EXPECT_TRUE(Lintra::FormatCode(field, 5, u"PT", 99));  // four units and the zero
  EXPECT_EQ(Lintra::FieldText(field, 5), u"PT99");
  EXPECT_FALSE(Lintra::FormatCode(field, 5, u"PT", 100));
  EXPECT_EQ(field[0], u'\0');
  EXPECT_FALSE(Lintra::FormatCode(field, 0, u"", 1));
}

}  // namespace
