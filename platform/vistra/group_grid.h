#pragma once
// Uniform grid over group boxes: each cell lists the groups whose box,
// grown by the pick margin, meets it. Huge boxes go to one list of their own
// so that a group never fills thousands of cells.
//
// Built once over all boxes, then kept up to date box by box: a replaced or
// deleted group touches only its own cells. Boxes added beyond the built
// extent join the list of huge boxes; the owner rebuilds when that list has
// grown too long (NeedsRebuild).
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Vistra {

struct GridBox {
  std::int32_t Left, Top, Right, Bottom;
  std::uint32_t Slot;
};

class GroupGrid {
 public:
  void Build(const std::vector<GridBox>& boxes);
  // The box must be given again, unchanged, to Remove.
  void Insert(const GridBox& box);
  void Remove(const GridBox& box);
  bool NeedsRebuild() const;
  // Slots whose listed box may hold (x, y); each at most once.
  void Candidates(std::int32_t x, std::int32_t y, std::vector<std::uint32_t>& out) const;

 private:
  struct Span {
    std::int32_t C0, R0, C1, R1;
  };
  // The cells of a box; false when it goes to the huge list.
  bool CellSpan(const GridBox& b, Span& s) const;
  std::size_t Cell(std::int32_t c, std::int32_t r) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + c;
  }

  std::int64_t originX_ = 0, originY_ = 0;
  std::int64_t cell_ = 256;
  std::int32_t cols_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;  // cols*rows+1 offsets into entries_
  std::vector<std::uint32_t> cellCount_;  // live entries from each start
  std::vector<std::uint32_t> entries_;
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> added_;  // by cell
  std::vector<std::uint32_t> oversized_;
  std::size_t builtOversized_ = 0;
};

}  // namespace Vistra
