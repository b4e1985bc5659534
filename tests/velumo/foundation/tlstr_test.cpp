/*
 * Exercises the string class: deep copies, handles attached without ownership, positions that
 * count from 1, null text taken as empty, and formatting through a checked printf. Most checks
 * compare View() with the expected text after one or two edits.
 */
#include "velumo/foundation/tlstr.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

TEST(TLStr, CopiesAreIndependent) {
  TLStr a(u"prospetto");
  {
    TLStr b(a);
    b.Append(u" nord");
    EXPECT_EQ(b.View(), u"prospetto nord");
  }
  EXPECT_EQ(a.View(), u"prospetto");
  TLStr c;
  c = a;
  // Positions count from 1, so this drops "pro" from "prospetto" in the copy alone.
  c.Delete(1, 3);
  EXPECT_EQ(a.View(), u"prospetto");
  EXPECT_EQ(c.View(), u"spetto");
}

TEST(TLStr, AttachedHandleStaysItsOwners) {
  Lintra::LStrHandleW h = Lintra::LStrAllocFromWSzStrW(u"altrui", -1);
  {
    TLStr w;
    // With false the string only borrows the handle: it must still be readable after w is gone,
    // and the test destroys it itself.
    w.Attach(h, false);
    EXPECT_EQ(w.View(), u"altrui");
  }
  EXPECT_EQ(std::u16string_view(Lintra::LStrCstrW(h)), u"altrui");
  Lintra::LStrDestroyW(h);
}

TEST(TLStr, PositionsAndSubstrings) {
  TLStr s(u"Comando: ");
  EXPECT_EQ(s.Pos(u"Com"), 1);
  EXPECT_EQ(s.Pos(u"zzz"), 0);
  EXPECT_EQ(s.Pos(nullptr), 0);
  // A start just past the end gives an empty string.
  EXPECT_TRUE(s.SubString(s.Length() + 1, 5).IsEmpty());
  EXPECT_EQ(s.SubString(1, 7).View(), u"Comando");
  EXPECT_EQ(s.Trim().View(), u"Comando:");
  s.Append(nullptr).Append(u"");
  EXPECT_EQ(s.View(), u"Comando: ");
  s.Assign(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s == nullptr);
  EXPECT_EQ(TLStr::Concat({u"a", nullptr, u"", u"b"}).View(), u"ab");
  EXPECT_EQ((TLStr(u"x") + TLStr(u"y")).View(), u"xy");
  TLStr t(u"abc");
  // Insert puts the text before position 2, so "abc" becomes "aZbc"; writing through CharAddr(1)
  // then makes it "AZbc".
  t.Insert(TLStr(u"Z"), 2);
  *t.CharAddr(1) = u'A';
  EXPECT_EQ(t.View(), u"AZbc");
}

TEST(TLStr, QStringRoundTripKeepsEverything) {
  const QString q = QString::fromUtf16(u"Facciata «sud» 📐 Ω");
  TLStr s(q);
  EXPECT_EQ(s.Length(), q.size());
  EXPECT_EQ(s.ToQString(), q);
}

TEST(TLStr, PrintfGoesThroughTheCheckedFormatter) {
  TLStr s;
  EXPECT_TRUE(s.printf(u"%0.3f,%0.3f", {1.0, 2.5}));
  EXPECT_EQ(s.View(), u"1.000,2.500");
  EXPECT_TRUE(s.printf(u"%ld", {std::int64_t(42)}));
  EXPECT_EQ(s.View(), u"42") << "the second printf replaces the first";
  // The format with %n is refused: printf answers false and leaves the format itself, followed by
  // the argument, as the text.
  EXPECT_FALSE(s.printf(u"%s %n", {std::u16string(u"x")}));
  EXPECT_EQ(s.View(), u"%s %n x");
}

TEST(TLStr, MinMaxAnswerTheSecondOnTies) {
  EXPECT_EQ(DMin(1.0, 2.0), 1.0);
  EXPECT_EQ(DMax(1.0, 2.0), 2.0);
  // The two zeros compare equal, so only the sign bit tells which argument came back: the second,
  // in both functions.
  double a = 0.0, b = -0.0;
  EXPECT_TRUE(std::signbit(DMin(a, b)));
  EXPECT_TRUE(std::signbit(DMax(a, b)));
}

}  // namespace
}  // namespace velumo
