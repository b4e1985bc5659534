/*
 * Turns colour words and line widths into DXF numbers, testing the special words before treating
 * the rest as a colour or a width.
 */
#include "velumolib/export/dxx_styles.h"

#include <cmath>

#include "platform/pixara/gfx_color.h"
#include "velumolib/project/vector_types.h"

namespace K9R5 {

int TColorIndexCache::Index(std::uint32_t color) {
  if (color == VelumoLib::kVectorColorByLayer) return 256;
  if (color == VelumoLib::kVectorColorByBlock) return 0;
  const std::uint32_t rgb = color & 0xFFFFFF;
  auto [it, added] = known_.try_emplace(rgb, 0);
  // Only a colour seen for the first time costs a palette search.
  if (added) it->second = Pixara::NearestACADColorIndex(rgb);
  return it->second;
}

int DxfLineWeight(std::int32_t width) {
  if (width == VelumoLib::kVectorWidthByLayer) return -1;
  if (width == VelumoLib::kVectorWidthByBlock) return -2;
  if (width <= 0) return -3;
  // The standard weights; a point is 35.28 hundredths of a millimetre.
  static constexpr int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  const double want = width * 35.28;
  int best = kWeights[0];
  // A tie keeps the lighter weight. Width 2 wants 70.56 and gets 70; width 7 wants 246.96 and gets
  // the heaviest, 211.
  for (int w : kWeights)
    if (std::abs(w - want) < std::abs(best - want)) best = w;
  return best;
}

}  // namespace K9R5
