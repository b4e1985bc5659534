/*
 * Turns the records of a rectified image into drawing entities. One template creates an entity,
 * lets a callback set its geometry, and then stores the object's id and colour. A second template
 * walks a model list by count and index and hands over each record it can read. The load switches
 * the drawing's change notification off, copies the layers, and runs the points and both kinds of
 * measure through the two templates. The vectors follow in a loop of their own, the one place
 * where progress is reported and a cancel is noticed, and the image information comes last.
 */
#include "velumo/rctfdimg/rctfd_entities.h"

#include "dravio/model/drawing.h"
#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/model/layers.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using Dravio::ICADDrawing;
using Dravio::ICADEntity;

// NewEntity hands over one reference, which either goes to the caller through `out` or is released
// here. A non-zero code from NewEntity is passed on as it is, while a zero code without an entity
// becomes 2. On failure `*out` is null.
template <class Write>
unsigned NewObjectEntity(ICADDrawing* drawing, const TEntityAppID& pair, std::uint32_t id,
                         std::uint32_t rgb, ICADEntity** out, Write write) {
  if (out) *out = nullptr;
  if (!drawing) return 10;
  ICADEntity* e = nullptr;
  const int rc = drawing->NewEntity(pair.Type, pair.AppId, &e, 0);
  if (rc != 0 || !e) {
    if (e) e->Release();
    return rc != 0 ? unsigned(rc) : 2u;
  }
  // Geometry, id and colour are written through the cast pointer, but the reference to hand on or
  // release is the one held in `e`.
  ICADEntity* real = e->CastToRealEntity();
  write(real);
  // The id travels as a pointer-sized number, not as an address: a reader must cast it back and
  // never dereference it.
  real->SetAppData(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)), 0);
  const Pixara::GfxColor color{0, rgb};
  real->SetColor(&color);
  if (out)
    *out = e;
  else
    e->Release();
  return 0;
}

// A list that cannot be counted yields no calls of `make`. A record that cannot be read is skipped
// and the walk goes on with the next index.
template <class Rec, class Count, class Get, class Make>
void ForEachItem(VelumoLib::IVelumoRectifiedImage* image, Count count, Get get, Make make) {
  std::uint32_t n = 0;
  if ((image->*count)(&n) != 0) return;
  for (std::uint32_t i = 0; i < n; ++i) {
    Rec rec{};
    rec.Size = sizeof rec;
    if ((image->*get)(i, &rec) == 0) make(rec);
  }
}

// Nothing may react to the entities while the drawing is filled.
class TNotifyOff {
 public:
  // The callback and its user pointer are saved as a pair before being cleared, and must go back
  // as a pair. `drawing` must not be null, as it is used at once.
  explicit TNotifyOff(ICADDrawing* drawing) : drawing_(drawing) {
    drawing_->GetEntityChangeNotifyProc(&proc_, &user_);
    drawing_->SetEntityChangeNotifyProc(nullptr, nullptr);
  }
  // Being a destructor, this puts the callback back on each way out of the load, the cancelled one
  // included.
  ~TNotifyOff() { drawing_->SetEntityChangeNotifyProc(proc_, user_); }
  TNotifyOff(const TNotifyOff&) = delete;
  TNotifyOff& operator=(const TNotifyOff&) = delete;

 private:
  ICADDrawing* drawing_;
  Dravio::CADEntityChangeNotifyProc proc_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace

// `out` and `drawing` are checked here as well as in NewObjectEntity, because an unplaced point
// returns before that call and the caller must still find `*out` null.
unsigned NewRctfdGCPointEntity(ICADDrawing* drawing, const VelumoLib::VelumoRctfdGCPoint& point,
                               ICADEntity** out) {
  if (out) *out = nullptr;
  if (!drawing) return 10;
  if (point.Flags & kRctfdGCPointNotPlaced) return 1;
  return NewObjectEntity(drawing, kRctfdGCPointEntity, point.ID, kRctfdRed, out,
                         [&](ICADEntity* e) {
                           e->SetPoint(0, &point.ImagePt);
                           e->SetZ(point.Z);
                         });
}

// `computed` picks the pair and the colour together: (2, 5002) in blue when true, (2, 5001) in red
// when false.
unsigned NewMeasureEntity(ICADDrawing* drawing, const VelumoLib::VelumoRctfdMeasure& m,
                          bool computed, ICADEntity** out) {
  return NewObjectEntity(drawing, computed ? kComputedMeasureEntity : kKnownMeasureEntity, m.ID,
                         computed ? kRctfdBlue : kRctfdRed, out, [&](ICADEntity* e) {
                           e->SetPoint(0, &m.P1);
                           e->SetPoint(1, &m.P2);
                         });
}

bool LoadRectifiedDrawingEntities(ICADDrawing* drawing, VelumoLib::IVelumoRectifiedImage* image,
                                  TLongWorkProgress* progress) {
  if (!drawing || !image) return true;
  // This has to come after the null check, since the constructor calls into the drawing.
  const TNotifyOff quiet(drawing);
  VelumoLib::IVelumoVectors* raw = nullptr;
  auto vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(
      image->GetVectors(&raw) == 0 ? raw : nullptr);
  if (vectors) {
    VelumoLib::IVelumoLayers* rawLayers = nullptr;
    auto layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(
        vectors->GetLayers(&rawLayers) == 0 ? rawLayers : nullptr);
    auto drawingLayers = Fondix::StdRef<Dravio::ICADLayers>::Adopt(drawing->GetLayers());
    if (drawingLayers) CopyLayersToDrawing(layers.get(), drawingLayers.get(), true);
  }
  // The count stays 0 without a vector set, and that is what keeps the vector loop below from
  // using a null `vectors`.
  std::uint32_t count = 0;
  if (!vectors || vectors->GetCount(&count) != 0) count = 0;
  // Every entity made below carries its object's id.
  if (auto* imp = dynamic_cast<Dravio::ICADDrawingImp*>(drawing)) imp->ReserveAppData(count);
  using Img = VelumoLib::IVelumoRectifiedImage;
  ForEachItem<VelumoLib::VelumoRctfdGCPoint>(
      image, &Img::GetGCPointCount, &Img::GetGCPoint,
      [drawing](const auto& p) { NewRctfdGCPointEntity(drawing, p, nullptr); });
  ForEachItem<VelumoLib::VelumoRctfdKnownMeasure>(
      image, &Img::GetKnownMeasureCount, &Img::GetKnownMeasure,
      [drawing](const auto& m) { NewMeasureEntity(drawing, m, false, nullptr); });
  ForEachItem<VelumoLib::VelumoRctfdComputedMeasure>(
      image, &Img::GetComputedMeasureCount, &Img::GetComputedMeasure,
      [drawing](const auto& m) { NewMeasureEntity(drawing, m, true, nullptr); });
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::IVelumoVector* v = nullptr;
    if (vectors->GetVectorByIndex(i, &v) != 0 || !v) continue;
    CreateCADEntityFromVector(drawing, v, nullptr);
    v->Release();
    if (progress) {
      progress->Step();
      // The vector has been released by now, so leaving here leaks nothing. The entities made so
      // far stay in the drawing and the image information is not filled in.
      if (progress->Cancelled()) return false;
    }
  }
  FillImgInfosEntity(drawing, image);
  return true;
}

}  // namespace velumo
