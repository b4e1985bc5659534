/*
 * Builds and reads the small controls the edit dialogs share. Weights and numbers lose digits on
 * their way to a slider or a text, so the reading side compares the control with what the original
 * value shows as, and gives back the original while the two agree.
 */
#include "velumo/foundation/edit_dlg_parts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"

namespace velumo {

QString Padded(const QString& text) {
  return QLatin1Char(' ') + text + QLatin1Char(' ');
}

QString Bracketed(const QString& text) {
  return QLatin1Char('[') + text + QLatin1Char(']');
}

// OK is left unconnected for the caller, which gets both buttons through the out-pointers.
void AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const char* okName, QPushButton** ok,
                    QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  *ok = Named(new QPushButton(dialog), okName);
  (*ok)->setDefault(true);
  *cancel = Named(new QPushButton(dialog), "CancelButton");
  row->addStretch(1);
  row->addWidget(*ok);
  row->addWidget(*cancel);
  layout->addLayout(row);
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QSlider* MakeWeightTrackBar(QWidget* parent) {
  auto* bar = new QSlider(Qt::Vertical, parent);
  bar->setRange(0, 100);
  bar->setTickInterval(5);
  bar->setTickPosition(QSlider::TicksBothSides);
  // A vertical bar's maximum at its top: the heavier the weight, the higher.
  return bar;
}

int WeightToPosition(double weight) {
  const double position = weight * 100.0;
  if (!(position > 0)) return 0;  // NaN too
  // Limited before the cast, as a double too large for an int has no defined conversion.
  return static_cast<int>(std::min(position, 100.0));
}

// A weight of 0.29 times 100 falls just under 29 and truncates to 28; with the bar still at 28 the
// answer is 0.29, not 0.28.
double WeightOfPosition(int position, double shown) {
  return position == WeightToPosition(shown) ? shown : position * 0.01;
}

void ShowWeight(QLabel* label, const QString& caption, int position) {
  label->setText(caption + QString::number(position));
}

void RefuseInput(const QString& first, const QString& second, QWidget* focus) {
  TMsgBox::Show(first + QLatin1Char('\n') + second, TMsgIcon::kCritical, TMsgButtons::kOk);
  if (focus) focus->setFocus();
}

QString CodeText(const char16_t* field) {
  return QString::fromUtf16(field);
}

void StoreCode(const QString& code, char16_t* field, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t n = std::min<std::size_t>(code.size(), capacity - 1);
  // With a capacity of 4 and two letters followed by a surrogate pair, n starts at 3, the unit at
  // 2 is a high surrogate, and n drops to 2.
  if (n > 0 && n < static_cast<std::size_t>(code.size()) && code.at(n - 1).isHighSurrogate()) --n;
  std::copy_n(reinterpret_cast<const char16_t*>(code.utf16()), n, field);
  // Clears the whole tail, so nothing of a longer earlier code remains behind the ending zero.
  std::fill(field + n, field + capacity, u'\0');
}

QString SixDecimals(double value) {
  return QString::number(value, 'f', 6);
}

namespace {

constexpr char kShownText[] = "velumoShownText";
constexpr char kShownValue[] = "velumoShownValue";

}  // namespace

void ShowNumber(QLineEdit* edit, double value, const QString& text) {
  edit->setText(text);
  edit->setProperty(kShownText, text);
  edit->setProperty(kShownValue, value);
}

std::optional<double> ShownNumber(const QLineEdit* edit) {
  const QVariant text = edit->property(kShownText);
  // A field that never went through ShowNumber has no such property and gives null, even if it
  // holds a number.
  if (!text.isValid() || edit->text() != text.toString()) return std::nullopt;
  return edit->property(kShownValue).toDouble();
}

std::optional<double> ShownOrTypedNumber(const QLineEdit* edit) {
  if (const auto shown = ShownNumber(edit)) return shown;
  return ParseRealStrict(edit->text());
}

void ShowSixDecimals(QLineEdit* edit, double value) {
  ShowNumber(edit, value, SixDecimals(value));
  // Frame and the field's own margins on both sides come on top of the text.
  constexpr int kChrome = 16;
  const int room = edit->fontMetrics().horizontalAdvance(QStringLiteral("-0000000.000000"));
  // A wider minimum set earlier is kept.
  edit->setMinimumWidth(std::max(edit->minimumWidth(), room + kChrome));
  edit->setCursorPosition(0);
}

}  // namespace velumo
