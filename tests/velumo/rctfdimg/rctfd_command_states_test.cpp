// The rectified window's command states: every id the window adds to the
// enabled and the checked sets, held against its condition. The facts the
// conditions read are gathered from the window and its model; the scenes,
// driven through the real window, turn each condition on and off.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/zoomer.h"
#include "platform/rewinda/undo.h"
#include "platform/utensa/tool_manager.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/obj_props.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/shell/main_form.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// What the conditions of the window's command states read.
struct TFacts {
  // Everything starts as off or empty, so a fact that Gather cannot read leaves its condition
  // unmet.
  bool scrollable = false, zoomIn = false, zoomOut = false;
  bool gcpRoom = false, kmRoom = false, cmRoom = false, vectorRoom = false;
  bool cmExist = false, vectorsExist = false;
  bool selection = false, twoSelected = false, rasterSelection = false;
  bool undo = false, redo = false, paste = false, history = false;
  // 0 when the image does not tell its depth, which fails all three bit depth conditions.
  std::uint32_t bpp = 0;
  bool hideRaster = false, hideDrawing = false, magnifier = false;
  std::set<std::uint16_t> snapPressed;  // 801 and the modes 811-827
  std::set<std::u16string> toolsOn;
  // Align 0 is a real alignment, not "none", so textValid has to be tested before the font fields
  // are used.
  bool textValid = false;
  std::uint32_t bold = 0, italic = 0, underline = 0, align = 0;
};

// One name for each distinct condition, shared by all ids that follow it. TCoverage counts by
// these names, so a new condition needs a value here, a case in Holds and a rule in EnabledRules.
enum class TCond {
  kAlways,
  kUndo,
  kRedo,
  kSelectionOrRaster,
  kSelection,
  kTwoSelected,
  kPaste,
  kZoomIn,
  kZoomOut,
  kHistory,
  kOver1Bpp,
  kOver4Bpp,
  kOver8Bpp,
  kGCPRoom,
  kKMRoom,
  kCMRoom,
  kVectorRoom,
  kScrollable,
  kSnapRoom,
  kRecalc,
};

// The switch has no default, so a compiler can point out a value without a case; the return after
// it serves values outside the enum.
bool Holds(TCond c, const TFacts& f) {
  switch (c) {
    case TCond::kAlways:
      return true;
    case TCond::kUndo:
      return f.undo;
    case TCond::kRedo:
      return f.redo;
    case TCond::kSelectionOrRaster:
      return f.selection || f.rasterSelection;
    case TCond::kSelection:
      return f.selection;
    case TCond::kTwoSelected:
      return f.twoSelected;
    case TCond::kPaste:
      return f.paste;
    case TCond::kZoomIn:
      return f.zoomIn;
    case TCond::kZoomOut:
      return f.zoomOut;
    case TCond::kHistory:
      return f.history;
    case TCond::kOver1Bpp:
      return f.bpp > 1;
    case TCond::kOver4Bpp:
      return f.bpp > 4;
    case TCond::kOver8Bpp:
      return f.bpp > 8;
    case TCond::kGCPRoom:
      return f.gcpRoom;
    case TCond::kKMRoom:
      return f.kmRoom;
    case TCond::kCMRoom:
      return f.cmRoom;
    case TCond::kVectorRoom:
      return f.vectorRoom;
    case TCond::kScrollable:
      return f.scrollable;
    case TCond::kSnapRoom:
      // Snapping is of use as soon as one kind of object can still be added, so the modes go off
      // just when all four lists are full.
      return f.gcpRoom || f.kmRoom || f.cmRoom || f.vectorRoom;
    case TCond::kRecalc:
      return f.vectorsExist || f.cmExist;
  }
  return false;
}

// Both ends are included: Range(531, 536) gives six ids.
std::vector<std::uint16_t> Range(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> ids;
  for (std::uint16_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

struct TEnabledRule {
  std::vector<std::uint16_t> ids;
  TCond cond;
};

const std::vector<TEnabledRule>& EnabledRules() {
  // Hold checks every row, so an id listed twice, as 771 is, must have the same condition in both
  // places.
  static const std::vector<TEnabledRule> rules = {
      {{131, 151, 152, 153, 154, 171}, TCond::kAlways},
      {{201}, TCond::kUndo},
      {{202}, TCond::kRedo},
      {{204}, TCond::kSelectionOrRaster},
      {{203}, TCond::kSelection},
      {{205}, TCond::kPaste},
      {{206}, TCond::kSelection},
      {{207}, TCond::kSelectionOrRaster},
      {{208}, TCond::kAlways},
      {{209, 210}, TCond::kSelection},
      {{403, 404}, TCond::kAlways},
      {{401, 405}, TCond::kZoomIn},
      {{402}, TCond::kZoomOut},
      {{407}, TCond::kHistory},
      {{410, 411, 408, 413, 414, 415, 416}, TCond::kAlways},
      {{421, 422}, TCond::kAlways},
      {{423, 427}, TCond::kOver1Bpp},
      {{424}, TCond::kOver4Bpp},
      {{425}, TCond::kOver8Bpp},
      {{426}, TCond::kAlways},
      {Range(2101, 2111), TCond::kAlways},
      {{428, 429}, TCond::kAlways},
      {{541, 501}, TCond::kAlways},
      {{505}, TCond::kGCPRoom},
      {{506}, TCond::kKMRoom},
      {{507}, TCond::kCMRoom},
      {{406}, TCond::kScrollable},
      {Range(531, 536), TCond::kAlways},
      {{584, 551, 552, 553, 557, 554, 586, 555, 556, 579, 580, 581, 582, 585}, TCond::kVectorRoom},
      {{583, 771}, TCond::kAlways},
      {{602, 604, 605}, TCond::kAlways},
      {{701, 652, 656, 653, 657, 658, 659, 671, 654, 668, 669, 670, 702}, TCond::kSelection},
      {{703, 708}, TCond::kAlways},
      {{664}, TCond::kTwoSelected},
      {{801, 802}, TCond::kAlways},
      {Range(811, 827), TCond::kSnapRoom},
      {{905, 906}, TCond::kAlways},
      {{901}, TCond::kRecalc},
      {{1601, 1602, 1603, 1604, 1605, 1606, 1607, 1608, 1610}, TCond::kAlways},
      {{5111, 5112, 5121, 5131, 5101, 5102, 5132}, TCond::kAlways},
      {{772}, TCond::kSelection},
      {{771, 1618, 1619, 1620, 1621, 706}, TCond::kAlways},
  };
  return rules;
}

// The tools whose buttons show whether they are on.
const std::vector<std::pair<std::uint16_t, const char16_t*>>& ToolChecks() {
  // The names are string literals and stay valid for the whole run, so plain pointers are enough.
  // Gather stores the tools that are on under these names, and Hold looks them up again by the
  // same names.
  static const std::vector<std::pair<std::uint16_t, const char16_t*>> tools = {
      {421, u"_rpencil"},       {422, u"_reraser"},       {428, u"_rrectsel"},
      {429, u"_rlazosel"},      {501, u"_select"},        {401, u"_zoomin"},
      {402, u"_zoomout"},       {405, u"_zoomwindow"},    {505, u"_gcpoint"},
      {506, u"_add_k_measure"}, {507, u"_query_measure"}, {406, u"_pan"},
      {584, u"_v_xline"},       {551, u"_v_point"},       {552, u"_v_line"},
      {553, u"_v_pline"},       {557, u"_v_spline"},      {554, u"_v_pgon"},
      {586, u"_v_cpxpline"},    {555, u"_v_rect"},        {556, u"_v_square"},
      {579, u"_v_circle2p"},    {580, u"_v_circle3p"},    {581, u"_v_arc3p"},
      {582, u"_v_text"},        {585, u"_v_freehand"},    {602, u"_v_wd_mainpgon"},
      {652, u"_dragcopy"},      {656, u"_dragmove"},      {653, u"_mirror"},
      {657, u"_rotate"},        {658, u"_scale"},         {659, u"_stretch"},
      {671, u"_align"},         {654, u"_offset"},
  };
  return tools;
}

// The checked ids that are not tools, each with what checks it.
const std::vector<std::pair<std::uint16_t, std::function<bool(const TFacts&)>>>& OtherChecks() {
  // The list is built by a lambda called on the spot, because the snap ids are added in a loop
  // after the fixed entries.
  static const std::vector<std::pair<std::uint16_t, std::function<bool(const TFacts&)>>> checks =
      [] {
        std::vector<std::pair<std::uint16_t, std::function<bool(const TFacts&)>>> v = {
            {410, [](const TFacts& f) { return f.hideRaster; }},
            {411, [](const TFacts& f) { return f.hideDrawing; }},
            {408, [](const TFacts& f) { return f.magnifier; }},
            {1603, [](const TFacts& f) { return f.textValid && f.bold != 0; }},
            {1604, [](const TFacts& f) { return f.textValid && f.italic != 0; }},
            {1605, [](const TFacts& f) { return f.textValid && f.underline != 0; }},
            {1606, [](const TFacts& f) { return f.textValid && f.align == 0; }},
            {1607, [](const TFacts& f) { return f.textValid && f.align == 1; }},
            {1608, [](const TFacts& f) { return f.textValid && f.align == 2; }},
        };
        // Takes 801 and 811 to 827 and passes over 802 to 810. The id is captured by value, so
        // each check keeps its own.
        for (std::uint16_t id = 801; id <= 827; ++id)
          if (id == 801 || id >= 811)
            v.push_back({id, [id](const TFacts& f) { return f.snapPressed.count(id) != 0; }});
        return v;
      }();
  return checks;
}

// The facts come from the window's parts and the model and not from UpdateSets, so Hold compares
// two separate answers to the same question.
TFacts Gather(TRectifiedImageForm& form) {
  TFacts f;
  TScrollPaintBox* box = form.PaintBox();
  // One direction in which the range exceeds the client area is enough.
  f.scrollable = box->ClientWidth() < box->HorzRange() || box->ClientHeight() < box->VertRange();
  // 0 means the step is possible. The factors stand for one step in and one step out from the
  // present scale.
  f.zoomIn = form.Zoomer()->CheckScaleStep(1, 1.2) == 0;
  f.zoomOut = form.Zoomer()->CheckScaleStep(1, 0.8) == 0;
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  std::uint32_t n = 0;
  // A count that cannot be read is treated as no room. The limit itself is already full: 15999
  // points leave room for one more, 16000 for none.
  f.gcpRoom = image->GetGCPointCount(&n) == 0 && n < 16000;
  f.kmRoom = image->GetKnownMeasureCount(&n) == 0 && n < 2000;
  f.cmRoom = image->GetComputedMeasureCount(&n) == 0 && n < 5000;
  // n still holds the count of computed measures from the line above. The vectors' count
  // overwrites it next, so these lines must keep their order.
  f.cmExist = n != 0;
  f.vectorRoom = form.Vectors()->GetCount(&n) == 0 && n < 5000000;
  f.vectorsExist = n != 0;
  unsigned selected = 0;
  form.Drawing()->GetSelectedCount(&selected);
  f.selection = selected != 0;
  f.twoSelected = selected >= 2;
  f.rasterSelection = form.RasterEdit()->SelectionPresent();
  // These answer nonzero for yes, unlike the calls above, where 0 is success. The key limits the
  // question to this window's document.
  f.undo = AppUndoStack->CanUndo(form.DocKey()) != 0;
  f.redo = AppUndoStack->CanRedo(form.DocKey()) != 0;
  f.paste = ClipboardMgr()->CanPaste() != 0;
  f.history = form.Navigator() && form.Navigator()->HistoryCount() != 0;
  if (form.Image()->GetBitsPerPixel(&f.bpp) != 0) f.bpp = 0;
  f.hideRaster = form.HideRaster();
  f.hideDrawing = form.HideDrawing();
  f.magnifier = form.Magnifier() && form.Magnifier()->isVisible();
  // Ids without a snap button check in OtherChecks may land in the set too; nothing looks them up.
  for (std::uint16_t id = 801; id <= 827; ++id)
    if (form.SnapButtons().IsChecked(id)) f.snapPressed.insert(id);
  Utensa::IToolManager* manager = form.ToolHost()->Manager();
  for (const auto& [id, name] : ToolChecks()) {
    Utensa::ITool* tool = form.ToolHost()->Tool(name);
    // In both calls 0 means yes. A tool counts as on when it is the active one or when its state
    // query says so, so several names can be in the set at once, as when a view tool runs over
    // another tool.
    if (tool && (manager->IsActiveTool(tool) == 0 || manager->QueryToolState(tool) == 0))
      f.toolsOn.insert(name);
  }
  auto record = std::make_unique<ObjPropsRecord>();
  if (MainFormDataLinker().GetCurrentProps(&form, nullptr, record.get(), nullptr)) {
    // The font fields of the record mean something just when the mask has the font bit.
    f.textValid = (record->ValidMask & kPropFont) != 0;
    f.bold = record->Font.Bold;
    f.italic = record->Font.Italic;
    f.underline = record->Font.Underline;
    f.align = record->Font.Align;
  }
  return f;
}

// Conditions each seen both ways over the scenes.
struct TCoverage {
  // For each condition, the values it has had so far. A set of size 2 means it was seen both true
  // and false; a condition stuck at one value would hide an id that ignores it.
  std::map<TCond, std::set<bool>> seen;
  void Add(const TFacts& f) {
    for (const TEnabledRule& rule : EnabledRules()) seen[rule.cond].insert(Holds(rule.cond, f));
  }
};

// The window's sets held against the conditions of every id.
void Hold(TRectifiedImageForm& form, TCoverage& coverage) {
  // The facts are gathered first and the sets filled right after, with nothing run in between that
  // could change the window's state. EXPECT is used throughout so that one pass names all the ids
  // that are wrong.
  const TFacts f = Gather(form);
  coverage.Add(f);
  TFenzoCmdSet enabled, checked;
  form.UpdateSets(enabled, checked);
  for (const TEnabledRule& rule : EnabledRules())
    for (std::uint16_t id : rule.ids)
      EXPECT_EQ(enabled.Contains(id), Holds(rule.cond, f)) << "enabled " << id;
  for (const auto& [id, name] : ToolChecks())
    EXPECT_EQ(checked.Contains(id), f.toolsOn.count(name) != 0) << "checked " << id;
  for (const auto& [id, check] : OtherChecks())
    EXPECT_EQ(checked.Contains(id), check(f)) << "checked " << id;
}

// A click on a button of the text bar, or on an item of its alignment menu.
void ClickTextBar(TSession& s, const char* name) {
  // The cast gives null both for a missing control and for one that is not a button, and the name
  // is then tried as an action.
  if (auto* button = qobject_cast<QAbstractButton*>(s.Main().Control(name)))
    button->click();
  else if (QAction* item = s.Main().Action(name))
    item->trigger();
  else
    ADD_FAILURE() << "no " << name;
  // Pending work is run before returning, so callers see the bar as it is after its own update.
  s.Settle();
}

class RctfdCommandStatesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
  }
};

TEST_F(RctfdCommandStatesTest, EveryIdFollowsItsConditionThroughTheScenes) {
  RunSession([](TSession& s) {
    // Paste starts disabled whatever earlier tests of the process copied.
    QGuiApplication::clipboard()->clear();
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {100, 100}, {500, 100});
    AddLineVector(scene.image.get(), {100, 400}, {500, 400});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    TCoverage coverage;
    // The name goes into the trace, so a failed id is reported with the scene it failed in.
    auto hold = [&](const char* scene) {
      SCOPED_TRACE(scene);
      Hold(*form, coverage);
    };
    hold("opened");
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    ASSERT_TRUE(s.Command(403));
    hold("zoomed to one to one");
    s.Click({300, 100});
    hold("one line picked");
    ASSERT_TRUE(s.Command(208));
    hold("both selected");
    // The order matters: the copy needs the selection and gives paste something to paste, the
    // deletion gives undo something to take back, and the undo gives redo something to repeat.
    ASSERT_TRUE(s.Command(204));
    hold("copied");
    ASSERT_TRUE(s.Command(206));
    hold("deleted");
    ASSERT_TRUE(s.Command(201));
    hold("undone");
    // Undo gives the objects back, not their selection.
    ASSERT_TRUE(s.Command(428));
    // No object is selected now, so 204 and 207 must be enabled by the raster region alone while
    // the ids that need selected objects stay off. This tells the two selection conditions apart.
    s.Drag({200, 200}, {400, 300});
    hold("a raster region selected");
    ASSERT_TRUE(s.Command(501));
    // From the deepest conversion down: 425 needs over 8 bits, 424 over 4 and 423 over 1. Starting
    // with 423 would leave the other two disabled.
    for (std::uint16_t id : {425, 424, 423}) {
      ASSERT_TRUE(s.Command(id)) << id;
      hold("fewer bits per pixel");
    }
    // None of these is switched back, so the scenes that follow run with them changed.
    for (std::uint16_t id : {410, 411, 408, 801}) {
      ASSERT_TRUE(s.Command(id)) << id;
      hold("a view switch");
    }
    // A snap mode goes on to the main window too.
    s.Command(812);
    // The command's answer is not asserted, so the pressed button is the proof that the mode was
    // taken.
    ASSERT_TRUE(form->SnapButtons().IsPressed(812));
    hold("a snap mode");
    ASSERT_TRUE(s.Command(404));
    hold("fitted");
    const T_POINT2D middle{kRectW / 2.0, kRectH / 2.0};
    // Steps in until the window refuses, which is what turns the zoom in condition off. The cap of
    // 200 keeps a window that went on accepting from hanging the test.
    for (int i = 0; i < 200 && form->ZoomInStep(&middle); ++i) {
    }
    hold("largest scale");
    // Whether a tool starts is not asserted. Hold compares the checked ids with the tools that are
    // on at that moment, so a tool that declines to start must simply not be shown as on.
    for (const auto& [id, name] : ToolChecks()) {
      form->ActivateTool(name, 0);
      hold("a tool");
    }
    form->ActivateTool(u"_select", 0);
    form->ActivateTool(u"_zoomwindow", 1);
    hold("a view tool over select");
    ASSERT_TRUE(s.Command(501));
    // The text bar writes the properties of new objects.
    for (const char* button :
         {"Text_BoldToolButton", "Text_ItalicToolButton", "Text_UnderlineToolButton",
          "Text_AlignCenterToolButton", "Text_AlignRightToolButton", "Text_BoldToolButton"}) {
      // Bold comes first and last in the list, so its button is seen going on and off again, while
      // italic and underline stay on in between.
      ClickTextBar(s, button);
      hold(button);
    }
    // Each condition the scenes turn was seen both ways. The full lists
    // have a test of their own; the scroll range's margins and the zoom,
    // which has no smallest scale, keep panning and zooming out possible.
    for (TCond cond : {TCond::kUndo, TCond::kRedo, TCond::kSelectionOrRaster, TCond::kSelection,
                       TCond::kTwoSelected, TCond::kPaste, TCond::kZoomIn, TCond::kHistory,
                       TCond::kOver1Bpp, TCond::kOver4Bpp, TCond::kOver8Bpp, TCond::kRecalc})
      EXPECT_EQ(coverage.seen[cond].size(), 2u) << "condition " << int(cond) << " seen one way";
  });
}

// A name that is neither a button nor an action reads as not checked.
bool TextBarChecked(TSession& s, const char* name) {
  if (auto* button = qobject_cast<QAbstractButton*>(s.Main().Control(name)))
    return button->isChecked();
  QAction* item = s.Main().Action(name);
  return item && item->isChecked();
}

TEST_F(RctfdCommandStatesTest, TheTextBarKeepsTheFontItWroteAfterTheIdlePass) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // The starting state matters: left alignment has to be on here for its being off below to show
    // that choosing right took it away.
    EXPECT_TRUE(TextBarChecked(s, "Text_AlignLeftToolButton"));
    ClickTextBar(s, "Text_BoldToolButton");
    ClickTextBar(s, "Text_UnderlineToolButton");
    ClickTextBar(s, "Text_AlignRightToolButton");
    auto record = std::make_unique<ObjPropsRecord>();
    ASSERT_TRUE(MainFormDataLinker().GetCurrentProps(form, nullptr, record.get(), nullptr));
    EXPECT_EQ(record->Font.Bold, 1u);
    EXPECT_EQ(record->Font.Underline, 1u);
    // 2 is right alignment, the value that 1608 is checked for in OtherChecks.
    EXPECT_EQ(record->Font.Align, 2u);
    // All six are listed, not just the three clicked, so that a button wrongly left on or turned
    // on is found too.
    const std::pair<const char*, bool> shown[] = {
        {"Text_BoldToolButton", true},         {"Text_ItalicToolButton", false},
        {"Text_UnderlineToolButton", true},    {"Text_AlignLeftToolButton", false},
        {"Text_AlignCenterToolButton", false}, {"Text_AlignRightToolButton", true}};
    for (auto [name, on] : shown) EXPECT_EQ(TextBarChecked(s, name), on) << name;
    ClickTextBar(s, "Text_BoldToolButton");
    EXPECT_FALSE(TextBarChecked(s, "Text_BoldToolButton"));
  });
}

TEST_F(RctfdCommandStatesTest, FullListsTurnTheirToolsOff) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    // The lists are filled through the model before the window opens, each to exactly the limit
    // that Gather compares with.
    for (std::uint32_t i = 0; i < 16000; ++i) {
      VelumoLib::VelumoRctfdGCPoint p{};
      p.Size = sizeof p;
      // The points lie in rows of 1000 so that no two coincide: i = 2345 gives (345, 2).
      p.ImagePt = {double(i % 1000), double(i / 1000)};
      std::uint32_t index = 0;
      ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
    }
    // Takes either kind of measure as a zeroed copy, so sizeof m is the size of the kind passed
    // in. Each measure runs one unit to the right of its start, which agrees with its length of 1.
    auto measure = [](auto m, std::uint32_t i) {
      m.Size = sizeof m;
      m.P1 = {double(i % 1000), double(i / 1000)};
      m.P2 = {m.P1.x + 1, m.P1.y};
      m.Length = 1;
      return m;
    };
    for (std::uint32_t i = 0; i < 2000; ++i) {
      auto m = measure(VelumoLib::VelumoRctfdKnownMeasure{}, i);
      std::uint32_t index = 0;
      ASSERT_EQ(image->AddKnownMeasure(&m, &index), 0u);
    }
    for (std::uint32_t i = 0; i < 5000; ++i) {
      auto m = measure(VelumoLib::VelumoRctfdComputedMeasure{}, i);
      std::uint32_t index = 0;
      ASSERT_EQ(image->AddComputedMeasure(&m, &index), 0u);
    }
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // Hold needs somewhere to record what it saw; nothing reads it in this test.
    TCoverage coverage;
    Hold(*form, coverage);
    // Hold would also pass if the window and Gather both still saw room, so the lists are shown to
    // be really full.
    EXPECT_FALSE(Gather(*form).gcpRoom);
    EXPECT_FALSE(Gather(*form).kmRoom);
    EXPECT_FALSE(Gather(*form).cmRoom);
    EXPECT_TRUE(Gather(*form).cmExist);
  });
}

}  // namespace
}  // namespace velumo::harness
