/*
 * Builds and queries a uniform grid that narrows a hit test to the entities near a rectangle. A
 * build runs from BeginBuild through AddBox and AddAlways to EndBuild, which sizes the cells from
 * the pending boxes and packs the positions into one array. Boxes that span too many cells join
 * the always-tested list. Query then merges that list with the cells the rectangle touches, and
 * EntityMoved keeps the index current across single box changes by following the change stamp.
 */
#include "dravio/model/drawing_pick_index.h"

#include <algorithm>
#include <cmath>

namespace Dravio {

namespace {

// A box spanning more cells than this is tested by every query instead.
constexpr long kMaxCellsPerBox = 256;

}  // namespace

// Add a kind here only if none of its hits can fall outside the box of its points, or picks near
// its edge would miss it.
bool CDrawingPickIndex::BoundedByBox(unsigned type) {
  switch (type) {
    case CAD_ENTITY_POINT:
    case CAD_ENTITY_LINE:
    case CAD_ENTITY_POLYLINE:
    case CAD_ENTITY_RECT:
    case CAD_ENTITY_SQUARE:
    case CAD_ENTITY_TRIANGLE:
      return true;
    default:
      return false;
  }
}

void CDrawingPickIndex::Clear() {
  pending_.clear();
  always_.clear();
  moved_.clear();
  cellStart_.clear();
  cellItems_.clear();
  nx_ = ny_ = 0;
  built_ = false;
}

// Clear also empties always_, so AddAlways has to be called after this.
void CDrawingPickIndex::BeginBuild(unsigned count) {
  Clear();
  pending_.reserve(count);
}

void CDrawingPickIndex::AddBox(unsigned pos, const T_POINT2D& lo, const T_POINT2D& hi) {
  pending_.push_back({lo.x, lo.y, hi.x, hi.y, pos, false});
}

// Clamping before the cast sends far coordinates to an edge cell. With origin 0, width 10 and 5
// cells, 27 gives cell 2, -30 gives 0, and 50, the far edge itself, gives 4. Needs nx_ of at least
// 1.
int CDrawingPickIndex::CellX(double x) const {
  const double c = std::floor((x - origin_.x) / cellW_);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(nx_ - 1)));
}

int CDrawingPickIndex::CellY(double y) const {
  const double c = std::floor((y - origin_.y) / cellH_);
  return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(ny_ - 1)));
}

// Takes the upper middle without a full sort: extents 1, 2, 9 and 40 give 9. pending_ must not be
// empty.
double CDrawingPickIndex::MiddleExtent(double Entry::*lo, double Entry::*hi) {
  extents_.resize(pending_.size());
  for (size_t i = 0; i < pending_.size(); ++i) extents_[i] = pending_[i].*hi - pending_[i].*lo;
  const auto middle = extents_.begin() + extents_.size() / 2;
  std::nth_element(extents_.begin(), middle, extents_.end());
  return *middle;
}

// Two passes (count, then fill) keep every cell's positions in one array,
// in increasing order.
void CDrawingPickIndex::EndBuild(uint64_t stamp) {
  stamp_ = stamp;
  built_ = true;
  if (pending_.empty()) return;
  T_POINT2D lo{pending_[0].loX, pending_[0].loY}, hi{pending_[0].hiX, pending_[0].hiY};
  for (const Entry& e : pending_) {
    lo = {std::min(lo.x, e.loX), std::min(lo.y, e.loY)};
    hi = {std::max(hi.x, e.hiX), std::max(hi.y, e.hiY)};
  }
  // About one box a cell, but no cell narrower than the middle box: a box
  // then lies in a few cells, not in hundreds.
  const int side =
      std::clamp(static_cast<int>(std::sqrt(static_cast<double>(pending_.size()))), 1, 2048);
  const double width = hi.x - lo.x, height = hi.y - lo.y;
  origin_ = lo;
  // For 100 boxes over a width of 1000, side is 10 and an even cell 100 wide; a middle box of 250
  // raises that to 250 and leaves 4 columns. The 1e-9 keeps CellX from dividing by zero when all
  // boxes share one x.
  cellW_ = std::max({width / side, MiddleExtent(&Entry::loX, &Entry::hiX), 1e-9});
  cellH_ = std::max({height / side, MiddleExtent(&Entry::loY, &Entry::hiY), 1e-9});
  nx_ = std::clamp(static_cast<int>(std::ceil(width / cellW_)), 1, side);
  ny_ = std::clamp(static_cast<int>(std::ceil(height / cellH_)), 1, side);
  cellStart_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
  for (Entry& e : pending_) {
    const int x0 = CellX(e.loX), x1 = CellX(e.hiX), y0 = CellY(e.loY), y1 = CellY(e.hiY);
    if (static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerBox) {
      always_.push_back(e.pos);
      e.large = true;
      continue;
    }
    // Each count goes one slot past its cell, so the running sum below turns slot c into the start
    // of cell c: counts 2, 0, 3 become 0, 2, 2, 5.
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ++cellStart_[static_cast<size_t>(y) * nx_ + x + 1];
  }
  for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
  cellItems_.resize(cellStart_.back());
  // A copy of the starts serves as write positions, since Query still needs cellStart_ unchanged.
  fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (const Entry& e : pending_) {
    if (e.large) continue;
    // These must be the same cells as in the counting pass, or a cell would be filled past its
    // range.
    const int x0 = CellX(e.loX), x1 = CellX(e.hiX), y0 = CellY(e.loY), y1 = CellY(e.hiY);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) cellItems_[fill_[static_cast<size_t>(y) * nx_ + x]++] = e.pos;
  }
  std::sort(always_.begin(), always_.end());
  pending_.clear();
}

void CDrawingPickIndex::EntityMoved(CADEntityRuntimeID_Dummy* id, uint64_t stamp) {
  if (!built_) return;
  // An index at stamp 7 accepts only 8; 9 means a change it never saw. The size test comes before
  // the search for repeats, so once the list is full even a known id forces a new build.
  if (stamp_ + 1 != stamp || moved_.size() >= kMaxMoved) {
    built_ = false;
    return;
  }
  stamp_ = stamp;
  if (std::find(moved_.begin(), moved_.end(), id) == moved_.end()) moved_.push_back(id);
}

void CDrawingPickIndex::Query(const T_POINT2D& lo, const T_POINT2D& hi,
                              std::vector<unsigned>& out) const {
  // Followed entities are not added here; the caller takes them from MovedEntities.
  out.assign(always_.begin(), always_.end());
  if (nx_ > 0) {
    const int x0 = CellX(lo.x), x1 = CellX(hi.x), y0 = CellY(lo.y), y1 = CellY(hi.y);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const size_t c = static_cast<size_t>(y) * nx_ + x;
        out.insert(out.end(), cellItems_.begin() + cellStart_[c],
                   cellItems_.begin() + cellStart_[c + 1]);
      }
  }
  // A box lying in several cells was appended once for each, and unique drops only neighbouring
  // repeats, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace Dravio
