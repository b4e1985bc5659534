/*
 * Finds the vector behind a drawing entity, records its changes, and keeps associative hatches in
 * step with the boundaries they are built from. A change to a polyline entity notes its vector's
 * unique id, while KeepOutline, called before the change, saves the shape it had. At the end of an
 * undo step or at the idle pass the two are compared, and the hatches of boundaries whose shape
 * differs take their paths again. A path that came out different leaves a reload pending, which
 * the idle pass carries out.
 */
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
  // Stays at this value also when the window has no drawing.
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
  // Control points and measures are turned away before word 0 is read, since for them the word
  // must not be looked up as a vector's run-time id.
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
  // Marked before the checks below: a change without a recorder, without a valid old state or with
  // a vector missing from the set still counts as a change, but leaves no record.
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
  // The drawing was given a plain pointer to this object, so the callback has to be taken out
  // before the object goes.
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
  if (self->quiet_) return;
  VelumoGuard(kClass, "EntityChangedCB", [&] {
    unsigned short type = 0;
    if (!entity || entity->GetIntfID(&type) != 0 || type != kPolylineType) return;
    // With no hatch in the set no boundary has one to follow.
    if (!HasHatches(self->form_.Vectors())) return;
    const auto vector = RctfdVectorOf(self->form_, entity);
    if (!vector) return;
    VelumoLib::VelumoVectorUniqueID unique = 0;
    // A set, so a drag that reports the same boundary fifty times leaves one entry.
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
  // Bytes are compared, without tolerance. The empty case is answered first because memcmp must
  // not be given the null pointer an empty vector may return.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

void ForEachAssociativeHatch(
    VelumoLib::IVelumoVectors* vectors,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn) {
  if (!HasHatches(vectors)) return;
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_HATCH, 0};
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  for (unsigned rc = vectors->GetFirstVectorRuntimeIDByKind(&kind, &runtime); rc == 0;
       rc = vectors->GetNextVectorRuntimeIDByKind(&kind, runtime, &runtime)) {
    VelumoLib::IVelumoVector* raw = nullptr;
    if (vectors->GetVectorByRuntimeID(runtime, &raw) != 0 || !raw) continue;
    const auto held = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
    // An answer of 0 means associative here, so any other value skips the hatch.
    if (!hatch || hatch->IsAssociative() != 0) continue;
    std::uint32_t count = 0;
    hatch->GetPathVectorCount(&count);
    // The ids are copied out before fn runs, because a rebuild clears the hatch's own list and
    // then adds the paths back from this copy.
    std::vector<VelumoLib::VelumoVectorUniqueID> paths(count);
    for (std::uint32_t i = 0; i < count; ++i) hatch->GetPathVectorID(i, &paths[i]);
    fn(hatch, paths);
  }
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
  if (boundaries.empty()) return;
  ForEachAssociativeHatch(vectors, [&](VelumoLib::IVelumoVectorHatch* hatch,
                                       const std::vector<VelumoLib::VelumoVectorUniqueID>& paths) {
    // One match is enough, and a hatch is handed over once however many match: paths 4, 7, 9
    // against boundaries 7, 9 give a single call.
    if (std::any_of(paths.begin(), paths.end(),
                    [&](VelumoLib::VelumoVectorUniqueID id) { return boundaries.count(id); }))
      fn(hatch, paths);
  });
}

void ForEachHatchBoundedBy(
    VelumoLib::IVelumoVectors* vectors, VelumoLib::VelumoVectorUniqueID boundary,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn) {
  ForEachHatchBoundedBy(vectors, std::set<VelumoLib::VelumoVectorUniqueID>{boundary}, fn);
}

// Keeps run-time ids instead of hatch pointers, so a hatch deleted after the index was made is
// simply not found by ForEach. The vector set has to outlive the index; a null set gives an empty
// one.
THatchesByBoundary::THatchesByBoundary(VelumoLib::IVelumoVectors* vectors) : vectors_(vectors) {
  ForEachAssociativeHatch(vectors, [&](VelumoLib::IVelumoVectorHatch* hatch,
                                       const std::vector<VelumoLib::VelumoVectorUniqueID>& paths) {
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    if (hatch->GetRuntimeID(&runtime) != 0) return;
    for (VelumoLib::VelumoVectorUniqueID id : paths) pairs_.emplace_back(id, runtime);
  });
  std::sort(pairs_.begin(), pairs_.end());
  // A hatch may list a boundary twice: hatch 12 with paths 5, 5, 8 leaves (5,12) and (8,12), so
  // ForEach hands it over once per boundary.
  pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
}

void THatchesByBoundary::ForEach(
    VelumoLib::VelumoVectorUniqueID boundary,
    const std::function<void(VelumoLib::IVelumoVectorHatch*)>& fn) const {
  // Starts at the boundary's first pair, provided no run-time id is below 0. With (5,3), (5,9),
  // (8,3) and boundary 5 the loop visits hatches 3 and 9 and stops at 8.
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(),
                             std::make_pair(boundary, VelumoLib::VelumoVectorRuntimeID{0}));
  for (; it != pairs_.end() && it->first == boundary; ++it) {
    VelumoLib::IVelumoVector* raw = nullptr;
    if (vectors_->GetVectorByRuntimeID(it->second, &raw) != 0 || !raw) continue;
    const auto held = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
    if (hatch && hatch->IsAssociative() == 0) fn(hatch);
  }
}

// Of each vertex the image point is taken, and for a complex polyline its type as well. A vector
// that is neither spline nor complex polyline keeps the defaults for closed, degree and vertex
// types, which then compare equal on both sides.
TRctfdEditing::TOutline TRctfdEditing::TOutline::Of(VelumoLib::IVelumoVector* vector) {
  TOutline o;
  vector->GetKind(&o.kind);
  std::uint32_t count = 0;
  vector->GetVtxCount(&count);
  o.points.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    vector->GetVtx(i, &vtx);
    o.points.push_back(vtx.ImagePt);
  }
  if (auto* spline = dynamic_cast<VelumoLib::IVelumoVectorSpline*>(vector)) {
    o.closed = spline->IsClosed();
    spline->GetDegree(&o.degree);
  } else if (auto* pline = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(vector)) {
    o.closed = pline->IsClosed();
    o.vertexTypes.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoComplexPlineVertex vtx{};
      vtx.Size = sizeof vtx;
      pline->GetVtxEx(i, &vtx);
      o.vertexTypes[i] = vtx.VertexType;
    }
  }
  return o;
}

bool TRctfdEditing::TOutline::operator==(const TOutline& o) const {
  // Coordinates are compared exactly, so the smallest move counts, while a point moved away and
  // back does not. The four-iterator form of equal also tells 4 points from 5.
  return VelumoLib::SameKind(kind, o.kind) && closed == o.closed && degree == o.degree &&
         vertexTypes == o.vertexTypes &&
         std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(),
                    [](const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
                      return a.x == b.x && a.y == b.y;
                    });
}

void TRctfdEditing::KeepOutline(VelumoLib::IVelumoVector* vector) {
  VelumoLib::VelumoVectorUniqueID unique = 0;
  if (!vector || vector->GetUniqueID(&unique) != 0) return;
  // Filled by one walk over the hatches and kept until the changed boundaries are taken or
  // forgotten. The optional tells "not yet walked" from "walked and found none", so an empty
  // result is not looked for again.
  if (!boundaries_) {
    boundaries_.emplace();
    ForEachAssociativeHatch(form_.Vectors(),
                            [&](VelumoLib::IVelumoVectorHatch*,
                                const std::vector<VelumoLib::VelumoVectorUniqueID>& paths) {
                              boundaries_->insert(paths.begin(), paths.end());
                            });
  }
  // The first outline wins: after three changes to a boundary the comparison is still with its
  // shape before the first.
  if (boundaries_->count(unique) == 0 || keptOutlines_.count(unique) != 0) return;
  keptOutlines_.emplace(unique, TOutline::Of(vector));
}

void KeepRctfdOutline(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector) {
  if (TRctfdEditing* editing = form.Editing()) editing->KeepOutline(vector);
}

// Empties all three stores and returns the noted boundaries less those whose outline came out
// equal. A boundary with no kept outline, or no longer in the set, stays in the answer: with 5 and
// 8 noted and an equal outline kept for 5 alone, the answer is 8.
std::set<VelumoLib::VelumoVectorUniqueID> TRctfdEditing::TakeReshapedBoundaries(
    const std::function<void()>& tick) {
  std::set<VelumoLib::VelumoVectorUniqueID> changed = std::move(changedBoundaries_);
  changedBoundaries_.clear();
  VelumoLib::IVelumoVectors* vectors = form_.Vectors();
  for (const auto& [unique, outline] : keptOutlines_) {
    if (tick) tick();
    std::uint32_t index = 0;
    VelumoLib::IVelumoVector* raw = nullptr;
    if (!vectors || changed.count(unique) == 0 || vectors->IndexByUniqueID(unique, &index) != 0 ||
        vectors->GetVectorByIndex(index, &raw) != 0 || !raw)
      continue;
    const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    if (TOutline::Of(vector.get()) == outline) changed.erase(unique);
  }
  keptOutlines_.clear();
  boundaries_.reset();
  return changed;
}

// All three go together: an outline kept from before the undo would otherwise be the measure for a
// later change.
void TRctfdEditing::ForgetChangedBoundaries() {
  changedBoundaries_.clear();
  keptOutlines_.clear();
  boundaries_.reset();
}

bool TRctfdEditing::RebuildHatchesOf(VelumoLib::VelumoVectorUniqueID boundary,
                                     const THatchRebuilt& changed) {
  return RebuildHatchesOf(std::set<VelumoLib::VelumoVectorUniqueID>{boundary}, changed);
}

bool TRctfdEditing::RebuildHatchesOf(const std::set<VelumoLib::VelumoVectorUniqueID>& boundaries,
                                     const THatchRebuilt& changed,
                                     const std::function<void()>& tick) {
  bool rebuilt = false;
  ForEachHatchBoundedBy(
      form_.Vectors(), boundaries,
      [&](VelumoLib::IVelumoVectorHatch* hatch,
          const std::vector<VelumoLib::VelumoVectorUniqueID>& paths) {
        if (tick) tick();
        // The state is saved only when there is a callback to receive it, and it has to be taken
        // before the paths are cleared below.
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

// A path that changed here still waits for the idle pass to reload the drawing; the noted
// boundaries are used up, so that pass does not rebuild their hatches again.
void TRctfdEditing::RebuildChangedHatches(const THatchRebuilt& rebuilt,
                                          const std::function<void()>& tick) {
  RebuildHatchesOf(TakeReshapedBoundaries(tick), rebuilt, tick);
}

bool TRctfdEditing::Idle() {
  return VelumoGuard(
      kClass, "AppIsIdle",
      [&] {
        // Comes before the test of reloadPending_, which it may set. No callback is given, so
        // hatches changed here are not handed to a recorder.
        RebuildHatchesOf(TakeReshapedBoundaries());
        if (!reloadPending_) return false;
        // Cleared before the reload, so a request made while reloading survives to the next pass.
        reloadPending_ = false;
        form_.ReloadDrawing(true);
        form_.HandleSelectionChange();
        return true;
      },
      false);
}

}  // namespace velumo
