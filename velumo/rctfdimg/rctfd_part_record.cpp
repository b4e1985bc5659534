#include "velumo/rctfdimg/rctfd_part_record.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/display_list_painter.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/imagewin/velumo_drawing_renderer.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {
namespace {

// Entities a range holds at least, and ranges per thread: a thread done
// early takes another.
constexpr unsigned kMinRangeEntities = 2048;
constexpr unsigned kRangesPerThread = 4;

// A part for the window's list keeps its entities as that list does and
// hands them over at the join, so that each entity is taken by the thread
// that reads it; for another list the list takes them at the join.
class TPartList final : public Vistra::IDisplayListImp {
 public:
  TPartList(Trattex::IHatchRegistry* hatches, bool windowList, std::size_t groups)
      : IDisplayListImp(hatches), keeps_(windowList) {
    BeginPart(windowList, groups);
  }
  ~TPartList() override { ClearAll(); }

 protected:
  std::uint32_t AddRefGroupRef(Vistra::TVistraOpInfo* info) override {
    if (Dravio::ICADEntity* e = keeps_ ? GroupEntity(info) : nullptr) e->AddRef();
    return 0;
  }
  std::uint32_t ReleaseGroupRef(Vistra::TVistraOpInfo* info) override {
    if (Dravio::ICADEntity* e = keeps_ ? GroupEntity(info) : nullptr) e->Release();
    return 0;
  }

 private:
  bool keeps_;
};

// One range's recording: its parts in order, and the entities between
// them left to the calling thread (GuiEntities[i] after Parts[i]).
struct TRangeWork {
  TRangeWork(const TFixedView& view, Trattex::IHatchRegistry* hatches, bool windowList)
      : View(view), Hatches(hatches), WindowList(windowList) {}
  void StartPart(std::size_t groups) {
    Parts.push_back(std::make_unique<TPartList>(Hatches, WindowList, groups));
    View.SetList(Parts.back().get());
  }

  TFixedView View;
  Trattex::IHatchRegistry* Hatches;
  bool WindowList;
  std::vector<std::unique_ptr<Vistra::IDisplayListImp>> Parts;
  std::vector<Dravio::ICADEntity*> GuiEntities;
  unsigned Unmade = 0;
};

// The program's renderer, leaving the entities drawn with the GUI thread's
// fonts to that thread: the range goes on in a new part after each.
class TPartRenderer final : public IVelumoCADDrawingRendererImp {
 public:
  TPartRenderer(Trattex::IHatchRegistry* hatches, TRangeWork& work)
      : IVelumoCADDrawingRendererImp(hatches), work_(work) {}

  int RenderOneEntity(Dravio::ICADEntity* entity, Dravio::CADEntityDataHdr* record) override {
    if (record && !(record->Flags & Dravio::CADEF_HIDDEN) && DrawsOnGuiThread(*record)) {
      work_.GuiEntities.push_back(entity);
      work_.StartPart(0);
      return 0;
    }
    return IVelumoCADDrawingRendererImp::RenderOneEntity(entity, record);
  }

 private:
  TRangeWork& work_;
};

Fondix::StdRef<IRctfdImgDrawTargetImp> PartTarget(ISrcImgView& view, IRctfdImgDrawTargetImp& like) {
  auto target = Fondix::StdRef<IRctfdImgDrawTargetImp>::Adopt(new IRctfdImgDrawTargetImp(&view));
  target->CopySettingsFrom(like);
  return target;
}

}  // namespace

bool RecordInParts(const TPartRecordRequest& rq, Vistra::IDisplayListImp& list) {
  if (!rq.Drawing || !rq.Target || !rq.View) return false;
  const unsigned end = std::min(rq.End, rq.Drawing->GetEntityCount());
  if (end <= rq.First) return false;
  const unsigned count = end - rq.First;
  if (!rq.Always && count < kPartRecordMinEntities) return false;
  Dravio::ICADDrawingRenderer* raw = nullptr;
  rq.Drawing->GetDrawingRenderer(&raw);
  const auto shared = Fondix::StdRef<Dravio::ICADDrawingRenderer>::Adopt(raw);
  auto* program = dynamic_cast<IVelumoCADDrawingRendererImp*>(shared.get());
  if (!program) return false;
  // A custom kind's drawing is not known to be safe on other threads.
  Dravio::CADCustomEntityRenderCB custom = nullptr;
  program->GetCustomEntityRenderCB(&custom, nullptr);
  if (custom) return false;
  // The georeference makes its matrices at its first use: here, so that
  // the workers only read them.
  if (Pixara::IGfxRotoTrans* rt = rq.View->ViewRotoTrans()) {
    Kartex::T_POINT2D p{0, 0}, q{};
    rt->MapSpaceToDrawing(&p, &q);
  }
  const unsigned threads = std::max(1u, rq.Threads ? rq.Threads : VelumoLib::PassThreadCount());
  const unsigned most = threads * kRangesPerThread;
  const unsigned ranges =
      rq.Always ? std::min(count, most) : std::clamp(count / kMinRangeEntities, 1u, most);
  // What the targets read of the window's view, taken here.
  const TFixedView prototype(*rq.View, nullptr);
  try {
    std::vector<TRangeWork> work;
    work.reserve(ranges);
    const bool windowList = dynamic_cast<IVelumoDisplayList*>(&list) != nullptr;
    for (unsigned r = 0; r < ranges; ++r) work.emplace_back(prototype, list.Hatches(), windowList);
    auto body = [&](std::uint32_t r) {
      TRangeWork& w = work[r];
      const auto from = unsigned(rq.First + std::uint64_t(count) * r / ranges);
      const auto to = unsigned(rq.First + std::uint64_t(count) * (r + 1) / ranges);
      w.StartPart(to - from);
      const auto target = PartTarget(w.View, *rq.Target);
      const auto renderer =
          Fondix::StdRef<TPartRenderer>::Adopt(new TPartRenderer(program->Hatches(), w));
      rq.Drawing->DisplayRangeTo(from, to, target.get(), renderer.get(), rq.Added, &w.Unmade);
    };
    VelumoLib::RunTilesRethrowing(ranges, body);
    for (const TRangeWork& w : work)
      if (w.Unmade != 0) return false;
    // The entities left to this thread, each in a part of its own, in place.
    std::vector<std::unique_ptr<Vistra::IDisplayListImp>> here;
    std::vector<Vistra::IDisplayListImp*> order;
    for (TRangeWork& w : work) {
      for (std::size_t i = 0; i < w.Parts.size(); ++i) {
        order.push_back(w.Parts[i].get());
        if (i >= w.GuiEntities.size()) continue;
        here.push_back(std::make_unique<TPartList>(list.Hatches(), windowList, 1));
        TFixedView view(prototype);
        view.SetList(here.back().get());
        const auto target = PartTarget(view, *rq.Target);
        rq.Drawing->DisplayEntityTo(w.GuiEntities[i], target.get());
        order.push_back(here.back().get());
      }
    }
    return list.AppendParts(order, &VelumoLib::RunTiles) == 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace velumo
