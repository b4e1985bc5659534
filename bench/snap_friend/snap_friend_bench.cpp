// A mouse move through the tool manager with the snap friend on a drawing
// of many short lines drawn into the display list: the group query at the
// cursor, the candidate list, the search and the point moved. Random
// cursors over the drawing; end points and midpoints on.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "velumo/imagewin/snap_friend_tool.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace {

using Fondix::StdRef;
using Kartex::T_POINT2D;

// Feeds prepared mouse moves to a tool manager whose line tool has a snap tool attached as its
// friend, and times each pass. Every line exists twice, as an entity in the drawing and as a group
// in the display list, tied by the entity's address. The bench window lends both to the snap tool
// as bare pointers, so they must stay alive while it uses them. Building the scene and activating
// the tool come before the timed loop.
constexpr double kExtent = 20000.0;

// Drawing units are device pixels here.
class BenchWindow : public velumo::ISnapToolWindow {
 public:
  Dravio::ICADDrawing* SnapDrawing() const override { return drawing; }
  Dravio::ICADDrawTarget* SnapDrawTarget() const override { return target.get(); }
  velumo::IVelumoDisplayList* SnapDisplayList() const override { return list; }
  bool SnapSwitchOn() const override { return true; }
  bool CtrlKeyDown() const override { return false; }
  // Counts calls without looking at the state, so a null one would count too.
  void ShowSnapState(const velumo::TSnapState*) override { ++shown; }
  T_POINT2D DrawingToSpace(const T_POINT2D& d) const override { return d; }

  Dravio::ICADDrawing* drawing = nullptr;
  StdRef<Dravio::ICADDrawTargetImp> target =
      StdRef<Dravio::ICADDrawTargetImp>::Adopt(new Dravio::ICADDrawTargetImp);
  velumo::IVelumoDisplayList* list = nullptr;
  long shown = 0;
};

class LineTool : public Utensa::IToolImp {
 public:
  LineTool() { SetName(u"_v_line"); }
  double sum = 0;

 protected:
  int Input(Utensa::ToolRequestHeader* r) override {
    // The cast holds only for a header that begins a MouseToolRequest, which is what the timed
    // loop sends.
    sum += reinterpret_cast<Utensa::MouseToolRequest*>(r)->Point.DrawingX;
    return 0;
  }
};

void BM_SnapFriendMove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto drawing = StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  auto* list = new velumo::IVelumoDisplayList(nullptr, {});
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.0, kExtent), off(-30.0, 30.0);
  for (int i = 0; i < n; ++i) {
    Dravio::ICADEntity* e = nullptr;
    drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 0, &e, 0);
    const T_POINT2D a{at(rng), at(rng)};
    const T_POINT2D b{a.x + off(rng), a.y + off(rng)};
    e->SetPoint(0, &a);
    e->SetPoint(1, &b);
    Vistra::TVistraOpInfo info;
    // Lets a group found in the list lead back to its entity. The address must outlast the Release
    // below, so this relies on the drawing holding the entity.
    info.AppRef = reinterpret_cast<std::uintptr_t>(e);
    Vistra::IDisplayListImp& dl = list->Recorder();
    dl.BeginGroup(&info, 0);
    dl.PenUp();
    // The cast drops the fraction: a start at 100.9 is recorded at 100, while the entity keeps
    // 100.9.
    dl.MoveTo(static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y));
    dl.PenDown();
    dl.MoveTo(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y));
    dl.EndGroup();
    e->Release();
  }
  BenchWindow window;
  window.drawing = drawing.get();
  window.list = list;
  const Dravio::CADSnapEnableEntry modes[] = {{Dravio::CAD_SNAP_END, 0, 0},
                                              {Dravio::CAD_SNAP_MIDDLE, 1, 0}};
  Dravio::CADSnapEnableParms settings{};
  settings.Tolerance = 32.0 * 32.0;
  settings.Count = 2;
  settings.Entries = modes;
  auto snap = StdRef<velumo::IVelumoSnapToolImp_RctfImg>::Adopt(
      new velumo::IVelumoSnapToolImp_RctfImg(&window, &settings));
  auto tool = StdRef<LineTool>::Adopt(new LineTool);
  auto manager = StdRef<Utensa::IToolManagerImp>::Adopt(new Utensa::IToolManagerImp(0));
  manager->AttachFriendTool(tool.get(), snap.get(), 0);
  manager->Activate(tool.get(), 0);

  std::vector<Utensa::MouseToolRequest> moves(1000);
  for (auto& m : moves) {
    Utensa::InitMouseToolRequest(m);
    m.Kind = Utensa::kRequestMove;
    m.Point.DrawingX = at(rng);
    m.Point.DrawingY = at(rng);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // Copied because the call gets a writable pointer; a point moved in the table itself would
    // alter the input when the index wraps after 1000 moves.
    Utensa::MouseToolRequest r = moves[i++ % moves.size()];
    benchmark::DoNotOptimize(manager->ProcessInputEvent(&r));
  }
  benchmark::DoNotOptimize(tool->sum);
  state.counters["markers"] = static_cast<double>(window.shown);
  // Done while the list still stands, since the window hands out a bare pointer to it.
  manager->DeactivateTool();
  list->Release();
}
BENCHMARK(BM_SnapFriendMove)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
