// Removing, saving and exporting project images, files dropped onto the
// main window and the language switch, through the real program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include "platform/imarex/raster_image_imp.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/image_file_probe.h"
#include "project_form_fixture.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/language_event.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/image_save_dialog.h"
#include "velumo/project/img_info_dialog.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scrambled_image.h"
#include "velumo/project/scrambled_marker.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/rectification/camera_calibration.h"
#include "velumolib/rectification/photo_focal.h"

namespace velumo::testing {
namespace {

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using CmpRef = Fondix::StdRef<VelumoLib::IVelumoCmpImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// Drives the project pane of the real main window with numbered commands and checks the result in
// the tree, the thumbnails, the files on disk and the project's own records. SetUp replaces the
// program's message box and image save dialog with handlers that record what they were asked and
// answer from the fixture's fields, so a test sets boxAnswer or chosen first and runs the command
// afterwards. Most image tests begin with NewWithComputed, which leaves srcId, cmpId and
// computedFile for Select, FileOf and the checks that follow. The handlers capture the fixture, so
// TearDown puts the earlier ones back before the fixture goes.
class ProjectImageOpsTest : public ProjectFormTest {
 protected:
  void SetUp() override {
    // The base comes first because it provides the work folder and the lists this fixture fills
    // below.
    ProjectFormTest::SetUp();
    // The photograph lives in the work folder, as in a surveyor's project.
    photo = work.Path() / "facade.jpg";
    // A copy, not the sample itself, since tests here truncate, delete and move the photograph.
    fs::copy_file(Sample(), photo);
    // Command 302 takes its pictures from this list, so a test that wants another photograph must
    // change both photo and images before running it.
    images = {QString::fromStdString(photo.string())};
    // Install hands back the handler it replaces; that one is kept for TearDown.
    previousBox = TMsgBox::Install([this](const QString& text, TMsgIcon icon, TMsgButtons) {
      boxes << text;
      // A critical text lands in both lists, so boxes counts questions and failures together while
      // criticals holds the failures alone.
      if (icon == TMsgIcon::kCritical) criticals << text;
      // Read at the time of the call, so a test can refuse a command and then accept the same one
      // by changing the field in between.
      return boxAnswer;
    });
    // Stands in for the save dialog: the four arguments are kept for checks on what the program
    // proposed, and the path in chosen is returned as the user's choice.
    previousAsk = TImageSaveDialog::Install([this](const QString& title, const QString& filter,
                                                   const QString& defExt, const QString& name) {
      askedTitle = title;
      askedFilter = filter;
      askedDefExt = defExt;
      askedName = name;
      return chosen;
    });
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the base last, because the base's own teardown
    // should no longer reach lambdas that use this object.
    TMsgBox::Install(previousBox);
    TImageSaveDialog::Install(previousAsk);
    ProjectFormTest::TearDown();
  }

  // A new project with the photograph and one rectified image of it,
  // whose bitmap the program writes beside the project file.
  void NewWithComputed(TMainForm& form) {
    // 101 starts a project, 302 adds the pictures and 113 saves. The save comes before the
    // rectified image is added, so the project file on disk does not yet hold that image.
    form.ExecCommand(101);
    form.ExecCommand(302);
    form.ExecCommand(113);
    // The ASSERT macros return from the function they stand in, so this helper has to stay void.
    ASSERT_EQ(SourceNodes(), 1);
    std::u16string path = photo.u16string();
    RasterRef raster;
    // The photograph's own pixels serve as the rectified bitmap. That is why the computed image
    // has the photograph's size, 868 by 600, in the tests below.
    ASSERT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    uint32_t cmp = 0;
    ASSERT_EQ(project->AddRectifiedImgToPrj(Source(0).get(), raster.get(), &cmp), 0u);
    cmpId = cmp;
    // The id is read from the tree node's key, as the project assigns it; it is not the node's
    // index.
    srcId = ItemKey(SourceNode(0)).src;
    // Looked up while the image is still in the project: after a removal FileOf could no longer
    // find the name.
    computedFile = FileOf({srcId, cmpId});
    ASSERT_TRUE(fs::exists(computedFile));
  }
  // The rectified image NewWithComputed added.
  CmpRef Computed() const {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    // A failed lookup of the source or of the computed image gives an empty reference, which
    // callers test before using it.
    if (project->Project()->GetSourceImageByID(srcId, &raw) != 0) return {};
    auto src = SrcRef::Adopt(raw);
    VelumoLib::IVelumoCmpImage* cmp = nullptr;
    if (src->GetComputedImageByID(cmpId, &cmp) != 0) return {};
    return CmpRef::Adopt(cmp);
  }
  // The tree has one top item for the project, with the source images as its children. It must
  // exist when this is called, so a project has to be open.
  QTreeWidgetItem* SourceNode(int i) const { return project->Tree()->topLevelItem(0)->child(i); }
  // The photograph's frame, as its file gives it.
  VelumoLib::TPhotoFrame PhotoFrame() const {
    RXL_IMGINFO file{};
    // The structure carries its own size, which is filled in before the call here and wherever
    // else such a record is read.
    file.Size = sizeof file;
    EXPECT_EQ(Rasfil::GetImageFileInfo(photo.u16string().c_str(), &file), 0);
    return VelumoLib::PhotoFrameOf(file.Width, file.Height, file.ResolutionX, file.ResolutionY);
  }
  // Goes by position in the project, while Computed and FileOf go by id. The lookup's result is
  // not tested, so the index must be that of an existing image.
  SrcRef Source(uint32_t index) const {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    project->Project()->GetSourceImage(index, &raw);
    return SrcRef::Adopt(raw);
  }
  // Gives the file name the project has recorded, which need not exist on disk. A key whose cmp is
  // kNoImageId means the source image itself, another key means a computed image of that source.
  // An unknown id gives an empty path.
  fs::path FileOf(TPrjItemKey key) const {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    if (project->Project()->GetSourceImageByID(key.src, &raw) != 0) return {};
    auto src = SrcRef::Adopt(raw);
    char16_t name[VelumoLib::kFileNameChars] = {};
    uint32_t length = 0;
    if (key.cmp == kNoImageId) {
      src->GetFileName(name, &length);
    } else {
      VelumoLib::IVelumoCmpImage* c = nullptr;
      if (src->GetComputedImageByID(key.cmp, &c) != 0) return {};
      CmpRef::Adopt(c)->GetFileName(name, &length);
    }
    // The name is taken by the length the getter reports, not by looking for a terminator.
    return std::u16string(name, length);
  }
  // Selecting in the tree is not enough: the commands are brought up to date afterwards, so that
  // ExecCommand judges them by the new selection.
  void Select(TMainForm& form, TPrjItemKey key) {
    project->Tree()->setCurrentItem(FindTreeNodeByData(project->Tree(), key));
    form.InvalidateCommands(false);
  }
  static RXL_IMGINFO InfoOf(const fs::path& file) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the latter. The
    // file's name goes into the failure text because many tests share this helper.
    EXPECT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info), 0) << file;
    return info;
  }
  // Reads in binary mode so that comparisons are exact. A file that cannot be opened gives an
  // empty string, so tests check existence separately where it matters.
  static std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The photograph in use. Some tests point it elsewhere, and NewWithComputed and PhotoFrame
  // follow it.
  fs::path photo;
  fs::path computedFile;
  // Set by NewWithComputed, or by a test from the tree after it opens a project. Ids are read
  // again after each open.
  uint32_t srcId = 0, cmpId = 0;
  QStringList boxes, criticals;
  TMsgAnswer boxAnswer = TMsgAnswer::kOk;
  QString chosen, askedTitle, askedFilter, askedDefExt, askedName;
  TMsgBox::THandler previousBox;
  TImageSaveDialog::THandler previousAsk;
};

// Runs the same command twice, first refused and then confirmed. The project's bitmaps go with the
// source, but the user's photograph must survive with its bytes unchanged.
TEST_F(ProjectImageOpsTest, RemovingASourceImageDeletesItsComputedFilesAndKeepsThePhotograph) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    // One thumbnail for the photograph and one for its rectified image.
    EXPECT_EQ(project->Thumbs()->count(), 2);
    Select(form, {srcId, kNoImageId});
    // A refusal changes nothing.
    boxAnswer = TMsgAnswer::kCancel;
    // The command counts as carried out even when the user refuses the question; false is kept for
    // a command that is not available.
    EXPECT_TRUE(form.ExecCommand(303));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m4487)));
    EXPECT_EQ(SourceNodes(), 1);
    EXPECT_TRUE(fs::exists(computedFile));

    boxAnswer = TMsgAnswer::kOk;
    EXPECT_TRUE(form.ExecCommand(303));
    EXPECT_EQ(SourceNodes(), 0);
    // Removing the source takes the computed image's thumbnail along, so the count falls from 2 to
    // 0, not to 1.
    EXPECT_EQ(project->Thumbs()->count(), 0);
    EXPECT_FALSE(fs::exists(computedFile));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_EQ(Bytes(photo), Bytes(Sample()));
    EXPECT_TRUE(project->Modified());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  });
}

// The number in brackets after a source's name is the count of its computed images. It has to drop
// from [1] to [0] in the thumbnail without the source being added again.
TEST_F(ProjectImageOpsTest, RemovingAComputedImageKeepsItsSourceAndTheCountsFollow) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    // The thumbnail of the source shows the computed image's count, as the tree does.
    QListWidgetItem* first = project->Thumbs()->item(0);
    EXPECT_EQ(first->text(), SourceNode(0)->text(0));
    EXPECT_TRUE(first->text().endsWith("[1]")) << first->text().toStdString();
    // A key with both ids picks the computed image, so the same command 303 now asks a different
    // question and spares the source.
    Select(form, {srcId, cmpId});
    EXPECT_TRUE(form.ExecCommand(303));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m4489)));
    EXPECT_EQ(SourceNodes(), 1);
    EXPECT_EQ(SourceNode(0)->childCount(), 0);
    EXPECT_EQ(project->Thumbs()->count(), 1);
    EXPECT_TRUE(project->Thumbs()->item(0)->text().endsWith("[0]"));
    EXPECT_FALSE(fs::exists(computedFile));
    EXPECT_TRUE(fs::exists(photo));
  });
}

TEST_F(ProjectImageOpsTest, TheImageCommandsNeedAnImageSelected) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    // The top item stands for the project and not for an image, so it is a selection the image
    // commands cannot use.
    project->Tree()->setCurrentItem(project->Tree()->topLevelItem(0));
    form.InvalidateCommands(false);
    for (std::uint16_t id : {303, 304, 305, 416}) EXPECT_FALSE(form.ExecCommand(id)) << id;
    // The commands must be turned down before they ask anything: neither a message nor the save
    // dialog may have appeared.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(askedTitle.isEmpty());
  });
}

// Command 304 converts the picture and moves the project's record to the new file, unlike 305,
// which writes a copy and leaves the record alone.
TEST_F(ProjectImageOpsTest, SavingAsPngMakesTheProjectUseTheNewFile) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    Select(form, {srcId, kNoImageId});
    const fs::path target = work.Path() / "facade-copy.png";
    chosen = QString::fromStdString(target.string());
    EXPECT_TRUE(form.ExecCommand(304));
    EXPECT_EQ(askedTitle, GetMsg(msg::m4513));
    // The proposed name comes without its extension, which is passed to the dialog separately as
    // the default one.
    EXPECT_EQ(askedName, "facade");
    // No marker file is written in this test, so the container format must not be offered.
    EXPECT_FALSE(askedFilter.contains("*.tqi"));
    EXPECT_FALSE(askedDefExt.isEmpty());
    EXPECT_EQ(askedDefExt, askedDefExt.toLower());
    const RXL_IMGINFO info = InfoOf(target);
    // The size is read back from the written file, to show that a whole picture was converted and
    // not just a file created.
    EXPECT_EQ(info.Width, 868u);
    EXPECT_EQ(info.Height, 600u);
    EXPECT_EQ(fs::path(FileOf({srcId, kNoImageId})).filename(), "facade-copy.png");
    EXPECT_TRUE(SourceNode(0)->text(0).contains("facade-copy.png"));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(criticals.isEmpty()) << criticals.join('\n').toStdString();
  });
}

// A folder below `base` whose path is `length` characters long.
fs::path FolderOfLength(const fs::path& base, size_t length) {
  // Each step adds a separator and a folder name of at most 100 characters, well within what a
  // single name may have. From a base of 40 to a length of 280 the path grows 40, 141, 242, 280,
  // the last name being 37 characters long.
  fs::path p = base;
  // The condition leaves at least one character for the name, so the unsigned subtraction cannot
  // wrap. A base that is already long enough, or one character short, is returned as it is.
  while (p.u16string().size() + 1 < length)
    p /= std::u16string(std::min<size_t>(100, length - p.u16string().size() - 1), u'c');
  fs::create_directories(p);
  return p;
}

// The project's record holds 255 characters: a longer name is refused
// before anything is written, and the image keeps the file it had.
TEST_F(ProjectImageOpsTest, SavingAsANameTheProjectCannotRecordWritesNothing) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    Select(form, {srcId, kNoImageId});
    // Saved again because adding the rectified image came after the last save; otherwise the check
    // of Modified at the end would say nothing about the refused command.
    form.ExecCommand(113);
    const fs::path folder = FolderOfLength(work.Path(), 280);
    const fs::path target = folder / "facade-copy.png";
    // 280 for the folder, 1 for the separator and 15 for the name. The folders exist and the
    // system takes such a path, so a refusal can only come from the program's limit of 255.
    ASSERT_EQ(target.u16string().size(), 296u);
    chosen = QString::fromStdString(target.string());
    EXPECT_TRUE(form.ExecCommand(304));
    ASSERT_EQ(criticals.size(), 1);
    EXPECT_EQ(criticals[0],
              FormatMsg(msg::m6188, Text(target.u16string())) + '\n' + GetMsg(msg::m6189));
    EXPECT_FALSE(fs::exists(target));
    // The record must still name the old file, as a refused save may not be half carried out.
    EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
    EXPECT_FALSE(project->Modified());
  });
}

// The project saved in a folder whose path leaves no room for an image's
// name: that image is not copied and keeps its file; the next open finds it.
TEST_F(ProjectImageOpsTest, AnImageMovedWithTheProjectKeepsItsFileWhenItsNewNameDoesNotFit) {
  // 245 leaves room for the project but not for the picture: with "/p.vwk" the path has 251
  // characters, with "/facade.jpg" 256, one more than the record holds.
  const fs::path folder = FolderOfLength(work.Path(), 245);
  const QString moved = QString::fromStdU16String((folder / "p.vwk").u16string());
  fs::path copy;
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    copy = folder / photo.filename();
    ASSERT_GT(copy.u16string().size(), 255u);
    saveName = moved;
    answer = TPrjAnswer::kYes;  // take the pictures along
    // Emptied so that the messages checked below belong to the save under the new name.
    errors.clear();
    // The save itself succeeds: a picture that cannot be taken along is reported, but does not
    // stop the project from moving.
    EXPECT_TRUE(form.ExecCommand(114));
    EXPECT_EQ(project->FileName(), moved);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.back().contains(FormatMsg(msg::m6188, Text(copy.u16string()))))
        << errors.back().toStdString();
    EXPECT_TRUE(errors.back().endsWith(GetMsg(msg::m6190)));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
  });
  errors.clear();
  openName = moved;
  // A second run of the program, so the picture's file is found from what was saved and not from
  // what the first run still had in memory.
  Run([&](TMainForm& form) {
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    srcId = ItemKey(SourceNode(0)).src;
    EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
    // The count is compared with its value just before, so windows opened earlier do not matter.
    const int before = windowsMade;
    EXPECT_NE(project->OpenSrcImageForm(srcId), nullptr);
    EXPECT_EQ(windowsMade, before + 1);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Project and photograph moved together to a folder whose path leaves no
// room for the photograph's name: found there, it opens; the project keeps
// the name it recorded, so the next open finds it again.
TEST_F(ProjectImageOpsTest, AnImageFoundInTheProjectsNewFolderIsNotRecordedUnderACutName) {
  // With "/survey" the moved folder has 247 characters, so "p.vwk" fits at 253 while
  // "facade-photograph.jpg" needs 269.
  const fs::path deep = FolderOfLength(work.Path(), 240);
  const fs::path first = work.Path() / "survey";
  fs::create_directory(first);
  // The photograph is placed beside the project before the move, so that both travel in the same
  // folder.
  photo = first / "facade-photograph.jpg";
  fs::copy_file(Sample(), photo);
  images = {QString::fromStdString(photo.string())};
  saveName = QString::fromStdString((first / "p.vwk").string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    form.ExecCommand(113);
    ASSERT_EQ(SourceNodes(), 1);
  });
  // From here on the recorded path leads nowhere. The variable photo keeps this old path on
  // purpose, as the record is compared with it below.
  fs::rename(first, deep / "survey");
  const fs::path found = deep / "survey" / photo.filename();
  ASSERT_GT(found.u16string().size(), 255u);
  openName = QString::fromStdU16String((deep / "survey" / "p.vwk").u16string());
  // Twice, because the first pass saves the project at its end: the second shows that the saved
  // record still leads to the picture.
  for (int open = 0; open < 2; ++open) {
    Run([&](TMainForm& form) {
      form.ExecCommand(102);
      ASSERT_TRUE(project->ProjectOpen());
      srcId = ItemKey(SourceNode(0)).src;
      const int before = windowsMade;
      EXPECT_NE(project->OpenSrcImageForm(srcId), nullptr) << "open " << open;
      EXPECT_EQ(windowsMade, before + 1);
      // Opening the picture from its new place must not touch the record, which still gives the
      // path from before the move.
      EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
      // Saved, the record is still the one that leads back to the file.
      form.ExecCommand(113);
    });
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The computed bitmap's name keeps 22 characters of the photograph's: a
// character that does not fit whole is left out, never cut in two.
TEST_F(ProjectImageOpsTest, AComputedBitmapsNameKeepsWholeCharacters) {
  struct Case {
    std::u16string photo, prefix;
  };
  // Lengths are in UTF-16 units. After 21 letters the house needs two more, 23 in all, and is
  // dropped. An e with a combining accent also ends at 23 and goes as a whole, not just its
  // accent. After 20 letters the house ends exactly at 22 and stays.
  const Case cases[] = {
      {u"abcdefghijklmnopqrstu\U0001F3E0x.jpg", u"abcdefghijklmnopqrstu_R"},
      {u"abcdefghijklmnopqrstue\u0301x.jpg", u"abcdefghijklmnopqrstu_R"},
      {u"abcdefghijklmnopqrst\U0001F3E0x.jpg", u"abcdefghijklmnopqrst\U0001F3E0_R"}};
  // A name that cannot be made is a failure here, not a message box.
  SetGuardReportProc([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
  int n = 0;
  for (const Case& c : cases) {
    // A project file of its own for each case, p1 to p3, so that no case meets the project of the
    // one before.
    saveName =
        QString::fromStdString((work.Path() / QString("p%1.vwk").arg(++n).toStdString()).string());
    photo = work.Path() / c.photo;
    fs::copy_file(Sample(), photo);
    images = {QString::fromStdU16String(photo.u16string())};
    Run([&](TMainForm& form) {
      NewWithComputed(form);
      const std::u16string name = computedFile.filename().u16string();
      // rfind from position 0 tests for a prefix: it can match at the start or not at all.
      EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << computedFile;
      // Ten units follow the prefix in each case, so the name has 33 units where the character was
      // dropped and 34 where it was kept.
      EXPECT_EQ(name.size(), c.prefix.size() + 10) << computedFile;
      EXPECT_TRUE(QString::fromStdU16String(name).isValidUtf16());
      // A question mark would show that a character had been lost in a conversion and replaced.
      EXPECT_EQ(name.find(u'?'), std::u16string::npos) << computedFile;
    });
    fs::remove(photo);
  }
  // The handler is set through a free function and would outlast this test, so it is taken off
  // here.
  SetGuardReportProc(nullptr);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Exports a computed image as a container, reads it back directly and then adds it to the project,
// to cover both ways of loading it.
TEST_F(ProjectImageOpsTest, ExportingAsContainerLeavesTheProjectAndReadsBack) {
  Run([&](TMainForm& form) {
    // The marker in the user's data folder switches the container on.
    fs::create_directories(Folders().Data);
    // The stream is a temporary and closes at the end of the statement, so the marker is complete
    // on disk before the next line looks for it.
    std::ofstream(Folders().Data / fs::path(std::u16string(kScrambledMarkerName))) << "on";
    ASSERT_TRUE(ScrambledContainerEnabled());
    NewWithComputed(form);
    Select(form, {srcId, cmpId});
    // Noted before the export, which must leave the project's record on the original bitmap.
    const fs::path before = FileOf({srcId, cmpId});
    const fs::path target = work.Path() / "rectified.tqi";
    chosen = QString::fromStdString(target.string());
    EXPECT_TRUE(form.ExecCommand(305));
    EXPECT_TRUE(askedFilter.endsWith("|TQI|*.tqi"));
    Imarex::IRasterImage* raw = nullptr;
    // Read with the container's own reader first, so a failure here points at the file and not at
    // the project's loading.
    ASSERT_EQ(ReadScrambledImageFile(target.u16string().c_str(), ImgIOExpert, &raw), 0u);
    auto back = RasterRef::Adopt(raw);
    uint32_t w = 0, h = 0;
    back->GetSize(&w, &h);
    EXPECT_EQ(w, 868u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(FileOf({srcId, cmpId}), before);
    // The container joins a project like any picture, without a thumbnail.
    EXPECT_TRUE(project->AddSourceImage(QString::fromStdString(target.string())));
    EXPECT_EQ(SourceNodes(), 2);
    std::u16string path = target.u16string();
    RasterRef loaded;
    // The project's general loader must recognise the container too, not just accept its name in
    // the tree.
    EXPECT_EQ(project->LoadImageFromFile(path, &loaded), 0u);
    ASSERT_TRUE(loaded);
    loaded->GetSize(&w, &h);
    EXPECT_EQ(w, 868u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  });
}

// A copy under a name as long as the system allows, counted in bytes, in
// any script: written whole, and nothing else left beside it.
TEST_F(ProjectImageOpsTest, ACopyNamedAsLongAsTheSystemAllowsIsWritten) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    Select(form, {srcId, cmpId});
    // A folder of its own, empty at the start, so that counting its files at the end shows up
    // anything left behind.
    const fs::path folder = work.Path() / "copies";
    fs::create_directories(folder);
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";  // é, two bytes
    // Both names come to 255 bytes: 251 plus 4, and 250 plus 5. The second has just 130
    // characters, so a limit counted in characters would misjudge it. No suffix can be added to
    // either without passing the system's limit.
    const std::string names[] = {std::string(251, 'r') + ".jpg", accented + "r.png"};
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      ASSERT_EQ(name.size(), 255u);
      const fs::path target = folder / name;
      chosen = QString::fromStdString(target.string());
      EXPECT_TRUE(form.ExecCommand(305));
      EXPECT_TRUE(criticals.isEmpty()) << criticals.join('\n').toStdString();
      // Decoding the picture shows that it was written in full; a file that merely exists would
      // not.
      EXPECT_EQ(QImage(chosen).width(), 868);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, std::size(names));
    EXPECT_EQ(FileOf({srcId, cmpId}), computedFile);
  });
}

// The computed bitmap and every copy and export have the mode the umask
// gives new files; a file a copy or export replaces keeps its own.
TEST_F(ProjectImageOpsTest, BitmapsCopiesAndExportsHaveTheUmasksModeReplacedFilesTheirOwn) {
  // New files asked for with 0666 come out as 0640 under this mask. The mask belongs to the whole
  // process, so the old one is kept and put back at the end.
  const mode_t old = ::umask(027);
  Run([&](TMainForm& form) {
    fs::create_directories(Folders().Data);
    std::ofstream(Folders().Data / fs::path(std::u16string(kScrambledMarkerName))) << "on";
    NewWithComputed(form);
    const auto modeOf = [](const fs::path& p) {
      struct stat st {};
      EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
      // Drops the file type bits, leaving the permissions and the set-id and sticky bits for the
      // comparison.
      return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(computedFile), 0640u);
    Select(form, {srcId, cmpId});
    // By the image writer, as a container, and as a copy of the same format.
    for (const char* name : {"export.png", "export.tqi", "export.bmp"}) {
      SCOPED_TRACE(name);
      const fs::path target = work.Path() / name;
      chosen = QString::fromStdString(target.string());
      EXPECT_TRUE(form.ExecCommand(305));
      EXPECT_EQ(modeOf(target), 0640u) << std::oct << modeOf(target);
      // The mask would never give 0604 to a new file, since it takes away all rights of others.
      // Finding it after the second export proves that the old file's mode was carried over.
      ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
      EXPECT_TRUE(form.ExecCommand(305));
      EXPECT_EQ(modeOf(target), 0604u) << std::oct << modeOf(target);
    }
    EXPECT_TRUE(criticals.isEmpty()) << criticals.join('\n').toStdString();
  });
  ::umask(old);
}

// A JPEG saved as JPEG must not be encoded again, which would change its bytes. The target's
// capital extension checks that the format is recognised regardless of case.
TEST_F(ProjectImageOpsTest, TheSameFormatIsCopiedByteForByteAndTheOwnNameWritesNothing) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    Select(form, {srcId, kNoImageId});
    const fs::path target = work.Path() / "COPY.JPG";
    chosen = QString::fromStdString(target.string());
    EXPECT_TRUE(form.ExecCommand(305));
    EXPECT_EQ(Bytes(target), Bytes(photo));
    // Choosing the picture's own file in command 304 must be a harmless no-op; an unchanged time
    // of last writing shows that the file was not written over itself.
    const auto stamp = fs::last_write_time(photo);
    chosen = QString::fromStdString(photo.string());
    EXPECT_TRUE(form.ExecCommand(304));
    EXPECT_EQ(fs::last_write_time(photo), stamp);
    EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
  });
}

TEST_F(ProjectImageOpsTest, DamagedMissingAndUnwritableFilesSayWhyAndLoseNothing) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    // Compared at the end, to show that none of the failures below rewrote the project file.
    const std::string projectBytes = Bytes(saveName.toStdString());
    Select(form, {srcId, cmpId});

    // A folder that takes no files, whoever the user is.
    chosen = QStringLiteral("/proc/velumo-export.png");
    EXPECT_TRUE(form.ExecCommand(304));
    ASSERT_EQ(criticals.size(), 1);
    EXPECT_TRUE(criticals[0].contains(GetMsg(msg::m4491)));
    EXPECT_EQ(FileOf({srcId, cmpId}), computedFile);

    // A damaged picture: the load fails with its own message.
    Select(form, {srcId, kNoImageId});
    const std::string good = Bytes(photo);
    // The first 300 bytes keep the start of the file but lose the picture. The temporary stream
    // closes with the statement, so the command below finds the shortened file.
    std::ofstream(photo, std::ios::binary | std::ios::trunc) << good.substr(0, 300);
    // A PNG target forces the program to decode the JPEG, which is where the damage comes to
    // light.
    chosen = QString::fromStdString((work.Path() / "damaged.png").string());
    EXPECT_TRUE(form.ExecCommand(304));
    // Failures to read arrive in errors, while the failure to write above came as a critical
    // message box, so the two are counted separately.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(GetMsg(msg::m4484)));
    EXPECT_FALSE(fs::exists(work.Path() / "damaged.png"));

    // A missing picture, in either format road.
    fs::remove(photo);
    // chosen still names the PNG, so this goes through decoding. The JPG target after it takes the
    // straight copy, and both must give the message for a missing file.
    EXPECT_TRUE(form.ExecCommand(304));
    chosen = QString::fromStdString((work.Path() / "missing.jpg").string());
    EXPECT_TRUE(form.ExecCommand(304));
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[1].contains(GetMsg(msg::m4482)));
    EXPECT_TRUE(errors[2].contains(GetMsg(msg::m4482)));
    EXPECT_EQ(FileOf({srcId, kNoImageId}), photo);
    EXPECT_EQ(Bytes(saveName.toStdString()), projectBytes);
    EXPECT_EQ(SourceNodes(), 1);
  });
}

TEST_F(ProjectImageOpsTest, DroppedPicturesJoinTheProjectAndOtherFilesAreRefused) {
  Run([&](TMainForm& form) {
    // Nothing open: pictures are not taken.
    const QString a = QString::fromStdString(photo.string());
    const fs::path second = work.Path() / "second.jpg";
    fs::copy_file(Sample(), second);
    const QString b = QString::fromStdString(second.string());
    // A refused drop must not start a project of its own either.
    EXPECT_FALSE(project->DropFiles({a, b}));
    EXPECT_FALSE(project->ProjectOpen());

    form.ExecCommand(101);
    ASSERT_TRUE(project->ProjectOpen());
    // Through the window, as the desktop drops them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Qt offers a drop only to a widget that accepted the drag when it entered, so both events are
    // sent in that order. They refer to the same data, which has to outlive them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(SourceNodes(), 2);

    const fs::path text = work.Path() / "notes.txt";
    std::ofstream(text) << "not a picture";
    // A refused file is named in the one message and leaves the two pictures in place.
    EXPECT_FALSE(project->DropFiles({QString::fromStdString(text.string())}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("notes.txt"));
    EXPECT_EQ(SourceNodes(), 2);
  });
}

TEST_F(ProjectImageOpsTest, ADroppedProjectFileOpensAfterTheUsualQuestion) {
  Run([&](TMainForm& form) {
    // A saved project with one picture, then a second project open.
    form.ExecCommand(101);
    form.ExecCommand(302);
    form.ExecCommand(113);
    // Kept before saveName changes, as this is the file dropped later.
    const QString first = saveName;
    saveName = QString::fromStdString((work.Path() / "other.vwk").string());
    form.ExecCommand(101);
    form.ExecCommand(302);
    // The unsaved picture is what makes the program ask before it gives up the open project.
    ASSERT_TRUE(project->Modified());
    // Cancel keeps the open project.
    answer = TPrjAnswer::kCancel;
    EXPECT_FALSE(project->DropFiles({first}));
    // The second project has its file name from the moment it is created, although it has not been
    // saved.
    EXPECT_EQ(project->FileName(), saveName);
    ASSERT_EQ(questions.size(), 1);
    // No: the dropped one opens.
    answer = TPrjAnswer::kNo;
    EXPECT_TRUE(project->DropFiles({first}));
    EXPECT_EQ(project->FileName(), first);
    EXPECT_EQ(SourceNodes(), 1);
    // With a picture beside it, the project file is just another file.
    errors.clear();
    // A drop that brings in at least one picture returns true even if another file was refused.
    // The photograph is already in this project and still joins a second time, making two nodes.
    EXPECT_TRUE(project->DropFiles({saveName, QString::fromStdString(photo.string())}));
    EXPECT_EQ(SourceNodes(), 2);
    EXPECT_EQ(errors.size(), 1);
  });
}

TEST_F(ProjectImageOpsTest, AfterALanguageSwitchThePaneKeepsItsFileAndTheTabsFollow) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    QDockWidget* dock = form.Dock("ProjectDockableWnd");
    ASSERT_TRUE(dock);
    auto* tabs = form.findChild<QTabWidget*>("PrjPageControl");
    ASSERT_TRUE(tabs);
    // The main window puts its own texts back, then tells the others.
    form.ApplyLanguage();
    // The title is a translated word followed by the file name, so retranslating it must not lose
    // the name.
    EXPECT_EQ(dock->windowTitle(), GetMsg(msg::m4485) + " facciata.vwk");
    EXPECT_EQ(tabs->tabText(0), GetMsg(msg::m4570));
    EXPECT_EQ(tabs->tabText(1), GetMsg(msg::m4571));
    // A false text is planted first; if it is gone afterwards, the language event did rewrite the
    // tab.
    tabs->setTabText(1, "stale");
    QEvent changed(kLanguageChangedEvent);
    QApplication::sendEvent(&form, &changed);
    EXPECT_EQ(tabs->tabText(1), GetMsg(msg::m4571));
    EXPECT_EQ(SourceNodes(), 1);
    EXPECT_EQ(project->Thumbs()->count(), 2);
  });
}

TEST_F(ProjectImageOpsTest, TheInformationDialogChecksEachFieldBeforeItWrites) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->Project()->GetSourceImageByID(srcId, &raw), 0u);
    auto src = SrcRef::Adopt(raw);
    // One attempt at the dialog: the texts typed by field name, the number of the refusal
    // expected, and the field that should then have the focus.
    struct Case {
      const char* name;
      std::vector<std::pair<const char*, QString>> fields;
      uint32_t refusal;  // 0: accepted
      const char* focus;
    };
    const QString subject119(119, QChar('s'));
    // The cases share one image and their order counts: what the first and the last one store is
    // checked after the loop, so a refusal in between that wrote anything could show up there. Day
    // 31 of February passes because day and month are checked each by its own range. A distance of
    // 0 is allowed, a focal length of 0 is not.
    const std::vector<Case> cases = {
        {"day 31 of February", {{"Gen_DateDayEdit", "31"}, {"Gen_DateMonthEdit", "2"}}, 0, nullptr},
        {"day 32", {{"Gen_DateDayEdit", "32"}}, 3030, "Gen_DateDayEdit"},
        {"year 1899", {{"Gen_DateYearEdit", "1899"}}, 3030, "Gen_DateYearEdit"},
        {"not a number", {{"Gen_DateMonthEdit", "x"}}, 3030, "Gen_DateMonthEdit"},
        {"hour 24 and a half",
         {{"Gen_TimeHourEdit", "24"}, {"Gen_TimeMinuteEdit", "30"}},
         3032,
         "Gen_TimeHourEdit"},
        {"minute 60", {{"Gen_TimeMinuteEdit", "60"}}, 3032, "Gen_TimeMinuteEdit"},
        {"focal length 0", {{"Gen_FDistEdit", "0"}}, 3033, "Gen_FDistEdit"},
        {"focal length inf", {{"Gen_FDistEdit", "inf"}}, 3033, "Gen_FDistEdit"},
        {"distance below 0", {{"Gen_ObjDistEdit", "-1"}}, 3034, "Gen_ObjDistEdit"},
        {"distance 0, focal 35, long subject",
         {{"Gen_ObjDistEdit", "0"}, {"Gen_FDistEdit", "35"}, {"Gen_ImgSubjEdit", subject119}},
         0,
         nullptr},
    };
    for (const Case& c : cases) {
      boxes.clear();
      TImgInfoDialog dialog(&form, project->Project(), src.get(), nullptr, srcId);
      dialog.show();
      for (const auto& [name, text] : c.fields) dialog.findChild<QLineEdit*>(name)->setText(text);
      dialog.OkBtnClick();
      if (c.refusal) {
        ASSERT_EQ(boxes.size(), 1) << c.name;
        EXPECT_TRUE(boxes[0].startsWith(GetMsg(msg::FromRange(c.refusal, 0)))) << c.name;
        EXPECT_TRUE(boxes[0].endsWith(GetMsg(msg::m3031))) << c.name;
        // A QDialog's result is Rejected until it is accepted, so this shows that OK did not close
        // the dialog.
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.name;
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QWidget*>(c.focus)) << c.name;
      } else {
        EXPECT_TRUE(boxes.isEmpty()) << c.name;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
      }
      dialog.hide();
    }
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(src->GetImageInfo(&info), 0u);
    EXPECT_EQ(QString::fromUtf16(info.Subject).size(), 119);
    // Typed as a 35 mm equivalent, kept in photo units of the file's frame.
    EXPECT_NEAR(info.FocalDistance, VelumoLib::FocalFromEquivalent(0.035, PhotoFrame()), 1e-12);
    // The braces make a copy of the packed record's value, since the check takes its arguments by
    // reference and a packed field cannot be bound that way.
    EXPECT_EQ(double{info.ObjectDistance}, 0.0);
    EXPECT_EQ(int{info.Day}, 31);
    EXPECT_EQ(int{info.Month}, 2);
    // Zero counts as not given when shown again; trailing lines go.
    TImgInfoDialog again(&form, project->Project(), src.get(), nullptr, srcId);
    again.show();
    EXPECT_TRUE(again.findChild<QLineEdit*>("Gen_ObjDistEdit")->text().isEmpty());
    // The stored value is converted back, so the user sees the 35 that was typed and not the photo
    // units.
    EXPECT_EQ(again.findChild<QLineEdit*>("Gen_FDistEdit")->text(), "35.00");
    again.findChild<QPlainTextEdit*>("Gen_ImgDescrMemo")->setPlainText("first\nsecond\n\n\n");
    again.OkBtnClick();
    ASSERT_EQ(src->GetImageInfo(&info), 0u);
    // Line ends are stored as carriage return and line feed, though the editor works with plain
    // line feeds.
    EXPECT_EQ(QString::fromUtf16(info.Description), "first\r\nsecond");
  });
}

TEST_F(ProjectImageOpsTest, ARectifiedImageShowsHowItWasMadeAndNoFramingWithoutGeoreference) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    const CmpRef cmp = Computed();
    ASSERT_TRUE(cmp);
    TImgInfoDialog dialog(&form, project->Project(), cmp.get(), nullptr, srcId);
    dialog.show();
    EXPECT_TRUE(dialog.Pages()->isTabVisible(3));
    EXPECT_TRUE(dialog.Pages()->isTabVisible(4));
    EXPECT_EQ(dialog.findChild<QLabel*>("Elab_KindLabel2")->text(), GetMsg(msg::m3084));
    EXPECT_EQ(dialog.findChild<QLabel*>("Elab_SrcImgLabel2")->text().toStdString(), photo.string());
    // Three line breaks, so four lines of parameters.
    EXPECT_EQ(dialog.findChild<QLabel*>("Elab_ParamsLabel2")->text().count('\n'), 3);
    // NewWithComputed sets no georeference, so position, width and scale all show the same text in
    // place of numbers.
    for (const char* name : {"CoordOrgLabel2", "WLabel2", "RealScaleVLabel2"})
      EXPECT_EQ(dialog.findChild<QLabel*>(name)->text(), GetMsg(msg::m3109)) << name;
    // The program's bitmap: no EXIF, its own size in the format page.
    EXPECT_EQ(dialog.ExifTree()->topLevelItem(0)->text(0), GetMsg(msg::m3206));
    EXPECT_EQ(dialog.findChild<QLabel*>("Fmt_ImgWH")->text(), FormatMsg(msg::m3047, 868, 600));
    dialog.reject();
  });
}

// A georeferenced rectified image: each side is its pixels times the pixel
// size, also turned in the world, and the origin shown is the image's lower
// left corner, where a DXF drawing inserts it.
TEST_F(ProjectImageOpsTest, TheFramingOfAGeoreferencedImageIsItsPixelsTimesThePixelSize) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    const CmpRef cmp = Computed();
    ASSERT_TRUE(cmp);
    // The cast gives another view of the same object, which cmp keeps alive.
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
    ASSERT_TRUE(rectified);
    const RXL_IMGINFO file = InfoOf(computedFile);
    ASSERT_GT(file.ResolutionX, 0u);
    const double pixel = 0.00857065;
    // Without a turn first, then turned by 0.4 radians, which must change the corner but not the
    // sides.
    for (const double turn : {0.0, 0.4}) {
      auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
          static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
      // Starts from the identity and changes what the test needs, so the remaining coefficients
      // have proper values.
      Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
      // The middle of the 868 by 600 picture, which the next line places at 1000, 2000 in the
      // world.
      c.DrawingOrigin = {434, 300};
      c.SpaceOrigin = {1000, 2000};
      c.Rotation = turn;
      c.ScaleX = c.ScaleY = pixel;
      ASSERT_EQ(rt->SetCoeffs(&c), 0);
      ASSERT_EQ(rectified->SetRotoTrans(rt.get()), 0u);
      TImgInfoDialog dialog(&form, project->Project(), cmp.get(), nullptr, srcId);
      dialog.show();
      const int w = int(file.Width), h = int(file.Height);
      // 868 pixels make about 7.439 and 600 about 5.142, whatever the turn.
      EXPECT_EQ(dialog.findChild<QLabel*>("WLabel2")->text(), FormatMsg(msg::m3111, w, w * pixel));
      EXPECT_EQ(dialog.findChild<QLabel*>("HLabel2")->text(), FormatMsg(msg::m3112, h, h * pixel));
      // The lower left corner of the bottom left pixel, 434 and 300 pixels
      // from the origin of the georeference.
      const double x = -434 * pixel, y = -300 * pixel;
      // The offset from the origin, about -3.720 and -2.571, is turned and added to 1000, 2000.
      // Without a turn that gives about 996.280 and 1997.429, with 0.4 about 997.575 and 1996.183.
      const double cx = 1000 + x * std::cos(turn) - y * std::sin(turn);
      const double cy = 2000 + x * std::sin(turn) + y * std::cos(turn);
      EXPECT_EQ(dialog.findChild<QLabel*>("CoordOrgLabel2")->text(), FormatMsg(msg::m3110, cx, cy))
          << turn;
      dialog.reject();
    }
  });
}

// After a computed rectification the image information reads the camera's
// focal length as the 35 mm equivalent a surveyor knows from the lens, not
// millimetres at the file's resolution, and OK leaves it as it was.
TEST_F(ProjectImageOpsTest, TheFocalLengthOfARectificationReadsAsIts35MillimetreEquivalent) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    const SrcRef src = Source(0);
    VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
    ASSERT_EQ(src->GetComputedImageByID(cmpId, &cmpRaw), 0u);
    const CmpRef cmp = CmpRef::Adopt(cmpRaw);
    auto* rect = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
    ASSERT_TRUE(rect);
    alignas(8) VelumoLib::TVelumoMathCameraCalibration cc{};
    cc.Size = sizeof cc;
    // 28 mm as an equivalent, converted for this photograph's frame, so the dialog has to convert
    // it back to show 28.00.
    cc.FocalDist = VelumoLib::FocalFromEquivalent(0.028, PhotoFrame());
    cc.Fi = -0.3;
    // Works from the fields set above, so it has to follow them and come before the calibration is
    // stored.
    ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
    const Kartex::T_POINT2D trapezium[4] = {};
    StoreOrientation(src.get(), rect, cc, trapezium);
    TImgInfoDialog dialog(&form, project->Project(), cmp.get(), nullptr, srcId);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Gen_FDistEdit")->text(), "28.00");
    const QStringList params = dialog.findChild<QLabel*>("Elab_ParamsLabel2")->text().split('\n');
    ASSERT_EQ(params.size(), 4);
    EXPECT_EQ(params[3], FormatMsg(msg::m3090, 28.0));
    dialog.OkBtnClick();
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(cmp->GetImageInfo(&info), 0u);
    // The record is packed: its value is read by copy.
    const double focal = info.FocalDistance;
    // Exact equality on purpose: reading the rounded "28.00" back from the field could change the
    // last digits, so OK must leave an untouched value alone.
    EXPECT_EQ(focal, cc.FocalDist);
  });
}

// A letter typed while the tree has the focus must move the focus to the command line and appear
// there, so that the first key is not lost.
TEST_F(ProjectImageOpsTest, TypingInTheProjectPaneGoesToTheCommandLine) {
  Run([&](TMainForm& form) {
    NewWithComputed(form);
    auto* input = form.findChild<QLineEdit*>("CmdRE");
    ASSERT_TRUE(input);
    // The command line has to be visible, because a hidden widget cannot take the focus.
    if (QDockWidget* dock = form.Dock("CmdEditorDockableWnd")) dock->show();
    ASSERT_TRUE(input->isVisible());
    QTreeWidget* tree = project->Tree();
    tree->setFocus();
    const QString before = input->text();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    QApplication::sendEvent(tree, &letter);
    // Asks the window which of its widgets would have the focus, which holds even when the window
    // is not the active one on the desktop.
    EXPECT_EQ(form.focusWidget(), input);
    EXPECT_EQ(input->text(), before + "l");
    // Keys of editable controls stay theirs.
    auto* text = new QLineEdit(form.Dock("ProjectDockableWnd")->widget());
    text->show();
    text->setFocus();
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(text, &x);
    EXPECT_EQ(text->text(), "x");
    // The command line must not have received the second letter as well.
    EXPECT_EQ(input->text(), before + "l");
  });
}

}  // namespace
}  // namespace velumo::testing
