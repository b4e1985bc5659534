#pragma once
// Typed input as the platform hands it over: keys typed quickly on an image
// window, and a control-point dialog answered with keys (the code box gets
// the focus with its code selected, then the keys go to the dialog's window,
// so to the focused control, or to the code box's list while it is open).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyCombination>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWindow>
#include <QtTest/QTest>
#include <string>
#include <variant>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/scroll_paint_box.h"

namespace velumo::harness {

// Typed quickly after a click on the image at `at`: the first key moves the
// focus to the command line, the platform hands the next ones to it
// directly, and the line gets them all in the order typed.
inline void ExpectQuickTypingInOrder(TSession& s, TBaseImageForm& form,
                                     const Kartex::T_POINT2D& at) {
  auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
  ASSERT_NE(input, nullptr);
  for (const QString& typed : {QStringLiteral("!1373.5,200"), QStringLiteral("ab")}) {
    s.Click(at);
    ASSERT_TRUE(form.PaintBox()->hasFocus());
    const QString line = input->text();
    s.TypeQuickly(s.Main().windowHandle(), typed);
    EXPECT_EQ(input->text().toStdString(), (line + typed).toStdString());
    EXPECT_TRUE(input->hasFocus());
  }
}

// Text typed, or one key.
using TCodeBoxKey = std::variant<QString, QKeyCombination>;

inline void PressInCodeBox(QDialog& dialog, const std::vector<TCodeBoxKey>& keys) {
  auto* box = dialog.findChild<QComboBox*>("CodeComboBox");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(dialog.windowHandle(), nullptr);
  box->setFocus(Qt::TabFocusReason);
  box->lineEdit()->selectAll();
  // The open list's window, else the dialog's, even when it is not the
  // active one.
  const auto window = [&dialog] {
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->windowHandle() ? popup->windowHandle() : dialog.windowHandle();
  };
  for (const TCodeBoxKey& key : keys) {
    if (const auto* text = std::get_if<QString>(&key)) {
      for (const QChar c : *text) QTest::keyClick(window(), c.toLatin1());
    } else {
      const auto combination = std::get<QKeyCombination>(key);
      QTest::keyClick(window(), combination.key(), combination.keyboardModifiers());
    }
  }
}

// The keys, then OK when the dialog is still open.
inline void PressInCodeBoxThenOk(QDialog& dialog, const std::vector<TCodeBoxKey>& keys) {
  PressInCodeBox(dialog, keys);
  if (dialog.isVisible()) dialog.findChild<QPushButton*>("OkBtn")->click();
}

// Points T1 to T12 as a code,x,y list: Ti at (100 i + 0.5, 10 i).
inline std::string TwelvePointList() {
  std::string list;
  for (int i = 1; i <= 12; ++i) {
    list += 'T';
    list += std::to_string(i);
    list += ',';
    list += std::to_string(100 * i);
    list += ".5,";
    list += std::to_string(10 * i);
    list += '\n';
  }
  return list;
}

// Codes typed for a point placed on the image, with T1 to T12 not placed.
struct TTypedCode {
  const char* name;
  std::vector<TCodeBoxKey> keys;
  int taken;  // index of the listed point the new point takes; -1: it stays "X9"
};
inline std::vector<TTypedCode> TypedCodes() {
  return {
      {"typed, list, Return", {QString("T12"), Qt::ALT | Qt::Key_Down, Qt::Key_Return}, 11},
      {"typed, Return", {QString("T1"), Qt::Key_Return}, 0},
      {"other case, list, Return", {QString("t12"), Qt::ALT | Qt::Key_Down, Qt::Key_Return}, 11},
      {"typed, Up", {QString("T11"), Qt::Key_Up}, 9},
      {"no such code, list, Return, Escape",
       {QString("X9"), Qt::ALT | Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape},
       -1},
  };
}

}  // namespace velumo::harness
