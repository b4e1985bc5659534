/*
 * Describes each tool of the rectified window by one table row and builds the matching Ferrux
 * object. The row index is the common key: RctfdToolIndex turns a name into it, and the cursor
 * lookup, the factory and the later set-up take it. For one tool the order is MakeRctfdTool, then
 * registering by the caller, then SetUpRegisteredRctfdTool, since some settings go before
 * registering and some after. The factory and the set-up branch on the name, so renaming a row
 * means changing its branches too.
 */
#include "velumo/rctfdimg/tools/rctfd_tool_table.h"

#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ferrux/text_tool.h"
#include "platform/ferrux/view_tools.h"

namespace velumo {
namespace {

using P = TRctfdProgress;
// Fills the steps for which a row names no cursor of its own.
constexpr int K = kKeepCursor;
// Bit i of a row's clear mask stands for step i. So kAtStep0 | 0x4 in "_v_arc3p" is 0x5, clearing
// at steps 0 and 2, and kAtStep0 | 0x2 | 0x8 in "_offset" is 0xB, clearing at steps 0, 1 and 3.
constexpr std::uint32_t kAtStep0 = 0x1;

// One cursor for the whole run of a tool, the fifth entry covering step 4 and later.
constexpr std::array<int, 5> Same(int c) {
  return {c, c, c, c, c};
}

}  // namespace

// The "_select" cursors are chosen by the host (grip, Shift).
const std::array<TRctfdToolRow, kRctfdToolCount> kRctfdTools = {{
    {u"*dummy*", Same(68), true, 0, false, P::kNoHandler},
    {u"_zoomin", Same(3), false, 0, false, P::kNoHandler},
    {u"_zoomout", Same(4), false, 0, false, P::kNoHandler},
    {u"_zoomwindow", {5, 6, K, K, K}, false, 0, false, P::kNoHandler},
    {u"_pan", {7, 8, K, K, K}, false, kAtStep0, false, P::kPan},
    {u"_select", Same(1), true, kAtStep0, false, P::kSelect},
    {u"_add_k_measure", {15, 16, K, K, K}, false, kAtStep0, false, P::kFull},
    {u"_query_measure", {17, 18, K, K, K}, false, kAtStep0, false, P::kFull},
    {u"_gcpoint", Same(14), false, 0, false, P::kNone},
    {u"_v_xline", {20, 21, K, K, K}, false, kAtStep0, false, P::kFull},
    {u"_v_point", Same(19), false, 0, false, P::kNone},
    {u"_v_line", {20, 21, K, K, K}, false, kAtStep0, false, P::kFull},
    {u"_v_pgon", Same(22), false, kAtStep0, false, P::kFull},
    {u"_v_rect", {23, 24, K, K, K}, false, kAtStep0, false, P::kBox},
    {u"_v_square", {25, 26, K, K, K}, false, kAtStep0, false, P::kBox},
    {u"_v_circle2p", {27, 28, K, K, K}, false, kAtStep0, false, P::kFull},
    {u"_v_circle3p", {29, 30, 31, K, K}, false, kAtStep0, false, P::kFullAtStep1},
    {u"_v_arc3p", {32, 33, 34, K, K}, false, kAtStep0 | 0x4, false, P::kFullAtStep1},
    {u"_v_pline", Same(35), false, kAtStep0, false, P::kFull},
    {u"_v_spline", Same(56), false, kAtStep0, false, P::kFull},
    {u"_v_cpxpline", Same(35), false, kAtStep0, false, P::kFull},
    {u"_v_text", {36, 37, K, K, K}, false, kAtStep0, false, P::kText},
    {u"_v_freehand", Same(57), false, kAtStep0, false, P::kFull},
    {u"_dragmove", Same(38), true, kAtStep0, true, P::kFull},
    {u"_dragcopy", Same(39), true, kAtStep0, true, P::kFull},
    {u"_mirror", {42, 43, K, K, K}, true, kAtStep0, true, P::kFull},
    {u"_rotate", {40, 41, K, K, K}, true, kAtStep0, true, P::kFull},
    {u"_scale", {44, 45, K, K, K}, true, kAtStep0, true, P::kFull},
    {u"_stretch", {46, 47, 48, 49, K}, true, 0xF, true, P::kNone},
    {u"_align", {58, 59, 60, 61, K}, true, 0xF, false, P::kAlign},
    {u"_offset", {62, 63, 64, 65, K}, true, kAtStep0 | 0x2 | 0x8, false, P::kFull},
    {u"_setz", Same(66), true, kClearAtEveryStep, false, P::kNone},
    {u"_setzdef", Same(66), false, kClearAtEveryStep, false, P::kNone},
    {u"_setelev", Same(67), true, kClearAtEveryStep, false, P::kNone},
    {u"_setelevdef", Same(67), false, kClearAtEveryStep, false, P::kNone},
    {u"_selectcroprect", Same(54), false, 0, false, P::kBox},
    {u"_rpencil", Same(71), false, 0, false, P::kStroke},
    {u"_reraser", Same(72), false, 0, false, P::kStroke},
    {u"_rrectsel", Same(73), false, 0, false, P::kNone},
    {u"_rlazosel", Same(74), false, 0, false, P::kNone},
    {u"_rpaste", Same(75), false, 0, false, P::kRepaint},
    {u"_handlemover", Same(55), true, 0, false, P::kNone},
    {u"_v_wd_mainpgon", Same(76), false, kAtStep0, false, P::kFull},
    {u"_v_wd_legend", Same(77), false, 0, false, P::kBox},
}};

// Compares the text of the names in table order. The not-found answer equals the table size, which
// the functions below that take an index check for before reading a row.
std::size_t RctfdToolIndex(std::u16string_view name) {
  for (std::size_t i = 0; i < kRctfdToolCount; ++i)
    if (name == kRctfdTools[i].name) return i;
  return kRctfdToolCount;
}

int RctfdToolCursor(std::size_t index, std::uint32_t step) {
  if (index >= kRctfdToolCount) return kKeepCursor;
  // Steps from 4 up share the last entry: "_v_circle3p" gives 30 at step 1, and kKeepCursor at
  // step 3 as well as at step 9.
  return kRctfdTools[index].cursors[step < 4 ? step : 4];
}

bool IsRctfdViewTool(std::u16string_view name) {
  return name == u"_pan" || name == u"_zoomin" || name == u"_zoomout" || name == u"_zoomwindow";
}

// Picks the class by the row's name, and several names share one class. The object comes from
// plain new and nothing here deletes it, so the caller has to take charge of it.
Ferrux::CFerruxTool* MakeRctfdTool(std::size_t index) {
  using namespace Ferrux;
  const std::u16string_view name = index < kRctfdToolCount ? kRctfdTools[index].name : u"";
  auto zoom = [](std::uint32_t mode) {
    auto* tool = new ICADToolZoomImp();
    tool->SetMode(mode);
    return tool;
  };
  auto flagged = [] {
    auto* tool = new ICADToolPointImp();
    tool->SetFlag(0);
    return tool;
  };
  // Both names get the same mode, so the set-up here does not tell zooming in from zooming out.
  if (name == u"_zoomin" || name == u"_zoomout") return zoom(0);
  if (name == u"_zoomwindow") return zoom(1);
  if (name == u"_pan") return new ICADToolHandPanImp();
  if (name == u"_select") return new ICADToolSelectImp();
  if (name == u"_add_k_measure" || name == u"_query_measure" || name == u"_v_line")
    return new ICADToolLineImp();
  if (name == u"_v_xline") return new ICADToolXLineImp();
  // The three start alike: the closed mode of "_v_pgon" and "_v_wd_mainpgon" is set only after
  // registering, in SetUpRegisteredRctfdTool, while "_v_pline" gets no mode from either function.
  if (name == u"_v_pgon" || name == u"_v_pline" || name == u"_v_wd_mainpgon")
    return new ICADToolPolylineImp();
  if (name == u"_v_rect" || name == u"_selectcroprect" || name == u"_rrectsel" ||
      name == u"_v_wd_legend")
    return new ICADToolRectangleImp();
  if (name == u"_v_square") return new ICADToolSquareImp();
  if (name == u"_v_circle2p") return new ICADToolCircle2PImp();
  if (name == u"_v_circle3p") return new ICADToolCircle3PImp();
  if (name == u"_v_arc3p") return new ICADToolArc3PImp();
  if (name == u"_v_spline") return new ICADToolSplineImp();
  if (name == u"_v_cpxpline") return new ICADToolComplexPolylineImp();
  if (name == u"_v_text") return new ICADToolTextImp();
  if (name == u"_v_freehand" || name == u"_rlazosel") return new ICADToolFreeHandImp();
  if (name == u"_dragmove" || name == u"_dragcopy") return new ICADToolDrag2PImp();
  if (name == u"_mirror") return new ICADToolMirrorImp();
  if (name == u"_rotate") return new ICADToolRotateImp();
  if (name == u"_scale") return new ICADToolScaleImp();
  if (name == u"_stretch") return new ICADToolStretchImp();
  if (name == u"_align") return new ICADToolAlignImp();
  if (name == u"_offset") return new ICADToolOffsetImp();
  // These four are point tools too, but with SetFlag(0) called, unlike the plain ones at the end.
  if (name == u"_setz" || name == u"_setzdef" || name == u"_setelev" || name == u"_setelevdef")
    return flagged();
  if (name == u"_handlemover") return new ICADToolHandleDragImp();
  // "*dummy*", "_gcpoint", "_v_point" and the raster point tools.
  return new ICADToolPointImp();
}

// Needs the same index that MakeRctfdTool was given, as the name decides which settings apply. A
// null tool or an index past the table is ignored, and tools other than the two polygon ones and
// the text tool pass through unchanged.
void SetUpRegisteredRctfdTool(std::size_t index, Ferrux::CFerruxTool* tool,
                              const char16_t* defaultText) {
  if (index >= kRctfdToolCount || !tool) return;
  const std::u16string_view name = kRctfdTools[index].name;
  if (name == u"_v_pgon" || name == u"_v_wd_mainpgon") {
    // The cast gives null for an object of another class, which is then left as it is.
    if (auto* polyline = dynamic_cast<Ferrux::ICADToolPolyline*>(tool))
      polyline->SetMode(Ferrux::ICADToolPolylineImp::kModeClosed);
  } else if (name == u"_v_text") {
    if (auto* text = dynamic_cast<Ferrux::ICADToolTextImp*>(tool))
      text->SetDefaultText(defaultText);
  }
}

}  // namespace velumo
