#pragma once
// The magnifier as a child control of the paint surface: a caption strip to
// drag it by; clicks on the picture go through to the surface underneath.
#include <QPoint>
#include <QWidget>

#include "platform/kartex/types.h"

namespace Imarex {
class IRasterImage;
}

namespace velumo {

class TImageMagnifier : public QWidget {
  Q_OBJECT
 public:
  // The centre starts at the middle of the image in whole pixels.
  TImageMagnifier(QWidget* parent, Imarex::IRasterImage* image);

  // Drawing coordinates; the caller repaints.
  void SetCentre(const Kartex::T_POINT2D* point) { centre_ = *point; }
  const Kartex::T_POINT2D& Centre() const { return centre_; }
  void SetImage(Imarex::IRasterImage* image) { image_ = image; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Imarex::IRasterImage* image_;
  Kartex::T_POINT2D centre_{0, 0};
  bool dragging_ = false;
  QPoint grab_;
};

}  // namespace velumo
