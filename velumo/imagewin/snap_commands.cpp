/*
 * Turns snap command ids into button flags, and the flags into the packed entries that the
 * settings record points to. Apply flips a flag; for the mode buttons Rebuild then rewrites the
 * entries from the front, so their order is the table's and not that of the presses. The on/off
 * flag leaves modes and entries alone.
 */
#include "velumo/imagewin/snap_commands.h"

namespace velumo {

namespace {

struct TModeRow {
  std::uint16_t Id;
  std::uint32_t Code;
  std::int32_t Priority;
  std::uint32_t Bit0;
};

// 811 has no command and no row; 815 is handled with 814.
constexpr TModeRow kModeRows[] = {
    {812, Dravio::CAD_SNAP_END, 0, 0},          {813, Dravio::CAD_SNAP_MIDDLE, 0, 0},
    {814, Dravio::CAD_SNAP_INTERSECTION, 0, 0}, {815, Dravio::CAD_SNAP_INTERSECTION, -500, 1},
    {816, Dravio::CAD_SNAP_CENTRE, 0, 0},       {817, Dravio::CAD_SNAP_QUADRANT, 0, 0},
    {818, Dravio::CAD_SNAP_TANGENT, 0, 0},      {819, Dravio::CAD_SNAP_PERPENDICULAR, 0, 0},
    {820, Dravio::CAD_SNAP_PARALLEL, 0, 0},     {821, Dravio::CAD_SNAP_NODE, 0, 0},
    {822, Dravio::CAD_SNAP_NEAREST, -1000, 0},  {823, Dravio::CAD_SNAP_ORTHO_90, -1000, 0},
    {824, Dravio::CAD_SNAP_ORTHO_H, -1000, 0},  {825, Dravio::CAD_SNAP_ORTHO_V, -1000, 0},
    {826, Dravio::CAD_SNAP_ORTHO_45, -1000, 0}, {827, Dravio::CAD_SNAP_ORTHO_5, -1000, 0},
};

}  // namespace

bool IsSnapCmd(std::uint16_t id) {
  return id == kSnapOnOffCmd || id == kSnapAllOffCmd ||
         (id >= kSnapFirstModeCmd && id <= kSnapLastModeCmd);
}

TSnapButtons::TSnapButtons() {
  // The settings point into this object's own array, so a plain copy would still point at the
  // original's entries.
  settings_.Entries = entries_.data();
}

bool TSnapButtons::IsPressed(std::uint16_t id) const {
  return id >= kSnapFirstModeCmd && id <= kSnapLastModeCmd && pressed_[id - kSnapFirstModeCmd];
}

bool TSnapButtons::IsChecked(std::uint16_t id) const {
  return id == kSnapOnOffCmd ? snapOn_ : IsPressed(id);
}

bool TSnapButtons::Apply(std::uint16_t id) {
  if (!IsSnapCmd(id)) return false;
  if (id == kSnapOnOffCmd) {
    snapOn_ = !snapOn_;
    return true;
  }
  if (id == kSnapAllOffCmd) {
    pressed_.fill(false);
    // Count alone ends the list; old entries may stay behind it until Rebuild writes over them.
    settings_.Count = 0;
    return true;
  }
  // No command is bound to 811: its flag stays down.
  if (id == kSnapFirstModeCmd) return true;
  bool& flag = pressed_[id - kSnapFirstModeCmd];
  flag = !flag;
  // Ortho modes exclude each other: with 823 down, pressing 824 leaves only 824, and pressing 824
  // again leaves none.
  if (id >= kSnapFirstOrthoCmd)
    for (std::uint16_t other = kSnapFirstOrthoCmd; other <= kSnapLastModeCmd; ++other)
      if (other != id) pressed_[other - kSnapFirstModeCmd] = false;
  Rebuild();
  return true;
}

void TSnapButtons::Rebuild() {
  std::uint32_t count = 0;
  std::optional<std::uint32_t> intersection;
  // Only bit 0 of the options is the buttons'; the rest stays as it was.
  auto setBit0 = [](Dravio::CADSnapEnableEntry& e, std::uint32_t bit) {
    e.Options = (e.Options & ~1u) | bit;
  };
  for (const TModeRow& row : kModeRows) {
    if (!IsPressed(row.Id)) continue;
    // Row 814 comes before 815, so its entry exists by now. With 812, 814 and 815 down, Count is 2
    // and entry 1 has bit 0 set; 815 without 814 gets its own entry at priority -500.
    if (row.Id == kSnapExtensionCmd && intersection) {
      setBit0(entries_[*intersection], 1);
      continue;
    }
    if (count == kSnapEntryCapacity) break;
    Dravio::CADSnapEnableEntry& e = entries_[count];
    e.Code = row.Code;
    e.Priority = row.Priority;
    setBit0(e, row.Bit0);
    if (row.Id == kSnapIntersectionCmd) intersection = count;
    ++count;
  }
  settings_.Count = count;
}

}  // namespace velumo
