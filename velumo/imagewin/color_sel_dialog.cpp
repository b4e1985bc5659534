/*
 * Offers the palette colours as clickable swatches beside a text edit and brings the caller's
 * record in line with that edit. A click passes by signal from TColorSwatch to the dialog, which
 * puts the number in the edit and updates the preview. The record is written by ValidateColorEdit,
 * which runs for OK, a double click, the two letter buttons and on leaving the edit. Painting and
 * hit testing share PaletteCellRect, so the cell drawn under the mouse is the one picked.
 */
#include "velumo/imagewin/color_sel_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "velumo/foundation/colors.h"
#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr std::uint32_t kFirstPaletteCell = 10, kLastPaletteCell = 249;
constexpr std::uint32_t kBlackAndWhite = 7;

// Red is the lowest byte of the packed value, then green, then blue: 0x0000FF is pure red.
QColor QColorOfIndex(std::uint32_t index) {
  const std::uint32_t rgb = ColorIndexToRGB(index);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// Index 7 is black on a white ground or white on a black one: half of each.
QPixmap BlackAndWhitePicture(QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  const QPoint corners[] = {{0, size.height()}, {size.width(), 0}, {size.width(), size.height()}};
  p.drawPolygon(corners, 3);
  return picture;
}

// Blanks and control characters at both ends.
QString TrimControls(const QString& text) {
  qsizetype first = 0, last = text.size();
  while (first < last && text.at(first).unicode() <= 0x20) ++first;
  while (last > first && text.at(last - 1).unicode() <= 0x20) --last;
  return text.mid(first, last - first);
}

}  // namespace

// Lays out 24 columns of ten rows. Even indices fill the upper five rows from the middle upwards,
// odd ones the lower five from the middle downwards, five of each to a column. Index 10 is thus in
// the first column just above the middle, 18 at its top, 11 just below the middle, and 20 starts
// the second column.
QRect PaletteCellRect(const QRect& client, std::uint32_t index) {
  // Inclusive edges, as the original rectangle arithmetic counts them.
  const int left = client.left() + 10, right = client.left() + client.width() - 10;
  const int top = client.top() + 4, bottom = client.top() + client.height() - 4;
  const int w = right - left + 1, h = bottom - top + 1;
  // Four pixels are held back from the height so that the two halves, counted from the top and
  // bottom edges, stay apart. A client of 356 by 132 at the origin gives w 337 and h 125, hence
  // cells of 14 by 12; the upper half ends at y 63 and the lower one starts at 69.
  const int cw = w / 24, ch = (h - 4) / 10;
  const int x0 = left + static_cast<int>((w - 24 * cw) / 2.0);
  // This test comes before the subtractions below, which would wrap for an unsigned index under
  // 10. A client too small for one pixel per cell also gives an empty rectangle.
  if (index < kFirstPaletteCell || index > kLastPaletteCell || cw <= 0 || ch <= 0) return {};
  // j numbers the cells of one half from 0 to 119, c is the column and k the number of rows away
  // from the middle. Index 249 gives j 119, so column 23 and k 4: the bottom right cell.
  const int j = (index % 2 == 0) ? int(index - 10) / 2 : int(index - 11) / 2;
  const int c = j / 5, k = j % 5;
  const int cellLeft = x0 + c * cw;
  if (index % 2 == 0) {
    const int cellTop = top + (4 - k) * ch;
    return QRect(QPoint(cellLeft, cellTop), QPoint(cellLeft + cw - 1, cellTop + ch - 1));
  }
  const int cellBottom = bottom - (4 - k) * ch;
  return QRect(QPoint(cellLeft, cellBottom - ch + 1), QPoint(cellLeft + cw - 1, cellBottom));
}

std::uint32_t PaletteIndexAt(const QRect& client, QPoint point) {
  for (std::uint32_t i = kFirstPaletteCell; i <= kLastPaletteCell; ++i) {
    const QRect cell = PaletteCellRect(client, i);
    if (cell.isEmpty()) continue;
    // QRect::right and bottom name the last pixel inside, so the strict comparison leaves out the
    // gap that paintEvent keeps between cells, and a click there finds nothing.
    if (point.x() >= cell.left() && point.x() < cell.right() && point.y() >= cell.top() &&
        point.y() < cell.bottom())
      return i;
  }
  return 0;
}

TColorSwatch::TColorSwatch(QWidget* parent, std::uint32_t tag) : QFrame(parent), tag_(tag) {
  if (tag_ != 0) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedSize(22, 22);
  } else {
    setMinimumSize(24 * 14 + 20, 10 * 12 + 12);
  }
  setCursor(Qt::PointingHandCursor);
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  if (tag_ == 0) {
    for (std::uint32_t i = kFirstPaletteCell; i <= kLastPaletteCell; ++i) {
      const QRect cell = PaletteCellRect(rect(), i);
      // The right column and bottom row stay empty: a gap between cells.
      p.fillRect(cell.adjusted(0, 0, -1, -1), QColorOfIndex(i));
    }
    return;
  }
  const QRect inner = contentsRect();
  if (tag_ == kBlackAndWhite)
    p.drawPixmap(inner, BlackAndWhitePicture(inner.size()));
  else
    p.fillRect(inner, QColorOfIndex(tag_));
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
  emit Picked(tag_ != 0 ? tag_ : PaletteIndexAt(rect(), event->position().toPoint()));
}

void TColorSwatch::mouseDoubleClickEvent(QMouseEvent*) {
  // No index is sent: Qt delivers the first press of a double click before this, so Picked has
  // already gone out.
  emit PickedTwice();
}

TColorSelDialog::TColorSelDialog(QWidget* owner, ColorSelRecord* record)
    : QDialog(owner), record_(record) {
  setObjectName(QStringLiteral("ColorSelDialog"));
  auto* layout = new QVBoxLayout(this);
  auto addSwatch = [this](QGridLayout* grid, QWidget* parent, std::uint32_t tag, int column) {
    auto* swatch = new TColorSwatch(parent, tag);
    swatch->setObjectName(QStringLiteral("Swatch%1").arg(tag));
    grid->addWidget(swatch, 0, column);
    connect(swatch, &TColorSwatch::Picked, this, [this](std::uint32_t i) { Pick(i); });
    connect(swatch, &TColorSwatch::PickedTwice, this, [this] { PickedTwice(); });
  };

  auto* top = new QHBoxLayout;
  baseGroup_ = Named(new QGroupBox(this), "BaseColorsGroupBox");
  auto* base = new QGridLayout(baseGroup_);
  for (std::uint32_t tag = 1; tag <= 9; ++tag) addSwatch(base, baseGroup_, tag, int(tag) - 1);
  top->addWidget(baseGroup_);
  graysGroup_ = Named(new QGroupBox(this), "GraysGroupBox");
  auto* grays = new QGridLayout(graysGroup_);
  for (std::uint32_t tag = 250; tag <= 255; ++tag)
    addSwatch(grays, graysGroup_, tag, int(tag) - 250);
  top->addWidget(graysGroup_);
  layout->addLayout(top);

  othersGroup_ = Named(new QGroupBox(this), "OthersGroupBox");
  auto* others = new QGridLayout(othersGroup_);
  auto* palette = new TColorSwatch(othersGroup_, 0);
  palette->setObjectName(QStringLiteral("PalettePaintBox"));
  others->addWidget(palette, 0, 0);
  // A point between cells comes as 0 and leaves the edit's text alone; the focus goes to the edit
  // either way.
  connect(palette, &TColorSwatch::Picked, this, [this](std::uint32_t i) {
    if (i != 0) Pick(i);
    colorEdit_->setFocus();
  });
  connect(palette, &TColorSwatch::PickedTwice, this, [this] { PickedTwice(); });
  layout->addWidget(othersGroup_);

  auto* bottom = new QHBoxLayout;
  logicGroup_ = Named(new QGroupBox(this), "LogicColsGroupBox");
  auto* logic = new QHBoxLayout(logicGroup_);
  byLayerButton_ = Named(new QPushButton(logicGroup_), "ByLayerButton");
  byBlockButton_ = Named(new QPushButton(logicGroup_), "ByBlockButton");
  logic->addWidget(byLayerButton_);
  logic->addWidget(byBlockButton_);
  bottom->addWidget(logicGroup_);
  auto* chosen = new QGridLayout;
  colorLabel_ = Named(new QLabel(this), "ColorLabel1");
  colorEdit_ = Named(new QLineEdit(this), "ColorEdit");
  colorEdit_->setMaxLength(8);
  blInfoLabel_ = Named(new QLabel(this), "BLInfoLabel");
  selColorPanel_ = Named(new QFrame(this), "SelColorPanel");
  selColorPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  selColorPanel_->setAutoFillBackground(true);
  selColorPanel_->setFixedSize(40, 24);
  selColorPanelBW_ = Named(new QLabel(this), "SelColorPanelBW");
  selColorPanelBW_->setFixedSize(40, 24);
  selColorPanelBW_->setPixmap(BlackAndWhitePicture({40, 24}));
  chosen->addWidget(colorLabel_, 0, 0);
  chosen->addWidget(colorEdit_, 0, 1);
  chosen->addWidget(selColorPanel_, 0, 2);
  chosen->addWidget(selColorPanelBW_, 0, 2);
  chosen->addWidget(blInfoLabel_, 1, 0, 1, 3);
  bottom->addLayout(chosen);
  layout->addLayout(bottom);
  AddOkCancelRow(this, layout, "OkButton", &okButton_, &cancelButton_);

  // Goes through the edit as if L had been typed, so the permission check and the write to the
  // record are those of ValidateColorEdit.
  connect(byLayerButton_, &QPushButton::clicked, this, [this] {
    colorEdit_->setText(QStringLiteral("L"));
    ValidateColorEdit();
  });
  connect(byBlockButton_, &QPushButton::clicked, this, [this] {
    colorEdit_->setText(QStringLiteral("B"));
    ValidateColorEdit();
  });
  connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  colorEdit_->installEventFilter(this);

  baseGroup_->setTitle(Padded(GetMsg(msg::m17011)));
  graysGroup_->setTitle(Padded(GetMsg(msg::m17012)));
  othersGroup_->setTitle(Padded(GetMsg(msg::m17013)));
  logicGroup_->setTitle(Padded(GetMsg(msg::m17014)));
  byLayerButton_->setText(GetMsg(msg::m17015));
  byBlockButton_->setText(GetMsg(msg::m17016));
  colorLabel_->setText(GetMsg(msg::m17017));
  blInfoLabel_->setText(GetMsg(msg::m17018));
  setWindowTitle(GetMsg(msg::m17019));
  okButton_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));

  // The none flag is looked at before the index, so with it set the index does not matter.
  if (record_->Flags & kColorSelNone) {
    colorEdit_->clear();
    HideSwatches();
  } else if (record_->Index == kColorByBlock || record_->Index == kColorByLayer) {
    colorEdit_->setText(record_->Index == kColorByBlock ? QStringLiteral("B")
                                                        : QStringLiteral("L"));
    HideSwatches();
  } else {
    colorEdit_->setText(QString::number(record_->Index));
    ShowIndex(record_->Index);
  }
  byLayerButton_->setEnabled(record_->Flags & kColorSelByLayerAllowed);
  byBlockButton_->setEnabled(record_->Flags & kColorSelByBlockAllowed);
}

void TColorSelDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) colorEdit_->setFocus();
}

void TColorSelDialog::ShowIndex(std::uint32_t index) {
  const bool bw = index == kBlackAndWhite;
  selColorPanelBW_->setVisible(bw);
  selColorPanel_->setVisible(!bw);
  if (!bw) {
    QPalette pal = selColorPanel_->palette();
    pal.setColor(QPalette::Window, QColorOfIndex(index));
    selColorPanel_->setPalette(pal);
  }
}

void TColorSelDialog::HideSwatches() {
  selColorPanel_->hide();
  selColorPanelBW_->hide();
}

// Changes only the edit and the preview; the record keeps its old index until the text is
// validated.
void TColorSelDialog::Pick(std::uint32_t index) {
  colorEdit_->setText(QString::number(index));
  ShowIndex(index);
}

// The none flag is dropped first and set again only for empty text. The index is written only on
// success, so refused text leaves the previous one in the record.
bool TColorSelDialog::ValidateColorEdit() {
  record_->Flags &= ~kColorSelNone;
  const QString text = TrimControls(colorEdit_->text()).toUpper();
  auto refuse = [this](const QString& message) {
    TMsgBox::Show(message, TMsgIcon::kCritical, TMsgButtons::kOk);
    colorEdit_->setFocus();
    return false;
  };
  // Empty text is recorded as no colour, without a message; the false result keeps OK from closing
  // the dialog.
  if (text.isEmpty()) {
    record_->Flags |= kColorSelNone;
    HideSwatches();
    return false;
  }
  if (text == QLatin1String("L")) {
    if (!(record_->Flags & kColorSelByLayerAllowed))
      return refuse(GetMsg(msg::m17000) + GetMsg(msg::m17001) + GetMsg(msg::m17002) +
                    GetMsg(msg::m17003));
    record_->Index = kColorByLayer;
    HideSwatches();
    return true;
  }
  if (text == QLatin1String("B")) {
    if (!(record_->Flags & kColorSelByBlockAllowed))
      return refuse(GetMsg(msg::m17004) + GetMsg(msg::m17005) + GetMsg(msg::m17006) +
                    GetMsg(msg::m17007));
    record_->Index = kColorByBlock;
    HideSwatches();
    return true;
  }
  // Text that is no number becomes -1 and fails the range test. The numbers 0 and 256 are refused
  // too, though they mean BYBLOCK and BYLAYER in the record: here those are reached only by the
  // letters B and L.
  const long long n = ParseIntStrict(text).value_or(-1);
  if (n < 1 || n > 255)
    return refuse(GetMsg(msg::m17008) + GetMsg(msg::m17009) + GetMsg(msg::m17010));
  record_->Index = static_cast<std::uint32_t>(n);
  ShowIndex(record_->Index);
  return true;
}

void TColorSelDialog::OkButtonClick() {
  VelumoGuard("TColorSelDialog", "OkButtonClick", [this] {
    if (ValidateColorEdit()) accept();
  });
}

void TColorSelDialog::PickedTwice() {
  VelumoGuard("TColorSelDialog", "Panel2DblClick", [this] {
    // OkButtonClick validates the same text once more before accepting. A double click between
    // palette cells leaves the edit as it was, and so accepts the colour already there if it is
    // valid.
    if (ValidateColorEdit() && okButton_->isEnabled())
      OkButtonClick();
    else
      colorEdit_->setFocus();
  });
}

bool TColorSelDialog::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the edit validates it, except towards OK (which validates
  // itself) and Cancel (which ignores the record).
  if (watched == colorEdit_ && event->type() == QEvent::FocusOut) {
    // Qt has set the new focus widget by the time FocusOut arrives, so this is where the focus is
    // going, or null when it leaves the application. The isVisible test keeps a dialog that is
    // already hidden from raising a message.
    QWidget* next = QApplication::focusWidget();
    if (next != okButton_ && next != cancelButton_ && isVisible())
      VelumoGuard("TColorSelDialog", "ColorEditExit", [this] { ValidateColorEdit(); });
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velumo
