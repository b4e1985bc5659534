#pragma once
// The borderless window that serves as splash at start-up and as the about
// box: the edition picture and the version; a click or any key closes it.
#include <QDialog>

class QLabel;

namespace velumo {

class TAboutBoxForm_TevraVZQ2 : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBoxForm_TevraVZQ2(QWidget* owner = nullptr);
  ~TAboutBoxForm_TevraVZQ2() override;

  QLabel* VerLabel() const { return verLabel_; }
  // The hot spot that opens the edition maker's web page, in form pixels.
  static QRect WebHotSpot() { return {472, 224, 222, 21}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* verLabel_;
  QLabel* legalLabel_;
  QLabel* editionLabel_;
};

// The splash while it is on screen; null otherwise.
extern TAboutBoxForm_TevraVZQ2* SplashForm;

TAboutBoxForm_TevraVZQ2* CreateAboutBox(QWidget* owner);
// Shows the splash on top of everything; it frees itself when closed.
void CreateSplash();

}  // namespace velumo
