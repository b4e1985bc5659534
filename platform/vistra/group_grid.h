#pragma once
// Uniform grid over group boxes: each cell lists the groups whose box,
// grown by the pick margin, meets it. Huge boxes go to one list of their own
// so that a group never fills thousands of cells.
#include <cstdint>
#include <vector>

namespace Vistra {

struct GridBox {
  std::int32_t Left, Top, Right, Bottom;
  std::uint32_t Slot;
};

class GroupGrid {
 public:
  void Build(const std::vector<GridBox>& boxes);
  // Slots whose listed box may hold (x, y); each at most once.
  void Candidates(std::int32_t x, std::int32_t y, std::vector<std::uint32_t>& out) const;

 private:
  std::int64_t originX_ = 0, originY_ = 0;
  std::int64_t cell_ = 256;
  std::int32_t cols_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;  // cols*rows+1 offsets into entries_
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> oversized_;
};

}  // namespace Vistra
