#pragma once
// Brightness and contrast of a whole raster, optionally also turned into
// grey levels or black and white, with a live preview. Every preview is
// made again from the caller's unchanged image, so settings never add up;
// on OK the caller takes the adjusted copy.
#include <QDialog>
#include <QImage>
#include <cstdint>

#include "platform/fondix/std_ref.h"

class QButtonGroup;
class QPushButton;
class QScrollArea;
class QSlider;
class QWidget;

namespace Imarex {
class IRasterImage;
}

namespace velumo {

class TBrightnessContrastDlg : public QDialog {
  Q_OBJECT
 public:
  // The image is read, never changed.
  TBrightnessContrastDlg(QWidget* owner, Imarex::IRasterImage* image);
  ~TBrightnessContrastDlg() override;

  QSlider* LumTB() const { return lum_; }
  QSlider* ConTB() const { return con_; }
  QButtonGroup* OtherOpRG() const { return other_; }
  QPushButton* OkBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }
  double Zoom() const { return zoom_; }
  // The scroll ranges of the preview box, as the zoom sets them.
  QSize ScrollRange() const;
  Imarex::IRasterImage* Preview() const { return preview_.get(); }
  // After OK: the adjusted copy (once); null otherwise.
  Fondix::StdRef<Imarex::IRasterImage> TakeResult();

  void UpdatePreview();
  void SetZoom(double zoom);
  void ZoomNoneBtnClick();
  void ZoomAllBtnClick();
  void ZoomInBtnClick();
  void ZoomOutBtnClick();
  void OkBtnClick();
  void CancelBtnClick();

 private:
  void FormShow();
  void PaintPreview(QWidget& box);

  Imarex::IRasterImage* image_;
  std::uint32_t width_ = 0, height_ = 0;
  Fondix::StdRef<Imarex::IRasterImage> preview_;
  Fondix::StdRef<Imarex::IRasterImage> result_;
  QImage picture_;
  double zoom_ = 1.0;
  QScrollArea* scroll_ = nullptr;
  QWidget* paintBox_ = nullptr;
  QSlider* lum_ = nullptr;
  QSlider* con_ = nullptr;
  QButtonGroup* other_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velumo
