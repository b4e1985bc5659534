#pragma once
// The replay side of a display list: the renderer draws what the list
// replays, in recorded order. Coordinates are device pixels of the buffer.
// Every call answers 0 unless stated.
#include <cstdint>

#include "platform/vistra/display_list_types.h"

namespace Vistra {

class IDisplayListRender {
 public:
  // Non-zero stops the replay.
  virtual std::uint32_t CheckAbort() = 0;
  // 2 when nothing can be drawn.
  virtual std::uint32_t BeginDraw() = 0;
  virtual std::uint32_t EndDraw() = 0;
  // flags bit 0: the group's entity is selected.
  virtual std::uint32_t BeginGroup(TVistraOpInfo* info, std::uint32_t flags) = 0;
  virtual std::uint32_t EndGroup(TVistraOpInfo* info, std::uint32_t flags) = 0;
  virtual std::uint32_t GetPenColor(std::uint32_t* color) = 0;
  virtual std::uint32_t SetPenColor(std::uint32_t color) = 0;  // 0x00BBGGRR
  virtual std::uint32_t GetPenWidth(std::int32_t* width) = 0;
  virtual std::uint32_t SetPenWidth(std::int32_t width) = 0;
  virtual std::uint32_t GetPenStyle(std::uint32_t* style) = 0;
  virtual std::uint32_t SetPenStyle(std::uint32_t style) = 0;  // 0-4
  virtual std::uint32_t GetPos(std::int32_t* x, std::int32_t* y) = 0;
  virtual std::uint32_t MoveTo(std::int32_t x, std::int32_t y) = 0;
  virtual std::uint32_t SetPixel(std::int32_t x, std::int32_t y) = 0;
  virtual std::uint32_t Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::uint32_t unused) = 0;
  virtual std::uint32_t Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               const char16_t* text, const DLFontDef* font) = 0;
  virtual std::uint32_t TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX,
                                       std::int32_t* outY) = 0;

 protected:
  ~IDisplayListRender() = default;
};

}  // namespace Vistra
