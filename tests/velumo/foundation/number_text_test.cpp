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

TEST(ParseIntStrict, RefusesFractionsAndOverflow) {
  EXPECT_EQ(ParseIntStrict(u" 42 "), 42);
  EXPECT_EQ(ParseIntStrict(u"-7"), -7);
  EXPECT_EQ(ParseIntStrict(u"4.0"), std::nullopt);
  EXPECT_EQ(ParseIntStrict(u"99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace velumo
