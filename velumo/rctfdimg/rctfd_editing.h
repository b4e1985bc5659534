#pragma once
// Pieces the rectified window's editing commands share: what an entity
// shows, the vector behind it, a vector changed with its old state
// recorded, and the window's editing state (associative hatches that
// follow their boundaries, the reload left for the idle pass).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/lstr.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/vector_types.h"

namespace Dravio {
class ICADEntity;
}
namespace VelumoLib {
class IVelumoVector;
class IVelumoVectorHatch;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

class TRectifiedImageForm;
class TRctfdEditStep;

TEntityAppID RctfdEntityPair(Dravio::ICADEntity* entity);
std::uintptr_t RctfdEntityWord0(Dravio::ICADEntity* entity);
// 0xFFFFFFFF when the drawing does not hold it.
std::uint32_t RctfdEntityIndex(TRectifiedImageForm& form, Dravio::ICADEntity* entity);
// Control points and measures: objects of the image, not vectors.
bool IsRctfdObjectEntity(const TEntityAppID& pair);
// The vector an entity shows (by the run-time id in its word 0); null for
// the image's own objects and for an entity without vector.
Fondix::StdRef<VelumoLib::IVelumoVector> RctfdVectorOf(TRectifiedImageForm& form,
                                                       Dravio::ICADEntity* entity);

// True when the set holds a hatch.
bool HasHatches(VelumoLib::IVelumoVectors* vectors);
// Calls fn(hatch vector, its path-vector ids) for every associative hatch
// of the set that lists the boundary, or one of the boundaries, among its
// paths; one walk over the hatches.
void ForEachHatchBoundedBy(
    VelumoLib::IVelumoVectors* vectors, const std::set<VelumoLib::VelumoVectorUniqueID>& boundaries,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn);
void ForEachHatchBoundedBy(
    VelumoLib::IVelumoVectors* vectors, VelumoLib::VelumoVectorUniqueID boundary,
    const std::function<void(VelumoLib::IVelumoVectorHatch*,
                             const std::vector<VelumoLib::VelumoVectorUniqueID>&)>& fn);

// The associative hatches of a set by the boundaries they list, from one
// walk over the hatches: for a command that deletes many boundaries.
class THatchesByBoundary {
 public:
  explicit THatchesByBoundary(VelumoLib::IVelumoVectors* vectors);
  bool Empty() const { return pairs_.empty(); }
  // Calls fn(hatch) for every hatch that listed the boundary when the index
  // was made and is still in the set and associative.
  void ForEach(VelumoLib::VelumoVectorUniqueID boundary,
               const std::function<void(VelumoLib::IVelumoVectorHatch*)>& fn) const;

 private:
  VelumoLib::IVelumoVectors* vectors_;
  // (boundary, hatch's run-time id), sorted.
  std::vector<std::pair<VelumoLib::VelumoVectorUniqueID, VelumoLib::VelumoVectorRuntimeID>> pairs_;
};

// Runs change(vector); when it answers true, a record of the vector's old
// and new state joins the step.
template <class F>
bool ChangeRctfdVector(TRectifiedImageForm& form, TRctfdEditStep& step, Dravio::ICADEntity* entity,
                       VelumoLib::IVelumoVector* vector, F&& change);

// The window's editing state.
class TRctfdEditing {
 public:
  explicit TRctfdEditing(TRectifiedImageForm& form);
  ~TRctfdEditing();
  TRctfdEditing(const TRctfdEditing&) = delete;
  TRctfdEditing& operator=(const TRctfdEditing&) = delete;

  // The window's two property records in the linker (new objects and the
  // selection), made current; taken out again when the window goes.
  void JoinDataLinker();
  void LeaveDataLinker();
  // The window became the active one: the linker and the command line
  // follow it.
  void FormActivate();

  // The drawing's entity-change notification, off while the drawing loads.
  void InstallEntityChangeNotify();
  void RemoveEntityChangeNotify();

  bool ReloadPending() const { return reloadPending_; }
  void SetReloadPending() { reloadPending_ = true; }
  // Boundaries changed since the last idle pass.
  bool HatchUpdatePending() const { return !changedBoundaries_.empty(); }

  // The idle pass: the associative hatches of changed boundaries take
  // their paths from the boundaries again, then a pending reload rebuilds
  // the drawing. True when it reloaded.
  bool Idle();
  // A hatch the rebuild changed, with its state before.
  using THatchRebuilt =
      std::function<void(VelumoLib::IVelumoVector* hatch, const TRctfdVectorState& before)>;
  // Rebuilds the paths of every associative hatch that lists the vector
  // (one of the vectors); true when one's path changed, which leaves the
  // drawing to be reloaded. With `rebuilt`, each hatch that came out
  // different is handed to it.
  bool RebuildHatchesOf(VelumoLib::VelumoVectorUniqueID boundary,
                        const THatchRebuilt& rebuilt = nullptr);
  // `tick`, when given, is called for every hatch looked at: work on a
  // large drawing shows its progress with it.
  bool RebuildHatchesOf(const std::set<VelumoLib::VelumoVectorUniqueID>& boundaries,
                        const THatchRebuilt& rebuilt = nullptr,
                        const std::function<void()>& tick = nullptr);
  // The end of an undo step: the hatches of the boundaries changed in it
  // follow them now, so that the step holds their change too.
  // `tick` as for RebuildHatchesOf, and for every boundary looked at.
  void RebuildChangedHatches(const THatchRebuilt& rebuilt,
                             const std::function<void()>& tick = nullptr);
  // An undo or redo gave every object its recorded state, hatches too:
  // the changes it made to boundaries move no hatch.
  void ForgetChangedBoundaries();
  // Before a vector changes: a boundary of an associative hatch keeps its
  // outline, so that a change that leaves the outline as it was (colour,
  // width, layer, Z...) rebuilds none of its hatches.
  void KeepOutline(VelumoLib::IVelumoVector* vector);

  // For its life a replay gives objects their recorded state: their
  // changes note no boundary (the replay forgets them when it ends).
  class TQuiet {
   public:
    explicit TQuiet(TRctfdEditing* editing) : editing_(editing) {
      if (editing_) ++editing_->quiet_;
    }
    ~TQuiet() {
      if (editing_) --editing_->quiet_;
    }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

   private:
    TRctfdEditing* editing_;
  };

 private:
  // What of a boundary its hatches' paths are built from.
  struct TOutline {
    VelumoLib::VelumoVectorKind kind{};
    unsigned closed = 1;
    std::uint32_t degree = 0;
    std::vector<Kartex::T_POINT2D> points;
    std::vector<std::uint8_t> vertexTypes;
    static TOutline Of(VelumoLib::IVelumoVector* vector);
    bool operator==(const TOutline& o) const;
  };
  static void EntityChangedCB(Dravio::ICADEntity* entity, void* user);
  // The changed boundaries whose outline is not the one kept before.
  std::set<VelumoLib::VelumoVectorUniqueID> TakeReshapedBoundaries(
      const std::function<void()>& tick = nullptr);

  TRectifiedImageForm& form_;
  bool reloadPending_ = false;
  bool installed_ = false;
  bool joined_ = false;
  int quiet_ = 0;
  Lintra::LStrHandleW propsText_ = nullptr;
  std::set<VelumoLib::VelumoVectorUniqueID> changedBoundaries_;
  // Since the last rebuild: the boundaries of associative hatches (filled
  // on first need) and the outlines they had before their first change.
  std::optional<std::set<VelumoLib::VelumoVectorUniqueID>> boundaries_;
  std::map<VelumoLib::VelumoVectorUniqueID, TOutline> keptOutlines_;
};

// ---- template body

void StoreRctfdVectorChange(TRectifiedImageForm& form, TRctfdEditStep& step,
                            Dravio::ICADEntity* entity, VelumoLib::IVelumoVector* vector,
                            const TRctfdVectorState& before);
// TRctfdEditing::KeepOutline of the form's editing state, when it has one.
void KeepRctfdOutline(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector);

template <class F>
bool ChangeRctfdVector(TRectifiedImageForm& form, TRctfdEditStep& step, Dravio::ICADEntity* entity,
                       VelumoLib::IVelumoVector* vector, F&& change) {
  if (!vector) return false;
  // The old state as saved bytes: no twin enters the vector set.
  const TRctfdVectorState before = TRctfdVectorState::Of(vector);
  KeepRctfdOutline(form, vector);
  if (!change(vector)) return false;
  StoreRctfdVectorChange(form, step, entity, vector, before);
  return true;
}

}  // namespace velumo

namespace velumo {
// Values of the window's settings set; the fallback when the tag is absent.
double RctfdSettingReal(TRectifiedImageForm& form, std::uint32_t tag, double fallback);
std::int32_t RctfdSettingInt(TRectifiedImageForm& form, std::uint32_t tag, std::int32_t fallback);
void SetRctfdSettingReal(TRectifiedImageForm& form, std::uint32_t tag, double value);
void SetRctfdSettingInt(TRectifiedImageForm& form, std::uint32_t tag, std::int32_t value);
}  // namespace velumo
