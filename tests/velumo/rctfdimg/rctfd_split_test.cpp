// Split by ray in the window: a polygon and an open polyline cut along the
// first selected line into the right pieces, which keep the figure's
// colour and width; what is not cut stays, unselected; the pieces and the
// deletions are one recorded step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/rctfdimg/rctfd_split.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

void Style(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index, std::uint32_t color,
           std::int32_t width) {
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  image->GetVectors(&rawSet);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  VelumoLib::IVelumoVector* raw = nullptr;
  ASSERT_EQ(set->GetVectorByIndex(index, &raw), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  v->SetColor(color);
  v->SetLineWidth(width);
}

bool SamePoints(const std::vector<T_POINT2D>& a, const std::vector<T_POINT2D>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto p, auto q) {
           return p.x == q.x && p.y == q.y;
         });
}

class RctfdSplitTest : public SessionTest {
 protected:
  TRectifiedImageForm* OpenScene(TSession& s) {
    scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    AddVector(image, VelumoLib::VVK_POLYGON, {{300, 200}, {500, 200}, {500, 400}, {300, 400}});
    Style(image, 0, 0x00FF00, 3);
    AddVector(image, VelumoLib::VVK_LINE, {{400, 100}, {400, 500}});
    AddVector(image, VelumoLib::VVK_POLYLINE, {{350, 450}, {450, 450}, {450, 480}});
    Style(image, 2, 0x0000FF, 2);
    AddVector(image, VelumoLib::VVK_CIRCLE, {{400, 600}, {450, 600}});
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 1.0, {500, 350});
    return form;
  }
  // Exactly the entities at these places in the drawing.
  void SelectOnly(TRectifiedImageForm& form, std::initializer_list<unsigned> places) {
    form.DoCmd_SelectAll();
    for (unsigned i = 0; i < form.Drawing()->GetEntityCount(); ++i) {
      if (std::find(places.begin(), places.end(), i) != places.end()) continue;
      Dravio::ICADEntity* raw = nullptr;
      ASSERT_EQ(form.Drawing()->GetEntityAt(i, &raw), 0);
      raw->Unselect();
      raw->Release();
    }
  }
  unsigned Selected(TRectifiedImageForm& form) {
    unsigned n = 0;
    form.Drawing()->GetSelectedCount(&n);
    return n;
  }
  unsigned Steps(TRectifiedImageForm& form) const {
    return AppUndoStack->StepCount(form.DocKey(), false);
  }
  TScene scene;
};

TEST_F(RctfdSplitTest, APolygonAndAPolylineAreCutAlongTheFirstLine) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    const unsigned entities = form->Drawing()->GetEntityCount();
    EXPECT_TRUE(s.Command(rctcmd::kEditSelectAll));
    TFenzoCmdSet enabled, checked;
    form->UpdateSets(enabled, checked);
    EXPECT_TRUE(enabled.Contains(rctcmd::kModifySplit));
    const std::vector<TFigure> before = Figures(scene.image.get());
    EXPECT_TRUE(s.Command(rctcmd::kModifySplit));
    EXPECT_EQ(Steps(*form), 1u);
    const std::vector<TFigure> figures = Figures(scene.image.get());
    // The ray and the circle, then the pieces of the polygon and of the
    // polyline.
    ASSERT_EQ(figures.size(), 6u);
    EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_LINE);
    EXPECT_EQ(figures[1].kind.Kind, VelumoLib::VVK_CIRCLE);
    for (int i : {2, 3}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(figures[i].kind.Kind, VelumoLib::VVK_POLYGON);
      EXPECT_EQ(figures[i].color, 0x00FF00u);
      EXPECT_EQ(figures[i].width, 3);
      EXPECT_NEAR(std::abs(figures[i].area), 20000.0, 1e-6);
      const auto [lo, hi] =
          std::minmax_element(figures[i].points.begin(), figures[i].points.end(),
                              [](const T_POINT2D& a, const T_POINT2D& b) { return a.x < b.x; });
      // One half each: 300 to 400, or 400 to 500.
      EXPECT_DOUBLE_EQ(hi->x - lo->x, 100.0);
      EXPECT_TRUE(lo->x == 300.0 || lo->x == 400.0);
    }
    EXPECT_FALSE(SamePoints(figures[2].points, figures[3].points));
    EXPECT_EQ(figures[4].kind.Kind, VelumoLib::VVK_POLYLINE);
    EXPECT_EQ(figures[4].color, 0x0000FFu);
    EXPECT_TRUE(SamePoints(figures[4].points, {{350, 450}, {400, 450}}));
    EXPECT_TRUE(SamePoints(figures[5].points, {{400, 450}, {450, 450}, {450, 480}}));
    // Two figures went and four pieces came, none selected; the ray and the
    // circle stay, unselected.
    EXPECT_EQ(form->Drawing()->GetEntityCount(), entities + 2);
    EXPECT_EQ(Selected(*form), 0u);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    // One Undo brings the two figures back and takes the pieces away.
    EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
    std::vector<TFigure> undone = Figures(scene.image.get());
    ASSERT_EQ(undone.size(), before.size());
    auto byKind = [](const TFigure& a, const TFigure& b) { return a.kind.Kind < b.kind.Kind; };
    std::vector<TFigure> expected = before;
    std::sort(undone.begin(), undone.end(), byKind);
    std::sort(expected.begin(), expected.end(), byKind);
    for (std::size_t i = 0; i < undone.size(); ++i)
      EXPECT_TRUE(SamePoints(undone[i].points, expected[i].points)) << i;
    EXPECT_EQ(form->Drawing()->GetEntityCount(), entities);
  });
}

TEST_F(RctfdSplitTest, NothingIsCutWithoutARayOrWithOneEntity) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    const std::vector<TFigure> before = Figures(scene.image.get());
    // One entity: nothing at all.
    SelectOnly(*form, {0});
    ASSERT_EQ(Selected(*form), 1u);
    DoCmd_SplitByRay(*form);
    EXPECT_EQ(Selected(*form), 1u);
    // The polygon and the circle: no line, no ray.
    SelectOnly(*form, {0, 3});
    ASSERT_EQ(Selected(*form), 2u);
    DoCmd_SplitByRay(*form);
    EXPECT_EQ(Selected(*form), 2u);
    // The ray and the circle: nothing can be cut, both end unselected and
    // nothing is deleted.
    SelectOnly(*form, {1, 3});
    ASSERT_EQ(Selected(*form), 2u);
    DoCmd_SplitByRay(*form);
    EXPECT_EQ(Selected(*form), 0u);
    EXPECT_EQ(Steps(*form), 0u);
    const std::vector<TFigure> after = Figures(scene.image.get());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_TRUE(SamePoints(after[i].points, before[i].points));
  });
}

}  // namespace
}  // namespace velumo::harness
