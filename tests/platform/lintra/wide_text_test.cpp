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
      {u"P12", u"p12", 0},
      {u"Città", u"CITTÀ", 0},
      {u"ab", u"AB", 0},
      {u"straße", u"STRASSE", 0},  // full folding
      {u"ΣΊΣΥΦΟΣ", u"σίσυφος", 0},
      {u"a", u"b", -1},
      {u"B", u"a", 1},
      {u"ab", u"abc", -1},
      {u"", u"", 0},
      {u"\u212Aelvin", u"KELVIN", 0},  // the Kelvin sign folds to ASCII
      {u"\u017F1", u"S1", 0},          // so does the long s
      {u"P12", u"P13", -1},
      {u"\u0001", u"\u0001", 0},
      // An ASCII start, then letters only ICU folds.
      {u"Straße", u"STRASSE", 0},
      {u"abc\u212A", u"ABCk", 0},
      {u"abd\u00E9", u"ABC\u00C9", 1},
      {u"BYLAYER", u"ByLayer", 0},
      {u"ByLayer", u"BYBLOCK", 1},
      {u"[", u"a", -1},  // folding lower-cases: 'a' sorts after '['
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
    int r = Lintra::CompareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    // The folding is a key: equal keys exactly when the texts compare equal.
    EXPECT_EQ(Lintra::FoldCase(c.a) == Lintra::FoldCase(c.b), c.sign == 0);
    // The same without the folded copies, and a hash that follows them.
    EXPECT_EQ(Lintra::SameFolding(c.a, c.b), c.sign == 0);
    if (c.sign == 0) {
      EXPECT_EQ(Lintra::FoldedHash(c.a), Lintra::FoldedHash(c.b));
    }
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

TEST(WideText, Utf8FieldsRoundTripEveryCharacter) {
  const std::u16string names[] = {
      u"foto \"q\" été 日本.jpg",     u"façade", u"ASCII only", u"€ Ω ß", u"emoji \U0001F600 end",
      u"\u0080\u0081\u009F controls", u""};
  for (const std::u16string& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    char field[64];
    std::fill(std::begin(field), std::end(field), '#');
    ASSERT_TRUE(Lintra::WriteUtf8Field(field, 64, name));
    EXPECT_EQ(Lintra::ReadUtf8Field(field, 64), name);
  }
  // ASCII stays byte for byte; other text is UTF-8.
  char field[16] = {};
  ASSERT_TRUE(Lintra::WriteUtf8Field(field, 16, u"plan.jpg"));
  EXPECT_EQ(std::string(field), "plan.jpg");
  ASSERT_TRUE(Lintra::WriteUtf8Field(field, 16, u"été日"));
  EXPECT_EQ(std::string(field), "\xC3\xA9t\xC3\xA9\xE6\x97\xA5");
}

TEST(WideText, Utf8FieldsReadOlderCodePageBytes) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"fa\xE7"
       "ade.jpg",
       u"façade.jpg"},                          // Latin-1 and Windows-1252 alike
      {"\x80 \x9Cuvre", u"€ œuvre"},            // Windows-1252 only
      {"caf\xC3", u"caf\u00C3"},                // a cut UTF-8 sequence is not UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},  // nor is an encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    char field[32] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), field);
    EXPECT_EQ(Lintra::ReadUtf8Field(field, 32), c.text);
  }
}

TEST(WideText, Utf8FieldsCutBetweenCharactersAndTellIt) {
  struct Case {
    std::u16string text;
    size_t width;
    bool whole;
    std::string bytes;  // what the field holds before its zeros
  };
  const Case cases[] = {
      {u"abc", 4, true, "abc"},
      {u"abcd", 4, false, "abc"},
      {u"ééé", 7, true, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      // Six bytes of UTF-8 do not fit five: the older code page holds the
      // three characters in three, as files written before hold them.
      {u"ééé", 6, true, "\xE9\xE9\xE9"},
      // No 8-bit code page holds CJK: the cut keeps whole characters.
      {u"a日本", 6, false, "a\xE6\x97\xA5"},
      {u"a日本", 8, true, "a\xE6\x97\xA5\xE6\x9C\xAC"},
      {u"\U0001F600\U0001F600", 8, false, "\xF0\x9F\x98\x80"},
      // The older code page's bytes must not read back as other UTF-8.
      {u"Ã©Ã©Ã©", 7, false, "\xC3\x83\xC2\xA9\xC3\x83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    char field[16];
    std::fill(std::begin(field), std::end(field), '#');
    EXPECT_EQ(Lintra::WriteUtf8Field(field, c.width, c.text), c.whole);
    EXPECT_EQ(std::string(field, c.bytes.size()), c.bytes);
    for (size_t i = c.bytes.size(); i < c.width; ++i) EXPECT_EQ(field[i], '\0') << i;
    EXPECT_EQ(field[c.width], '#');  // nothing past the width
    if (c.whole) {
      EXPECT_EQ(Lintra::ReadUtf8Field(field, c.width), c.text);
    }
  }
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
