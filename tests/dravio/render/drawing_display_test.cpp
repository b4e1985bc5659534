// The drawing's display and hit-test selection through the standard
// renderer and selector.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/selection_infos.h"
#include "dravio/render/entity_selector.h"
#include "dravio/render/std_drawing_renderer.h"
#include "dravio/render/std_entity_selector.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

using ::testing::ElementsAre;

class DisplayTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    target = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
  }

  // A horizontal line at height y from x0 to x0 + 10.
  EntityRef Line(double x0, double y) {
    auto e = New(CAD_ENTITY_LINE);
    SetPoints(e.get(), {{x0, y}, {x0 + 10, y}});
    // Works the box out from the points just set, as picking and display go by boxes.
    e->CalcBBox();
    return e;
  }

  unsigned AddLayer(uint32_t status) {
    auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
    CADLayerSettings layer = NamedLayer(u"x", status);
    unsigned index = 0;
    EXPECT_EQ(layers->AddLayer(&layer, &index), 0);
    return index;
  }

  // Fields not set here stay zero, so by default a pick replaces the selection and takes whatever
  // it hits.
  static CADSelectParams Pick(double x, double y, double tol) {
    CADSelectParams p{};
    p.Size = sizeof p;
    p.Select = 1;
    p.Pt1 = {x, y};
    p.Tolerance = tol;
    return p;
  }

  // CheckSelected answers 0 for a selected entity.
  static bool IsSel(ICADEntity* e) { return e->CheckSelected() == 0; }

  // The one entity a pick with FirstOnly selects at (x, y), or null.
  EntityRef PickFirst(double x, double y) {
    // Add stays 0, so each call empties the selection first and earlier picks don't count. With no
    // hit, e remains null and so does the result.
    CADSelectParams p = Pick(x, y, 0.5);
    p.FirstOnly = 1;
    EXPECT_EQ(drawing->Select(&p), 0);
    ICADEntity* e = nullptr;
    if (Selected() == 1) drawing->GetSelectedEntity(0, &e);
    return EntityRef::Adopt(e);
  }

  unsigned Selected() {
    unsigned n = 0;
    drawing->GetSelectedCount(&n);
    return n;
  }

  Fondix::StdRef<CRecordingTarget> target;
};

TEST_F(DisplayTest, HiddenAndOutOfViewEntitiesAreSkippedAndMarked) {
  auto a = Line(0, 0), b = Line(0, 1), c = Line(0, 2);
  b->ChangeFlag(CADEF_HIDDEN, 1, 0);
  // The recording target reports a box carrying this mark as out of view, so the test needs no
  // real view.
  T_IRECT2D away{CRecordingTarget::kOutOfViewMark, 0, 0, 0};
  c->SetBBox2DPix(&away);
  ASSERT_EQ(drawing->DisplayTo(target.get()), 0);
  EXPECT_THAT(target->Primitives(), ElementsAre("LineEx 0,0 10,0 f0"));
  EXPECT_FALSE(Rec(a.get())->Flags & CADEF_SKIPPED);
  EXPECT_TRUE(Rec(b.get())->Flags & CADEF_SKIPPED);
  EXPECT_TRUE(Rec(c.get())->Flags & CADEF_SKIPPED);

  // One entity shown alone: no out-of-view test, no mark.
  target->calls.clear();
  ASSERT_EQ(drawing->DisplayEntityTo(c.get(), target.get()), 0);
  EXPECT_THAT(target->Primitives(), ElementsAre("LineEx 0,2 10,2 f0"));
  EXPECT_EQ(drawing->DisplayTo(nullptr), 10);
}

TEST_F(DisplayTest, LayerStatusDecidesDrawing) {
  // On screen just 0xB draws; when printing, 0x1 draws as well. The layer with status 0x0 draws in
  // neither case.
  const unsigned off = AddLayer(0x0), printOnly = AddLayer(0x1), locked = AddLayer(0xB);
  auto a = Line(0, 0), b = Line(0, 1), c = Line(0, 2);
  a->SetLayerIndex(off);
  b->SetLayerIndex(printOnly);
  c->SetLayerIndex(locked);
  // Here 1 means not printing and 0 printing.
  target->printing = 1;  // on screen
  drawing->DisplayTo(target.get());
  EXPECT_THAT(target->Primitives(), ElementsAre("LineEx 0,2 10,2 f0"));
  target->calls.clear();
  target->printing = 0;
  drawing->DisplayTo(target.get());
  EXPECT_THAT(target->Primitives(), ElementsAre("LineEx 0,1 10,1 f0", "LineEx 0,2 10,2 f0"));

  // Bit 1 set: drawn but never selected.
  CADSelectParams p = Pick(5, 2, 0.5);
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(Selected(), 0u);
  drawing->SelectAll(nullptr, nullptr);
  EXPECT_EQ(Selected(), 1u);  // only the print-only layer's line
}

TEST_F(DisplayTest, PickAddAgainAndFirstOnly) {
  auto a = Line(0, 0), b = Line(0, 0.2), c = Line(0, 5);
  // At y = 0.1 the lines a and b are each 0.1 away, within the tolerance of 0.5, while c is 4.9
  // away.
  CADSelectParams p = Pick(5, 0.1, 0.5);
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(p.Changed, 2u);
  EXPECT_EQ(p.Again, 1);
  EXPECT_EQ(Selected(), 2u);

  // Add with again 0: entities already selected are neither tested nor
  // counted.
  p = Pick(5, 0.1, 0.5);
  p.Add = 1;
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(p.Changed, 0u);
  EXPECT_EQ(p.Again, 0);

  // Without add the selection is emptied first; first only takes one.
  p = Pick(5, 0.1, 0.5);
  p.FirstOnly = 1;
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(Selected(), 1u);
  // Both lines are equally near; a wins because it comes first in the list.
  EXPECT_TRUE(IsSel(a.get()));

  // Unselect mode takes entities off the chain.
  p = Pick(5, 0.1, 0.5);
  p.Select = 0;
  // Add keeps the selection from being emptied first; otherwise there would be nothing left to
  // take off. Of the two lines hit, just a was selected, hence one change.
  p.Add = 1;
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(p.Changed, 1u);
  EXPECT_EQ(Selected(), 0u);

  p = Pick(5, 0.1, 0.5);
  p.Size = 0;
  EXPECT_EQ(drawing->Select(&p), 10);
}

TEST_F(DisplayTest, WindowSelectionAndFilter) {
  auto a = Line(0, 0), b = Line(0, 3), c = Line(20, 0);
  CADSelectParams p = Pick(-1, -1, 0);
  // The window runs from (-1, -1) to (11, 4): a and b lie inside, c starts at x = 20. The filter
  // then turns b away by answering 0, which leaves a.
  p.Mode = 1;
  p.Pt2 = {11, 4};
  // Captures nothing, so it converts to a plain function pointer; the entity to refuse comes in
  // through FilterUser.
  p.Filter = [](ICADEntity* e, void* user) { return e == static_cast<ICADEntity*>(user) ? 0 : 1; };
  p.FilterUser = b.get();
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(p.Changed, 1u);
  EXPECT_TRUE(IsSel(a.get()));
  EXPECT_FALSE(IsSel(b.get()));
  EXPECT_FALSE(IsSel(c.get()));
}

// A selector whose test fails for one entity: the walk goes on, the
// failure is answered at the end.
class CFailingSelector : public ICADStdEntitySelectorImp {
 public:
  CFailingSelector(ICADDrawing* d, ICADEntity* bad) : ICADStdEntitySelectorImp(d), bad_(bad) {}
  // Fails with 2 for the one entity and leaves other lines to the standard test.
  int SelectEntity_Line(ICADEntity* e, const CADSelectParams& p) override {
    return e == bad_ ? 2 : ICADStdEntitySelectorImp::SelectEntity_Line(e, p);
  }

 private:
  // Compared by address alone, so no reference is held.
  ICADEntity* bad_;
};

TEST_F(DisplayTest, OneFailingHitTestDoesNotStopTheWalk) {
  // Both lines are within reach of the pick, and a comes first: b can be selected just if the walk
  // goes on past the failure.
  auto a = Line(0, 0), b = Line(0, 0.1);
  auto selector =
      Fondix::StdRef<ICADEntitySelector>::Adopt(new CFailingSelector(drawing.get(), a.get()));
  drawing->SetEntitySelector(selector.get());
  CADSelectParams p = Pick(5, 0, 0.5);
  EXPECT_EQ(drawing->Select(&p), 2);
  EXPECT_FALSE(IsSel(a.get()));
  EXPECT_TRUE(IsSel(b.get()));
}

class CFailingRenderer : public ICADStdDrawingRendererImp {
 public:
  explicit CFailingRenderer(ICADEntity* bad) : bad_(bad) {}
  // Answers 7 before anything is drawn, so the bad entity leaves no call on the target.
  int RenderLineEntity(const TRenderEntityParms& p) override {
    return p.entity == bad_ ? 7 : ICADStdDrawingRendererImp::RenderLineEntity(p);
  }

 private:
  ICADEntity* bad_;
};

TEST_F(DisplayTest, OneFailingEntityDoesNotStopTheDrawing) {
  // The failing line is drawn first, so the call recorded for b shows that drawing went on.
  auto a = Line(0, 0), b = Line(0, 1);
  auto renderer = Fondix::StdRef<ICADDrawingRenderer>::Adopt(new CFailingRenderer(a.get()));
  drawing->SetDrawingRenderer(renderer.get());
  EXPECT_EQ(drawing->DisplayTo(target.get()), 7);
  EXPECT_THAT(target->Primitives(), ElementsAre("LineEx 0,1 10,1 f0"));
  // The renderer is given the target only for the call.
  ICADDrawTarget* held = nullptr;
  renderer->GetDrawTarget(&held);
  EXPECT_EQ(held, nullptr);
}

TEST_F(DisplayTest, SelectionInfosOfAPointAndALine) {
  const unsigned layer = AddLayer(CAD_LAYER_STATUS_DEFAULT);
  auto point = New(CAD_ENTITY_POINT);
  auto line = Line(0, 0);
  GfxColor red{};
  GfxColor::SetIndex(&red, 1);
  for (ICADEntity* e : {point.get(), line.get()}) {
    e->SetLayerIndex(layer);
    e->SetColor(&red);
    e->Select(0, 0);
  }
  // The symbol is set on the point alone, width and line style size on the line alone. The Same
  // flags must still all hold: an entity takes no part in a property it doesn't have.
  point->SetPtSymbolID(4);
  line->SetLineWidth(3);
  line->SetLineStyleSz(7);
  CADSelectionInfos info{};
  // The structure carries its own size; the too small size at the end of the test is refused with
  // 10.
  info.Size = sizeof info;
  ASSERT_EQ(drawing->GetSelectionInfos(&info, 0), 0);
  EXPECT_EQ(info.Count, 2u);
  EXPECT_EQ(info.Layer, layer);
  EXPECT_TRUE(info.SameLayer && info.SameColor && info.SameLineStyle && info.SameLineWidth &&
              info.SameLineStyleSz && info.SamePtSymbol && info.SamePtSymbolSz);
  EXPECT_EQ(info.PtSymbol, 4);
  EXPECT_EQ(info.LineWidth, 3);
  EXPECT_EQ(info.LineStyleSz, 7u);
  EXPECT_TRUE(CADLineStyleEqual(info.LineStyle, Rec(line.get())->LineStyle.Get()));
  // Counts are kept at the entity type minus one.
  EXPECT_EQ(info.CountPerType[CAD_ENTITY_POINT - 1], 1u);
  EXPECT_EQ(info.CountPerType[CAD_ENTITY_LINE - 1], 1u);

  // Skipping the first leaves it out of the counts.
  ASSERT_EQ(drawing->GetSelectionInfos(&info, 1), 0);
  EXPECT_EQ(info.CountPerType[CAD_ENTITY_POINT - 1], 0u);

  auto other = Line(0, 3);
  other->SetLayerIndex(AddLayer(CAD_LAYER_STATUS_DEFAULT));
  // Width 1 against the first line's 3, and a layer of its own, end both agreements.
  other->SetLineWidth(1);
  other->Select(0, 0);
  ASSERT_EQ(drawing->GetSelectionInfos(&info, 0), 0);
  EXPECT_FALSE(info.SameLineWidth);
  EXPECT_FALSE(info.SameLayer);

  info.Size = 4;
  EXPECT_EQ(drawing->GetSelectionInfos(&info, 0), 10);
}

// Picks go through a grid of entity boxes: it follows moves, new and
// deleted entities and the list order.
TEST_F(DisplayTest, PicksFollowEditsOfTheDrawing) {
  std::vector<EntityRef> lines;
  for (int i = 0; i < 50; ++i) lines.push_back(Line(i * 20.0, i * 20.0));
  EXPECT_EQ(PickFirst(405, 400).get(), lines[20].get());
  const T_POINT2D delta{1000, 0};
  lines[20]->ApplyDelta(&delta);
  // The old place must be empty as well as the new one filled, or a stale box would go unnoticed.
  EXPECT_EQ(PickFirst(405, 400).get(), nullptr);
  EXPECT_EQ(PickFirst(1405, 400).get(), lines[20].get());

  auto twin = Line(1400, 400);
  EXPECT_EQ(PickFirst(1405, 400).get(), lines[20].get());
  unsigned last = drawing->GetEntityCount() - 1;
  ASSERT_EQ(drawing->MoveEntityToIndex(last, 0), 0);
  EXPECT_EQ(PickFirst(1405, 400).get(), twin.get());
  ASSERT_EQ(drawing->DeleteThisEntity(twin.get()), 0);
  EXPECT_EQ(PickFirst(1405, 400).get(), lines[20].get());
}

// The index follows moved entities without being built again, and still
// answers rightly past the number of moves it follows.
TEST_F(DisplayTest, PicksFollowManyMovesInARow) {
  std::vector<EntityRef> lines;
  // A grid of 40 columns and 30 rows, 20 apart: lines of length 10 leave gaps wider than the pick
  // tolerance.
  for (int i = 0; i < 1200; ++i) lines.push_back(Line((i % 40) * 20.0, (i / 40) * 20.0));
  // The rows end at y = 580, so lines moved up by 5000 never land on ones still waiting.
  const T_POINT2D up{0, 5000};
  int wrong = 0;
  for (int i = 0; i < 1200; ++i) {
    const double x = (i % 40) * 20.0 + 5, y = (i / 40) * 20.0;
    lines[i]->ApplyDelta(&up);
    // Every few moves a pick in between, as an editing user makes them.
    if (i % 7 != 0) continue;
    // Misses are counted and checked once after the loop: each round adds one if the old place
    // still answers and one if the new place gives another line.
    wrong += PickFirst(x, y).get() != nullptr;
    wrong += PickFirst(x, y + 5000).get() != lines[i].get();
  }
  EXPECT_EQ(wrong, 0);
  // A sample after the last move: 13 lines, from 0 to 1164.
  for (int i = 0; i < 1200; i += 97)
    EXPECT_EQ(PickFirst((i % 40) * 20.0 + 5, (i / 40) * 20.0 + 5000).get(), lines[i].get()) << i;
}

TEST_F(DisplayTest, PicksAndPaintsIntoAnImage) {
  auto a = Line(2, 4);
  auto img = Fondix::StdRef<CImageTarget>::Adopt(new CImageTarget(16, 8));
  ASSERT_EQ(drawing->DisplayTo(img.get()), 0);
  for (int x = 2; x <= 12; ++x) EXPECT_NE(img->At(x, 4), 0) << x;
  // Pixels 2 to 12 make 11, so nothing was painted outside the line.
  EXPECT_EQ(img->CountSet(), 11u);
}

}  // namespace
}  // namespace Dravio::testing
