// Menu shortcuts with the focus in the command line, after a dialog of the
// rectified window has closed: the key reaches the main window as the
// platform hands it over, and starts its command instead of being typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/rctfdimg/georef_err_table_dlg.h"
#include "velumo/rctfdimg/georef_wizard_dlg.h"
#include "velumo/shell/main_form.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kFocusCmdEditor = 1309;

class RctfdShortcutKeysTest : public SessionTest {};

// The typed part of the command line, after its prompt.
QString Typed(QLineEdit& input) {
  const QString text = input.text();
  const int colon = int(text.lastIndexOf(u':'));
  return colon < 0 ? text : text.mid(colon + 1).trimmed();
}

TEST_F(RctfdShortcutKeysTest, AMenuShortcutStartsItsToolAfterADialogClosed) {
  struct TCase {
    const char* dialog;
    std::function<void(TSession&)> open;
  };
  const TCase cases[] = {
      {"no dialog", [](TSession&) {}},
      {"residual table",
       [](TSession& s) {
         s.Answer<TGeoRefErrTableDialog>([](TGeoRefErrTableDialog& d) { d.reject(); });
         ASSERT_TRUE(s.Command(536));
       }},
      {"georeferencing wizard",
       [](TSession& s) {
         s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& d) { d.reject(); });
         ASSERT_TRUE(s.Command(905));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.dialog);
    RunSession([&c](TSession& s) {
      const TScene scene = MakeScene(s);
      ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      c.open(s);
      auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
      ASSERT_NE(input, nullptr);
      ASSERT_TRUE(s.Main().ExecCommand(kFocusCmdEditor));
      s.Settle();
      QTest::keyClick(s.Main().windowHandle(), Qt::Key_L, Qt::ShiftModifier | Qt::AltModifier);
      s.Settle();
      EXPECT_TRUE(form->IsActiveTool(u"_v_line"));
      EXPECT_EQ(Typed(*input).toStdString(), "");
    });
  }
}

TEST_F(RctfdShortcutKeysTest, OnlyPlainPrintableKeysAreTypedIntoTheCommandLine) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(s.Main().ExecCommand(kFocusCmdEditor));
    s.Settle();
    struct TCase {
      char key;
      Qt::KeyboardModifiers shift;
      const char* typed;  // the command line's text after the key
    } cases[] = {
        {'k', Qt::AltModifier, ""},   {'K', Qt::ShiftModifier | Qt::AltModifier, ""},
        {'k', Qt::NoModifier, "k"},   {'K', Qt::ShiftModifier, "kK"},
        {'2', Qt::AltModifier, "kK"}, {'2', Qt::NoModifier, "kK2"},
    };
    for (const TCase& c : cases) {
      QTest::keyClick(s.Main().windowHandle(), c.key, c.shift);
      s.Settle();
      EXPECT_EQ(Typed(*input).toStdString(), c.typed) << c.key << " " << c.shift;
    }
  });
}

}  // namespace
}  // namespace velumo::harness
