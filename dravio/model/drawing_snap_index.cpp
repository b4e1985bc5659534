#include "dravio/model/drawing_snap_index.h"

#include <algorithm>
#include <cmath>

namespace Dravio {

void CDrawingSnapIndex::BeginBuild(unsigned count) {
  grid_.BeginBuild(count);
  normalX_.clear();
  normalY_.clear();
  offset_.clear();
  extendablePos_.clear();
  changed_.clear();
  built_ = false;
}

void CDrawingSnapIndex::AddBox(unsigned pos, const T_POINT2D& lo, const T_POINT2D& hi) {
  grid_.AddBox(pos, lo, hi);
}

void CDrawingSnapIndex::AddAlways(unsigned pos) {
  grid_.AddAlways(pos);
}

void CDrawingSnapIndex::AddExtendable(unsigned pos, const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // A zero-length segment has no line to extend.
  if (!(len > 0.0) || !std::isfinite(len)) return;
  const double nx = -dy / len, ny = dx / len;
  normalX_.push_back(nx);
  normalY_.push_back(ny);
  offset_.push_back(nx * a.x + ny * a.y);
  extendablePos_.push_back(pos);
}

void CDrawingSnapIndex::EndBuild(uint64_t stamp) {
  grid_.EndBuild(stamp);
  stamp_ = stamp;
  built_ = true;
}

void CDrawingSnapIndex::EntityChanged(CADEntityRuntimeID_Dummy* id, bool stampMoved,
                                      uint64_t stamp) {
  if (!built_) return;
  if (stampMoved) {
    if (stamp_ + 1 != stamp) {
      // Some other change came first: the list itself may differ.
      built_ = false;
      return;
    }
    stamp_ = stamp;
  }
  if (std::find(changed_.begin(), changed_.end(), id) != changed_.end()) return;
  if (changed_.size() >= kMaxChanged) {
    built_ = false;
    return;
  }
  changed_.push_back(id);
}

void CDrawingSnapIndex::Query(const T_POINT2D& cursor, double reach, bool extensions,
                              std::span<const unsigned> extra, std::vector<unsigned>& out) const {
  grid_.Query({cursor.x - reach, cursor.y - reach}, {cursor.x + reach, cursor.y + reach}, out);
  const size_t fromGrid = out.size();
  out.insert(out.end(), extra.begin(), extra.end());
  if (extensions) {
    // A little slack: the exact test is the snapper's.
    const double r = reach * (1 + 1e-9) + 1e-12;
    const size_t n = extendablePos_.size();
    for (size_t k = 0; k < n; ++k)
      if (std::fabs(normalX_[k] * cursor.x + normalY_[k] * cursor.y - offset_[k]) < r)
        out.push_back(extendablePos_[k]);
  }
  if (out.size() == fromGrid) return;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace Dravio
