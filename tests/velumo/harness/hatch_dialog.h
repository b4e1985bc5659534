#pragma once
// The hatch set-up dialog answered by a session: the pattern picked by
// name, angle and scale typed, then OK; and sessions that start and end
// with the dialog's defaults.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>

#include "tests/velumo/harness/session.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/imagewin/hatch_setup_dlg.h"

namespace velumo::harness {

inline void AnswerHatchDialog(TSession& s, const QString& pattern, const QString& angle,
                              const QString& scale) {
  s.Answer<THatchSetupDlg>([=](THatchSetupDlg& d) {
    auto* categories = d.findChild<QComboBox*>("CategoryComboBox");
    auto* list = d.findChild<QListWidget*>("HatchesListBox");
    ASSERT_TRUE(categories && list);
    int row = -1;
    for (int c = 0; c < categories->count() && row < 0; ++c) {
      categories->setCurrentIndex(c);
      emit categories->activated(c);
      for (int i = 0; i < list->count() && row < 0; ++i)
        if (list->item(i)->text().section(QLatin1Char('\n'), -1) == pattern) row = i;
    }
    ASSERT_GE(row, 0) << pattern.toStdString();
    list->setCurrentRow(row);
    d.findChild<QLineEdit*>("AngleEdit")->setText(angle);
    d.findChild<QLineEdit*>("ScaleEdit")->setText(scale);
    d.findChild<QPushButton*>("OkButton")->click();
  });
}

// A session whose hatch choices start and end at their defaults.
class HatchSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    InitHatchSetupParams();
  }
  void TearDown() override {
    InitHatchSetupParams();
    SessionTest::TearDown();
  }
};

}  // namespace velumo::harness
