/*
 * Builds the main window from row tables, binds its controls to numbered commands and carries them
 * out. The constructor runs Loaded, which makes the widgets, then FormCreate, which binds commands
 * and calls ApplyLanguage for the texts. A command number reaches ProcessOnClick and is offered to
 * the base form, a hidden project, the window's own cases and lastly the hook or command
 * processor. AppIdle completes the start once the splash is gone and later keeps the grids in
 * step. Closing goes through closeEvent, and ShutDown saves the layout and releases the parts
 * once.
 */
#include "velumo/shell/main_form.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"

#include "platform/sanex/sane_device.h"
#include "velumo/foundation/language_event.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/ordix/cmd_interfaces.h"
#include "platform/varix/ini_file.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/prop_combos.h"
#include "velumo/shell/about_box_form.h"
#include "velumo/shell/app_commands.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/installed_fonts.h"
#include "velumo/shell/main_form_props.h"
#include "velumo/shell/main_form_tables.h"
#include "velumo/shell/main_window_refocus.h"
#include "velumo/shell/mdi_icons.h"
#include "velumo/shell/shell_startup.h"

namespace velumo {

TMainForm* MainForm = nullptr;

namespace {

const char kClass[] = "TNewMainForm";
// Language entry i has command 1420 + i, so 20 entries take 1421 to 1440.
constexpr int kLanguageBaseCmd = 1420;
constexpr int kMaxLanguageItems = 20;
constexpr int kSwitchableLanguages = 10;
const char kLayoutSection[] = "Layout";
// The main window's own undo document: image windows use their image ids.
constexpr std::int32_t kMainWindowDocKey = 0;

QString Msg(std::uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

// A menu caption as a hint: no access letter, no trailing dots.
QString HintOf(QString caption) {
  // Removes an ampersand unless another follows it. "&Open..." becomes "Open", and "Cut && Paste"
  // becomes "Cut & Paste".
  caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  while (caption.endsWith('.')) caption.chop(1);
  return caption;
}

std::u16string U16(const QString& s) {
  return s.toStdU16String();
}

}  // namespace

TMainForm::TMainForm(TMainFormHooks hooks, QWidget* parent)
    : TFenzoMainForm(parent), hooks_(std::move(hooks)) {
  // Both globals are set before anything is built, so code called from the steps below already
  // finds the window.
  MainForm = this;
  ProgramMainForm = this;
  setObjectName("MainForm");
  setWindowIcon(AppIcon());
  setMinimumSize(500, 400);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  // Closing a dialog gives the menus' shortcuts back.
  new TMainWindowRefocus(this);
  // Loaded must come before FormCreate, which looks up the menus, bars, docks and controls by
  // name.
  VelumoGuard(kClass, "Loaded", [this] { Loaded(); });
  VelumoGuard(kClass, "TNewMainForm", [this] { firstIdle_ = true; });
  VelumoGuard(kClass, "FormCreate", [this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  // Done here, while the child widgets still exist; Qt deletes them after this body, and the
  // layout could not be saved then.
  ShutDown();
  if (MainForm == this) MainForm = nullptr;
  if (ProgramMainForm == this) ProgramMainForm = nullptr;
}

void TMainForm::Loaded() {
  // The order matters: drop-down buttons look for an existing menu of their name, and the project
  // dock takes in the tool bar made by BuildToolBars.
  BuildMenus();
  BuildToolBars();
  BuildDocks();
  statusBarMsg_ = new QLabel(this);
  statusBarMsg_->setObjectName("StatusBarMsg");
  statusBar()->setObjectName("StatusBar");
  statusBar()->addWidget(statusBarMsg_, 1);

  // The placement used when none is stored or the stored one fails the tests below.
  resize(958, 688);
  move(397, 186);
  if (AppGlobals) {
    const auto& r = AppGlobals->MainWindowRect;
    // The stored edges are inclusive, as QRect's right and bottom are: X1 = 100 and X2 = 1099 make
    // a width of 1000.
    const int w = r.X2 - r.X1 + 1;
    const int h = r.Y2 - r.Y1 + 1;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? QRect(QPoint(0, 0), screen->size()) : QRect();
    // Too small a rectangle, or one with a corner off the primary screen, is ignored. The zeros
    // that StorePlacement leaves for a maximised window give a width of 1 and so keep the default
    // size.
    if (w > 400 && h > 300 && desk.contains(r.X1, r.Y1) && desk.contains(r.X2, r.Y2))
      setGeometry(r.X1, r.Y1, w, h);
    if (AppGlobals->MainWindowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
  }
  setAcceptDrops(true);
}

void TMainForm::FormCreate() {
  CreateUndoRoot(CurrentUndoMakers());
  // Qt finds bars and docks by object name when restoring, so they must have been made. The
  // project dock and the trace bars are hidden afterwards, whatever the saved layout says.
  RestoreToolBarLayout();
  if (auto* dock = Dock("ProjectDockableWnd")) dock->hide();
  // Before the bindings: commands may need the image library at once.
  InitImgIOLib();
  if (auto* edit = qobject_cast<QLineEdit*>(Control("Text_TextEdit"))) {
    edit->setText(QStringLiteral("<<Testo>>"));
    TextToolText = edit->text();
  }
  RegisterCommands();
  CreateCommandObjects(this, CmdEditorFrame);
  for (const char* name : {"ToolBar_Trace", "Toolbar_TraceBkColors"})
    if (auto* bar = ToolBar(name)) bar->hide();
  BuildLanguageMenu();
  ApplyLanguage();
  setWindowTitle(AppTitle());
  UpdateMRUFileListMenu();
  FillTextCombos();
  // The lists were filled within ApplyLanguage. Index 8 is the item written 7, as two named
  // entries come first.
  if (auto* c = qobject_cast<QComboBox*>(Control("ObjProps_ColorsCB"))) c->setCurrentIndex(8);
  if (auto* c = qobject_cast<QComboBox*>(Control("ObjProps_LnStyleCB"))) c->setCurrentIndex(0);
  if (auto* c = qobject_cast<QComboBox*>(Control("ObjProps_LnWidthCB"))) c->setCurrentIndex(0);
  // Made after the lists are filled, so the first ApplyLanguage finds this pointer null and passes
  // it over.
  propControls_ = new TMainFormPropControls(
      *this, hooks_.dataLinker ? *hooks_.dataLinker : MainFormDataLinker());
  // A handler given by the caller is kept. The default one goes to the property controls made just
  // above.
  if (!hooks_.propsChanged)
    hooks_.propsChanged = [this](std::uint16_t id) { propControls_->ApplyControlChange(id); };
}

namespace {

// The scanner's items show where SANE starts.
bool ShownWithScanner(const char* name) {
  // The names are compared first, so SANE is asked only for these three.
  const std::string_view n(name);
  return (n == "PrjAquireImgMenu" || n == "PrjAquireImgCmd" || n == "PrjAquireSelImgSrcCmd") &&
         Sanex::SaneAvailable();
}

}  // namespace

void TMainForm::BuildMenus() {
  for (const TMenuRow& row : MainMenuRows()) {
    // Parents are found by name among the menus made so far, so a menu's row must stand before the
    // rows of its children. A menu whose parent is not found lands on the menu bar.
    QMenu* parentMenu = row.parent ? menus_.value(QString::fromLatin1(row.parent)) : nullptr;
    switch (row.kind) {
      case TMenuKind::Separator:
        if (parentMenu) parentMenu->addSeparator();
        break;
      case TMenuKind::Menu: {
        QMenu* menu = parentMenu ? parentMenu->addMenu(QString()) : menuBar()->addMenu(QString());
        menu->setObjectName(row.name);
        menu->menuAction()->setObjectName(row.name);
        menu->menuAction()->setVisible(!(row.flags & kHidden) || ShownWithScanner(row.name));
        menus_.insert(row.name, menu);
        break;
      }
      case TMenuKind::Item: {
        auto* action = new QAction(this);
        action->setObjectName(row.name);
        if (row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setCheckable(row.flags & kCheckable);
        action->setVisible(!(row.flags & kHidden) || ShownWithScanner(row.name));
        // Commands start disabled and wait for the command sets to enable them.
        action->setEnabled(false);
        action->setIcon(ToolIcon(row.name, QString()));
        action->setIconVisibleInMenu(false);
        if (parentMenu) parentMenu->addAction(action);
        addAction(action);  // shortcuts work with the menu bar hidden
        actions_.insert(row.name, action);
        break;
      }
    }
  }
  menuBar()->setObjectName("Toolbar_MainMenu");
}

// Runs when the button is made and again on each language change, so that drawn initials follow
// the new caption.
void TMainForm::SetToolButtonCaption(QToolButton* button, const TToolRow& row) const {
  // The caption is not shown beside the picture; a button without a
  // pictogram of its own shows the caption's initials. Pictograms stay, as
  // do the pictures some buttons change while the program runs.
  const QString caption = CaptionOfCmd(row.cmd);
  button->setText(caption);
  if (button->icon().isNull() || !HasToolPictogram(row.name))
    button->setIcon(ToolIcon(row.name, caption));
}

QToolButton* TMainForm::AddToolButton(QToolBar* bar, const TToolRow& row) {
  auto* button = new QToolButton(bar);
  button->setObjectName(row.name);
  button->setAutoRaise(true);
  button->setCheckable(row.flags & kCheckable);
  SetToolButtonCaption(button, row);
  button->setEnabled(false);
  QAction* holder = bar->addWidget(button);
  // Visibility is set on the action returned by addWidget: the tool bar lays out its widgets by
  // their actions, and hiding the button itself would not last.
  holder->setVisible(!(row.flags & kHidden));
  if (row.kind == TToolKind::DropDown) {
    auto* menu = new QMenu(button);
    menu->setObjectName(row.menu);
    // A menu already known by this name is shared; otherwise the new one is entered, so that the
    // drop items and later lookups find it.
    if (QMenu* shared = menus_.value(row.menu)) {
      // The open button offers the recent projects of the File menu.
      button->setMenu(shared);
    } else {
      menus_.insert(row.menu, menu);
      button->setMenu(menu);
    }
    // With a command of its own, the button runs it and just the arrow opens the menu. Without
    // one, a click anywhere opens the menu.
    button->setPopupMode(row.cmd ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
  }
  return button;
}

void TMainForm::BuildToolBars() {
  for (const TToolBarRow& row : ToolBarRows()) {
    if (row.flags & kNewLine) addToolBarBreak(row.area);
    auto* bar = new QToolBar(this);
    bar->setObjectName(row.name);
    bar->setIconSize(QSize(22, 22));
    addToolBar(row.area, bar);
    bar->setVisible(!(row.flags & kHidden));
    bars_.insert(row.name, bar);
  }
  // The project tool bar lives inside the project dock.
  auto* projectBar = new QToolBar(this);
  projectBar->setObjectName("ToolBar_Project");
  projectBar->setIconSize(QSize(20, 20));
  // Entered like the others so that the tool rows naming it are filled in by the loop below,
  // though it is not added to an area of the window.
  bars_.insert("ToolBar_Project", projectBar);

  for (const TToolRow& row : ToolRows()) {
    QToolBar* bar = bars_.value(row.bar);
    if (!bar) continue;
    switch (row.kind) {
      case TToolKind::Separator:
        bar->addSeparator();
        break;
      case TToolKind::Button:
      case TToolKind::DropDown:
        controls_.insert(row.name, AddToolButton(bar, row));
        break;
      case TToolKind::Combo: {
        // The layer and colour items are painted, not written.
        const bool layers = std::strcmp(row.name, "ObjProps_LayersCB") == 0;
        const bool colors = std::strcmp(row.name, "ObjProps_ColorsCB") == 0;
        QComboBox* combo =
            layers || colors ? new TOwnerDrawnCombo(bar, layers ? 18 : 15) : new QComboBox(bar);
        combo->setObjectName(row.name);
        combo->setEnabled(false);
        // Traits are read from the object name. Text_FontSizeComboBox gets room for 3 characters
        // and can be typed in; ObjProps_LayersCB gets 12 and cannot.
        const bool wide = std::strstr(row.name, "Face") || std::strstr(row.name, "Layers");
        combo->setMinimumContentsLength(wide ? 12 : std::strstr(row.name, "Size") ? 3 : 8);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setEditable(std::strstr(row.name, "Text_") != nullptr);
        // A typed size is taken as typed: "4" is not completed to a listed 48.
        if (std::strstr(row.name, "Size")) combo->setCompleter(nullptr);
        bar->addWidget(combo)->setVisible(!(row.flags & kHidden));
        controls_.insert(row.name, combo);
        break;
      }
      case TToolKind::Edit: {
        auto* edit = new QLineEdit(bar);
        edit->setObjectName(row.name);
        edit->setMaxLength(80);
        edit->setFixedWidth(110);
        edit->setEnabled(false);
        bar->addWidget(edit);
        controls_.insert(row.name, edit);
        break;
      }
    }
  }
  for (const TDropItemRow& row : DropItemRows()) {
    // Drop items hang on buttons' menus, so they must follow the tool rows. A row whose button was
    // not made is passed over.
    auto* button = qobject_cast<QToolButton*>(controls_.value(row.button));
    if (!button || !button->menu()) continue;
    auto* action = new QAction(this);
    action->setObjectName(row.name);
    action->setCheckable(row.flags & kCheckable);
    action->setEnabled(false);
    if (row.text) action->setText(QString::fromLatin1(row.text));
    // The picture is drawn from the size's place in the command range, counted from 0, and not
    // looked up by name.
    const bool size = row.cmd >= kFirstPencilSizeCmd && row.cmd <= kLastPencilSizeCmd;
    action->setIcon(size ? PencilSizeIcon(row.cmd - kFirstPencilSizeCmd)
                         : ToolIcon(row.name, QString()));
    button->menu()->addAction(action);
    actions_.insert(row.name, action);
  }
  if (auto* size = qobject_cast<QToolButton*>(controls_.value("ImgTools_PencilSizeXToolBtn")))
    size->setIcon(PencilSizeIcon(kStartPencilSizeCmd - kFirstPencilSizeCmd));
  // An action group is exclusive by default, so checking one alignment unchecks the other two.
  auto* align = new QActionGroup(this);
  for (const char* name :
       {"Text_AlignLeftToolButton", "Text_AlignCenterToolButton", "Text_AlignRightToolButton"})
    if (QAction* a = actions_.value(name)) align->addAction(a);
}

// Makes the docks from their rows and chooses the content by name: the project's tool bar, the
// data tabs, or the command line for the remaining name. The list of bars comes last, as its items
// need the docks.
void TMainForm::BuildDocks() {
  for (const TDockRow& row : DockRows()) {
    auto* dock = new QDockWidget(this);
    dock->setObjectName(row.name);
    dock->setAllowedAreas(row.allowed);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    addDockWidget(row.area, dock);
    docks_.insert(row.name, dock);
    QWidget* content = nullptr;
    const QString name = QString::fromLatin1(row.name);
    if (name == "ProjectDockableWnd") {
      content = new QWidget(dock);
      auto* layout = new QVBoxLayout(content);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(ToolBar("ToolBar_Project"));
      layout->addStretch(1);
    } else if (name == "DataTabsDockableWnd") {
      tables_ = new QTabWidget(dock);
      tables_->setObjectName("TablesPageControl");
      tables_->setDocumentMode(true);
      for (const char* tab :
           {"PropertiesTabSheet", "PointsTabSheet", "MeasuresTabSheet", "VectorsTabSheet"}) {
        auto* page = new QWidget(tables_);
        page->setObjectName(tab);
        auto* layout = new QVBoxLayout(page);
        auto* panel = new QLabel(page);
        // PointsTabSheet holds PointsBackPanel and so on; ApplyLanguage looks the labels up by
        // these names.
        panel->setObjectName(QString::fromLatin1(tab).replace("TabSheet", "BackPanel"));
        panel->setAlignment(Qt::AlignCenter);
        panel->setEnabled(false);
        layout->addWidget(panel);
        tables_->addTab(page, QString());
        controls_.insert(panel->objectName(), panel);
      }
      content = tables_;
    } else {
      content = new TCmdEditorFrameType(dock);
    }
    // Limits act across the docked edge: height for a bottom dock, width for one at the side. A
    // bottom dock without a minimum gets 60.
    const bool horizontal = row.area == Qt::BottomDockWidgetArea;
    if (horizontal) {
      content->setMinimumHeight(row.minExtent ? row.minExtent : 60);
      content->setMaximumHeight(row.maxExtent);
    } else {
      content->setMinimumWidth(row.minExtent);
      content->setMaximumWidth(row.maxExtent);
    }
    dock->setWidget(content);
    dock->setVisible(!row.hidden);
  }
  if (auto* cmd = Dock("CmdEditorDockableWnd")) resizeDocks({cmd}, {110}, Qt::Vertical);
  if (auto* data = Dock("DataTabsDockableWnd")) resizeDocks({data}, {300}, Qt::Horizontal);
  BuildToolBarList();
}

void TMainForm::BuildToolBarList() {
  toolBarListMenu_ = new QMenu(this);
  toolBarListMenu_->setObjectName("ToolBarListPopupMenu");
  auto addItem = [this](const char* name, QWidget* target) {
    if (!target) return;
    auto* item = toolBarListMenu_->addAction(QString());
    item->setObjectName(name);
    item->setCheckable(true);
    // toggled also fires when the mark is set from code, which is why createPopupMenu blocks the
    // signals.
    connect(item, &QAction::toggled, this, [this, target](bool on) {
      VelumoGuard(kClass, "ToolBarListClick", [target, on] { target->setVisible(on); });
    });
    listItems_.insert(name, item);
  };
  for (const TToolBarRow& row : ToolBarRows())
    if (row.listItem) addItem(row.listItem, ToolBar(row.name));
  addItem("ToolBarListPopupMenu_ProjectCmd", Dock("ProjectDockableWnd"));
  addItem("ToolBarListPopupMenu_CmdEditorCmd", Dock("CmdEditorDockableWnd"));
  if (QAction* trace = listItems_.value("ToolBarListPopupMenu_TraceCmd")) trace->setVisible(false);
}

QMenu* TMainForm::createPopupMenu() {
  // The list shows the current visibility when it opens.
  for (const TToolBarRow& row : ToolBarRows()) {
    if (!row.listItem) continue;
    if (QAction* item = listItems_.value(row.listItem)) {
      // Without the blocker, setting the mark would call setVisible with the state just read and
      // could change what the user sees.
      const QSignalBlocker quiet(item);
      item->setChecked(ToolBar(row.name)->isVisible());
    }
  }
  for (auto [item, dock] :
       {std::pair{"ToolBarListPopupMenu_ProjectCmd", "ProjectDockableWnd"},
        std::pair{"ToolBarListPopupMenu_CmdEditorCmd", "CmdEditorDockableWnd"}}) {
    if (QAction* a = listItems_.value(item)) {
      const QSignalBlocker quiet(a);
      a->setChecked(Dock(dock)->isVisible());
    }
  }
  // Qt takes over the menu returned from this override, so a new one is made each time. Its
  // actions still belong to toolBarListMenu_ and outlive it.
  auto* menu = new QMenu(this);
  menu->addActions(toolBarListMenu_->actions());
  return menu;
}

void TMainForm::BuildLanguageMenu() {
  QMenu* menu = Menu("LanguageMenu");
  if (!menu || !AppGlobals || !AppGlobals->IniFile) return;
  const int count = AppGlobals->IniFile->ReadInteger(u"StartUp", u"LanguageCount", 0);
  menu->clear();
  // Without languages to choose from the menu is hidden as a whole.
  if (count <= 0) {
    menu->menuAction()->setEnabled(false);
    menu->menuAction()->setVisible(false);
    return;
  }
  // k counts the shown items and i the entries. If entry 2 of 3 has no bar character, entries 1
  // and 3 get the letters A and B but keep commands 1421 and 1423, which DoCmd_SelectLanguage
  // turns back into entry numbers.
  int k = 1;
  for (int i = 1; i <= count && k <= kMaxLanguageItems; ++i) {
    const QString value = QString::fromStdU16String(LanguageEntry(i));
    const qsizetype bar = value.indexOf('|');
    if (value.isEmpty() || bar < 0) continue;
    auto* item = menu->addAction(QStringLiteral("&%1: %2").arg(QChar(64 + k)).arg(value.left(bar)));
    item->setObjectName(QStringLiteral("LanguageItem%1").arg(i));
    RegisterCmdControl(item, std::uint16_t(kLanguageBaseCmd + i), nullptr);
    ++k;
  }
}

void TMainForm::RegisterCommands() {
  VelumoGuard(kClass, "RegisterCommands", [this] {
    for (const TMenuRow& row : MainMenuRows()) {
      if (row.kind != TMenuKind::Item || !row.cmd || (row.flags & kUnbound)) continue;
      RegisterCmdControl(actions_.value(row.name), row.cmd,
                         (row.flags & kNoOwner) ? nullptr : this);
    }
    for (const TToolRow& row : ToolRows()) {
      // Separators have no entry in controls_ and are passed over, as are rows marked as unbound.
      // The window is given as owner, the same owner UnregisterCommands names.
      if (!row.cmd || (row.flags & kUnbound) || !controls_.contains(row.name)) continue;
      RegisterCmdControl(controls_.value(row.name), row.cmd, this);
    }
    for (const TDropItemRow& row : DropItemRows())
      RegisterCmdControl(actions_.value(row.name), row.cmd, this);
  });
}

void TMainForm::UnregisterCommands() {
  VelumoGuard(kClass, "UnregisterCommands", [this] { UnregisterCmdControls(this); });
}

// Lets tool buttons borrow the text of the menu item with the same command. The first matching row
// counts; command 0, or one without a menu text, gives an empty caption.
QString TMainForm::CaptionOfCmd(std::uint16_t cmd) const {
  if (!cmd) return {};
  for (const TMenuRow& row : MainMenuRows())
    if (row.kind == TMenuKind::Item && row.cmd == cmd && row.msg) return HintOf(Msg(row.msg));
  return {};
}

void TMainForm::ApplyLanguage() {
  if (AppGlobals && AppGlobals->IniFile) {
    const int n = AppGlobals->IniFile->ReadInteger(u"StartUp", u"Language", 1);
    // The hatch patterns depend on the language too: the old registry is freed before the one with
    // the new code is loaded.
    const std::u16string code = LanguageCode(LanguageEntry(n));
    FreeHatchRegistry();
    LoadHatchRegistry(u"." + code);
  }
  ReregisterAppCommands();
  for (const TMenuRow& row : MainMenuRows()) {
    if (!row.msg) continue;
    if (row.kind == TMenuKind::Menu) {
      if (QMenu* m = Menu(row.name)) m->setTitle(Msg(row.msg));
    } else if (row.kind == TMenuKind::Item) {
      if (QAction* a = Action(row.name)) {
        a->setText(Msg(row.msg));
        a->setStatusTip(HintOf(a->text()));
      }
    }
  }
  for (const TToolBarRow& row : ToolBarRows()) {
    if (row.msg) ToolBar(row.name)->setWindowTitle(HintOf(Msg(row.msg)));
    if (row.listItem)
      if (QAction* item = listItems_.value(row.listItem)) item->setText(Msg(row.listMsg));
  }
  ToolBar("ToolBar_Project")->setWindowTitle(Msg(9020));
  if (QAction* item = listItems_.value("ToolBarListPopupMenu_ProjectCmd")) item->setText(Msg(9801));
  if (QAction* item = listItems_.value("ToolBarListPopupMenu_CmdEditorCmd"))
    item->setText(Msg(9812));
  for (const TToolRow& row : ToolRows()) {
    QWidget* control = Control(row.name);
    if (!control) continue;
    // A tool row's own message wins; without one the caption of its command serves as hint.
    const QString hint = row.msg ? HintOf(Msg(row.msg)) : CaptionOfCmd(row.cmd);
    control->setToolTip(hint);
    control->setStatusTip(hint);
    if (auto* button = qobject_cast<QToolButton*>(control)) SetToolButtonCaption(button, row);
  }
  for (const TDropItemRow& row : DropItemRows())
    if (row.msg)
      if (QAction* a = Action(row.name)) a->setText(Msg(row.msg));
  if (auto* edit = qobject_cast<QLineEdit*>(Control("Text_TextEdit"))) {
    edit->setText(Msg(9161));
    edit->setToolTip(Msg(9162));
  }
  openTitle_ = Msg(9900);
  for (const TDockRow& row : DockRows()) Dock(row.name)->setWindowTitle(Msg(row.msg));
  static const std::pair<int, std::uint32_t> kTabs[] = {{0, 1480}, {1, 1481}, {2, 1482}, {3, 1483}};
  for (auto [index, id] : kTabs) tables_->setTabText(index, Msg(id));
  static const std::pair<const char*, std::uint32_t> kPanels[] = {{"PropertiesBackPanel", 1479},
                                                                  {"PointsBackPanel", 1459},
                                                                  {"MeasuresBackPanel", 1459},
                                                                  {"VectorsBackPanel", 1459}};
  for (auto [name, id] : kPanels)
    if (auto* panel = qobject_cast<QLabel*>(Control(name))) panel->setText(Msg(id));
  RefillPropCombos();
  // Null during the first run, which FormCreate makes before the property controls exist.
  if (propControls_) propControls_->ApplyLanguage();
  openFilter_ =
      QStringList{Msg(7006), Msg(7007), Msg(7001), Msg(7002), Msg(7003), Msg(7004), Msg(7011)}.join(
          '|');
  openDefExt_ = Msg(7010);
  savePrjFilter = Msg(7006) + '|' + Msg(7011);
  savePrjDefExt = Msg(7010);
  InvalidateCommands(false);
  // Sent and not posted, so whoever handles it has finished before this method returns.
  QEvent changed(kLanguageChangedEvent);
  QCoreApplication::sendEvent(this, &changed);
}

namespace {
void FillColorsCombo(QComboBox* combo) {
  combo->clear();
  // The two named entries shift the numbers: number n stands at index n + 1, and 255 at index 256.
  QStringList items{QStringLiteral("BYLAYER"), QStringLiteral("BYBLOCK")};
  for (int i = 1; i <= 255; ++i) items << QString::number(i);
  combo->addItems(items);
}
void FillLineStylesCombo(QComboBox* combo, bool noByLayerByBlock) {
  combo->clear();
  if (!noByLayerByBlock) combo->addItems({Msg(1484), Msg(1485)});
  for (std::uint32_t id = 15011; id <= 15015; ++id) combo->addItem(Msg(id));
}
void FillLineWidthsCombo(QComboBox* combo) {
  combo->clear();
  combo->addItems({Msg(1484), Msg(1485)});
  for (int i = 1; i <= 7; ++i) combo->addItem(QStringLiteral("%1 pt").arg(i));
}
}  // namespace

void TMainForm::RefillPropCombos() {
  auto refill = [this](const char* name, auto fill) {
    auto* combo = qobject_cast<QComboBox*>(Control(name));
    if (!combo) return;
    // Clearing the list resets the index and would report a change the user never made. The lists
    // have the same length and order in any language, so the old index still names the same
    // choice.
    const QSignalBlocker quiet(combo);
    const int index = combo->currentIndex();
    fill(combo);
    combo->setCurrentIndex(index);
  };
  refill("ObjProps_ColorsCB", [](QComboBox* c) { FillColorsCombo(c); });
  refill("ObjProps_LnStyleCB", [](QComboBox* c) { FillLineStylesCombo(c, false); });
  refill("ObjProps_LnWidthCB", [](QComboBox* c) { FillLineWidthsCombo(c); });
}

void TMainForm::FillTextCombos() {
  if (auto* face = qobject_cast<QComboBox*>(Control("Text_FontFaceComboBox"))) {
    const QSignalBlocker quiet(face);
    face->clear();
    const QStringList families = InstalledFontFamilies();
    // The search ignores case, so names differing just in case are listed once. The item's data is
    // the index in families, which can run ahead of the combo's own index.
    for (int i = 0; i < families.size(); ++i)
      if (face->findText(families[i], Qt::MatchFixedString) < 0) face->addItem(families[i], i);
    // When the default font is not installed the search gives -1, and nothing is selected.
    face->setCurrentIndex(face->findText(Msg(7012), Qt::MatchFixedString));
  }
  if (auto* size = qobject_cast<QComboBox*>(Control("Text_FontSizeComboBox"))) {
    const QSignalBlocker quiet(size);
    size->clear();
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
      size->addItem(QString::number(s));
    size->setCurrentIndex(size->findText(Msg(7013), Qt::MatchFixedString));
  }
}

void TMainForm::UpdateMRUFileListMenu() {
  QMenu* menu = Menu("FileReopenMenu");
  if (!menu) return;
  // Hooks for the project window build the items; the menu itself follows
  // the list.
  UnregisterCmdControls(menu);
  // Clearing deletes the actions the menu owns, so their command bindings had to be released
  // first.
  menu->clear();
  if (!AppGlobals || !AppGlobals->JobMRUList) return;
  const auto& list = *AppGlobals->JobMRUList;
  // Captions count the shown items from 0; each item keeps its entry's id.
  int shown = 0;
  for (int i = 0; i < int(list.Count()) && i < 10; ++i) {
    const QString entry = QString::fromStdU16String(list.Get(std::size_t(i)).u16string()).trimmed();
    if (entry.isEmpty()) continue;
    auto* item = menu->addAction(QStringLiteral("&%1: %2").arg(shown++).arg(entry));
    // If entry 1 is blank, entries 0 and 2 are captioned 0 and 1 but run commands 103 and 105, so
    // the command still leads to the right place in the list.
    RegisterCmdControl(item, std::uint16_t(103 + i), menu);
  }
  InvalidateCommands(false);
}

// Builds the set of usable commands from the present state: open project, recent files and number
// of image windows. The base form adds its part last.
void TMainForm::EnableCommands(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  VelumoGuard(kClass, "EnableCommands", [&] {
    for (std::uint16_t id : {101, 102, 200}) enabled.Include(id);
    // Hooks are optional, and a missing one counts as no open project.
    const bool project = hooks_.projectOpen && hooks_.projectOpen();
    if (project)
      for (std::uint16_t id : {113, 114, 115}) enabled.Include(id);
    if (QMenu* reopen = Menu("FileReopenMenu"))
      reopen->menuAction()->setEnabled(!reopen->actions().isEmpty());
    const int recent =
        AppGlobals && AppGlobals->JobMRUList ? int(AppGlobals->JobMRUList->Count()) : 0;
    // With 3 recent files, commands 103 to 105 are enabled.
    for (int id = 103; id <= 112; ++id)
      if (recent > id - 103) enabled.Include(std::uint16_t(id));
    const int children = int(MdiArea()->subWindowList().size());
    if (children >= 2) {
      enabled.Include(1301);
      enabled.Include(1302);
    }
    if (children >= 1)
      for (std::uint16_t id : {1303, 1304, 1305, 1306, 1307, 1308}) enabled.Include(id);
    for (std::uint16_t id : {1309, 1310, 1311, 1401, 1402}) enabled.Include(id);
    for (int id = kLanguageBaseCmd + 1; id <= kLanguageBaseCmd + kMaxLanguageItems; ++id)
      enabled.Include(std::uint16_t(id));
    // The project's own hook is asked just while the project is open but hidden; ProcessOnClick
    // uses the same condition before offering it a command.
    if (project && hooks_.projectHidden && hooks_.projectHidden() && hooks_.projectUpdateSets)
      hooks_.projectUpdateSets(enabled, checked);
    TFenzoMainForm::EnableCommands(enabled, checked);
  });
}

bool TMainForm::ProcessOnChange(std::uint16_t id) {
  // Combo boxes and the text edit take the click road.
  return ProcessOnClick(id);
}

// True means the command was taken, even if there was nothing to do. Each stage sees only what the
// earlier ones left, so a number handled by the base form never reaches the cases below.
bool TMainForm::ProcessOnClick(std::uint16_t id) {
  return VelumoGuard(
      kClass, "ProcessOnClick",
      [this, id]() -> bool {
        if (TFenzoMainForm::ProcessOnClick(id)) return true;
        const bool project = hooks_.projectOpen && hooks_.projectOpen();
        if (project && hooks_.projectHidden && hooks_.projectHidden() &&
            hooks_.projectProcessOnClick && hooks_.projectProcessOnClick(id))
          return true;
        QMdiArea* area = MdiArea();
        const int children = int(area->subWindowList().size());
        switch (id) {
          case 101:
            if (hooks_.fileNew) hooks_.fileNew();
            return true;
          case 102:
            if (hooks_.fileOpen) hooks_.fileOpen(QString(), -1);
            return true;
          case 113:
          case 114:
            return true;
          case 115:
            if (hooks_.fileClose) hooks_.fileClose();
            return true;
          case 200:
            close();
            return true;
          case 201:
          case 202:
            if (AppUndoStack) {
              if (id == 201 && AppUndoStack->CanUndo(kMainWindowDocKey))
                AppUndoStack->Undo(kMainWindowDocKey);
              if (id == 202 && AppUndoStack->CanRedo(kMainWindowDocKey))
                AppUndoStack->Redo(kMainWindowDocKey);
            }
            return true;
          case 1301:
            if (children) area->activatePreviousSubWindow();
            return true;
          case 1302:
            if (children) area->activateNextSubWindow();
            return true;
          case 1303:
            TileChildren(true);
            return true;
          case 1304:
            TileChildren(false);
            return true;
          case 1305:
            area->cascadeSubWindows();
            return true;
          case 1306:
            ArrangeMinimisedChildren(*area);
            return true;
          case 1307:
            if (auto* child = ActiveFenzoChild()) child->CloseNow();
            return true;
          case 1308:
            CloseAllWindows();
            return true;
          case 1309: {
            QDockWidget* dock = Dock("CmdEditorDockableWnd");
            auto* input = findChild<QLineEdit*>("CmdRE");
            // A hidden line cannot take the focus, so dock and line are both checked; the command
            // counts as taken either way.
            if (dock && dock->isVisible() && input && input->isVisible()) input->setFocus();
            return true;
          }
          case 1310:
            if (QDockWidget* dock = Dock("DataTabsDockableWnd"))
              dock->setVisible(!dock->isVisible());
            return true;
          case 1311:
            if (QDockWidget* dock = Dock("CmdEditorDockableWnd"))
              dock->setVisible(!dock->isVisible());
            return true;
          case 1401:
            if (hooks_.openHelp)
              hooks_.openHelp();
            else
              DoCmd_HelpOpenHelp();
            return true;
          case 1402:
            DoCmd_HelpAbout();
            return true;
          default:
            break;
        }
        if (id >= 103 && id <= 112) {
          // The second argument is the place in the recent list: command 105 opens entry 2. The
          // plain open command passes -1 and no name.
          if (hooks_.fileOpen) hooks_.fileOpen(QString(), id - 103);
          return true;
        }
        if (id > kLanguageBaseCmd && id <= kLanguageBaseCmd + kMaxLanguageItems) {
          DoCmd_SelectLanguage(id);
          return true;
        }
        static const std::pair<std::uint16_t, std::uint16_t> kPropApply[] = {
            {1618, 5102}, {1619, 5121}, {1620, 5131}, {1621, 5132}};
        if ((id >= 1601 && id <= 1610) || (id >= 1618 && id <= 1621)) {
          // The text tool reads its text from this global, so it is taken over before the command
          // runs.
          if (id == 1610)
            if (auto* edit = qobject_cast<QLineEdit*>(Control("Text_TextEdit")))
              TextToolText = edit->text();
          // Commands 1601 to 1609 apply 5111 and 1610 applies 5112; the table covers the other
          // four, so 1619 applies 5121.
          std::uint16_t apply = 5111;
          for (auto [control, internal] : kPropApply)
            if (control == id) apply = internal;
          if (id == 1610) apply = 5112;
          // The hook comes before the command, so the control's new value is taken over by the
          // time it is applied.
          if (hooks_.propsChanged) hooks_.propsChanged(id);
          ExecCommand(apply);
          return true;
        }
        if (id >= kFirstPencilSizeCmd && id <= kLastPencilSizeCmd) {
          SetPencilSizeButtonImage(id);
          return true;
        }
        if (id >= 823 && id <= 827) {
          RebindOrtho(id);
          return true;
        }
        // When this hook is set its answer is final, and the command processor is not asked. The
        // processor reports a handled command with 0.
        if (hooks_.dispatchAppCmd) return hooks_.dispatchAppCmd(id);
        return CmdProcessor && CmdProcessor->DispatchAppCmd(id, nullptr) == 0;
      },
      true);
}

// Gives the Ortho button the chosen item's command, picture and name, so that a plain click
// repeats the choice. The old binding is dropped first, or the button would stand for two
// commands.
void TMainForm::RebindOrtho(std::uint16_t id) {
  auto* button = qobject_cast<QToolButton*>(Control("Snap_OrthoToolButton"));
  if (!button) return;
  UnregisterCmdControl(button);
  RegisterCmdControl(button, id, this);
  for (const TDropItemRow& row : DropItemRows())
    if (row.cmd == id && std::strstr(row.button, "Ortho"))
      if (QAction* item = Action(row.name)) {
        button->setIcon(item->icon());
        button->setToolTip(item->text());
      }
}

void TMainForm::SetPencilSizeButtonImage(std::uint16_t id) {
  // The tool takes the size first, so the choice holds even when the button is missing.
  SelectRasterPencilSize(id);
  auto* button = qobject_cast<QToolButton*>(Control("ImgTools_PencilSizeXToolBtn"));
  if (!button) return;
  button->setIcon(PencilSizeIcon(id - kFirstPencilSizeCmd));
  for (const TDropItemRow& row : DropItemRows())
    if (row.cmd == id && row.text) button->setToolTip(HintOf(Msg(22103)) + " " + row.text);
  // A click on the button chooses this size again.
  UnregisterCmdControl(button);
  RegisterCmdControl(button, id, this);
}

// Vertical sets the windows side by side, otherwise they are stacked.
void TMainForm::TileChildren(bool vertical) {
  const auto list = MdiArea()->subWindowList();
  if (list.isEmpty()) return;
  const QRect area = MdiArea()->viewport()->rect();
  const int n = int(list.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = list[i];
    // Maximised and minimised windows go back to normal first, since a new geometry would not show
    // on them.
    sub->showNormal();
    // Multiplying before dividing keeps rounding from adding up: 3 windows in a width of 1001
    // start at 0, 333 and 667, each 333 wide.
    if (vertical)
      sub->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    else
      sub->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
  }
}

bool TMainForm::DoCmd_SelectLanguage(std::uint16_t id) {
  // Undoes the numbering of BuildLanguageMenu: 1423 is entry 3.
  const int i = id - kLanguageBaseCmd;
  if (i < 1 || i > kSwitchableLanguages || !AppGlobals || !AppGlobals->IniFile) return false;
  // The message file must be there before anything is let go: a missing
  // one would end the program.
  const std::u16string code = LanguageCode(LanguageEntry(i));
  if (!IsLanguageCode(code) || ResolveDataFile(u"Velumo." + code).empty() ||
      !std::filesystem::is_regular_file(ResolveDataFile(u"Velumo." + code)) ||
      !std::filesystem::is_regular_file(ResolveDataFile(u"Support/Cmds/CMDTABLES." + code))) {
    QApplication::beep();
    return false;
  }
  // The user can still cancel here; nothing about the language has been changed by then.
  if (!CloseAllWindows()) return false;
  // Written before ApplyLanguage, which reads the entry number from this file to choose the hatch
  // patterns.
  AppGlobals->IniFile->WriteInteger(u"StartUp", u"Language", i);
  AppGlobals->Language = i;
  // The old messages go, the new language is set up, and just then are the captions fetched again.
  FreeMsgSets();
  InitLanguage();
  ApplyLanguage();
  RestartMainCommandLine(this);
  return true;
}

void TMainForm::DoCmd_HelpAbout() {
  TAboutBoxForm_TevraVZQ2* box = CreateAboutBox(this);
  // The box lives on the heap and is deleted below, so it must not delete itself when it closes.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  box->exec();
  delete box;
}

bool TMainForm::CloseAllWindows() {
  // The list is a copy, so windows leaving the area do not disturb the loop.
  for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
    auto* child = qobject_cast<TFenzoMDIChildForm*>(sub->widget());
    // The first window that refuses ends the loop with false; those before it are already closed.
    if (child ? !child->CloseNow() : !sub->close()) return false;
  }
  InvalidateCommands(false);
  return true;
}

// The first passes finish the start: they wait for the splash, then show and enable the window and
// open a file given as argument. Later passes poll the commands and refresh the grids.
void TMainForm::AppIdle(bool& done) {
  VelumoGuard(kClass, "AppIdle", [this, &done] {
    if (shutDown_) return;
    if (firstIdle_ && SplashForm) {
      // Waits without a loop: the splash's end arms the next pass.
      setEnabled(false);
      if (!waitingForSplash_) {
        waitingForSplash_ = true;
        connect(SplashForm, &QObject::destroyed, this, [this] { RequestIdle(); });
      }
      return;
    }
    if (firstIdle_) {
      // Cleared before the steps below, so that an idle pass reached from inside one of them does
      // not start them again.
      firstIdle_ = false;
      setEnabled(true);
      if (!isVisible()) show();
      InvalidateCommands(true);
      RunFirstCommand();
      if (CmdEditorFrame) CmdEditorFrame->CmdRE()->setFocus();
      (hooks_.dataLinker ? *hooks_.dataLinker : MainFormDataLinker()).RefreshPropCombos();
      if (!args_.isEmpty() && hooks_.fileOpen) hooks_.fileOpen(args_.front(), -1);
      if (firstIdleHook_) {
        // Moved to a local first, so the hook can set a new one without destroying itself while it
        // runs.
        auto hook = std::move(firstIdleHook_);
        hook(*this);
      }
    }
    if (CmdProcessor) CmdProcessor->IdlePoll();
    // Edits and undo steps end in an idle pass: the grids follow them.
    if (propControls_) propControls_->SyncGrids();
    TFenzoMainForm::AppIdle(done);
  });
}

namespace {

// True inside a question's or dialog's own event loop.
bool InNestedLoop() {
  // The program's main loop is level 1; anything deeper belongs to a dialog, menu or question.
  return QThread::currentThread()->loopLevel() > 1;
}

// Cancels the menus and modal dialogs waiting for an answer; true when
// there was one.
bool CancelOpenQuestions() {
  // This only asks them to end. Their loops return after control has gone back to them, so the
  // caller has to try again later.
  bool any = false;
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    any = true;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog && dialog->isVisible() && dialog->isModal()) {
      dialog->reject();
      any = true;
    }
  }
  return any;
}

// While it lives, the stop road's own questions (the close of the project
// and its windows may ask before a write) wait for no one: each modal
// dialog that shows is answered as closed without a button, Cancel (No
// where there is none), once its loop runs.
class TUnaskedQuestions final : public QObject {
 public:
  // A filter on the application object sees the events of all objects of the main thread, so
  // dialogs need not be known beforehand.
  TUnaskedQuestions() { QCoreApplication::instance()->installEventFilter(this); }
  ~TUnaskedQuestions() override { QCoreApplication::instance()->removeEventFilter(this); }
  TUnaskedQuestions(const TUnaskedQuestions&) = delete;
  TUnaskedQuestions& operator=(const TUnaskedQuestions&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes before the dialog's loop has started, and a direct reject would be lost
    // there, hence the queued call. With the dialog as its context the call lapses if the dialog
    // is deleted first.
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal())
        QMetaObject::invokeMethod(
            dialog, [dialog] { dialog->reject(); }, Qt::QueuedConnection);
    return false;
  }
};

}  // namespace

// Closes the program without its questions, in several tries if need be. Each try either closes or
// leaves a later one pending, and a finished shutdown ends the series.
void TMainForm::EndWithoutSaving() {
  if (shutDown_) return;
  // Tells closeEvent to use the discard hook in place of the asking one and to answer questions by
  // itself.
  discarding_ = true;
  // Running work holds the close and asks again once it has ended.
  if (TLongWork::Running()) {
    close();
    return;
  }
  // Whoever asked goes on with the cancel answer first; the close comes
  // once the loop of the question is left.
  if (InNestedLoop()) {
    // A cancelled question's loop ends within a few passes; one that
    // nothing here ends is looked at less often.
    endRetries_ = CancelOpenQuestions() ? 0 : endRetries_ + 1;
    // Cancelling something puts the count back to 0 and so keeps the next try immediate. Tries
    // that found nothing to cancel add up to the slower pace.
    RetryEnd(endRetries_ < kQuickEndRetries ? 0 : kEndRetryMs);
    return;
  }
  close();
}

void TMainForm::RetryEnd(int ms) {
  // A timer, not a posted call: the question's loop gets to see that it
  // was left before the next try.
  if (!endRetry_) {
    endRetry_ = new QTimer(this);
    endRetry_->setSingleShot(true);
    connect(endRetry_, &QTimer::timeout, this, &TMainForm::EndWithoutSaving);
  }
  // Starting a running timer again only moves its end, so several requests leave one try pending.
  endRetry_->start(ms);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Not under running work: the project and its windows are what it runs on.
  if (TLongWork::HoldClose(this, event)) return;
  // The code that opened the question still has to return through this window and its children, so
  // a discarding close waits until that loop is left.
  if (discarding_ && InNestedLoop()) {
    event->ignore();
    RetryEnd(0);
    return;
  }
  // Lives to the end of this handler and so covers the closing of the project and of the windows.
  // An ordinary close leaves it empty, and the questions reach the user.
  std::optional<TUnaskedQuestions> unasked;
  if (discarding_) unasked.emplace();
  const bool accept = VelumoGuard(
      kClass, "FormCloseQuery",
      [this] {
        // Taken before anything closes, and kept even if the close is cancelled afterwards.
        StorePlacement();
        // The project first: it asks about itself, then closes its own
        // image windows; Cancel keeps them all.
        const auto& closeProject = discarding_ ? hooks_.fileDiscard : hooks_.fileClose;
        // Without a hook there is no project to ask, and the windows are closed directly.
        if (closeProject && !closeProject()) return false;
        return CloseAllWindows();
      },
      true);
  if (!accept) {
    event->ignore();
    return;
  }
  event->accept();
  // Ends the main loop explicitly, so another window still open does not keep the program running.
  QCoreApplication::quit();
}

void TMainForm::StorePlacement() {
  if (!AppGlobals) return;
  AppGlobals->MainWindowMaximized = isMaximized();
  auto& r = AppGlobals->MainWindowRect;
  // A maximised window's rectangle is of no use as a normal size. The zeros make Loaded keep its
  // default size before it maximises.
  if (isMaximized()) {
    r = {};
    return;
  }
  // The geometry without the window frame, matching the setGeometry call in Loaded; otherwise the
  // window would creep by the frame's width at each start.
  const QRect g = geometry();
  r.X1 = g.left();
  r.Y1 = g.top();
  r.X2 = g.right();
  r.Y2 = g.bottom();
}

QString TMainForm::ToolBarsIniPath() {
  return QString::fromStdU16String((Folders().Config / "toolbars.ini").u16string());
}

void TMainForm::RestoreToolBarLayout() {
  Varix::TIniFile ini((Folders().Config / "toolbars.ini"));
  const std::u16string state = ini.ReadString(U16(kLayoutSection), u"State", u"");
  // Without a saved state the layout made from the tables stays. The state is binary and is kept
  // as Base64 so that it fits in a text file.
  if (!state.empty())
    restoreState(QByteArray::fromBase64(QString::fromStdU16String(state).toLatin1()));
}

void TMainForm::SaveToolBarLayout() {
  // This form reports through ec and does not throw; a folder that already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(Folders().Config, ec);
  Varix::TIniFile ini((Folders().Config / "toolbars.ini"));
  ini.WriteString(U16(kLayoutSection), u"State", U16(QString::fromLatin1(saveState().toBase64())));
}

void TMainForm::ShutDown() {
  if (shutDown_) return;
  // Set before the steps, so that the destructor's later call returns at once and an idle pass
  // does nothing more.
  shutDown_ = true;
  // Each step on its own: a failing one never keeps the settings from
  // being written.
  VelumoGuard(kClass, "FormDestroy", [this] { SaveToolBarLayout(); });
  // The controls' bindings are released before the command objects are destroyed.
  VelumoGuard(kClass, "~TNewMainForm", [this] { UnregisterCommands(); });
  ShutDownImgIOLib();
  VelumoGuard(kClass, "~TNewMainForm", [this] { DestroyCommandObjects(this); });
  VelumoGuard(kClass, "~TNewMainForm", [] { DoneApp(); });
  VelumoGuard(kClass, "~TNewMainForm", [] { ReleaseUndoRoots(); });
}

}  // namespace velumo
