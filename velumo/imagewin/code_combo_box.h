#pragma once
// An editable code box with a list of codes to choose from. What the user
// types stays as typed: nothing is completed in place. The list opens on the
// entry whose code is typed (none highlighted when no entry has it), and
// Return or leaving the box chooses an entry only when the typed code is
// that entry's, without regard to case or surrounding blanks. A choice, from
// the list or typed, emits activated() with the entry.
#include <QComboBox>

namespace velumo {

class TCodeComboBox : public QComboBox {
 public:
  explicit TCodeComboBox(QWidget* parent);

  // The entry whose code is typed; -1 when none.
  int TypedEntry() const;
  // Shows the code with no entry chosen.
  void ShowCode(const QString& code);

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void TypingFinished();

  // The entry chosen last; typing its code again chooses nothing anew, so
  // that values edited after the choice stay.
  int chosen_ = -1;
};

}  // namespace velumo
