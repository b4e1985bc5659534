#pragma once
// How precisely the points of a source-image window's plumb lines and
// distortion markers were placed: each point as good as the view's zoom let
// the user place it when it was clicked, typed or moved
// (ClickPrecisionAtZoom, photograph pixels of each coordinate); 0: not
// known (placed before the window opened, read from a file), taken as
// placed at the zoom that fits the photograph in the window.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "velumolib/project/image_records.h"

namespace velumo {

// A plumb line's ends.
struct TEndPrecision {
  double start = 0.0;
  double end = 0.0;
};
// By plumb-line id.
using TPlumbPrecisions = std::unordered_map<std::uint32_t, TEndPrecision>;

// A distortion marker's points, in the order of its record's points.
struct TMarkerPrecision {
  std::array<double, 3> points{};
};
// By marker id.
using TMarkerPrecisions = std::unordered_map<std::uint32_t, TMarkerPrecision>;

// An object's points' precisions, as many as it has points (two a plumb
// line, three a marker, none a control point); the rest 0.
using TPointPrecisions = std::array<double, 3>;

struct TPlacedPrecisions {
  TPlumbPrecisions plumb;
  TMarkerPrecisions markers;

  TPointPrecisions Of(const VelumoLib::VelumoSrcCadente& line) const;
  TPointPrecisions Of(const VelumoLib::VelumoSrcDistortionMarker& marker) const;
  TPointPrecisions Of(const VelumoLib::VelumoSrcGCPoint&) const { return {}; }
  // Keeps the points' precisions for the object's id (a control point has
  // none).
  void Set(const VelumoLib::VelumoSrcCadente& line, const TPointPrecisions& p);
  void Set(const VelumoLib::VelumoSrcDistortionMarker& marker, const TPointPrecisions& p);
  void Set(const VelumoLib::VelumoSrcGCPoint&, const TPointPrecisions&) {}
};

// How many points of an object have a precision of their own.
inline constexpr std::size_t PrecisePointCount(const VelumoLib::VelumoSrcCadente*) {
  return 2;
}
inline constexpr std::size_t PrecisePointCount(const VelumoLib::VelumoSrcDistortionMarker*) {
  return 3;
}
inline constexpr std::size_t PrecisePointCount(const VelumoLib::VelumoSrcGCPoint*) {
  return 0;
}

}  // namespace velumo
