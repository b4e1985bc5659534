#pragma once
// Texts, table names and line types as DXF wants them.
#include <string>
#include <string_view>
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

// The line types written to every file, in order, with their dash patterns
// in drawing units (dash positive, gap negative, dot 0).
struct TDxfLineType {
  const char* name;
  const char* description;
  int dashCount;
  double pattern[6];
};
extern const TDxfLineType kDxfLineTypes[5];

// The line type of a line style name: "BYLAYER", "BYBLOCK" or one
// of the five, compared without regard to case; any other name CONTINUOUS.
// Layers have no BYLAYER or BYBLOCK: they get CONTINUOUS.
std::string DxfLineTypeName(std::u16string_view style, bool forLayer);

}  // namespace K9R5
