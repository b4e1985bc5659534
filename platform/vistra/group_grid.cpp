/*
 * Finds the slots whose boxes may hold a point by looking at one grid cell plus a list of boxes
 * that fit no cells. Build fixes origin, cell size and extent; until the next Build, Insert and
 * Remove map a box to cells through the same CellSpan, so an unchanged box leads back to its own
 * entries. Removal only moves the slot's stamp on, readers skip entries with an old stamp, and
 * sweeps drop them later.
 */
#include "platform/vistra/group_grid.h"

#include <algorithm>

namespace Vistra {

namespace {
constexpr std::int32_t kMaxGridSide = 512;
// A box over 8 by 8 cells is still listed in the cells; one over 9 by 8 (72) goes to the oversized
// list.
constexpr std::int64_t kMaxCellsPerBox = 64;
// Huge boxes added after the build that make a rebuild worth it.
constexpr std::size_t kRebuildAfterOversized = 256;
// Stale entries a list keeps before a sweep is worth it.
constexpr std::size_t kStaleKept = 16;
}  // namespace

// Stamps outlive Build and start at 0 for a new slot. If slot 7 is listed as {7, 0}, Remove moves
// its stamp to 1 and the next Insert lists {7, 1}, so the old entry stays stale.
GroupGrid::Entry GroupGrid::Listed(std::uint32_t slot) {
  if (slot >= stamp_.size()) stamp_.resize(std::size_t{slot} + 1, 0);
  return {slot, stamp_[slot]};
}

bool GroupGrid::CellSpan(const GridBox& b, Span& s) const {
  // Division truncates toward zero, so a box slightly left of or above the origin would land in
  // cell 0 without this test.
  if (cols_ == 0 || b.Left < originX_ || b.Top < originY_) return false;
  const std::int64_t c0 = (b.Left - originX_) / cell_, c1 = (b.Right - originX_) / cell_;
  const std::int64_t r0 = (b.Top - originY_) / cell_, r1 = (b.Bottom - originY_) / cell_;
  if (c1 >= cols_ || r1 >= rows_ || (c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerBox) return false;
  s = {static_cast<std::int32_t>(c0), static_cast<std::int32_t>(r0), static_cast<std::int32_t>(c1),
       static_cast<std::int32_t>(r1)};
  return true;
}

void GroupGrid::Build(const std::vector<GridBox>& boxes) {
  cellStart_.clear();
  cellCount_.clear();
  cellStale_.clear();
  entries_.clear();
  added_.clear();
  oversized_.clear();
  oversizedStale_ = 0;
  cols_ = rows_ = 0;
  builtOversized_ = 0;
  // With no columns CellSpan refuses every box, so later inserts go to the oversized list until a
  // rebuild.
  if (boxes.empty()) return;
  std::int64_t minX = boxes[0].Left, minY = boxes[0].Top;
  std::int64_t maxX = boxes[0].Right, maxY = boxes[0].Bottom;
  for (const GridBox& b : boxes) {
    minX = std::min<std::int64_t>(minX, b.Left);
    minY = std::min<std::int64_t>(minY, b.Top);
    maxX = std::max<std::int64_t>(maxX, b.Right);
    maxY = std::max<std::int64_t>(maxY, b.Bottom);
  }
  cell_ = 128;
  // Doubles the cell until both sides fit: an extent of 100000 pixels needs 782 cells of 128, but
  // 391 of 256.
  while ((maxX - minX) / cell_ + 1 > kMaxGridSide || (maxY - minY) / cell_ + 1 > kMaxGridSide)
    cell_ *= 2;
  originX_ = minX;
  originY_ = minY;
  cols_ = static_cast<std::int32_t>((maxX - minX) / cell_ + 1);
  rows_ = static_cast<std::int32_t>((maxY - minY) / cell_ + 1);
  // Two passes (count, then fill) keep the cells in one array.
  cellCount_.assign(static_cast<std::size_t>(cols_) * rows_, 0);
  Span s;
  for (const GridBox& b : boxes) {
    if (!CellSpan(b, s)) continue;
    for (std::int32_t r = s.R0; r <= s.R1; ++r)
      for (std::int32_t c = s.C0; c <= s.C1; ++c) ++cellCount_[Cell(c, r)];
  }
  cellStart_.assign(cellCount_.size() + 1, 0);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < cellCount_.size(); ++i) {
    // Running sum: counts 2, 0, 3 give starts 0, 2, 2 and a closing 5.
    cellStart_[i] = total;
    total += cellCount_[i];
  }
  cellStart_.back() = total;
  cellStale_.assign(cellCount_.size(), 0);
  entries_.resize(total);
  // A copy of the starts serves as write cursors, since cellStart_ must keep pointing at the first
  // entry of each cell.
  std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (const GridBox& b : boxes) {
    const Entry e = Listed(b.Slot);
    if (!CellSpan(b, s)) {
      oversized_.push_back(e);
      continue;
    }
    for (std::int32_t r = s.R0; r <= s.R1; ++r)
      for (std::int32_t c = s.C0; c <= s.C1; ++c) entries_[fill[Cell(c, r)]++] = e;
  }
  builtOversized_ = oversized_.size();
}

void GroupGrid::Insert(const GridBox& b) {
  const Entry e = Listed(b.Slot);
  Span s;
  if (!CellSpan(b, s)) {
    oversized_.push_back(e);
    return;
  }
  // The packed array has no room to grow inside a cell, so later entries go to the cell's own
  // vector in added_.
  for (std::int32_t r = s.R0; r <= s.R1; ++r)
    for (std::int32_t c = s.C0; c <= s.C1; ++c) added_[Cell(c, r)].push_back(e);
}

void GroupGrid::Remove(const GridBox& b) {
  if (b.Slot >= stamp_.size()) return;
  // Every entry of the slot goes stale at once.
  ++stamp_[b.Slot];
  Span s;
  if (!CellSpan(b, s)) {
    // Both conditions must hold: 17 stale of 33 listed are swept, 17 of 34 are not, nor are 16 of
    // 20.
    if (++oversizedStale_ > kStaleKept && 2 * oversizedStale_ > oversized_.size()) SweepOversized();
    return;
  }
  for (std::int32_t r = s.R0; r <= s.R1; ++r)
    for (std::int32_t c = s.C0; c <= s.C1; ++c) {
      const std::size_t i = Cell(c, r);
      std::size_t listed = cellCount_[i];
      if (auto it = added_.find(i); it != added_.end()) listed += it->second.size();
      if (++cellStale_[i] > kStaleKept && 2 * std::size_t{cellStale_[i]} > listed) Sweep(i);
    }
}

void GroupGrid::Sweep(std::size_t i) {
  const auto begin = entries_.begin() + cellStart_[i];
  // Compacts within the cell's own range; the starts stay, and the freed tail is unused until the
  // next Build.
  const auto kept =
      std::remove_if(begin, begin + cellCount_[i], [&](const Entry& e) { return !Live(e); });
  cellCount_[i] = static_cast<std::uint32_t>(kept - begin);
  if (auto it = added_.find(i); it != added_.end()) {
    std::erase_if(it->second, [&](const Entry& e) { return !Live(e); });
    if (it->second.empty()) added_.erase(it);
  }
  cellStale_[i] = 0;
}

void GroupGrid::SweepOversized() {
  std::erase_if(oversized_, [&](const Entry& e) { return !Live(e); });
  oversizedStale_ = 0;
}

bool GroupGrid::NeedsRebuild() const {
  const std::size_t live = oversized_.size() - std::min(oversizedStale_, oversized_.size());
  // Compared with the number found at build time, because boxes that were huge then would be huge
  // again after a rebuild.
  return live > builtOversized_ + kRebuildAfterOversized;
}

void GroupGrid::Candidates(std::int32_t x, std::int32_t y, std::vector<std::uint32_t>& out) const {
  const auto take = [&](auto first, auto last) {
    for (; first != last; ++first)
      if (Live(*first)) out.push_back(first->Slot);
  };
  // Taken before the extent test, since these boxes may lie outside the grid.
  take(oversized_.begin(), oversized_.end());
  if (cols_ == 0 || x < originX_ || y < originY_) return;
  const std::int64_t c = (x - originX_) / cell_, r = (y - originY_) / cell_;
  if (c >= cols_ || r >= rows_) return;
  const std::size_t i = Cell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
  take(entries_.begin() + cellStart_[i], entries_.begin() + cellStart_[i] + cellCount_[i]);
  if (auto it = added_.find(i); it != added_.end()) take(it->second.begin(), it->second.end());
}

}  // namespace Vistra
