// Replay and pick costs of a display list of 100,000 groups, each a short
// polyline as a drawing entity records it, spread over a 20000 x 15000 pixel
// view; and the recording of 20,000 hatches, squares of 14 pixels, half
// solid and half in lines at 45 degrees, as a window records its drawing.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"
#include "platform/vistra/display_list.h"

namespace {

// Times a display list at replay into a renderer that draws nothing, at picking by point, and at
// recording. The replay, pick and replace benchmarks share one scene, built on first use from a
// fixed seed, so that they work on the same geometry. The replace benchmark writes to that scene
// and is registered after the others that use it; the order matters to their figures. The hatch
// benchmark records into a list of its own.
constexpr int kGroups = 100'000;

// Counts what it is given, as a renderer with nothing to draw on.
class NullRender : public Vistra::IDisplayListRender {
 public:
  // Fed by the callbacks and handed to DoNotOptimize after the loop, so that the calls have a
  // result. It needs 64 bits: the x values of the scene, 500,000 points averaging about 10,000,
  // come to some 5e9.
  std::int64_t sum = 0;
  std::uint32_t CheckAbort() override { return 0; }
  std::uint32_t BeginDraw() override { return 0; }
  std::uint32_t EndDraw() override { return 0; }
  std::uint32_t BeginGroup(Vistra::TVistraOpInfo* i, std::uint32_t) override {
    sum += i->Left;
    return 0;
  }
  std::uint32_t EndGroup(Vistra::TVistraOpInfo*, std::uint32_t) override { return 0; }
  std::uint32_t GetPenColor(std::uint32_t*) override { return 0; }
  std::uint32_t SetPenColor(std::uint32_t c) override { return sum += c, 0; }
  std::uint32_t GetPenWidth(std::int32_t*) override { return 0; }
  std::uint32_t SetPenWidth(std::int32_t w) override { return sum += w, 0; }
  std::uint32_t GetPenStyle(std::uint32_t*) override { return 0; }
  std::uint32_t SetPenStyle(std::uint32_t s) override { return sum += s, 0; }
  std::uint32_t GetPos(std::int32_t*, std::int32_t*) override { return 0; }
  std::uint32_t MoveTo(std::int32_t x, std::int32_t) override { return sum += x, 0; }
  std::uint32_t SetPixel(std::int32_t x, std::int32_t) override { return sum += x, 0; }
  std::uint32_t Line(std::int32_t x1, std::int32_t, std::int32_t x2, std::int32_t,
                     std::uint32_t) override {
    return sum += x1 + x2, 0;
  }
  std::uint32_t Text2P(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char16_t*,
                       const Vistra::DLFontDef*) override {
    return 0;
  }
  std::uint32_t TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* ox,
                               std::int32_t* oy) override {
    *ox = x, *oy = y;
    return 0;
  }
};

struct Scene {
  Vistra::IDisplayListImp list{nullptr};
  Scene() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> px(0, 20000), py(0, 15000), step(-30, 30);
    for (int g = 0; g < kGroups; ++g) {
      Vistra::TVistraOpInfo info;
      // Counted from 1, so that no group carries a zero reference; the replace benchmark relies on
      // the refs being exactly 1 to kGroups.
      info.AppRef = static_cast<std::uintptr_t>(g + 1);
      list.BeginGroup(&info, 0);
      int x = px(rng), y = py(rng);
      list.PenUp();
      list.MoveTo(x, y);
      list.PenDown();
      // Four steps of at most 30 let a group drift up to 120 pixels from its start, so x can lie
      // between -120 and 20120.
      for (int k = 0; k < 4; ++k) list.MoveTo(x += step(rng), y += step(rng));
      list.EndGroup();
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_Replay100kGroups(benchmark::State& state) {
  Scene& s = TheScene();
  NullRender r;
  Vistra::TVistraExecuteParms p;
  p.Render = &r;
  for (auto _ : state) s.list.Execute(&p);
  benchmark::DoNotOptimize(r.sum);
  state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_Replay100kGroups)->Unit(benchmark::kMillisecond);

void BM_ReplayClipped100kGroups(benchmark::State& state) {
  Scene& s = TheScene();
  NullRender r;
  Vistra::TVistraExecuteParms p;
  p.Render = &r;
  // A window of 1600 x 1000 in a view of 20000 x 15000 is about 0.5% of the area, so some 530 of
  // the 100,000 groups start in it.
  p.ClipXMin = 5000, p.ClipYMin = 5000, p.ClipXMax = 6600, p.ClipYMax = 6000;
  for (auto _ : state) s.list.Execute(&p);
  benchmark::DoNotOptimize(r.sum);
}
BENCHMARK(BM_ReplayClipped100kGroups)->Unit(benchmark::kMillisecond);

void BM_Pick100kGroups(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<Vistra::TVistraGroupRef> out;
  s.list.GetGroupRefsByClipRectAndPt(nullptr, 0, 0, 400, out);  // grid built once
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> px(0, 20000), py(0, 15000);
  for (auto _ : state) {
    s.list.GetGroupRefsByClipRectAndPt(nullptr, px(rng), py(rng), 400, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Pick100kGroups)->Unit(benchmark::kMicrosecond);

void BM_ReplaceGroupAndPick(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<Vistra::TVistraGroupRef> out;
  std::uintptr_t ref = 1;
  for (auto _ : state) {
    Vistra::TVistraOpInfo info;
    info.AppRef = ref;
    // Goes round 1 to 100,000: a ref of 100,000 gives 0 + 1, the first group again. The ref used
    // is thus one the scene already holds.
    ref = ref % kGroups + 1;
    s.list.BeginGroup(&info, 0);
    s.list.PenUp();
    s.list.MoveTo(100, 100);
    s.list.PenDown();
    s.list.MoveTo(120, 130);
    s.list.EndGroup();
    // Picks inside the box just drawn, 100 to 120 by 100 to 130, so the look-up has to reckon with
    // the edit made in the same pass.
    s.list.GetGroupRefsByClipRectAndPt(nullptr, 110, 110, 400, out);
  }
}
BENCHMARK(BM_ReplaceGroupAndPick)->Unit(benchmark::kMillisecond);

void BM_RecordHatches20k(benchmark::State& state) {
  constexpr int kHatches = 20'000;
  const auto registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  auto lines = std::make_unique<Trattex::HatchPatternRecord>();
  lines->Name = u"LINES45";
  lines->Lines = {{45, 0, 0, 0, 4, {}}};
  std::uint32_t solid = 0, slanted = 0;
  registry->FindPatternByName(u"SOLID", &solid);
  registry->RegisterPattern(nullptr, std::move(lines), &slanted);
  Vistra::IDisplayListImp list(registry.get());
  for (auto _ : state) {
    // Emptied so that each pass records the same 20,000 groups and the count taken at the end is
    // that of one pass.
    list.Clear();
    for (int h = 0; h < kHatches; ++h) {
      Vistra::TVistraOpInfo info;
      info.AppRef = static_cast<std::uintptr_t>(h + 1);
      list.BeginGroup(&info, 0);
      list.BeginHatch(h % 2 ? slanted : solid, 0, 1.0, 0.0);
      // Squares of 14 stand 20 apart in rows of 950, so they don't touch: h = 951 gives x = 20, y
      // = 20.
      const int x = 20 * (h % 950), y = 20 * (h / 950);
      for (auto [cx, cy] : {std::pair{x, y}, {x + 14, y}, {x + 14, y + 14}, {x, y + 14}})
        list.HatchVertex(0, 0, 0, cx, cy);
      list.EndHatch();
      list.EndGroup();
    }
  }
  state.counters["groups"] = double(list.GroupCount());
  state.SetItemsProcessed(state.iterations() * kHatches);
}
BENCHMARK(BM_RecordHatches20k)->Unit(benchmark::kMillisecond);

}  // namespace
