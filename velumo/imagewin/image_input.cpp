/*
 * Fills the tool records for real mouse and key events from Qt's values. The button helpers map Qt
 * buttons to the record's own codes, and the two makers copy an already computed cursor point, a
 * button value and the modifier keys into a request. No coordinate is converted here, so the point
 * must arrive complete in all its frames.
 */
#include "velumo/imagewin/image_input.h"

namespace velumo {

std::uint32_t RequestButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return Utensa::kButtonLeft;
    case Qt::MiddleButton:
      return Utensa::kButtonMiddle;
    case Qt::RightButton:
      return Utensa::kButtonRight;
    default:
      return 0;
  }
}

std::uint32_t RequestHeldButtons(Qt::MouseButtons buttons) {
  std::uint32_t held = 0;
  // The codes are numbers, not separate bits: left 1 with middle 2 gives 3, the same as right
  // alone, so the result cannot be split back into buttons.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
    if (buttons & b) held |= RequestButton(b);
  return held;
}

Utensa::MouseToolRequest MakeImageMouseRequest(std::uint32_t kind, const TInputPoint& at,
                                               double elevation, std::uint32_t buttons,
                                               Qt::KeyboardModifiers shift) {
  Utensa::MouseToolRequest r{};
  r.Size = sizeof(Utensa::MouseToolRequest);
  r.Kind = kind;
  r.Point.DeviceX = at.DeviceX;
  r.Point.DeviceY = at.DeviceY;
  r.Point.DrawingX = at.Drawing.x;
  r.Point.DrawingY = at.Drawing.y;
  r.Point.SpaceX = at.Space.x;
  r.Point.SpaceY = at.Space.y;
  r.Point.SpaceZ = elevation;
  r.Buttons = buttons;
  r.Shift = (shift & Qt::ShiftModifier) ? 1 : 0;
  r.Alt = (shift & Qt::AltModifier) ? 1 : 0;
  r.Ctrl = (shift & Qt::ControlModifier) ? 1 : 0;
  r.RealEvent = 1;
  return r;
}

Utensa::KeyToolRequest MakeImageKeyRequest(int key, Qt::KeyboardModifiers shift) {
  return Utensa::MakeKeyToolRequest(
      static_cast<std::uint32_t>(key), (shift & Qt::ShiftModifier) != 0,
      (shift & Qt::AltModifier) != 0, (shift & Qt::ControlModifier) != 0);
}

}  // namespace velumo
