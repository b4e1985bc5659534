// The numeric pad's zoom keys after the command line took the focus (a
// typed command, a key the window handed on to it): they zoom the active
// image window while the line holds no typed text, and type into it once
// it does. Keys go through the platform's road to whatever has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "tests/velumo/cmdline/cmd_line_text.h"
#include "tests/velumo/harness/session.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/project/mosaic_setup_dlg.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

double Scale(TSourceImageForm& form) {
  double s = 0;
  form.Zoomer()->GetScale(&s);
  return s;
}

// One press and release of a key as the platform hands it over.
void PlatformKey(TSession& s, int key, Qt::KeyboardModifiers held, const QString& text = {}) {
  for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
    qt_handleKeyEvent(s.Main().windowHandle(), type, key, held, text);
  s.Settle();
}

void KeypadKey(TSession& s, int key, const QString& text) {
  PlatformKey(s, key, Qt::KeypadModifier, text);
}

class KeypadZoomTest : public SessionTest {};

TEST_F(KeypadZoomTest, ZoomKeysZoomWhileTheCommandLineHoldsNoTypedText) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
    ASSERT_NE(w, nullptr);
    const struct {
      const char* name;
      std::function<void()> focusTheLine;
    } cases[] = {
        {"a typed command", [&] { s.Type("ZOOM1"); }},
        {"Ctrl+F then Escape in the window",
         [&] {
           w->PaintBox()->setFocus();
           s.Answer<TMosaicSetupDlg>(
               [](TMosaicSetupDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
           PlatformKey(s, Qt::Key_F, Qt::ControlModifier);
           PlatformKey(s, Qt::Key_Escape, Qt::NoModifier);
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      s.SetView(*w, 1.0, {400, 300});
      c.focusTheLine();
      ASSERT_EQ(QApplication::focusWidget(), CmdEditorFrame->CmdRE())
          << "the recipe leaves the focus in the command line, not in "
          << (QApplication::focusWidget()
                  ? QApplication::focusWidget()->objectName().toStdString() + " " +
                        QApplication::focusWidget()->metaObject()->className()
                  : std::string("nothing"));
      const QString standing = Line();
      const double before = Scale(*w);
      KeypadKey(s, Qt::Key_Plus, "+");
      EXPECT_NEAR(Scale(*w), before * 1.2, before * 0.01);
      EXPECT_EQ(Line().toStdString(), standing.toStdString());
      KeypadKey(s, Qt::Key_Minus, "-");
      KeypadKey(s, Qt::Key_Minus, "-");
      EXPECT_LT(Scale(*w), before);
      EXPECT_EQ(Line().toStdString(), standing.toStdString());
      KeypadKey(s, Qt::Key_Asterisk, "*");
      EXPECT_DOUBLE_EQ(Scale(*w), 1.0);
      EXPECT_EQ(Line().toStdString(), standing.toStdString());
      // Typed text: the keys are the line's.
      PlatformKey(s, Qt::Key_2, Qt::NoModifier, "2");
      KeypadKey(s, Qt::Key_Plus, "+");
      KeypadKey(s, Qt::Key_Asterisk, "*");
      EXPECT_EQ(Line().toStdString(), (standing + "2+*").toStdString());
      EXPECT_DOUBLE_EQ(Scale(*w), 1.0);
      // The next case starts from the bare prompt.
      CmdEditorFrame->CmdRE()->setText(standing);
    }
  });
}

}  // namespace
}  // namespace velumo::harness
