#include "velumo/rctfdimg/rctfd_editing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";
constexpr unsigned short kPolylineType = 3;

}  // namespace

TEntityAppID RctfdEntityPair(Dravio::ICADEntity* entity) {
  TEntityAppID pair;
  entity->GetIntfID(&pair.Type);
  entity->GetAppID(&pair.AppId);
  return pair;
}

std::uintptr_t RctfdEntityWord0(Dravio::ICADEntity* entity) {
  void* word = nullptr;
  entity->GetAppData(0, &word);
  return reinterpret_cast<std::uintptr_t>(word);
}

std::uint32_t RctfdEntityIndex(TRectifiedImageForm& form, Dravio::ICADEntity* entity) {
  unsigned index = 0xFFFFFFFFu;
  if (form.Drawing()) form.Drawing()->GetEntityIndex(entity, &index);
  return index;
}

bool IsRctfdObjectEntity(const TEntityAppID& pair) {
  return pair == kRctfdGCPointEntity || pair == kKnownMeasureEntity ||
         pair == kComputedMeasureEntity;
}

Fondix::StdRef<VelumoLib::IVelumoVector> RctfdVectorOf(TRectifiedImageForm& form,
                                                       Dravio::ICADEntity* entity) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  if (!vectors || !entity || IsRctfdObjectEntity(RctfdEntityPair(entity))) return {};
  VelumoLib::IVelumoVector* raw = nullptr;
  if (vectors->GetVectorByRuntimeID(RctfdEntityWord0(entity), &raw) != 0 || !raw) return {};
  return Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
}

void StoreRctfdVectorChange(TRectifiedImageForm& form, TRctfdEditStep& step,
                            Dravio::ICADEntity* entity, VelumoLib::IVelumoVector* vector,
                            const TRctfdVectorState& before) {
  // A change that leaves the vector as it was is none.
  if (before.Valid() && before.Same(TRctfdVectorState::Of(vector))) return;
  step.Changed();
  if (!step || !before.Valid() || !form.Vectors()) return;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  std::uint32_t index = 0;
  vector->GetRuntimeID(&runtime);
  if (form.Vectors()->IndexByRuntimeID(runtime, &index) != 0) return;
  step->StoreVectorModified(index, before, vector,
                            entity ? RctfdEntityIndex(form, entity) : 0xFFFFFFFFu);
}

// ---- associative hatches

TRctfdEditing::TRctfdEditing(TRectifiedImageForm& form) : form_(form) {}

TRctfdEditing::~TRctfdEditing() {
  RemoveEntityChangeNotify();
  LeaveDataLinker();
}

void TRctfdEditing::InstallEntityChangeNotify() {
  if (!form_.Drawing()) return;
  form_.Drawing()->SetEntityChangeNotifyProc(&TRctfdEditing::EntityChangedCB, this);
  installed_ = true;
}

void TRctfdEditing::RemoveEntityChangeNotify() {
  if (!installed_) return;
  installed_ = false;
  if (form_.Drawing()) form_.Drawing()->SetEntityChangeNotifyProc(nullptr, nullptr);
}

void TRctfdEditing::EntityChangedCB(Dravio::ICADEntity* entity, void* user) {
  // Called for every change, also during a drag: only the boundary is
  // noted here, the hatches follow at the idle pass, once the commit has
  // brought the vector up to date too.
  auto* self = static_cast<TRctfdEditing*>(user);
  VelumoGuard(kClass, "EntityChangedCB", [&] {
    unsigned short type = 0;
    if (!entity || entity->GetIntfID(&type) != 0 || type != kPolylineType) return;
    // With no hatch in the set no boundary has one to follow.
    if (!HasHatches(self->form_.Vectors())) return;
    const auto vector = RctfdVectorOf(self->form_, entity);
    if (!vector) return;
    VelumoLib::VelumoVectorUniqueID unique = 0;
    if (vector->GetUniqueID(&unique) == 0) self->changedBoundaries_.insert(unique);
  });
}

namespace {

std::vector<VelumoLib::VelumoHatchPathVertex> PathVertices(VelumoLib::IVelumoVectorHatch* hatch) {
  std::uint32_t count = 0;
  hatch->GetPathVertexCount(&count);
  std::vector<VelumoLib::VelumoHatchPathVertex> out(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i].Size = sizeof out[i];
    hatch->GetPathVertex(i, &out[i]);
  }
  return out;
}

bool SameVertices(const std::vector<VelumoLib::VelumoHatchPathVertex>& a,
                  const std::vector<VelumoLib::VelumoHatchPathVertex>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

bool HasHatches(VelumoLib::IVelumoVectors* vectors) {
  std::uint32_t count = 0;
  return vectors && vectors->GetVectorCountOfKind(VelumoLib::VVK_HATCH, &count) == 0 && count > 0;
}

void ForEachHatchBoundedBy(
    VelumoLib::IVelumoVectors* vectors, const std::set<VelumoLib::VelumoVectorUniqueID>& boundaries,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn) {
  if (!HasHatches(vectors) || boundaries.empty()) return;
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_HATCH, 0};
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  for (unsigned rc = vectors->GetFirstVectorRuntimeIDByKind(&kind, &runtime); rc == 0;
       rc = vectors->GetNextVectorRuntimeIDByKind(&kind, runtime, &runtime)) {
    VelumoLib::IVelumoVector* raw = nullptr;
    if (vectors->GetVectorByRuntimeID(runtime, &raw) != 0 || !raw) continue;
    const auto held = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
    if (!hatch || hatch->IsAssociative() != 0) continue;
    std::uint32_t count = 0;
    hatch->GetPathVectorCount(&count);
    std::vector<VelumoLib::VelumoVectorUniqueID> paths(count);
    for (std::uint32_t i = 0; i < count; ++i) hatch->GetPathVectorID(i, &paths[i]);
    if (std::any_of(paths.begin(), paths.end(),
                    [&](VelumoLib::VelumoVectorUniqueID id) { return boundaries.count(id); }))
      fn(hatch, paths);
  }
}

void ForEachHatchBoundedBy(
    VelumoLib::IVelumoVectors* vectors, VelumoLib::VelumoVectorUniqueID boundary,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn) {
  ForEachHatchBoundedBy(vectors, std::set<VelumoLib::VelumoVectorUniqueID>{boundary}, fn);
}

bool TRctfdEditing::RebuildHatchesOf(VelumoLib::VelumoVectorUniqueID boundary,
                                     const THatchRebuilt& changed) {
  return RebuildHatchesOf(std::set<VelumoLib::VelumoVectorUniqueID>{boundary}, changed);
}

bool TRctfdEditing::RebuildHatchesOf(const std::set<VelumoLib::VelumoVectorUniqueID>& boundaries,
                                     const THatchRebuilt& changed) {
  bool rebuilt = false;
  ForEachHatchBoundedBy(
      form_.Vectors(), boundaries,
      [&](VelumoLib::IVelumoVectorHatch* hatch,
          const std::vector<VelumoLib::VelumoVectorUniqueID>& paths) {
        const TRctfdVectorState before =
            changed ? TRctfdVectorState::Of(hatch) : TRctfdVectorState{};
        const std::vector<VelumoLib::VelumoHatchPathVertex> vertices = PathVertices(hatch);
        hatch->ClearPathsAndVertices();
        for (VelumoLib::VelumoVectorUniqueID id : paths) hatch->AddPathVector(id, 1, nullptr);
        // A path that came out as it was needs no new drawing.
        if (SameVertices(PathVertices(hatch), vertices)) return;
        rebuilt = true;
        if (changed && before.Valid() && !before.Same(TRctfdVectorState::Of(hatch)))
          changed(hatch, before);
      });
  if (rebuilt) reloadPending_ = true;
  return rebuilt;
}

void TRctfdEditing::RebuildChangedHatches(const THatchRebuilt& rebuilt) {
  const std::set<VelumoLib::VelumoVectorUniqueID> changed = std::move(changedBoundaries_);
  changedBoundaries_.clear();
  RebuildHatchesOf(changed, rebuilt);
}

bool TRctfdEditing::Idle() {
  return VelumoGuard(
      kClass, "AppIsIdle",
      [&] {
        const std::set<VelumoLib::VelumoVectorUniqueID> changed = std::move(changedBoundaries_);
        changedBoundaries_.clear();
        RebuildHatchesOf(changed);
        if (!reloadPending_) return false;
        reloadPending_ = false;
        form_.ReloadDrawing(true);
        form_.HandleSelectionChange();
        return true;
      },
      false);
}

}  // namespace velumo
