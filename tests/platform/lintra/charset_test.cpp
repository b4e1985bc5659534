#include "platform/lintra/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Charset, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = Lintra::AnsiToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(Lintra::WideToAnsi(wide), all);
}

TEST(Charset, KnownCharacters) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  };
  const Case cases[] = {
      {"abc", u"abc"},     {"\x80", u"\u20AC"},  // euro sign
      {"\xE9\xC8", u"éÈ"}, {"\x9F", u"\u0178"},  // Y with diaeresis
      {"\x81", u"\u0081"},                       // unassigned byte keeps its value
      {"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lintra::AnsiToWide(c.ansi), c.wide);
    EXPECT_EQ(Lintra::WideToAnsi(c.wide), c.ansi);
  }
}

TEST(Charset, UnmappableCharactersBecomeOneQuestionMarkEach) {
  EXPECT_EQ(Lintra::WideToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(Lintra::WideToAnsi(u"x\U0001F600y"), "x?y");              // a pair is one character
  EXPECT_EQ(Lintra::WideToAnsi(std::u16string(u"p\xD800q")), "p?q");  // unpaired surrogate
  EXPECT_EQ(Lintra::WideToAnsi(u"\u03A9\u20AC"), "?\x80");
}

TEST(Charset, UpperCaseStaysInsideWindows1252) {
  std::string s = "abc\xE9\xFF\xB5\xDF-1";  // é ÿ µ ß
  Lintra::UpperCaseAnsi(s);
  // µ and ß have no single capital in Windows-1252 and stay.
  EXPECT_EQ(s, "ABC\xC9\x9F\xB5\xDF-1");
}

TEST(Charset, DecodeTextFallsBackToWindows1252OnlyForInvalidUtf8) {
  EXPECT_EQ(Lintra::DecodeText("\xC3\xA9"), u"é");
  EXPECT_EQ(Lintra::DecodeText("\xE9t\xE9"), u"été");
  EXPECT_EQ(Lintra::DecodeText("\xEF\xBB\xBF\xFFz"), u"\uFFFDz");  // marked UTF-8 stays UTF-8
  EXPECT_EQ(Lintra::DecodeText(std::string("\xFF\xFE\x00\xD8!\x00", 6)), u"\uFFFD!");
  EXPECT_EQ(Lintra::DecodeText(std::string("\xFF\xFEz\x00\x01", 5)), u"z\uFFFD");  // odd byte
}

}  // namespace
