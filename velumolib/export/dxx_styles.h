#pragma once
// A vector's colour word and line width as DXF wants them.
#include <cstdint>
#include <unordered_map>

namespace K9R5 {

// Colour index of a vector's colour word: by layer 256, by block 0, an RGB
// colour its nearest palette index. Remembers what it has mapped.
class TColorIndexCache {
 public:
  int Index(std::uint32_t color);

 private:
  std::unordered_map<std::uint32_t, int> known_;
};

// DXF line weight (hundredths of a millimetre) of a vector line width in
// points: by layer -1, by block -2, none -3.
int DxfLineWeight(std::int32_t width);

}  // namespace K9R5
