// The main window as a user meets it: the Window menu's arrangement of
// minimised children, and Qt's own texts in the program's language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "main_window_fixture.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/qt_translations.h"
#include "velumo/shell/main_form.h"

namespace {

using namespace velumo;
using velumo::testing::MainWindowTest;

TEST_F(MainWindowTest, ArrangeIconsLinesUpTheMinimisedChildrenOnly) {
  RunProgram([](TMainForm& form) {
    QMdiArea* area = form.MdiArea();
    std::vector<QMdiSubWindow*> children;
    for (int i = 0; i < 4; ++i) {
      auto* child = new TFenzoMDIChildForm;
      children.push_back(child->AddToMdiArea());
      child->show();
    }
    QMdiSubWindow* normal = children[1];
    normal->setGeometry(40, 30, 300, 200);
    for (QMdiSubWindow* w : {children[0], children[2], children[3]}) {
      w->showMinimized();
      w->move(150, 60);  // scattered about
    }
    ASSERT_TRUE(form.ExecCommand(1306));
    EXPECT_EQ(normal->geometry(), QRect(40, 30, 300, 200));
    // Side by side from the bottom-left corner in the order they were made,
    // rows upwards when a row is full, inside the area and apart.
    const QRect room = area->viewport()->rect();
    const QMdiSubWindow* first = children[0];
    EXPECT_EQ(first->geometry().bottomLeft(), room.bottomLeft());
    const std::vector<QMdiSubWindow*> icons{children[0], children[2], children[3]};
    for (std::size_t i = 0; i < icons.size(); ++i) {
      const QRect r = icons[i]->geometry();
      EXPECT_TRUE(icons[i]->isMinimized());
      EXPECT_TRUE(room.contains(r)) << i;
      EXPECT_EQ((room.bottom() - r.bottom()) % r.height(), 0) << i;
      if (i > 0) {
        const QRect before = icons[i - 1]->geometry();
        EXPECT_FALSE(r.intersects(before)) << i;
        // Next to the one before, or at the start of the row above it.
        EXPECT_TRUE((r.left() == before.right() + 1 && r.top() == before.top()) ||
                    (r.left() == 0 && r.bottom() == before.top() - 1))
            << i;
      }
    }
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, QtsOwnButtonsFollowTheProgramsLanguage) {
  RunProgram([](TMainForm& form) {
    const auto cancelText = [] {
      QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
      return box.button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(cancelText(), "Annulla");
    ASSERT_TRUE(form.ExecCommand(1422));
    EXPECT_EQ(cancelText(), "Cancel");
    ASSERT_TRUE(form.ExecCommand(1421));
    EXPECT_EQ(cancelText(), "Annulla");
  });
  EXPECT_TRUE(ran);
}

TEST(QtTranslations, LanguageNamesOfTheProgramsCodes) {
  EXPECT_EQ(QtLanguageOf(u"ITA"), "it");
  EXPECT_EQ(QtLanguageOf(u"ENG"), "en");
  EXPECT_TRUE(QtLanguageOf(u"XYZ").isEmpty());
  EXPECT_FALSE(InstallQtTranslations(u"XYZ"));
}

TEST_F(MainWindowTest, AMaximisedChildNamesTheProgramOnceInTheTitle) {
  RunProgram([](TMainForm& form) {
    const QString name = form.windowTitle();
    ASSERT_FALSE(name.isEmpty());
    auto* child = new TFenzoMDIChildForm;
    child->setWindowTitle("facciata.vwk: grid.png");
    QMdiSubWindow* sub = child->AddToMdiArea();
    child->show();
    sub->showMaximized();
    QCoreApplication::processEvents();
    const QString title = form.windowTitle();
    EXPECT_EQ(title, name + " - [facciata.vwk: grid.png]");
    // The windowing system adds the display name to every title that does
    // not already end with it.
    EXPECT_TRUE(title.endsWith(QGuiApplication::applicationDisplayName()))
        << QGuiApplication::applicationDisplayName().toStdString();
  });
  EXPECT_TRUE(ran);
}

}  // namespace
