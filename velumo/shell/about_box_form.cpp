/*
 * Builds and paints a fixed-size borderless window used both as the start-up splash and as the
 * about box. The constructor lays three labels over the form and fills in their texts in a guarded
 * step, while paintEvent draws the picture, the title and the page link by hand. Presses on the
 * labels come through the event filter and presses elsewhere through mousePressEvent; both close
 * the window, except on the hot spot, which opens the web page. Closing also frees the form, so it
 * must live on the heap.
 */
#include "velumo/shell/about_box_form.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

TAboutBoxForm_TevraVZQ2* SplashForm = nullptr;

namespace {
const char kClass[] = "TAboutBoxForm_TevraVZQ2";
const char kMakerPage[] = "https://velumo.example.org/";

// Falls back to the built-in word while AppGlobals is null, so the title can be painted that
// early.
QString EditionText() {
  return AppGlobals ? QString::fromStdU16String(AppGlobals->EditionName)
                    : QString::fromStdU16String(kEditionWord);
}
}  // namespace

TAboutBoxForm_TevraVZQ2::TAboutBoxForm_TevraVZQ2(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog),
      verLabel_(new QLabel(this)),
      legalLabel_(new QLabel(this)),
      editionLabel_(new QLabel(this)) {
  setObjectName("AboutBoxForm");
  // close() schedules the deletion, so a caller must neither delete the form after closing it nor
  // keep using the pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(704, 306);
  setFocusPolicy(Qt::StrongFocus);
  verLabel_->setObjectName("VerLabel");
  verLabel_->setGeometry(568, 289, 133, 16);
  verLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  verLabel_->setStyleSheet("color: white; background: transparent; font-size: 11px;");
  legalLabel_->setObjectName("Label1");
  legalLabel_->setGeometry(3, 289, 388, 16);
  legalLabel_->setStyleSheet("color: #c8c8c8; background: transparent; font-size: 9px;");
  editionLabel_->setObjectName("EditionLabel");
  editionLabel_->setGeometry(404, 140, 290, 60);
  editionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  editionLabel_->setWordWrap(true);
  QFont sub("DejaVu Sans");
  sub.setPixelSize(15);
  editionLabel_->setFont(sub);
  editionLabel_->setStyleSheet("color: rgb(190, 210, 235); background: transparent;");
  // The filter makes a press on a label close the form. No label covers the hot spot: its rows are
  // 224 to 244, theirs 140 to 199 and 289 to 304.
  for (QLabel* l : {verLabel_, legalLabel_, editionLabel_}) l->installEventFilter(this);
  VelumoGuard(kClass, "FormCreate", [this] {
    legalLabel_->setText(GetMsg(msg::m23603));
    editionLabel_->setText(GetMsg(msg::m23604));
    verLabel_->setText(AppGlobals ? QString::fromStdU16String(AppGlobals->AppVersionText)
                                  : QString());
    const QString hint = GetMsg(msg::FromRange(1050, 0));
    setToolTip(hint);
    verLabel_->setToolTip(hint);
  });
}

TAboutBoxForm_TevraVZQ2::~TAboutBoxForm_TevraVZQ2() {
  // Whichever instance goes, the splash is gone.
  SplashForm = nullptr;
}

void TAboutBoxForm_TevraVZQ2::paintEvent(QPaintEvent*) {
  VelumoGuard(kClass, "Paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(192, 192, 192));
    const QRect back = rect().adjusted(2, 2, -2, -2);
    p.fillRect(back, Qt::black);
    // The edition picture: a façade in perspective under its rectified grid.
    const QRect pic(back.left() + 2, back.top() + 2, 700 - 4, 288 - 4);
    QLinearGradient sky(pic.topLeft(), pic.bottomLeft());
    sky.setColorAt(0, QColor(18, 42, 78));
    sky.setColorAt(1, QColor(6, 12, 24));
    p.fillRect(pic, sky);
    p.setPen(QPen(QColor(60, 110, 170, 90), 1));
    // pic starts at 4, 4 and is 696 by 284, so steps of 24 give 29 vertical lines, x = 4 to 676,
    // and 12 horizontal ones, y = 4 to 268.
    for (int x = pic.left(); x < pic.right(); x += 24) p.drawLine(x, pic.top(), x, pic.bottom());
    for (int y = pic.top(); y < pic.bottom(); y += 24) p.drawLine(pic.left(), y, pic.right(), y);
    const QPolygonF facade({{70, 250}, {110, 60}, {300, 85}, {320, 250}});
    p.setPen(QPen(QColor(250, 200, 60), 2.5));
    p.setBrush(QColor(250, 200, 60, 40));
    p.drawPolygon(facade);
    p.setPen(QPen(QColor(250, 200, 60, 160), 1, Qt::DashLine));
    for (int i = 1; i < 4; ++i) {
      // Each pass joins points at the same fraction of opposite edges. At i = 2, t is 0.5: the
      // first line runs from (195, 250) on the bottom edge to (205, 72.5) on the top, the second
      // from (90, 155) on the left to (310, 167.5) on the right.
      const qreal t = i / 4.0;
      p.drawLine(
          QLineF(facade[0] + (facade[3] - facade[0]) * t, facade[1] + (facade[2] - facade[1]) * t));
      p.drawLine(
          QLineF(facade[0] + (facade[1] - facade[0]) * t, facade[3] + (facade[2] - facade[3]) * t));
    }
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(340, 168), QPointF(380, 168));
    p.drawLine(QPointF(372, 160), QPointF(380, 168));
    p.drawLine(QPointF(372, 176), QPointF(380, 168));
    QFont title("DejaVu Sans");
    title.setPixelSize(44);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(400, 70, 290, 70), Qt::AlignLeft | Qt::AlignVCenter, EditionText());
    p.setPen(QColor(120, 170, 230));
    QFont link("DejaVu Sans");
    link.setPixelSize(12);
    link.setUnderline(true);
    p.setFont(link);
    p.drawText(WebHotSpot(), Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(kMakerPage));
  });
}

void TAboutBoxForm_TevraVZQ2::mousePressEvent(QMouseEvent* event) {
  VelumoGuard(kClass, "Click", [this, event] {
    // The link returns before close(), so opening the page leaves the window up.
    if (WebHotSpot().contains(event->position().toPoint())) {
      QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerPage)));
      return;
    }
    close();
  });
}

void TAboutBoxForm_TevraVZQ2::keyPressEvent(QKeyEvent* event) {
  // Any key closes, and reaches no other window.
  event->accept();
  VelumoGuard(kClass, "FormKeyDown", [this] { close(); });
}

bool TAboutBoxForm_TevraVZQ2::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    VelumoGuard(kClass, "Click", [this] { close(); });
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

TAboutBoxForm_TevraVZQ2* CreateAboutBox(QWidget* owner) {
  return new TAboutBoxForm_TevraVZQ2(owner);
}

void CreateSplash() {
  SplashForm = CreateAboutBox(nullptr);
  // Changing a window flag hides a widget, so this has to come before show().
  SplashForm->setWindowFlag(Qt::WindowStaysOnTopHint);
  SplashForm->setWindowTitle(QStringLiteral(" "));
  SplashForm->show();
  SplashForm->raise();
  SplashForm->activateWindow();
  // Paints at once instead of waiting for the event loop, which may not be turning yet during
  // start-up.
  SplashForm->repaint();
}

}  // namespace velumo
