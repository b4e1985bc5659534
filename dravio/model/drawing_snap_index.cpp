/*
 * Finds the list positions whose snap points may lie near a cursor. A build runs BeginBuild, Add
 * for the positions in turn and then EndBuild; bounded shapes enter the grid as boxes, with their
 * extendable lines kept in parallel arrays. Entity changes after that either join the changed list
 * or drop the build, which IsCurrent then shows to the caller. Query merges grid hits, the
 * caller's changed positions and line hits into one list.
 */
#include "dravio/model/drawing_snap_index.h"

#include <algorithm>
#include <cmath>

namespace Dravio {

namespace {

// A little slack on the line distance: the exact test is the snapper's.
double Slack(double reach) {
  // The absolute part keeps the limit above zero for a reach of 0, so a cursor exactly on a line
  // still passes the strict comparison.
  return reach * (1 + 1e-9) + 1e-12;
}

}  // namespace

void CDrawingSnapIndex::Shape::AddLine(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // The negated test also turns away a NaN length, and a third line is dropped because the arrays
  // hold two.
  if (lines >= 2 || !(len > 0.0) || !std::isfinite(len)) return;
  // The segment (0,2)-(4,2) gives normal (0,1) and offset 2; a cursor at (9,5) is then |5 - 2| = 3
  // from the line.
  normalX[lines] = -dy / len;
  normalY[lines] = dx / len;
  offset[lines] = normalX[lines] * a.x + normalY[lines] * a.y;
  ++lines;
}

bool CDrawingSnapIndex::Shape::Near(const T_POINT2D& qlo, const T_POINT2D& qhi,
                                    const T_POINT2D& cursor, double reach, bool extensions) const {
  if (!bounded) return true;
  // Boxes that only touch count as meeting.
  if (lo.x <= qhi.x && qlo.x <= hi.x && lo.y <= qhi.y && qlo.y <= hi.y) return true;
  if (!extensions) return false;
  for (unsigned k = 0; k < lines; ++k)
    if (std::fabs(normalX[k] * cursor.x + normalY[k] * cursor.y - offset[k]) < Slack(reach))
      return true;
  return false;
}

void CDrawingSnapIndex::BeginBuild(unsigned count) {
  grid_.BeginBuild(count);
  normalX_.clear();
  normalY_.clear();
  offset_.clear();
  extendablePos_.clear();
  changed_.clear();
  // Until EndBuild sets this again, EntityChanged ignores what it is told.
  built_ = false;
}

void CDrawingSnapIndex::Add(unsigned pos, const Shape& shape) {
  if (!shape.bounded) {
    // The position is tried by every search anyway, so its lines are not needed.
    grid_.AddAlways(pos);
    return;
  }
  grid_.AddBox(pos, shape.lo, shape.hi);
  // A polyline can enter its position twice here; Query removes the repeat.
  for (unsigned k = 0; k < shape.lines; ++k) {
    normalX_.push_back(shape.normalX[k]);
    normalY_.push_back(shape.normalY[k]);
    offset_.push_back(shape.offset[k]);
    extendablePos_.push_back(pos);
  }
}

void CDrawingSnapIndex::EndBuild(uint64_t stamp) {
  grid_.EndBuild(stamp);
  stamp_ = stamp;
  built_ = true;
}

void CDrawingSnapIndex::EntityChanged(CADEntityRuntimeID_Dummy* id, bool stampMoved, uint64_t stamp,
                                      bool shape) {
  if (!built_) return;
  if (stampMoved) {
    // With stamp_ at 7, a stamp of 8 is this one change; 9 means that another went by unfollowed.
    if (stamp_ + 1 != stamp) {
      // Some other change came first: the list itself may differ.
      built_ = false;
      return;
    }
    stamp_ = stamp;
  }
  if (!shape) return;
  auto it =
      std::find_if(changed_.begin(), changed_.end(), [id](const Changed& c) { return c.id == id; });
  if (it != changed_.end()) {
    // A repeated change marks the kept shape stale, so an id has one entry at most.
    it->known = false;
    return;
  }
  if (changed_.size() >= kMaxChanged) {
    built_ = false;
    return;
  }
  changed_.push_back({id, false, {}});
}

void CDrawingSnapIndex::Query(const T_POINT2D& cursor, double reach, bool extensions,
                              std::span<const unsigned> extra, std::vector<unsigned>& out) const {
  grid_.Query({cursor.x - reach, cursor.y - reach}, {cursor.x + reach, cursor.y + reach}, out);
  const size_t fromGrid = out.size();
  out.insert(out.end(), extra.begin(), extra.end());
  if (extensions) {
    const double r = Slack(reach);
    const size_t n = extendablePos_.size();
    for (size_t k = 0; k < n; ++k)
      if (std::fabs(normalX_[k] * cursor.x + normalY_[k] * cursor.y - offset_[k]) < r)
        out.push_back(extendablePos_[k]);
  }
  // With nothing added the grid's answer is returned as it came, which relies on the grid giving
  // ascending positions without repeats.
  if (out.size() == fromGrid) return;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace Dravio
