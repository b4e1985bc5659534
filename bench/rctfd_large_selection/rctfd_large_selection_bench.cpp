// A large selection in the real rectified window, through the program's own
// commands: Select all, Delete, Undo and Redo of 100,000 vectors, and a
// paste of 50,000 copied ones; lines only, and a user's mix (lines,
// polylines, texts and hatches over their boundaries), also with two thirds
// texts, with the window painted after the command. Beside them the floor: the same number of
// vectors taken out of and put back into the bare vector set, with no
// window, no drawing and no undo.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <functional>

#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/scroll_paint_box.h"

namespace {

using namespace velumo;
using namespace velumo::harness;

constexpr std::uint16_t kUndo = 201, kRedo = 202, kCopy = 204, kPaste = 205, kSelectAll = 208;

TSession* session = nullptr;

// The harness's program, run outside a test: the benchmarks run at its
// first idle pass.
class TBenchProgram : public SessionTest {
 public:
  void TestBody() override {}
  void Run(const std::function<void(TSession&)>& body) {
    SetUp();
    RunSession(body);
    TearDown();
  }
};

std::uint32_t VectorCount(VelumoLib::IVelumoRectifiedImage* image) {
  VelumoLib::IVelumoVectors* raw = nullptr;
  image->GetVectors(&raw);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
  std::uint32_t n = 0;
  set->GetCount(&n);
  return n;
}

// A rectified window holding `count` vectors, lines only (mix 0), the mix
// (1) or the mix with two thirds texts (2), nothing selected.
TRectifiedImageForm* OpenWith(TSession& s, int count, int mix) {
  if (MainForm) MainForm->CloseAllWindows();
  s.Settle();
  const TScene scene = MakeScene(s);
  if (mix) {
    AddVectorMix(scene.image.get(), count, mix == 2);
  } else {
    for (int i = 0; i < count; ++i) {
      const double x = 5 + (i % 990), y = 5 + (i / 990) % 690;
      AddLineVector(scene.image.get(), {x, y}, {x + 3, y + 2});
    }
  }
  TRectifiedImageForm* form = Open(s, scene);
  s.Target(form);
  return form;
}

// Counts the paints a widget gets.
class TPaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The command, its idle passes and, for the mix, the window painted: by
// the program as the command leaves it, else here.
// Answers the program's paints.
int Run(TSession& s, TRectifiedImageForm* form, std::uint16_t command, bool mix) {
  QWidget* view = form->PaintBox()->viewport();
  TPaintCounter counter;
  view->installEventFilter(&counter);
  s.Command(command);
  view->removeEventFilter(&counter);
  if (mix && counter.paints == 0) view->repaint();
  return counter.paints;
}

void BM_DeleteUndoRedoOfLargeSelection(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int phase = static_cast<int>(state.range(1));  // 0 delete, 1 undo, 2 redo
  const int mix = static_cast<int>(state.range(2));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, lines, mix);
    s.Command(kSelectAll);
    if (phase >= 1) s.Command(rctcmd::kEditDelete);
    if (phase >= 2) s.Command(kUndo);
    const std::uint32_t before = VectorCount(form->RectifiedImage());
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form,
                                   phase == 0   ? rctcmd::kEditDelete
                                   : phase == 1 ? kUndo
                                                : kRedo,
                                   mix);
    state.PauseTiming();
    const std::uint32_t after = VectorCount(form->RectifiedImage());
    const std::uint32_t expected = phase == 1 ? static_cast<std::uint32_t>(lines) : 0u;
    if (after != expected || before == after)
      state.SkipWithError("the command did not change the vectors as expected");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_DeleteUndoRedoOfLargeSelection)
    ->ArgNames({"vectors", "phase", "mix"})
    ->ArgsProduct({{100'000}, {0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PasteOfManyLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int mix = static_cast<int>(state.range(1));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, lines, mix);
    s.Command(kSelectAll);
    s.Command(kCopy);
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form, kPaste, mix);
    state.PauseTiming();
    if (VectorCount(form->RectifiedImage()) != static_cast<std::uint32_t>(2 * lines))
      state.SkipWithError("the paste did not add the copied vectors");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PasteOfManyLines)
    ->ArgNames({"vectors", "mix"})
    ->ArgsProduct({{50'000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor: the bare set, every vector deleted by its run-time id and
// made again with its code.
void BM_BareSetDeleteAndRecreate(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto set =
        Fondix::StdRef<VelumoLib::IVelumoVectorsImp>::Adopt(new VelumoLib::IVelumoVectorsImp);
    const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_LINE, 0};
    std::vector<VelumoLib::VelumoVectorRuntimeID> ids(lines);
    for (int i = 0; i < lines; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      set->NewVector(&kind, &raw, nullptr, &ids[i]);
      raw->Release();
    }
    state.ResumeTiming();
    for (int i = 0; i < lines; ++i) set->DeleteVectorByRuntimeID(ids[i]);
    for (int i = 0; i < lines; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      set->NewVectorEx(&kind, &raw, static_cast<VelumoLib::VelumoVectorUniqueID>(i + 1), u"L",
                       nullptr);
      raw->Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_BareSetDeleteAndRecreate)
    ->ArgNames({"lines"})
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  TBenchProgram program;
  program.Run([](TSession& s) {
    session = &s;
    benchmark::RunSpecifiedBenchmarks();
    session = nullptr;
  });
  benchmark::Shutdown();
  return 0;
}
