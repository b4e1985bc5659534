/*
 * Fills tool points and input requests with their starting values, so that callers only set what
 * differs.
 */
#include "platform/utensa/tool_records.h"

namespace Utensa {

void InitVertexRecord(ToolPoint& point) {
  point.DeviceX = -1;
  point.DeviceY = -1;
  point.DrawingX = point.DrawingY = 0.0;
  point.SpaceX = point.SpaceY = point.SpaceZ = 0.0;
  // Clears the snapped and typed bits and keeps the others: 0x07 becomes 0x04.
  point.Flags &= static_cast<std::uint8_t>(~0x03u);
  auto* bytes = reinterpret_cast<std::uint8_t*>(&point);
  // Clears from VertexType to the end of the record, 96 - 68 = 28 bytes.
  std::memset(bytes + offsetof(ToolPoint, VertexType), 0,
              sizeof(ToolPoint) - offsetof(ToolPoint, VertexType));
}

void InitMouseToolRequest(MouseToolRequest& request) {
  request.Size = sizeof(MouseToolRequest);
  request.Kind = kRequestClick;
  InitVertexRecord(request.Point);
  request.Buttons = 0;
  request.Shift = request.Alt = request.Ctrl = request.RealEvent = 0;
}

KeyToolRequest MakeKeyToolRequest(std::uint32_t keyCode, bool shift, bool alt, bool ctrl) {
  // Zeroing the whole record first also clears the Unset bytes, which no line below writes.
  KeyToolRequest request{};
  request.Size = sizeof(KeyToolRequest);
  request.Kind = kRequestKey;
  request.KeyCode = keyCode;
  request.Shift = shift ? 1 : 0;
  request.Alt = alt ? 1 : 0;
  request.Ctrl = ctrl ? 1 : 0;
  return request;
}

void ToolRequest_Init(KeyToolRequest& request, std::uint32_t keyCode, std::uint16_t second) {
  request = MakeKeyToolRequest(keyCode, false, false, false);
  request.Zero = second;
}

}  // namespace Utensa
