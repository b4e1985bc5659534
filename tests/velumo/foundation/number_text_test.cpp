/*
 * Pins the rules for turning typed text into numbers and numbers into text. The parsers take a
 * whole field, blanks around it allowed, or answer nullopt; the formatter rounds, pads on the left
 * and drops the sign of a rounded zero. The table cases run under a SCOPED_TRACE, so a failure
 * names the input that broke.
 */
#include "velumo/foundation/number_text.h"

#include <gtest/gtest.h>

#include <QString>

namespace velumo {
namespace {

struct RealCase {
  const char* text;
  std::optional<double> expected;
};

TEST(ParseRealStrict, WholeFieldOfOneFiniteNumber) {
  const RealCase cases[] = {
      {"12.5", 12.5},
      {"  -0.25\t", -0.25},
      {"+3", 3.0},
      {"1e3", 1000.0},
      {".5", 0.5},
      {"0", 0.0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12abc", std::nullopt},
      {"1,5", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"1e400", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"\u00bd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRealStrict(QString::fromUtf8(c.text)), c.expected);
  }
}

// The last text has twenty digits, more than even a 64-bit integer holds: it must come back empty,
// not wrapped or clamped.
TEST(ParseIntStrict, RefusesFractionsAndOverflow) {
  EXPECT_EQ(ParseIntStrict(u" 42 "), 42);
  EXPECT_EQ(ParseIntStrict(u"-7"), -7);
  EXPECT_EQ(ParseIntStrict(u"4.0"), std::nullopt);
  EXPECT_EQ(ParseIntStrict(u"99999999999999999999"), std::nullopt);
}

// Figures shown in a field of a given width; one that rounds to zero has
// no sign.
TEST(FixedText, RoundsPadsAndNeverShowsANegativeZero) {
  // At 4 decimals -0.00004 rounds to zero and loses its sign, while -0.00006 becomes -0.0001 and
  // keeps it. Width 12 puts four blanks before the eight characters of -12.3457; width 0 pads
  // nothing.
  const struct {
    double value;
    int decimals, width;
    const char* text;
  } cases[] = {
      {12.34567, 4, 0, "12.3457"}, {-12.34567, 4, 12, "    -12.3457"},
      {-0.0, 4, 0, "0.0000"},      {-0.00004, 4, 12, "      0.0000"},
      {-0.00006, 4, 0, "-0.0001"}, {-0.4, 0, 3, "  0"},
      {0.0, 2, 0, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FixedText(c.value, c.decimals, c.width), QString::fromLatin1(c.text));
  }
}

}  // namespace
}  // namespace velumo
