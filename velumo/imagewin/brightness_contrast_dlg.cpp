/*
 * Works in three stages: the caller's image, an adjusted copy of it at full size, and a reduced
 * picture made from that copy for painting. A change of a slider or radio button rebuilds the copy
 * and the picture and then asks the box to repaint, so painting itself does no raster work.
 * Zooming resizes the box and leaves the copy alone. OK moves the full-size copy into the result,
 * where the caller collects it.
 */
#include "velumo/imagewin/brightness_contrast_dlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/imarex/raster_edit.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/raster_presenter.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TBrightnessContrastDlg";
constexpr double kMinZoom = 0.01, kMaxZoom = 100.0;
// The fit leaves this much of the box free.
constexpr int kFitMargin = 16;
// The preview picture is at most this many pixels on a side.
constexpr int kPictureSide = 1600;

// Paints the dialog's preview.
class TPreviewBox final : public QWidget {
 public:
  // The callback gets the box itself, so that the dialog can open its painter on it. It is called
  // unchecked and must not be empty.
  TPreviewBox(QWidget* parent, std::function<void(QWidget&)> paint)
      : QWidget(parent), paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override { paint_(*this); }

 private:
  std::function<void(QWidget&)> paint_;
};

QSlider* TrackBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  // The value goes unscaled to AdjustBrightness or AdjustContrast, so another range here changes
  // what they are given.
  bar->setRange(-100, 100);
  bar->setValue(0);
  bar->setSingleStep(2);
  bar->setPageStep(10);
  bar->setTickInterval(5);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

}  // namespace

// The image is held as a plain pointer without a reference, so it must outlive the dialog. Null is
// accepted: the size stays 0 by 0 and no preview is made.
TBrightnessContrastDlg::TBrightnessContrastDlg(QWidget* owner, Imarex::IRasterImage* image)
    : QDialog(owner), image_(image) {
  setObjectName("TBrightnessContrastDlg");
  if (image_) image_->GetSize(&width_, &height_);
  auto* top = new QHBoxLayout(this);
  auto* tools = new QVBoxLayout();
  const std::pair<const char*, void (TBrightnessContrastDlg::*)()> buttons[] = {
      {"ZoomNoneBtn", &TBrightnessContrastDlg::ZoomNoneBtnClick},
      {"ZoomAllBtn", &TBrightnessContrastDlg::ZoomAllBtnClick},
      {"ZoomInBtn", &TBrightnessContrastDlg::ZoomInBtnClick},
      {"ZoomOutBtn", &TBrightnessContrastDlg::ZoomOutBtnClick}};
  // Matched to the buttons by index, so both lists need the same order and length.
  const char* glyphs[] = {"1:1", "[ ]", "+", "-"};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(buttons[i].first);
    b->setText(glyphs[i]);
    // The method pointer is captured by value because the table is local to the constructor.
    connect(b, &QToolButton::clicked, this, [this, fn = buttons[i].second] { (this->*fn)(); });
    tools->addWidget(b);
  }
  tools->addStretch();
  top->addLayout(tools);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("BmpScrollBox");
  scroll_->setBackgroundRole(QPalette::Base);
  // The box fills the viewport while its minimum size is smaller; beyond that the scroll bars
  // appear.
  scroll_->setWidgetResizable(true);
  paintBox_ = new TPreviewBox(scroll_, [this](QWidget& box) { PaintPreview(box); });
  paintBox_->setObjectName("BmpPaintBox");
  scroll_->setWidget(paintBox_);
  scroll_->setMinimumSize(320, 240);
  top->addWidget(scroll_, 1);
  auto* side = new QVBoxLayout();
  auto* lumLabel = new QLabel(this);
  lumLabel->setObjectName("LuminosityLabel");
  lum_ = TrackBar(this, "LumTB");
  auto* conLabel = new QLabel(this);
  conLabel->setObjectName("ContrastLabel");
  con_ = TrackBar(this, "ConTB");
  auto* group = new QGroupBox(this);
  group->setObjectName("OtherOpRG");
  auto* groupLayout = new QVBoxLayout(group);
  other_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* option = new QRadioButton(group);
    option->setObjectName(QStringLiteral("OtherOpRG_%1").arg(i));
    // UpdatePreview tests these ids: 0 converts nothing, 1 makes grey levels, 2 black and white.
    other_->addButton(option, i);
    groupLayout->addWidget(option);
  }
  other_->button(0)->setChecked(true);
  ok_ = new QPushButton(this);
  ok_->setObjectName("OkBtn");
  ok_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName("CancelBtn");
  for (QWidget* w : std::initializer_list<QWidget*>{lumLabel, lum_, conLabel, con_, group})
    side->addWidget(w);
  side->addStretch();
  side->addWidget(ok_);
  side->addWidget(cancel_);
  top->addLayout(side);
  auto changed = [this] {
    UpdatePreview();
    paintBox_->update();
  };
  connect(lum_, &QSlider::valueChanged, this, changed);
  connect(con_, &QSlider::valueChanged, this, changed);
  // idClicked comes from clicks, not from setChecked, so code that checks a button itself must
  // also call UpdatePreview.
  connect(other_, &QButtonGroup::idClicked, this, changed);
  connect(ok_, &QPushButton::clicked, this, &TBrightnessContrastDlg::OkBtnClick);
  connect(cancel_, &QPushButton::clicked, this, &TBrightnessContrastDlg::CancelBtnClick);
  // FormShow finds the labels and the group by object name without a null check, so they must
  // exist and be named by now.
  FormShow();
  UpdatePreview();
  ZoomAllBtnClick();
}

TBrightnessContrastDlg::~TBrightnessContrastDlg() = default;

void TBrightnessContrastDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m22300));
  findChild<QLabel*>("LuminosityLabel")->setText(GetMsg(msg::m22301));
  findChild<QLabel*>("ContrastLabel")->setText(GetMsg(msg::m22302));
  findChild<QGroupBox*>("OtherOpRG")->setTitle(" " + GetMsg(msg::m22303) + " ");
  other_->button(0)->setText(GetMsg(msg::m22304));
  other_->button(1)->setText(GetMsg(msg::m22305));
  other_->button(2)->setText(GetMsg(msg::m22306));
  ok_->setText(GetMsg(msg::m500));
  cancel_->setText(GetMsg(msg::m501));
}

void TBrightnessContrastDlg::UpdatePreview() {
  VelumoGuard(kClass, "UpdatePreview", [&] {
    preview_.reset();
    // Leaves just the lambda. Without a copy PaintPreview draws nothing, even if an older picture
    // is still held.
    if (!image_ || Imarex::CopyRaster(image_, &preview_) != 0) return;
    Imarex::AdjustBrightness(preview_.get(), lum_->value());
    Imarex::AdjustContrast(preview_.get(), con_->value());
    // The conversion comes last, so it works on pixels the sliders have already adjusted.
    if (other_->checkedId() == 1) Imarex::ConvertToGrayScale(preview_.get());
    if (other_->checkedId() == 2) Imarex::ConvertToBlackAndWhite(preview_.get());
    // What the box shows, made once per preview.
    QImage full;
    // Bounded by the raster's own size, so a small one is not enlarged: 3200 by 2000 becomes 1600
    // by 1000, while 800 by 600 stays.
    picture_ = ConvertRasterRect(*preview_, QRect(0, 0, int(width_), int(height_)), full)
                   ? full.scaled(QSize(kPictureSide, kPictureSide).boundedTo(full.size()),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   : QImage();
  });
}

QSize TBrightnessContrastDlg::ScrollRange() const {
  return paintBox_->minimumSize();
}

void TBrightnessContrastDlg::SetZoom(double zoom) {
  // Clamping would let a NaN through, and turning it into an int is undefined.
  if (!std::isfinite(zoom)) return;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  // At least 2 pixels a side: a raster 100 wide at zoom 0.01 would otherwise get 1.
  const int w = std::max(2, int(std::trunc(width_ * zoom_)));
  const int h = std::max(2, int(std::trunc(height_ * zoom_)));
  paintBox_->setMinimumSize(w, h);
  paintBox_->update();
}

void TBrightnessContrastDlg::ZoomNoneBtnClick() {
  SetZoom(1.0);
}
void TBrightnessContrastDlg::ZoomInBtnClick() {
  // In and out are not inverse steps: 1.0 goes to 1.2 and back to 0.96.
  SetZoom(zoom_ * 1.2);
}
void TBrightnessContrastDlg::ZoomOutBtnClick() {
  SetZoom(zoom_ * 0.8);
}

void TBrightnessContrastDlg::ZoomAllBtnClick() {
  if (width_ == 0 || height_ == 0) return;
  const QSize box = scroll_->viewport()->size();
  const double sx = double(box.width() - kFitMargin) / width_;
  const double sy = double(box.height() - kFitMargin) / height_;
  // The tighter side decides. A 1000 by 600 raster in a 416 by 316 viewport gives 0.4 and 0.5, so
  // 0.4 and a box of at least 400 by 240.
  const double s = std::min(sx, sy);
  // A viewport no larger than the margin gives zero or less, and the zoom stays as it was.
  if (s > 0) SetZoom(s);
}

void TBrightnessContrastDlg::PaintPreview(QWidget& box) {
  if (!preview_ || width_ == 0 || height_ == 0) return;
  // Always fitted to the box; the zoom sets only the scroll ranges.
  const double s = std::min(double(box.width()) / width_, double(box.height()) / height_);
  // A 1000 by 500 raster in an 800 by 600 box has scale 0.8, so it is drawn 800 by 400 with 100
  // pixels free above and below.
  const double dx = width_ * s, dy = height_ * s;
  const int x0 = int(std::trunc((box.width() - dx) * 0.5));
  const int y0 = int(std::trunc((box.height() - dy) * 0.5));
  if (picture_.isNull()) return;
  QPainter painter(&box);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(x0, y0, int(std::trunc(dx)), int(std::trunc(dy))), picture_);
}

void TBrightnessContrastDlg::OkBtnClick() {
  // The copy replaces the image even when nothing was changed.
  result_ = std::move(preview_);
  accept();
}

// Only OK fills the result, so after a cancel TakeResult gives null.
void TBrightnessContrastDlg::CancelBtnClick() {
  preview_.reset();
  reject();
}

Fondix::StdRef<Imarex::IRasterImage> TBrightnessContrastDlg::TakeResult() {
  return std::move(result_);
}

}  // namespace velumo
