#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/object_list_replay.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_georef.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {

using Rewinda::TUndoIStream;
using Rewinda::TUndoOStream;
using Rewinda::UndoRedoMark;
using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoLayerSettings;
using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::VelumoRctfdGCPoint;
using VelumoLib::VelumoRctfdKnownMeasure;

namespace {

using StackRef = Fondix::StdRef<Rewinda::IUndoStack>;

// The window a rectified-image form is, as the handler sees it.
class TFormTarget final : public IRctfdImgUndoTarget {
 public:
  explicit TFormTarget(TRectifiedImageForm* form) : form_(form) {}
  std::int32_t DocKey() const override { return form_->DocKey(); }
  IVelumoRectifiedImage* RectifiedImage() const override { return form_->RectifiedImage(); }
  VelumoLib::IVelumoVectors* Vectors() const override { return form_->Vectors(); }
  VelumoLib::IVelumoLayers* Layers() const override { return form_->Layers(); }
  Dravio::ICADDrawing* Drawing() const override { return form_->Drawing(); }
  // The display list follows the replay entity by entity; a new entity on
  // a hidden record stays unshown, as when the drawing is shown whole.
  void UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode) override {
    if (!entity || !form_->ImageDisplayList() || form_->ReplayShowsWhole()) return;
    Dravio::CADEntityDataHdr* record = nullptr;
    if (mode == kEntityDisplayNew &&
        (entity->GetEntityData(&record) != 0 || !record || (record->Flags & Dravio::CADEF_HIDDEN)))
      return;
    form_->UpdateEntityDisplay(entity, mode);
    reordered_ = reordered_ || mode != kEntityDisplayDeleted;
  }
  // Groups recorded anew go last: the drawing's order is given back once.
  void RefreshAfterReplay() override {
    ForgetChangedBoundaries();
    if (form_->ReplayShowsWhole()) {
      reordered_ = false;
      return form_->RefreshAfterEdit();
    }
    if (std::exchange(reordered_, false)) form_->OrderDisplayAsDrawing();
    form_->RefreshAfterReplay();
  }
  // The bar for new objects shows the table's current layer: the one it
  // showed may be gone.
  void LayersReplayed() override { form_->ShowCurrentLayer(false); }
  void ReloadFromModel() override {
    reordered_ = false;
    ForgetChangedBoundaries();
    form_->ReloadDrawing(true);
    form_->RefreshAfterEdit();
  }
  Imarex::IRasterImage* Raster() const override { return form_->Image(); }
  void ReplaceRaster(Imarex::IRasterImage* image) override {
    form_->MarkRasterModified();
    form_->SetImage(image);
  }
  void RasterPixelsChanged() override {
    form_->MarkRasterModified();
    form_->RasterPixelsChanged();
  }

 private:
  // The replay gave hatches their recorded paths: its changes to their
  // boundaries move none of them.
  void ForgetChangedBoundaries() {
    if (TRctfdEditing* editing = form_->Editing()) editing->ForgetChangedBoundaries();
  }
  TRectifiedImageForm* form_;
  bool reordered_ = false;
};

// The output of one record; remembers whether every write went through.
class TOut {
 public:
  explicit TOut(TUndoOStream& out) : out_(out) {}
  void U32(std::uint32_t v) { Check(out_.WriteUInt32(v)); }
  void F64(double v) { Check(out_.WriteDouble(v)); }
  void Bytes(const void* data, std::size_t n) { Check(out_.WriteBytes(data, n)); }
  template <class Rec>
  void Record(const Rec* rec) {
    const Rec zero{};
    Bytes(rec ? rec : &zero, sizeof(Rec));
  }
  // u32 length counting itself, then the vector as it saves itself.
  void VectorBlock(IVelumoVector* v) {
    std::uint64_t at = 0, end = 0;
    Check(out_.GetPosition(&at));
    U32(0);
    if (!v || v->SaveToBasicStream(&out_, 0) != 0) ok_ = false;
    Check(out_.GetPosition(&end));
    if (!ok_ || end - at > 0xFFFFFFFFu) {
      ok_ = false;
      return;
    }
    Check(out_.SetPosition(at));
    U32(std::uint32_t(end - at));
    Check(out_.SetPosition(end));
    double z = 0;
    v->GetZ(&z);
    F64(z);
    Boundaries(HatchBoundaryIDs(v));
  }
  void VectorBlock(const TRctfdVectorState& state) {
    if (!state.Valid() || state.bytes.size() > 0xFFFFFFFBu) {
      ok_ = false;
      return;
    }
    U32(std::uint32_t(state.bytes.size() + 4));
    Bytes(state.bytes.data(), state.bytes.size());
    F64(state.z);
    Boundaries(state.boundaries);
  }
  // The count, then the ids.
  void Boundaries(const std::vector<VelumoLib::VelumoVectorUniqueID>& ids) {
    U32(std::uint32_t(ids.size()));
    for (VelumoLib::VelumoVectorUniqueID id : ids) U32(id);
  }
  void VectorHead(const VelumoLib::VelumoVectorKind& kind, VelumoLib::VelumoVectorUniqueID id) {
    U32(kind.Kind);
    U32(kind.SubType);
    Bytes(&id, sizeof id);
  }
  void VectorHead(IVelumoVector* v) {
    VelumoLib::VelumoVectorKind kind{};
    VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
    if (!v || v->GetKind(&kind) != 0 || v->GetUniqueID(&id) != 0) ok_ = false;
    VectorHead(kind, id);
  }
  bool Ok() const { return ok_; }

 private:
  void Check(int rc) { ok_ = ok_ && rc == 0; }
  TUndoOStream& out_;
  bool ok_ = true;
};

}  // namespace

std::vector<VelumoLib::VelumoVectorUniqueID> HatchBoundaryIDs(IVelumoVector* vector) {
  std::vector<VelumoLib::VelumoVectorUniqueID> ids;
  auto* hatch = AsVectorHatch(vector);
  VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
  // The list may be longer or shorter than the paths: read it to its end.
  while (hatch && hatch->GetPathVectorID(std::uint32_t(ids.size()), &id) == 0) ids.push_back(id);
  return ids;
}

TRctfdVectorState TRctfdVectorState::Of(IVelumoVector* vector) {
  TRctfdVectorState state;
  if (!vector || vector->GetKind(&state.kind) != 0 || vector->GetUniqueID(&state.uniqueId) != 0)
    return state;
  vector->GetZ(&state.z);
  state.boundaries = HatchBoundaryIDs(vector);
  auto stream = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  if (!stream || vector->SaveToBasicStream(stream.get(), 0) != 0) return state;
  state.bytes = stream->DetachData();
  return state;
}

bool TRctfdVectorState::PutInto(IVelumoVector* vector) const {
  auto stream = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!vector || !Valid() || !stream || stream->AttachMemory(bytes.data(), bytes.size()) != 0)
    return false;
  const bool ok = vector->LoadFromBasicStream(stream.get(), 1) == 0;
  stream->DetachMemory();
  // As a replay loads a saved block: the Z, and a hatch's boundaries.
  if (ok && vector->CheckFlag(VelumoLib::VVF_OWNZ) != 0) vector->SetZ(z);
  if (auto* hatch = ok ? AsVectorHatch(vector) : nullptr)
    return hatch->SetPathVectorIDs(boundaries.data(), std::uint32_t(boundaries.size())) == 0;
  return ok;
}

// ---- binding and steps ----

IRctfdImg_UndoRedo_Handler::IRctfdImg_UndoRedo_Handler() : TImageUndoHandler(-1) {}
IRctfdImg_UndoRedo_Handler::~IRctfdImg_UndoRedo_Handler() = default;

void IRctfdImg_UndoRedo_Handler::SetForm(TRectifiedImageForm* form) {
  form_ = form;
  SetTarget(form ? std::make_unique<TFormTarget>(form) : nullptr);
  boundForm_ = form;
}

void IRctfdImg_UndoRedo_Handler::SetTarget(std::unique_ptr<IRctfdImgUndoTarget> target) {
  boundForm_ = nullptr;
  target_ = target.get();
  layersReplayed_ = false;
  Bind(std::move(target));
}

bool IRctfdImg_UndoRedo_Handler::HasUndo() const {
  const StackRef stack =
      StackRef::Adopt(const_cast<IRctfdImg_UndoRedo_Handler*>(this)->GetUndoStack());
  return stack &&
         stack->CheckAnyUndoRecordPresent(UndoRedoMark{
             docKey_, const_cast<IRctfdImg_UndoRedo_Handler*>(this), kRctfdUndoRasterBlock}) == 0;
}

bool IRctfdImg_UndoRedo_Handler::HasRedo() const {
  const StackRef stack =
      StackRef::Adopt(const_cast<IRctfdImg_UndoRedo_Handler*>(this)->GetUndoStack());
  return stack &&
         stack->CheckAnyRedoRecordPresent(UndoRedoMark{
             docKey_, const_cast<IRctfdImg_UndoRedo_Handler*>(this), kRctfdUndoRasterBlock}) == 0;
}

int IRctfdImg_UndoRedo_Handler::EndUndo() {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  return stack ? static_cast<int>(stack->EndStoringPrimaryUndo()) : 0;
}

// ---- writers ----

// One record: a sub-record of the open step, or a step of its own. A
// record whose payload did not go through whole is dropped.
template <class F>
int IRctfdImg_UndoRedo_Handler::Write(std::int32_t kind, F&& payload) {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  if (!stack) return kNotStored;
  const UndoRedoMark mark{docKey_, this, kind};
  const bool sub = stack->IsPrimaryUndoOpen() != 0;
  if ((sub ? stack->BeginStoringSubUndo(mark) : stack->BeginStoringPrimaryUndo(mark, 0)) != 0)
    return kNotStored;
  TUndoOStream* out = stack->GetUndoOStream();
  bool ok = out != nullptr;
  if (ok) {
    TOut o(*out);
    payload(o);
    ok = o.Ok();
  }
  if (!ok) {
    stack->AbortStoring();
    return kNotStored;
  }
  if (sub)
    stack->EndStoringSubUndo();
  else
    stack->EndStoringPrimaryUndo();
  return 0;
}

int IRctfdImg_UndoRedo_Handler::StoreLayerAdded(std::uint32_t index,
                                                const VelumoLayerSettings* layer) {
  return Write(kRctfdUndoLayerAdded, [&](TOut& o) {
    o.U32(index);
    o.Record(layer);
  });
}
int IRctfdImg_UndoRedo_Handler::StoreLayerDeleted(std::uint32_t index,
                                                  const VelumoLayerSettings* layer) {
  return Write(kRctfdUndoLayerDeleted, [&](TOut& o) {
    o.U32(index);
    o.Record(layer);
  });
}
int IRctfdImg_UndoRedo_Handler::StoreLayerModified(std::uint32_t index,
                                                   const VelumoLayerSettings* before,
                                                   const VelumoLayerSettings* after) {
  return Write(kRctfdUndoLayerModified, [&](TOut& o) {
    o.U32(index);
    o.Record(before);
    o.Record(after);
  });
}

namespace {

template <class Rec>
auto ObjectPayload(std::uint32_t index, std::uint32_t entityIndex, const Rec* first,
                   const Rec* second = nullptr, bool pair = false) {
  return [=](TOut& o) {
    o.U32(index);
    o.U32(entityIndex);
    o.Record(first);
    if (pair) o.Record(second);
  };
}

}  // namespace

int IRctfdImg_UndoRedo_Handler::StoreGCPAdded(std::uint32_t index, const VelumoRctfdGCPoint* p,
                                              std::uint32_t entityIndex) {
  return Write(kRctfdUndoGCPAdded, ObjectPayload(index, entityIndex, p));
}
int IRctfdImg_UndoRedo_Handler::StoreGCPDeleted(std::uint32_t index, const VelumoRctfdGCPoint* p,
                                                std::uint32_t entityIndex) {
  return Write(kRctfdUndoGCPDeleted, ObjectPayload(index, entityIndex, p));
}
int IRctfdImg_UndoRedo_Handler::StoreGCPModified(std::uint32_t index,
                                                 const VelumoRctfdGCPoint* before,
                                                 const VelumoRctfdGCPoint* after,
                                                 std::uint32_t entityIndex) {
  return Write(kRctfdUndoGCPModified, ObjectPayload(index, entityIndex, before, after, true));
}
int IRctfdImg_UndoRedo_Handler::StoreKMeasureAdded(std::uint32_t index,
                                                   const VelumoRctfdKnownMeasure* m,
                                                   std::uint32_t entityIndex) {
  return Write(kRctfdUndoKMeasureAdded, ObjectPayload(index, entityIndex, m));
}
int IRctfdImg_UndoRedo_Handler::StoreKMeasureDeleted(std::uint32_t index,
                                                     const VelumoRctfdKnownMeasure* m,
                                                     std::uint32_t entityIndex) {
  return Write(kRctfdUndoKMeasureDeleted, ObjectPayload(index, entityIndex, m));
}
int IRctfdImg_UndoRedo_Handler::StoreKMeasureModified(std::uint32_t index,
                                                      const VelumoRctfdKnownMeasure* before,
                                                      const VelumoRctfdKnownMeasure* after,
                                                      std::uint32_t entityIndex) {
  return Write(kRctfdUndoKMeasureModified, ObjectPayload(index, entityIndex, before, after, true));
}
int IRctfdImg_UndoRedo_Handler::StoreCMeasureAdded(std::uint32_t index,
                                                   const VelumoRctfdComputedMeasure* m,
                                                   std::uint32_t entityIndex) {
  return Write(kRctfdUndoCMeasureAdded, ObjectPayload(index, entityIndex, m));
}
int IRctfdImg_UndoRedo_Handler::StoreCMeasureDeleted(std::uint32_t index,
                                                     const VelumoRctfdComputedMeasure* m,
                                                     std::uint32_t entityIndex) {
  return Write(kRctfdUndoCMeasureDeleted, ObjectPayload(index, entityIndex, m));
}
int IRctfdImg_UndoRedo_Handler::StoreCMeasureModified(std::uint32_t index,
                                                      const VelumoRctfdComputedMeasure* before,
                                                      const VelumoRctfdComputedMeasure* after,
                                                      std::uint32_t entityIndex) {
  return Write(kRctfdUndoCMeasureModified, ObjectPayload(index, entityIndex, before, after, true));
}

namespace {

// Records a worker writes at a time, and batches handed to the stack
// together.
constexpr std::size_t kRecordTile = 1024, kTilesPerBatch = 32;
// Fewer records than this are not worth a worker of their own.
constexpr std::size_t kSmallestTile = 32;

void VectorAddedPayload(TOut& o, const IRctfdImg_UndoRedo_Handler::TAddedVector& a) {
  o.U32(a.index);
  o.U32(a.entityIndex);
  o.VectorHead(a.vector);
  o.VectorBlock(a.vector);
}

void VectorDeletedPayload(TOut& o, std::uint32_t index, IVelumoVector* v,
                          std::uint32_t entityIndex) {
  VectorAddedPayload(o, {v, index, entityIndex});
}

// The head (kind and unique id of the vector as it is now) lets the replay
// find the vector by its identity.
template <class Before>
void VectorModifiedPayload(TOut& o, std::uint32_t index, const Before& before, IVelumoVector* after,
                           std::uint32_t entityIndex) {
  o.U32(index);
  o.U32(entityIndex);
  o.VectorHead(after);
  o.VectorBlock(before);
  o.VectorBlock(after);
}

// One worker's records, folded one after the other.
struct TFoldedTile {
  struct TEntry {
    std::size_t size = 0, rawSize = 0;
    bool ok = false;
  };
  std::vector<std::uint8_t> bytes;
  std::vector<TEntry> entries;
};

}  // namespace

int IRctfdImg_UndoRedo_Handler::StoreVectorAdded(std::uint32_t index, IVelumoVector* v,
                                                 std::uint32_t entityIndex) {
  return Write(kRctfdUndoVectorAdded, [&](TOut& o) {
    VectorAddedPayload(o, TAddedVector{v, index, entityIndex});
  });
}

template <class K, class P>
void IRctfdImg_UndoRedo_Handler::WriteFolded(std::size_t count, std::size_t tileSize, K&& kindOf,
                                             P&& payload,
                                             const std::function<void(std::size_t)>& done) {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  if (!stack) return;
  std::vector<TFoldedTile> tiles(kTilesPerBatch);
  for (std::size_t first = 0; first < count; first += tileSize * kTilesPerBatch) {
    const std::size_t end = std::min(count, first + tileSize * kTilesPerBatch);
    const auto tileCount = std::uint32_t((end - first + tileSize - 1) / tileSize);
    auto write = [&](std::uint32_t tile) {
      TFoldedTile& t = tiles[tile];
      t.bytes.clear();
      t.entries.clear();
      const auto out = Fondix::StdRef<TUndoOStream>::Adopt(new TUndoOStream());
      const std::size_t from = first + tile * tileSize, to = std::min(end, from + tileSize);
      for (std::size_t i = from; i < to; ++i) {
        out->Begin();
        TOut o(*out);
        payload(i, o);
        TFoldedTile::TEntry& e = t.entries.emplace_back();
        e.ok = o.Ok();
        e.rawSize = out->Written().size();
        if (e.ok) e.size = Rewinda::FoldRecordAppend(out->Written(), t.bytes);
        out->Drop();
      }
      // The step keeps these bytes: no spare room.
      if (t.bytes.capacity() - t.bytes.size() > t.bytes.size() / 8) t.bytes.shrink_to_fit();
    };
    VelumoLib::RunTilesRethrowing(tileCount, write);
    std::vector<Rewinda::FoldedSubUndo> kept;
    for (std::uint32_t tile = 0; tile < tileCount; ++tile) {
      std::size_t i = first + tile * tileSize;
      kept.clear();
      for (const TFoldedTile::TEntry& e : tiles[tile].entries) {
        if (e.ok) kept.push_back({UndoRedoMark{docKey_, this, kindOf(i)}, e.size, e.rawSize});
        ++i;
      }
      stack->AdoptFoldedSubUndos(kept, std::move(tiles[tile].bytes));
      tiles[tile].bytes = {};
    }
    if (done) done(end - first);
  }
}

void IRctfdImg_UndoRedo_Handler::StoreVectorsAdded(std::span<const TAddedVector> added,
                                                   const std::function<void(std::size_t)>& done) {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  // Without an open step each record is a step of its own.
  if (!stack || stack->IsPrimaryUndoOpen() == 0) {
    for (const TAddedVector& a : added) StoreVectorAdded(a.index, a.vector, a.entityIndex);
    if (done) done(added.size());
    return;
  }
  WriteFolded(
      added.size(), kRecordTile, [](std::size_t) { return kRctfdUndoVectorAdded; },
      [&](std::size_t i, TOut& o) { VectorAddedPayload(o, added[i]); }, done);
}

void IRctfdImg_UndoRedo_Handler::StoreVectorRecords(std::span<const TVectorRecord> records) {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  if (!stack || stack->IsPrimaryUndoOpen() == 0) {
    for (const TVectorRecord& r : records)
      if (r.before)
        StoreVectorModified(r.index, *r.before, r.vector, r.entityIndex);
      else
        StoreVectorDeleted(r.index, r.vector, r.entityIndex);
    return;
  }
  // Small runs too are shared out among the workers.
  const std::size_t tile =
      std::clamp<std::size_t>(records.size() / (2 * std::size_t(VelumoLib::PassThreadCount())) + 1,
                              kSmallestTile, kRecordTile);
  WriteFolded(
      records.size(), tile,
      [&](std::size_t i) {
        return records[i].before ? kRctfdUndoVectorModified : kRctfdUndoVectorDeleted;
      },
      [&](std::size_t i, TOut& o) {
        const TVectorRecord& r = records[i];
        if (r.before)
          VectorModifiedPayload(o, r.index, *r.before, r.vector, r.entityIndex);
        else
          VectorDeletedPayload(o, r.index, r.vector, r.entityIndex);
      },
      {});
}

int IRctfdImg_UndoRedo_Handler::StoreVectorDeleted(std::uint32_t index, IVelumoVector* v,
                                                   std::uint32_t entityIndex) {
  return Write(kRctfdUndoVectorDeleted,
               [&](TOut& o) { VectorDeletedPayload(o, index, v, entityIndex); });
}
int IRctfdImg_UndoRedo_Handler::StoreVectorModified(std::uint32_t index, IVelumoVector* before,
                                                    IVelumoVector* after,
                                                    std::uint32_t entityIndex) {
  return Write(kRctfdUndoVectorModified,
               [&](TOut& o) { VectorModifiedPayload(o, index, before, after, entityIndex); });
}
int IRctfdImg_UndoRedo_Handler::StoreVectorModified(std::uint32_t index,
                                                    const TRctfdVectorState& before,
                                                    IVelumoVector* after,
                                                    std::uint32_t entityIndex) {
  return Write(kRctfdUndoVectorModified,
               [&](TOut& o) { VectorModifiedPayload(o, index, before, after, entityIndex); });
}

// ---- replay ----

namespace {

// One list of the rectified image's own objects.
template <class Rec>
struct TRctfdList;

template <>
struct TRctfdList<VelumoRctfdGCPoint> {
  static constexpr auto Count = &IVelumoRectifiedImage::GetGCPointCount;
  static constexpr auto Add = &IVelumoRectifiedImage::AddGCPoint;
  static constexpr auto Set = &IVelumoRectifiedImage::SetGCPoint;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteGCPoint;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfGCPointById;
  static constexpr auto Move = &IVelumoRectifiedImage::MoveGCPToIndex;
  static constexpr TEntityAppID Pair = kRctfdGCPointEntity;
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoRctfdGCPoint& r,
                            Dravio::ICADEntity** e) {
    return NewRctfdGCPointEntity(d, r, e);
  }
  static void Update(Dravio::ICADEntity* e, const VelumoRctfdGCPoint& r) {
    Dravio::ICADEntity* real = e->CastToRealEntity();
    real->SetPoint(0, &r.ImagePt);
    real->SetZ(r.Z);
    real->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(r.ID)), 0);
  }
  // A point not placed on the image has no entity.
  static bool Shown(const VelumoRctfdGCPoint& r) { return !(r.Flags & kRctfdGCPointNotPlaced); }
};

template <class Rec, bool Computed>
struct TMeasureList {
  static constexpr TEntityAppID Pair = Computed ? kComputedMeasureEntity : kKnownMeasureEntity;
  static unsigned NewEntity(Dravio::ICADDrawing* d, const Rec& r, Dravio::ICADEntity** e) {
    return NewMeasureEntity(d, r, Computed, e);
  }
  static void Update(Dravio::ICADEntity* e, const Rec& r) {
    Dravio::ICADEntity* real = e->CastToRealEntity();
    real->SetPoint(0, &r.P1);
    real->SetPoint(1, &r.P2);
    real->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(r.ID)), 0);
    const Pixara::GfxColor color{0, Computed ? kRctfdBlue : kRctfdRed};
    real->SetColor(&color);
  }
  static bool Shown(const Rec&) { return true; }
};

template <>
struct TRctfdList<VelumoRctfdKnownMeasure> : TMeasureList<VelumoRctfdKnownMeasure, false> {
  static constexpr auto Count = &IVelumoRectifiedImage::GetKnownMeasureCount;
  static constexpr auto Add = &IVelumoRectifiedImage::AddKnownMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetKnownMeasure;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteKnownMeasure;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfKnownMeasureById;
  static constexpr auto Move = &IVelumoRectifiedImage::MoveKnownMeasureToIndex;
};

template <>
struct TRctfdList<VelumoRctfdComputedMeasure> : TMeasureList<VelumoRctfdComputedMeasure, true> {
  static constexpr auto Count = &IVelumoRectifiedImage::GetComputedMeasureCount;
  static constexpr auto Add = &IVelumoRectifiedImage::AddComputedMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetComputedMeasure;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteComputedMeasure;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfComputedMeasureById;
  static constexpr auto Move = &IVelumoRectifiedImage::MoveComputedMeasureToIndex;
};

// No code of a user's: it never outlives the loading of a block.
constexpr const char16_t* kCodeUntilLoaded = u"\u0001";

// The code a vector's saved record starts with: kind, subtype and unique
// id come before it.
constexpr std::uint64_t kCodeInRecord = 8 + sizeof(VelumoLib::VelumoVectorUniqueID);

// A vector block: where its record starts and how long the record is.
struct TBlock {
  std::uint64_t at = 0;
  std::uint32_t bytes = 0;
  double z = 0;
  std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
};

bool ReadBlock(TUndoIStream& in, TBlock* block) {
  std::uint32_t length = 0, count = 0;
  if (in.ReadUInt32(length) != 0 || length < 4 || length - 4 > in.Remaining()) return false;
  block->bytes = length - 4;
  in.GetPosition(&block->at);
  if (in.Skip(block->bytes) != 0 || in.ReadDouble(block->z) != 0 || in.ReadUInt32(count) != 0 ||
      count > in.Remaining() / 4)
    return false;
  block->boundaries.resize(count);
  for (VelumoLib::VelumoVectorUniqueID& id : block->boundaries)
    if (in.ReadUInt32(id) != 0) return false;
  return true;
}

// The code the block's record brings, when it has one of a code's width;
// else the stand-in.
const char16_t* BlockCode(TUndoIStream& in, const TBlock& block,
                          char16_t (&code)[VelumoLib::kVectorCodeChars]) {
  std::uint64_t resume = 0;
  std::uint32_t length = 0;
  in.GetPosition(&resume);
  const bool read = block.bytes > kCodeInRecord && in.SetPosition(block.at + kCodeInRecord) == 0 &&
                    in.ReadWideString(nullptr, 0, length) == 0 && length < std::size(code) &&
                    in.ReadWideString(code, std::size(code), length) == 0;
  in.SetPosition(resume);
  return read && code[0] ? code : kCodeUntilLoaded;
}

// Loads the block's record into the vector (kind, unique id and code too,
// unless left out).
bool LoadBlock(TUndoIStream& in, const TBlock& block, IVelumoVector* v, int takeIdentity = 1) {
  std::uint64_t resume = 0;
  in.GetPosition(&resume);
  in.SetPosition(block.at);
  const bool ok = v->LoadFromBasicStream(&in, takeIdentity) == 0;
  in.SetPosition(resume);
  // Without Z values of its own every vertex takes the vector's Z.
  if (ok && v->CheckFlag(VelumoLib::VVF_OWNZ) != 0) v->SetZ(block.z);
  if (auto* hatch = ok ? AsVectorHatch(v) : nullptr)
    return hatch->SetPathVectorIDs(block.boundaries.data(),
                                   std::uint32_t(block.boundaries.size())) == 0;
  return ok;
}

// The kind, unique id and code the block's record brings, which loading
// gives the vector.
bool ReadBlockIdentity(TUndoIStream& in, const TBlock& block, VelumoLib::VelumoVectorKind* kind,
                       VelumoLib::VelumoVectorUniqueID* id, std::u16string* code) {
  std::uint64_t resume = 0;
  in.GetPosition(&resume);
  const bool read = block.bytes > kCodeInRecord && in.SetPosition(block.at) == 0 &&
                    in.ReadUInt32(kind->Kind) == 0 && in.ReadUInt32(kind->SubType) == 0 &&
                    in.ReadBytes(id, sizeof *id) == 0 && in.ReadString(*code) == 0;
  in.SetPosition(resume);
  return read;
}

// A record of a vector to re-create, read and its vector made and loaded
// apart from the set; none made: the record is replayed alone.
struct TRecreated {
  std::uint32_t index = 0, entityIndex = 0;
  TVectorHead head;
  // The code the vector is made with, and the identity loading gives it.
  char16_t code[VelumoLib::kVectorCodeChars] = {};
  VelumoLib::VelumoVectorUniqueID loadedId = VelumoLib::kNoVectorUniqueID;
  std::u16string loadedCode;
  VelumoLib::TPreparedVector prepared;
  // The vector's entity made and filled apart; none: made when shown.
  Dravio::CADPreparedEntity entity;
};

}  // namespace

// One record's replay against the bound window. A window without a drawing
// has no entities to keep up.
class IRctfdImg_UndoRedo_Handler::TReplay
    : public TObjectListReplay<IVelumoRectifiedImage, TRctfdList> {
 public:
  TReplay(IRctfdImg_UndoRedo_Handler& handler, TUndoIStream& in)
      : TObjectListReplay(*handler.target_, handler.target_->RectifiedImage(), in,
                          handler.reloadPending_, TWithoutDrawing::kSkip),
        layers_(handler.target_->Layers()),
        form_(handler.boundForm_) {}

  void RecreateVector() {
    std::uint32_t index = 0, entityIndex = 0;
    TVectorHead head;
    TBlock block;
    if (!ReadVectorPlace(&index, &entityIndex, &head) || !ReadBlock(in_, &block)) return Miss();
    VelumoLib::VelumoVectorRuntimeID runtime = VelumoLib::kNoVectorRuntimeID;
    // The vector is made with the block's code, which loading sets again;
    // a stand-in spares the search for a free one when it has none.
    char16_t code[VelumoLib::kVectorCodeChars] = {};
    const VectorRef v = NewVector(head, BlockCode(in_, block, code), &runtime);
    if (!v) return Miss();
    try {
      if (!LoadBlock(in_, block, v.get())) {
        vectors_->DeleteVectorByRuntimeID(runtime);
        return Miss();
      }
      SpaceCoords(v.get());
      MoveToIndex(runtime, index);
      ShowVector(v.get(), entityIndex);
    } catch (...) {
      TakeBack(v.get(), runtime);
      throw;
    }
  }

  // The vector of a record read and loaded apart added, placed and shown
  // as RecreateVector leaves it. False, with nothing changed, when the set
  // does not take it.
  bool AddRecreated(VelumoLib::IVelumoVectorsImp& set, TRecreated& r) {
    std::uint32_t at = VelumoLib::kNoIndex;
    if (set.IndexByUniqueID(r.head.id, &at) == 0 && at != VelumoLib::kNoIndex) return false;
    IVelumoVector* raw = nullptr;
    VelumoLib::VelumoVectorRuntimeID runtime = VelumoLib::kNoVectorRuntimeID;
    if (set.AddPreparedVector(r.prepared, r.head.id, r.code, &raw, &runtime) != 0 || !raw)
      return false;
    const VectorRef v = VectorRef::Adopt(raw);
    try {
      // As a vector in the set takes them from its record. The entity shows
      // neither: the one filled before stays what it would be made now.
      v->SetUniqueID(r.loadedId);
      v->SetCode(r.loadedCode.c_str());
      MoveToIndex(runtime, r.index);
      if (!drawing_ || !r.entity) {
        ShowVector(v.get(), r.entityIndex);
        return true;
      }
      Dravio::ICADEntity* made = nullptr;
      const unsigned rc = InsertCADEntityFromVector(drawing_, v.get(), r.entity, &made);
      ShowNew(rc, made, r.entityIndex);
    } catch (...) {
      TakeBack(v.get(), runtime);
      throw;
    }
    return true;
  }

  void ModifyVector(bool undo) {
    std::uint32_t index = 0, entityIndex = 0;
    TVectorHead head;
    TBlock before, after;
    if (!ReadVectorPlace(&index, &entityIndex, &head) || !ReadBlock(in_, &before) ||
        !ReadBlock(in_, &after))
      return Miss();
    const VectorRef v = FindVector(head);
    if (!v) return Miss();
    // The entity is found before the vector changes: its link stays, its
    // kind may not.
    const EntityRef e = EntityRef::Adopt(FindVectorEntity(drawing_, v.get()));
    if (!LoadBlock(in_, undo ? before : after, v.get())) return Miss();
    SpaceCoords(v.get());
    if (!drawing_) return;
    if (!e) return Miss();
    if (UpdateCADEntityFromVector(drawing_, v.get(), e.get()) == 0) {
      target_.UpdateEntityDisplay(e.get(), 1);
      return;
    }
    // A figure opened or closed changes its entity's kind: a new entity
    // takes the old one's place.
    unsigned place = 0;
    drawing_->GetEntityIndex(e.get(), &place);
    target_.UpdateEntityDisplay(e.get(), 2);
    drawing_->DeleteThisEntity(e.get());
    ShowVector(v.get(), place);
  }

  // Layers change the project's table; the drawing follows by a rebuild,
  // since every entity's layer index may have moved.
  void RemoveLayer() {
    std::uint32_t index = 0;
    VelumoLayerSettings rec{};
    if (in_.ReadUInt32(index) != 0 || in_.ReadBytes(&rec, sizeof rec) != 0) return Miss();
    if (layers_) layers_->DeleteLayer(index);
    Miss();
  }

  void RestoreLayer() {
    std::uint32_t index = 0;
    VelumoLayerSettings rec{};
    if (in_.ReadUInt32(index) != 0 || in_.ReadBytes(&rec, sizeof rec) != 0) return Miss();
    rec.Size = sizeof rec;
    std::uint32_t at = 0;
    if (layers_ && layers_->AddLayer(&rec, &at) == 0 && at != index) {
      layers_->MoveLayerToIndex(at, index);
      if (vectors_) vectors_->RemapLayersAboveIndex(index, index + 1);
    }
    Miss();
  }

  void ApplyLayer(bool undo) {
    std::uint32_t index = 0;
    VelumoLayerSettings before{}, after{};
    if (in_.ReadUInt32(index) != 0 || in_.ReadBytes(&before, sizeof before) != 0 ||
        in_.ReadBytes(&after, sizeof after) != 0)
      return Miss();
    before.Size = after.Size = sizeof before;
    if (layers_) layers_->SetLayer(index, undo ? &before : &after);
    Miss();
  }

 private:
  // A vector re-created by a record that then threw goes again, with the
  // entity made for it: the record is not replayed half. The drawing is
  // rebuilt from the project once the step ends.
  void TakeBack(IVelumoVector* v, VelumoLib::VelumoVectorRuntimeID runtime) noexcept {
    Miss();
    try {
      if (drawing_)
        if (const EntityRef e = EntityRef::Adopt(FindVectorEntity(drawing_, v)))
          drawing_->DeleteThisEntity(e.get());
      vectors_->DeleteVectorByRuntimeID(runtime);
    } catch (...) {
      // The rebuild shows what the project holds.
    }
  }
  // The record keeps the space points of the georeference it was made
  // under: the window's georeference gives them again.
  void SpaceCoords(IVelumoVector* v) {
    if (form_) form_->RecalcVectorSpaceCoords(v);
  }
  VelumoLib::IVelumoLayers* layers_;
  TRectifiedImageForm* form_;
};

int IRctfdImg_UndoRedo_Handler::Replay(std::int32_t key, std::int32_t kind, bool undo,
                                       std::uint32_t* flag) {
  if (kind == kRctfdUndoRasterBlock) return ReplayRaster(key, undo, flag);
  // A record of another document than the bound window's is never applied
  // to this window's lists.
  if (!target_ || key != docKey_ || !target_->RectifiedImage()) return 2;
  if (kind < kRctfdUndoStep || kind > kRctfdUndoRasterBlock) return 2;
  TUndoIStream* in = ReplayStream();
  if (!in) return 2;
  // The window's refresh at the end of the step forgets every boundary
  // change: the replay notes none.
  const TRctfdEditing::TQuiet quiet(boundForm_ ? boundForm_->Editing() : nullptr);
  TReplay replay(*this, *in);
  // Added and deleted kinds are each other's reverse.
  auto addedOrDeleted = [&](std::int32_t added, auto remove, auto restore) {
    (undo == (kind == added)) ? remove() : restore();
  };
  switch (kind) {
    case kRctfdUndoStep:
      break;
    case kRctfdUndoLayerAdded:
    case kRctfdUndoLayerDeleted:
      layersReplayed_ = true;
      addedOrDeleted(
          kRctfdUndoLayerAdded, [&] { replay.RemoveLayer(); }, [&] { replay.RestoreLayer(); });
      break;
    case kRctfdUndoLayerModified:
      layersReplayed_ = true;
      replay.ApplyLayer(undo);
      break;
    case kRctfdUndoGCPAdded:
    case kRctfdUndoGCPDeleted:
      addedOrDeleted(
          kRctfdUndoGCPAdded, [&] { replay.Remove<VelumoRctfdGCPoint>(); },
          [&] { replay.Recreate<VelumoRctfdGCPoint>(); });
      break;
    case kRctfdUndoGCPModified:
      replay.Modify<VelumoRctfdGCPoint>(undo);
      break;
    case kRctfdUndoKMeasureAdded:
    case kRctfdUndoKMeasureDeleted:
      addedOrDeleted(
          kRctfdUndoKMeasureAdded, [&] { replay.Remove<VelumoRctfdKnownMeasure>(); },
          [&] { replay.Recreate<VelumoRctfdKnownMeasure>(); });
      break;
    case kRctfdUndoKMeasureModified:
      replay.Modify<VelumoRctfdKnownMeasure>(undo);
      break;
    case kRctfdUndoCMeasureAdded:
    case kRctfdUndoCMeasureDeleted:
      addedOrDeleted(
          kRctfdUndoCMeasureAdded, [&] { replay.Remove<VelumoRctfdComputedMeasure>(); },
          [&] { replay.Recreate<VelumoRctfdComputedMeasure>(); });
      break;
    case kRctfdUndoCMeasureModified:
      replay.Modify<VelumoRctfdComputedMeasure>(undo);
      break;
    case kRctfdUndoVectorAdded:
    case kRctfdUndoVectorDeleted:
      if (undo && kind == kRctfdUndoVectorAdded) NoteTakenBack(*in);
      addedOrDeleted(
          kRctfdUndoVectorAdded, [&] { replay.RemoveVector(); }, [&] { replay.RecreateVector(); });
      break;
    case kRctfdUndoVectorModified:
      replay.ModifyVector(undo);
      break;
    default:
      return 2;
  }
  return 0;
}

namespace {

// Shorter runs are replayed one record at a time.
constexpr std::size_t kSmallestRun = 16;
// Records read and loaded on all cores before they are added, and the
// most a worker takes at a time.
constexpr std::size_t kRunBatch = 16384, kRunTile = 256;
std::size_t runBatch = kRunBatch;

bool replayInRuns = true;
std::uint64_t replayedInRuns = 0;

}  // namespace

bool IRctfdImg_UndoRedo_Handler::SetReplayInRuns(bool on) {
  return std::exchange(replayInRuns, on);
}

std::uint64_t IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns() {
  return replayedInRuns;
}

std::size_t IRctfdImg_UndoRedo_Handler::SetReplayBatch(std::size_t records) {
  return std::exchange(runBatch, records == 0 ? kRunBatch : records);
}

bool IRctfdImg_UndoRedo_Handler::ReplayRun(std::int32_t key, bool undo,
                                           Rewinda::IUndoRecordRun& run) {
  if (!replayInRuns || run.Size() < kSmallestRun || !target_ || key != docKey_ ||
      !target_->RectifiedImage())
    return false;
  auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(target_->Vectors());
  if (!set) return false;
  // Records of vectors re-created: Undo of deletes, Redo of additions.
  const std::int32_t recreated = undo ? kRctfdUndoVectorDeleted : kRctfdUndoVectorAdded;
  std::size_t count = 0;
  for (std::size_t i = 0; i < run.Size(); ++i) count += run.Kind(i) == recreated;
  if (count < kSmallestRun) return false;
  refreshPending_ = true;
  const TRctfdEditing::TQuiet quiet(boundForm_ ? boundForm_->Editing() : nullptr);
  const auto stream = Fondix::StdRef<TUndoIStream>::Adopt(new TUndoIStream());
  TReplay replay(*this, *stream);
  // The georeference's first mapping sets what it keeps for the next ones:
  // made here, the workers' mappings only read.
  Pixara::IGfxRotoTrans* rotoTrans = boundForm_ ? boundForm_->RotoTrans() : nullptr;
  if (rotoTrans) {
    Kartex::T_POINT2D p{0, 0};
    rotoTrans->MapDrawingToSpace(&p, &p);
  }
  set->ReserveRecords(std::uint32_t(std::min<std::size_t>(count, 0xFFFFFFFFu)));
  std::uint32_t before = 0;
  set->GetCount(&before);
  // Records first .. end - 1 of the run, the vectors of those at `at`
  // re-created there; `made` vectors re-created before them.
  struct TBatch {
    std::vector<TRecreated> records;
    std::vector<std::size_t> at;
    std::size_t first = 0, end = 0, made = 0;
  };
  // One batch is played while the next is prepared.
  std::array<TBatch, 2> batches;
  for (TBatch& b : batches) {
    b.records.resize(std::min(count, runBatch));
    b.at.reserve(b.records.size());
  }
  // A batch ends before a record of another kind than the vectors': what
  // it changes is for the records after it to see.
  auto plan = [&](TBatch& b, std::size_t first, std::size_t made) {
    b.at.clear();
    b.first = b.end = first;
    b.made = made;
    for (; b.end < run.Size() && b.at.size() < b.records.size(); ++b.end) {
      const std::int32_t kind = run.Kind(b.end);
      if (kind == recreated)
        b.at.push_back(b.end);
      else if (kind != kRctfdUndoVectorAdded && kind != kRctfdUndoVectorDeleted &&
               kind != kRctfdUndoVectorModified)
        break;
    }
  };
  // Each record read, its vector made with the count the set will have when
  // it is added, loaded and given its space points, and its entity filled
  // from it. The set and the drawing are only read.
  Dravio::ICADDrawing* drawing = target_->Drawing();
  struct TTiles {
    TBatch* batch = nullptr;
    std::size_t size = 1;
    std::uint32_t count = 0;
  };
  auto tilesOf = [](TBatch& b) {
    const std::size_t n = b.at.size();
    const std::size_t size = std::clamp<std::size_t>(
        n / (4 * std::size_t(VelumoLib::PassThreadCount())) + 1, kSmallestRun / 2, kRunTile);
    return TTiles{&b, size, std::uint32_t((n + size - 1) / size)};
  };
  TTiles tiles;
  auto prepare = [&](std::uint32_t t) {
    TBatch& b = *tiles.batch;
    const std::size_t n = b.at.size(), tileSize = tiles.size;
    const auto in = Fondix::StdRef<TUndoIStream>::Adopt(new TUndoIStream());
    for (std::size_t k = t * tileSize; k < std::min(n, (t + 1) * tileSize); ++k) {
      TRecreated& r = b.records[k];
      r.prepared = {};
      r.entity.Reset();
      try {
        TBlock block;
        VelumoLib::VelumoVectorKind loadedKind{};
        if (!run.Open(b.at[k], *in) ||
            !TRecordReplay::ReadVectorPlace(*in, &r.index, &r.entityIndex, &r.head) ||
            !ReadBlock(*in, &block) ||
            !ReadBlockIdentity(*in, block, &loadedKind, &r.loadedId, &r.loadedCode))
          continue;
        const char16_t* code = BlockCode(*in, block, r.code);
        if (code != r.code) std::char_traits<char16_t>::copy(r.code, code, 2);
        VelumoLib::TPreparedVector p;
        if (set->PrepareVector(r.head.kind, before + std::uint32_t(b.made + k) + 1, p) != 0)
          continue;
        p.Vector()->SetKind(&loadedKind);
        if (!LoadBlock(*in, block, p.Vector(), 0)) continue;
        RecalcVectorSpaceCoords(p.Vector(), rotoTrans);
        // One that cannot be made here is made when shown.
        if (drawing) PrepareCADEntityFromVector(drawing, p.Vector(), &r.entity);
        r.prepared = std::move(p);
      } catch (const std::bad_alloc&) {
        // Replayed alone.
        r.prepared = {};
        r.entity.Reset();
      }
    }
  };
  // Every record of the batch in the run's order; the vectors' own changes
  // and what does not go so are replayed alone.
  auto play = [&](TBatch& b) {
    std::size_t k = 0;
    for (std::size_t i = b.first; i < b.end; ++i) {
      if (k == b.at.size() || b.at[k] != i) {
        run.ReplayAlone(i);
        continue;
      }
      TRecreated& r = b.records[k++];
      if (r.prepared && replay.AddRecreated(*set, r)) {
        run.Replayed(i);
        StepProgress();
        ++replayedInRuns;
        continue;
      }
      r.prepared = {};
      r.entity.Reset();
      run.ReplayAlone(i);
    }
  };
  TBatch* current = &batches[0];
  TBatch* next = &batches[1];
  bool ready = false;
  for (std::size_t first = 0, made = 0; first < run.Size();) {
    if (!ready) {
      plan(*current, first, made);
      if (current->at.empty()) {
        // Changes to vectors, up to a record of another kind, or that one.
        for (const std::size_t end = std::max(current->end, first + 1); first < end; ++first)
          run.ReplayAlone(first);
        continue;
      }
      tiles = tilesOf(*current);
      VelumoLib::RunTilesRethrowing(tiles.count, prepare);
    }
    made += current->at.size();
    first = current->end;
    // The next batch is prepared on the workers while this one is played,
    // unless a record of another kind lies between them.
    ready = false;
    if (first < run.Size()) {
      plan(*next, first, made);
      ready = !next->at.empty();
    }
    if (ready) {
      tiles = tilesOf(*next);
      auto playCurrent = [&] { play(*current); };
      VelumoLib::RunTilesAlongsideRethrowing(tiles.count, prepare, playCurrent);
    } else {
      play(*current);
    }
    std::swap(current, next);
  }
  return true;
}

void IRctfdImg_UndoRedo_Handler::NoteTakenBack(TUndoIStream& in) {
  std::uint64_t resume = 0;
  in.GetPosition(&resume);
  std::uint32_t index = 0, entityIndex = 0;
  TVectorHead head;
  if (TRecordReplay::ReadVectorPlace(in, &index, &entityIndex, &head))
    lowestTakenBack_ = std::min(lowestTakenBack_, head.id);
  in.SetPosition(resume);
}

void IRctfdImg_UndoRedo_Handler::GiveBackTakenIDs() {
  const VelumoLib::VelumoVectorUniqueID lowest =
      std::exchange(lowestTakenBack_, VelumoLib::kNoVectorUniqueID);
  if (lowest == VelumoLib::kNoVectorUniqueID || !target_ || !target_->RectifiedImage()) return;
  VelumoLib::IVelumoVectors* raw = nullptr;
  if (target_->RectifiedImage()->GetVectors(&raw) != 0 || !raw) return;
  const auto vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
  // The set keeps its next id past every id a vector still holds.
  auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(vectors.get());
  if (set && lowest < set->GetNextUniqueID()) set->SetNextUniqueID(lowest);
}

void IRctfdImg_UndoRedo_Handler::UndoNotify(int first, int second) {
  replaced_ = {};
  if (second != 1 && second != Rewinda::kUndoStepFailed) return;
  GiveBackTakenIDs();
  if (std::exchange(layersReplayed_, false) && target_) target_->LayersReplayed();
  TImageUndoHandler::UndoNotify(first, second);
}

Rewinda::IUndoable* MakeRctfdImgUndoHandler() {
  return new IRctfdImg_UndoRedo_Handler();
}

IRctfdImg_UndoRedo_Handler* RctfdImgUndo() {
  return dynamic_cast<IRctfdImg_UndoRedo_Handler*>(RctfdImgUndoHandler);
}

}  // namespace velumo
