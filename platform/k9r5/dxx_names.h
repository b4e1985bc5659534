#pragma once
// Texts, table names, colours and line types as DXF wants them.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace K9R5 {

// Printable ASCII as it is, other characters of the basic plane as
// "\U+XXXX", control characters as blanks, the rest as '?'.
std::string DxfText(std::u16string_view text);

// Table names (layers, text styles): DxfText without the characters DXF
// refuses in names, never empty, unique without regard to case.
class TDxfNames {
 public:
  std::string Take(std::u16string_view name);

 private:
  std::unordered_set<std::string> taken_;  // upper case
};

// Colour index of a vector's colour word: by layer 256, by block 0, an RGB
// colour its nearest palette index. Remembers what it has mapped.
class TColorIndexCache {
 public:
  int Index(std::uint32_t color);

 private:
  std::unordered_map<std::uint32_t, int> known_;
};

// The line types written to every file, in order, with their dash patterns
// in drawing units (dash positive, gap negative, dot 0).
struct TDxfLineType {
  const char* name;
  const char* description;
  int dashCount;
  double pattern[6];
};
extern const TDxfLineType kDxfLineTypes[5];

// The line type of a vector's line style name: "BYLAYER", "BYBLOCK" or one
// of the five, compared without regard to case; any other name CONTINUOUS.
// Layers have no BYLAYER or BYBLOCK: they get CONTINUOUS.
std::string DxfLineTypeName(std::u16string_view style, bool forLayer);

// DXF line weight (hundredths of a millimetre) of a vector line width in
// points: by layer -1, by block -2, none -3.
int DxfLineWeight(std::int32_t width);

}  // namespace K9R5
