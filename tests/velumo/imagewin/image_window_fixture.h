#pragma once
// Runs a test body on an image window shown inside the real main window, and
// sends it mouse and key events as the paint surface receives them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <functional>

#include "tests/velumo/imagewin/grid_raster.h"
#include "tests/velumo/shell/main_window_fixture.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/shell/main_form.h"

namespace imagewin_test {

// A window on the synthetic grid raster with an empty display list.
class TGridTestForm : public velumo::TBaseImageForm {
 public:
  static constexpr int kRasterW = 2000, kRasterH = 1500;
  TGridTestForm() : TBaseImageForm(nullptr, MakeCoordRaster(kRasterW, kRasterH).release()) {}

  void Loaded() override {
    TBaseImageForm::Loaded();
    velumo::TVelumoDisplayListParms parms;
    parms.Zoomer = Zoomer();
    SetDisplayList(new velumo::IVelumoDisplayList(nullptr, parms));
  }
};

class ImageWindowTest : public velumo::testing::MainWindowTest {
 protected:
  // `make` builds the window (first phase); Loaded, the MDI area and the
  // first show follow, then the body; the window closes after it.
  template <class Form>
  void WithWindow(const std::function<Form*()>& make, const std::function<void(Form&)>& body) {
    velumo::SetGuardReportProc([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    const int code = RunProgram([&](velumo::TMainForm&) {
      Form* form = make();
      form->Loaded();
      QMdiSubWindow* sub = form->AddToMdiArea();
      ASSERT_NE(sub, nullptr);
      sub->resize(640, 480);
      sub->show();
      body(*form);
      form->CloseNow();
    });
    velumo::SetGuardReportProc(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ran);
  }

  // A mouse event on the paint surface's viewport at a client point.
  static void Mouse(velumo::TBaseImageForm& form, QEvent::Type type, QPoint at,
                    Qt::MouseButton button, Qt::MouseButtons held,
                    Qt::KeyboardModifiers shift = Qt::NoModifier) {
    QWidget* viewport = form.PaintBox()->viewport();
    QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, held, shift);
    QCoreApplication::sendEvent(viewport, &e);
  }
  static void Press(velumo::TBaseImageForm& form, QPoint at,
                    Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers shift = Qt::NoModifier) {
    Mouse(form, QEvent::MouseButtonPress, at, button, button, shift);
  }
  static void Move(velumo::TBaseImageForm& form, QPoint at, Qt::MouseButtons held = Qt::NoButton,
                   Qt::KeyboardModifiers shift = Qt::NoModifier) {
    Mouse(form, QEvent::MouseMove, at, Qt::NoButton, held, shift);
  }
  static void Release(velumo::TBaseImageForm& form, QPoint at,
                      Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers shift = Qt::NoModifier) {
    Mouse(form, QEvent::MouseButtonRelease, at, button, Qt::NoButton, shift);
  }
  // A key press on the paint surface; answers whether it was accepted.
  static bool Key(velumo::TBaseImageForm& form, int key,
                  Qt::KeyboardModifiers shift = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, shift);
    QCoreApplication::sendEvent(form.PaintBox(), &e);
    return e.isAccepted();
  }
};

}  // namespace imagewin_test
