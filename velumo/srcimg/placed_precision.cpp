/*
 * Looks up and stores placement precisions in two hash maps keyed by record id; an id without an
 * entry reads as zeros, and reading never adds one.
 */
#include "velumo/srcimg/placed_precision.h"

namespace velumo {

TPointPrecisions TPlacedPrecisions::Of(const VelumoLib::VelumoSrcCadente& line) const {
  const auto known = plumb.find(line.ID);
  if (known == plumb.end()) return {};
  return {known->second.start, known->second.end, 0.0};
}

TPointPrecisions TPlacedPrecisions::Of(const VelumoLib::VelumoSrcDistortionMarker& marker) const {
  const auto known = markers.find(marker.ID);
  return known == markers.end() ? TPointPrecisions{} : known->second.points;
}

void TPlacedPrecisions::Set(const VelumoLib::VelumoSrcCadente& line, const TPointPrecisions& p) {
  // A plumb line has two ends, so p[2] is dropped here.
  plumb[line.ID] = {p[0], p[1]};
}

void TPlacedPrecisions::Set(const VelumoLib::VelumoSrcDistortionMarker& marker,
                            const TPointPrecisions& p) {
  markers[marker.ID].points = p;
}

}  // namespace velumo
