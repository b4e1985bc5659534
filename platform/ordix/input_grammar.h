#pragma once
// What one typed line is: nothing, a point "x,y" or "x,y,z" (a leading "!"
// for image coordinates), a number, or words. Numbers are read in the C
// locale, whole field only; NaN and infinities are refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kartex/types.h"

namespace Ordix {

struct TTypedInput {
  enum class Kind { kEmpty, kPoint, kNumber, kWords, kError };
  Kind kind = Kind::kEmpty;
  std::u16string text;  // the line without blanks at its ends
  Kartex::T_POINT3D point{};
  int coordinates = 0;
  bool imageCoordinates = false;
  double number = 0;
  std::u16string firstWord;
  // kError: the PrintError code and its argument.
  std::uint32_t error = 0;
  std::int32_t errorArgument = 0;
};

std::u16string_view TrimBlanks(std::u16string_view text);
// One real number filling the field (blanks around it allowed).
bool ParseNumber(std::u16string_view field, double& value);
TTypedInput ParseTypedInput(std::u16string_view line);
// Comma-separated items, blanks trimmed, empty items dropped.
std::vector<std::u16string> SplitList(std::u16string_view list);

}  // namespace Ordix
