// The rectified window's drawing at full view: 100,000 entities (lines,
// polylines, circles and texts) of a 10000 x 7000 image fitted into a
// 1600 x 1000 view, recorded through the window's draw target and renderer
// and replayed into the window's buffer. A frame is a replay; a zoom is a
// new recording and a replay. Beside it a survey's walk of two thirds texts
// ("Finestra"), drawn plain and all selected. cpu_ms is the CPU time of all
// threads a frame takes; VELUMO_BENCH_PICTURE=<file.png> saves the
// full-view frames.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <random>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_text.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_part_record.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace {

using namespace velumo;
using Kartex::T_POINT2D;

constexpr int kEntities = 100'000;
constexpr double kWorldW = 10000, kWorldH = 7000;
constexpr int kViewW = 1600, kViewH = 1000;

// CPU time of all the process's threads: what a frame costs the machine.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

class ListView : public ISrcImgView {
 public:
  explicit ListView(IVelumoDisplayList* list) : list_(list) {
    zoomer->SetWorldSize(kWorldW, kWorldH);
    zoomer->SetScale(0, std::min(kViewW / kWorldW, kViewH / kWorldH));
  }
  Pixara::IGfxZoomer* ViewZoomer() const override { return zoomer.get(); }
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  Vistra::IDisplayList* ViewDisplayList() const override { return &list_->Recorder(); }
  QPainter* ViewCanvas() const override { return nullptr; }
  QImage* XorOverlay() override { return nullptr; }
  void RepaintRect(const QRect&) override {}
  void SetFeedbackShape(const FeedbackShape*) override {}
  void InvalidateSurface() override {}
  Dravio::ICADDrawing* ViewDrawing() const override { return nullptr; }
  void Use(IVelumoDisplayList* list) { list_ = list; }

  Fondix::StdRef<Pixara::IGfxZoomer> zoomer =
      Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());

 private:
  IVelumoDisplayList* list_;
};

// Lines, polylines, circles and texts; or two thirds texts.
enum class Mix { Lines, Texts };

struct Scene {
  explicit Scene(Mix mix) {
    App();
    InstallRectifiedDrawingExtensions(drawing.get());
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> px(0, kWorldW), py(0, kWorldH), step(-60, 60);
    Dravio::GfxDrawTargetText2PFontSettings font{};
    font.Size = Dravio::kText2PFontSettingsSize;
    std::copy_n(u"Arial", 5, font.Face);
    font.Size1 = 60;
    font.SetUnit(1);
    for (int i = 0; i < kEntities; ++i) {
      const int kind = i % 20;  // 14 lines, 3 polylines, 2 circles, 1 text
      const unsigned type = mix == Mix::Texts ? (i % 6 == 0   ? Dravio::CAD_ENTITY_LINE
                                                 : i % 6 == 1 ? Dravio::CAD_ENTITY_POLYLINE
                                                              : Dravio::CAD_ENTITY_TEXT)
                            : kind < 14       ? Dravio::CAD_ENTITY_LINE
                            : kind < 17       ? Dravio::CAD_ENTITY_POLYLINE
                            : kind < 19       ? Dravio::CAD_ENTITY_CIRCLE
                                              : Dravio::CAD_ENTITY_TEXT;
      Dravio::ICADEntity* raw = nullptr;
      drawing->NewEntity(type, 5000, &raw, 0);
      const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
      if (mix == Mix::Texts) {
        // In colours, to be seen on the white buffer.
        Pixara::GfxColor colour{};
        Pixara::GfxColor::SetRGB(&colour, i % 3 == 0   ? 0x0000C0u
                                          : i % 3 == 1 ? 0x008000u
                                                       : 0x202020u);
        e->SetColor(&colour);
      }
      T_POINT2D p{px(rng), py(rng)};
      if (type == Dravio::CAD_ENTITY_POLYLINE) {
        for (unsigned k = 0; k < 5; ++k) {
          e->InsertPoint(k, &p);
          p = {p.x + step(rng), p.y + step(rng)};
        }
        continue;
      }
      T_POINT2D q{p.x + step(rng), p.y + step(rng)};
      // Texts of a survey run along a few directions: most level, some
      // upright, a few along a slanted wall.
      if (type == Dravio::CAD_ENTITY_TEXT) {
        const int dir = (i / 20) % 10;
        q = dir < 7   ? T_POINT2D{p.x + 100, p.y}
            : dir < 9 ? T_POINT2D{p.x, p.y + 100}
                      : T_POINT2D{p.x + 87, p.y + 50};
      }
      e->SetPoint(0, &p);
      e->SetPoint(1, &q);
      if (auto* text = dynamic_cast<Dravio::ICADEntityText*>(e.get())) {
        text->SetText(mix == Mix::Texts ? u"Finestra" : u"Quota 12.50");
        text->SetFontSettings(&font);
      }
    }
    list->PrepareBuffer(kViewW, kViewH);
  }
  // One entity after another, or in parts on all cores as the window does.
  void Record(bool inParts = false) {
    list->Recorder().Clear();
    list->Recorder().BeginBulk();
    TPartRecordRequest rq;
    rq.Drawing = drawing.get();
    rq.Target = &target;
    rq.View = &view;
    rq.End = drawing->GetEntityCount();
    if (!inParts || !RecordInParts(rq, list->Recorder())) drawing->DisplayTo(&target);
    list->Recorder().EndBulk(inParts ? Vistra::TaskRunner(&VelumoLib::RunTiles) : nullptr);
  }
  void Frame() {
    list->PrepareBuffer(kViewW, kViewH);
    DisplayRedrawParms p;
    p.Offset = {-double(kImageContentMargin), -double(kImageContentMargin)};
    p.ClipXMax = kViewW;
    p.ClipYMax = kViewH;
    view.zoomer->GetScale(&p.Scale);
    list->Redraw(&p);
  }

  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  Fondix::StdRef<IVelumoDisplayList> list = Fondix::StdRef<IVelumoDisplayList>::Adopt(
      new IVelumoDisplayList(nullptr, TVelumoDisplayListParms{}));
  ListView view{list.get()};
  IRctfdImgDrawTargetImp target{&view};
};

Scene* MakeScene(Mix mix, bool selected) {
  auto* s = new Scene(mix);
  s->target.SetOption(0, 1);
  s->target.SetResolutionY(300);
  if (selected) s->drawing->SelectAll(nullptr, nullptr);
  s->Record();
  return s;
}

Scene& TheScene() {
  static Scene* scene = MakeScene(Mix::Lines, false);
  return *scene;
}

Scene& TextScene(bool selected) {
  static Scene* plain = MakeScene(Mix::Texts, false);
  static Scene* chosen = MakeScene(Mix::Texts, true);
  return selected ? *chosen : *plain;
}

void BM_RedrawFullView100k(benchmark::State& state) {
  Scene& s = TheScene();
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) s.Frame();
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / double(state.iterations());
  // The frame for a person to look at.
  if (const char* picture = std::getenv("VELUMO_BENCH_PICTURE"))
    s.list->Buffer().Image().copy(0, 0, kViewW, kViewH).save(QString::fromLocal8Bit(picture));
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RedrawFullView100k)->Unit(benchmark::kMillisecond);

void BM_RecordAndRedrawFullView100k(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.Record();
    s.Frame();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RecordAndRedrawFullView100k)->Unit(benchmark::kMillisecond);

void BM_RecordFullView100k(benchmark::State& state) {
  Scene& s = state.range(0) ? TextScene(false) : TheScene();
  for (auto _ : state) s.Record(state.range(1) != 0);
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RecordFullView100k)
    ->ArgNames({"texts", "parts"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A recording into a new list, as a window's first: its arrays and its
// index grow step by step, or have room reserved first as a full redraw
// of the window does.
void BM_RecordIntoNewList100k(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = Fondix::StdRef<IVelumoDisplayList>::Adopt(
        new IVelumoDisplayList(nullptr, TVelumoDisplayListParms{}));
    s.view.Use(fresh.get());
    state.ResumeTiming();
    if (state.range(0)) fresh->Recorder().Reserve(s.drawing->GetEntityCount());
    s.drawing->DisplayTo(&s.target);
    state.PauseTiming();
    s.view.Use(s.list.get());
    fresh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RecordIntoNewList100k)
    ->ArgName("reserved")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_RedrawTexts100k(benchmark::State& state) {
  Scene& s = TextScene(state.range(0) != 0);
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) s.Frame();
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / double(state.iterations());
  // Beside the full view's picture: <file>.texts0.png, <file>.texts1.png.
  if (const char* picture = std::getenv("VELUMO_BENCH_PICTURE"))
    s.list->Buffer()
        .Image()
        .copy(0, 0, kViewW, kViewH)
        .save(QString::fromLocal8Bit(picture) + QString(".texts%1.png").arg(state.range(0)));
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RedrawTexts100k)->ArgName("selected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
