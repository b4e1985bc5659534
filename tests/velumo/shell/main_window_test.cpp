// The program started through RunVelumo: its window in both languages, the
// enabled commands, the bindings, and what it writes when it quits.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabWidget>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "main_window_fixture.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/shell/about_box_form.h"
#include "velumo/shell/main_form_tables.h"

namespace velumo::testing {

// Runs the whole program once or twice per test through RunProgram, and inside the body reads the
// form's captions, command sets, bindings and pictures while it is live. The expected captions
// come from messages.tsv itself, read here: the header line gives the language's column, and only
// rows marked "main" and long enough to hold that column enter the map. ExpectCaptions then walks
// the program's own menu, tool bar and dock tables against that map. Settings written by one run
// are found by the next run of the same test, and a few globals, such as the pencil size, must be
// put back by the test that changes them.
std::map<std::uint32_t, QString> MainWindowTest::CatalogueColumn(const std::string& language) {
  QFile file(QString::fromStdString(
      (RepositoryRoot() / "velumo/foundation/catalogue/messages.tsv").string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QTextStream in(&file);
  const QStringList header = in.readLine().split('\t');
  const qsizetype column = header.indexOf(QString::fromStdString(language));
  std::map<std::uint32_t, QString> texts;
  while (!in.atEnd()) {
    const QStringList cells = in.readLine().split('\t');
    if (cells.size() > column && cells[0] == "main") texts[cells[1].toUInt()] = cells[column];
  }
  return texts;
}

namespace {

// Drops the mnemonic marks, which menu captions keep but tool tips and bar titles do not. The text
// is taken by value, so the caller's copy stays as it was.
QString Plain(QString s) {
  return s.remove('&');
}

// Every caption the tables give, against the catalogue's column.
void ExpectCaptions(TMainForm& form, const std::map<std::uint32_t, QString>& texts) {
  // An id without a row gives "<missing 1481>" instead of an exception, so the failed comparison
  // names the id. Known texts go through ExpandMsgVariable first, because the window shows them
  // expanded.
  auto text = [&texts](std::uint32_t id) {
    auto it = texts.find(id);
    return it == texts.end()
               ? QString("<missing %1>").arg(id)
               : QString::fromStdU16String(ExpandMsgVariable(it->second.toStdU16String()));
  };
  for (const TMenuRow& row : MainMenuRows()) {
    // A row with message 0 has no caption to compare.
    if (!row.msg) continue;
    if (row.kind == TMenuKind::Menu) {
      // A failed ASSERT leaves only this function: the caller's body goes on.
      ASSERT_NE(form.Menu(row.name), nullptr) << row.name;
      EXPECT_EQ(form.Menu(row.name)->title(), text(row.msg)) << row.name;
    } else if (row.kind == TMenuKind::Item) {
      ASSERT_NE(form.Action(row.name), nullptr) << row.name;
      EXPECT_EQ(form.Action(row.name)->text(), text(row.msg)) << row.name;
    }
  }
  for (const TToolBarRow& row : ToolBarRows()) {
    ASSERT_NE(form.ToolBar(row.name), nullptr) << row.name;
    if (row.msg) {
      EXPECT_EQ(form.ToolBar(row.name)->windowTitle(), Plain(text(row.msg))) << row.name;
    }
  }
  for (const TToolRow& row : ToolRows()) {
    if (!row.msg || row.kind == TToolKind::Separator) continue;
    ASSERT_NE(form.Control(row.name), nullptr) << row.name;
    // The tool tip is the caption without its mnemonic and its closing dots: "&Open..." would be
    // expected as "Open".
    EXPECT_EQ(form.Control(row.name)->toolTip(),
              Plain(text(row.msg)).remove(QRegularExpression("\\.+$")))
        << row.name;
  }
  for (const TDockRow& row : DockRows()) {
    ASSERT_NE(form.Dock(row.name), nullptr) << row.name;
    EXPECT_EQ(form.Dock(row.name)->windowTitle(), text(row.msg)) << row.name;
  }
  EXPECT_EQ(form.TablesPageControl()->tabText(1), text(1481));
  EXPECT_EQ(form.OpenDialogTitle(), text(9900));
  // The dialog's filter is checked at its two ends only, while savePrjFilter must be exactly the
  // two texts joined by a bar.
  EXPECT_TRUE(form.OpenDialogFilter().startsWith(text(7006)));
  EXPECT_TRUE(form.OpenDialogFilter().endsWith(text(7011)));
  EXPECT_EQ(savePrjFilter, text(7006) + "|" + text(7011));
}

// Collects the whole enabled set, so that a comparison also fails on an id that is enabled but not
// expected.
std::set<int> EnabledIds(const TMainForm& form) {
  std::set<int> ids;
  for (int id = 1; id <= TFenzoCmdSet::kMaxId; ++id)
    if (form.EnabledSet().Contains(std::uint16_t(id))) ids.insert(id);
  return ids;
}

// The 28 ids enabled with no project and no child window: eight single ones and the whole range
// 1421 to 1440, however many languages are configured.
std::set<int> NoProjectSet() {
  std::set<int> ids{101, 102, 200, 1309, 1310, 1311, 1401, 1402};
  for (int id = 1421; id <= 1440; ++id) ids.insert(id);
  return ids;
}

// A child that can zoom and shows its pan tool pressed.
class FakeImageWindow : public TFenzoMDIChildForm {
 public:
  // Adds to the sets it is given and clears nothing, so what the main window put there stays.
  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override {
    enabled.Include(401);
    enabled.Include(406);
    checked.Include(406);
  }
  // Records each id offered but takes only 401, so a test can tell an offer from a handled
  // command.
  bool ProcessOnClick(std::uint16_t id) override {
    clicks.push_back(id);
    return id == 401;
  }
  bool CanClose() override { return mayClose; }
  std::vector<std::uint16_t> clicks;
  // Set to false to make the window refuse a close.
  bool mayClose = true;
};

// Kept outside the test because RecordReport is a plain function and can capture nothing. The test
// clears it before use.
QStringList reported;
void RecordReport(const QString& text) {
  reported << text;
}

TEST_F(MainWindowTest, StartsInItalianWithEveryMenuToolBarAndDock) {
  const auto italian = CatalogueColumn("ITA");
  const auto english = CatalogueColumn("ENG");
  ASSERT_EQ(RunProgram([&](TMainForm& form) {
              EXPECT_TRUE(form.isVisible());
              // The first idle pass is already marked as done while the body runs.
              EXPECT_FALSE(form.FirstIdle());
              EXPECT_EQ(form.menuBar()->actions().size(), 11);
              ExpectCaptions(form, italian);
              // Hidden after the layout is restored, whatever it says.
              EXPECT_FALSE(form.Dock("ProjectDockableWnd")->isVisible());
              EXPECT_FALSE(form.ToolBar("Toolbar_TraceBkColors")->isVisible());
              EXPECT_TRUE(form.Dock("CmdEditorDockableWnd")->isVisible());
              // The text tool's edit field starts with the catalogue's text, so it depends on the
              // language too.
              EXPECT_EQ(qobject_cast<QLineEdit*>(form.Control("Text_TextEdit"))->text(),
                        italian.at(9161));
              EXPECT_EQ(TextToolText, "<<Testo>>");
              auto* colors = qobject_cast<QComboBox*>(form.Control("ObjProps_ColorsCB"));
              ASSERT_EQ(colors->count(), 257);
              EXPECT_EQ(colors->currentText(), "7");
              // Moves away from the starting entry, so that a list refilled by the language switch
              // without restoring its choice would show below.
              colors->setCurrentIndex(12);

              // Language commands count from 1421: 1422 picks entry 2, and that same 2 is what the
              // settings must hold.
              ASSERT_TRUE(form.ExecCommand(1422));
              ExpectCaptions(form, english);
              EXPECT_EQ(AppGlobals->IniFile->ReadInteger(u"StartUp", u"Language", 0), 2);
              // The colour chosen stays chosen across the switch.
              EXPECT_EQ(colors->currentIndex(), 12);
              EXPECT_EQ(qobject_cast<QComboBox*>(form.Control("ObjProps_LnStyleCB"))->itemText(0),
                        english.at(1484));

              // Going back proves that a switch also replaces captions set by an earlier switch.
              ASSERT_TRUE(form.ExecCommand(1421));
              ExpectCaptions(form, italian);
            }),
            0);
  // A failed ASSERT in the body still returns to the fixture, which sets this flag. It stays false
  // when the first idle pass never came or the body threw.
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, LanguageMenuSkipsEntriesWithoutABar) {
  // Must be written before RunProgram, since the program reads its languages as it starts. Entry 2
  // lacks the bar between name and code.
  WriteFile(Config() / "Zeffrom.ini",
            "[StartUp]\nLanguage=1\nLanguageCount=3\nLanguage1=Italiano|ITA\n"
            "Language2=broken\nLanguage3=English|ENG\n");
  RunProgram([](TMainForm& form) {
    const auto items = form.Menu("LanguageMenu")->actions();
    ASSERT_EQ(items.size(), 2);
    // Letters follow the items shown, ids follow the entry numbers: entry 3 becomes the second
    // item, so it gets "B" but keeps id 1420 + 3 = 1423.
    EXPECT_EQ(items[0]->text(), "&A: Italiano");
    EXPECT_EQ(items[1]->text(), "&B: English");
    EXPECT_EQ(form.FindBinding(items[0])->id, 1421);
    EXPECT_EQ(form.FindBinding(items[1])->id, 1423);
    // Entry 2 names no language file: nothing changes.
    EXPECT_FALSE(form.DoCmd_SelectLanguage(1422));
    EXPECT_EQ(form.Menu("FileMenu")->title(), "&File");
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, EnabledSetWithoutProjectAndWithImageWindows) {
  RunProgram([](TMainForm& form) {
    // EnabledIds reads the set as it stands, so the set is brought up to date first.
    form.InvalidateCommands(true);
    EXPECT_EQ(EnabledIds(form), NoProjectSet());
    EXPECT_FALSE(form.Action("FileSaveCmd")->isEnabled());
    EXPECT_TRUE(form.Action("FileNewCmd")->isEnabled());
    EXPECT_TRUE(qobject_cast<QToolButton*>(form.Control("Standard_NewPrjToolButton"))->isEnabled());
    // An id outside the enabled set is refused: no window is there yet to offer 401.
    EXPECT_FALSE(form.ExecCommand(401));

    auto* first = new FakeImageWindow;
    first->AddToMdiArea();
    first->show();
    // Made active explicitly, because the child's ids and its pressed tool are expected from the
    // active window.
    form.MdiArea()->setActiveSubWindow(form.MdiArea()->subWindowList().front());
    form.InvalidateCommands(true);
    std::set<int> one = NoProjectSet();
    // 401 and 406 come from the child's own UpdateSets. The six from 1303 to 1308 come with the
    // first open window, while 1301 and 1302 need a second.
    one.insert({401, 406, 1303, 1304, 1305, 1306, 1307, 1308});
    EXPECT_EQ(EnabledIds(form), one);
    EXPECT_TRUE(form.IsCmdChecked(406));
    EXPECT_TRUE(qobject_cast<QToolButton*>(form.Control("View_PanToolButton"))->isChecked());
    EXPECT_TRUE(form.ExecCommand(401));
    // Exactly one entry: the refused call above came before this child existed.
    EXPECT_EQ(first->clicks, std::vector<std::uint16_t>{401});

    auto* second = new FakeImageWindow;
    second->AddToMdiArea();
    second->show();
    form.InvalidateCommands(true);
    EXPECT_TRUE(form.EnabledSet().Contains(1301));
    EXPECT_TRUE(form.EnabledSet().Contains(1302));

    // A refused close keeps the window; the next one closes at once.
    second->mayClose = false;
    EXPECT_FALSE(second->CloseNow());
    second->mayClose = true;
    EXPECT_TRUE(second->CloseNow());
    // Read through the pointer after the close, so the object must outlive CloseNow.
    EXPECT_TRUE(second->IsClosed());
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 1);
    // The dirty sets are rebuilt before the id is tested.
    EXPECT_FALSE(form.ExecCommand(1301));
    // Closes the window that is left, and 401 goes away with it.
    EXPECT_TRUE(form.ExecCommand(1308));
    EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(form.ExecCommand(401));
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, ProjectHooksAddTheirIds) {
  TMainFormHooks hooks;
  // With these two hooks the form itself enables 113, 114 and 115. Only 302 is added by the update
  // hook.
  hooks.projectOpen = [] { return true; };
  hooks.projectHidden = [] { return true; };
  hooks.projectUpdateSets = [](TFenzoCmdSet& enabled, TFenzoCmdSet&) { enabled.Include(302); };
  std::vector<std::uint16_t> offered;
  // Writes to a local of the test, which is sound because RunProgram returns only after the
  // program has ended.
  hooks.projectProcessOnClick = [&offered](std::uint16_t id) {
    offered.push_back(id);
    return id == 113;
  };
  RunProgram(
      [](TMainForm& form) {
        form.InvalidateCommands(true);
        for (std::uint16_t id : {113, 114, 115, 302})
          EXPECT_TRUE(form.EnabledSet().Contains(id)) << id;
        EXPECT_TRUE(form.ExecCommand(113));
      },
      hooks);
  // The hook was asked once, and for nothing but the command that was run.
  EXPECT_EQ(offered, std::vector<std::uint16_t>{113});
}

TEST_F(MainWindowTest, BindingsFollowTheirControlsAndOwners) {
  RunProgram([](TMainForm& form) {
    // A copy, so its size still tells the count before the changes below.
    const auto all = form.Bindings();
    std::set<int> ids;
    for (const auto& b : all) ids.insert(b.id);
    // Both controls of a shared id follow its state.
    EXPECT_EQ(form.FindBinding(form.Action("FileExportImgCmd"))->id, 305);
    EXPECT_EQ(form.FindBinding(form.Action("PrjSaveSelImgCopyCmd"))->id, 305);
    EXPECT_FALSE(form.Action("FileExportImgCmd")->isEnabled());
    // An action without a command has no binding, and the lookup answers null.
    EXPECT_EQ(form.FindBinding(form.Action("FileExportVectors3DCmd")), nullptr);

    // A dead control is dropped at the next refresh.
    auto* extra = new QAction(&form);
    // Registered without an owner and then deleted without being unregistered: the binding is left
    // for the refresh to find.
    form.RegisterCmdControl(extra, 101, nullptr);
    delete extra;
    form.InvalidateCommands(true);
    EXPECT_EQ(form.Bindings().size(), all.size());

    // Locked commands do not run.
    form.LockCommands();
    // 1310 is enabled even without a project, so the refusal can come only from the lock.
    EXPECT_FALSE(form.ExecCommand(1310));
    form.UnlockCommands();

    // Called without an owner, this drops the binding of FileNewCmd but leaves those of
    // FileQuitCmd and the language items.
    form.UnregisterCommands();
    ASSERT_NE(form.FindBinding(form.Action("FileQuitCmd")), nullptr);
    EXPECT_EQ(form.FindBinding(form.Action("FileNewCmd")), nullptr);
    EXPECT_NE(form.FindBinding(form.Menu("LanguageMenu")->actions().front()), nullptr);
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, OrthoButtonStandsForTheModeChosenLast) {
  RunProgram([](TMainForm& form) {
    form.InvalidateCommands(true);
    // No window takes the id: the main window rebinds its button.
    form.ProcessOnClick(825);
    auto* button = form.Control("Snap_OrthoToolButton");
    EXPECT_EQ(form.FindBinding(button)->id, 825);
    // The button takes over the caption of the mode as well as its id.
    EXPECT_EQ(button->toolTip(), form.Action("Snap_VOrthoToolButton")->text());
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, TheRasterToolBarIsOnScreenAtFirstStart) {
  RunProgram([](TMainForm& form) {
    // A 1600 x 1000 screen: the bars of the first layout find room.
    form.resize(1600, 1000);
    // Lets the layout react to the new size before visibility is read.
    QCoreApplication::processEvents();
    QToolBar* bar = form.ToolBar("Toolbar_ImgTools");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(form.toolBarArea(bar), Qt::TopToolBarArea);
    for (const char* name :
         {"ImgTools_PencilToolBtn", "ImgTools_EraserToolBtn", "ImgTools_PencilSizeXToolBtn",
          "ImgTools_RectSelectionToolBtn", "ImgTools_LazoSelectionToolBtn",
          "ImgTools_To1BPPToolBtn", "ImgTools_To4BPPToolBtn", "ImgTools_To8BPPToolBtn",
          "ImgTools_ToGrayScaleToolBtn", "ImgTools_BrigContrToolBtn"}) {
      ASSERT_NE(form.Control(name), nullptr) << name;
      EXPECT_TRUE(form.Control(name)->isVisible()) << name;
    }
    // The trace bars and the trace item of the bar list stay hidden.
    EXPECT_FALSE(form.ToolBar("ToolBar_Trace")->isVisible());
    EXPECT_FALSE(form.ToolBar("Toolbar_TraceBkColors")->isVisible());
    QMainWindow& window = form;
    // The caller owns the menu that createPopupMenu returns. The function is virtual, so a call
    // through QMainWindow still reaches the form's own version.
    std::unique_ptr<QMenu> menu(window.createPopupMenu());
    // Without this flag the test would pass if the item were missing from the menu altogether.
    bool traceItem = false;
    for (QAction* a : menu->actions())
      if (a->objectName() == "ToolBarListPopupMenu_TraceCmd") {
        traceItem = true;
        EXPECT_FALSE(a->isVisible());
      }
    EXPECT_TRUE(traceItem);
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, EachRasterToolShowsAPictureOfItsOwn) {
  RunProgram([](TMainForm& form) {
    form.resize(1600, 1000);
    QCoreApplication::processEvents();
    const char* const names[] = {"ImgTools_PencilToolBtn",        "ImgTools_EraserToolBtn",
                                 "ImgTools_RectSelectionToolBtn", "ImgTools_LazoSelectionToolBtn",
                                 "ImgTools_To1BPPToolBtn",        "ImgTools_To4BPPToolBtn",
                                 "ImgTools_To8BPPToolBtn",        "ImgTools_ToGrayScaleToolBtn",
                                 "ImgTools_BrigContrToolBtn"};
    std::vector<QImage> shown;
    for (const char* name : names) {
      auto* button = qobject_cast<QToolButton*>(form.Control(name));
      ASSERT_NE(button, nullptr) << name;
      // Qt draws disabled buttons greyed. With all of them enabled, two grabs differ by their
      // pictures and not by their state.
      button->setEnabled(true);
      shown.push_back(button->grab().toImage());
    }
    // One row of nine tiles, each placed at its index times the first button's width. It is saved
    // before the comparisons, so it can be looked at when one of them fails.
    QImage strip(int(shown.size()) * shown[0].width(), shown[0].height(), QImage::Format_RGB32);
    {
      // The inner block ends the painter before the image is saved.
      QPainter p(&strip);
      for (std::size_t i = 0; i < shown.size(); ++i)
        p.drawImage(int(i) * shown[0].width(), 0, shown[i]);
    }
    const auto folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(strip.save(QString::fromStdString((folder / "raster-tool-buttons.png").string())));
    // Compares each pair once: 36 comparisons for nine buttons.
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_TRUE(shown[i] != shown[j]) << names[i] << " looks like " << names[j];
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, NoToolButtonOnScreenIsAnEmptyFrame) {
  RunProgram([](TMainForm& form) {
    form.resize(1600, 1000);
    QCoreApplication::processEvents();
    // What a button without picture or caption would show.
    const QImage empty = ToolIcon("", QString()).pixmap(24, 24).toImage();
    int seen = 0;
    for (QToolButton* button : form.findChildren<QToolButton*>()) {
      // isVisibleTo leaves out buttons on hidden bars. Those without an object name could not be
      // identified in a failure message.
      if (button->objectName().isEmpty() || !button->isVisibleTo(&form)) continue;
      ++seen;
      EXPECT_TRUE(button->icon().pixmap(24, 24).toImage() != empty)
          << button->objectName().toStdString() << " shows an empty frame";
    }
    // Guards against a pass with few or no buttons examined.
    EXPECT_GT(seen, 50);
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, APencilSizeShowsItsImageOnTheSizeButtonWhichThenChoosesIt) {
  // QIcon has no comparison of its own, so icons are compared by what they draw at 24 x 24.
  auto pixels = [](const QIcon& icon) { return icon.pixmap(24, 24).toImage(); };
  RunProgram([&](TMainForm& form) {
    form.InvalidateCommands(true);
    auto* button = qobject_cast<QToolButton*>(form.Control("ImgTools_PencilSizeXToolBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(form.FindBinding(button)->id, kStartPencilSizeCmd);
    // Picture 4 belongs to the starting size. The cases below avoid it, so each must change the
    // button.
    EXPECT_EQ(pixels(button->icon()), pixels(PencilSizeIcon(4)));
    struct Case {
      std::uint16_t id;
      const char* item;
      int k, size;
    };
    // In each case k is the id less 2101, as in 2108 - 2101 = 7 for size 30.
    const Case cases[] = {{2108, "RasterPencilSz30Cmd", 7, 30},
                          {2101, "RasterPencilSz1Cmd", 0, 1},
                          {2111, "RasterPencilSz100Cmd", 10, 100}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      // No window takes the id: the main window shows and binds it.
      form.ProcessOnClick(c.id);
      EXPECT_EQ(RasterPencilSize(), c.size);
      EXPECT_EQ(form.FindBinding(button)->id, c.id);
      EXPECT_EQ(pixels(button->icon()), pixels(PencilSizeIcon(c.k)));
      // The item and the button share the image.
      EXPECT_EQ(pixels(form.Action(c.item)->icon()), pixels(PencilSizeIcon(c.k)));
      // Without this the checks above would also hold if all sizes shared one picture.
      EXPECT_NE(pixels(PencilSizeIcon(c.k)), pixels(PencilSizeIcon(4)));
    }
    // The size is kept outside the form and would carry over into later tests.
    SelectRasterPencilSize(kStartPencilSizeCmd);
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, AnExceptionInAHandlerIsShownAndCountsAsHandled) {
  reported.clear();
  SetGuardReportProc(&RecordReport);
  TMainFormHooks hooks;
  // Throws in the middle of the dispatch: ProcessOnClick must catch it and still answer true.
  hooks.dispatchAppCmd = [](std::uint16_t) -> bool { throw std::runtime_error("boom"); };
  RunProgram([](TMainForm& form) { EXPECT_TRUE(form.ProcessOnClick(1312)); }, hooks);
  // Reset before the ASSERT, which may leave the test early.
  SetGuardReportProc(nullptr);
  ASSERT_EQ(reported.size(), 1);
  // The report names the method in brackets, then after an empty line gives the exception's own
  // text.
  EXPECT_EQ(reported[0], "[TNewMainForm::ProcessOnClick()]\n\nException: boom");
}

TEST_F(MainWindowTest, QuittingWritesTheSettingsAndTheLayoutComesBack) {
  // The offscreen screen is 800 x 600: the placement must fit on it.
  RunProgram([](TMainForm& form) {
    form.setGeometry(20, 30, 700, 500);
    // The raster bar is visible on a first start, so finding it hidden in the second run proves
    // that the layout was read back.
    form.ToolBar("ToolBar_Snap")->hide();
    form.ToolBar("Toolbar_ImgTools")->hide();
  });
  ASSERT_TRUE(std::filesystem::exists(Config() / "toolbars.ini"));
  // The settings are complete only once RunProgram has returned, because quitting writes them.
  std::ifstream ini(Config() / "Zeffrom.ini");
  const std::string settings((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(settings.find("MainWindowX1=20"), std::string::npos) << settings;
  // The right edge is stored inclusively: 20 + 700 - 1 = 719.
  EXPECT_NE(settings.find("MainWindowX2=719"), std::string::npos) << settings;

  // The second run uses the same configuration folder, and RunProgram has cleared the flag, so the
  // last check speaks for this run.
  RunProgram([](TMainForm& form) {
    EXPECT_EQ(form.geometry(), QRect(20, 30, 700, 500));
    EXPECT_FALSE(form.ToolBar("ToolBar_Snap")->isVisible());
    EXPECT_FALSE(form.ToolBar("Toolbar_ImgTools")->isVisible());
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, WritesScreenshotsInBothLanguages) {
  const auto folder = std::filesystem::current_path() / "screenshots";
  std::filesystem::create_directories(folder);
  RunProgram([&folder](TMainForm& form) {
    form.resize(1200, 800);
    auto* child = new FakeImageWindow;
    child->setWindowTitle("facciata-nord.jpg");
    QMdiSubWindow* sub = child->AddToMdiArea();
    sub->resize(560, 380);
    sub->show();
    form.InvalidateCommands(true);
    const QImage italian = form.grab().toImage();
    EXPECT_TRUE(italian.save(QString::fromStdString((folder / "main-window-ita.png").string())));
    form.ExecCommand(1422);
    // Brings the controls up to date before the picture is taken.
    form.InvalidateCommands(true);
    const QImage english = form.grab().toImage();
    EXPECT_TRUE(english.save(QString::fromStdString((folder / "main-window-eng.png").string())));
    // The other language's captions must not force the window to grow.
    EXPECT_EQ(english.size(), QSize(1200, 800));
    auto* splash = CreateAboutBox(&form);
    EXPECT_EQ(splash->VerLabel()->text(), QString::fromStdU16String(AppGlobals->AppVersionText));
    EXPECT_TRUE(
        splash->grab().toImage().save(QString::fromStdString((folder / "splash.png").string())));
    // Deleting the box must also clear the global that points to it.
    delete splash;
    EXPECT_EQ(SplashForm, nullptr);
  });
  EXPECT_TRUE(ran);
}

// Buttons without a pictogram show the initials of their command's caption:
// a switch of language draws them again from the new caption.
TEST_F(MainWindowTest, LanguageSwitchRedrawsTheProjectPaneButtons) {
  const auto italian = CatalogueColumn("ITA");
  const auto english = CatalogueColumn("ENG");
  struct TCase {
    const char* button;
    std::uint32_t caption;
  };
  const TCase cases[] = {{"Project_DelPrjItemToolButton", 7303},
                         {"Project_OpenSelPrjItemToolButton", 7301}};
  RunProgram([&](TMainForm& form) {
    auto picture = [](const QIcon& icon) { return icon.pixmap(24, 24).toImage(); };
    // A picture the program changes as it runs stays: the pencil size.
    form.ProcessOnClick(2108);
    // English comes first because the program starts in Italian: both steps are then real changes.
    for (auto [command, texts] : {std::pair{1422, &english}, std::pair{1421, &italian}}) {
      ASSERT_TRUE(form.ExecCommand(std::uint16_t(command)));
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " after " + std::to_string(command));
        auto* button = qobject_cast<QToolButton*>(form.Control(c.button));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Plain(texts->at(c.caption)));
        // The expected icon is built from the button's name and its new caption, so one left over
        // from the other language differs where the initials do.
        EXPECT_EQ(picture(button->icon()), picture(ToolIcon(c.button, button->text())));
      }
    }
    auto* size = qobject_cast<QToolButton*>(form.Control("ImgTools_PencilSizeXToolBtn"));
    ASSERT_NE(size, nullptr);
    // Picture 7 is the one for 2108, chosen before the two switches: they must not have redrawn
    // it.
    EXPECT_EQ(picture(size->icon()), picture(PencilSizeIcon(7)));
    SelectRasterPencilSize(kStartPencilSizeCmd);
  });
  EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, AboutBoxSpeaksTheChosenLanguage) {
  struct TCase {
    std::uint16_t command;
    const char* language;
  };
  // The choice is saved, so the second run starts in English and 1421 is a real change as well.
  const TCase cases[] = {{1422, "ENG"}, {1421, "ITA"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.language);
    auto texts = CatalogueColumn(c.language);
    QString edition = texts.at(23604);
    // The catalogue holds one text per line and writes a break as a backslash and an n, while the
    // label holds a real line break.
    edition.replace("\\n", "\n");
    RunProgram([&](TMainForm& form) {
      ASSERT_TRUE(form.ExecCommand(c.command));
      // Freed at the end of the body, while the main form still exists.
      std::unique_ptr<TAboutBoxForm_TevraVZQ2> about(CreateAboutBox(&form));
      auto* legal = about->findChild<QLabel*>("Label1");
      auto* line = about->findChild<QLabel*>("EditionLabel");
      ASSERT_TRUE(legal && line);
      EXPECT_EQ(legal->text(), texts.at(23603));
      EXPECT_EQ(line->text(), edition);
    });
    EXPECT_TRUE(ran);
  }
}

TEST(FenzoCmdSetTest, SetOperations) {
  TFenzoCmdSet a;
  // Include tells whether the id was already there, so an id out of range and a new one both give
  // false. Only Any shows that 0 and 65001 were not added.
  EXPECT_FALSE(a.Include(0));
  EXPECT_FALSE(a.Include(65001));
  EXPECT_FALSE(a.Any());
  // 65000 is the highest id accepted.
  EXPECT_FALSE(a.Include(65000));
  EXPECT_TRUE(a.Contains(65000));
  EXPECT_FALSE(a.Include(7));
  EXPECT_TRUE(a.Include(7));
  // Exclude also answers whether the id was there before the call.
  EXPECT_TRUE(a.Exclude(7));
  EXPECT_FALSE(a.Exclude(7));
  TFenzoCmdSet b;
  b.Include(65000);
  // Union tells whether anything was added: 65000 is already in the set, while the 8 below is new.
  EXPECT_FALSE(a.Union(b));
  EXPECT_TRUE(a.ContainsAll(b));
  b.Include(8);
  EXPECT_TRUE(a.Union(b));
  EXPECT_TRUE(a.Contains(8));
  TFenzoCmdSet c = a;
  // Taking a set from its own copy leaves nothing, and the answer is false.
  EXPECT_FALSE(c.Difference(a));
  EXPECT_FALSE(c.Any());
  // The empty set is contained in any other, but not the other way round.
  EXPECT_TRUE(a.ContainsAll(c));
  EXPECT_FALSE(c.ContainsAll(a));
}

}  // namespace
}  // namespace velumo::testing
