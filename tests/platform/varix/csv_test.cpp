/*
 * Checks how a CSV row is split into fields. One table drives both entry points, SplitCSVFields
 * with its optional vector and SplitCSVRow with its string list, and they must agree on the fields
 * as well as on which rows are refused.
 */
#include "platform/varix/csv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"

namespace {

using Fields = std::vector<std::u16string>;

TEST(SplitCSV, Cases) {
  struct Case {
    const char* name;
    char16_t separator;
    std::u16string row;
    // Holds nullopt when the whole row must be refused; an empty row is valid and gives one empty
    // field.
    std::optional<Fields> fields;
  };
  // In the row "ab"" the last two quotes count as one literal quote, so the field is never closed
  // and the row is refused.
  const Case cases[] = {
      {"plain", u',', u"a,b,c", Fields{u"a", u"b", u"c"}},
      {"empty row", u',', u"", Fields{u""}},
      {"empty fields", u',', u",x,", Fields{u"", u"x", u""}},
      {"blanks of plain fields kept", u',', u" a , b", Fields{u" a ", u" b"}},
      {"quoted separator", u',', u"\"a,b\",c", Fields{u"a,b", u"c"}},
      {"doubled quote", u',', u"\"say \"\"hi\"\"\",x", Fields{u"say \"hi\"", u"x"}},
      {"empty quoted", u',', u"\"\",\"\"", Fields{u"", u""}},
      {"blanks around quotes dropped", u',', u" \"a\" ,b", Fields{u"a", u"b"}},
      {"text after closing quote kept", u',', u"\"a\"b,c", Fields{u"ab", u"c"}},
      {"quote inside plain field", u',', u"a\"b,c", Fields{u"a\"b", u"c"}},
      {"other separator", u';', u"1,5;\"x;y\"", Fields{u"1,5", u"x;y"}},
      {"tab separator", u'\t', u"a\t\tb", Fields{u"a", u"", u"b"}},
      {"unterminated quote", u',', u"a,\"bc", std::nullopt},
      {"quote doubled at end", u',', u"\"ab\"\"", std::nullopt},
      {"quote as separator", u'"', u"a\"b", std::nullopt},
      {"five fields of an areas row", u',', u"MUR,MUR01,\"Muratura, pietra\",m2,12.5",
       Fields{u"MUR", u"MUR01", u"Muratura, pietra", u"m2", u"12.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Varix::SplitCSVFields(c.separator, c.row), c.fields);
    auto list =
        Fondix::StdRef<Tabrex::IStrList>::Adopt(Varix::SplitCSVRow(c.separator, c.row.c_str()));
    ASSERT_EQ(static_cast<bool>(list), c.fields.has_value());
    // A refused row gives a null list, which must not reach the Count call below.
    if (!list) continue;
    Fields got;
    for (unsigned i = 0; i < list->Count(); ++i) got.emplace_back(list->StringAt(i));
    EXPECT_EQ(got, *c.fields);
  }
  EXPECT_EQ(Varix::SplitCSVRow(u',', nullptr), nullptr);
}

}  // namespace
