/*
 * Settles the dots per inch of each axis, preferring the file's own values and otherwise working
 * one out from the pixel size.
 */
#include "velumolib/rectification/photo_resolution.h"

#include <algorithm>
#include <cmath>

namespace VelumoLib {

namespace {

constexpr double kMetresPerInch = 0.0254;

}  // namespace

TPhotoResolution VelumoPhotoResolution(uint32_t width, uint32_t height, uint32_t fileDpiX,
                                       uint32_t fileDpiY) {
  const bool namedX = fileDpiX >= kLeastNamedResolution;
  const bool namedY = fileDpiY >= kLeastNamedResolution;
  if (namedX && namedY) return {fileDpiX, fileDpiY};
  if (namedX) return {fileDpiX, fileDpiX};
  if (namedY) return {fileDpiY, fileDpiY};
  const double longer = std::max(width, height);
  // 4000 x 3000 pixels give round(4000 x 0.0254 / 0.036) = 2822; the floor of 1 keeps a 0 x 0
  // image from answering 0.
  const auto dpi = static_cast<uint32_t>(
      std::max(1.0, std::round(longer * kMetresPerInch / kUnnamedFrameWidth)));
  return {dpi, dpi};
}

}  // namespace VelumoLib
