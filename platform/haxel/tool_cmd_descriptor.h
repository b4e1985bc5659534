#pragma once
// What a ready-made handler needs to know of the window tool it drives.
#include <cstdint>

namespace Haxel {

enum class TValueKind : std::uint8_t {
  kNone,
  kToolValue,     // the tool's own typed value (an angle, a factor, a distance)
  kSettingsTag,   // a number kept in the window's document settings
  kSettingsStep,  // options "+" and "-" step a settings number
  kOffset,        // the offset tool: a through point, or a distance (default
                  // from the settings tag) and then the side
  kPointZ,        // a typed number is the Z of the point the tool picks
};

// How a typed tool value is read: as it is, or as degrees the tool takes
// in radians.
enum class TValueUnit : std::uint8_t { kPlain, kDegrees };

// What an option keyword of the definition does, by its place in the list.
enum class TOptionKind : std::uint8_t { kNone, kCloseFigure, kDropLastPoint, kStepUp, kStepDown };

struct TToolCmdDescriptor {
  const char* factory;     // the factory's name
  std::uint8_t temporary;  // SelectTool's flag
  std::uint8_t points;     // points of one figure; 0 for none
  bool list;               // points until Enter
  bool repeats;            // starts the next figure once one is done
  bool imageCoordinates;   // typed points without "!" are image coordinates
  bool needsSelection;     // works on the selection: refused when nothing is selected
  TValueKind value = TValueKind::kNone;
  std::uint32_t tag = 0;  // settings tag of the value
  TOptionKind options[2] = {TOptionKind::kNone, TOptionKind::kNone};
  TValueUnit unit = TValueUnit::kPlain;
};

}  // namespace Haxel
