#pragma once
// Where the snap search looks: a grid over a conservative snap envelope of
// every entity (every point any mode can give lies inside it), the lines of
// the segments an intersection snap may extend (lines, and the end sides of
// polylines: their crossings can lie anywhere along those lines), and the
// entities changed since the grid was built, which are tried whatever their
// old envelope said. Candidates come back as list positions in list order,
// so trying them gives the results of a walk over every entity.
#include <cstdint>
#include <span>
#include <vector>

#include "dravio/model/drawing_pick_index.h"
#include "dravio/model/entity_data.h"

namespace Dravio {

class CDrawingSnapIndex {
 public:
  // The index answers for the drawing at this change stamp.
  bool IsCurrent(uint64_t stamp) const { return built_ && stamp_ == stamp; }
  void Invalidate() { built_ = false; }

  void BeginBuild(unsigned count);
  // Position pos (increasing) has this envelope.
  void AddBox(unsigned pos, const T_POINT2D& lo, const T_POINT2D& hi);
  // Position pos is tried by every query.
  void AddAlways(unsigned pos);
  // Position pos has a segment from a to b that may be extended.
  void AddExtendable(unsigned pos, const T_POINT2D& a, const T_POINT2D& b);
  void EndBuild(uint64_t stamp);

  // An entity changed. stampMoved: the drawing's stamp has just moved from
  // stamp - 1 to stamp for this change alone. Too many changes since the
  // build, or a stamp move the index did not follow, call for a new build.
  void EntityChanged(CADEntityRuntimeID_Dummy* id, bool stampMoved, uint64_t stamp);
  // The entities changed since the build.
  std::span<CADEntityRuntimeID_Dummy* const> Changed() const { return changed_; }

  // Positions whose envelope meets the box around the cursor, those always
  // tried, the extra ones given, and with extensions those whose extendable
  // segment's line passes within reach of the cursor: ascending, once each.
  void Query(const T_POINT2D& cursor, double reach, bool extensions,
             std::span<const unsigned> extra, std::vector<unsigned>& out) const;

 private:
  // Entities changed before a new build pays off.
  static constexpr size_t kMaxChanged = 128;

  CDrawingPickIndex grid_;
  // The line of each extendable segment as unit normal and offset.
  std::vector<double> normalX_, normalY_, offset_;
  std::vector<unsigned> extendablePos_;
  std::vector<CADEntityRuntimeID_Dummy*> changed_;
  uint64_t stamp_ = 0;
  bool built_ = false;
};

}  // namespace Dravio
