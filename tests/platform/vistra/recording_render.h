/*
 * Drawing calls are turned into text and appended to one list in the order they arrive, so a test
 * can compare a whole drawing with the strings it expects. Abort polls, the getters and point
 * transforms leave no line there. Callbacks answer 0, except the abort poll, whose answer the test
 * sets beforehand.
 */
#pragma once
// A renderer that writes each callback as a line of text.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vistra/display_list_render.h"

namespace VistraTest {

class RecordingRender : public Vistra::IDisplayListRender {
 public:
  std::vector<std::string> calls;
  // One entry per BeginGroup, in the order of the "BeginGroup" lines, whose text leaves the
  // reference out.
  std::vector<std::uintptr_t> groupRefs;
  std::uint32_t abortAnswer = 0;
  // Counted apart from `calls`, so that the number of polls doesn't disturb the expected sequence.
  int abortPolls = 0;
  std::int32_t shiftX = 0;  // TransformPoint moves x by this

  std::uint32_t CheckAbort() override {
    ++abortPolls;
    return abortAnswer;
  }
  std::uint32_t BeginDraw() override { return Log("BeginDraw"); }
  std::uint32_t EndDraw() override { return Log("EndDraw"); }
  std::uint32_t BeginGroup(Vistra::TVistraOpInfo* info, std::uint32_t flags) override {
    groupRefs.push_back(info->AppRef);
    return Log("BeginGroup " + std::to_string(info->Left) + " " + std::to_string(info->Top) + " " +
               std::to_string(info->Right) + " " + std::to_string(info->Bottom) + " f" +
               std::to_string(flags));
  }
  std::uint32_t EndGroup(Vistra::TVistraOpInfo*, std::uint32_t) override { return Log("EndGroup"); }
  // The getters leave their out-parameters untouched, so a caller sees whatever it stored there
  // before.
  std::uint32_t GetPenColor(std::uint32_t*) override { return 0; }
  std::uint32_t SetPenColor(std::uint32_t c) override { return Log("Color " + std::to_string(c)); }
  std::uint32_t GetPenWidth(std::int32_t*) override { return 0; }
  std::uint32_t SetPenWidth(std::int32_t w) override { return Log("Width " + std::to_string(w)); }
  std::uint32_t GetPenStyle(std::uint32_t*) override { return 0; }
  std::uint32_t SetPenStyle(std::uint32_t s) override { return Log("Style " + std::to_string(s)); }
  std::uint32_t GetPos(std::int32_t*, std::int32_t*) override { return 0; }
  std::uint32_t MoveTo(std::int32_t x, std::int32_t y) override {
    return Log("MoveTo " + std::to_string(x) + " " + std::to_string(y));
  }
  std::uint32_t SetPixel(std::int32_t x, std::int32_t y) override {
    return Log("Pixel " + std::to_string(x) + " " + std::to_string(y));
  }
  // The last argument isn't logged, so a test can't tell two values of it apart.
  std::uint32_t Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::uint32_t) override {
    return Log("Line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
               " " + std::to_string(y2));
  }
  // Each UTF-16 unit is narrowed to one char, so only ASCII text stays readable. The text must end
  // in a null: "AB" at 1 2 3 4 with height 10 gives "Text 1 2 3 4 AB h10".
  std::uint32_t Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       const char16_t* text, const Vistra::DLFontDef* font) override {
    return Log("Text " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
               " " + std::to_string(y2) + " " +
               std::string(text, text + std::char_traits<char16_t>::length(text)) + " h" +
               std::to_string(font->Height));
  }
  std::uint32_t TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* ox,
                               std::int32_t* oy) override {
    *ox = x + shiftX;
    *oy = y;
    return 0;
  }

 private:
  std::uint32_t Log(std::string s) {
    calls.push_back(std::move(s));
    return 0;
  }
};

}  // namespace VistraTest
