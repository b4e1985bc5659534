// Image windows of the project, loading their files, and computed images
// joining the project, through the real program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/imarex/raster_image_imp.h"
#include "platform/rasfil/image_file_probe.h"
#include "project_form_fixture.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/project/project_save.h"

namespace velumo::testing {
namespace {

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// Drives the project form by command numbers inside Run and checks the tree, the image windows,
// the thumbnails and the files in the work folder. Tests set the fixture's answers first, then
// build a saved project and act on it through commands or direct calls. Checks placed after Run
// see what remains once the program has ended. A fatal assertion inside the body leaves only that
// body, so those later checks still run.
class ProjectImagesTest : public ProjectFormTest {
 protected:
  // A new project holding the sample photograph, saved.
  void NewWithSample(TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    // The save leaves Modified() false, so later checks of that flag see only what the test itself
    // did.
    form.ExecCommand(113);
    ASSERT_EQ(SourceNodes(), 1);
  }
  // Selects the node before invalidating the commands, so that 301 is judged by the new selection.
  // Returns what ExecCommand answers, which is false for the root node.
  bool OpenNode(TMainForm& form, QTreeWidgetItem* node) {
    project->Tree()->setCurrentItem(node);
    form.InvalidateCommands(false);
    return form.ExecCommand(301);
  }
  QTreeWidgetItem* SourceNode(int i) const { return project->Tree()->topLevelItem(0)->child(i); }
  // Takes a position counted from 0, not an ID; the first image has index 0 and ID 1. Adopt takes
  // over the reference handed out, so the result releases it.
  SrcRef Source(uint32_t index) const {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    project->Project()->GetSourceImage(index, &raw);
    return SrcRef::Adopt(raw);
  }
  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value.
  RasterRef LoadSample() {
    std::u16string path = Sample().u16string();
    RasterRef raster;
    EXPECT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    return raster;
  }
  // Looks at the work folder only, not below it. The order of a directory iterator is unspecified,
  // so callers check counts and prefixes, not positions.
  std::vector<fs::path> Bitmaps() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(work.Path()))
      if (e.path().extension() == ".bmp") out.push_back(e.path());
    return out;
  }
};

TEST_F(ProjectImagesTest, TheSelectedImageOpensOnceAndClosesWithTheProject) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    project->Tree()->setCurrentItem(project->Tree()->topLevelItem(0));
    form.InvalidateCommands(false);
    EXPECT_FALSE(form.ExecCommand(301));  // the root opens nothing
    ASSERT_TRUE(OpenNode(form, SourceNode(0)));
    ASSERT_EQ(windowsMade, 1);
    auto* window = project->GetSrcImageForm(1);  // IDs start at 1
    ASSERT_NE(window, nullptr);
    // The window keeps the loaded picture.
    uint32_t w = 0, h = 0;
    // The form hands back its general window type; the cast relies on the fixture having made a
    // CTestImageWindow.
    ASSERT_TRUE(static_cast<CTestImageWindow*>(window)->raster);
    static_cast<CTestImageWindow*>(window)->raster->GetSize(&w, &h);
    EXPECT_EQ(w, 868u);
    // The second open must find the window already there, so both counts stay at 1.
    OpenNode(form, SourceNode(0));
    EXPECT_EQ(windowsMade, 1);
    EXPECT_EQ(project->ImgFormCount(), 1u);
    // An unchanged file name leaves the project unchanged.
    EXPECT_FALSE(project->Modified());
    form.ExecCommand(115);
    EXPECT_FALSE(project->ProjectOpen());
    EXPECT_EQ(project->ImgFormCount(), 0u);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Without Shift, Ctrl or Alt only; a key whose command is not enabled is
// passed on.
TEST_F(ProjectImagesTest, KeysOfTheTreeOpenAndAddImages) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    QTreeWidget* tree = project->Tree();
    tree->setCurrentItem(SourceNode(0));
    form.InvalidateCommands(false);
    // sendEvent delivers the key before it returns, so each effect can be checked on the next
    // line.
    const auto press = [&](int key, Qt::KeyboardModifiers mods) {
      QKeyEvent event(QEvent::KeyPress, key, mods);
      QCoreApplication::sendEvent(tree, &event);
      return event.isAccepted();
    };
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(windowsMade, 0);
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(windowsMade, 1);
    // Adding the sample has already filled the filter. Once emptied, it shows whether a key
    // reached the file question again.
    imageFilter.clear();
    press(Qt::Key_Insert, Qt::AltModifier);
    EXPECT_TRUE(imageFilter.isEmpty());
    // The keypad flag is not one of the three blocking modifiers, so this plus still adds a
    // picture and the count goes from 1 to 2.
    press(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(imageFilter.isEmpty());
    EXPECT_EQ(SourceNodes(), 2);
  });
}

TEST_F(ProjectImagesTest, AWindowThatRefusesToCloseKeepsTheProjectOpen) {
  CTestImageWindow* window = nullptr;
  Run([&](TMainForm& form) {
    NewWithSample(form);
    OpenNode(form, SourceNode(0));
    window = static_cast<CTestImageWindow*>(project->GetSrcImageForm(1));
    ASSERT_NE(window, nullptr);
    // Makes the window answer no when asked to close, which must stop both the close command and
    // the main window's close.
    window->agree = false;
    form.ExecCommand(115);
    EXPECT_TRUE(project->ProjectOpen());
    EXPECT_FALSE(form.close());  // quitting too
    EXPECT_TRUE(project->ProjectOpen());
    // Must be set before the body ends, or the window would still refuse when Run closes the
    // program and the project would stay open.
    window->agree = true;
  });
  EXPECT_FALSE(project->ProjectOpen());
}

TEST_F(ProjectImagesTest, AFileMovedWithTheProjectIsFoundInItsFolder) {
  TempFolder elsewhere{"elsewhere"};
  const fs::path photo = elsewhere.Path() / "foto.jpg";
  fs::copy_file(Sample(), photo);
  // Both answers are needed before NewWithSample, whose command 302 uses them.
  images = {QString::fromStdString(photo.string())};
  answer = TPrjAnswer::kNo;  // not copied when added
  Run([&](TMainForm& form) {
    NewWithSample(form);
    // Moved after the save, so the project still records the old folder when the image is opened.
    // A rename works only within one file system, which both temporary folders must share.
    fs::rename(photo, work.Path() / "foto.jpg");
    OpenNode(form, SourceNode(0));
    EXPECT_EQ(windowsMade, 1);
    // The record takes the path where the file was found, and that change alone marks the project
    // as modified.
    EXPECT_EQ(ImageFileName(Source(0).get()), work.Path() / "foto.jpg");
    EXPECT_TRUE(project->Modified());
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The message tells a missing file from an unreadable one; no window, the
// record keeps its name, the file is left as it was.
TEST_F(ProjectImagesTest, AnImageThatCannotBeLoadedIsReportedAndOpensNothing) {
  TempFolder elsewhere{"elsewhere"};
  const fs::path photo = elsewhere.Path() / "foto.jpg";
  images = {QString::fromStdString(photo.string())};
  answer = TPrjAnswer::kNo;
  struct Case {
    bool missing;
    MsgRef<> line;
  };
  // Each round runs the program anew while the fixture lives on, so the photograph is restored and
  // the error list and window count are reset.
  for (const Case c : {Case{true, msg::m4482}, Case{false, msg::m4484}}) {
    fs::copy_file(Sample(), photo, fs::copy_options::overwrite_existing);
    errors.clear();
    windowsMade = 0;
    Run([&](TMainForm& form) {
      NewWithSample(form);
      // The file is spoiled only after it was added and saved, so the failure belongs to the
      // opening. The space after \xE0 ends the hex escape.
      if (c.missing)
        fs::remove(photo);
      else
        WriteFile(photo, "\xFF\xD8\xFF\xE0 not really a picture");
      OpenNode(form, SourceNode(0));
      EXPECT_EQ(windowsMade, 0);
      EXPECT_EQ(project->ImgFormCount(), 0u);
      EXPECT_EQ(ImageFileName(Source(0).get()), photo);
      // Fatal, because front() on an empty list is undefined.
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors.front().contains("foto.jpg"));
      EXPECT_TRUE(errors.front().contains(GetMsg(c.line))) << errors.front().toStdString();
      EXPECT_FALSE(project->Modified());
    });
  }
}

TEST_F(ProjectImagesTest, APictureNowAboveTheSizeLimitIsNotOpened) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    // Lowered after the sample was added, so only the opening meets the new limit. The picture is
    // 868 by 600: its width exceeds 800, its height stays below 32000.
    AppGlobals->MaxImageSize.Width = 800;
    OpenNode(form, SourceNode(0));
    EXPECT_EQ(windowsMade, 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(FormatMsg(msg::m4498, 868, 600, 800, 32000)))
        << errors.front().toStdString();
  });
}

TEST_F(ProjectImagesTest, ARectifiedImageIsWrittenBesideTheProjectAndShownUnderItsSource) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    const SrcRef src = Source(0);
    const RasterRef raster = LoadSample();
    uint32_t first = 0, second = 0;
    // The same raster is added twice, so the two results can differ only in what the project gives
    // them: ID and file name.
    ASSERT_EQ(project->AddRectifiedImgToPrj(src.get(), raster.get(), &first), 0u);
    ASSERT_EQ(project->AddRectifiedImgToPrj(src.get(), raster.get(), &second), 0u);
    EXPECT_NE(first, second);
    // Two results, two files, named after the source photograph.
    const auto files = Bitmaps();
    ASSERT_EQ(files.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests a prefix. The base has 18
    // characters and is not shortened.
    for (const fs::path& f : files)
      EXPECT_EQ(f.filename().string().rfind("facade-perspective_R", 0), 0u) << f;
    ASSERT_EQ(SourceNode(0)->childCount(), 2);
    // The key pairs the source's ID with the computed image's ID; the later result comes second
    // and becomes the current item.
    EXPECT_EQ(ItemKey(SourceNode(0)->child(1)), (TPrjItemKey{1, second}));
    EXPECT_EQ(project->Tree()->currentItem(), SourceNode(0)->child(1));
    // One thumbnail for the photograph and one for each of the two results, the newest last.
    ASSERT_EQ(project->Thumbs()->count(), 3);
    EXPECT_FALSE(project->Thumbs()->item(2)->icon().isNull());
    // The caller still holds its raster.
    uint32_t w = 0, h = 0;
    EXPECT_EQ(raster->GetSize(&w, &h), 0);
    EXPECT_EQ(w, 868u);
    // The new image opens like any other.
    OpenNode(form, SourceNode(0)->child(0));
    EXPECT_NE(project->GetCmpImageForm(1, first), nullptr);
    // The files are the program's own: removing the image deletes its file.
    project->CloseAllImgForms();
    ASSERT_EQ(src->RemoveComputedImageByID(first, 1), 0u);
    // Only the first result's file is gone; the second keeps its own.
    EXPECT_EQ(Bitmaps().size(), 1u);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectImagesTest, ComputedImageNamesKeepTwentyTwoCharactersOfTheirBase) {
  TempFolder elsewhere{"elsewhere"};
  // The base has 30 characters, 26 letters and 4 digits. Cut to 22 it ends at v, and _R follows.
  const fs::path photo = elsewhere.Path() / "abcdefghijklmnopqrstuvwxyz0123.jpg";
  fs::copy_file(Sample(), photo);
  images = {QString::fromStdString(photo.string())};
  answer = TPrjAnswer::kNo;
  Run([&](TMainForm& form) {
    NewWithSample(form);
    uint32_t id = 0;
    ASSERT_EQ(project->AddRectifiedImgToPrj(Source(0).get(), LoadSample().get(), &id), 0u);
    ASSERT_EQ(Bitmaps().size(), 1u);
    EXPECT_EQ(Bitmaps().front().filename().string().rfind("abcdefghijklmnopqrstuv_R", 0), 0u)
        << Bitmaps().front();
  });
}

TEST_F(ProjectImagesTest, AMosaicJoinsAsANewSourceImage) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    uint32_t id = 0;
    // The suffix comes from the caller and the base from the work file, facciata, as a mosaic has
    // no single source photograph to be named after.
    ASSERT_EQ(project->AddMosaicizedImgToPrj(u"_M", LoadSample().get(), &id), 0u);
    ASSERT_EQ(Bitmaps().size(), 1u);
    EXPECT_EQ(Bitmaps().front().filename().string().rfind("facciata_M", 0), 0u);
    ASSERT_EQ(SourceNodes(), 2);
    // A source image's key has kNoImageId in place of a computed image's ID.
    EXPECT_EQ(ItemKey(SourceNode(1)), (TPrjItemKey{id, kNoImageId}));
    EXPECT_TRUE(project->Tree()->topLevelItem(0)->text(0).contains(": 2 "));
    EXPECT_TRUE(project->Modified());
  });
}

// Nothing is written and nothing joins the project.
TEST_F(ProjectImagesTest, ComputedImagesRefuseMissingArgumentsAndForeignSources) {
  Run([&](TMainForm& form) {
    NewWithSample(form);
    const SrcRef src = Source(0);
    const RasterRef raster = LoadSample();
    uint32_t id = 0;
    // Each of these calls leaves out one argument, so each check is tested by itself; all answer
    // 10.
    EXPECT_EQ(project->AddRectifiedImgToPrj(nullptr, raster.get(), &id), 10u);
    EXPECT_EQ(project->AddRectifiedImgToPrj(src.get(), nullptr, &id), 10u);
    EXPECT_EQ(project->AddRectifiedImgToPrj(src.get(), raster.get(), nullptr), 10u);
    EXPECT_EQ(project->AddMosaicizedImgToPrj(u"_M", nullptr, &id), 10u);
    // A refused call must not leave the caller with an ID that looks usable.
    EXPECT_EQ(id, kNoImageId);
    // A source image of another project.
    auto other = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(ImgIOExpert));
    RXL_IMGINFO info{};
    // The structure carries its own size, which is set before the call that fills the rest.
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetImageFileInfo(Sample().u16string().c_str(), &info), 0);
    uint32_t otherId = 0;
    ASSERT_EQ(other->AddSourceImage(&info, &otherId), 0u);
    VelumoLib::IVelumoSrcImage* foreignRaw = nullptr;
    ASSERT_EQ(other->GetSourceImageByID(otherId, &foreignRaw), 0u);
    // As the first source of its own project this image can carry the same ID as src, so the ID
    // alone would not tell them apart.
    const SrcRef foreign = SrcRef::Adopt(foreignRaw);
    EXPECT_EQ(project->AddRectifiedImgToPrj(foreign.get(), raster.get(), &id), 10u);
    EXPECT_TRUE(Bitmaps().empty());
    EXPECT_EQ(SourceNode(0)->childCount(), 0);
    EXPECT_FALSE(project->Modified());
  });
}

TEST_F(ProjectImagesTest, TheImageLibraryRunsWithTheMainWindow) {
  Run([&](TMainForm&) { EXPECT_NE(ImgIOExpert, nullptr); });
  // The library's pointer is set only while the program runs; Run has ended here.
  EXPECT_EQ(ImgIOExpert, nullptr);
  // Stopping again, or without a start, does nothing.
  ShutDownImgIOLib();
  EXPECT_EQ(ImgIOExpert, nullptr);
}

}  // namespace
}  // namespace velumo::testing
