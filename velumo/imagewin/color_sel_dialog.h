#pragma once
// Picks a drawing colour as a palette index (1-255), or BYLAYER / BYBLOCK
// when the caller allows them. Edits the caller's record in place: every
// successful validation writes the index, so a caller that is cancelled
// ignores the record.
#include <QDialog>
#include <QFrame>
#include <QRect>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velumo {

inline constexpr std::uint32_t kColorByBlock = 0;
inline constexpr std::uint32_t kColorByLayer = 256;
inline constexpr std::uint32_t kColorSelByLayerAllowed = 1;
inline constexpr std::uint32_t kColorSelByBlockAllowed = 2;
inline constexpr std::uint32_t kColorSelNone = 4;

struct ColorSelRecord {
  std::uint32_t Index;  // 1-255 palette, 0 BYBLOCK, 256 BYLAYER
  std::uint32_t Flags;
};

// Palette cells 10-249 inside the paint box's client rectangle (right and
// bottom exclusive); cells come back with inclusive right and bottom.
QRect PaletteCellRect(const QRect& client, std::uint32_t index);
// The index whose cell holds the point, right and bottom edges excluded;
// 0 when none does.
std::uint32_t PaletteIndexAt(const QRect& client, QPoint point);

// A swatch or the palette; tag 0 is the palette, which answers by point.
class TColorSwatch : public QFrame {
  Q_OBJECT
 public:
  TColorSwatch(QWidget* parent, std::uint32_t tag);
  std::uint32_t Tag() const { return tag_; }

 signals:
  void Picked(std::uint32_t index);
  void PickedTwice();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::uint32_t tag_;
};

class TColorSelDialog : public QDialog {
  Q_OBJECT
 public:
  TColorSelDialog(QWidget* owner, ColorSelRecord* record);

  // True when the edit holds an acceptable colour, written to the record.
  bool ValidateColorEdit();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowIndex(std::uint32_t index);
  void HideSwatches();
  void Pick(std::uint32_t index);
  void PickedTwice();
  void OkButtonClick();

  ColorSelRecord* record_;
  QGroupBox *baseGroup_, *graysGroup_, *othersGroup_, *logicGroup_;
  QPushButton *byLayerButton_, *byBlockButton_;
  QLabel *colorLabel_, *blInfoLabel_;
  QLineEdit* colorEdit_;
  QFrame* selColorPanel_;
  QLabel* selColorPanelBW_;
  QPushButton *okButton_, *cancelButton_;
};

}  // namespace velumo
