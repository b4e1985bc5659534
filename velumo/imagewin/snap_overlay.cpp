/*
 * Turns a snap state into what the user sees: a marker picture, dotted guide lines and a text box.
 * Painting first chooses one result of the state, then looks up its code in a table that serves
 * both the marker index and the message id of the mode name, so picture and name stay in step. A
 * code outside the table draws nothing. The label text is composed separately from the painting,
 * and both painting functions put the painter's state back before they return.
 */
#include "velumo/imagewin/snap_overlay.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "platform/kartex/circle2d.h"

#include "velumo/foundation/app_artwork.h"

namespace velumo {

namespace {

// Half length of the guide cross in client pixels, so the cross spans 8000 pixels around the
// snapped point.
constexpr double kGuideReach = 4000;

struct CodeEntry {
  std::uint32_t code;
  int marker;
  std::uint32_t msg;
};
// Intersections are handled apart: the extension flag picks the entry.
constexpr CodeEntry kCodes[] = {{0x300, 0, 20002}, {0x600, 1, 20005}, {0xB00, 2, 20012},
                                {0x800, 3, 20007}, {0x700, 4, 20006}, {0x400, 5, 20003},
                                {0x100, 6, 20000}, {0x500, 7, 20004}, {0xA00, 11, 20011},
                                {0x200, 12, 20001}};

// Null means that the result has neither marker nor name. An intersection whose flag is neither 0
// nor 1 ends there too.
const CodeEntry* FindCode(const TSnapMark& mark) {
  static constexpr CodeEntry kOnElements{kSnapCodeIntersection, 8, 20008};
  static constexpr CodeEntry kOnExtension{kSnapCodeIntersection, 9, 20009};
  if (mark.Code == kSnapCodeIntersection) {
    if (mark.OnExtension == 0) return &kOnElements;
    if (mark.OnExtension == 1) return &kOnExtension;
    return nullptr;
  }
  for (const CodeEntry& e : kCodes)
    if (e.code == mark.Code) return &e;
  return nullptr;
}

// Squared distance, which is enough to compare two lengths and saves the roots.
double Dist2(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Twenty chords over the sweep the arc leaves out, from its start angle.
void PaintArcCompletion(QPainter& painter, const TSnapMark& mark,
                        const std::function<QPointF(const Kartex::T_POINT2D&)>& toClient) {
  const Kartex::T_ARC3P2D arc(mark.P1, mark.P3, mark.P2);
  if (!arc.IsValid()) return;
  const double a1 = arc.StartAngle(), a2 = arc.EndAngle();
  // One twentieth of the angle left out, turned away from the arc. For a start of 0 and an end of
  // 90 degrees, 270 are left out, so the step is -13.5 and the twentieth chord ends at -270, which
  // is the arc's end.
  double step = 0.05 * (Kartex::kTwoPi - std::fabs(a1 - a2));
  if (a1 < a2) step = -step;
  const Kartex::T_POINT2D& c = arc.Centre();
  const double r = arc.Radius();
  auto on = [&](double a) { return toClient({c.x + r * std::cos(a), c.y + r * std::sin(a)}); };
  QPointF from = on(a1);
  for (int k = 1; k <= 20; ++k) {
    const QPointF to = on(a1 + k * step);
    painter.drawLine(from, to);
    from = to;
  }
}

}  // namespace

// Compares whole values, so a combination such as 0xC03 does not count as an ortho code.
bool IsOrthoCode(std::uint32_t code) {
  return code == 0xC00 || code == 0xC01 || code == 0xC02 || code == 0xC04 || code == 0xC08;
}

// The pointer leads into the caller's state and is valid only as long as that state is.
// PaintSnapMarker compares it with the first result's address.
const TSnapMark* ChosenSnapResult(const TSnapState& state) {
  if (state.Count == 0) return nullptr;
  if (IsOrthoCode(state.Results[0].Code) && state.Count > 1) return &state.Results[1];
  return &state.Results[0];
}

// A lone ortho result shows nothing. This agrees with the marker table, which has no entry for the
// ortho codes.
bool SnapStateShows(const TSnapState& state) {
  return state.Count > 1 || (state.Count == 1 && !IsOrthoCode(state.Results[0].Code));
}

std::optional<int> SnapMarkerIndex(const TSnapMark& mark) {
  if (const CodeEntry* e = FindCode(mark)) return e->marker;
  return std::nullopt;
}

std::optional<std::uint32_t> SnapModeMsgId(const TSnapMark& mark) {
  if (const CodeEntry* e = FindCode(mark)) return e->msg;
  return std::nullopt;
}

// A point of (1.5, 2) with z 0 gives "1.5000,2.0000,0.0000" under the mode name.
QString ComposeSnapLabel(const QString& modeName, const Kartex::T_POINT2D& space, double z) {
  if (modeName.isEmpty()) return {};
  return modeName + QStringLiteral("\n\r") +
         QString::asprintf("%0.4lf,%0.4lf,%0.4lf", space.x, space.y, z);
}

void PaintSnapMarker(QPainter& painter, const TSnapState& state,
                     const std::function<QPointF(const Kartex::T_POINT2D&)>& toClient) {
  const TSnapMark* chosen = ChosenSnapResult(state);
  if (!chosen) return;
  const std::optional<int> index = SnapMarkerIndex(*chosen);
  // Leaves before the painter's state is saved, so there is nothing to restore; the guide lines
  // are skipped as well.
  if (!index) return;
  const QPointF at = toClient(chosen->Point);
  // Fractions are cut before the offset: a point at x 100.7 puts the corner at 91.
  const QPoint corner(int(at.x()) - 9, int(at.y()) - 9);
  painter.save();
  // The table's highest index is 12, so both picture arrays need at least 13 entries.
  const QImage& mask = SnapMarkerMasks[std::size_t(*index)];
  const QImage& image = SnapMarkerImages[std::size_t(*index)];
  if (!mask.isNull() && !image.isNull()) {
    // The AND with the mask clears the marker's shape and keeps the background where the mask is
    // white; the XOR then puts the picture into the cleared pixels. One step without the other
    // would garble the background, so both pictures must be there.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(corner, mask);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage(corner, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  const TSnapMark& first = state.Results[0];
  if (first.Code != kSnapCodeGrip) {
    QPen pen(QColor(128, 128, 128), 0, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Without an ortho constraint in front, a cross runs through the point. Otherwise a single
    // line joins the chosen point to the constraint's point.
    if (chosen == &first) {
      painter.drawLine(QPointF(at.x(), at.y() - kGuideReach),
                       QPointF(at.x(), at.y() + kGuideReach));
      painter.drawLine(QPointF(at.x() - kGuideReach, at.y()),
                       QPointF(at.x() + kGuideReach, at.y()));
    } else {
      painter.drawLine(at, toClient(first.Point));
    }
    // An intersection on an extension: the gap to the nearer end of a
    // segment, or the rest of an arc's circle.
    const bool onExtension = chosen->Code == kSnapCodeIntersection && chosen->OnExtension == 1;
    if (onExtension && chosen->ExtKind == 1) {
      PaintArcCompletion(painter, *chosen, toClient);
    } else if (onExtension && chosen->ExtKind == 0) {
      // For a first point of (12, 0) and a segment from (0, 0) to (10, 0), the squared distances
      // are 144 and 4, so the line goes to (10, 0). A tie takes P2.
      const Kartex::T_POINT2D& end =
          Dist2(first.Point, chosen->P1) < Dist2(first.Point, chosen->P2) ? chosen->P1 : chosen->P2;
      painter.drawLine(toClient(first.Point), toClient(end));
    }
  }
  painter.restore();
}

void PaintSnapLabel(QPainter& painter, const QPointF& at, const QString& text) {
  if (text.isEmpty()) return;
  painter.save();
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  painter.setFont(font);
  const QRect room(int(at.x()) + 4, int(at.y()) + 30, 996, 970);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  // The mode name ends with a line feed and a carriage return; one break.
  QString shown = text;
  shown.remove(QLatin1Char('\r'));
  // Measured with the painter's font, so the font has to be set before this. The room's width is
  // where long text wraps.
  const QRect text_box = painter.fontMetrics().boundingRect(room, flags, shown);
  const QRect box = text_box.adjusted(-2, -2, 2, 2);
  painter.setPen(QColor(192, 192, 192));
  painter.setBrush(Qt::white);
  // The filled box comes before the text, which it would otherwise cover.
  painter.drawRect(box.adjusted(0, 0, 1, 0));
  painter.setPen(Qt::black);
  painter.drawText(text_box, flags, shown);
  painter.restore();
}

}  // namespace velumo
