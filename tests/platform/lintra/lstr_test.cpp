/*
 * Checks wide and ANSI string handles and the owner classes around them: conversion, search,
 * editing and copying. Positions count from 1, and a search returns 0 when nothing is found. The
 * editing calls return 0 on success and 10 for a null handle.
 */
#include "platform/lintra/lstr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/lintra/lstr_owners.h"

namespace {

using namespace Lintra;

TEST(LStr, WideToAnsiHandleStopsAtLengthOrTerminator) {
  CLAnsiStr all(u"Città\u4E2D");
  EXPECT_STREQ(all.c_str(), "Citt\xE0?");
  CLAnsiStr cut(u"abcdef", 3);
  EXPECT_STREQ(cut.c_str(), "abc");
  CLAnsiStr shortText(u"ab", 10);  // the terminator comes first
  EXPECT_EQ(shortText.Length(), 2);
  CLAnsiStr none(static_cast<const char16_t*>(nullptr));
  EXPECT_STREQ(none.c_str(), "");
}

TEST(LStr, AnsiSearchAfterUpperCase) {
  CLAnsiStr text(u"Muratura in pietra é");
  text.UpperCase();
  EXPECT_STREQ(text.c_str(), "MURATURA IN PIETRA \xC9");
  CLAnsiStr pattern(u"pietra");
  pattern.UpperCase();
  // Both texts were upper-cased first, so the match ignores case; twelve characters precede it,
  // hence 13.
  EXPECT_EQ(text.Pos(pattern.c_str()), 13);
  EXPECT_EQ(text.Pos("LEGNO"), 0);
  EXPECT_EQ(text.Pos(""), 0);
  EXPECT_EQ(LStrAnsiPosA(nullptr, "A"), 0);
}

TEST(LStr, WideHandleEditing) {
  CLWideStr s(u"  hello world \t");
  EXPECT_EQ(s.Trim().View(), u"hello world");
  CLWideStr t = s.Trim();
  EXPECT_EQ(t.Pos(u"world"), 7);
  EXPECT_EQ(t.Pos(u"moon"), 0);
  // A count past the end is cut to the text that is left.
  EXPECT_EQ(t.SubString(7, 100).View(), u"world");
  EXPECT_EQ(t.SubString(12, 1).View(), u"");
  EXPECT_EQ(LStrDeleteW(t.Handle(), 6, 6), 0u);
  EXPECT_EQ(t.View(), u"hello");
  CLWideStr bang(u"!");
  EXPECT_EQ(LStrInsertW(t.Handle(), bang.Handle(), 1), 0u);
  // Position 99 is past the end, so the text is added at the end.
  EXPECT_EQ(LStrInsertW(t.Handle(), bang.Handle(), 99), 0u);
  EXPECT_EQ(t.View(), u"!hello!");
  // Source and target are the same handle, so growing it must not lose the text being copied.
  EXPECT_EQ(LStrAppendW(t.Handle(), t.Handle()), 0u);  // appending itself
  EXPECT_EQ(t.View(), u"!hello!!hello!");
  char16_t* c = LStrCharAddrAtW(t.Handle(), 2);
  ASSERT_NE(c, nullptr);
  *c = u'H';
  EXPECT_EQ(t.View().substr(0, 3), u"!He");
  EXPECT_EQ(LStrCharAddrAtW(t.Handle(), 0), nullptr);
  // The text has 14 characters, so 15 is the first position without one.
  EXPECT_EQ(LStrCharAddrAtW(t.Handle(), 15), nullptr);
  EXPECT_EQ(LStrAssignWSzStrW(t.Handle(), LStrCstrW(t.Handle()) + 1, 5), 0u);  // from itself
  EXPECT_EQ(t.View(), u"Hello");
}

TEST(LStr, CopiesOwnTheirText) {
  CLWideStr a(u"one");
  CLWideStr b = a;
  EXPECT_NE(a.Handle(), b.Handle());
  b.Append(u" two");
  EXPECT_EQ(a.View(), u"one");
  a = b;
  EXPECT_EQ(a.View(), u"one two");
  // Length -1 takes the text up to its terminator.
  CLWideStr fromAnsi("caf\xE9", -1);
  EXPECT_TRUE(fromAnsi == u"café");
}

TEST(LStr, NullHandlesAreEmptyAndRefused) {
  EXPECT_EQ(std::u16string(LStrCstrW(nullptr)), u"");
  EXPECT_EQ(LStrLengthW(nullptr), 0);
  EXPECT_EQ(LStrAppendWSzStrW(nullptr, u"x", 1), 10u);
  EXPECT_EQ(LStrDeleteW(nullptr, 1, 1), 10u);
  EXPECT_EQ(LStrUniqueW(nullptr), 10u);
  LStrDestroyW(nullptr);
  LStrDestroyA(nullptr);
}

}  // namespace
