/*
 * Turns scales and coordinates into status texts and writes them to labels. The computing
 * functions touch no widget; their results are passed on, from ComputeMapScale to ShowScale and
 * from CoordReadout to ShowCoords. Build makes the labels first; until then their pointers are
 * null and both calls skip them. A scale of 0 stands for no scale and is shown as a message
 * instead of a ratio.
 */
#include "velumo/rctfdimg/rctfd_status_readouts.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rctfd_readout_row.h"

namespace velumo {
namespace {

constexpr double kInchesPerMetre = 39.37007874015748;
constexpr double kMinScreenDpi = 60;

QString Fixed(double v, int decimals) {
  return QString::number(v, 'f', decimals);
}

void Paint(QLabel* label, const QString& text, bool snapped) {
  if (!label) return;
  label->setText(text);
  // Font and palette are set on every call, so a label leaves red bold at the first call without a
  // snap.
  QFont f = label->font();
  f.setBold(snapped);
  label->setFont(f);
  // An empty palette inherits the window's text colour again.
  QPalette p;
  if (snapped) p.setColor(QPalette::WindowText, QColor(Qt::red));
  label->setPalette(p);
}

}  // namespace

TMapScale ComputeMapScale(Pixara::IGfxRotoTrans* rt, double dpiX, double dpiY, double resX,
                          double resY) {
  TMapScale out;
  if (!rt) return out;
  dpiX = std::max(dpiX, kMinScreenDpi);
  dpiY = std::max(dpiY, kMinScreenDpi);
  const Kartex::T_POINT2D a{0, 0}, b{dpiX * kInchesPerMetre, dpiY * kInchesPerMetre};
  Kartex::T_POINT2D sa{0, 0}, sb{0, 0};
  rt->MapDrawingToSpace(&a, &sa);
  rt->MapDrawingToSpace(&b, &sb);
  const double dx = std::abs(sb.x - sa.x), dy = std::abs(sb.y - sa.y);
  // The mapped line is the diagonal of a square metre, so dividing by the root of 2 gives the
  // length of one side: 500 and 500 make 707.1, then 500.
  const double d = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
  if (d == 0 || !std::isfinite(d)) return out;
  out.Scale = d;
  // With a 96 dpi screen and a 192 dpi raster the ratio is 0.5, and a scale of 500 gives a true
  // scale of 1000. Resolutions summing to 0 make the ratio infinite and leave the true scale at 0.
  const double ratio = (dpiX + dpiY) / (resX + resY);
  const double t = out.Scale / ratio;
  if (t != 0 && std::isfinite(t)) out.TrueScale = t;
  return out;
}

QString ZoomReadout(double zoom) {
  return Fixed(zoom, 3) + "X";
}

QString ScaleReadout(double scale) {
  return scale == 0 ? GetMsg(msg::m507) : "1:" + Fixed(scale, 1);
}

QString TrueScaleReadout(double trueScale) {
  return "[" + (trueScale == 0 ? GetMsg(msg::m507) : "1:" + Fixed(trueScale, 1)) + "]";
}

TCoordReadout CoordReadout(const TCoordInputs& in) {
  TCoordReadout r;
  const QString unit = GetMsg(in.Georeferenced ? msg::m603 : msg::m600);
  auto coord = [&unit](double v) { return Fixed(v, 4) + " " + unit; };
  auto ze = [&](double z, double e) {
    return in.Georeferenced ? Fixed(z, 4) + "/" + Fixed(e, 4) + " " + unit : QStringLiteral("-");
  };
  // A held snap wins over the pointer, and its own Z and elevation replace the defaults in the Z
  // text.
  if (in.SnappedSpace) {
    r.Snapped = true;
    r.X = coord(in.SnappedSpace->x);
    r.Y = coord(in.SnappedSpace->y);
    r.Z = ze(in.SnappedZ, in.SnappedE);
  } else {
    if (in.Space) {
      r.X = coord(in.Space->x);
      r.Y = coord(in.Space->y);
    }
    r.Z = ze(in.ZDefault, in.EDefault);
  }
  r.ZDefault = in.Georeferenced ? coord(in.ZDefault) : QStringLiteral("-");
  r.EDefault = in.Georeferenced ? coord(in.EDefault) : QStringLiteral("-");
  r.Sign = in.SignDefault >= 0 ? QStringLiteral("+") : QStringLiteral("-");
  return r;
}

void TRctfdStatusLabels::Build(QWidget* parent, TReadoutRow* row) {
  auto label = [parent, row](const char* name, int rank, int width) {
    auto* l = new QLabel(QStringLiteral("-"), parent);
    l->setObjectName(name);
    if (row) row->AddReadout(l, rank, width);
    return l;
  };
  // The map scale and beside it the true scale go with the zoom, after
  // the Z and a tool's read-outs; "[1:9999.9]" fits the true scale's room.
  scale_ = label("ScaleLabel", 1, 70);
  trueScale_ = label("TrueScaleLabel", 1, 64);
  z_ = label("ZCoordLabel", 2, 120);
  zDef_ = label("ZDefLabel", 6, 80);
  eDef_ = label("EDefLabel", 6, 80);
  sign_ = label("PNDefLabel", 6, 12);
}

void TRctfdStatusLabels::ShowScale(const TMapScale& scale) {
  if (scale_) scale_->setText(ScaleReadout(scale.Scale));
  if (trueScale_) trueScale_->setText(TrueScaleReadout(scale.TrueScale));
}

void TRctfdStatusLabels::ShowCoords(const TCoordReadout& r, QLabel* x, QLabel* y) {
  // X stands for both here, as CoordReadout fills X and Y together.
  if (!r.X.isEmpty() || r.Snapped) {
    Paint(x, r.X, r.Snapped);
    Paint(y, r.Y, r.Snapped);
  }
  Paint(z_, r.Z, r.Snapped);
  if (zDef_) zDef_->setText(r.ZDefault);
  if (eDef_) eDef_->setText(r.EDefault);
  if (sign_) sign_->setText(r.Sign);
}

}  // namespace velumo
