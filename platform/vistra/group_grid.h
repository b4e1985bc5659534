#pragma once
// Uniform grid over group boxes: each cell lists the groups whose box,
// grown by the pick margin, meets it. Huge boxes go to one list of their own
// so that a group never fills thousands of cells.
//
// Built once over all boxes, then kept up to date box by box: a replaced or
// deleted group touches only its own cells. A removed box's entries are
// left in place, stale by their slot's stamp, until they make half of a
// cell's list: then the cell is swept, so a removal costs the same however
// full its cells are. Boxes added beyond the built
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
  // A slot with the stamp it had when listed: stale once the slot's stamp
  // moved on.
  struct Entry {
    std::uint32_t Slot, Stamp;
  };
  // The cells of a box; false when it goes to the huge list.
  bool CellSpan(const GridBox& b, Span& s) const;
  std::size_t Cell(std::int32_t c, std::int32_t r) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + c;
  }
  Entry Listed(std::uint32_t slot);
  bool Live(const Entry& e) const { return stamp_[e.Slot] == e.Stamp; }
  void Sweep(std::size_t cell);
  void SweepOversized();

  std::int64_t originX_ = 0, originY_ = 0;
  std::int64_t cell_ = 256;
  std::int32_t cols_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;  // cols*rows+1 offsets into entries_
  std::vector<std::uint32_t> cellCount_;  // entries from each start, stale ones too
  std::vector<std::uint32_t> cellStale_;  // of which stale, with those added to the cell
  std::vector<Entry> entries_;
  std::unordered_map<std::size_t, std::vector<Entry>> added_;  // by cell
  std::vector<Entry> oversized_;
  std::size_t oversizedStale_ = 0;
  std::size_t builtOversized_ = 0;
  std::vector<std::uint32_t> stamp_;  // by slot
};

}  // namespace Vistra
