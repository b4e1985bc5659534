#pragma once
// Runs the real program in the test process: no splash, the test's body at
// the first idle pass, then the window closes and the program shuts down.
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "velumo/foundation/shell_fixture.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/shell/run_velumo.h"
#include "velumo/srcimg/src_img_undo_handler.h"

namespace velumo::testing {

class MainWindowTest : public ShellTest {
 protected:
  // Answers RunVelumo's exit code; `ran` tells whether the body ran.
  int RunProgram(const std::function<void(TMainForm&)>& body, TMainFormHooks hooks = {}) {
    TVelumoHooks h;
    h.showSplash = false;
    h.mainForm = std::move(hooks);
    // The undo handlers the program itself installs.
    h.undoMakers.sourceImage = MakeSrcImgUndoHandler;
    h.undoMakers.rectifiedImage = MakeRctfdImgUndoHandler;
    h.firstIdle = [this, &body](TMainForm& form) {
      body(form);
      ran = true;
      form.close();
    };
    static char arg0[] = "velumo";
    char* argv[] = {arg0, nullptr};
    ran = false;
    return RunVelumo(1, argv, std::move(h));
  }

  // Texts of the catalogue source by id, one map per language column.
  static std::map<std::uint32_t, QString> CatalogueColumn(const std::string& language);

  bool ran = false;
};

}  // namespace velumo::testing
