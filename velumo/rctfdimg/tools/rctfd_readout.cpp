/*
 * Turns two points into seven texts, the coordinate differences, length, angles and azimuths, and
 * shows them in a row of labels. Show gets the texts from ReadoutTexts and writes them to the
 * labels Build created. Names, texts, ranks and labels share one field order, so a change to one
 * must be made in the others.
 */
#include "velumo/rctfdimg/tools/rctfd_readout.h"

#include <QLabel>
#include <cmath>
#include <numbers>

#include "platform/varix/angles.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rctfd_readout_row.h"

namespace velumo {

const std::array<const char*, kReadoutFields> kReadoutLabelNames = {
    "dXLabel",       "dYLabel",         "LengthLabel",    "DegAngleLabel",
    "GrdAngleLabel", "DegAzimuthLabel", "GrdAzimuthLabel"};

std::array<QString, kReadoutFields> ReadoutTexts(const Kartex::T_POINT3D* a,
                                                 const Kartex::T_POINT3D* b, bool box,
                                                 bool georeferenced) {
  std::array<QString, kReadoutFields> t;
  // A dash stands for a value that does not apply; the returns below leave the remaining fields
  // that way.
  t.fill(QStringLiteral("-"));
  if (!a || !b) return t;
  const QByteArray unit = GetMsg(georeferenced ? msg::m603 : msg::m600).toUtf8();
  const double dx = b->x - a->x, dy = b->y - a->y;
  t[0] = QString::asprintf("%+0.3f %s", dx, unit.constData());
  t[1] = QString::asprintf("%+0.3f %s", dy, unit.constData());
  if (box) return t;
  t[2] = QString::asprintf("%0.3f %s", std::sqrt(dx * dx + dy * dy), unit.constData());
  // Coinciding points have a length of 0.000 but no direction.
  if (dx == 0 && dy == 0) return t;
  const double pi = std::numbers::pi;
  // A vertical step gets its angle directly: dx 0 and dy -2 give -90 degrees, or -100 grads.
  const double angle = dx != 0 ? std::atan2(dy, dx) : (dy < 0 ? -pi / 2 : pi / 2);
  const double azimuth = Varix::aeAngle2Azimuth(angle);
  const QByteArray deg = GetMsg(msg::m601).toUtf8(), grd = GetMsg(msg::m602).toUtf8();
  t[3] = QString::asprintf("%0.3f %s", angle * 180 / pi, deg.constData());
  t[4] = QString::asprintf("%0.3f %s", angle * 200 / pi, grd.constData());
  t[5] = QString::asprintf("%0.3f %s", azimuth * 180 / pi, deg.constData());
  t[6] = QString::asprintf("%0.3f %s", azimuth * 200 / pi, grd.constData());
  return t;
}

// Without a row the labels are still created, as children of parent, and can be shown.
void TRctfdReadout::Build(QWidget* parent, TReadoutRow* row) {
  // dX, dY and the length before the angles; degrees before grads.
  static constexpr std::array<int, kReadoutFields> kRanks{3, 3, 3, 7, 8, 7, 8};
  for (std::size_t i = 0; i < kReadoutFields; ++i) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(kReadoutLabelNames[i]);
    if (row) row->AddReadout(label, kRanks[i], i < 3 ? 110 : 90);
    labels_[i] = label;
  }
}

void TRctfdReadout::Show(const Kartex::T_POINT3D* a, const Kartex::T_POINT3D* b, bool box,
                         bool georeferenced) {
  const auto texts = ReadoutTexts(a, b, box, georeferenced);
  for (std::size_t i = 0; i < kReadoutFields; ++i)
    if (labels_[i]) labels_[i]->setText(texts[i]);
}

std::array<QString, kReadoutFields> TRctfdReadout::Texts() const {
  std::array<QString, kReadoutFields> t;
  for (std::size_t i = 0; i < kReadoutFields; ++i) t[i] = labels_[i] ? labels_[i]->text() : "-";
  return t;
}

}  // namespace velumo
