#pragma once
// The snap friend tool's overlays: the marker with its guide lines, drawn
// into the window's buffer by every paint, and the label naming the snap
// mode with the snapped point's coordinates.
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/kartex/types.h"

class QPainter;

namespace velumo {

inline constexpr std::uint32_t kSnapCodeGrip = 0x200;
inline constexpr std::uint32_t kSnapCodeIntersection = 0x900;
inline constexpr std::size_t kSnapStateCapacity = 10;

// What the overlays read of one snap result.
struct TSnapMark {
  std::uint32_t Code = 0;
  Kartex::T_POINT2D Point{0, 0};  // drawing coordinates
  double Z = 0;
  std::uint32_t OnExtension = 0;  // intersections: 1 on an extension
  std::uint32_t ExtKind = 0;      // 0 segment, 1 arc
  Kartex::T_POINT2D P1{0, 0}, P2{0, 0}, P3{0, 0};
};

struct TSnapState {
  std::uint32_t Count = 0;  // 0 to kSnapStateCapacity
  std::array<TSnapMark, kSnapStateCapacity> Results{};
};

bool IsOrthoCode(std::uint32_t code);
// The second result when the first is an ortho constraint and there are
// more; else the first; null for an empty state.
const TSnapMark* ChosenSnapResult(const TSnapState& state);
// Whether the state shows a marker and label at all.
bool SnapStateShows(const TSnapState& state);
// Index of the marker picture; none for codes without one.
std::optional<int> SnapMarkerIndex(const TSnapMark& mark);
// Message id of the mode name; none for codes without one.
std::optional<std::uint32_t> SnapModeMsgId(const TSnapMark& mark);

// "<mode name>\n\r<x>,<y>,<z>" with four decimals; empty without a name.
QString ComposeSnapLabel(const QString& modeName, const Kartex::T_POINT2D& space, double z);

// Draws the marker and its guide lines; toClient maps drawing points to
// client pixels.
void PaintSnapMarker(QPainter& painter, const TSnapState& state,
                     const std::function<QPointF(const Kartex::T_POINT2D&)>& toClient);
// Draws the label box below-right of the first result's client point.
void PaintSnapLabel(QPainter& painter, const QPointF& at, const QString& text);

}  // namespace velumo
