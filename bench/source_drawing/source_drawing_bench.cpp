// A source window's drawing at scale: building it from a model of many
// vectors, plumb lines and control points, and recording it through the
// source draw target into a display list.
#include <benchmark/benchmark.h>

#include "dravio/model/drawing_imp.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/source_draw_target.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/source_view.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace velumo;

// A project with one 6000 x 4000 photograph holding `vectors` lines, 2000
// plumb lines and 16000 control points.
struct Model {
  // The project and image members are initialised before this body runs, although they are
  // declared below it, so the project can be used at once.
  explicit Model(int vectors) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    info.Width = 6000;
    info.Height = 4000;
    std::uint32_t id = 0;
    project->AddSourceImage(&info, &id);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    project->GetSourceImageByID(id, &raw);
    // Adopt takes over the reference the getter handed out, so raw needs no Release of its own,
    // unlike the vector set below.
    image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::IVelumoVectors* set = nullptr;
    image->GetVectors(&set);
    const VelumoLib::VelumoVectorKind line{VelumoLib::VVK_LINE, 0};
    for (int i = 0; i < vectors; ++i) {
      VelumoLib::IVelumoVector* v = nullptr;
      set->NewVector(&line, &v, nullptr, nullptr);
      // Spreads the starts over the photograph without random numbers: i = 200 gives 7400 % 6000 =
      // 1400 and 10600 % 4000 = 2600. The pair repeats every 12000 vectors, so larger counts stack
      // lines on the same places.
      const double x = (i * 37) % 6000, y = (i * 53) % 4000;
      const VelumoLib::VelumoVectorVertex a{44, {x, y}, {x, y}, 0},
          b{44, {x + 40, y + 25}, {x, y}, 0};
      v->AddVtx(&a, nullptr);
      v->AddVtx(&b, nullptr);
      v->Release();
    }
    set->Release();
    for (int i = 0; i < 2000; ++i) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      c.ID = VelumoLib::kNoID;
      // Upright lines three pixels apart; the last, i = 1999, stands at x = 5997, still inside the
      // width of 6000.
      c.P1 = {double(i * 3), 10};
      c.P2 = {double(i * 3), 3900};
      image->AddCadente(&c, nullptr);
    }
    for (int i = 0; i < 16000; ++i) {
      VelumoLib::VelumoSrcGCPoint p{};
      p.Size = sizeof p;
      p.ID = VelumoLib::kNoID;
      // The points run along diagonals and repeat after 12000, so the last 4000 lie exactly on the
      // first 4000.
      p.Position = {double(i % 6000), double(i % 4000)};
      image->AddGCPoint(&p, nullptr);
    }
  }
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project =
      Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
  // Declared after the project, so it is released before it.
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image;
};

// Offers the draw target a zoomer and a display list, with scrolling fixed at zero; the painter,
// overlay and drawing are null and the repaint calls do nothing.
class ListView : public ISrcImgView {
 public:
  ListView() {
    // The same size as the photograph in Model; change both together.
    zoomer->SetWorldSize(6000, 4000);
    zoomer->SetScale(0, 0.25);
  }
  Pixara::IGfxZoomer* ViewZoomer() const override { return zoomer.get(); }
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  Vistra::IDisplayList* ViewDisplayList() const override { return list.get(); }
  QPainter* ViewCanvas() const override { return nullptr; }
  QImage* XorOverlay() override { return nullptr; }
  void RepaintRect(const QRect&) override {}
  void SetFeedbackShape(const FeedbackShape*) override {}
  void InvalidateSurface() override {}
  Dravio::ICADDrawing* ViewDrawing() const override { return nullptr; }

  Fondix::StdRef<Pixara::IGfxZoomer> zoomer =
      Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
  Fondix::StdRef<Vistra::IDisplayListImp> list =
      Fondix::StdRef<Vistra::IDisplayListImp>::Adopt(new Vistra::IDisplayListImp(nullptr));
};

void BM_LoadDrawingEntities(benchmark::State& state) {
  Model model(int(state.range(0)));
  for (auto _ : state) {
    // Made anew in each pass so that entities do not pile up; creating and releasing it is
    // therefore part of the measured time.
    auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
    LoadDrawingEntities(drawing.get(), model.image.get());
    benchmark::DoNotOptimize(drawing->GetEntityCount());
  }
  // 18000 is the 2000 plumb lines plus the 16000 control points of Model, so 10000 vectors count
  // as 28000 items a pass. It must follow any change to those loops.
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 18000));
}
BENCHMARK(BM_LoadDrawingEntities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RecordThroughDrawTarget(benchmark::State& state) {
  Model model(int(state.range(0)));
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  LoadDrawingEntities(drawing.get(), model.image.get());
  ListView view;
  ISrcImgDrawTargetImp target(&view);
  target.SetOption(0, 1);
  for (auto _ : state) {
    // Without this each pass would append to the recording before it, and the list would grow with
    // the number of iterations. The clearing is timed too.
    view.list->Clear();
    drawing->DisplayTo(&target);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 18000));
}
BENCHMARK(BM_RecordThroughDrawTarget)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
