#pragma once
// A uniform grid over the boxes of the entities whose drawn shape lies
// inside the box of their points, so that a pick or a window tests only
// the entities near it. Candidates come back as list positions in list
// order, so a walk over them gives the results of a walk over all.
// Entities whose box changed since the build are followed, not indexed
// again: every query offers them (their old cells still may too).
#include <cstdint>
#include <span>
#include <vector>

#include "dravio/model/entity_data.h"

namespace Dravio {

class CDrawingPickIndex {
 public:
  // Kinds whose every hit (pick within a tolerance, or window) lies within
  // their box grown by the tolerance.
  static bool BoundedByBox(unsigned type);

  bool IsCurrent(uint64_t stamp) const { return built_ && stamp_ == stamp; }
  void Clear();
  void BeginBuild(unsigned count);
  // Position pos has this box; positions come in increasing order.
  void AddBox(unsigned pos, const T_POINT2D& lo, const T_POINT2D& hi);
  // Position pos is tested by every query.
  void AddAlways(unsigned pos) { always_.push_back(pos); }
  void EndBuild(uint64_t stamp);

  // An entity's box changed, and the drawing's stamp moved from stamp - 1
  // to stamp for that alone. Too many such changes, or a stamp move the
  // index did not follow, call for a new build.
  void EntityMoved(CADEntityRuntimeID_Dummy* id, uint64_t stamp);
  // The entities followed since the build; the drawing finds where they are.
  std::span<CADEntityRuntimeID_Dummy* const> MovedEntities() const { return moved_; }

  // Positions whose box meets the rectangle, and those always tested,
  // ascending and without repeats.
  void Query(const T_POINT2D& lo, const T_POINT2D& hi, std::vector<unsigned>& out) const;
  // Positions held in the cells, a box once for each cell it lies in.
  size_t CellEntries() const { return cellItems_.size(); }

 private:
  // Plain doubles: the packed point type would leave them unaligned here.
  struct Entry {
    double loX, loY, hiX, hiY;
    unsigned pos;
    bool large;  // spans too many cells: tested always
  };
  // Moved entities kept before a new build pays off.
  static constexpr size_t kMaxMoved = 1024;

  // The middle of the pending boxes' extents along one axis.
  double MiddleExtent(double Entry::*lo, double Entry::*hi);
  int CellX(double x) const;
  int CellY(double y) const;

  std::vector<Entry> pending_;
  std::vector<unsigned> always_;
  std::vector<CADEntityRuntimeID_Dummy*> moved_;
  std::vector<uint32_t> cellStart_;  // cells + 1 offsets into cellItems_
  std::vector<unsigned> cellItems_;
  std::vector<uint32_t> fill_;   // build scratch, kept between builds
  std::vector<double> extents_;  // build scratch
  T_POINT2D origin_{};
  double cellW_ = 1.0, cellH_ = 1.0;
  int nx_ = 0, ny_ = 0;
  uint64_t stamp_ = 0;
  bool built_ = false;
};

}  // namespace Dravio
