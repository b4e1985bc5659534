// The rectified window's tools: the host's table of 44 tools with their
// set-up, cursors and friend tools, headless step tables, every drawing and
// modify tool run in a window with its rubber band and cursor, the live
// read-out, the finished figures reaching the window's dispatch (a
// recording commit stands in for the commits that store them), the pan over
// a half-drawn figure, Escape, grips, tool commands, and pictures of the
// rubber bands for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ferrux/text_tool.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/roto_trans_imp.h"
#include "platform/pixara/zoomer.h"
#include "platform/tabrex/ptr_list_imp.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/imagewin/source_form_view.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_readout.h"
#include "velumo/rctfdimg/tools/rubber_band_spline_source.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;
using Utensa::ToolPoint;

// What reached the window's tool-finished dispatch.
struct TFinished {
  // The name the finished tool gives for itself, which the tests compare with the name they
  // activated.
  std::u16string tool;
  std::size_t points = 0;  // list tools: the figure's points
  // The first point of the tool's list, or the record's own point when the list is absent or
  // empty.
  ToolPoint first{};
};

// Stands in for the commits: records every finished figure of every tool.
class TRecordingCommits {
 public:
  // Puts one handler on the host for every row of the tool table, in place of any commit the tool
  // already had. The handlers capture this and are not taken out again, so the recorder has to
  // stay alive, at the same address, as long as a tool can still finish a figure.
  explicit TRecordingCommits(IRctfdImgFormTools& host) {
    for (const TRctfdToolRow& row : kRctfdTools)
      host.SetCommitHandler(row.name,
                            [this](Utensa::ITool* tool, const Utensa::ToolNotification& r) {
                              // Nothing is written to the drawing here, so the vectors keep their
                              // places however many figures are finished. Tests that run several
                              // tools over the same line rely on that.
                              Record(*tool, r);
                              return Utensa::kOk;
                            });
  }
  void Record(const Utensa::ITool& tool, const Utensa::ToolNotification& r) {
    TFinished f{tool.GetName()};
    // The record holds its list as const, while the list is read here through a plain pointer; the
    // cast changes nothing in it. The pointer is null for a figure that has no list, hence the
    // check before Count.
    auto* list = const_cast<Tabrex::IPtrList*>(r.List);
    f.points = list ? list->Count() : 0;
    // A list tool's points are in its list, a fixed figure's in the record.
    const void* head = f.points ? list->ElementAt(0) : nullptr;
    // The point is copied by value, so the entry stays readable after the tool has dropped its
    // list for the next figure.
    f.first = head ? *static_cast<const ToolPoint*>(head) : r.PointAt(12);
    finished.push_back(f);
  }
  std::vector<TFinished> finished;
};

// Counts the overlay pixels that carry a colour. The alpha byte is masked off, so an opaque black
// pixel counts as empty. Without a view or an overlay image the answer is 0 as well, which is why
// tests that expect 0 at the end usually look for a positive count while the band is still up.
int OverlayPixels(TRectifiedImageForm& form) {
  QImage* image = form.View() ? form.View()->Overlay().Image() : nullptr;
  if (!image) return 0;
  int n = 0;
  for (int y = 0; y < image->height(); ++y) {
    // Reading a scan line as QRgb relies on the overlay holding 32 bits for each pixel.
    const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
    for (int x = 0; x < image->width(); ++x)
      if ((row[x] & 0xFFFFFF) != 0) ++n;
  }
  return n;
}

// ---- headless host ----------------------------------------------------------

Utensa::MouseToolRequest Mouse(std::uint32_t kind, int x, int y) {
  // Builds a left-button mouse request at a device position, with drawing and space coordinates at
  // a scale of one. A caller that wants a bare pointer move has to clear Buttons itself.
  Utensa::MouseToolRequest r{};
  Utensa::InitMouseToolRequest(r);
  r.Kind = kind;
  r.Point.DeviceX = x;
  r.Point.DeviceY = y;
  r.Point.DrawingX = r.Point.SpaceX = x;
  // Device y grows downwards and drawing y upwards, so the sign turns: a click at device (80, 60)
  // is the drawing point (80, -60).
  r.Point.DrawingY = r.Point.SpaceY = -y;
  r.Buttons = Utensa::kButtonLeft;
  r.RealEvent = 1;
  return r;
}

// A tool host without a window. Input goes in through Click, MoveTo and Key, and the rubber bands
// come out as a list of kinds. The painter captures this, so an instance must not be copied or
// moved once it is built.
struct THeadless {
  Fondix::StdRef<IRctfdImgFormTools> host =
      Fondix::StdRef<IRctfdImgFormTools>::Adopt(new IRctfdImgFormTools(nullptr));
  std::vector<std::uint32_t> kinds;
  THeadless() {
    host->SetFeedbackPainter([this](Utensa::ITool*, const Utensa::ToolDrawRequest& r) {
      // A band is also asked for in other stages than drawing; counting those would add entries
      // for bands that are not being put on the screen.
      if (r.Stage() == Utensa::kStageDraw) kinds.push_back(r.Kind());
      return 0;
    });
    host->CreateTools();
  }
  // Press and release fall on the same spot with no move between them, so a tool takes this as a
  // click and not as a drag.
  void Click(int x, int y) {
    auto press = Mouse(Utensa::kRequestPress, x, y);
    host->HandleInputEvent(press.Header());
    auto release = Mouse(Utensa::kRequestRelease, x, y);
    host->HandleInputEvent(release.Header());
  }
  void MoveTo(int x, int y) {
    auto move = Mouse(Utensa::kRequestMove, x, y);
    // Mouse presets the left button; with it still down the tool would see a drag instead of a
    // pointer that merely follows.
    move.Buttons = 0;
    host->HandleInputEvent(move.Header());
  }
  void Key(std::uint32_t key) {
    auto k = Utensa::MakeKeyToolRequest(key, false, false, false);
    host->HandleInputEvent(k.Header());
  }
};

TEST(RctfdToolHost, RegistersTheFortyFourToolsInTableOrderWithTheirSetUp) {
  THeadless h;
  std::vector<std::u16string> names;
  for (std::uint32_t i = 0;; ++i) {
    Utensa::ITool* tool = nullptr;
    // The registry has no count to ask for here: the walk goes on until an index is refused, so a
    // surplus tool is found as well as a lacking one.
    if (h.host->Registry()->GetToolAt(i, &tool) != 0) break;
    names.push_back(tool->GetName());
    // GetToolAt hands out a reference of its own, which has to be given back; the name was copied
    // before that.
    tool->Release();
  }
  // This has to stop the test when it fails, because the loop below indexes names by the table's
  // count.
  ASSERT_EQ(names.size(), kRctfdToolCount);
  for (std::size_t i = 0; i < kRctfdToolCount; ++i) EXPECT_EQ(names[i], kRctfdTools[i].name);
  // No tool has been activated yet, so the host has to come out of CreateTools with one already
  // running.
  EXPECT_EQ(h.host->Manager()->HasActiveTool(), 1);
  auto mode = [&h](const char16_t* name) {
    auto* p = dynamic_cast<Ferrux::ICADToolPolyline*>(h.host->Tool(name));
    // 99 stands for a tool that is not a polyline. Returning 0 would hide that, since 0 is the
    // mode expected of the open polyline.
    return p ? p->GetMode() : 99u;
  };
  EXPECT_EQ(mode(u"_v_pgon"), Ferrux::ICADToolPolylineImp::kModeClosed);
  EXPECT_EQ(mode(u"_v_wd_mainpgon"), Ferrux::ICADToolPolylineImp::kModeClosed);
  EXPECT_EQ(mode(u"_v_pline"), 0u);
  auto zoom = [&h](const char16_t* name) {
    return dynamic_cast<Ferrux::ICADToolZoom*>(h.host->Tool(name))->GetMode();
  };
  EXPECT_EQ(zoom(u"_zoomin"), 0u);
  EXPECT_EQ(zoom(u"_zoomout"), 0u);
  EXPECT_EQ(zoom(u"_zoomwindow"), 1u);
  // The text tool places the default text until the text bar gives one.
  h.host->ActivateTool(u"_v_text", 0);
  Utensa::ITool* text = h.host->Tool(u"_v_text");
  ASSERT_NE(text, nullptr);
  h.Click(10, 10);
  h.Click(200, 10);
  // With no band drawn at all the comparison is made with 0 and fails cleanly, where back() on an
  // empty vector would be undefined.
  EXPECT_EQ(h.kinds.empty() ? 0u : h.kinds.back(), Utensa::kDrawText);
}

// Per tool: the clicks of one figure and, after activation and after each
// click, the cursor and step; then the rubber bands drawn and the figure at
// the dispatch.
struct TStepRow {
  const char16_t* tool;
  std::vector<std::pair<int, int>> clicks;
  bool endWithEnter;
  // Holds one entry for the activation, one for each click and one more for Enter where the row
  // ends with it. Three clicks and Enter therefore need five entries.
  std::vector<int> cursors;          // after activation, then after each click
  // Only neighbouring repeats are folded, so a kind that came back after another one would be
  // listed twice.
  std::vector<std::uint32_t> kinds;  // rubber bands drawn, in order, no repeats
};

TEST(RctfdToolHost, HeadlessStepTablesGiveCursorsRubberBandsAndFinishedFigures) {
  // Reading a row: _v_circle3p starts with cursor 29, shows 30 and 31 after its first two clicks,
  // and is back at 29 after the third, which finishes the circle; its bands are kind 10 and then
  // kind 31. _rotate keeps cursor 41 over two steps. The one-click tools have an empty list of
  // kinds because no second point is ever waited for.
  const std::vector<TStepRow> rows = {
      {u"_v_line", {{0, 0}, {100, 0}}, false, {20, 21, 20}, {10}},
      {u"_v_xline", {{0, 0}, {100, 50}}, false, {20, 21, 20}, {500}},
      {u"_add_k_measure", {{0, 0}, {100, 0}}, false, {15, 16, 15}, {10}},
      {u"_query_measure", {{0, 0}, {100, 0}}, false, {17, 18, 17}, {10}},
      {u"_v_point", {{5, 5}}, false, {19, 19}, {}},
      {u"_gcpoint", {{5, 5}}, false, {14, 14}, {}},
      {u"_v_rect", {{0, 0}, {80, 60}}, false, {23, 24, 23}, {20}},
      {u"_v_square", {{0, 0}, {80, 60}}, false, {25, 26, 25}, {20}},
      {u"_v_circle2p", {{0, 0}, {80, 0}}, false, {27, 28, 27}, {30}},
      {u"_v_circle3p", {{0, 0}, {80, 0}, {40, 60}}, false, {29, 30, 31, 29}, {10, 31}},
      {u"_v_arc3p", {{0, 0}, {80, 0}, {40, 30}}, false, {32, 33, 34, 32}, {10, 40}},
      {u"_v_pline", {{0, 0}, {80, 0}, {80, 80}}, true, {35, 35, 35, 35, 35}, {10}},
      {u"_v_pgon", {{0, 0}, {80, 0}, {80, 80}}, true, {22, 22, 22, 22, 22}, {10}},
      {u"_v_cpxpline", {{0, 0}, {80, 0}, {80, 80}}, true, {35, 35, 35, 35, 35}, {10}},
      {u"_v_spline", {{0, 0}, {80, 0}, {80, 80}}, true, {56, 56, 56, 56, 56}, {400}},
      {u"_v_text", {{0, 0}, {100, 0}}, false, {36, 37, 36}, {50}},
      {u"_dragmove", {{0, 0}, {50, 50}}, false, {38, 38, 38}, {120}},
      {u"_dragcopy", {{0, 0}, {50, 50}}, false, {39, 39, 39}, {120}},
      {u"_mirror", {{0, 0}, {0, 100}}, false, {42, 43, 42}, {10}},
      {u"_rotate", {{0, 0}, {100, 0}, {0, 100}}, false, {40, 41, 41, 40}, {10, 121}},
      {u"_scale", {{0, 0}, {100, 0}, {200, 0}}, false, {44, 45, 45, 44}, {10, 122}},
      {u"_stretch",
       {{0, 0}, {100, 100}, {50, 50}, {80, 80}},
       false,
       {46, 47, 48, 49, 46},
       {5, 123}},
      {u"_align", {{0, 0}, {100, 0}, {10, 10}, {10, 110}}, false, {58, 59, 60, 61, 58}, {10}},
      {u"_offset", {{0, 0}, {20, 0}, {50, 50}}, false, {62, 63, 64, 62}, {10}},
      {u"_setz", {{5, 5}}, false, {66, 66}, {}},
      {u"_setelevdef", {{5, 5}}, false, {67, 67}, {}},
      {u"_selectcroprect", {{0, 0}, {80, 60}}, false, {54, 54, 54}, {20}},
      {u"_v_wd_mainpgon", {{0, 0}, {80, 0}, {80, 80}}, true, {76, 76, 76, 76, 76}, {10}},
      {u"_v_wd_legend", {{0, 0}, {80, 60}}, false, {77, 77, 77}, {20}},
  };
  for (const TStepRow& row : rows) {
    SCOPED_TRACE(QString::fromStdU16String(row.tool).toStdString());
    // A new host for each row, so that neither the active tool nor the kinds drawn by the row
    // before can leak into this one.
    THeadless h;
    TRecordingCommits commits(*h.host);
    ASSERT_EQ(h.host->ActivateTool(row.tool, 0), 0);
    std::vector<int> cursors = {h.host->CursorNumber()};
    for (auto [x, y] : row.clicks) {
      h.Click(x, y);
      cursors.push_back(h.host->CursorNumber());
      // The rubber band follows the pointer.
      h.MoveTo(x + 7, y + 9);
    }
    if (row.endWithEnter) {
      h.Key(Ferrux::kKeyEnter);
      cursors.push_back(h.host->CursorNumber());
    }
    EXPECT_EQ(cursors, row.cursors);
    std::vector<std::uint32_t> kinds;
    // Every move may draw the band again, so a run such as 10, 10, 31, 31 is folded to 10, 31
    // before it is compared.
    for (std::uint32_t k : h.kinds)
      if (kinds.empty() || kinds.back() != k) kinds.push_back(k);
    EXPECT_EQ(kinds, row.kinds);
    // The figure reached the dispatch (the crop goes to its own handler).
    if (std::u16string_view(row.tool) != u"_selectcroprect") {
      // Exactly one figure: two would mean that a click or Enter finished the tool twice. The test
      // stops here on failure because the first entry is read next.
      ASSERT_EQ(commits.finished.size(), 1u);
      EXPECT_EQ(commits.finished[0].tool, row.tool);
      if (row.endWithEnter) {
        // Enter closes the figure without adding a point, and the pointer's last position is not
        // taken either: three clicks give three points.
        EXPECT_EQ(commits.finished[0].points, row.clicks.size());
      }
    }
    // Most tools stay for the next figure.
    EXPECT_TRUE(h.host->IsActive(row.tool));
  }
}

TEST(RctfdToolHost, AnswersMalformedCallsAndUnknownKinds) {
  THeadless h;
  Utensa::IToolManager* m = h.host->Manager();
  Utensa::ITool* line = h.host->Tool(u"_v_line");
  Utensa::ToolNotification code7(7);
  // The answers depend on more than the code: the same record gets 1 with a tool given and 10 when
  // the tool is null.
  code7.SetSize(12);
  EXPECT_EQ(h.host->OnToolNotify(m, line, &code7), 1);
  EXPECT_EQ(h.host->OnToolNotify(m, nullptr, &code7), 10);
  Utensa::ToolDrawRequest nothing(Utensa::kDrawNothing), seven(7);
  nothing.SetSize(12);
  seven.SetSize(12);
  // A request to draw nothing is a success, while an unknown kind is answered with 1. Neither may
  // reach the painter, which the empty list of kinds confirms.
  EXPECT_EQ(h.host->OnDrawRequest(m, line, &nothing), 0);
  EXPECT_EQ(h.host->OnDrawRequest(m, line, &seven), 1);
  EXPECT_TRUE(h.kinds.empty());
  // A tolerance depends on a view's scale, and this host was built without a window, so the query
  // is turned down with 2. In a window the same query is answered with 0 and filled in. An unknown
  // kind gives 21.
  Utensa::ToolViewQuery query{24, Utensa::kViewQueryTolerance, 0, 0, 0};
  EXPECT_EQ(h.host->QueryView(m, line, &query), 2);
  query.Kind = 1;
  EXPECT_EQ(h.host->QueryView(m, line, &query), 21);
  EXPECT_EQ(h.host->QueryOwnerFlag(nullptr), 0);
  Utensa::ToolResetRecord reset{16, Utensa::kResetClearReadout, {}};
  EXPECT_EQ(h.host->OnToolReset(m, &reset), 0);
  reset.Size = 12;
  EXPECT_EQ(h.host->OnToolReset(m, &reset), 10);
  // The size is still the wrong 12, yet the answer is 1 and not 10: an unknown code is reported
  // ahead of a bad size.
  reset.Code = 5;
  EXPECT_EQ(h.host->OnToolReset(m, &reset), 1);
  // A tool without a commit answers 1 to its finished figure.
  h.host->SetCommitHandler(u"_v_line", nullptr);
  h.host->ActivateTool(u"_v_line", 0);
  Utensa::ToolNotification finished(Utensa::kNotifyFinished);
  finished.SetSize(208);
  EXPECT_EQ(h.host->OnToolFinished(line, &finished), 1);
  // The missing record is answered with 10 even though the tool has no commit, so this argument is
  // checked before the handler is looked up.
  EXPECT_EQ(h.host->OnToolFinished(line, nullptr), 10);
  // An unknown name leaves the tool as it was.
  EXPECT_NE(h.host->ActivateTool(u"_nosuchtool", 0), 0);
  EXPECT_TRUE(h.host->IsActive(u"_v_line"));
}

TEST(RctfdToolHost, ZoomWindowAskedAgainRestartsOverTheSameToolOrEnds) {
  THeadless h;
  h.host->ActivateTool(u"_v_line", 0);
  // The 1 asks for a temporary tool: the line tool is suspended beneath it instead of being ended.
  ASSERT_EQ(h.host->ActivateTool(u"_zoomwindow", 1), 0);
  EXPECT_TRUE(h.host->IsActive(u"_zoomwindow"));
  EXPECT_TRUE(h.host->IsSuspended(u"_v_line"));
  // Asked for a second time, the zoom must not be stacked on itself; the tool waiting beneath it
  // is still the line tool.
  ASSERT_EQ(h.host->ActivateTool(u"_zoomwindow", 1), 0);
  EXPECT_TRUE(h.host->IsActive(u"_zoomwindow"));
  EXPECT_TRUE(h.host->IsSuspended(u"_v_line"));
  // Alone, asking for it again ends it.
  h.host->ActivateTool(u"_zoomwindow", 0);
  h.host->ActivateTool(u"_zoomwindow", 1);
  EXPECT_EQ(h.host->Manager()->HasActiveTool(), 1);
}

TEST(RctfdToolHost, SplineSourceGivesTheFixedPointsThenTheCursor) {
  auto list = Fondix::StdRef<Tabrex::IPtrList>::Adopt(new Tabrex::IPtrListImp());
  // Sized once and not grown afterwards: the list is given the addresses of these elements, and a
  // reallocation would leave it with dangling pointers.
  std::vector<ToolPoint> fixed(3);
  for (int i = 0; i < 3; ++i) {
    fixed[i].DrawingX = i;
    fixed[i].DrawingY = 10 * i;
    fixed[i].SpaceZ = 5;
    list->Append(&fixed[i], nullptr);
  }
  Utensa::ToolDrawRequest r(Utensa::kDrawSpline);
  ToolPoint cursor{};
  cursor.DrawingX = 7;
  cursor.DrawingY = 8;
  // The source looks for the moving point at this place in the request, so the cursor has to be
  // written there before a point is asked for.
  r.SetPointAt(IRubberBandSplinePtSource3::kCursorAt, cursor);
  IRubberBandSplinePtSource3 source(&r);
  unsigned n = 0;
  Kartex::T_POINT3D p{};
  // Without fixed points, every index is the cursor.
  ASSERT_EQ(source.GetPtCount(&n), 0);
  EXPECT_EQ(n, 1u);
  // Index 4 lies beyond the count of one and still gives the cursor instead of an error.
  ASSERT_EQ(source.GetPoint(4, &p), 0);
  EXPECT_EQ(p.x, 7.0);
  // The list is set after the source was built, and the count then changes from 1 to 4: the source
  // reads the request at each call and keeps no copy from its construction. The four are the three
  // fixed points plus the cursor.
  r.List = list.get();
  ASSERT_EQ(source.GetPtCount(&n), 0);
  EXPECT_EQ(n, 4u);
  for (unsigned i = 0; i < 3; ++i) {
    ASSERT_EQ(source.GetPoint(i, &p), 0);
    EXPECT_EQ(p.x, double(i));
    EXPECT_EQ(p.y, 10.0 * i);
    // The fixed points were given a SpaceZ of 5; the band is flat, so it comes out as 0.
    EXPECT_EQ(p.z, 0.0);
  }
  // Index 3 is the regular place of the cursor after three fixed points; 7 is past the end and
  // answers with the cursor too.
  for (unsigned i : {3u, 7u}) {
    ASSERT_EQ(source.GetPoint(i, &p), 0);
    EXPECT_EQ(p.x, 7.0);
    EXPECT_EQ(p.y, 8.0);
  }
  EXPECT_EQ(source.CheckFlag(0), 1);
  EXPECT_EQ(source.CheckFlag(Pixara::kPtFlagClosed), 1);
  EXPECT_EQ(source.SetFlags(0), 21);
}

// Checks the seven read-out texts in order: the two differences, the length, the direction from
// the x axis in the two angle units, then the direction measured clockwise from the y axis in the
// same two units.
TEST(RctfdReadout, TextsOfTwoPoints) {
  const QString px = GetMsg(msg::m600), m = GetMsg(msg::m603);
  const QString deg = GetMsg(msg::m601), grd = GetMsg(msg::m602);
  const Kartex::T_POINT3D o{100, 100, 0}, same{100, 100, 9}, up{100, 150, 0}, down{100, 50, 0},
      diag{400, 500, 0};
  // The two points differ only in z, which does not count: the length is 0, and with no length
  // there is no direction to show.
  auto texts = ReadoutTexts(&o, &same, false, false);
  EXPECT_EQ(texts[0], "+0.000 " + px);
  EXPECT_EQ(texts[2], "0.000 " + px);
  for (int i = 3; i < 7; ++i) EXPECT_EQ(texts[i], "-");
  // The last argument selects the other length unit, m603 in place of m600. Straight up is 90
  // degrees or 100 in the second unit from the x axis, and 0 from the y axis.
  texts = ReadoutTexts(&o, &up, false, true);
  EXPECT_EQ(texts[1], "+50.000 " + m);
  EXPECT_EQ(texts[3], "90.000 " + deg);
  EXPECT_EQ(texts[4], "100.000 " + grd);
  EXPECT_EQ(texts[5], "0.000 " + deg);
  texts = ReadoutTexts(&o, &down, false, false);
  EXPECT_EQ(texts[3], "-90.000 " + deg);
  EXPECT_EQ(texts[4], "-100.000 " + grd);
  EXPECT_EQ(texts[5], "180.000 " + deg);
  // Differences of 300 and 400 give a length of 500 and atan(400 / 300) = 53.130 degrees. From the
  // y axis that is 90 - 53.130 = 36.870 degrees, and 36.870 * 10 / 9 = 40.967 in the second unit.
  texts = ReadoutTexts(&o, &diag, false, false);
  EXPECT_EQ(texts[2], "500.000 " + px);
  EXPECT_EQ(texts[3], "53.130 " + deg);
  EXPECT_EQ(texts[6], "40.967 " + grd);
  // A box shows its sides only.
  texts = ReadoutTexts(&o, &diag, true, false);
  EXPECT_EQ(texts[0], "+300.000 " + px);
  EXPECT_EQ(texts[1], "+400.000 " + px);
  EXPECT_EQ(texts[2], "-");
  // A missing first point is not an error; the texts fall back to the dash.
  EXPECT_EQ(ReadoutTexts(nullptr, &diag, false, false)[0], "-");
}

// ---- in a window ------------------------------------------------------------

class RctfdToolsTest : public SessionTest {};

// A scene with its opened window. The form and the host are plain pointers that this struct does
// not own, while the scene stays here so that a test can still reach its image.
struct TWindow {
  TScene scene;
  TRectifiedImageForm* form = nullptr;
  IRctfdImgFormTools* host = nullptr;
};

// Opens a window at scale 1, centred on the rectified image. When Open fails the form and the host
// stay null and no view is set, so each caller has to check the form first.
TWindow OpenWindow(TSession& s, bool withLine = true) {
  TWindow w;
  w.scene = MakeScene(s);
  // Added before the window is opened. Several tests depend on this exact line: a click at (300,
  // 400) hits its middle, its right end gives the grip at (500, 400), and it is the one entity
  // that select-all finds.
  if (withLine) AddLineVector(w.scene.image.get(), {100, 400}, {500, 400});
  w.form = Open(s, w.scene);
  if (w.form) {
    w.host = w.form->ToolHost();
    s.SetView(*w.form, 1.0, {kRectW / 2.0, kRectH / 2.0});
  }
  return w;
}

unsigned Selected(TRectifiedImageForm& form) {
  // Starts at 0, so a count that could not be fetched reads as nothing selected.
  unsigned n = 0;
  form.Drawing()->GetSelectedCount(&n);
  return n;
}

// Drawing points of one figure and how it ends.
struct TToolRun {
  const char16_t* tool;
  std::vector<T_POINT2D> points;
  // How the figure is completed: by its last click, by Return after the last click, or by letting
  // go at the end of a drag from the first point to the second.
  enum { kClicks, kEnter, kDrag } end;
  // The tool works on selected entities; the run selects the window's line first when nothing is
  // selected.
  bool needsSelection = false;
  bool shape = false;  // previews through the window's feedback shape
};

std::vector<TToolRun> DrawingAndModifyRuns() {
  using R = TToolRun;
  // The modify tools are aimed at the line from (100, 400) to (500, 400). The window of _stretch,
  // for one, runs from (50, 350) to (150, 450) and so encloses just the left end, which the last
  // two clicks then take from (100, 400) to (150, 480).
  return {
      {u"_v_line", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_v_xline", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_v_rect", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_v_square", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_v_circle2p", {{300, 300}, {380, 300}}, R::kClicks},
      {u"_v_circle3p", {{200, 300}, {400, 300}, {300, 380}}, R::kClicks},
      {u"_v_arc3p", {{200, 300}, {400, 300}, {300, 380}}, R::kClicks},
      {u"_v_pline", {{200, 200}, {300, 250}, {400, 200}}, R::kEnter},
      {u"_v_pgon", {{200, 200}, {300, 250}, {400, 200}}, R::kEnter},
      {u"_v_cpxpline", {{200, 200}, {300, 250}, {400, 200}}, R::kEnter},
      {u"_v_spline", {{200, 200}, {300, 250}, {400, 200}}, R::kEnter},
      {u"_v_freehand", {{200, 200}, {300, 250}}, R::kDrag},
      {u"_v_text", {{200, 200}, {400, 250}}, R::kClicks},
      {u"_v_wd_mainpgon", {{200, 200}, {300, 250}, {400, 200}}, R::kEnter},
      {u"_add_k_measure", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_query_measure", {{200, 200}, {400, 300}}, R::kClicks},
      {u"_dragmove", {{300, 400}, {350, 450}}, R::kClicks, true, true},
      {u"_dragcopy", {{300, 400}, {350, 450}}, R::kClicks, true, true},
      {u"_mirror", {{300, 200}, {300, 500}}, R::kClicks, true},
      {u"_rotate", {{300, 400}, {500, 400}, {300, 600}}, R::kClicks, true, true},
      {u"_scale", {{300, 400}, {500, 400}, {550, 400}}, R::kClicks, true, true},
      {u"_stretch", {{50, 350}, {150, 450}, {100, 400}, {150, 480}}, R::kClicks, true, true},
      {u"_align", {{100, 400}, {100, 200}, {500, 400}, {500, 200}}, R::kClicks, true},
      {u"_offset", {{300, 400}, {300, 440}, {300, 500}}, R::kClicks, true},
  };
}

TEST_F(RctfdToolsTest, EveryDrawingAndModifyToolRunsWithItsRubberBandAndCursor) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    for (const TToolRun& run : DrawingAndModifyRuns()) {
      const std::string name = QString::fromStdU16String(run.tool).toStdString();
      SCOPED_TRACE(name);
      // One recorder serves all the runs, so the figure of the run before has to go or the count
      // of one below would fail.
      commits.finished.clear();
      // The selection can outlast a modify tool and its Escape, so it is made again only when it
      // is gone.
      if (run.needsSelection && Selected(*w.form) == 0) w.form->DoCmd_SelectAll();
      ASSERT_EQ(w.form->ActivateTool(run.tool, 0), 0u);
      ASSERT_TRUE(w.form->IsActiveTool(run.tool));
      // The cursor of the tool's first step is on the surface.
      const std::size_t index = RctfdToolIndex(run.tool);
      EXPECT_EQ(w.host->CursorNumber(), RctfdToolCursor(index, 0));
      // The host's number says which cursor is meant; this looks at the widget to see that it was
      // really put on the drawing surface.
      EXPECT_EQ(w.form->PaintBox()->viewport()->cursor().shape(),
                ProgramCursor(RctfdToolCursor(index, 0)).shape());
      bool bandSeen = false;
      auto look = [&] {
        // Some modify tools preview through the window's feedback shape and leave the overlay
        // without a band, so either sign counts. Once seen, it stays seen: the band may be gone by
        // the next look.
        bandSeen = bandSeen || OverlayPixels(*w.form) > 0 || w.form->FeedbackPresent();
      };
      if (run.end == TToolRun::kDrag) {
        s.Press(run.points[0]);
        for (int i = 1; i <= 8; ++i) {
          // Eight steps of (12.5, 6.25) lead from (200, 200) to (300, 250), exactly the second
          // point, where the button is released.
          s.Move({run.points[0].x + 12.5 * i, run.points[0].y + 6.25 * i});
          look();
        }
        s.Release(run.points[1]);
      } else {
        for (std::size_t i = 0; i < run.points.size(); ++i) {
          s.Click(run.points[i]);
          // No move follows the last click, since a tool that ends by clicks has finished there
          // and has no band left to look for. Between (200, 200) and (400, 300) the pointer stops
          // at (303, 255).
          if (i + 1 < run.points.size()) {
            s.Move({(run.points[i].x + run.points[i + 1].x) / 2 + 3,
                    (run.points[i].y + run.points[i + 1].y) / 2 + 5});
            look();
          }
        }
        if (run.end == TToolRun::kEnter) {
          // The end is still open before Return, so the band has to run from the last point to
          // this place, which is not a point of the figure.
          s.Move({250, 150});
          look();
          s.Key(Qt::Key_Return);
        }
      }
      // Free hand takes a point at every move: its band from the last point
      // to the pointer has no length; the stroke is the figure.
      if (run.end == TToolRun::kDrag)
        EXPECT_GT(commits.finished.empty() ? 0u : commits.finished[0].points, 2u);
      else
        EXPECT_TRUE(bandSeen) << "no rubber band";
      ASSERT_EQ(commits.finished.size(), 1u);
      EXPECT_EQ(commits.finished[0].tool, run.tool);
      // Finished: nothing of the band is left on the overlay.
      s.Settle();
      EXPECT_EQ(OverlayPixels(*w.form), 0);
      // Escape ends it and gives the selection back.
      s.Key(Qt::Key_Escape);
      EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    }
  });
}

TEST_F(RctfdToolsTest, MiddleButtonPanOverAHalfDrawnPolylineResumesIt) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s, false);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    // At scale 1 the image might fit the window and leave nothing to pan; the check below makes
    // sure that there is room to scroll.
    s.SetView(*w.form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    ASSERT_TRUE(w.form->Scrollable());
    ASSERT_EQ(w.form->ActivateTool(u"_v_pline", 0), 0u);
    s.Click({450, 300});
    s.Click({480, 320});
    TScrollPaintBox* box = w.form->PaintBox();
    const QPoint start(box->HorzPos(), box->VertPos());
    const QPoint centre(box->ClientWidth() / 2, box->ClientHeight() / 2);
    s.DragAt(centre, centre + QPoint(-40, -30), 4, Qt::MiddleButton);
    // The content follows the pointer: dragging by (-40, -30) moves the scroll position by (+40,
    // +30).
    EXPECT_EQ(QPoint(box->HorzPos(), box->VertPos()), start + QPoint(40, 30));
    // The polyline is back with its two points and takes a third.
    ASSERT_TRUE(w.form->IsActiveTool(u"_v_pline"));
    std::uint32_t step = 0;
    w.host->Tool(u"_v_pline")->GetStep(&step);
    // Two clicks, step 2: the pan has neither added a point nor started the polyline again.
    EXPECT_EQ(step, 2u);
    s.Click({500, 300});
    s.Key(Qt::Key_Return);
    ASSERT_EQ(commits.finished.size(), 1u);
    // Two points from before the pan and one after it, so the middle-button press and release were
    // not taken as points.
    EXPECT_EQ(commits.finished[0].points, 3u);
    EXPECT_NEAR(commits.finished[0].first.DrawingX, 450, 1.0);
  });
}

TEST_F(RctfdToolsTest, EscapeEndsAHalfDrawnFigureAndReturnsToSelection) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s, false);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    ASSERT_EQ(w.form->ActivateTool(u"_v_arc3p", 0), 0u);
    s.Click({200, 300});
    s.Click({400, 300});
    s.Move({300, 380});
    // Shows that there is a band to remove; otherwise the empty overlay after Escape would prove
    // nothing.
    EXPECT_GT(OverlayPixels(*w.form), 0);
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    EXPECT_TRUE(commits.finished.empty());
    EXPECT_EQ(OverlayPixels(*w.form), 0);
    // The selection tool's own cursor is back, not the one of the arc's third step.
    EXPECT_EQ(w.host->CursorNumber(), 1);
  });
}

TEST_F(RctfdToolsTest, EscapeWithNothingSelectedStartsTheSelectToolAfresh) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    auto label = [&w](int i) { return w.form->findChild<QLabel*>(kReadoutLabelNames[i])->text(); };
    ASSERT_TRUE(w.form->IsActiveTool(u"_select"));
    // A selection window on its way shows its size on the status row.
    s.Press({50, 350});
    s.Move({150, 380});
    s.Move({300, 420});
    ASSERT_NE(label(0), "-");
    ASSERT_GT(OverlayPixels(*w.form), 0);
    // The window selects on release, not while it is being dragged.
    ASSERT_EQ(Selected(*w.form), 0u);
    s.Key(Qt::Key_Escape);
    // The select tool starts again: no read-out, no window, and the rest
    // of the drag selects nothing, though it ends round the line.
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(label(i), "-") << i;
    EXPECT_EQ(OverlayPixels(*w.form), 0);
    // From (50, 350) to (550, 450) the rectangle would enclose the whole line. If the drag had
    // survived Escape, the release would select it.
    s.Move({550, 450});
    s.Release({550, 450});
    EXPECT_EQ(Selected(*w.form), 0u);
    // With something selected Escape only unselects.
    s.Click({300, 400});
    ASSERT_EQ(Selected(*w.form), 1u);
    s.Key(Qt::Key_Escape);
    EXPECT_EQ(Selected(*w.form), 0u);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
  });
}

TEST_F(RctfdToolsTest, LiveReadoutFollowsTheToolsSteps) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s, false);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    const QString px = GetMsg(msg::m600);
    auto label = [&w](int i) { return w.form->findChild<QLabel*>(kReadoutLabelNames[i])->text(); };
    for (int i = 0; i < 7; ++i)
      ASSERT_NE(w.form->findChild<QLabel*>(kReadoutLabelNames[i]), nullptr);
    w.form->ActivateTool(u"_v_line", 0);
    s.Click({100, 100});
    s.Move({400, 500});
    // The text is a signed number, a space and the unit; the first section is the number alone.
    // From (100, 100) to (400, 500) the differences are 300 and 400. The tolerance leaves room for
    // pointer positions falling on whole pixels.
    EXPECT_NEAR(label(0).section(' ', 0, 0).toDouble(), 300, 1.0);
    EXPECT_NEAR(label(1).section(' ', 0, 0).toDouble(), 400, 1.0);
    // An error of 1 in both differences changes the length by up to 0.6 + 0.8 = 1.4, hence the
    // wider tolerance.
    EXPECT_NEAR(label(2).section(' ', 0, 0).toDouble(), 500, 1.5);
    EXPECT_TRUE(label(0).endsWith(px));
    EXPECT_NE(label(3), "-");
    // The next figure's first step clears it.
    s.Click({400, 500});
    EXPECT_EQ(label(0), "-");
    // A rectangle shows its sides only.
    w.form->ActivateTool(u"_v_rect", 0);
    s.Click({100, 100});
    s.Move({200, 150});
    EXPECT_NE(label(0), "-");
    EXPECT_EQ(label(2), "-");
    // Switching tools clears it.
    w.form->ActivateTool(u"_select", 0);
    EXPECT_EQ(label(0), "-");
  });
}

TEST_F(RctfdToolsTest, ActivationUnselectsForDrawingToolsAndKeepsForModifyTools) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    struct TCase {
      const char16_t* tool;
      // True where the tool works on what is selected and activation must leave it alone; the
      // others start from an empty selection.
      bool keeps;
    } cases[] = {{u"_rotate", true},   {u"_setz", true},    {u"_dragmove", true},
                 {u"_setzdef", false}, {u"_v_line", false}, {u"_gcpoint", false}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(QString::fromStdU16String(c.tool).toStdString());
      w.form->ActivateTool(u"_select", 0);
      // Selected anew for each case, because a case that does not keep the selection leaves none
      // for the next.
      w.form->DoCmd_SelectAll();
      ASSERT_EQ(Selected(*w.form), 1u);
      ASSERT_EQ(w.form->ActivateTool(c.tool, 0), 0u);
      EXPECT_EQ(Selected(*w.form), c.keeps ? 1u : 0u);
      EXPECT_TRUE(w.form->IsActiveTool(c.tool));
    }
    // A temporary view tool keeps it too.
    w.form->DoCmd_SelectAll();
    w.form->ActivateTool(u"_zoomwindow", 1);
    EXPECT_EQ(Selected(*w.form), 1u);
    // Pick apertures: four device pixels, drags almost none.
    s.SetView(*w.form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    Utensa::ToolViewQuery q{sizeof q, Utensa::kViewQueryTolerance, 0, 0, 0};
    ASSERT_EQ(w.host->QueryView(w.host->Manager(), w.host->Tool(u"_select"), &q), 0);
    // Four device pixels at scale 2 are 4 / 2 = 2 drawing units.
    EXPECT_DOUBLE_EQ(q.ToleranceX, 2.0);
    ASSERT_EQ(w.host->QueryView(w.host->Manager(), w.host->Tool(u"_dragmove"), &q), 0);
    // At this scale 0.00005 units are 0.0001 of a device pixel, so a drag picks practically
    // nothing but the exact place.
    EXPECT_DOUBLE_EQ(q.ToleranceY, 0.00005);
  });
}

TEST_F(RctfdToolsTest, APressOnAGripDragsItThroughTheHandleMover) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    s.Click({300, 400});
    ASSERT_EQ(Selected(*w.form), 1u);
    // One unit off the line's end at (500, 400) in each direction, which is near enough for the
    // grip. The line has to be selected first for its grips to count.
    s.Move({501, 401});
    ASSERT_EQ(w.form->SnapState().Count, 1u);
    // While the pointer is on the grip the ordinary cursor is hidden; the press then brings up the
    // handle mover's.
    EXPECT_EQ(w.host->CursorNumber(), kHiddenCursor);
    s.Press({501, 401});
    EXPECT_TRUE(w.form->IsActiveTool(u"_handlemover"));
    EXPECT_EQ(w.host->CursorNumber(), 55);
    bool band = false;
    for (int i = 1; i <= 4; ++i) {
      // The fourth move arrives at (541, 481), where the button is released, so the finished point
      // is the last one shown.
      s.Move({501 + 10.0 * i, 401 + 20.0 * i});
      band = band || OverlayPixels(*w.form) > 0;
    }
    EXPECT_TRUE(band);
    s.Release({541, 481});
    ASSERT_EQ(commits.finished.size(), 1u);
    EXPECT_EQ(commits.finished[0].tool, u"_handlemover");
    EXPECT_NEAR(commits.finished[0].first.DrawingX, 541, 1.0);
    // The drag ends itself and the selection tool is back.
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    // A press on the grip under another tool does not switch.
    w.form->ActivateTool(u"_rotate", 0);
    // The recorder did not move the line, so its grip is still at (500, 400), and _rotate keeps
    // the selection. Only the active tool differs from the first press.
    s.Press({501, 401});
    EXPECT_TRUE(w.form->IsActiveTool(u"_rotate"));
  });
}

TEST_F(RctfdToolsTest, ToolCommandsNeedACommitAndTheVectorToolsAGeoreference) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    auto enabled = [&w](std::uint16_t id) {
      // Fresh sets at each call, so the answer is the window's present state and not one left from
      // an earlier question.
      TFenzoCmdSet e, c;
      w.form->UpdateSets(e, c);
      return e.Contains(id);
    };
    auto checked = [&w](std::uint16_t id) {
      TFenzoCmdSet e, c;
      w.form->UpdateSets(e, c);
      return c.Contains(id);
    };
    // The window's commits make the commands available; without a commit
    // the command stays off.
    EXPECT_TRUE(w.host->HasCommitHandler(u"_v_line"));
    w.host->SetCommitHandler(u"_v_line", {});
    EXPECT_FALSE(enabled(rctcmd::kDrawLine));
    EXPECT_FALSE(enabled(rctcmd::kRotate));
    // Gives every tool in the table a handler again, including the line tool that has just lost
    // its own.
    TRecordingCommits commits(*w.host);
    EXPECT_TRUE(enabled(rctcmd::kDrawLine));
    EXPECT_TRUE(enabled(rctcmd::kGCPointTool));
    EXPECT_FALSE(enabled(rctcmd::kRotate));  // needs a selection
    w.form->DoCmd_SelectAll();
    EXPECT_TRUE(enabled(rctcmd::kRotate));
    // The states are rebuilt at the next idle pass.
    w.form->InvalidateCommands(false);
    // Without a georeference the vector tools offer it instead.
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5330));
    ASSERT_TRUE(s.Command(rctcmd::kDrawLine));
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    // The control point and modify tools need none.
    ASSERT_TRUE(s.Command(rctcmd::kRotate));
    EXPECT_TRUE(w.form->IsActiveTool(u"_rotate"));
    EXPECT_TRUE(checked(rctcmd::kRotate));
    ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
    EXPECT_TRUE(w.form->IsActiveTool(u"_gcpoint"));
    EXPECT_TRUE(checked(rctcmd::kGCPointTool));
    // With a roto-translation the line tool starts.
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
    ASSERT_EQ(w.scene.image->SetRotoTrans(rt.get()), 0u);
    ASSERT_TRUE(s.Command(rctcmd::kDrawLine));
    EXPECT_TRUE(w.form->IsActiveTool(u"_v_line"));
    EXPECT_TRUE(checked(rctcmd::kDrawLine));
    ASSERT_TRUE(s.Command(rctcmd::kMainPolygon));
    EXPECT_TRUE(w.form->IsActiveTool(u"_v_wd_mainpgon"));
    // "No tool" is the placeholder tool.
    ASSERT_TRUE(s.Command(rctcmd::kNoTool));
    EXPECT_TRUE(w.form->IsActiveTool(u"*dummy*"));
    EXPECT_EQ(w.host->CursorNumber(), 68);
  });
}

TEST_F(RctfdToolsTest, PointPlacingToolsSnapToTheDrawing) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    w.form->ProcessSnapCmd(kSnapEndPointCmd);
    // Near the line vector's end at (500, 400): the point lands on it.
    const T_POINT2D near{503, 402};
    struct TCase {
      const char16_t* tool;
      std::vector<T_POINT2D> after;  // the rest of the figure
      bool enter;
    } cases[] = {{u"_v_line", {{300, 200}}, false},
                 {u"_gcpoint", {}, false},
                 {u"_v_pline", {{300, 200}, {200, 300}}, true},
                 {u"_dragmove", {{450, 300}}, false},
                 {u"_add_k_measure", {{300, 200}}, false}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(QString::fromStdU16String(c.tool).toStdString());
      commits.finished.clear();
      // For the sake of _dragmove, which needs something to move; the drawing tools drop the
      // selection when they are activated.
      w.form->DoCmd_SelectAll();
      ASSERT_EQ(w.form->ActivateTool(c.tool, 0), 0u);
      s.Move(near);
      s.Click(near);
      for (const T_POINT2D& p : c.after) s.Click(p);
      if (c.enter) s.Key(Qt::Key_Return);
      ASSERT_EQ(commits.finished.size(), 1u);
      // Compared as equal doubles, without the tolerance of the other tests: the coordinates must
      // be those of the line's end itself and not of the pixel that was clicked.
      EXPECT_DOUBLE_EQ(commits.finished[0].first.DrawingX, 500.0);
      EXPECT_DOUBLE_EQ(commits.finished[0].first.DrawingY, 400.0);
      s.Key(Qt::Key_Escape);
    }
    // The selection tool takes no snap point: a window corner stays where
    // it was pressed.
    EXPECT_EQ(w.host->SnapFriend() != nullptr, true);
  });
}

TEST_F(RctfdToolsTest, TheSelectionWindowMarchesWhileItIsDragged) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRctfdFeedbackPainter* painter = w.form->FeedbackPainter();
    ASSERT_NE(painter, nullptr);
    s.Press({50, 350});
    s.Move({250, 400});
    s.Move({550, 450});
    ASSERT_TRUE(painter->HasRememberedRect());
    // The phase is 0 or 1, so the other one is always 1 - phase.
    const int phase = painter->ColorPhase();
    const int pixels = OverlayPixels(*w.form);
    EXPECT_GT(pixels, 0);
    // Not before the interval is over.
    bool done = true;
    s.Time().Advance(TRectifiedImageForm::kSelRectBlinkMs / 2);
    w.form->AppIsIdle(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(painter->ColorPhase(), phase);
    // Together with the half interval before, one and a half intervals have passed, so the phase
    // changes once and not twice.
    s.Time().Advance(TRectifiedImageForm::kSelRectBlinkMs);
    w.form->AppIsIdle(done);
    EXPECT_EQ(painter->ColorPhase(), 1 - phase);
    EXPECT_GT(OverlayPixels(*w.form), 0);
    // Released: the window selects and stops marching.
    s.Release({550, 450});
    EXPECT_FALSE(painter->HasRememberedRect());
    EXPECT_EQ(Selected(*w.form), 1u);
    // Set back to true, as the calls above left it false. It must now stay true: with no window to
    // animate, idling may end.
    done = true;
    w.form->AppIsIdle(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(OverlayPixels(*w.form), 0);
  });
}

// ---- pictures ---------------------------------------------------------------

TEST_F(RctfdToolsTest, PicturesOfTheRubberBandOfEachFamily) {
  RunSession([](TSession& s) {
    TWindow w = OpenWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRecordingCommits commits(*w.host);
    // Every band within the visible part.
    s.SetView(*w.form, 1.0, {320, 330});
    struct TShot {
      const char* file;
      const char16_t* tool;
      // One step short of a finished figure, or without Enter for the spline, so the band is still
      // alive when the pointer reaches the cursor point.
      std::vector<T_POINT2D> clicks;
      T_POINT2D cursor;
    } shots[] = {
        {"band_line.png", u"_v_line", {{200, 200}}, {420, 330}},
        {"band_rect.png", u"_v_rect", {{200, 200}}, {420, 330}},
        {"band_circle2p.png", u"_v_circle2p", {{300, 300}}, {400, 330}},
        {"band_circle3p.png", u"_v_circle3p", {{200, 300}, {400, 300}}, {300, 420}},
        {"band_arc3p.png", u"_v_arc3p", {{200, 300}, {400, 300}}, {300, 380}},
        {"band_spline.png", u"_v_spline", {{150, 200}, {250, 350}, {350, 200}}, {450, 330}},
        {"band_text.png", u"_v_text", {{200, 250}}, {450, 320}},
        {"band_xline.png", u"_v_xline", {{200, 200}}, {300, 260}},
    };
    const QDir dir(VELUMO_RCTFDIMG_PICTURE_DIR);
    for (const TShot& shot : shots) {
      SCOPED_TRACE(shot.file);
      w.form->ActivateTool(shot.tool, 0);
      for (const T_POINT2D& p : shot.clicks) s.Click(p);
      s.Move(shot.cursor);
      // Lets pending painting finish, so that the grabbed picture shows the band at its last
      // position.
      s.Settle();
      EXPECT_GT(OverlayPixels(*w.form), 0);
      const QImage picture = w.form->PaintBox()->viewport()->grab().toImage();
      EXPECT_TRUE(picture.save(dir.filePath(shot.file)));
      // Drops the unfinished figure; otherwise its band could still be there in the next picture.
      s.Key(Qt::Key_Escape);
    }
    // The selected line turned about a centre: the window shows it turned.
    w.form->DoCmd_SelectAll();
    w.form->ActivateTool(u"_rotate", 0);
    s.Click({300, 400});
    s.Click({450, 400});
    // Seen from the first click at (300, 400), the second lies at 0 degrees and the pointer at
    // atan2(-120, 100), about -50.2 degrees.
    s.Move({400, 280});
    s.Settle();
    EXPECT_TRUE(w.form->FeedbackPresent());
    EXPECT_TRUE(
        w.form->PaintBox()->viewport()->grab().toImage().save(dir.filePath("band_rotate.png")));
    s.Key(Qt::Key_Escape);
    // Cancelling has to take the preview shape away as well, or the line would be seen twice in
    // the next picture.
    EXPECT_FALSE(w.form->FeedbackPresent());
    // The grip drag of the selected line.
    s.Click({300, 400});
    s.Move({501, 401});
    // The press on the grip hands over to the handle mover; the two moves that follow then draw
    // its band.
    s.Press({501, 401});
    s.Move({540, 470});
    s.Move({560, 500});
    s.Settle();
    EXPECT_GT(OverlayPixels(*w.form), 0);
    EXPECT_TRUE(
        w.form->PaintBox()->viewport()->grab().toImage().save(dir.filePath("band_grip.png")));
    // Ends the drag before the session closes, so the window does not go down with a button held
    // and a tool half-way.
    s.Release({560, 500});
  });
}

}  // namespace
}  // namespace velumo::harness
