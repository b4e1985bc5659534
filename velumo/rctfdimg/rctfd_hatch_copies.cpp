/*
 * Copied hatches are tied to the copies of their boundaries in two phases. The Add methods only
 * collect pairs of original and copy ids, and the copied hatches with the ids their originals
 * followed; Link then translates those ids and rewrites the hatches and their entities. The split
 * is needed because a hatch can be copied before its boundaries are. Link empties both lists, so
 * the object can then serve another batch.
 */
#include "velumo/rctfdimg/rctfd_hatch_copies.h"

#include <algorithm>

#include "dravio/model/entity.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"

namespace velumo {

using VelumoLib::IVelumoVectorHatch;
using VelumoLib::VelumoVectorUniqueID;

namespace {

// Associativity switched on, which empties a hatch: its pattern and its
// paths given back as they were, the boundaries named.
void FollowBoundaries(IVelumoVectorHatch* hatch, const std::vector<VelumoVectorUniqueID>& ids) {
  // Name, fill, angle, scale, mode and vertices are read before associativity is touched, since
  // the switch would lose them.
  char16_t name[VelumoLib::kHatchNameChars] = {};
  hatch->GetHatchName(name, nullptr);
  // These queries answer 0 for yes, so 0 means a solid fill here and an associative hatch below.
  const bool solid = hatch->IsSolidFill() == 0;
  double angle = 0.0, scale = 1.0;
  std::uint32_t mode = 0, count = 0;
  hatch->GetHatchAngle(&angle);
  hatch->GetHatchScaleFactor(&scale);
  hatch->GetHatchFillMode(&mode);
  hatch->GetPathVertexCount(&count);
  std::vector<VelumoLib::VelumoHatchPathVertex> vertices(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The record's size has to be set before the vertex is read, and it goes along when the vertex
    // is added back.
    vertices[i].Size = sizeof vertices[i];
    hatch->GetPathVertex(i, &vertices[i]);
  }
  if (hatch->IsAssociative() != 0) hatch->SetIsAssociative(1);
  // A hatch that was already associative skips the switch and still has its paths. Without this
  // call, 4 vertices would become 8 when they are added back.
  hatch->ClearPathsAndVertices();
  if (solid)
    hatch->SetSolidFill();
  else
    hatch->SetHatchName(name);
  hatch->SetHatchAngle(angle);
  hatch->SetHatchScaleFactor(scale);
  hatch->SetHatchFillMode(mode);
  for (const VelumoLib::VelumoHatchPathVertex& v : vertices) hatch->AddPathVertex(&v, nullptr);
  hatch->SetPathVectorIDs(ids.data(), std::uint32_t(ids.size()));
}

}  // namespace

// A copy whose unique id cannot be read gets no pair, so a hatch bounded by its original will not
// find it and ends up following none. A hatch is held by a shared reference until Link is done
// with it.
void TRctfdHatchCopies::Add(VelumoVectorUniqueID original, VelumoLib::IVelumoVector* copy,
                            std::vector<VelumoVectorUniqueID> boundaries) {
  if (!copy) return;
  if (VelumoVectorUniqueID unique = VelumoLib::kNoVectorUniqueID; copy->GetUniqueID(&unique) == 0)
    copyOf_.emplace_back(original, unique);
  if (AsVectorHatch(copy))
    hatches_.push_back(
        {Fondix::StdRef<VelumoLib::IVelumoVector>::Share(copy), std::move(boundaries)});
}

// An original that is null or has no readable id leaves its copy unrecorded, and Link then does
// not touch that copy.
void TRctfdHatchCopies::Add(VelumoLib::IVelumoVector* original, VelumoLib::IVelumoVector* copy) {
  VelumoVectorUniqueID unique = VelumoLib::kNoVectorUniqueID;
  if (!original || original->GetUniqueID(&unique) != 0) return;
  auto* hatch = AsVectorHatch(original);
  const bool follows = hatch && hatch->IsAssociative() == 0;
  Add(unique, copy, follows ? HatchBoundaryIDs(original) : std::vector<VelumoVectorUniqueID>{});
}

void TRctfdHatchCopies::Link(TRectifiedImageForm& form) {
  // Original to copy, sorted by original; of two copies of one original
  // the first made counts.
  const auto byOriginal = [](const TPair& a, const TPair& b) { return a.first < b.first; };
  // Copies of a selection come mostly in the order of their originals.
  if (!std::is_sorted(copyOf_.begin(), copyOf_.end(), byOriginal))
    std::stable_sort(copyOf_.begin(), copyOf_.end(), byOriginal);
  // With the pairs 5 to 20 and 7 to 21, find(7) points at 21 and find(9) is null. Boundaries {7,
  // 5} thus become {21, 20}, in the hatch's own order, while {7, 9} yields no ids.
  auto find = [&](VelumoVectorUniqueID original) {
    const auto at =
        std::lower_bound(copyOf_.begin(), copyOf_.end(), original,
                         [](const TPair& p, VelumoVectorUniqueID id) { return p.first < id; });
    return at != copyOf_.end() && at->first == original ? &at->second : nullptr;
  };
  for (const THatch& c : hatches_) {
    // No null test is needed, as Add stores only copies that passed this same conversion.
    auto* hatch = AsVectorHatch(c.copy.get());
    std::vector<VelumoVectorUniqueID> ids;
    // This is also true for an empty list, so the branch below goes by whether ids were gathered
    // and not by this flag.
    const bool all = std::all_of(c.boundaries.begin(), c.boundaries.end(),
                                 [&](VelumoVectorUniqueID id) { return find(id) != nullptr; });
    if (all)
      for (VelumoVectorUniqueID id : c.boundaries) ids.push_back(*find(id));
    if (!ids.empty()) {
      FollowBoundaries(hatch, ids);
    } else {
      hatch->MakeNonAssociative();
      hatch->SetPathVectorIDs(nullptr, 0);
    }
    // The entity shows the hatch's associativity too.
    if (Dravio::ICADEntity* entity = FindVectorEntity(form.Drawing(), c.copy.get())) {
      UpdateCADEntityFromVector(form.Drawing(), c.copy.get(), entity);
      entity->Release();
    }
  }
  copyOf_.clear();
  hatches_.clear();
}

}  // namespace velumo
