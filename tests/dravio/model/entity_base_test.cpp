/*
 * Checks entity behaviour apart from geometric edits: flags, Z, attributes taken from the layer,
 * codes, the entity's share in the drawing's box, and application data. SetUp puts one line on
 * layer 1, and the tests change that line, then read the effect back through the entity, its
 * record or the drawing. Results are codes: the Check calls answer 0 for yes and 1 for no, while
 * other calls answer 0 for success, 10 for a bad argument and 21 for a value the kind does not
 * offer.
 */
#include "dravio/model/entity_base.h"

#include <gtest/gtest.h>

#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

class EntityBaseTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    AddLayers(2);
    auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
    // The numeric settings differ from one another, so a Resolve call that read the wrong layer
    // field would give a number the tests do not expect.
    CADLayerSettings layer1 = NamedLayer(u"L1");
    Pixara::GfxColor::SetRGB(&layer1.Color, 0x00FF00);
    CADLineStyleSetName(layer1.LineStyle, u"DASHED");
    layer1.LineWidth = 7;
    layer1.PtSymbolID = 11;
    layer1.PtSymbolSz = 1500;
    layer1.LabelDef = 0x21;
    layer1.PtLabelDef = 0x31;
    layers->SetLayer(1, &layer1);
    line = New(CAD_ENTITY_LINE);
    line->SetLayerIndex(1);
  }

  EntityRef line;
};

// CADEF_SELECTED in the mask does not select: the second hide passes it with 1 and still leaves
// the line unselected. Hiding drops the selection when the third argument is 0 and keeps it when
// it is 1.
TEST_F(EntityBaseTest, ChangeFlagNeverTouchesSelectionButUnselectsHidden) {
  line->Select(0, 0);
  ASSERT_EQ(line->CheckSelected(), 0);
  EXPECT_EQ(line->ChangeFlag(CADEF_HIDDEN | CADEF_SELECTED, 1, 1), 0);
  EXPECT_EQ(line->CheckFlag(CADEF_HIDDEN), 0);
  EXPECT_EQ(line->CheckSelected(), 0) << "kept selected with the third argument 1";
  // Shows the line again, so that the next call is a real change from visible to hidden.
  line->ChangeFlag(CADEF_HIDDEN, 0, 0);
  EXPECT_EQ(line->ChangeFlag(CADEF_HIDDEN | CADEF_SELECTED, 1, 0), 0);
  EXPECT_EQ(line->CheckSelected(), 1);
  unsigned count = 9;
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, 0u);
}

// HasZ has three answers: 0 for a Z on the entity, 1 for none, 2 for a Z per point. SetZ also
// clears CADEF_ZPERPOINT, which takes the answer from 2 to 0.
TEST_F(EntityBaseTest, ZPerPointAndEntityZ) {
  line->ChangeFlag(CADEF_ZPERPOINT, 1, 0);
  EXPECT_EQ(line->HasZ(), 2);
  // Starts at 9 to show that GetZ writes 0 even when it answers 2.
  double z = 9.0;
  EXPECT_EQ(line->GetZ(&z), 2);
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(line->SetZ(5.0), 0);
  EXPECT_EQ(line->CheckFlag(CADEF_ZPERPOINT), 1);
  EXPECT_EQ(line->HasZ(), 0);
  EXPECT_EQ(line->GetZ(&z), 0);
  EXPECT_EQ(z, 5.0);
  EXPECT_EQ(line->SetNoZ(), 0);
  EXPECT_EQ(line->HasZ(), 1);
}

// Index 256 and RGB 0x1000000 both mean "by layer", and index 1 equals its mapped RGB value.
// SetColor compares the meaning, not the form, so the second call succeeds, reports nothing and
// leaves the stored index form in place.
TEST_F(EntityBaseTest, EquivalentColourFormsChangeNothing) {
  GfxColor byLayerIndex{};
  Pixara::GfxColor::SetIndex(&byLayerIndex, 256);
  line->SetColor(&byLayerIndex);
  line->SetModified(0);
  changes.clear();
  GfxColor byLayerRgb{};
  Pixara::GfxColor::SetRGB(&byLayerRgb, 0x1000000);
  EXPECT_EQ(line->SetColor(&byLayerRgb), 0);
  EXPECT_EQ(line->CheckModified(), 1);
  EXPECT_TRUE(Rec(line.get())->Color.IsIndex());
  GfxColor red{};
  Pixara::GfxColor::SetIndex(&red, 1);
  GfxColor redRgb{};
  Pixara::GfxColor::SetRGB(&redRgb, Pixara::MapACADColorToRGB(1));
  line->SetColor(&red);
  changes.clear();
  line->SetColor(&redRgb);
  EXPECT_TRUE(changes.empty());
}

TEST_F(EntityBaseTest, AttributesResolveByLayerAndByBlock) {
  GfxColor c{};
  Pixara::GfxColor::SetIndex(&c, 256);
  line->SetColor(&c);
  GfxColor out{};
  line->ResolveColorValue(&out);
  EXPECT_FALSE(out.IsIndex());
  EXPECT_EQ(out.Value, 0x00FF00u) << "by layer: the layer's colour";
  // 0x2000000 is the by-block form; it resolves to 255, not to the layer's 0x00FF00.
  Pixara::GfxColor::SetRGB(&c, 0x2000000);
  line->SetColor(&c);
  line->ResolveColorValue(&out);
  EXPECT_FALSE(out.IsIndex());
  EXPECT_EQ(out.Value, 255u) << "by block";

  // By layer can be given as a name, here in small letters, or as a number, and both lead to the
  // layer's DASHED. By block ends as CONTINUOUS.
  CADLineStyle style{};
  CADLineStyle resolved{};
  CADLineStyleSetName(style, u"bylayer");
  line->SetLineStyle(&style);
  line->ResolveLineStyle(&resolved);
  EXPECT_TRUE(CADLineStyleIsNamed(resolved, u"DASHED"));
  CADLineStyleSetName(style, u"ByBlock");
  line->SetLineStyle(&style);
  line->ResolveLineStyle(&resolved);
  EXPECT_TRUE(CADLineStyleIsNamed(resolved, u"CONTINUOUS"));
  CADLineStyleSetNumber(style, CAD_LNSTYLE_NUM_BYLAYER);
  line->SetLineStyle(&style);
  line->ResolveLineStyle(&resolved);
  EXPECT_TRUE(CADLineStyleIsNamed(resolved, u"DASHED"));

  int width = 0;
  line->SetLineWidth(static_cast<int16_t>(CAD_WIDTH_BYLAYER));
  line->ResolveLineWidth(&width);
  EXPECT_EQ(width, 7);
  line->SetLineWidth(static_cast<int16_t>(CAD_WIDTH_ONE));
  line->ResolveLineWidth(&width);
  EXPECT_EQ(width, 1);

  unsigned short size = 0;
  // The first constant stands for a fixed size and resolves to 2000; the second defers to the
  // layer and gives its 1500.
  line->SetPtSymbolSz(CAD_PTSYMSZ_2000);
  line->ResolvePtSymbolSz(&size);
  EXPECT_EQ(size, 2000);
  line->SetPtSymbolSz(CAD_PTSYMSZ_BYLAYER);
  line->ResolvePtSymbolSz(&size);
  EXPECT_EQ(size, 1500);

  line->SetLabelDef(0x101);
  EXPECT_EQ(line->ResolveLblDef(), 0x21);
  // The new point has had no symbol set, so its symbol comes from the layer as 11.
  // CAD_PTSYMBOL_NONE is an explicit choice and resolves to 0 without asking the layer.
  EntityRef point = New(CAD_ENTITY_POINT);
  point->SetLayerIndex(1);
  point->SetLabelDef(1);
  EXPECT_EQ(point->ResolveLblDef(), 0x31) << "points take the layer's point label";
  short symbol = 0;
  point->ResolvePtSymbolID(&symbol);
  EXPECT_EQ(symbol, 11);
  point->SetPtSymbolID(CAD_PTSYMBOL_NONE);
  point->ResolvePtSymbolID(&symbol);
  EXPECT_EQ(symbol, 0);
  EXPECT_EQ(line->GetPtSymbolID(&symbol), 2) << "only points have a symbol";
}

TEST_F(EntityBaseTest, MissingLayerResolvesToZeroes) {
  // Index 40 is accepted although SetUp adds no such layer. Had it been refused, the line would
  // still be on layer 1 and the width would be 7.
  line->SetLayerIndex(40);
  line->SetLineWidth(static_cast<int16_t>(CAD_WIDTH_BYLAYER));
  int width = -1;
  line->ResolveLineWidth(&width);
  EXPECT_EQ(width, 0);
}

TEST_F(EntityBaseTest, CodesRegisterPerEntity) {
  EXPECT_EQ(line->SetCode(u"K1"), 0);
  ICADEntity* found = nullptr;
  // A found entity comes back with a reference of its own, which is why each successful search is
  // followed by a Release.
  ASSERT_EQ(drawing->FindEntityByCode(u"K1", &found), 0);
  EXPECT_EQ(found, line.get());
  found->Release();

  // A clone carries the code; deleting it keeps the original registered.
  ICADEntity* clone = nullptr;
  ASSERT_EQ(drawing->CloneEntity(line.get(), &clone, 0), 0);
  EXPECT_EQ(std::u16string(clone->GetCode()), u"K1");
  ASSERT_EQ(drawing->DeleteThisEntity(clone), 0);
  clone->Release();
  ASSERT_EQ(drawing->FindEntityByCode(u"K1", &found), 0);
  EXPECT_EQ(found, line.get());
  found->Release();

  EXPECT_EQ(line->SetCode(u""), 0);
  EXPECT_EQ(drawing->FindEntityByCode(u"K1", &found), 1);
  ASSERT_EQ(drawing->FindEntityByCode(u"", &found), 0);
  EXPECT_EQ(found, line.get());
  found->Release();
}

TEST_F(EntityBaseTest, HiddenEntityReportsNoBoxChangeButHidingMovesTheBox) {
  T_POINT2D lo, hi;
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(1, 1));
  T_POINT2D far{10, 10};
  line->SetPoint(1, &far);
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(10, 10));

  EntityRef other = New(CAD_ENTITY_POINT);
  // Reads the box before the hide, so a result kept from this call would show up below as (10, 10)
  // instead of (0, 0).
  drawing->GetBBox2D(&lo, &hi);
  line->ChangeFlag(CADEF_HIDDEN, 1, 0);
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(0, 0)) << "the hidden line left the box";
  T_POINT2D farther{20, 20};
  // A point moved while the line is hidden does not reach the box, but the move is kept: showing
  // the line again brings (20, 20) in.
  line->SetPoint(1, &farther);
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(0, 0));
  line->ChangeFlag(CADEF_HIDDEN, 0, 0);
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(20, 20));
}

TEST_F(EntityBaseTest, SwitchedOffLayerStillCountsInTheBox) {
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  CADLayerSettings off = NamedLayer(u"L1", 0);
  layers->SetLayer(1, &off);
  T_POINT2D lo, hi;
  drawing->GetBBox2D(&lo, &hi);
  // With the line's other end at (0, 0), this point gives a box from (0, -4) to (30, 0).
  T_POINT2D far{30, -4};
  line->SetPoint(1, &far);
  drawing->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(30, 0));
  EXPECT_THAT(lo, NearPoint(0, -4));
}

TEST_F(EntityBaseTest, AppDataAndNullArguments) {
  void* value = nullptr;
  // Slot 4 is out of range, while slot 2 below is accepted. With 0 as its third argument,
  // SetAppData stores the value without marking the entity modified.
  EXPECT_EQ(line->SetAppData(4, nullptr, 0), 10);
  EXPECT_EQ(line->GetAppData(4, &value), 10);
  EXPECT_EQ(line->GetAppData(0, nullptr), 10);
  line->SetModified(0);
  EXPECT_EQ(line->SetAppData(2, reinterpret_cast<void*>(0x1234), 0), 0);
  EXPECT_EQ(line->CheckModified(), 1);
  EXPECT_EQ(line->GetAppData(2, &value), 0);
  EXPECT_EQ(value, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(line->GetColor(nullptr), 10);
  EXPECT_EQ(line->GetBBox3D(nullptr, nullptr), 10);
  // A line offers no calculated value, and that answer comes before the null check: 21, not 10.
  // With a real pointer the output is still set to 0.
  EXPECT_EQ(line->CalcValue(0, nullptr), 21);
  double v = 3;
  EXPECT_EQ(line->CalcValue(1, &v), 21);
  EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace Dravio::testing
