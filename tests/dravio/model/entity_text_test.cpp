/*
 * Checks the text entity: its string, font settings, box, two grips and cloning. SetUp creates one
 * entity and keeps two views of it, entity for the general interface and text for the calls
 * special to text, so a change made through one shows in the other. Setters and getters answer 0
 * for success and 10 for bad arguments.
 */
#include "dravio/model/entity_text.h"

#include <gtest/gtest.h>

#include <string>

#include "dravio/model/drawing_fixture.h"

namespace Dravio::testing {
namespace {

class TextTest : public DrawingTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because New relies on the fixture it prepares.
    DrawingTest::SetUp();
    entity = New(CAD_ENTITY_TEXT);
    // Borrowed without a reference of its own, so it is valid only as long as entity holds the
    // object.
    text = dynamic_cast<ICADEntityText*>(entity.get());
    ASSERT_NE(text, nullptr);
  }
  // CheckModified answers 0 for yes, whereas SetModified(0) clears the mark.
  bool Modified() { return entity->CheckModified() == 0; }
  static CADEntityTextFontSettings Font() {
    CADEntityTextFontSettings s{};
    s.Size = kText2PFontSettingsSize;
    return s;
  }

  EntityRef entity;
  ICADEntityText* text = nullptr;
};

TEST_F(TextTest, NewTextHasNoStringAndTheDefaultFont) {
  unsigned n = 99;
  // Without a buffer the call only reports the length. It needs at least one of the two outputs,
  // and a buffer of capacity 0 is refused as well.
  EXPECT_EQ(text->GetText(nullptr, 0, &n), 0);
  EXPECT_EQ(n, 0u);
  char16_t buf[4] = {u'x', u'x'};
  EXPECT_EQ(text->GetText(buf, 4, nullptr), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(text->GetText(nullptr, 0, nullptr), 10);
  EXPECT_EQ(text->GetText(buf, 0, &n), 10);

  CADEntityTextFontSettings s = Font();
  ASSERT_EQ(text->GetFontSettings(&s), 0);
  EXPECT_EQ(std::u16string(s.Face), u"Arial");
  EXPECT_EQ(s.Size1, 12);
  EXPECT_EQ(s.Size2, 0);
  EXPECT_EQ(s.Unit(), 2u);
  EXPECT_EQ(s.Bits, 2);
}

TEST_F(TextTest, GetTextCutsAtTheCapacity) {
  ASSERT_EQ(text->SetText(u"Façade"), 0);
  unsigned n = 0;
  char16_t buf[4];
  ASSERT_EQ(text->GetText(buf, 4, &n), 0);
  // The length is that of the whole string, 6, although a buffer of 4 holds just three characters
  // and the terminating zero. The full text therefore needs 7.
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::u16string(buf), u"Faç");
  char16_t whole[7];
  ASSERT_EQ(text->GetText(whole, 7, nullptr), 0);
  EXPECT_EQ(std::u16string(whole), u"Façade");
}

TEST_F(TextTest, SetTextNullMarksModifiedOnlyWhenThereWasText) {
  // Clears the mark left by creation, so that only SetText could set it again. Null over no text
  // is no change; null over "a" is one.
  entity->SetModified(0);
  EXPECT_EQ(text->SetText(nullptr), 0);
  EXPECT_FALSE(Modified());
  text->SetText(u"a");
  entity->SetModified(0);
  EXPECT_EQ(text->SetText(nullptr), 0);
  EXPECT_TRUE(Modified());
  unsigned n = 9;
  text->GetText(nullptr, 0, &n);
  EXPECT_EQ(n, 0u);
}

TEST_F(TextTest, FontSettings) {
  CADEntityTextFontSettings s = Font();
  s.Size = 527;
  EXPECT_EQ(text->SetFontSettings(&s), 10);
  EXPECT_EQ(text->GetFontSettings(&s), 10);
  EXPECT_EQ(text->SetFontSettings(nullptr), 10);

  // A face of the whole field's width is kept without a terminating zero.
  s = Font();
  for (char16_t& c : s.Face) c = u'W';
  s.Size1 = 30;
  s.Size2 = -4;
  s.SetBold(true);
  s.SetAlign(2);
  s.Fill = 0xFFFF;  // bits 16-31: not kept
  ASSERT_EQ(text->SetFontSettings(&s), 0);
  CADEntityTextFontSettings out = Font();
  ASSERT_EQ(text->GetFontSettings(&out), 0);
  EXPECT_EQ(out.Face[255], u'W');
  EXPECT_EQ(out.Size1, 30);
  EXPECT_EQ(out.Size2, -4);
  EXPECT_TRUE(out.Bold());
  EXPECT_EQ(out.Align(), 2u);
  EXPECT_EQ(out.Fill, 0);
}

TEST_F(TextTest, PointsMoveTheBoxTextAndFontDoNot) {
  SetPoints(entity.get(), {{0, 0}, {10, 0}});
  entity->CalcBBox();
  T_POINT2D lo, hi;
  entity->GetBBox2D(&lo, &hi);
  // The unary plus passes a copy of the value, so the macro does not bind a reference to the field
  // itself.
  EXPECT_EQ(+hi.x, 10);
  text->SetText(u"a much longer text");
  CADEntityTextFontSettings s = Font();
  text->GetFontSettings(&s);
  s.Size1 = 500;
  text->SetFontSettings(&s);
  entity->GetBBox2D(&lo, &hi);
  EXPECT_EQ(+hi.x, 10);
  T_POINT2D p{20, 0};
  entity->SetPoint(1, &p);
  // SetPoint refreshes the box by itself; no CalcBBox is needed in between.
  entity->GetBBox2D(&lo, &hi);
  EXPECT_EQ(+hi.x, 20);
}

TEST_F(TextTest, TwoHandles) {
  SetPoints(entity.get(), {{1, 2}, {3, 4}});
  unsigned n = 0;
  ASSERT_EQ(entity->GetNumHandles(&n), 0);
  EXPECT_EQ(n, 2u);
  CADEntityHandleInfo h{};
  h.Size = sizeof h;
  ASSERT_EQ(entity->GetHandleInfo(1, &h), 0);
  EXPECT_EQ(+h.Pos.x, 3);
  EXPECT_EQ(h.Next1Index, 0u);
  EXPECT_EQ(+h.Next1Pos.x, 1);
  EXPECT_EQ(entity->GetHandleInfo(2, &h), 10);
  // HandleMoved picks the point by Index, so the record filled for grip 1 can be reused for grip
  // 0.
  h.Index = 0;
  h.Pos = {7, 7};
  ASSERT_EQ(entity->HandleMoved(&h), 0);
  EXPECT_EQ(Points(entity.get())[0].x, 7);
  EXPECT_EQ(entity->AddBoundaryToHatch(nullptr), 1);
}

TEST_F(TextTest, CloneCopiesTheString) {
  text->SetText(u"copy me");
  ICADEntity* copy = nullptr;
  ASSERT_EQ(drawing->CloneEntity(entity.get(), &copy, 0), 0);
  auto held = EntityRef::Adopt(copy);
  // Changing the source after cloning shows that the two do not share one string.
  text->SetText(u"changed");
  char16_t buf[16];
  dynamic_cast<ICADEntityText*>(copy)->GetText(buf, 16, nullptr);
  EXPECT_EQ(std::u16string(buf), u"copy me");
}

}  // namespace
}  // namespace Dravio::testing
