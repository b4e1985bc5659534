#include "platform/vistra/group_grid.h"

#include <algorithm>

namespace Vistra {

namespace {
constexpr std::int32_t kMaxGridSide = 512;
constexpr std::int64_t kMaxCellsPerBox = 64;
}  // namespace

void GroupGrid::Build(const std::vector<GridBox>& boxes) {
  cellStart_.clear();
  entries_.clear();
  oversized_.clear();
  cols_ = rows_ = 0;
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
  while ((maxX - minX) / cell_ + 1 > kMaxGridSide || (maxY - minY) / cell_ + 1 > kMaxGridSide)
    cell_ *= 2;
  originX_ = minX;
  originY_ = minY;
  cols_ = static_cast<std::int32_t>((maxX - minX) / cell_ + 1);
  rows_ = static_cast<std::int32_t>((maxY - minY) / cell_ + 1);
  // Two passes (count, then fill) keep the cells in one array.
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(cols_) * rows_ + 1, 0);
  auto span = [&](const GridBox& b, std::int32_t& c0, std::int32_t& r0, std::int32_t& c1,
                  std::int32_t& r1) {
    c0 = static_cast<std::int32_t>((b.Left - originX_) / cell_);
    c1 = static_cast<std::int32_t>((b.Right - originX_) / cell_);
    r0 = static_cast<std::int32_t>((b.Top - originY_) / cell_);
    r1 = static_cast<std::int32_t>((b.Bottom - originY_) / cell_);
    return std::int64_t(c1 - c0 + 1) * (r1 - r0 + 1) <= kMaxCellsPerBox;
  };
  std::int32_t c0, r0, c1, r1;
  for (const GridBox& b : boxes) {
    if (!span(b, c0, r0, c1, r1)) continue;
    for (std::int32_t r = r0; r <= r1; ++r)
      for (std::int32_t c = c0; c <= c1; ++c) ++counts[static_cast<std::size_t>(r) * cols_ + c];
  }
  cellStart_.assign(counts.size(), 0);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i + 1 < counts.size(); ++i) {
    cellStart_[i] = total;
    total += counts[i];
  }
  cellStart_.back() = total;
  entries_.resize(total);
  std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (const GridBox& b : boxes) {
    if (!span(b, c0, r0, c1, r1)) {
      oversized_.push_back(b.Slot);
      continue;
    }
    for (std::int32_t r = r0; r <= r1; ++r)
      for (std::int32_t c = c0; c <= c1; ++c)
        entries_[fill[static_cast<std::size_t>(r) * cols_ + c]++] = b.Slot;
  }
}

void GroupGrid::Candidates(std::int32_t x, std::int32_t y, std::vector<std::uint32_t>& out) const {
  out.insert(out.end(), oversized_.begin(), oversized_.end());
  if (cols_ == 0 || x < originX_ || y < originY_) return;
  const std::int64_t c = (x - originX_) / cell_, r = (y - originY_) / cell_;
  if (c >= cols_ || r >= rows_) return;
  const std::size_t i = static_cast<std::size_t>(r * cols_ + c);
  out.insert(out.end(), entries_.begin() + cellStart_[i], entries_.begin() + cellStart_[i + 1]);
}

}  // namespace Vistra
