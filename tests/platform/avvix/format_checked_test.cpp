/*
 * Checks the printf-like FormatChecked, its parser and the UTF-8 conversions. A table runs
 * accepted formats and refused ones; on a refusal the call returns false but still fills the
 * output with the raw format followed by the arguments, so callers lose no data. The other tests
 * pin the decimal point under a comma locale, the cut at a capacity, the order of conversion kinds
 * and the refusal of malformed UTF-8.
 */
#include "platform/avvix/format_checked.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace Avvix {
namespace {

struct FormatCase {
  std::u16string text;
  std::vector<FormatArg> args;
  // What FormatChecked returns; when false, expected holds the fallback text, not an empty string.
  bool ok;
  std::u16string expected;
};

TEST(FormatChecked, CaseTable) {
  const std::vector<FormatCase> cases = {
      {u"%ld: %s (%ld)",
       {std::int64_t(3), std::u16string(u"Prospetto"), std::int64_t(-2)},
       true,
       u"3: Prospetto (-2)"},
      {u"%0.4lf", {1.23456789}, true, u"1.2346"},
      {u"%+0.3lf %s", {2.5, std::u16string(u"m")}, true, u"+2.500 m"},
      {u"%02lX", {std::uint64_t(10)}, true, u"0A"},
      {u"100%% %d", {std::int64_t(7)}, true, u"100% 7"},
      {u"%5s|%-4s|", {std::u16string(u"ab"), std::u16string(u"c")}, true, u"   ab|c   |"},
      {u"%.2s", {std::u16string(u"àèìòù")}, true, u"àè"},
      {u"%c", {std::int64_t(u'é')}, true, u"é"},
      // Refusals: the bare text followed by the arguments.
      {u"%d %d", {std::int64_t(1)}, false, u"%d %d 1"},
      {u"%d", {std::int64_t(1), std::int64_t(2)}, false, u"%d 1 2"},
      {u"%s", {std::int64_t(5)}, false, u"%s 5"},
      {u"%d", {std::u16string(u"x")}, false, u"%d x"},
      {u"%n", {std::int64_t(1)}, false, u"%n 1"},
      {u"%*d", {std::int64_t(1)}, false, u"%*d 1"},
      {u"%1$s", {std::u16string(u"a")}, false, u"%1$s a"},
      {u"%p", {std::uint64_t(1)}, false, u"%p 1"},
      {u"%99999d", {std::int64_t(1)}, false, u"%99999d 1"},
      {u"ends with %", {}, false, u"ends with %"},
  };
  for (const FormatCase& c : cases) {
    std::u16string out;
    EXPECT_EQ(FormatChecked(c.text, c.args, out), c.ok) << Utf16ToUtf8(c.text);
    EXPECT_EQ(out, c.expected) << Utf16ToUtf8(c.text);
  }
}

// Puts a numeric locale in place for one scope.
class CNumericLocale {
 public:
  explicit CNumericLocale(const char* name) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the query
    // returned.
    saved_ = old ? old : "C";
    set_ = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~CNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  bool IsSet() const { return set_; }

 private:
  std::string saved_;
  bool set_ = false;
};

TEST(FormatChecked, RealsIgnoreTheProcessLocale) {
  // scripts/setup generates this locale.
  const CNumericLocale comma("it_IT.UTF-8");
  ASSERT_TRUE(comma.IsSet()) << "the locale it_IT.UTF-8 is missing: run scripts/setup";
  // Without a comma in force here, the check for "0.50" would pass and prove nothing.
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
  std::vector<FormatArg> args = {0.5};
  EXPECT_EQ(FormatChecked(u"%0.2f", args), u"0.50");
}

TEST(FormatChecked, CapacityCutsTheResult) {
  std::vector<FormatArg> args = {std::u16string(u"abcdef")};
  // The capacity counts the terminator: 5 leaves four characters of "<abcdef>".
  EXPECT_EQ(FormatChecked(u"<%s>", args, 5), u"<abc");
}

TEST(ParseFormat, KindsInOrder) {
  ParsedFormat p = ParseFormat(u"%ld %s %u %0.3f %%");
  ASSERT_FALSE(p.badOffset);
  EXPECT_EQ(KindSignature(p.conversions), "i,s,u,f");
  // "ok " fills offsets 0 to 2, so the refused conversion starts at 3.
  EXPECT_EQ(ParseFormat(u"ok %z").badOffset, 3u);
}

TEST(Utf8, RoundTripAndRefusals) {
  std::u16string w;
  ASSERT_TRUE(Utf8ToUtf16("Perch\xC3\xA9 \xF0\x9F\x93\x90", w));
  EXPECT_EQ(w, u"Perché 📐");
  EXPECT_EQ(Utf16ToUtf8(w), "Perch\xC3\xA9 \xF0\x9F\x93\x90");
  // In order: a lead byte without its continuation, an overlong NUL, an encoded surrogate, a byte
  // UTF-8 never uses and a stray continuation byte.
  for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF", "a\x80"})
    EXPECT_FALSE(Utf8ToUtf16(bad, w)) << bad;
}

}  // namespace
}  // namespace Avvix
