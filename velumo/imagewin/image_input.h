#pragma once
// The records an image window hands its tool host: mouse requests built
// from the cursor's place along the coordinate chain, key requests and the
// paint surface's notices.
#include <Qt>
#include <cstdint>

#include "platform/kartex/types.h"
#include "platform/utensa/tool_records.h"

namespace velumo {

// The cursor along the chain client -> device -> drawing -> space.
struct TInputPoint {
  std::int32_t DeviceX = 0, DeviceY = 0;  // client + scroll - 2068, y down, truncated
  Kartex::T_POINT2D Drawing{0, 0};
  Kartex::T_POINT2D Space{0, 0};
};

// Left 1, middle 2, right 3; 0 for other buttons.
std::uint32_t RequestButton(Qt::MouseButton button);
// The held buttons' values ORed (left and right together read as 3, like
// right alone: the record's format has it so).
std::uint32_t RequestHeldButtons(Qt::MouseButtons buttons);

// A mouse request of a real event: the cursor, the document's elevation as
// the point's z, the buttons and the Shift, Alt and Ctrl states; all other
// bytes zero. Byte 111 is 1 (a real event: the tools read kind 3 with it as
// a double click, without it as a typed point).
Utensa::MouseToolRequest MakeImageMouseRequest(std::uint32_t kind, const TInputPoint& at,
                                               double elevation, std::uint32_t buttons,
                                               Qt::KeyboardModifiers shift);
Utensa::KeyToolRequest MakeImageKeyRequest(int key, Qt::KeyboardModifiers shift);

#pragma pack(push, 1)
// The paint surface's notice around paint and key messages.
inline constexpr std::uint32_t kRequestPaintNotice = 5;
struct PaintToolNotice {
  std::uint32_t Size = sizeof(PaintToolNotice);
  std::uint32_t Kind = kRequestPaintNotice;
  std::uint32_t Phase = 0;  // 0 before a key, 1 after; 2 before a paint, 3 after

  Utensa::ToolRequestHeader* Header() { return reinterpret_cast<Utensa::ToolRequestHeader*>(this); }
};
#pragma pack(pop)
static_assert(sizeof(PaintToolNotice) == 12);

}  // namespace velumo
