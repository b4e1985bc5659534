#pragma once
// Pieces the object edit dialogs of the source-image window share: the
// weight track bar with its read-out, the refusal box, the code field.
#include <QString>
#include <cstddef>
#include <optional>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace velumo {

// Controls carry the names tests and the harness find them by.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}
// " text " for group captions, "[text]" for units.
QString Padded(const QString& text);
QString Bracketed(const QString& text);
// The right-aligned OK (default) and Cancel (rejects) buttons.
void AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const char* okName, QPushButton** ok,
                    QPushButton** cancel);

// A vertical 0-100 track bar, 100 at its top, ticks every 5.
QSlider* MakeWeightTrackBar(QWidget* parent);
// Weight 0-1 to a track-bar position, limited to 0-100 and truncated.
int WeightToPosition(double weight);
// The weight of a position: the shown weight itself while the bar stands
// where that weight put it.
double WeightOfPosition(int position, double shown);
// The read-out: the caption immediately followed by the position.
void ShowWeight(QLabel* label, const QString& caption, int position);

// An error box whose text is the two messages on two lines; the focus
// then goes to the control concerned (when given).
void RefuseInput(const QString& first, const QString& second, QWidget* focus);

// Code text of a record field; the field always ends with a zero.
QString CodeText(const char16_t* field);
// Stores a code into a record field of `capacity` units. A longer code is
// cut at the field's end, never in the middle of a surrogate pair.
void StoreCode(const QString& code, char16_t* field, std::size_t capacity);

// "%.6lf" in the C locale.
QString SixDecimals(double value);
// The value with six decimals in a field wide enough to show all of a
// coordinate of up to seven digits before the point, from its start.
void ShowSixDecimals(QLineEdit* edit, double value);
// A number shown as `text`, the value kept with the field: while the field
// still shows that text, ShownNumber answers the value itself, so that a
// dialog confirmed untouched gives back what it was given, not its rounded
// text. Null once the text was changed (the caller reads the typed text).
void ShowNumber(QLineEdit* edit, double value, const QString& text);
std::optional<double> ShownNumber(const QLineEdit* edit);
// The shown value, else the typed text read strictly; null when it reads
// as no number.
std::optional<double> ShownOrTypedNumber(const QLineEdit* edit);

}  // namespace velumo
