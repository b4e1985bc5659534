/*
 * These tests drive the running main window through numbered commands and check what becomes of
 * the project, its files and the questions put to the user. A test fills the fixture's fields with
 * the answers the dialogs will give, then calls Run, whose body issues commands such as 101 for a
 * new project or 302 for adding pictures. Run makes a new project window each time, while the
 * recorded errors, notes, questions and counters carry over, so tests with several runs or steps
 * clear what they count. An ASSERT inside the body leaves only the body; the fixture then answers
 * No and closes the window. File contents are mostly checked after Run has returned.
 */
#include "velumo/project/project_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <iterator>

#include <QFileInfo>
#include "platform/rasfil/image_file_probe.h"
#include "project_form_fixture.h"
#include "support/current_folder.h"
#include "velumo/project/project_save.h"

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"

namespace velumo::testing {
namespace {

// The work file is on disk as soon as New has its name, before any Save, and the project still
// counts as unmodified.
TEST_F(ProjectFormTest, NewAsksForANameAndShowsAnEmptyProject) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    EXPECT_EQ(saveAsked, 1);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_TRUE(fs::exists(saveName.toStdString()));
    // SourceNodes gives -1 when the tree has no root item, so 0 shows that the project node is
    // there and has no pictures under it.
    EXPECT_EQ(SourceNodes(), 0);
    EXPECT_TRUE(form.Dock("ProjectDockableWnd")->isAncestorOf(project->Tree()));
    EXPECT_EQ(form.Dock("ProjectDockableWnd")->windowTitle(),
              GetMsg(msg::m4485) + " " + QFileInfo(saveName).fileName());
    EXPECT_FALSE(project->Modified());
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, CancellingTheNameLeavesNoProject) {
  // An empty name from the save dialog stands for Cancel. saveNames is empty here, so the fixture
  // falls back on this cleared saveName.
  saveName.clear();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    EXPECT_FALSE(project->ProjectOpen());
  });
}

TEST_F(ProjectFormTest, AddingThePhotographShowsItWithItsThumbnail) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    // The sample lies outside the project's folder, so the copy question comes up and gets the
    // fixture's default answer, kCancel. The picture joins the project even so.
    form.ExecCommand(302);
    EXPECT_TRUE(imageFilter.contains("*.jpg")) << imageFilter.toStdString();
    ASSERT_EQ(SourceNodes(), 1);
    EXPECT_TRUE(
        project->Tree()->topLevelItem(0)->child(0)->text(0).contains("facade-perspective.jpg"));
    ASSERT_GE(project->Thumbs()->count(), 1);
    EXPECT_FALSE(project->Thumbs()->item(0)->icon().isNull());
    EXPECT_TRUE(project->Modified());
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, ImagesOutsideTheFolderAreCopiedWhenTheUserAgrees) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    answer = TPrjAnswer::kYes;
    form.ExecCommand(302);
    EXPECT_EQ(questions.size(), 1);
    // The bytes are compared, so the picture has to be copied as a file; decoding and saving it
    // again would not be enough.
    EXPECT_EQ(ReadAll(work.Path() / "facade-perspective.jpg"), ReadAll(Sample()));
    ASSERT_EQ(SourceNodes(), 1);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, AWorldFileThatCannotBeReadStaysBehindWithANote) {
  TempFolder camera{"camera"};
  const fs::path photo = camera.Path() / "foto.jpg";
  fs::copy_file(Sample(), photo);
  // Both side files belong to foto.jpg by name. The .tfw holds the six numbers of a world file,
  // the .jgw holds none, so one has to travel with the picture and the other has to stay.
  WriteFile(camera.Path() / "foto.tfw", "0.01\n0\n0\n-0.01\n1000.5\n2000.5\n");
  WriteFile(camera.Path() / "foto.jgw", "not a world file");
  images = {QString::fromStdString(photo.string())};
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    answer = TPrjAnswer::kYes;
    form.ExecCommand(302);
    EXPECT_EQ(SourceNodes(), 1);
    EXPECT_TRUE(fs::exists(work.Path() / "foto.jpg"));
    EXPECT_TRUE(fs::exists(work.Path() / "foto.tfw"));
    EXPECT_FALSE(fs::exists(work.Path() / "foto.jgw"));
  });
  // An unreadable side file costs one note and no error, and the picture itself is still added.
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes.front().contains("foto.jgw")) << notes.front().toStdString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, ANameTooLongBringsTheDialogBack) {
  // The two names differ by one letter: 23 before the extension is refused and 22 is accepted,
  // which pins the limit from both sides.
  const QString tooLong =
      QString::fromStdString((work.Path() / "abcdefghijklmnopqrstuvw.vwk").string());  // 23
  // The fixture uses up saveNames before it turns to saveName, so the first question gets the long
  // name and the second the one that fits.
  saveNames = {tooLong};
  saveName = QString::fromStdString((work.Path() / "abcdefghijklmnopqrstuv.vwk").string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    EXPECT_EQ(saveAsked, 2);
    EXPECT_EQ(project->GetPrjFileName(), saveName);
  });
  EXPECT_EQ(errors.size(), 1);
  // The name is refused before anything is written under it.
  EXPECT_FALSE(fs::exists(tooLong.toStdString()));
}

// Yes copies the pictures lying outside the new folder, and the work file
// is written again with their new places.
TEST_F(ProjectFormTest, SaveAsIntoAnotherFolderOffersToTakeThePicturesAlong) {
  // The pictures were left outside the first folder, as the answer to adding was kCancel, so Save
  // As finds one to offer. Yes is set only after that step.
  TempFolder moved{"moved"};
  const QString target = QString::fromStdString((moved.Path() / "facciata.vwk").string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    questions.clear();  // the copy question of adding
    answer = TPrjAnswer::kYes;
    saveName = target;
    form.ExecCommand(114);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.front(), GetMsg(msg::m4551));
    // The copied picture's new place is already in the work file at this point; had it changed
    // only in memory, the project would have to count as modified.
    EXPECT_FALSE(project->Modified());
    // Saving again in the same folder asks nothing.
    form.ExecCommand(113);
    EXPECT_EQ(questions.size(), 1);
  });
  EXPECT_EQ(ReadAll(moved.Path() / "facade-perspective.jpg"), ReadAll(Sample()));
  // A separate project object reads the file back, so the check covers what was written and not
  // what the program still held in memory.
  auto reopened = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  uint32_t version = 0;
  ASSERT_EQ(reopened->LoadFromFile(target.toStdU16String().c_str(), &version), 0u);
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  ASSERT_EQ(reopened->GetSourceImage(0, &raw), 0u);
  auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  EXPECT_EQ(ImageFileName(src.get()), moved.Path() / "facade-perspective.jpg");
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The limit of 2000 source images is tried by three ways in: the add command, a list of files, and
// a computed picture. Each has to leave the count at 2000.
TEST_F(ProjectFormTest, AFullProjectRefusesMorePicturesBeforeTheDialog) {
  int dialogs = 0;
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetImageFileInfo(Sample().u16string().c_str(), &info), 0);
    // One probed record is added 2000 times. The library takes the repeats, so the project fills
    // up without 2000 files on disk.
    for (int i = 0; i < 2000; ++i) {
      uint32_t id = 0;
      ASSERT_EQ(project->Project()->AddSourceImage(&info, &id), 0u);
    }
    imageFilter.clear();
    form.ExecCommand(302);
    dialogs = imageFilter.isEmpty() ? 0 : 1;
    // Dropped files too.
    EXPECT_EQ(project->AddSourceImages({QString::fromStdString(Sample().string())}), 0);
    uint32_t count = 0;
    project->Project()->GetSourceImageCount(&count);
    EXPECT_EQ(count, 2000u);
    // And computed pictures joining as source images.
    std::u16string path = Sample().u16string();
    Fondix::StdRef<Imarex::IRasterImage> raster;
    ASSERT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    uint32_t id = 0;
    // A refusal shows in two ways: a result other than 0, and the id set to kNoImageId.
    EXPECT_NE(project->AddMosaicizedImgToPrj(u"_M", raster.get(), &id), 0u);
    EXPECT_EQ(id, kNoImageId);
  });
  // The refused computed picture must not leave a bitmap behind in the project's folder.
  for (const auto& e : fs::directory_iterator(work.Path())) EXPECT_NE(e.path().extension(), ".bmp");
  EXPECT_EQ(dialogs, 0);
  // Three attempts were refused, but only two of them brought a note.
  ASSERT_EQ(notes.size(), 2);
  EXPECT_TRUE(notes.front().contains("2000")) << notes.front().toStdString();
}

// Nothing joins the project; the message names the file and the reason.
TEST_F(ProjectFormTest, FilesThatCannotBeAddedAreRefusedWithAMessage) {
  // The file has a picture's extension but holds text, so the refusal has to come from reading it.
  // Within this test the local name hides the fixture's notes field.
  const fs::path notes = work.Path() / "appunti.jpg";
  WriteFile(notes, "only some notes");
  fs::path deep = work.Path();
  // Three folder names of 90 characters add 270 to the path, which passes 256 while each single
  // name stays short enough for the file system.
  for (int i = 0; i < 3; ++i) deep /= std::string(90, char('a' + i));  // past the record's 256
  fs::create_directories(deep);
  fs::copy_file(Sample(), deep / "foto.jpg");
  struct Case {
    fs::path file;
    MsgRef<> reason;
  };
  for (const Case& c : {Case{notes, msg::m4458}, Case{deep / "foto.jpg", msg::m4499}}) {
    images = {QString::fromStdString(c.file.string())};
    // The fixture's fields outlive a Run, so without this the second case would also count the
    // first one's error.
    errors.clear();
    QString reason;
    Run([&](TMainForm& form) {
      // The text is fetched while the program runs and kept in a variable outside the body,
      // because the comparison comes after Run has returned.
      reason = GetMsg(c.reason);
      form.ExecCommand(101);
      form.ExecCommand(302);
      EXPECT_EQ(SourceNodes(), 0);
      EXPECT_FALSE(project->Modified());
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QString::fromStdString(c.file.filename().string())));
    EXPECT_TRUE(errors.front().contains(reason)) << errors.front().toStdString();
  }
}

TEST_F(ProjectFormTest, AnImageAboveTheSizeLimitIsRefused) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    // The sample is 868 pixels wide.
    AppGlobals->MaxImageSize.Width = 800;
    AppGlobals->MaxImageSize.Height = 800;
    // The limit was lowered after the program had started and the project was made, so it has to
    // be read when the picture is added: 868 is above 800.
    form.ExecCommand(302);
    EXPECT_EQ(SourceNodes(), 0);
    EXPECT_FALSE(project->Modified());
  });
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains("facade-perspective.jpg"));
  // The message has to give the limit itself as well as the file's name.
  EXPECT_TRUE(errors.front().contains("800")) << errors.front().toStdString();
}

TEST_F(ProjectFormTest, SaveWritesTheWorkFileAndASecondSaveLeavesTheBackup) {
  const fs::path file = saveName.toStdString();
  // The ending is added to the whole name, giving facciata.vwk.bak, and does not replace .vwk.
  const fs::path backup = file.string() + ".bak";
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    const std::string empty = ReadAll(file);
    form.ExecCommand(302);
    form.ExecCommand(113);
    EXPECT_FALSE(project->Modified());
    const std::string withImage = ReadAll(file);
    EXPECT_NE(withImage, empty);
    // The backup holds the file as it was before this save.
    EXPECT_EQ(ReadAll(backup), empty);
    // Nothing has changed since the last save, yet Save writes again and moves the backup on: it
    // held the empty project and now holds the one with the picture.
    form.ExecCommand(113);
    EXPECT_EQ(ReadAll(backup), withImage);
  });
  // The one question came from New. Saving a project that already has its name does not ask again.
  EXPECT_EQ(saveAsked, 1);
}

// Cancel keeps the project open and No closes it unsaved. The questions add up over the steps, so
// a count that stays at 2 means that the last close asked nothing.
TEST_F(ProjectFormTest, CloseAsksOnlyWhenModified) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    questions.clear();  // the copy question
    answer = TPrjAnswer::kCancel;
    form.ExecCommand(115);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(project->ProjectOpen());
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(project->ProjectOpen());
    // Not saved: the file still holds the empty project.
    form.ExecCommand(101);
    form.ExecCommand(115);
    EXPECT_EQ(questions.size(), 2);
  });
}

TEST_F(ProjectFormTest, QuittingAsksAboutAModifiedProjectAndMayBeRefused) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    questions.clear();  // the copy question
    answer = TPrjAnswer::kCancel;
    // QWidget::close returns false when the window refuses to close, which is how a Cancel in the
    // project's question reaches the caller.
    EXPECT_FALSE(form.close());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(project->ProjectOpen());
    EXPECT_TRUE(form.isVisible());
  });
  // The fixture's own close answered No.
  EXPECT_EQ(questions.size(), 2);
}

TEST_F(ProjectFormTest, ClosingTheProjectPaneClosesTheProjectWithItsQuestion) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    QDockWidget* pane = form.Dock("ProjectDockableWnd");
    answer = TPrjAnswer::kCancel;
    // Closing the pane must not merely hide it: the close goes through the project's question, and
    // Cancel leaves both the pane and the project as they were.
    EXPECT_FALSE(pane->close());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(project->ProjectOpen());
    answer = TPrjAnswer::kNo;
    EXPECT_TRUE(pane->close());
    EXPECT_FALSE(project->ProjectOpen());
  });
}

TEST_F(ProjectFormTest, ClosedProjectReturnsFromTheRecentList) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    // Yes makes the close save first. The picture was added after the file was written, so without
    // that save the reopened project would have no source node.
    answer = TPrjAnswer::kYes;
    form.ExecCommand(115);
    ASSERT_FALSE(project->ProjectOpen());
    ASSERT_GE(AppGlobals->JobMRUList->Count(), 1u);
    EXPECT_EQ(AppGlobals->JobMRUList->Get(0), fs::path(saveName.toStdString()));
    // Command 103 opens entry 0 of the recent list, the project just closed.
    form.ExecCommand(103);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_EQ(project->FileName(), saveName);
    EXPECT_EQ(SourceNodes(), 1);
    // While open, the project is not in the recent list.
    EXPECT_EQ(AppGlobals->JobMRUList->Count(), 0u);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A full recent list keeps 10 entries: the closed project first, the
// oldest dropped; the menu shows them as the user sees them.
TEST_F(ProjectFormTest, ClosingWithAFullRecentListKeepsTen) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    answer = TPrjAnswer::kNo;
    // Each Add puts its entry in front, so counting down from 9 leaves old0 first and old9 last.
    // None of these files exists; the list keeps the names regardless.
    for (int i = 9; i >= 0; --i)
      AppGlobals->JobMRUList->Add(work.Path() / ("old" + std::to_string(i) + ".vwk"));
    ASSERT_EQ(AppGlobals->JobMRUList->Count(), 10u);
    form.ExecCommand(115);
    ASSERT_FALSE(project->ProjectOpen());
    ASSERT_EQ(AppGlobals->JobMRUList->Count(), 10u);
    EXPECT_EQ(AppGlobals->JobMRUList->Get(0), fs::path(saveName.toStdString()));
    // The closed project takes place 0 and moves old0 to old8 down by one, to places 1 to 9. old9
    // would be the eleventh entry and drops out.
    EXPECT_EQ(AppGlobals->JobMRUList->Get(9), work.Path() / "old8.vwk");
    QMenu* reopen = form.Menu("FileReopenMenu");
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(reopen->actions().size(), 10);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Captions count the shown items from 0; a blank entry gets no item and no
// number, and every item opens its own entry.
TEST_F(ProjectFormTest, RecentCaptionsCountFromZeroAndSkipBlankEntries) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
    ASSERT_FALSE(project->ProjectOpen());
    const fs::path other = work.Path() / "altro.vwk";
    AppGlobals->JobMRUList->Add(other);
    AppGlobals->JobMRUList->Add("   ");
    // The entries were added straight to the list, so the menu has to be rebuilt before its
    // captions are read.
    form.UpdateMRUFileListMenu();
    // The list: blank, altro.vwk, facciata.vwk.
    QMenu* reopen = form.Menu("FileReopenMenu");
    ASSERT_NE(reopen, nullptr);
    QStringList captions;
    for (QAction* a : reopen->actions()) captions << a->text();
    EXPECT_EQ(captions,
              (QStringList{"&0: " + QString::fromStdString(other.string()), "&1: " + saveName}));
    // The second item is entry 2: command 105 opens the saved project.
    ASSERT_EQ(reopen->actions().size(), 2);
    // QAction::trigger does nothing while an action is disabled, so the commands are invalidated
    // before the item is used.
    form.InvalidateCommands(true);
    // The caption says 1 but the entry is 2, because the blank one at the front still takes a
    // place in the list. An item that used its caption's number would open altro.vwk.
    reopen->actions()[1]->trigger();
    EXPECT_TRUE(project->ProjectOpen());
    EXPECT_EQ(project->FileName(), saveName);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The project's open dialog starts in the open project's folder, not the
// process's working folder; without a project, where a project was last
// chosen.
TEST_F(ProjectFormTest, TheOpenDialogStartsInTheOpenProjectsFolder) {
  // This makes the fixture use the program's own dialog functions, which go through TFileDialogs.
  // The handlers installed below answer there and record each request.
  fileDialogs = true;
  const fs::path chosen = work.Path() / "progetti", other = work.Path() / "altri";
  fs::create_directories(chosen);
  fs::create_directories(other);
  const QString made = QString::fromStdString((chosen / "facciata.vwk").string());
  // Save and open requests share this list: 0 is the name for New, 1 the open dialog without a
  // project, 2 the one with altro.vwk open.
  std::vector<TFileDialogRequest> asked;
  const auto previousSave = TFileDialogs::InstallSave([&](const TFileDialogRequest& r) {
    asked.push_back(r);
    return made;
  });
  const auto previousOpen = TFileDialogs::InstallOpen([&](const TFileDialogRequest& r) {
    asked.push_back(r);
    return QString();
  });
  const auto lastFolder = [&] { return asked.empty() ? QString() : asked.back().folder; };
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    ASSERT_TRUE(project->ProjectOpen());
    ASSERT_EQ(project->FileName(), made);
    form.ExecCommand(115);
    ASSERT_FALSE(project->ProjectOpen());
    form.ExecCommand(102);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, TFileKind::kProject);
    EXPECT_EQ(lastFolder(), QString::fromStdString(chosen.string()));
    // A project opened without the dialog: the dialog starts beside it.
    fs::copy_file(made.toStdString(), other / "altro.vwk");
    ASSERT_TRUE(project->DoCmd_Open(QString::fromStdString((other / "altro.vwk").string()), -1));
    // Were the working folder the same as the project's, the check on the dialog's folder could
    // not tell the two apart.
    ASSERT_NE(QDir::currentPath(), QString::fromStdString(other.string()));
    form.ExecCommand(102);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(lastFolder(), QString::fromStdString(other.string()));
    // Cancelled: the project stays open.
    EXPECT_TRUE(project->ProjectOpen());
  });
  // The installed handlers refer to locals of this test, so the earlier ones go back before those
  // locals end.
  TFileDialogs::InstallSave(previousSave);
  TFileDialogs::InstallOpen(previousOpen);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Adding photographs starts in the open project's folder, then where the
// last photographs were chosen, never in the process's working folder.
TEST_F(ProjectFormTest, AddingPhotographsStartsInTheProjectsFolderThenTheLastChosen) {
  fileDialogs = true;
  const fs::path folder = work.Path() / "rilievo", photos = work.Path() / "foto";
  fs::create_directories(folder);
  fs::create_directories(photos);
  const QString made = QString::fromStdString((folder / "facciata.vwk").string());
  const QString photo = QString::fromStdString((photos / "prospetto.jpg").string());
  // Adding a picture reads the file, so a real image has to lie at the chosen place.
  QImage(40, 30, QImage::Format_RGB888).save(photo);
  const auto previousSave =
      TFileDialogs::InstallSave([&](const TFileDialogRequest&) { return made; });
  std::vector<TFileDialogRequest> asked;
  const auto previousOpen = TFileDialogs::InstallOpen([&](const TFileDialogRequest& r) {
    asked.push_back(r);
    // The request is stored before the size is looked at, so size 1 means the first call. It gets
    // the photograph, and later calls get an empty name, which cancels.
    return asked.size() == 1 ? photo : QString();
  });
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    ASSERT_TRUE(project->ProjectOpen());
    ASSERT_NE(QDir::currentPath(), QString::fromStdString(folder.string()));
    answer = TPrjAnswer::kNo;  // keep the photograph where it is
    form.ExecCommand(302);
    ASSERT_EQ(SourceNodes(), 1);
    form.ExecCommand(302);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, TFileKind::kImages);
    EXPECT_EQ(asked[0].folder, QString::fromStdString(folder.string()));
    // With the project still open, the folder of the last chosen photograph now goes before the
    // project's own.
    EXPECT_EQ(asked[1].folder, QString::fromStdString(photos.string()));
  });
  TFileDialogs::InstallSave(previousSave);
  TFileDialogs::InstallOpen(previousOpen);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The note names the direction; the project opens in every case.
TEST_F(ProjectFormTest, OpeningAnotherDataVersionShowsANote) {
  struct Case {
    uint32_t version;
    int notes;
  };
  // The three files have different names because the version is part of them, in decimal: 0x20000
  // gives v131072.vwk.
  for (const Case c : {Case{kProjectDataVersion, 0}, Case{0x20000, 1}, Case{0x40000, 1}}) {
    const fs::path file = work.Path() / QStringLiteral("v%1.vwk").arg(c.version).toStdString();
    {
      // SaveToFile takes the data version to write, so files of other versions can be made here
      // without samples. The inner scope ends this project object before the program opens the
      // file.
      auto p = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
      ASSERT_EQ(p->SaveToFile(file.u16string().c_str(), c.version, kProjectSaveFlags), 0u);
    }
    openName = QString::fromStdString(file.string());
    infos.clear();
    Run([&](TMainForm& form) {
      form.ExecCommand(102);
      EXPECT_TRUE(project->ProjectOpen()) << c.version;
    });
    EXPECT_EQ(infos.size(), c.notes) << c.version;
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  }
}

// A project of a newer format is not written back in ours by a plain Save:
// Save asks for a name, and once saved under it Save writes there again.
TEST_F(ProjectFormTest, ANewerProjectIsSavedOnlyThroughSaveAs) {
  const fs::path newer = work.Path() / "newer.vwk";
  {
    auto p = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(nullptr));
    ASSERT_EQ(p->SaveToFile(newer.u16string().c_str(), 0x40000, kProjectSaveFlags), 0u);
  }
  const auto bytes = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string original = bytes(newer);
  openName = QString::fromStdString(newer.string());
  const fs::path copy = work.Path() / "copia.vwk";
  Run([&](TMainForm& form) {
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    // Cancelled: nothing written.
    saveNames = {QString()};
    form.ExecCommand(113);
    EXPECT_EQ(saveAsked, 1);
    EXPECT_EQ(bytes(newer), original);
    saveNames = {QString::fromStdString(copy.string())};
    form.ExecCommand(113);
    EXPECT_EQ(saveAsked, 2);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(project->FileName(), QString::fromStdString(copy.string()));
    // The project now has the copy's name and can be saved in place, so the count of questions
    // stays at 2.
    form.ExecCommand(113);
    EXPECT_EQ(saveAsked, 2);
  });
  EXPECT_EQ(bytes(newer), original);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, TheProjectNamedOnTheCommandLineOpensAndIsNotOpenedTwice) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    // Without this save the picture would be lost, since the fixture answers No when it closes the
    // window, and the second run would find no source node.
    form.ExecCommand(113);
  });
  // The open dialog will name the very project that the command line has already opened.
  openName = saveName;
  questions.clear();  // the copy question
  Run(
      [&](TMainForm& form) {
        ASSERT_TRUE(project->ProjectOpen());
        EXPECT_EQ(project->FileName(), saveName);
        EXPECT_EQ(SourceNodes(), 1);
        EXPECT_TRUE(form.Dock("ProjectDockableWnd")->isVisible());
        // Opening the open project again changes nothing.
        form.ExecCommand(102);
        EXPECT_EQ(SourceNodes(), 1);
      },
      saveName.toStdString());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Opening the project, naming it again and quitting asked nothing, so none of these steps marked
  // it as modified.
  EXPECT_TRUE(questions.isEmpty());
}

// Each road by which a project gets its name, given the bare name with the
// current folder at the project's: the project keeps the full name, and its
// folder stays the dialogs' after the current folder moves.
TEST_F(ProjectFormTest, ABareNameBecomesTheFullNameOnEveryRoad) {
  const fs::path folder = work.Path() / "rilievo";
  fs::create_directories(folder);
  const TempFolder elsewhere("elsewhere");
  const QString full = QString::fromStdString((folder / "facciata.vwk").string());
  const QString bare = QStringLiteral("facciata.vwk");
  // Each row gives the bare name by a different road. The last one has no function, and Run gets
  // the bare name as the program's argument instead.
  const struct {
    const char* road;
    std::function<void(TMainForm&)> open;  // null: the command line
  } rows[] = {
      {"save dialog",
       [&](TMainForm& form) {
         // The preparing run has already made this file. It is removed so that New has to create
         // it again from the bare name.
         fs::remove(folder / "facciata.vwk");
         saveName = bare;
         form.ExecCommand(101);
       }},
      {"open dialog",
       [&](TMainForm& form) {
         openName = bare;
         form.ExecCommand(102);
       }},
      {"recent list",
       [&](TMainForm& form) {
         AppGlobals->JobMRUList->Add(fs::path(bare.toStdString()));
         form.UpdateMRUFileListMenu();
         form.InvalidateCommands(true);
         form.ExecCommand(103);
       }},
      {"drop", [&](TMainForm&) { EXPECT_TRUE(project->DropFiles({bare})); }},
      {"command line", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.road);
    saveName = full;
    openName.clear();
    // A first run with the full name makes the project file, so the roads that open a file have
    // one to find whatever the current folder is.
    Run([&](TMainForm& form) { form.ExecCommand(101); });
    ASSERT_TRUE(fs::exists(folder / "facciata.vwk"));
    const CurrentFolder inProjectFolder(folder);
    Run(
        [&](TMainForm& form) {
          if (row.open) row.open(form);
          ASSERT_TRUE(project->ProjectOpen());
          // From here a name kept as facciata.vwk would point into the other folder, so the checks
          // below pass only if the full name was formed earlier.
          QDir::setCurrent(QString::fromStdString(elsewhere.Path().string()));
          EXPECT_EQ(project->FileName().toStdString(), full.toStdString());
          EXPECT_EQ(ProjectFileName(project->GetProject()), folder / "facciata.vwk");
          EXPECT_EQ(TFileDialogs::StartFolder(TFileKind::kImages).toStdString(), folder.string());
        },
        row.open ? std::string() : bare.toStdString());
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectFormTest, DamagedFileIsRefusedWithAMessageAndLeftAsItWas) {
  const fs::path damaged = work.Path() / "rovinato.vwk";
  const std::string bytes = "not a project at all\x01\x02\x03";
  WriteFile(damaged, bytes);
  openName = QString::fromStdString(damaged.string());
  Run([&](TMainForm& form) {
    form.ExecCommand(102);
    EXPECT_FALSE(project->ProjectOpen());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains("rovinato.vwk")) << errors.front().toStdString();
    // The program stays usable.
    form.ExecCommand(101);
    EXPECT_TRUE(project->ProjectOpen());
  });
  // A refused open must not write: the bytes are the same and no backup appears beside the file.
  EXPECT_EQ(ReadAll(damaged), bytes);
  EXPECT_FALSE(fs::exists(damaged.string() + ".bak"));
}

TEST_F(ProjectFormTest, WritesScreenshotWithTheProjectTree) {
  // The pictures go under the working folder and not into a temporary one, so they remain after
  // the test. They are compared with nothing; the test asks only that saving them succeeds.
  const auto folder = fs::current_path() / "screenshots";
  fs::create_directories(folder);
  Run([&](TMainForm& form) {
    form.resize(1200, 800);
    form.ExecCommand(101);
    form.ExecCommand(302);
    form.InvalidateCommands(true);
    EXPECT_TRUE(form.grab().toImage().save(
        QString::fromStdString((folder / "main-window-project.png").string())));
    auto* pages = form.findChild<QTabWidget*>("PrjPageControl");
    ASSERT_NE(pages, nullptr);
    // Page 1 holds the thumbnails, so the second picture shows those in place of the tree.
    pages->setCurrentIndex(1);
    EXPECT_TRUE(form.grab().toImage().save(
        QString::fromStdString((folder / "main-window-project-thumbnails.png").string())));
  });
}

}  // namespace
}  // namespace velumo::testing
