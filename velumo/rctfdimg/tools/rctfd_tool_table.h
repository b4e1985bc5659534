#pragma once
// The tools of a rectified-image window, in the order they are made,
// registered and destroyed, with what the host does for each: the cursor
// of every step, whether activating it keeps the selection, when a step
// clears the two-point read-out, and what a progress report shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velumo/imagewin/image_tool_parts.h"

namespace Ferrux {
class CFerruxTool;
}

namespace velumo {

// What a progress report of the tool does.
enum class TRctfdProgress : std::uint8_t {
  kNone,         // nothing; answers 0
  kNoHandler,    // answers 1
  kFull,         // full read-out of points 1-2
  kBox,          // dX and dY of points 1-2
  kFullAtStep1,  // full read-out of points 1-2 at step 1 only
  kAlign,        // points 1-2 at step 1, points 3-4 at step 3
  kText,         // the text tool's reported base line
  kSelect,       // a pick, or the box read-out of the window
  kPan,          // scrolling
  kStroke,       // the raster pencil and eraser
  kRepaint,      // the floating pasted raster follows the cursor
};

// Steps whose report clears the read-out: bit i for step i.
inline constexpr std::uint32_t kClearAtEveryStep = 0xFFFFFFFFu;

struct TRctfdToolRow {
  const char16_t* name;
  // Steps 0 to 3, then every later step.
  std::array<int, 5> cursors;
  bool keepsSelection;
  std::uint32_t clearSteps;
  // A step also drops the transform's feedback shape and repaints.
  bool clearsShapeOnStep;
  TRctfdProgress progress;
};

inline constexpr std::size_t kRctfdToolCount = 44;
extern const std::array<TRctfdToolRow, kRctfdToolCount> kRctfdTools;

// Index in kRctfdTools; kRctfdToolCount when the name is none of them.
std::size_t RctfdToolIndex(std::u16string_view name);
// The cursor a tool shows at a step (not "_select"'s, which the host
// chooses from the grip and Shift).
int RctfdToolCursor(std::size_t index, std::uint32_t step);
// The view tools that run over another one: "_pan" and the zooms.
bool IsRctfdViewTool(std::u16string_view name);

// Makes tool `index` with the set-up that comes before registering.
Ferrux::CFerruxTool* MakeRctfdTool(std::size_t index);
// The set-up that comes after registering; `defaultText` is the text tool's.
void SetUpRegisteredRctfdTool(std::size_t index, Ferrux::CFerruxTool* tool,
                              const char16_t* defaultText);

}  // namespace velumo
