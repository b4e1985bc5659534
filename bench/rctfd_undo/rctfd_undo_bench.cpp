// The rectified window's undo on a real project, drawing and undo stack:
// 10,000 commits (lines, polylines, control points, known measures, each
// one step with its entity) followed by 10,000 undos; and a step holding a
// vector too large for memory, which the stack keeps in its payload file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace velumo;
using VelumoLib::IVelumoVector;

// The switch on i % 8 below splits these into 1,250 control points, 1,250 known measures, 3,750
// polylines and 3,750 lines. Above 16,000 commits the measures would pass the image's limit of
// 2,000.
constexpr int kCommits = 10000;

// Holds plain pointers and owns nothing, so the scene must clear it from the handler before its
// references go. The display callbacks are empty, which leaves only model, drawing and stack work
// in the timing.
class TBenchWindow final : public IRctfdImgUndoTarget {
 public:
  TBenchWindow(std::int32_t key, VelumoLib::IVelumoRectifiedImage* image,
               VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing)
      : key_(key), image_(image), vectors_(vectors), drawing_(drawing) {}
  std::int32_t DocKey() const override { return key_; }
  VelumoLib::IVelumoRectifiedImage* RectifiedImage() const override { return image_; }
  VelumoLib::IVelumoVectors* Vectors() const override { return vectors_; }
  VelumoLib::IVelumoLayers* Layers() const override { return nullptr; }
  Dravio::ICADDrawing* Drawing() const override { return drawing_; }
  void UpdateEntityDisplay(Dravio::ICADEntity*, std::uint32_t) override {}
  void RefreshAfterReplay() override {}
  void ReloadFromModel() override {}

 private:
  std::int32_t key_;
  VelumoLib::IVelumoRectifiedImage* image_;
  VelumoLib::IVelumoVectors* vectors_;
  Dravio::ICADDrawing* drawing_;
};

// A project with one rectified image, its drawing and the undo stack with
// the rectified handler bound to it.
struct TBenchScene {
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project =
      Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> src;
  Fondix::StdRef<VelumoLib::IVelumoRectifiedImage> image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  IRctfdImg_UndoRedo_Handler* handler = nullptr;
  std::int32_t key = 0;

  // The undo root comes first because its factory makes the handler fetched on the next line. The
  // target is bound last, since it needs the key and the pointers obtained in between.
  TBenchScene() {
    CreateUndoRoot({nullptr, MakeRctfdImgUndoHandler});
    handler = RctfdImgUndo();
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    info.Width = 4000;
    info.Height = 3000;
    std::uint32_t srcId = 0, cmpId = 0;
    project->AddSourceImage(&info, &srcId);
    VelumoLib::IVelumoSrcImage* s = nullptr;
    project->GetSourceImageByID(srcId, &s);
    src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(s);
    src->AddComputedImage(VelumoLib::kCompKindRect, &info, &cmpId);
    VelumoLib::IVelumoCmpImage* c = nullptr;
    src->GetComputedImageByID(cmpId, &c);
    // The cast only changes the interface; the reference got through c is the one adopted here, so
    // c is not released separately.
    image = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>::Adopt(
        dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(c));
    VelumoLib::IVelumoVectors* v = nullptr;
    image->GetVectors(&v);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(v);
    // Runs before any commit, while nothing has been added to the image; the check for zero
    // entities after the undos relies on an empty start.
    LoadRectifiedDrawingEntities(drawing.get(), image.get());
    key = RctfdDocKey(cmpId);
    handler->SetTarget(
        std::make_unique<TBenchWindow>(key, image.get(), vectors.get(), drawing.get()));
  }
  // Members are destroyed after this body, so the target with its plain pointers to them is
  // dropped and the undo roots released while project, image and drawing still exist.
  ~TBenchScene() {
    handler->SetTarget(nullptr);
    ReleaseUndoRoots();
  }

  std::uint32_t EntityIndex(Dravio::ICADEntity* e) const {
    unsigned at = 0;
    drawing->GetEntityIndex(e, &at);
    return at;
  }

  // Makes one undo step: the vector is filled, its entity created, and only then is the pair
  // recorded by list index and drawing index. Both lookups need the vector and the entity in place
  // already.
  void CommitVector(std::uint32_t kind, int vertices, double x, double y) {
    const VelumoLib::VelumoVectorKind k{kind, 0};
    IVelumoVector* raw = nullptr;
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    vectors->NewVector(&k, &raw, nullptr, &runtime);
    const auto v = Fondix::StdRef<IVelumoVector>::Adopt(raw);
    for (int i = 0; i < vertices; ++i) {
      // Both points of a vertex are the same. x rises by 1 and the offset of y repeats 0, 1, 2, so
      // the polyline zigzags: from (30, 0) it runs on to (31, 1), (32, 2), (33, 0).
      const VelumoLib::VelumoVectorVertex p{sizeof p, {x + i, y + i % 3}, {x + i, y + i % 3}, 0};
      v->AddVtx(&p, nullptr);
    }
    Dravio::ICADEntity* e = nullptr;
    CreateCADEntityFromVector(drawing.get(), v.get(), &e);
    std::uint32_t index = 0;
    vectors->IndexByRuntimeID(runtime, &index);
    handler->StoreVectorAdded(index, v.get(), EntityIndex(e));
    e->Release();
  }

  void CommitGCPoint(double x, double y) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    p.ID = 0xFFFFFFFFu;
    p.Code[0] = u'P';
    p.ImagePt = {x, y};
    std::uint32_t index = 0;
    image->AddGCPoint(&p, &index);
    Dravio::ICADEntity* e = nullptr;
    NewRctfdGCPointEntity(drawing.get(), p, &e);
    handler->StoreGCPAdded(index, &p, EntityIndex(e));
    e->Release();
  }

  void CommitKnownMeasure(double x, double y) {
    VelumoLib::VelumoRctfdKnownMeasure m{};
    m.Size = sizeof m;
    m.ID = 0xFFFFFFFFu;
    m.Code[0] = u'K';
    m.P1 = {x, y};
    m.P2 = {x + 10, y};
    m.Length = 1;
    std::uint32_t index = 0;
    image->AddKnownMeasure(&m, &index);
    Dravio::ICADEntity* e = nullptr;
    NewMeasureEntity(drawing.get(), m, false, &e);
    handler->StoreKMeasureAdded(index, &m, EntityIndex(e));
    e->Release();
  }
};

void BM_TenThousandCommitsThenTenThousandUndos(benchmark::State& state) {
  std::uint64_t spilled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<TBenchScene>();
    state.ResumeTiming();
    for (int i = 0; i < kCommits; ++i) {
      // Spreads the commits over a grid of 100 columns, 30 apart, and 100 rows, 25 apart. Step
      // 1234 lands at (1020, 300) and is a polyline; the farthest start, (2970, 2475), stays
      // inside the image.
      const double x = (i % 100) * 30.0, y = (i / 100) * 25.0;
      switch (i % 8) {
        case 0:
          scene->CommitGCPoint(x, y);  // the image holds 16,000 at most
          break;
        case 1:
          scene->CommitKnownMeasure(x, y);  // and 2,000 known measures
          break;
        case 2:
        case 3:
        case 4:
          scene->CommitVector(VelumoLib::VVK_POLYLINE, 8, x, y);
          break;
        default:
          scene->CommitVector(VelumoLib::VVK_LINE, 2, x, y);
          break;
      }
    }
    for (int i = 0; i < kCommits; ++i) {
      AppUndoStack->Undo(scene->key);
      scene->handler->UndoNotify(0, 1);
    }
    state.PauseTiming();
    // Read before the scene goes, because its destructor releases the undo roots. Each iteration
    // overwrites the value, so the counter shows the last one.
    spilled = AppUndoStack->SpilledBytes();
    // Each commit creates one entity, so a remaining one means an undo did not take its entity
    // back and the time would not measure the full work.
    if (scene->drawing->GetEntityCount() != 0) state.SkipWithError("entities left after undo");
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["spilled_bytes"] = double(spilled);
}
BENCHMARK(BM_TenThousandCommitsThenTenThousandUndos)->Unit(benchmark::kMillisecond);

// One vector of 100,000 vertices: its record goes to the stack's payload
// file, not the heap.
void BM_LargeVectorRecordGoesToThePayloadFile(benchmark::State& state) {
  std::uint64_t spilled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<TBenchScene>();
    state.ResumeTiming();
    // The timed part covers adding all 100,000 vertices and making the entity as well as storing
    // the record and undoing it.
    scene->CommitVector(VelumoLib::VVK_POLYLINE, 100000, 0, 0);
    // Taken while the step is still on the stack, before the undo, unlike in the benchmark above.
    spilled = AppUndoStack->SpilledBytes();
    AppUndoStack->Undo(scene->key);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["spilled_bytes"] = double(spilled);
}
BENCHMARK(BM_LargeVectorRecordGoesToThePayloadFile)->Unit(benchmark::kMillisecond);

}  // namespace
