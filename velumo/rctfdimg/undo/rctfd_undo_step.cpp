#include "velumo/rctfdimg/undo/rctfd_undo_step.h"

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::VelumoRctfdGCPoint;
using VelumoLib::VelumoRctfdKnownMeasure;

namespace {

using VectorRef = Fondix::StdRef<IVelumoVector>;

// The list operations and writers of one kind of record.
template <class Rec>
struct TStepList;

template <>
struct TStepList<VelumoRctfdGCPoint> {
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfGCPointById;
  static constexpr auto Get = &IVelumoRectifiedImage::GetGCPoint;
  static constexpr auto Set = &IVelumoRectifiedImage::SetGCPoint;
  static constexpr auto Added = &IRctfdImg_UndoRedo_Handler::StoreGCPAdded;
  static constexpr auto Deleted = &IRctfdImg_UndoRedo_Handler::StoreGCPDeleted;
  static constexpr auto Modified = &IRctfdImg_UndoRedo_Handler::StoreGCPModified;
};
template <>
struct TStepList<VelumoRctfdKnownMeasure> {
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfKnownMeasureById;
  static constexpr auto Get = &IVelumoRectifiedImage::GetKnownMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetKnownMeasure;
  static constexpr auto Added = &IRctfdImg_UndoRedo_Handler::StoreKMeasureAdded;
  static constexpr auto Deleted = &IRctfdImg_UndoRedo_Handler::StoreKMeasureDeleted;
  static constexpr auto Modified = &IRctfdImg_UndoRedo_Handler::StoreKMeasureModified;
};
template <>
struct TStepList<VelumoRctfdComputedMeasure> {
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfComputedMeasureById;
  static constexpr auto Get = &IVelumoRectifiedImage::GetComputedMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetComputedMeasure;
  static constexpr auto Added = &IRctfdImg_UndoRedo_Handler::StoreCMeasureAdded;
  static constexpr auto Deleted = &IRctfdImg_UndoRedo_Handler::StoreCMeasureDeleted;
  static constexpr auto Modified = &IRctfdImg_UndoRedo_Handler::StoreCMeasureModified;
};

// The record of the id and its place in the list.
template <class Rec>
bool ReadRecord(IVelumoRectifiedImage* image, std::uintptr_t id, Rec* rec, std::uint32_t* index) {
  *rec = Rec{};
  rec->Size = sizeof *rec;
  return image && id <= 0xFFFFFFFFu &&
         (image->*TStepList<Rec>::IndexById)(std::uint32_t(id), index) == 0 &&
         (image->*TStepList<Rec>::Get)(*index, rec) == 0;
}

std::uint32_t EntityIndex(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity) {
  unsigned index = 0;
  if (!drawing || !entity || drawing->GetEntityIndex(entity, &index) != 0) return kRctfdNoEntity;
  return index;
}

// The vector of the unique id in the target's list; empty when gone.
VectorRef VectorByUniqueId(IRctfdImgUndoTarget* target, VelumoLib::VelumoVectorUniqueID uniqueId) {
  auto* vectors = target->Vectors();
  IVelumoVector* raw = nullptr;
  if (!vectors || vectors->GetVectorByUniqueID(uniqueId, &raw) != 0) return {};
  return VectorRef::Adopt(raw);
}

// The kind of drawing entity that shows a record of the kind.
TEntityAppID EntityPairOf(TRctfdObjectKind kind) {
  return kind == TRctfdObjectKind::kGCPoint        ? kRctfdGCPointEntity
         : kind == TRctfdObjectKind::kKnownMeasure ? kKnownMeasureEntity
                                                   : kComputedMeasureEntity;
}

}  // namespace

TRctfdObjectRef RctfdObjectOf(Dravio::ICADEntity* entity) {
  TRctfdObjectRef ref;
  if (!entity) return ref;
  unsigned short type = 0;
  unsigned app = 0;
  void* word = nullptr;
  if (entity->GetIntfID(&type) != 0 || entity->GetAppID(&app) != 0 ||
      entity->GetAppData(0, &word) != 0)
    return ref;
  ref.id = reinterpret_cast<std::uintptr_t>(word);
  const TEntityAppID pair{type, app};
  if (pair == kRctfdGCPointEntity)
    ref.kind = TRctfdObjectKind::kGCPoint;
  else if (pair == kKnownMeasureEntity)
    ref.kind = TRctfdObjectKind::kKnownMeasure;
  else if (pair == kComputedMeasureEntity)
    ref.kind = TRctfdObjectKind::kComputedMeasure;
  else
    ref.kind = TRctfdObjectKind::kVector;
  return ref;
}

TRctfdUndoStep::TRctfdUndoStep(IRctfdImg_UndoRedo_Handler* handler) {
  if (!handler || !handler->Target()) return;
  handler_ = handler;
  open_ = handler_->BeginUndo() == 0;
}

TRctfdUndoStep::~TRctfdUndoStep() {
  Finish();
}

bool TRctfdUndoStep::Keep(Dravio::ICADEntity* entity, bool evenUnchanged) {
  if (!handler_) return false;
  const TRctfdObjectRef ref = RctfdObjectOf(entity);
  if (keptAt_.contains(ref)) return true;
  IVelumoRectifiedImage* image = handler_->Target()->RectifiedImage();
  std::uint32_t index = 0;
  auto keep = [&](auto rec) {
    if (!ReadRecord(image, ref.id, &rec, &index)) return false;
    keptAt_.emplace(ref, kept_.size());
    kept_.push_back({ref, rec, evenUnchanged});
    return true;
  };
  switch (ref.kind) {
    case TRctfdObjectKind::kGCPoint:
      return keep(VelumoRctfdGCPoint{});
    case TRctfdObjectKind::kKnownMeasure:
      return keep(VelumoRctfdKnownMeasure{});
    case TRctfdObjectKind::kComputedMeasure:
      return keep(VelumoRctfdComputedMeasure{});
    case TRctfdObjectKind::kVector: {
      auto* vectors = handler_->Target()->Vectors();
      IVelumoVector* raw = nullptr;
      if (!vectors || vectors->GetVectorByRuntimeID(ref.id, &raw) != 0 || !raw) return false;
      const VectorRef v = VectorRef::Adopt(raw);
      TRctfdVectorState state = TRctfdVectorState::Of(v.get());
      if (!state.Valid()) return false;
      if (TRectifiedImageForm* form = handler_->GetForm(); form && form->Editing())
        form->Editing()->KeepOutline(v.get());
      keptAt_.emplace(ref, kept_.size());
      kept_.push_back({ref, std::move(state), evenUnchanged});
      return true;
    }
    case TRctfdObjectKind::kNone:
      break;
  }
  return false;
}

bool TRctfdUndoStep::Added(Dravio::ICADEntity* entity) {
  return handler_ && Store(entity, RctfdObjectOf(entity), 0);
}

bool TRctfdUndoStep::Deleting(Dravio::ICADEntity* entity) {
  if (!handler_) return false;
  const TRctfdObjectRef ref = RctfdObjectOf(entity);
  if (const auto at = keptAt_.find(ref); at != keptAt_.end()) {
    TKept& kept = kept_[at->second];
    StoreChange(kept);
    kept.stored = true;
    keptAt_.erase(at);
  }
  return Store(entity, ref, 1);
}

bool TRctfdUndoStep::Store(Dravio::ICADEntity* entity, const TRctfdObjectRef& ref, int what) {
  IRctfdImgUndoTarget* target = handler_->Target();
  IVelumoRectifiedImage* image = target->RectifiedImage();
  const std::uint32_t at = EntityIndex(target->Drawing(), entity);
  std::uint32_t index = 0;
  auto store = [&](auto rec) {
    using Rec = decltype(rec);
    if (!ReadRecord(image, ref.id, &rec, &index)) return false;
    const auto writer = what == 0 ? TStepList<Rec>::Added : TStepList<Rec>::Deleted;
    if ((handler_->*writer)(index, &rec, at) != 0) return false;
    ++stored_;
    return true;
  };
  switch (ref.kind) {
    case TRctfdObjectKind::kGCPoint:
      return store(VelumoRctfdGCPoint{});
    case TRctfdObjectKind::kKnownMeasure:
      return store(VelumoRctfdKnownMeasure{});
    case TRctfdObjectKind::kComputedMeasure:
      return store(VelumoRctfdComputedMeasure{});
    case TRctfdObjectKind::kVector: {
      auto* vectors = target->Vectors();
      IVelumoVector* raw = nullptr;
      if (!vectors || vectors->GetVectorByRuntimeID(ref.id, &raw) != 0 || !raw) return false;
      const VectorRef v = VectorRef::Adopt(raw);
      if (vectors->IndexByRuntimeID(ref.id, &index) != 0) return false;
      const int rc = what == 0 ? handler_->StoreVectorAdded(index, v.get(), at)
                               : handler_->StoreVectorDeleted(index, v.get(), at);
      if (rc != 0) return false;
      ++stored_;
      return true;
    }
    case TRctfdObjectKind::kNone:
      break;
  }
  return false;
}

void TRctfdUndoStep::StoreChange(const TKept& kept) {
  IRctfdImgUndoTarget* target = handler_->Target();
  IVelumoRectifiedImage* image = target->RectifiedImage();
  Dravio::ICADDrawing* drawing = target->Drawing();
  std::visit(
      [&](const auto& before) {
        using S = std::decay_t<decltype(before)>;
        if constexpr (std::is_same_v<S, TRctfdVectorState>) {
          auto* vectors = target->Vectors();
          const VectorRef v = VectorByUniqueId(target, before.uniqueId);
          if (!v) return;
          const TRctfdVectorState now = TRctfdVectorState::Of(v.get());
          if (!kept.evenUnchanged && before.Same(now)) return;
          std::uint32_t index = 0;
          VelumoLib::VelumoVectorRuntimeID runtime = 0;
          v->GetRuntimeID(&runtime);
          if (vectors->IndexByRuntimeID(runtime, &index) != 0) return;
          std::uint32_t at = kRctfdNoEntity;
          if (Dravio::ICADEntity* e = FindVectorEntity(drawing, v.get())) {
            at = EntityIndex(drawing, e);
            e->Release();
          }
          if (handler_->StoreVectorModified(index, before, v.get(), at) == 0) ++stored_;
        } else {
          S now{};
          std::uint32_t index = 0;
          if (!ReadRecord(image, before.ID, &now, &index)) return;
          if (!kept.evenUnchanged && SameRecord(before, now)) return;
          const TEntityAppID pair = EntityPairOf(kept.ref.kind);
          std::uint32_t at = kRctfdNoEntity;
          if (Dravio::ICADEntity* e = FindObjectEntity(drawing, pair, before.ID)) {
            at = EntityIndex(drawing, e);
            e->Release();
          }
          if ((handler_->*TStepList<S>::Modified)(index, &before, &now, at) == 0) ++stored_;
        }
      },
      kept.before);
}

void TRctfdUndoStep::PutBack(const std::function<void(Dravio::ICADEntity*)>& shown) {
  if (!handler_) return;
  IRctfdImgUndoTarget* target = handler_->Target();
  IVelumoRectifiedImage* image = target->RectifiedImage();
  Dravio::ICADDrawing* drawing = target->Drawing();
  auto show = [&](Dravio::ICADEntity* e) {
    if (!e) return;
    if (shown) shown(e);
    e->Release();
  };
  for (const TKept& kept : kept_) {
    if (kept.stored) continue;
    std::visit(
        [&](const auto& before) {
          using S = std::decay_t<decltype(before)>;
          if constexpr (std::is_same_v<S, TRctfdVectorState>) {
            const VectorRef v = VectorByUniqueId(target, before.uniqueId);
            if (!v) return;
            if (before.PutInto(v.get())) show(FindVectorEntity(drawing, v.get()));
          } else {
            S now{};
            std::uint32_t index = 0;
            if (!ReadRecord(image, before.ID, &now, &index)) return;
            if ((image->*TStepList<S>::Set)(index, &before) != 0) return;
            show(FindObjectEntity(drawing, EntityPairOf(kept.ref.kind), before.ID));
          }
        },
        kept.before);
  }
  kept_.clear();
  keptAt_.clear();
  // The boundaries put back have their hatches' outlines again: none of
  // their hatches follows them.
  if (TRectifiedImageForm* form = handler_->GetForm(); form && form->Editing())
    form->Editing()->ForgetChangedBoundaries();
}

unsigned TRctfdUndoStep::Finish(TLongWorkProgress* progress) {
  if (!handler_) return 0;
  for (const TKept& k : kept_) {
    if (!k.stored) StoreChange(k);
    if (progress) progress->Step();
  }
  kept_.clear();
  keptAt_.clear();
  // The hatches of the boundaries changed in the step follow them in it, a
  // unit of progress a boundary and a hatch looked at.
  TRectifiedImageForm* form = handler_->GetForm();
  if (TRctfdEditing* editing = form ? form->Editing() : nullptr; open_ && editing)
    editing->RebuildChangedHatches(
        [&](IVelumoVector* hatch, const TRctfdVectorState& before) {
          std::uint32_t index = 0;
          VelumoLib::VelumoVectorRuntimeID runtime = 0;
          hatch->GetRuntimeID(&runtime);
          if (!form->Vectors() || form->Vectors()->IndexByRuntimeID(runtime, &index) != 0) return;
          if (handler_->StoreVectorModified(index, before, hatch, kRctfdNoEntity) == 0) ++stored_;
        },
        progress ? std::function<void()>([progress] { progress->Step(); }) : nullptr);
  IRctfdImg_UndoRedo_Handler* handler = std::exchange(handler_, nullptr);
  if (!open_) return stored_;
  const int records = handler->EndUndo();
  if (records == 0) handler->FlushUndo();
  return unsigned(records);
}

}  // namespace velumo
