#pragma once
// Arms the main window's idle pass after every press, release, key and
// wheel turn anywhere in the program, as a message loop reaches its idle
// moment after each input: what the input did (a tool taking a point, a
// changed selection) reaches the command line and the command states
// however the input arrived.
#include <QObject>

namespace velumo {

class TFenzoMainForm;

class TInputIdleFilter : public QObject {
  Q_OBJECT
 public:
  // Installs itself on the application; the main window owns it.
  explicit TInputIdleFilter(TFenzoMainForm* main);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFenzoMainForm* main_;
};

}  // namespace velumo
