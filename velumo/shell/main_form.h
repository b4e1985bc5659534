#pragma once
// The program's main window: the MDI area, the menus, the tool bars and the
// docks built from tables, their texts in the current language, the
// window's own commands, the first idle pass and the shut-down.
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/project/project_host.h"

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace velumo {

// What the main window hands to windows built later (the project window and
// the command processor). An empty hook does nothing and answers false.
struct TMainFormHooks {
  std::function<bool()> projectOpen;
  std::function<bool()> projectHidden;
  std::function<void(TFenzoCmdSet&, TFenzoCmdSet&)> projectUpdateSets;
  std::function<bool(std::uint16_t)> projectProcessOnClick;
  std::function<void()> fileNew;
  // path empty: the recent project of that index; index -1: the path.
  std::function<void(const QString& path, int recentIndex)> fileOpen;
  // Closes the open project with its save question; false when the user
  // keeps it.
  std::function<bool()> fileClose;
  // Closes the open project as if its save question was answered No,
  // without asking; false when it stays.
  std::function<bool()> fileDiscard;
  std::function<void()> openHelp;
  // Property and text tool bars changed: the internal id to apply.
  std::function<void(std::uint16_t controlId)> propsChanged;
  // The application command processor: answers whether a context ran it.
  std::function<bool(std::uint16_t)> dispatchAppCmd;
  // The property linker the bars and data grids show; null: the program's.
  class IDataLinker* dataLinker = nullptr;
};

class TMainForm;
class TMainFormPropControls;
extern TMainForm* MainForm;

class TMainForm : public TFenzoMainForm, public IProjectHost {
  Q_OBJECT
 public:
  explicit TMainForm(TMainFormHooks hooks = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  void EnableCommands(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;
  bool ProcessOnChange(std::uint16_t id) override;
  void AppIdle(bool& done) override;

  virtual void RegisterCommands();
  virtual void UnregisterCommands();
  virtual void RegisterCheckableMenuItems() {}
  virtual void UnregisterCheckableMenuItems() {}

  void ApplyLanguage();
  void UpdateMRUFileListMenu() override;
  // Switches to language entry id - 1420; answers whether it did.
  bool DoCmd_SelectLanguage(std::uint16_t id);
  void DoCmd_HelpAbout();
  // Opens the help page of the current language with the desktop.
  void DoCmd_HelpOpenHelp();
  // Closes the image windows through their close queries; false when one
  // refuses.
  bool CloseAllWindows();
  // Ends the program as Exit answered No to the save question would,
  // without asking: an open question or dialog is cancelled first, and
  // running work ends before the close.
  void EndWithoutSaving();
  // The teardown of the window, each step in its own guard; the settings
  // are written at its end. Runs once.
  void ShutDown();

  // Arguments of the command line: the first names a project to open.
  void SetCommandLine(QStringList args) { args_ = std::move(args); }
  // Called once after the first idle pass that finds no splash.
  void SetFirstIdleHook(std::function<void(TMainForm&)> hook) { firstIdleHook_ = std::move(hook); }
  bool FirstIdle() const { return firstIdle_; }

  QAction* Action(const QString& name) const { return actions_.value(name); }
  QMenu* Menu(const QString& name) const { return menus_.value(name); }
  QToolBar* ToolBar(const QString& name) const { return bars_.value(name); }
  QWidget* Control(const QString& name) const { return controls_.value(name); }
  QDockWidget* Dock(const QString& name) const override { return docks_.value(name); }
  QMenu* ToolBarListPopupMenu() const { return toolBarListMenu_; }
  QString OpenDialogFilter() const override { return openFilter_; }
  QString OpenDialogTitle() const { return openTitle_; }
  QTabWidget* TablesPageControl() const { return tables_; }
  TMainFormPropControls* PropControls() const { return propControls_; }

  static QString ToolBarsIniPath();

 protected:
  void closeEvent(QCloseEvent* event) override;
  QMenu* createPopupMenu() override;

 private:
  void Loaded();
  void FormCreate();
  void BuildMenus();
  void BuildToolBars();
  void BuildDocks();
  void BuildToolBarList();
  void BuildLanguageMenu();
  void FillTextCombos();
  void RefillPropCombos();
  void RestoreToolBarLayout();
  void SaveToolBarLayout();
  void StorePlacement();
  // EndWithoutSaving again after `ms`, once the event loop is back from a
  // question's.
  void RetryEnd(int ms);
  static constexpr int kQuickEndRetries = 16;
  static constexpr int kEndRetryMs = 100;
  void RebindOrtho(std::uint16_t id);
  // Commands 2101 to 2111: the pencil size chosen, shown on the size button
  // and bound to it.
  void SetPencilSizeButtonImage(std::uint16_t id);
  void TileChildren(bool vertical);
  QToolButton* AddToolButton(QToolBar* bar, const struct TToolRow& row);
  void SetToolButtonCaption(QToolButton* button, const struct TToolRow& row) const;
  QString CaptionOfCmd(std::uint16_t cmd) const;

  TMainFormHooks hooks_;
  bool firstIdle_ = true;
  bool shutDown_ = false;
  // Set by EndWithoutSaving: the close drops the project's changes.
  bool discarding_ = false;
  QTimer* endRetry_ = nullptr;
  int endRetries_ = 0;
  bool waitingForSplash_ = false;
  QStringList args_;
  std::function<void(TMainForm&)> firstIdleHook_;
  QHash<QString, QAction*> actions_;
  QHash<QString, QMenu*> menus_;
  QHash<QString, QToolBar*> bars_;
  QHash<QString, QWidget*> controls_;
  QHash<QString, QDockWidget*> docks_;
  QHash<QString, QAction*> listItems_;
  QMenu* toolBarListMenu_ = nullptr;
  QLabel* statusBarMsg_ = nullptr;
  QTabWidget* tables_ = nullptr;
  TMainFormPropControls* propControls_ = nullptr;
  QString openFilter_;
  QString openDefExt_;
  QString openTitle_;
};

}  // namespace velumo
