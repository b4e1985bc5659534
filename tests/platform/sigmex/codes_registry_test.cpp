#include "platform/sigmex/codes_registry.h"

#include <gtest/gtest.h>

namespace Sigmex {
namespace {

TEST(CodesRegistry, RemovingOneEntitysCodeKeepsTheOthers) {
  // An entity and its clone carry the same code.
  CCodesRegistry reg(9001);
  const CHashedCode code(u"P12");
  ASSERT_EQ(reg.Add(code, 100), kCodesOk);
  ASSERT_EQ(reg.Add(code, 200), kCodesOk);
  EXPECT_EQ(reg.Count(code), 2u);

  // Deleting the clone removes its pair only.
  EXPECT_EQ(reg.Remove(code, 200), kCodesOk);
  uintptr_t data = 0;
  ASSERT_EQ(reg.Get(code, &data), kCodesOk);
  EXPECT_EQ(data, 100u);

  // A pair that is not there is refused and changes nothing.
  EXPECT_EQ(reg.Remove(code, 200), kCodesNotFound);
  EXPECT_EQ(reg.Remove(CHashedCode(u"P13"), 100), kCodesNotFound);
  EXPECT_EQ(reg.Size(), 1u);

  EXPECT_EQ(reg.Remove(code, 100), kCodesOk);
  EXPECT_EQ(reg.Get(code, &data), kCodesNotFound);
  EXPECT_EQ(reg.Size(), 0u);
}

TEST(CodesRegistry, GetAnswersTheEarliestStillRegistered) {
  CCodesRegistry reg;
  const CHashedCode code(u"A");
  reg.Add(code, 1);
  reg.Add(code, 2);
  reg.Add(code, 3);
  reg.Add(code, 2);  // the same pair twice is kept once
  EXPECT_EQ(reg.Size(), 3u);
  uintptr_t data = 0;
  reg.Get(code, &data);
  EXPECT_EQ(data, 1u);
  reg.Remove(code, 1);
  reg.Get(code, &data);
  EXPECT_EQ(data, 2u);
  EXPECT_EQ(reg.RemoveAll(code), kCodesOk);
  EXPECT_EQ(reg.Count(code), 0u);
  EXPECT_EQ(reg.RemoveAll(code), kCodesNotFound);
}

TEST(CodesRegistry, CodesCompareExactlyAndEmptyIsRefused) {
  CCodesRegistry reg;
  EXPECT_EQ(reg.Add(CHashedCode(u""), 5), kCodesBadArg);
  reg.Add(CHashedCode(u"Wall"), 7);
  uintptr_t data = 0;
  EXPECT_EQ(reg.Get(CHashedCode(u"wall"), &data), kCodesNotFound);
  EXPECT_EQ(reg.Get(CHashedCode(u"Wall "), &data), kCodesNotFound);
  EXPECT_EQ(reg.Get(CHashedCode(u"Wall"), nullptr), kCodesBadArg);
  EXPECT_EQ(CHashedCode(u"x"), CHashedCode(u"x"));
}

}  // namespace
}  // namespace Sigmex
