// The current-properties linker: window records and slots, what reaches
// the main window's controls, and the properties applied to vectors and
// entities.
#include "velumo/imagewin/data_linker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/colors.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

// Records the last value given to every control.
class RecordingControls : public IPropControls {
 public:
  // Lock and unlock are counted, not flagged, so a missing unlock or a nested lock shows as a
  // number other than the expected one.
  void LockCommands() override { ++locks; }
  void UnlockCommands() override { --locks; }
  void SetColorItem(int item) override { Set("color", item); }
  void SetLineStyleItem(int item) override { Set("style", item); }
  void SetLineWidthItem(int item) override { Set("width", item); }
  void SetLayerCount(int count) override { Set("layers", count); }
  void SetLayerItem(int item) override { Set("layer", item); }
  void SelectFont(const QString& f, const QString& s) override {
    face = f;
    size = s;
  }
  // The dash marks a font cleared on purpose. A font that was never touched leaves both strings
  // empty.
  void ClearFont() override { face = size = "-"; }
  void SetText(const QString& t) override { text = t; }
  // A hidden panel is stored as an empty list and a shown one as its three numbers. The field
  // starts as {-1}, so a test can tell hidden from never called.
  void ShowMoreInfos(bool show, int selected, int present, int common) override {
    infos = show ? std::vector<int>{selected, present, common} : std::vector<int>{};
  }
  void ShowGrid(TPropGrid grid, int rows) override { grids[grid] = rows; }

  // The colour, style, width and layer setters come through here and must find exactly one lock
  // held. Font, text, panel and grids are recorded without that check.
  void Set(const std::string& name, int v) {
    EXPECT_EQ(locks, 1) << name << " set while commands were not locked";
    items[name] = v;
  }
  // The answer for a control that was never set is -100, because -1 is a real item that stands for
  // mixed or unknown values.
  int Item(const std::string& name) const {
    auto it = items.find(name);
    return it == items.end() ? -100 : it->second;
  }

  int locks = 0;
  std::map<std::string, int> items;
  QString face, size, text;
  std::vector<int> infos{-1};
  std::map<TPropGrid, int> grids;
};

class DataLinkerTest : public ::testing::Test {
 protected:
  void SetUp() override { linker.SetPropControls(&controls); }

  // Marks the width as the record's single valid property, so applying or showing it should leave
  // the other controls alone.
  static ObjPropsRecord WidthRecord(std::uint32_t mode, std::int32_t width) {
    ObjPropsRecord r{};
    r.ValidMask = kPropLineWidth;
    r.LnWidthMode = mode;
    r.LnWidth = width;
    return r;
  }

  TMainFormDataLinker linker;
  RecordingControls controls;
  // The linker is handed just the addresses of these two integers, so no real window is needed.
  int windowA = 0, windowB = 0;  // identities only
};

TEST_F(DataLinkerTest, WindowRecordsSlotsAndTheCurrentWindow) {
  ObjPropsRecord r{};
  // The slot and the key start with wrong values, so the checks below prove that a failed call
  // overwrites them instead of leaving them as they were.
  int slot = 7;
  const void* key = &r;
  EXPECT_FALSE(linker.GetCurrentProps(nullptr, &slot, &r, &key));
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(key, nullptr);

  ASSERT_TRUE(linker.AddWindow(&windowA));
  ASSERT_TRUE(linker.AddWindow(&windowB));
  // Each record gets a width of its own, which tells from a single number which window and slot an
  // answer came from.
  ObjPropsRecord a0{}, a1{}, b0{};
  a0.LnWidth = 1;
  a1.LnWidth = 2;
  b0.LnWidth = 3;
  EXPECT_TRUE(linker.SetSlotProps(&windowA, 0, a0));
  EXPECT_TRUE(linker.SetSlotProps(&windowA, 1, a1));
  EXPECT_TRUE(linker.SetSlotProps(&windowB, 0, b0));
  // Window B becomes current while A goes on being read and written by address, which separates
  // lookups by window from lookups of the current one.
  EXPECT_TRUE(linker.SetCurrentWindow(&windowB, false));

  // Slot 2 is refused everywhere and changes nothing.
  EXPECT_FALSE(linker.SetSlotProps(&windowA, 2, b0));
  EXPECT_FALSE(linker.SetSlotPropsEx(&windowA, 2, b0, false));
  EXPECT_FALSE(linker.SetActiveSlot(&windowA, 2, false));
  // A leftover 99 would reveal a refused call that returns without touching the record.
  r.LnWidth = 99;
  EXPECT_FALSE(linker.GetWindowProps(&windowA, 2, &r));
  EXPECT_EQ(r.LnWidth, 0) << "the output is zeroed";

  // Another window's own record, not the current one.
  ASSERT_TRUE(linker.GetWindowProps(&windowA, 1, &r));
  EXPECT_EQ(r.LnWidth, 2);
  // A null window stands for the current one, here B with its active slot still 0, so the width
  // must be 3 and the key B's address.
  ASSERT_TRUE(linker.GetCurrentProps(nullptr, &slot, &r, &key));
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(r.LnWidth, 3);
  EXPECT_EQ(key, &windowB);

  // The active slot decides what SetCurrentProps writes.
  ASSERT_TRUE(linker.SetActiveSlot(&windowA, 1, false));
  ObjPropsRecord w{};
  w.LnWidth = 42;
  // No slot is passed: the record goes to slot 1 because that was made active just before. The two
  // reads below show 42 there and slot 0 still holding 1.
  ASSERT_TRUE(linker.SetCurrentProps(&windowA, w, false));
  linker.GetSlotProps(&windowA, 1, &key, &r);
  EXPECT_EQ(r.LnWidth, 42);
  linker.GetSlotProps(&windowA, 0, &key, &r);
  EXPECT_EQ(r.LnWidth, 1);
}

TEST_F(DataLinkerTest, AWindowAddedTwiceKeepsOneRecordAndLeavesCompletely) {
  ASSERT_TRUE(linker.AddWindow(&windowA));
  ObjPropsRecord r{};
  r.LnWidth = 5;
  linker.SetSlotProps(&windowA, 0, r);
  // Adding again succeeds but does not make a second entry, which is why a single removal further
  // down is enough and the next one fails.
  ASSERT_TRUE(linker.AddWindow(&windowA));
  linker.GetWindowProps(&windowA, 0, &r);
  EXPECT_EQ(r.LnWidth, 0) << "the second add starts the record afresh";
  ASSERT_TRUE(linker.RemoveWindow(&windowA));
  // A window later made at the same address finds nothing stale.
  EXPECT_FALSE(linker.HasWindow(&windowA));
  EXPECT_FALSE(linker.RemoveWindow(&windowA));
}

TEST_F(DataLinkerTest, ClosingTheCurrentWindowHidesTheGrids) {
  // No window at all: panel and grids hidden, property controls untouched.
  linker.RefreshPropCombos();
  EXPECT_TRUE(controls.infos.empty());
  // Hiding is reported grid by grid with 0 rows, so all three grids must have been called, not
  // just left out.
  EXPECT_EQ(controls.grids.size(), 3u);
  for (auto& [grid, rows] : controls.grids) EXPECT_EQ(rows, 0);
  EXPECT_TRUE(controls.items.empty());

  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  for (int i = 0; i < 3; ++i) {
    Dravio::ICADEntity* e = nullptr;
    drawing->NewEntity(Dravio::CAD_ENTITY_POINT, 5001, &e, 0);
    // Gives back the caller's reference straight away. The drawing is what keeps the entity.
    e->Release();
  }
  // Without an image in the record the grids stay hidden.
  ObjPropsRecord r{};
  r.Drawing = drawing.get();
  linker.AddWindow(&windowA);
  linker.AddWindow(&windowB);
  linker.SetSlotProps(&windowA, 0, r);
  linker.SetCurrentWindow(&windowA, true);
  EXPECT_EQ(controls.grids[TPropGrid::Vectors], 0) << "no image: grids hidden";

  // Emptied so that any refresh leaves a trace. Removing B must leave the map empty, while
  // removing A, the current window, fills in all three grids again.
  controls.grids.clear();
  linker.RemoveWindow(&windowB);
  EXPECT_TRUE(controls.grids.empty()) << "closing another window refreshes nothing";
  linker.RemoveWindow(&windowA);
  EXPECT_EQ(controls.grids.size(), 3u);
  EXPECT_EQ(linker.CurrentWindow(), nullptr);
}

TEST_F(DataLinkerTest, ComboItemsOfTheShownProperties) {
  struct Case {
    const char* what;
    ObjPropsRecord rec;
    const char* control;
    int item;
  };
  // Flags 1 makes the value a palette index and flags 0 an RGB value. By layer has its own
  // spelling in each form, 256 as an index and 0x1000000 as RGB, and both must end at item 0.
  auto color = [](std::uint32_t flags, std::uint32_t value) {
    ObjPropsRecord r{};
    r.ValidMask = kPropColor;
    r.Color = {flags, value};
    return r;
  };
  auto style = [](std::uint32_t mode, const char16_t* name) {
    ObjPropsRecord r{};
    r.ValidMask = kPropLineStyle;
    r.LnStyleMode = mode;
    Lintra::CopyToField(r.LnStyleName, std::size(r.LnStyleName), name);
    return r;
  };
  // Red sits in the low byte here. The nearest palette index is asked for instead of written down,
  // and the item is one more than it, since by layer takes item 0 and index n takes n + 1: index 5
  // is item 6.
  const std::uint32_t nearestRed = RGBToColorIndex(0x0000FF).Index();
  const Case cases[] = {
      {"index by layer", color(1, 256), "color", 0},
      {"RGB by layer", color(0, 0x1000000), "color", 0},
      {"index by block", color(1, 0), "color", 1},
      {"mixed", color(1, 0xFFFF), "color", -1},
      {"undefined RGB", color(0, 0xF000000), "color", -1},
      {"index 5", color(1, 5), "color", 6},
      {"RGB red", color(0, 0x0000FF), "color", int(nearestRed) + 1},
      {"style by layer", style(1, u""), "style", 0},
      {"style by block", style(2, u""), "style", 1},
      {"dashed lower case", style(3, u"dashed"), "style", 3},
      {"dash-dot-dot", style(3, u"DASH-DOT-DOT"), "style", 6},
      {"unknown name", style(3, u"ZIGZAG"), "style", -1},
      {"style mixed", style(4, u""), "style", -1},
      {"width by layer", WidthRecord(1, 0), "width", 0},
      {"width by block", WidthRecord(2, 0), "width", 1},
      {"width value", WidthRecord(3, 7), "width", 2},
      {"3 pt", WidthRecord(4, 3), "width", 4},
      {"0 pt", WidthRecord(4, 0), "width", 2},
      {"width mixed", WidthRecord(5, 0), "width", -1},
  };
  linker.AddWindow(&windowA);
  linker.SetCurrentWindow(&windowA, false);
  for (const Case& c : cases) {
    // Cleared for every case, or the size check below would count controls set by the cases
    // before.
    controls.items.clear();
    linker.SetCurrentProps(nullptr, c.rec, true);
    EXPECT_EQ(controls.Item(c.control), c.item) << c.what;
    // Only the property whose bit is set reaches its control.
    EXPECT_EQ(controls.items.size(), 1u) << c.what;
    EXPECT_EQ(controls.locks, 0);
  }
}

TEST_F(DataLinkerTest, LayerFontTextAndTheInformationPanel) {
  // The record carries this handle and does not own it, so it is destroyed at the end of the test,
  // after the last call that may read the text.
  Lintra::LStrHandleW text = Lintra::LStrAllocFromWSzStrW(u"Porta", -1);
  ObjPropsRecord r{};
  r.ValidMask = kPropLayer | kPropFont | kPropText;
  r.LayerMode = kLayerOne;
  r.LayerIndex = 2;
  r.FontMode = kFontOne;
  Lintra::CopyToField(r.Font.Face, std::size(r.Font.Face), u"DejaVu Sans");
  r.Font.Height = 12;
  r.TextMode = kTextOne;
  r.Text = text;
  r.Summary.CommonCount = 4;
  r.Summary.PresentCount = 9;
  r.SelInfos.Count = 3;
  linker.AddWindow(&windowA);
  linker.SetSlotProps(&windowA, 0, r);
  // Both slots get the same record, so what the panel shows can depend on the active slot and not
  // on different contents.
  linker.SetSlotProps(&windowA, 1, r);
  linker.SetCurrentWindow(&windowA, true);
  EXPECT_EQ(controls.Item("layer"), 2);
  EXPECT_EQ(controls.face, "DejaVu Sans");
  EXPECT_EQ(controls.size, "12");
  EXPECT_EQ(controls.text, "Porta");
  EXPECT_TRUE(controls.infos.empty()) << "slot 0 hides the panel";

  r.LayerMode = kLayerMixed;
  r.FontMode = kFontMixed;
  r.TextMode = kTextMixed;
  // Stores the mixed record without a refresh. The controls change at the next call, which makes
  // slot 1 active and asks for one.
  linker.SetSlotPropsEx(&windowA, 1, r, false);
  linker.SetActiveSlot(&windowA, 1, true);
  EXPECT_EQ(controls.Item("layer"), -1);
  EXPECT_EQ(controls.face, "-");
  EXPECT_EQ(controls.text, "");
  EXPECT_TRUE(controls.infos.empty()) << "no image in the record";

  // A source image with two control points: the panel and the points grid.
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  info.Width = 10;
  info.Height = 10;
  std::uint32_t id = 0;
  ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
  VelumoLib::IVelumoSrcImage* src = nullptr;
  ASSERT_EQ(project->GetSourceImageByID(id, &src), 0u);
  // Takes over the reference handed out with the image. It must outlive the linker calls below,
  // because the record holds a plain pointer to it.
  auto srcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(src);
  for (int i = 0; i < 2; ++i) {
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    p.ID = 0xFFFFFFFF;
    ASSERT_EQ(src->AddGCPoint(&p, nullptr), 0u);
  }
  r.SrcImage = src;
  linker.SetSlotPropsEx(&windowA, 1, r, true);
  // The order is selected, present, common, which is not the order in which the record was filled:
  // 3 from SelInfos, 9 and 4 from Summary.
  EXPECT_EQ(controls.infos, (std::vector<int>{3, 9, 4}));
  EXPECT_EQ(controls.grids[TPropGrid::Points], 2);
  EXPECT_EQ(controls.grids[TPropGrid::Measures], 0);
  EXPECT_EQ(controls.grids[TPropGrid::Vectors], 0);
  Lintra::LStrDestroyW(text);
}

TEST_F(DataLinkerTest, ApplyToVectorAndEntity) {
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  auto set = Fondix::StdRef<VelumoLib::IVelumoVectorsImp>::Adopt(new VelumoLib::IVelumoVectorsImp);
  const VelumoLib::VelumoVectorKind k{VelumoLib::VVK_LINE, 0};
  VelumoLib::IVelumoVector* vraw = nullptr;
  set->NewVector(&k, &vraw, nullptr, nullptr);
  auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(vraw);
  Dravio::ICADEntity* eraw = nullptr;
  drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 5003, &eraw, 0);
  auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(eraw);

  // One row for each way to give a width, with the number expected on the vector and on the
  // entity. By layer is the lowest value of each one's range and by block the next above it, a
  // plain value passes unchanged, and points turn negative, so 3 pt is -3.
  struct WidthCase {
    std::uint32_t mode;
    std::int32_t width, vector;
    int entity;
  };
  const WidthCase widths[] = {{1, 0, std::int32_t(0x80000000), -32768},
                              {2, 0, std::int32_t(0x80000001), -32767},
                              {3, 5, 5, 5},
                              {4, 3, -3, -3}};
  for (const WidthCase& c : widths) {
    const ObjPropsRecord r = WidthRecord(c.mode, c.width);
    // The record is passed directly, so this works although no window has been added to the linker
    // yet.
    linker.ApplyCurrentLineWidth(&r, vector.get(), entity.get());
    std::int32_t vw = 0;
    int ew = 0;
    vector->GetLineWidth(&vw);
    entity->GetLineWidth(&ew);
    EXPECT_EQ(vw, c.vector) << c.mode;
    EXPECT_EQ(ew, c.entity) << c.mode;
  }

  ObjPropsRecord r{};
  r.ValidMask = kPropColor | kPropLineStyle | kPropLayer;
  r.Color = {1, 256};
  r.LnStyleMode = kLnStyleByBlock;
  r.LayerMode = kLayerOne;
  r.LayerIndex = 0;
  linker.ApplyCurrentColor(&r, vector.get(), entity.get());
  linker.ApplyCurrentLineStyle(&r, vector.get(), entity.get());
  std::uint32_t vc = 0;
  vector->GetColor(&vc);
  EXPECT_EQ(vc, 0xFFFFFFFFu) << "by layer is -1 on a vector";
  Pixara::GfxColor ec{};
  entity->GetColor(&ec);
  EXPECT_TRUE(ec.IsIndex());
  // The same by-layer colour is stored in two ways: the entity keeps index 256, while the vector
  // has all bits set.
  EXPECT_EQ(ec.Index(), 256);
  char16_t name[128] = {};
  vector->GetLineStyleName(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"BYBLOCK");
  Dravio::CADLineStyle es{};
  entity->GetLineStyle(&es);
  EXPECT_TRUE(Dravio::CADLineStyleIsNamed(es, u"BYBLOCK"));

  // An index colour becomes its palette RGB on the vector; a mixed colour
  // is given to nobody.
  r.Color = {1, 1};
  // A null entity is skipped, so the entity still holds index 256 when it is checked after the
  // mixed colour.
  linker.ApplyCurrentColor(&r, vector.get(), nullptr);
  vector->GetColor(&vc);
  EXPECT_EQ(vc, ColorIndexToRGB(1));
  r.Color = {1, 0xFFFF};
  linker.ApplyCurrentColor(&r, vector.get(), entity.get());
  vector->GetColor(&vc);
  EXPECT_EQ(vc, ColorIndexToRGB(1));
  entity->GetColor(&ec);
  EXPECT_EQ(ec.Index(), 256);

  // No record and no current window: nothing happens.
  linker.ApplyCurrentLineWidth(nullptr, vector.get(), entity.get());
  int ew = 0;
  entity->GetLineWidth(&ew);
  // The -3 is what the last row of the width table left behind.
  EXPECT_EQ(ew, -3);
  // No record: the current window's active record.
  linker.AddWindow(&windowA);
  linker.SetSlotProps(&windowA, 0, WidthRecord(kLnWidthValue, 9));
  linker.SetCurrentWindow(&windowA, false);
  // This time the vector is null and the entity is set alone. The 9 comes from slot 0 of window A,
  // which is the active slot of a window just added.
  linker.ApplyCurrentLineWidth(nullptr, nullptr, entity.get());
  entity->GetLineWidth(&ew);
  EXPECT_EQ(ew, 9);
}

TEST(PropNameSet, MarksTheFieldNamedAndCutsTheText) {
  Dravio::CADLineStyle s{};
  PropName_Set(s, std::u16string(400, u'x'));
  EXPECT_EQ(s.Flags & Dravio::CAD_LNSTYLE_NAMED, Dravio::CAD_LNSTYLE_NAMED);
  // The name is read back up to its terminator, so this length shows both that 400 characters were
  // cut and that room was kept for the closing zero.
  EXPECT_EQ(std::u16string(s.Name).size(), Dravio::CAD_LNSTYLE_NAME_LEN - 1);
}

}  // namespace
}  // namespace velumo
