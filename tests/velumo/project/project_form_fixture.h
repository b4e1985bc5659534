#pragma once
// Runs the program with the project window installed; dialogs and message
// boxes are answered by the test's fields, image windows made by a test
// factory.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../shell/main_window_fixture.h"
#include "velumo/project/project_form.h"
#include "velumo/shell/project_wiring.h"

namespace velumo::testing {

namespace fs = std::filesystem;

// A window whose close query answers as told.
class CTestImageWindow : public TFenzoMDIChildForm {
 public:
  bool agree = true;
  Fondix::StdRef<Imarex::IRasterImage> raster;

 protected:
  bool CanClose() override { return agree; }
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ProjectFormTest : public MainWindowTest {
 protected:
  // Runs the program with the project window installed and the dialogs
  // answered by the test's fields.
  void Run(const std::function<void(TMainForm&)>& body, const std::string& commandLine = {}) {
    TProjectFormSeams seams;
    seams.askSaveName = [this](const QString&, const QString&) {
      ++saveAsked;
      return saveNames.isEmpty() ? saveName : saveNames.takeFirst();
    };
    seams.askOpenName = [this](const QString& filter) {
      openFilter = filter;
      return openName;
    };
    seams.askImageNames = [this](const QString& filter) {
      imageFilter = filter;
      return images;
    };
    // The program's own project dialogs, which go through TFileDialogs.
    if (fileDialogs) {
      const TProjectFormSeams real = TProjectFormSeams::Dialogs();
      seams.askSaveName = real.askSaveName;
      seams.askOpenName = real.askOpenName;
      seams.askImageNames = real.askImageNames;
    }
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showInfo = [this](const QString& text) { infos << text; };
    seams.showNote = [this](const QString& text) { notes << text; };
    seams.askYesNoCancel = [this](const QString& text) {
      questions << text;
      if (asking) return asking(text);
      return answers.isEmpty() ? answer : answers.takeFirst();
    };
    project = std::make_unique<TProjectForm>(std::move(seams));
    project->SetImageWindowFactory(
        [this](TImageWindowKind, uint32_t, uint32_t, Fondix::StdRef<Imarex::IRasterImage> raster) {
          auto* window = new CTestImageWindow;
          window->raster = std::move(raster);
          ++windowsMade;
          return window;
        });
    TVelumoHooks hooks;
    hooks.showSplash = false;
    hooks.firstIdle = [this, &body](TMainForm& form) {
      body(form);
      // Quitting asks about a modified project: the test's end drops it.
      answer = TPrjAnswer::kNo;
      form.close();
    };
    InstallProjectWindow(*project, hooks);
    static char arg0[] = "velumo";
    std::string arg1 = commandLine;
    char* argv[] = {arg0, arg1.data(), nullptr};
    EXPECT_EQ(RunVelumo(commandLine.empty() ? 1 : 2, argv, std::move(hooks)), 0);
  }

  static fs::path Sample() { return RepositoryRoot() / "samples" / "facade-perspective.jpg"; }
  int SourceNodes() const {
    QTreeWidgetItem* root = project->Tree()->topLevelItem(0);
    return root ? root->childCount() : -1;
  }

  TempFolder work{"work"};
  QString saveName = QString::fromStdString((work.Path() / "facciata.vwk").string());
  // Answers of the save dialog before saveName.
  QStringList saveNames;
  QString openName;
  QString openFilter;
  QStringList images{QString::fromStdString(Sample().string())};
  QString imageFilter;
  QStringList errors;
  QStringList questions;
  QStringList infos;
  QStringList notes;
  int windowsMade = 0;
  TPrjAnswer answer = TPrjAnswer::kCancel;
  // Answers of the questions before `answer`, in turn.
  QList<TPrjAnswer> answers;
  // When set, what asks the questions instead.
  std::function<TPrjAnswer(const QString&)> asking;
  int saveAsked = 0;
  // True: the project's save and open dialogs are the program's own.
  bool fileDialogs = false;
  std::unique_ptr<TProjectForm> project;
};

}  // namespace velumo::testing
