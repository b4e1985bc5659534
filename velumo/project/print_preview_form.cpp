/*
 * Shows the sheets of a print job on screen, one at a time, with paging and zoom. The constructor
 * lays the job out once for its printer and converts paper size and margins from printer dots to
 * screen units; after that only the zoom and the current sheet change. Zooming resizes the canvas
 * inside the scroll box, and the canvas calls back into PaintPreview, which draws with the same
 * layout and PaintSheet that printing uses. The form does not print: its result tells the caller
 * whether the user asked for it.
 */
#include "velumo/project/print_preview_form.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TPrnPreviewForm";
// At zoom 1 an inch of paper takes this many canvas pixels.
constexpr double kScreenDpi = 96.0;
// Room around the sheet, in screen pixels.
constexpr int kRoom = 64;
// The limits are checked before a step, so one step may pass them: from 99 a zoom in gives 118.8.
constexpr double kMaxZoom = 100.0;
constexpr double kMinZoom = 0.01;

// A white surface that leaves its drawing to the function it is given, so the form keeps the page
// state and the canvas holds none.
class TPreviewCanvas final : public QWidget {
 public:
  TPreviewCanvas(QWidget* parent, std::function<void(QPainter&)> paint)
      : QWidget(parent), paint_(std::move(paint)) {
    setObjectName(QStringLiteral("PreviewPaintBox"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // The paper takes no mouse input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    VelumoGuard(kClass, "PreviewPaintBoxPaint", [&] { paint_(painter); });
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

// The job is kept by address, not copied, so it must outlive the form.
TPrnPreviewForm::TPrnPreviewForm(QWidget* owner, const TImagePrintJob& job)
    : QDialog(owner), job_(&job) {
  setObjectName(QStringLiteral("PrnPreviewForm"));
  resize(782, 550);
  const TSheetDevice device = job.Printer ? DeviceOf(*job.Printer) : TSheetDevice{};
  layout_ = std::make_unique<TSheetLayout>(RequestFor(job, device, SettingsMargins()));
  content_ = ContentOf(job);
  // The floor of 10 keeps a missing printer or a zero resolution from dividing by zero. With 4960
  // dots at 600 dpi the page is 4960 / 600 * 96 = 793.6, cut to 793.
  const double dpiX = std::max(device.dpiX, 10), dpiY = std::max(device.dpiY, 10);
  pageW_ = int(std::trunc(double(device.paperWidth) / dpiX * kScreenDpi));
  pageH_ = int(std::trunc(double(device.paperHeight) / dpiY * kScreenDpi));
  const TIntRect& p = layout_->Printable();
  marginL_ = double(p.left) / dpiX * kScreenDpi;
  marginT_ = double(p.top) / dpiY * kScreenDpi;
  // The printable area is measured from the paper's left and top, so the right and bottom margins
  // are what remains up to the paper's far edges.
  marginR_ = double(device.paperWidth - p.right) / dpiX * kScreenDpi;
  marginB_ = double(device.paperHeight - p.bottom) / dpiY * kScreenDpi;

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("PrnPreviewToolbar"));
  struct TButton {
    const char* name;
    MsgRef<> hint;
    QStyle::StandardPixmap icon;
    void (TPrnPreviewForm::*slot)();
  };
  const TButton buttons[] = {
      {"PrintBtn", msg::m22151, QStyle::SP_DialogSaveButton, &TPrnPreviewForm::PrintBtnClick},
      {"FirstPgBtn", msg::m22152, QStyle::SP_MediaSkipBackward, &TPrnPreviewForm::FirstPgBtnClick},
      {"PrevPgBtn", msg::m22153, QStyle::SP_MediaSeekBackward, &TPrnPreviewForm::PrevPgBtnClick},
      {"NextPgBtn", msg::m22154, QStyle::SP_MediaSeekForward, &TPrnPreviewForm::NextPgBtnClick},
      {"LastPgBtn", msg::m22155, QStyle::SP_MediaSkipForward, &TPrnPreviewForm::LastPgBtnClick},
      {"ZoomAllBtn", msg::m22156, QStyle::SP_TitleBarNormalButton,
       &TPrnPreviewForm::ZoomAllBtnClick},
      {"FitWidthBtn", msg::m22157, QStyle::SP_ToolBarHorizontalExtensionButton,
       &TPrnPreviewForm::FitWidthBtnClick},
      {"FitHeightBtn", msg::m22158, QStyle::SP_ToolBarVerticalExtensionButton,
       &TPrnPreviewForm::FitHeightBtnClick},
      {"ZoomInBtn", msg::m22159, QStyle::SP_ArrowUp, &TPrnPreviewForm::ZoomInBtnClick},
      {"ZoomOutBtn", msg::m22160, QStyle::SP_ArrowDown, &TPrnPreviewForm::ZoomOutBtnClick},
  };
  for (const TButton& b : buttons) {
    QAction* action = toolBar_->addAction(style()->standardIcon(b.icon), GetMsg(b.hint));
    action->setObjectName(QLatin1String(b.name));
    action->setToolTip(GetMsg(b.hint));
    connect(action, &QAction::triggered, this, b.slot);
    // The toolbar keeps the order of adding, so the page number must be added in this very pass of
    // the loop.
    if (std::string_view(b.name) == "PrevPgBtn") {
      pgNum_ = new QLineEdit(QStringLiteral("1"), toolBar_);
      pgNum_->setObjectName(QStringLiteral("PgNumEdit"));
      pgNum_->setReadOnly(true);
      pgNum_->setFixedWidth(48);
      pgNum_->setAlignment(Qt::AlignCenter);
      // Placed between the backward and forward buttons.
      toolBar_->addWidget(pgNum_);
    }
  }
  toolBar_->addSeparator();
  QAction* close = toolBar_->addAction(GetMsg(msg::m22161));
  close->setObjectName(QStringLiteral("BtnClose"));
  connect(close, &QAction::triggered, this, &TPrnPreviewForm::BtnCloseClick);

  box_ = new QScrollArea(this);
  box_->setObjectName(QStringLiteral("PreviewBox"));
  box_->setBackgroundRole(QPalette::Base);
  box_->setWidgetResizable(false);
  canvas_ = new TPreviewCanvas(box_, [this](QPainter& painter) { PaintPreview(painter); });
  box_->setWidget(canvas_);
  // Filters the viewport, which gets the wheel because the canvas lets mouse input through.
  // Installed once canvas_ is set, since handling a resize uses it.
  box_->viewport()->installEventFilter(this);
  QPalette pal = box_->palette();
  pal.setColor(QPalette::Base, Qt::white);
  box_->setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addWidget(box_);
  setWindowTitle(GetMsg(msg::m22150));
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
  SetScrollRanges();
}

TPrnPreviewForm::~TPrnPreviewForm() = default;

QAction* TPrnPreviewForm::Action(const char* name) const {
  return toolBar_->findChild<QAction*>(QLatin1String(name));
}

// Starts with the whole page in view. Later resizes keep the zoom and only adjust the canvas.
void TPrnPreviewForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  VelumoGuard(kClass, "FormShow", [&] {
    setWindowState(windowState() | Qt::WindowMaximized);
    ZoomAllBtnClick();
  });
}

bool TPrnPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->angleDelta().y() < 0)
      ZoomOutBtnClick();
    else
      ZoomInBtnClick();
    // The box itself does not scroll.
    return true;
  }
  if (watched == box_->viewport() && event->type() == QEvent::Resize) SetScrollRanges();
  return QDialog::eventFilter(watched, event);
}

// The canvas is at least as large as the viewport, so a small page can be centred in it; a larger
// canvas makes the box show scroll bars. A 793 wide page at zoom 1 needs 793 + 64 = 857 pixels.
void TPrnPreviewForm::SetScrollRanges() {
  const QSize client = box_->viewport()->size();
  const int w = int(std::trunc(pageW_ * zoom_ + kRoom));
  const int h = int(std::trunc(pageH_ * zoom_ + kRoom));
  canvas_->resize(std::max(client.width(), w), std::max(client.height(), h));
  canvas_->update();
}

// Picks the zoom at which the page and its room fill the viewport. For a page of 793 x 1122 in a
// viewport of 864 x 664 the width allows 800 / 793 = 1.009 and the height 600 / 1122 = 0.535;
// fitting both takes the smaller.
void TPrnPreviewForm::FitZoom(bool width, bool height) {
  if (pageW_ <= 0 || pageH_ <= 0) return;
  // Measured without scroll bars.
  canvas_->resize(1, 1);
  const QSize client = box_->maximumViewportSize();
  const double zw = double(client.width() - kRoom) / pageW_;
  const double zh = double(client.height() - kRoom) / pageH_;
  double z = width && height ? std::min(zw, zh) : width ? zw : zh;
  // A viewport no larger than the room gives zero or less, and the old zoom stays.
  if (z > 0) zoom_ = z;
  SetScrollRanges();
}

void TPrnPreviewForm::ZoomAllBtnClick() {
  FitZoom(true, true);
}

void TPrnPreviewForm::FitWidthBtnClick() {
  FitZoom(true, false);
}

void TPrnPreviewForm::FitHeightBtnClick() {
  FitZoom(false, true);
}

void TPrnPreviewForm::ZoomInBtnClick() {
  // The limit is tested before multiplying.
  if (zoom_ < kMaxZoom) zoom_ *= 1.2;
  SetScrollRanges();
}

void TPrnPreviewForm::ZoomOutBtnClick() {
  if (zoom_ > kMinZoom) zoom_ *= 0.8;
  SetScrollRanges();
}

// Takes an index from 0, forced into the range of sheets, and shows it counted from 1. Without
// sheets nothing changes, which also covers the -1 that LastPgBtnClick then passes.
void TPrnPreviewForm::ShowSheet(int index) {
  const int count = int(layout_->Sheets().size());
  if (count == 0) return;
  current_ = std::clamp(index, 0, count - 1);
  pgNum_->setText(QString::number(current_ + 1));
  canvas_->update();
}

void TPrnPreviewForm::FirstPgBtnClick() {
  ShowSheet(0);
}

void TPrnPreviewForm::PrevPgBtnClick() {
  if (current_ > 0) ShowSheet(current_ - 1);
}

void TPrnPreviewForm::NextPgBtnClick() {
  if (current_ + 1 < int(layout_->Sheets().size())) ShowSheet(current_ + 1);
}

void TPrnPreviewForm::LastPgBtnClick() {
  ShowSheet(int(layout_->Sheets().size()) - 1);
}

void TPrnPreviewForm::PrintBtnClick() {
  accept();
}

void TPrnPreviewForm::BtnCloseClick() {
  reject();
}

// Draws the current sheet, then the paper's edge and the dotted margins over it. A layout that
// failed leaves just the two frames.
void TPrnPreviewForm::PaintPreview(QPainter& painter) {
  const double pw = pageW_ * zoom_, ph = pageH_ * zoom_;
  // Centres the page; where the canvas is exactly page plus room, about 32 pixels stay free on
  // each side.
  const int ox = int(std::trunc((canvas_->width() - pw) * 0.5));
  const int oy = int(std::trunc((canvas_->height() - ph) * 0.5));
  const TSheetRequest& request = layout_->Request();
  if (layout_->Ok() && current_ < int(layout_->Sheets().size())) {
    painter.save();
    // The origin moves to the paper's corner before scaling, so the offset stays in canvas pixels.
    // At 600 dpi and zoom 1 a printer dot is then 96 / 600 = 0.16 pixel.
    painter.translate(ox, oy);
    // Printer pixels to screen pixels at this zoom.
    painter.scale(zoom_ * kScreenDpi / std::max(request.device.dpiX, 10),
                  zoom_ * kScreenDpi / std::max(request.device.dpiY, 10));
    PaintSheet(painter, *layout_, layout_->Sheets()[std::size_t(current_)], content_);
    // Back to canvas pixels, in which the frames below are computed.
    painter.restore();
  }
  painter.setBrush(Qt::NoBrush);
  // Width 0 is a cosmetic pen, one pixel at any scale.
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(
      QRect(QPoint(ox, oy), QPoint(int(std::trunc(ox + pw)) - 1, int(std::trunc(oy + ph)) - 1)));
  QPen dotted(QColor(192, 192, 192), 0, Qt::DotLine);
  painter.setPen(dotted);
  painter.drawRect(QRect(QPoint(int(std::trunc(ox + marginL_ * zoom_ + 1)),
                                int(std::trunc(oy + marginT_ * zoom_ + 1))),
                         QPoint(int(std::trunc(ox + pw - marginR_ * zoom_ - 1)) - 1,
                                int(std::trunc(oy + ph - marginB_ * zoom_ - 1)) - 1)));
}

}  // namespace velumo
