// The vectors tab of a window whose drawing holds many vectors: the model
// takes the row count, the view lays the rows out and paints the cells it
// shows. Nothing may be done per row held.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <memory>

#include "dravio/model/drawing_imp.h"
#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/shell/data_tab_models.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace velumo;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_data_tabs";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// A photograph with `count` line vectors and the drawing made from it.
struct TabScene {
  explicit TabScene(int count) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    info.Width = 6000;
    info.Height = 4000;
    std::uint32_t id = 0;
    project->AddSourceImage(&info, &id);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    project->GetSourceImageByID(id, &raw);
    image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::IVelumoVectors* set = nullptr;
    image->GetVectors(&set);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(set);
    const VelumoLib::VelumoVectorKind line{VelumoLib::VVK_LINE, 0};
    for (int i = 0; i < count; ++i) {
      VelumoLib::IVelumoVector* v = nullptr;
      vectors->NewVector(&line, &v, nullptr, nullptr);
      const double x = (i * 37) % 6000, y = (i * 53) % 4000;
      const VelumoLib::VelumoVectorVertex a{44, {x, y}, {x, y}, 0},
          b{44, {x + 40, y + 25}, {x, y}, 0};
      v->AddVtx(&a, nullptr);
      v->AddVtx(&b, nullptr);
      v->Release();
    }
    LoadDrawingEntities(drawing.get(), image.get());
    record->SrcImage = image.get();
    record->Vectors = vectors.get();
    record->Drawing = drawing.get();
  }
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project =
      Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  std::unique_ptr<ObjPropsRecord> record = std::make_unique<ObjPropsRecord>();
};

// The tab as the main window shows it, 640 x 400.
struct TabView {
  explicit TabView(TabScene& scene)
      : model([&scene](ObjPropsRecord& r) {
          r = *scene.record;
          return true;
        }) {
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(18);
    view.resize(640, 400);
    view.setModel(&model);
  }
  TVectorsTabModel model;
  QTableView view;
  QImage canvas{640, 400, QImage::Format_RGB32};
};

// The tab filled from nothing: rows counted, laid out and painted once.
void BM_FillVectorsTab(benchmark::State& state) {
  App();
  TabScene scene(int(state.range(0)));
  TabView tab(scene);
  for (auto _ : state) {
    tab.model.SetRows(0);
    tab.model.Sync();
    tab.view.render(&tab.canvas);
  }
  state.counters["rows"] = tab.model.rowCount();
}
BENCHMARK(BM_FillVectorsTab)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One repaint after an edit: the visible cells read again.
void BM_RepaintVectorsTab(benchmark::State& state) {
  App();
  TabScene scene(int(state.range(0)));
  TabView tab(scene);
  tab.model.Sync();
  tab.view.scrollToBottom();
  for (auto _ : state) {
    tab.model.Sync();
    tab.view.render(&tab.canvas);
  }
}
BENCHMARK(BM_RepaintVectorsTab)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
