/*
 * Matches the typed text against the list and turns finished typing into the same activated()
 * signal that a pick from the list gives. TypedEntry does the matching for the popup, the stepping
 * keys and TypingFinished alike. Both ways of choosing end in the constructor's handler for
 * activated(), which keeps chosen_ up to date.
 */
#include "velumo/imagewin/code_combo_box.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace velumo {

TCodeComboBox::TCodeComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  // The box's own choice on finished typing matches the untrimmed text, and
  // with the case only as far as its completer says: ours replaces it.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { TypingFinished(); });
  connect(this, &QComboBox::activated, this, [this](int index) { chosen_ = index; });
}

int TCodeComboBox::TypedEntry() const {
  const QString code = lineEdit()->text().trimmed();
  return code.isEmpty() ? -1 : findText(code, Qt::MatchFixedString);
}

void TCodeComboBox::ShowCode(const QString& code) {
  // Clearing the index also empties the edit, so the text has to be set after it.
  setCurrentIndex(-1);
  setEditText(code);
  chosen_ = -1;
}

void TCodeComboBox::showPopup() {
  const int typed = TypedEntry();
  QComboBox::showPopup();
  QAbstractItemView* list = view();
  if (!list || !list->selectionModel()) return;
  const QModelIndex entry =
      typed >= 0 ? model()->index(typed, modelColumn(), rootModelIndex()) : QModelIndex();
  list->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
  if (entry.isValid()) list->scrollTo(entry);
}

void TCodeComboBox::keyPressEvent(QKeyEvent* event) {
  // Stepping through the list starts at the typed code's entry.
  const int key = event->key();
  const bool step =
      key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (step && !(event->modifiers() & Qt::AltModifier)) {
    const int typed = TypedEntry();
    if (typed >= 0 && typed != currentIndex()) {
      // With signals blocked, moving to the typed entry is not reported as a change; the base
      // class then steps on from there. With entry 3 typed, Down goes to entry 4.
      const QSignalBlocker quiet(this);
      setCurrentIndex(typed);
    }
  }
  QComboBox::keyPressEvent(event);
}

void TCodeComboBox::TypingFinished() {
  const int typed = TypedEntry();
  if (typed < 0 || typed == chosen_) return;
  setCurrentIndex(typed);
  emit activated(typed);
}

}  // namespace velumo
