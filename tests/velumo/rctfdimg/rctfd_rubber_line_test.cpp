// The rubber line of the rectified window's transform previews: from the
// base point (the centre for a rotation) to the pointer, kept alone in the
// display list's secondary list 1 and shown while the preview is. A new
// pointer position replaces it; a tool switch takes it away with the
// preview.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "platform/vistra/display_list.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "tests/velumo/rctfdimg/view_outline.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

QImage RubberLineView(TRectifiedImageForm& form) {
  return form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The line from a to b is drawn: the view changed around points along it.
bool LineShown(TSession& s, const QImage& base, const QImage& view, T_POINT2D a, T_POINT2D b) {
  for (const double t : {0.3, 0.5, 0.7})
    if (!ChangedAround(base, view, s.ClientOf({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}), 1))
      return false;
  return true;
}

bool NothingAround(TSession& s, const QImage& base, const QImage& view, T_POINT2D a, T_POINT2D b) {
  const T_POINT2D middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
  return !ChangedAround(base, view, s.ClientOf(middle), 2);
}

// The scene's window with one horizontal line, targeted and viewed at
// full size around it; null when it does not open.
TRectifiedImageForm* OpenWithOneLine(TSession& s, TScene& scene) {
  AddLineVector(scene.image.get(), {100, 400}, {500, 400});
  TRectifiedImageForm* form = Open(s, scene);
  if (!form) return nullptr;
  s.Target(form);
  s.SetView(*form, 1.0, {320, 400});
  return form;
}

class RctfdRubberLineTest : public SessionTest {};

TEST_F(RctfdRubberLineTest, EachTransformPreviewDrawsItsLineFromTheBaseToThePointer) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenWithOneLine(s, scene);
    ASSERT_NE(form, nullptr);
    Vistra::IDisplayListImp& lists = form->ImageDisplayList()->Recorder();
    for (std::uint32_t n = 1; n <= Vistra::kSecondaryListCount; ++n)
      EXPECT_EQ(lists.HasSecondaryDList(n), 0u) << n;
    form->DoCmd_SelectAll();
    s.Settle();
    const QImage base = RubberLineView(*form);
    struct TCase {
      const char* file;
      const char16_t* tool;
      std::vector<T_POINT2D> clicks;
      // The line starts at `from` and follows the pointer.
      T_POINT2D from, pointer1, pointer2;
    } cases[] = {
        {"rubber_line_move.png", u"_dragmove", {{200, 600}}, {200, 600}, {260, 640}, {160, 560}},
        {"rubber_line_rotate.png",
         u"_rotate",
         {{300, 600}, {450, 600}},
         {300, 600},
         {400, 520},
         {220, 520}},
        {"rubber_line_scale.png",
         u"_scale",
         {{310, 610}, {410, 610}},
         {310, 610},
         {470, 590},
         {330, 630}},
        {"rubber_line_stretch.png",
         u"_stretch",
         {{90, 350}, {150, 450}, {200, 250}},
         {200, 250},
         {260, 200},
         {150, 180}},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.file);
      ASSERT_EQ(form->ActivateTool(c.tool, 0), 0u);
      for (const T_POINT2D& p : c.clicks) s.Click(p);
      s.Move(c.pointer1);
      s.Settle();
      ASSERT_TRUE(form->FeedbackPresent());
      const QImage first = RubberLineView(*form);
      EXPECT_TRUE(first.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(c.file)));
      EXPECT_TRUE(LineShown(s, base, first, c.from, c.pointer1));
      s.Move(c.pointer2);
      s.Settle();
      const QImage second = RubberLineView(*form);
      EXPECT_TRUE(LineShown(s, base, second, c.from, c.pointer2));
      EXPECT_TRUE(NothingAround(s, base, second, c.from, c.pointer1)) << "replaced, not added";
      // Every entity is recorded into the primary list again.
      form->ReloadDrawing(false);
      s.Settle();
      EXPECT_TRUE(RubberLineView(*form) == second);
      // A new tool empties the list with the preview.
      ASSERT_EQ(form->ActivateTool(u"_select", 0), 0u);
      s.Settle();
      // Nor is the transformed copy left behind by the ended tool.
      EXPECT_TRUE(RubberLineView(*form) == base);
      form->DoCmd_SelectAll();
      s.Settle();
    }
  });
}

TEST_F(RctfdRubberLineTest, AFinishedMoveLeavesNoPreviewBehind) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenWithOneLine(s, scene);
    ASSERT_NE(form, nullptr);
    form->DoCmd_SelectAll();
    s.Settle();
    const QImage base = RubberLineView(*form);
    ASSERT_EQ(form->ActivateTool(u"_dragmove", 0), 0u);
    const T_POINT2D from{200, 600}, to{260, 640};
    s.Click(from);
    s.Move(to);
    s.Settle();
    ASSERT_TRUE(LineShown(s, base, RubberLineView(*form), from, to));
    s.Click(to);
    s.Settle();
    EXPECT_FALSE(form->FeedbackPresent());
    EXPECT_TRUE(NothingAround(s, base, RubberLineView(*form), from, to));
  });
}

// While a polyline is drawn the segments between its points stay shown
// beside the one that follows the pointer; the free-hand trail likewise.
// Ending the figure takes them all away.
TEST_F(RctfdRubberLineTest, PolylineAndFreeHandBandsShowTheirFixedSegments) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    s.SetView(*form, 1.0, {320, 400});
    const QImage base = RubberLineView(*form);
    ASSERT_EQ(form->ActivateTool(u"_v_pline", 0), 0u);
    const T_POINT2D p0{200, 330}, p1{330, 470}, p2{430, 330}, cursor{500, 450};
    s.Click(p0);
    s.Click(p1);
    s.Click(p2);
    s.Move(cursor);
    s.Settle();
    QImage view = RubberLineView(*form);
    QDir(VELUMO_RCTFDIMG_PICTURE_DIR).mkpath(".");
    view.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("polyline_band.png"));
    EXPECT_TRUE(LineShown(s, base, view, p0, p1)) << "first segment";
    EXPECT_TRUE(LineShown(s, base, view, p1, p2)) << "second segment";
    EXPECT_TRUE(LineShown(s, base, view, p2, cursor)) << "to the pointer";
    s.Key(Qt::Key_Escape);
    s.Settle();
    view = RubberLineView(*form);
    EXPECT_TRUE(NothingAround(s, base, view, p0, p1));
    EXPECT_TRUE(NothingAround(s, base, view, p2, cursor));

    ASSERT_EQ(form->ActivateTool(u"_v_freehand", 0), 0u);
    s.Press(p0);
    for (int i = 1; i <= 20; ++i) s.Move({p0.x + 10 * i, p0.y + 5 * i});
    s.Settle();
    view = RubberLineView(*form);
    EXPECT_TRUE(LineShown(s, base, view, p0, {p0.x + 150, p0.y + 75})) << "the trail";
    s.Release({p0.x + 200, p0.y + 100});
  });
}

}  // namespace
}  // namespace velumo::harness
