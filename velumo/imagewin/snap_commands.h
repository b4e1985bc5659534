#pragma once
// The snap buttons of an image window and the snap settings they make for
// the snap friend tool: snap on (801), all off (802) and one flag per mode
// button 811-827, of which at most one ortho mode (823-827) is on.
#include <array>
#include <cstdint>
#include <optional>

#include "dravio/render/entity_snapper.h"

namespace velumo {

inline constexpr std::uint16_t kSnapOnOffCmd = 801;
inline constexpr std::uint16_t kSnapAllOffCmd = 802;
inline constexpr std::uint16_t kSnapFirstModeCmd = 811;
inline constexpr std::uint16_t kSnapEndPointCmd = 812;
inline constexpr std::uint16_t kSnapIntersectionCmd = 814;
inline constexpr std::uint16_t kSnapExtensionCmd = 815;
inline constexpr std::uint16_t kSnapFirstOrthoCmd = 823;
inline constexpr std::uint16_t kSnapLastModeCmd = 827;
inline constexpr std::size_t kSnapButtonCount = kSnapLastModeCmd - kSnapFirstModeCmd + 1;
inline constexpr std::size_t kSnapEntryCapacity = 32;

bool IsSnapCmd(std::uint16_t id);

class TSnapButtons {
 public:
  TSnapButtons();
  TSnapButtons(const TSnapButtons&) = delete;
  TSnapButtons& operator=(const TSnapButtons&) = delete;

  // Toggles as the buttons do and rebuilds the entries; false for an id
  // that is no snap command.
  bool Apply(std::uint16_t id);

  bool SnapOn() const { return snapOn_; }
  // Pressed state of a mode button 811-827; false for other ids.
  bool IsPressed(std::uint16_t id) const;
  // Pressed state of any snap command id, 801 included.
  bool IsChecked(std::uint16_t id) const;
  // The tool host sets the tolerance; the entries are the buttons'.
  Dravio::CADSnapEnableParms& Settings() { return settings_; }
  const Dravio::CADSnapEnableParms& Settings() const { return settings_; }
  const std::array<Dravio::CADSnapEnableEntry, kSnapEntryCapacity>& Entries() const {
    return entries_;
  }

 private:
  void Rebuild();

  bool snapOn_ = true;
  std::array<bool, kSnapButtonCount> pressed_{};
  std::array<Dravio::CADSnapEnableEntry, kSnapEntryCapacity> entries_{};
  Dravio::CADSnapEnableParms settings_{};
};

}  // namespace velumo
