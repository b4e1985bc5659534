// A large selection in the real rectified window, through the program's own
// commands: Select all, Delete, Undo and Redo of 100,000 vectors, and a
// paste of 50,000 copied ones; lines only, and a user's mix (lines,
// polylines, texts and hatches over their boundaries), also with two thirds
// texts and with a fifth hatches, with the window painted after the
// command. On the mix with a fifth hatches also a keypad zoom step, a click
// that picks in a stack of 10,000 objects and the window opened after the
// project was reopened, each until the window is painted. Beside them the
// floor: the same number of vectors taken out of and put back into the bare
// vector set, with no window, no drawing and no undo.
//
// The long works of a large drawing side by side at 100,000 and 1,048,576
// objects of squares with their hatches (half SOLID, half LINES45): Select
// all, a window selection (dragged either way), the first pick, the COPY
// and MOVE tools over everything, Select all and MOVE stopped by Escape on
// their bar, a paste
// of everything, the DXF export, Save as and the open of the project, the
// window opened after the project was reopened, and the steps that answer at once on a small
// drawing (zoom steps, the press of a selection window, Unselect all, a typed point); beside the
// time, the longest stretch in which the work gave no sign (silence_ms: no look at its progress and
// no event delivered) and when its bar was first painted (bar_ms, -1 for none).
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "dravio/model/drawing.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/held_zoom.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/export/dxx_out.h"

namespace {

using namespace velumo;
using namespace velumo::harness;

constexpr std::uint16_t kUndo = 201, kRedo = 202, kCopy = 204, kPaste = 205, kSelectAll = 208;
// The mixes: lines only, the mix, two thirds texts, a fifth hatches.
constexpr int kLines = 0, kMostlyTexts = 2, kFifthHatches = 3;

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

// Page faults of the calling thread so far: memory it touched first.
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The process's resident memory (VmRSS) or its peak (VmHWM), MB.
double ResidentMb(const char* field = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == field) {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
  return 0;
}

// `count` vectors added to the image: lines only, the mix, the mix with two
// thirds texts or with a fifth hatches (patterned).
void AddVectors(VelumoLib::IVelumoRectifiedImage* image, int count, int mix) {
  if (mix == kLines) {
    for (int i = 0; i < count; ++i) {
      const double x = 5 + (i % 990), y = 5 + (i / 990) % 690;
      AddLineVector(image, {x, y}, {x + 3, y + 2});
    }
  } else {
    const bool fifth = mix == kFifthHatches;
    AddVectorMix(image, count, mix == kMostlyTexts, fifth ? 5 : 100, fifth);
  }
}

// A new scene holding `count` vectors, no window open.
TScene SceneWith(TSession& s, int count, int mix) {
  if (MainForm) MainForm->CloseAllWindows();
  s.Settle();
  TScene scene = MakeScene(s);
  AddVectors(scene.image.get(), count, mix);
  return scene;
}

// A rectified window holding `count` vectors, nothing selected.
TRectifiedImageForm* OpenWith(TSession& s, int count, int mix) {
  const TScene scene = SceneWith(s, count, mix);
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

// The user's action, its idle passes and, for a mix, the window painted:
// by the program as the action leaves it, else here. Answers the program's
// paints.
int RunAction(TRectifiedImageForm* form, const std::function<void()>& action, bool mix) {
  QWidget* view = form->PaintBox()->viewport();
  TPaintCounter counter;
  view->installEventFilter(&counter);
  action();
  view->removeEventFilter(&counter);
  if (mix && counter.paints == 0) view->repaint();
  return counter.paints;
}

int Run(TSession& s, TRectifiedImageForm* form, std::uint16_t command, bool mix) {
  return RunAction(
      form, [&] { s.Command(command); }, mix);
}

double Scale(TRectifiedImageForm* form) {
  double scale = 0;
  if (form->Zoomer()) form->Zoomer()->GetScale(&scale);
  return scale;
}

unsigned SelectedCount(TRectifiedImageForm* form) {
  unsigned n = 0;
  form->Drawing()->GetSelectedCount(&n);
  return n;
}

void BM_SelectAll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int mix = static_cast<int>(state.range(1));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, count, mix);
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form, kSelectAll, mix);
    state.PauseTiming();
    if (SelectedCount(form) != static_cast<unsigned>(count))
      state.SkipWithError("Select all did not select every vector");
    state.counters["rss_mb"] = ResidentMb();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SelectAll)
    ->ArgNames({"vectors", "mix"})
    ->ArgsProduct({{100'000}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One keypad zoom step in from the whole image, nothing or everything
// selected.
void BM_ZoomStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool selected = state.range(1) != 0;
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, count, kFifthHatches);
    if (selected) s.Command(kSelectAll);
    const double before = Scale(form);
    state.ResumeTiming();
    state.counters["paints"] = RunAction(
        form, [&] { s.Key(Qt::Key_Plus, Qt::KeypadModifier); }, true);
    state.PauseTiming();
    if (!(Scale(form) > before)) state.SkipWithError("the zoom step did not zoom in");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZoomStep)
    ->ArgNames({"vectors", "selected"})
    ->ArgsProduct({{100'000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A stack of `count` objects over the point: squares around it with their
// hatches, lines and polylines through it and texts over it.
void AddStack(VelumoLib::IVelumoRectifiedImage* image, int count, Kartex::T_POINT2D p) {
  const auto set = VectorsOf(image);
  VelumoLib::VelumoVectorUniqueID square = 0;
  for (int i = 0; i < count; ++i) {
    const double d = 2 + i % 37, a = 0.001 * i;
    const double c = d * std::cos(a), n = d * std::sin(a);
    switch (i % 5) {
      case 0: {
        AddVector(image, VelumoLib::VVK_POLYGON,
                  {{p.x - d, p.y - d}, {p.x + d, p.y - d}, {p.x + d, p.y + d}, {p.x - d, p.y + d}});
        std::uint32_t total = 0;
        set->GetCount(&total);
        set->UniqueIDByIndex(total - 1, &square);
        break;
      }
      case 1: {
        const VelumoLib::VelumoVectorKind k{VelumoLib::VVK_HATCH, 0};
        VelumoLib::IVelumoVector* raw = nullptr;
        set->NewVector(&k, &raw, nullptr, nullptr);
        const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
        auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
        hatch->SetIsAssociative(1);
        hatch->SetHatchName(i % 2 ? u"LINES45" : u"SOLID");
        hatch->AddPathVector(square, 1, nullptr);
        break;
      }
      case 2:
        AddLineVector(image, {p.x - c, p.y - n}, {p.x + c, p.y + n});
        break;
      case 3:
        AddVector(image, VelumoLib::VVK_POLYLINE,
                  {{p.x - c, p.y - n}, {p.x, p.y}, {p.x + n, p.y - c}, {p.x + d, p.y + d}});
        break;
      default:
        AddVector(image, VelumoLib::VVK_TEXT, {{p.x - d, p.y}, {p.x + d, p.y}});
        break;
    }
  }
}

// A click of the select tool on a point where `stack` objects lie one over
// the other, beside the rest of the 100,000 vectors of the mix.
void BM_PickInStack(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int stack = static_cast<int>(state.range(1));
  const Kartex::T_POINT2D p{500, 400};
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    const TScene scene = SceneWith(s, count - stack, kFifthHatches);
    AddStack(scene.image.get(), stack, p);
    TRectifiedImageForm* form = Open(s, scene);
    s.Target(form);
    s.Settle();
    state.ResumeTiming();
    state.counters["paints"] = RunAction(
        form, [&] { s.Click(p); }, true);
    state.PauseTiming();
    if (SelectedCount(form) == 0) state.SkipWithError("the click picked nothing");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickInStack)
    ->ArgNames({"vectors", "stack"})
    ->Args({100'000, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Counts paints of the image windows' surfaces, whichever window.
class TSurfacePaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->parentWidget() && qobject_cast<TScrollPaintBox*>(w->parentWidget())) ++paints;
    }
    return false;
  }
};

// The rectified window opened from the project after the project was
// saved, closed and opened again, until it is painted.
void BM_OpenWindow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TScene scene = SceneWith(s, count, kFifthHatches);
    const std::uint32_t srcId = scene.srcId, cmpId = scene.cmpId;
    SaveCloseAndReopen(s, scene);
    s.Settle();
    const double before = ResidentMb();
    const long faultsBefore = ThreadFaults();
    state.ResumeTiming();
    TSurfacePaintCounter counter;
    qApp->installEventFilter(&counter);
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(srcId, cmpId));
    s.Settle();
    qApp->removeEventFilter(&counter);
    if (form && counter.paints == 0) form->PaintBox()->viewport()->repaint();
    state.PauseTiming();
    state.counters["faults"] = static_cast<double>(ThreadFaults() - faultsBefore);
    state.counters["paints"] = counter.paints;
    if (!form || form->Drawing()->GetEntityCount() != static_cast<unsigned>(count))
      state.SkipWithError("the window did not open with the drawing");
    // The window's share of the memory: its drawing, display and undo.
    state.counters["window_mb"] = ResidentMb() - before;
    state.counters["rss_mb"] = ResidentMb();
    state.counters["peak_mb"] = ResidentMb("VmHWM:");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenWindow)
    ->ArgNames({"vectors"})
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
    ->ArgsProduct({{100'000}, {0, 1, 2}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A window drag over the left `percent` of the mix (hatches over their
// boundaries, a hatch every 100 objects) of a large drawing, then Delete,
// its Undo or its Redo.
void BM_PartialDelete(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int percent = static_cast<int>(state.range(1));
  const int phase = static_cast<int>(state.range(2));  // 0 delete, 1 undo, 2 redo
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, count, 1);
    s.SetView(*form, 0.5, {kRectW / 2.0, kRectH / 2.0});
    // The objects lie between x 5 and 985: the window takes those wholly
    // left of its right side, over every row.
    const double right = 5 + 9.5 * percent;
    s.Drag({-10, -2 * kRectH}, {right, 3 * kRectH}, 2);
    const unsigned selected = SelectedCount(form);
    if (phase >= 1) s.Command(rctcmd::kEditDelete);
    if (phase >= 2) s.Command(kUndo);
    const std::uint32_t before = VectorCount(form->RectifiedImage());
    const std::uint64_t inRuns = IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns();
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form,
                                   phase == 0   ? rctcmd::kEditDelete
                                   : phase == 1 ? kUndo
                                                : kRedo,
                                   true);
    state.PauseTiming();
    state.counters["selected"] = selected;
    state.counters["in_runs"] =
        static_cast<double>(IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns() - inRuns);
    const std::uint32_t after = VectorCount(form->RectifiedImage());
    const std::uint32_t expected = phase == 1 ? before + selected : before - selected;
    if (selected == 0 || selected == static_cast<unsigned>(count) || after != expected)
      state.SkipWithError("the command did not change the vectors as expected");
    state.counters["rss_mb"] = ResidentMb();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PartialDelete)
    ->ArgNames({"vectors", "percent", "phase"})
    ->ArgsProduct({{100'000, 1'000'000}, {3, 50}, {0, 1, 2}})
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
    const double cpu = ProcessCpuSeconds();
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form, kPaste, mix);
    state.PauseTiming();
    state.counters["process_cpu_s"] = ProcessCpuSeconds() - cpu;
    if (VectorCount(form->RectifiedImage()) != static_cast<std::uint32_t>(2 * lines))
      state.SkipWithError("the paste did not add the copied vectors");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PasteOfManyLines)
    ->ArgNames({"vectors", "mix"})
    ->ArgsProduct({{50'000}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Copy of the whole mix of a large drawing to the clipboard, or its paste
// into the same window.
void BM_CopyPasteOfLargeDrawing(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int phase = static_cast<int>(state.range(1));  // 0 copy, 1 paste
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, count, 1);
    s.Command(kSelectAll);
    if (phase == 1) s.Command(kCopy);
    const double cpu = ProcessCpuSeconds();
    state.ResumeTiming();
    state.counters["paints"] = Run(s, form, phase == 0 ? kCopy : kPaste, true);
    state.PauseTiming();
    // All threads' work, where the CPU column counts this thread's alone.
    state.counters["process_cpu_s"] = ProcessCpuSeconds() - cpu;
    const std::uint32_t expected = static_cast<std::uint32_t>(phase == 0 ? count : 2 * count);
    if (VectorCount(form->RectifiedImage()) != expected)
      state.SkipWithError("the command did not leave the vectors expected");
    state.counters["rss_mb"] = ResidentMb();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CopyPasteOfLargeDrawing)
    ->ArgNames({"vectors", "phase"})
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Rounds of Select all, Copy, Paste and Undo of the paste on a large
// drawing: the resident memory after each round's Undo (rss_1 ...).
void BM_CopyPasteUndoRounds(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int rounds = static_cast<int>(state.range(1));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenWith(s, count, 1);
    state.ResumeTiming();
    for (int round = 1; round <= rounds; ++round) {
      s.Command(kSelectAll);
      s.Command(kCopy);
      s.Command(kPaste);
      s.Command(kUndo);
      s.Settle();
      state.PauseTiming();
      state.counters["rss_" + std::to_string(round)] = ResidentMb();
      if (VectorCount(form->RectifiedImage()) != static_cast<std::uint32_t>(count))
        state.SkipWithError("the undo did not take the paste away");
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_CopyPasteUndoRounds)
    ->ArgNames({"vectors", "rounds"})
    ->Args({1'000'000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Long works side by side

// The user's drawing: squares, each with a hatch that follows it, half
// SOLID, half LINES45.
TScene SquaresWithHatches(TSession& s, int count) {
  if (MainForm) MainForm->CloseAllWindows();
  s.Settle();
  TScene scene = MakeScene(s);
  AddVectorMix(scene.image.get(), count, false, 2, true);
  return scene;
}

TRectifiedImageForm* OpenSquaresWithHatches(TSession& s, int count) {
  const TScene scene = SquaresWithHatches(s, count);
  TRectifiedImageForm* form = Open(s, scene);
  s.Target(form);
  s.SetView(*form, 0.5, {kRectW / 2.0, kRectH / 2.0});
  s.Settle();
  return form;
}

// For its life the clock is the real one, so that long work shows its bar
// as the user sees it; notes the longest stretch without a look of the
// work at the clock or an event delivered.
class TSilence : public QObject {
 public:
  TSilence() : last_(Now()), start_(last_) {
    previous_ = TClock::Install([this] {
      Sign();
      return Now();
    });
    qApp->installEventFilter(this);
  }
  ~TSilence() override {
    qApp->removeEventFilter(this);
    TClock::Install(previous_);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    Sign();
    if (event->type() == QEvent::Paint && barMs_ < 0 && qobject_cast<QProgressDialog*>(object))
      barMs_ = Now() - start_;
    return false;
  }
  // The longest silence, up to now, in milliseconds.
  double Longest() {
    Sign();
    return double(longest_);
  }
  // silence_ms and bar_ms: when a bar was first painted, -1 for none.
  void Report(benchmark::State& state) {
    state.counters["silence_ms"] = Longest();
    state.counters["bar_ms"] = double(barMs_);
  }

 private:
  static std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void Sign() {
    const std::int64_t now = Now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  std::int64_t last_;
  std::int64_t start_;
  std::int64_t longest_ = 0;
  std::int64_t barMs_ = -1;
  TClock::THandler previous_;
};

// The action timed, its silence noted and the window painted after it.
void TimeLongWork(benchmark::State& state, TRectifiedImageForm* form,
                  const std::function<void()>& action) {
  TSilence silence;
  RunAction(form, action, true);
  silence.Report(state);
}

// Each round on a drawing of `count` squares opened afresh: `prepare` and
// `fault` untimed, `fault` naming what the work left wrong, or null.
void TimeOnFreshDrawing(benchmark::State& state, int count,
                        const std::function<void(TRectifiedImageForm*)>& prepare,
                        const std::function<void()>& work,
                        const std::function<const char*(TRectifiedImageForm*)>& fault) {
  for (auto _ : state) {
    state.PauseTiming();
    TRectifiedImageForm* form = OpenSquaresWithHatches(*session, count);
    prepare(form);
    state.ResumeTiming();
    TimeLongWork(state, form, work);
    state.PauseTiming();
    if (const char* wrong = fault(form)) state.SkipWithError(wrong);
    state.ResumeTiming();
  }
}

void BM_LongSelectAll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TSession& s = *session;
  TimeOnFreshDrawing(
      state, count, [](TRectifiedImageForm*) {}, [&] { s.Command(kSelectAll); },
      [&](TRectifiedImageForm* form) {
        return SelectedCount(form) != static_cast<unsigned>(count)
                   ? "Select all did not select every object"
                   : nullptr;
      });
}

// A window over the left half of the drawing, dragged from the left or,
// as a crossing is dragged, from the right.
void BM_LongWindowSelection(benchmark::State& state) {
  TSession& s = *session;
  const bool fromRight = state.range(1) != 0;
  const Kartex::T_POINT2D left{-10, -2 * kRectH}, right{480, 3 * kRectH};
  TimeOnFreshDrawing(
      state, static_cast<int>(state.range(0)), [](TRectifiedImageForm*) {},
      [&] {
        if (fromRight)
          s.Drag(right, left, 2);
        else
          s.Drag(left, right, 2);
      },
      [](TRectifiedImageForm* form) {
        return SelectedCount(form) == 0 ? "the window selected nothing" : nullptr;
      });
}

// A click of the select tool on the first square's edge, the drawing's
// first pick: the hit-test index is built for it.
void BM_LongPick(benchmark::State& state) {
  TSession& s = *session;
  TimeOnFreshDrawing(
      state, static_cast<int>(state.range(0)), [](TRectifiedImageForm*) {},
      [&] {
        s.Click({5, 15});
      },
      [](TRectifiedImageForm* form) {
        return SelectedCount(form) == 0 ? "the click picked nothing" : nullptr;
      });
}

// The COPY (copy true) or MOVE tool over everything, by a base point and a
// second point.
void BM_LongCopyOrMoveTool(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool copy = state.range(1) != 0;
  TSession& s = *session;
  TimeOnFreshDrawing(
      state, count,
      [&](TRectifiedImageForm* form) {
        s.Command(kSelectAll);
        form->ActivateTool(copy ? u"_dragcopy" : u"_dragmove", 0);
        s.Click({320, 180});
      },
      [&] {
        s.Click({340, 210});
      },
      [&](TRectifiedImageForm* form) {
        return VectorCount(form->RectifiedImage()) !=
                       static_cast<std::uint32_t>(copy ? 2 * count : count)
                   ? "the tool did not leave the vectors expected"
                   : nullptr;
      });
}

void BM_LongPaste(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TSession& s = *session;
  TimeOnFreshDrawing(
      state, count,
      [&](TRectifiedImageForm*) {
        s.Command(kSelectAll);
        s.Command(kCopy);
      },
      [&] { s.Command(kPaste); },
      [&](TRectifiedImageForm* form) {
        return VectorCount(form->RectifiedImage()) != static_cast<std::uint32_t>(2 * count)
                   ? "the paste did not add the copied vectors"
                   : nullptr;
      });
}

// Presses Escape on the first bar shown, as the window system delivers it
// to the bar's window.
class TEscapeOnBar : public QObject {
 public:
  TEscapeOnBar() { qApp->installEventFilter(this); }
  ~TEscapeOnBar() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* bar = qobject_cast<QProgressDialog*>(object);
    if (event->type() == QEvent::Paint && bar && !pressed && bar->windowHandle()) {
      pressed = true;
      QTest::keyClick(bar->windowHandle(), Qt::Key_Escape);
    }
    return false;
  }
  bool pressed = false;
};

// Select all (work 0) or the MOVE tool over everything (work 1), stopped
// with Escape as soon as the bar shows: the time to the end of the work
// taken back, everything as it was.
void BM_LongCancelled(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool move = state.range(1) != 0;
  TSession& s = *session;
  std::vector<std::string> before;
  std::unique_ptr<TEscapeOnBar> escape;
  TimeOnFreshDrawing(
      state, count,
      [&](TRectifiedImageForm* form) {
        if (move) {
          s.Command(kSelectAll);
          form->ActivateTool(u"_dragmove", 0);
          s.Click({320, 180});
        }
        before = {std::to_string(SelectedCount(form)),
                  std::to_string(AppUndoStack->StepCount(form->DocKey(), false))};
        escape = std::make_unique<TEscapeOnBar>();
      },
      [&] {
        move ? s.Click({340, 210}) : void(s.Command(kSelectAll));
      },
      [&](TRectifiedImageForm* form) -> const char* {
        const bool pressed = escape->pressed;
        escape.reset();
        if (!pressed) return "no bar showed";
        const std::vector<std::string> after = {
            std::to_string(SelectedCount(form)),
            std::to_string(AppUndoStack->StepCount(form->DocKey(), false))};
        return after != before ? "the cancelled work left a change" : nullptr;
      });
}

// The project window's DXF export of the image's vectors, in both versions.
void BM_LongDxfExport(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto format = static_cast<std::uint32_t>(state.range(1));
  TSession& s = *session;
  const std::filesystem::path out = s.WorkFolder() / "bench.dxf";
  const TVectorExportDialog::THandler previous = TVectorExportDialog::Install(
      [&](const QString&, const QString&, const QString&) -> TVectorExportChoice {
        return {QString::fromStdString(out.string()), format};
      });
  for (auto _ : state) {
    state.PauseTiming();
    const TScene scene = SquaresWithHatches(s, count);
    std::filesystem::remove(out);
    state.ResumeTiming();
    {
      TSilence silence;
      s.Project().DoCmd_ExportVectors(scene.srcId, scene.cmpId);
      silence.Report(state);
    }
    state.PauseTiming();
    if (!std::filesystem::exists(out)) state.SkipWithError("no file written");
    state.ResumeTiming();
  }
  TVectorExportDialog::Install(previous);
}

// The rectified window opened from the project after the project was
// saved, closed and opened again, until it is painted.
void BM_LongOpenWindow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TSession& s = *session;
  for (auto _ : state) {
    state.PauseTiming();
    TScene scene = SquaresWithHatches(s, count);
    const std::uint32_t srcId = scene.srcId, cmpId = scene.cmpId;
    SaveCloseAndReopen(s, scene);
    s.Settle();
    state.ResumeTiming();
    TSilence silence;
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(srcId, cmpId));
    s.Settle();
    if (form) form->PaintBox()->viewport()->repaint();
    silence.Report(state);
    state.PauseTiming();
    if (!form || form->Drawing()->GetEntityCount() != static_cast<unsigned>(count))
      state.SkipWithError("the window did not open with the drawing");
    state.ResumeTiming();
  }
}

// Save as of the project (work 0) and its open again (work 1), the
// library's save and read giving no sign until they end.
void BM_LongSaveAsAndOpen(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool open = state.range(1) != 0;
  TSession& s = *session;
  // The name the harness's Save as dialog answers.
  const std::filesystem::path file = s.WorkFolder() / "facciata.vwk";
  for (auto _ : state) {
    state.PauseTiming();
    TScene scene = SquaresWithHatches(s, count);
    if (open) {
      if (!s.Project().DoCmd_SaveAs()) state.SkipWithError("not saved");
      scene.image.reset();
      scene.src.reset();
      s.Project().DoCmd_Close();
      s.Settle();
    }
    state.ResumeTiming();
    {
      TSilence silence;
      const bool done = open ? s.Project().DoCmd_Open(QString::fromStdString(file.string()), -1)
                             : s.Project().DoCmd_SaveAs();
      silence.Report(state);
      if (!done) state.SkipWithError(open ? "not opened" : "not saved");
    }
  }
}

// The steps that answer at once on a small drawing: a zoom step (keypad
// +, keypad * and a wheel notch in), the press that starts a selection
// window, Unselect all of everything, and the base point typed into the
// MOVE tool with everything selected.
enum TQuickStep : int {
  kKeypadPlus,
  kKeypadStar,
  kWheelIn,
  kWindowPress,
  kUnselectAll,
  kTypedPoint
};

void QuickStep(TSession& s, TQuickStep step) {
  switch (step) {
    case kKeypadPlus:
      s.Key(Qt::Key_Plus, Qt::KeypadModifier);
      break;
    case kKeypadStar:
      s.Key(Qt::Key_Asterisk, Qt::KeypadModifier);
      break;
    case kWheelIn:
      s.Wheel(120, {kRectW / 2.0, kRectH / 2.0});
      break;
    case kWindowPress:
      s.Press({-10, -2 * kRectH});
      break;
    case kUnselectAll:
      s.Command(rctcmd::kEditUnselectAll);
      break;
    case kTypedPoint:
      s.Type("320,180");
      break;
  }
}

// Notes when the view of the window is first painted after its start.
class TFirstPaint : public QObject {
 public:
  explicit TFirstPaint(QWidget* view) : view_(view), start_(Clock::now()) {
    view_->installEventFilter(this);
  }
  ~TFirstPaint() override { view_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && ms_ < 0)
      ms_ = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    return false;
  }
  double Ms() const { return ms_; }

 private:
  using Clock = std::chrono::steady_clock;
  QWidget* view_;
  Clock::time_point start_;
  double ms_ = -1;
};

// Beside the time and the silence, first_paint_ms: how long the view took
// to show the step. Zoom steps with held 0 record the display list before
// they show (as a small drawing's do), with held 1 after.
void BM_LongQuickStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto step = static_cast<TQuickStep>(state.range(1));
  const bool held = state.range(2) != 0;
  TSession& s = *session;
  const std::size_t minGroups = THeldZoom::SetMinGroups(held ? 1 : SIZE_MAX);
  std::unique_ptr<TFirstPaint> paint;
  TimeOnFreshDrawing(
      state, count,
      [&](TRectifiedImageForm* form) {
        if (step == kUnselectAll || step == kTypedPoint) s.Command(kSelectAll);
        if (step == kTypedPoint) form->ActivateTool(u"_dragmove", 0);
        s.Settle();
        paint = std::make_unique<TFirstPaint>(form->PaintBox()->viewport());
      },
      [&] { QuickStep(s, step); },
      [&](TRectifiedImageForm* form) -> const char* {
        state.counters["first_paint_ms"] = paint->Ms();
        paint.reset();
        if (step == kWindowPress) s.Release({-10, -2 * kRectH});
        if (step == kUnselectAll && SelectedCount(form) != 0) return "something stayed selected";
        return nullptr;
      });
  THeldZoom::SetMinGroups(minGroups);
}

BENCHMARK(BM_LongQuickStep)
    ->ArgNames({"objects", "step", "held"})
    ->ArgsProduct({{100'000, 1'048'576}, {kKeypadPlus, kKeypadStar, kWheelIn}, {0, 1}})
    ->ArgsProduct({{100'000, 1'048'576}, {kWindowPress, kUnselectAll, kTypedPoint}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LongSelectAll)
    ->ArgNames({"objects"})
    ->Args({100'000})
    ->Args({1'048'576})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWindowSelection)
    ->ArgNames({"objects", "from_right"})
    ->ArgsProduct({{100'000, 1'048'576}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPick)
    ->ArgNames({"objects"})
    ->Args({100'000})
    ->Args({1'048'576})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCopyOrMoveTool)
    ->ArgNames({"objects", "copy"})
    ->ArgsProduct({{100'000, 1'048'576}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// On 100,000 objects the bar comes too late for a Cancel: Select all ends
// before it is due, MOVE shows it once it records.
BENCHMARK(BM_LongCancelled)
    ->ArgNames({"objects", "work"})
    ->Args({1'048'576, 0})
    ->Args({1'048'576, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPaste)
    ->ArgNames({"objects"})
    ->Args({100'000})
    ->Args({1'048'576})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongDxfExport)
    ->ArgNames({"objects", "format"})
    ->ArgsProduct({{100'000, 1'048'576}, {K9R5::kFormatDxf2000, K9R5::kFormatDxfR12}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongSaveAsAndOpen)
    ->ArgNames({"objects", "open"})
    ->ArgsProduct({{100'000, 1'048'576}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongOpenWindow)
    ->ArgNames({"objects"})
    ->Args({100'000})
    ->Args({1'048'576})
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
  // --replay_in_runs=0|1: Undo and Redo replay their records in runs or
  // one at a time; left out, as the program does.
  const std::string_view runsFlag = "--replay_in_runs=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, runsFlag.size()) == runsFlag)
      IRctfdImg_UndoRedo_Handler::SetReplayInRuns(arg.substr(runsFlag.size()) != "0");
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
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
