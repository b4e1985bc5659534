// A retouched rectified image is a change of the project: every raster
// edit, its undo and its redo make the project ask to be saved, and the
// image's thumbnail follows the raster written to its file, in the
// project's record, its thumbnails view, the mosaic wizard and the work
// file.
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/velumo/harness/thumbnails.h"
#include "tests/velumo/rctfdimg/raster_edits.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/project/mosaic_setup_dlg.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kFileSave = 113, kFileClose = 115;

class RasterProjectSessionTest : public SessionTest {
 protected:
  // The clipboard backend and the pencil size are set through free functions, not through the
  // session, so they are put in a known state before each test and strokes have the same width.
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
    SelectRasterPencilSize(kStartPencilSizeCmd);
  }
  // The wizard's parameters are held outside the session and would carry over to the next test
  // that opens it.
  void TearDown() override {
    TMosaicSetupDlg::ForgetRememberedParams();
    SessionTest::TearDown();
  }
};

// The rectified window of a saved project, in a known view.
TRectifiedImageForm* OpenSaved(TSession& s, const TScene& scene) {
  // The save comes last, after the window is open and the view is set, so a project found modified
  // later was changed by what the test did and not by this preparation.
  TRectifiedImageForm* w = Open(s, scene);
  if (!w) return nullptr;
  s.Target(w);
  s.SetView(*w, 0.45, {kRectW / 2.0, kRectH / 2.0});
  EXPECT_TRUE(s.Project().DoCmd_Save());
  EXPECT_FALSE(s.Project().Modified());
  return w;
}

// The count runs over all messages of the session so far, so a second question makes it 2, not 1
// again. Each match adds a bool as 0 or 1.
int SaveQuestions(const TSession& s) {
  int asked = 0;
  for (const QString& text : s.ProjectMessages()) asked += text.contains(GetMsg(msg::m4463));
  return asked;
}

TEST_F(RasterProjectSessionTest, EveryRasterEditItsUndoAndItsRedoMarkTheProject) {
  for (const TEdit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    // A session for each edit gives it an untouched image and an undo history of its own.
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      TRectifiedImageForm* w = OpenSaved(s, scene);
      ASSERT_NE(w, nullptr);
      const TPixels original = PixelsOf(w->Image());
      edit.run(s, *w);
      ASSERT_FALSE(PixelsOf(w->Image()) == original) << "the edit changed nothing";
      EXPECT_TRUE(s.Project().Modified()) << "after the edit";
      // Saving between the steps clears the modified state, so each check that follows can be
      // answered by one step alone: the edit, the undo or the redo. It also shows that the undo
      // history outlives a save.
      ASSERT_TRUE(s.Command(kFileSave));
      ASSERT_FALSE(s.Project().Modified());
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      ASSERT_TRUE(PixelsOf(w->Image()) == original);
      EXPECT_TRUE(s.Project().Modified()) << "after the undo";
      ASSERT_TRUE(s.Command(kFileSave));
      ASSERT_FALSE(s.Project().Modified());
      ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
      ASSERT_FALSE(PixelsOf(w->Image()) == original);
      EXPECT_TRUE(s.Project().Modified()) << "after the redo";
    });
  }
}

// Grey, then Close project: the save question comes; after a save, the
// undo of the conversion brings it again.
TEST_F(RasterProjectSessionTest, CloseProjectAsksAfterAGreyConversionAndAfterItsUndo) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NE(OpenSaved(s, scene), nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kRasterGrey));
    // The question is asked while the close command runs, so the answer must be set before it.
    // Cancel leaves the project open for the second half of the test.
    yesNoCancel = TPrjAnswer::kCancel;
    ASSERT_TRUE(s.Command(kFileClose));
    EXPECT_EQ(SaveQuestions(s), 1) << "after the conversion";
    ASSERT_TRUE(s.Project().ProjectOpen());

    // After this save the project has nothing to ask about; the undo changes it again, and the
    // close below must ask although the conversion itself is on disk.
    ASSERT_TRUE(s.Command(kFileSave));
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    yesNoCancel = TPrjAnswer::kNo;
    ASSERT_TRUE(s.Command(kFileClose));
    EXPECT_EQ(SaveQuestions(s), 2) << "after the undo of the saved conversion";
    EXPECT_FALSE(s.Project().ProjectOpen());
  });
}

// ---- thumbnails ---------------------------------------------------------------

bool Grey(const QImage& picture) {
  // A missing thumbnail must not pass for a grey one; without this line the loops would run zero
  // times and answer true.
  if (picture.isNull()) return false;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return false;
    }
  return true;
}

// One pixel whose red and blue differ by more than 60 is enough. The red, blue and yellow
// quadrants differ by 190, 180 and 210; the green one by 0, so it adds nothing. A faint tint is
// neither Grey nor Coloured.
bool Coloured(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (std::abs(qRed(c) - qBlue(c)) > 60) return true;
    }
  return false;
}

// In order: upper left, upper right, lower left, lower right. The index is 2 for the lower half
// plus 1 for the right half, so the lower right is 3, yellow.
constexpr QRgb kQuadrants[4] = {qRgb(220, 30, 30), qRgb(40, 190, 40), qRgb(30, 40, 210),
                                qRgb(230, 200, 20)};

// A rectified image of four coloured quadrants, added as the program adds
// one (with its thumbnail and its item in the thumbnails view), with three
// control points so the mosaic by points offers it.
TScene AddColouredRectified(TSession& s) {
  TScene scene;
  scene.srcId = s.NewProjectWithImage(s.WriteGridPicture());
  scene.src = SourceOf(s, scene.srcId);
  QImage picture(kRectW, kRectH, QImage::Format_RGB888);
  for (int y = 0; y < kRectH; ++y)
    for (int x = 0; x < kRectW; ++x)
      picture.setPixel(x, y, kQuadrants[(y < kRectH / 2 ? 0 : 2) + (x < kRectW / 2 ? 0 : 1)]);
  std::u16string file = (s.WorkFolder() / "colour.png").u16string();
  EXPECT_TRUE(picture.save(QString::fromStdU16String(file), "PNG"));
  // The picture goes to disk and back through the project's own loader, so the image added has a
  // file that later saves can write over.
  Fondix::StdRef<Imarex::IRasterImage> raster;
  EXPECT_EQ(s.Project().LoadImageFromFile(file, &raster), 0u);
  EXPECT_EQ(s.Project().AddRectifiedImgToPrj(scene.src.get(), raster.get(), &scene.cmpId), 0u);
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  EXPECT_EQ(scene.src->GetComputedImageByID(scene.cmpId, &cmp), 0u);
  // This holds the object until scene.image has taken its own share of it on the next line.
  const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  scene.image = RctRef::Share(dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp));
  const Kartex::T_POINT2D points[] = {{100, 100}, {900, 100}, {500, 600}};
  for (const Kartex::T_POINT2D& at : points) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    p.ImagePt = at;
    std::uint32_t index = 0;
    EXPECT_EQ(scene.image->AddGCPoint(&p, &index), 0u);
  }
  return scene;
}

// The picture the mosaic wizard shows for the only image it offers.
QImage WizardThumbnail(TSession& s) {
  QImage shown;
  // The handler is set up before the command, since the dialog runs inside it. Two clicks on Next
  // reach the list of images. Unless exactly one image with an icon is listed, the picture stays
  // null and Grey fails on it. Cancel leaves without building a mosaic.
  s.Answer<TMosaicSetupDlg>([&](TMosaicSetupDlg& d) {
    d.NextBtn()->click();
    d.NextBtn()->click();
    if (d.AllImgsListBox()->count() == 1) {
      const QIcon icon = d.AllImgsListBox()->item(0)->icon();
      if (!icon.availableSizes().isEmpty())
        shown = icon.pixmap(icon.availableSizes().front()).toImage();
    }
    d.CancelButton()->click();
  });
  EXPECT_TRUE(s.Command(904));
  return shown;
}

// How the edited raster reaches its file.
struct TWrite {
  const char* name;
  std::function<void(TSession&, TRectifiedImageForm*)> run;
};

// An ASSERT in these lambdas leaves the lambda and not the test, so the test checks afterwards
// that the project is no longer modified.
const TWrite kWrites[] = {
    {"Ctrl+S", [](TSession& s, TRectifiedImageForm*) { ASSERT_TRUE(s.Command(kFileSave)); }},
    {"the window closed, then the project saved",
     [](TSession& s, TRectifiedImageForm* w) {
       // The window is gone after this, so nothing that runs after a TWrite may use its pointer.
       ASSERT_TRUE(s.Project().CloseThisForm(w));
       s.Settle();
       ASSERT_TRUE(s.Command(kFileSave));
     }},
};

TEST_F(RasterProjectSessionTest, TheThumbnailFollowsTheWrittenRasterEverywhere) {
  for (const TWrite& write : kWrites) {
    SCOPED_TRACE(write.name);
    // The key and the file name are declared outside both sessions, because they are what the
    // second one needs to find the image again.
    TPrjItemKey key{};
    std::filesystem::path workFile;
    RunSession([&](TSession& s) {
      const TScene scene = AddColouredRectified(s);
      key = {scene.srcId, scene.cmpId};
      TRectifiedImageForm* w = OpenSaved(s, scene);
      ASSERT_NE(w, nullptr);
      workFile = s.Project().FileName().toStdU16String();
      // The thumbnails must be coloured first, or finding them grey later would say nothing about
      // the write.
      ASSERT_TRUE(Coloured(ThumbnailPicture(scene.image.get())));
      ASSERT_TRUE(Coloured(ViewThumbnailPicture(s.Project(), key)));
      Stroke(s, rctcmd::kRasterPencil);
      ASSERT_TRUE(s.Command(rctcmd::kRasterGrey));
      write.run(s, w);
      ASSERT_FALSE(s.Project().Modified());
      EXPECT_TRUE(Grey(ThumbnailPicture(scene.image.get()))) << "the image's record";
      EXPECT_TRUE(Grey(ViewThumbnailPicture(s.Project(), key))) << "the thumbnails view";
      EXPECT_TRUE(Grey(WizardThumbnail(s))) << "the mosaic wizard";
      // This is read from the file on disk while the project is still open, so it does not depend
      // on anything written when the session ends.
      EXPECT_TRUE(Grey(StoredThumbnailPicture(workFile, key))) << "the work file";
    });
    // After quitting, the project opened again from its file.
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdU16String(workFile.u16string()), -1));
      s.Settle();
      EXPECT_TRUE(Grey(ViewThumbnailPicture(s.Project(), key))) << "reopened";
      EXPECT_TRUE(Grey(WizardThumbnail(s))) << "the mosaic wizard, reopened";
    });
  }
}

}  // namespace
}  // namespace velumo::harness
