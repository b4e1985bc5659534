#pragma once
// Session tests of the rectified window whose commands ask for files: the
// open and save dialogs answer the names the test sets and keep what they
// were asked.
#include <QString>
#include <string>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "velumo/foundation/file_dialogs.h"

namespace velumo::harness {

class RctfdFileSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    previousOpen_ = TFileDialogs::InstallOpen([this](const TFileDialogRequest& r) {
      requests.push_back(r);
      return openName;
    });
    previousSave_ = TFileDialogs::InstallSave([this](const TFileDialogRequest& r) {
      requests.push_back(r);
      return saveAs;
    });
  }
  void TearDown() override {
    TFileDialogs::InstallOpen(previousOpen_);
    TFileDialogs::InstallSave(previousSave_);
    SessionTest::TearDown();
  }
  // A file in the work folder; answers its path.
  QString WriteFile(const std::string& name, const std::string& bytes) {
    return QString::fromStdString(work.Write(name, bytes).string());
  }

  QString openName;  // empty: the dialog is cancelled
  QString saveAs;
  std::vector<TFileDialogRequest> requests;

 private:
  TFileDialogs::THandler previousOpen_, previousSave_;
};

}  // namespace velumo::harness
