#pragma once
// The rectified window's status read-outs: zoom, the map scale of the
// image at the screen's resolution (and the true scale of the printed
// raster), the pointer's coordinates with the Z, elevation and sign given
// to new objects, a snapped point in red bold.
#include <QString>
#include <array>

#include "platform/kartex/types.h"

class QLabel;
class QWidget;

namespace Pixara {
class IGfxRotoTrans;
}

namespace velumo {

class TReadoutRow;

struct TMapScale {
  double Scale = 0;      // 0: none
  double TrueScale = 0;  // 0: none
};

// One metre of screen along each axis mapped to space: the scale, and the
// scale over the ratio of the screen's to the raster's resolution. Screen
// resolutions below 60 count as 60; without a roto-translation both are 0.
TMapScale ComputeMapScale(Pixara::IGfxRotoTrans* rotoTrans, double dpiX, double dpiY, double resX,
                          double resY);

QString ZoomReadout(double zoom);
QString ScaleReadout(double scale);
QString TrueScaleReadout(double trueScale);

// What the coordinate labels show for one pointer position.
struct TCoordReadout {
  QString X, Y, Z, ZDefault, EDefault, Sign;
  bool Snapped = false;  // red bold
};

struct TCoordInputs {
  const Kartex::T_POINT2D* Space = nullptr;  // the pointer; may be absent
  bool Georeferenced = false;
  double ZDefault = 0, EDefault = 0;
  int SignDefault = 1;
  // A held snap: its point already in space coordinates, its Z and elevation.
  const Kartex::T_POINT2D* SnappedSpace = nullptr;
  double SnappedZ = 0, SnappedE = 0;
};

// Labels left unchanged come back empty (no space point and no snap).
TCoordReadout CoordReadout(const TCoordInputs& in);

class TRctfdStatusLabels {
 public:
  // The scale, Z/E, default and sign labels, owned by `parent`, added to
  // the row ranked after the coordinates.
  void Build(QWidget* parent, TReadoutRow* row);
  void ShowScale(const TMapScale& scale);
  // Writes the labels the read-out fills; X and Y go to the given labels.
  void ShowCoords(const TCoordReadout& r, QLabel* x, QLabel* y);

  QLabel* ScaleLabel() const { return scale_; }
  QLabel* TrueScaleLabel() const { return trueScale_; }
  QLabel* ZCoordLabel() const { return z_; }
  QLabel* ZDefLabel() const { return zDef_; }
  QLabel* EDefLabel() const { return eDef_; }
  QLabel* PNDefLabel() const { return sign_; }

 private:
  QLabel* scale_ = nullptr;
  QLabel* trueScale_ = nullptr;
  QLabel* z_ = nullptr;
  QLabel* zDef_ = nullptr;
  QLabel* eDef_ = nullptr;
  QLabel* sign_ = nullptr;
};

}  // namespace velumo
