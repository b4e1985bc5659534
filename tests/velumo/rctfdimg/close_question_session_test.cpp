// Cancel in the question whether to save a changed project keeps the
// project with every open image window and its view, whichever command
// asked: Close project, New, Open and Exit. The windows' pending raster
// edits reach their files before the question; the windows close only when
// the project does.
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QPointer>
#include <filesystem>
#include <functional>

#include "tests/velumo/rctfdimg/raster_edits.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kFileNew = 101, kFileClose = 115, kFirstRecent = 103;

// A command that closes the open project first.
struct TRoad {
  const char* name;
  std::function<void(TSession&)> run;
};

const TRoad kRoads[] = {
    {"Close project", [](TSession& s) { s.Command(kFileClose); }},
    {"New", [](TSession& s) { s.Command(kFileNew); }},
    {"Open",
     [](TSession& s) {
       // The other project, chosen from the recent list.
       ASSERT_NE(AppGlobals, nullptr);
       AppGlobals->JobMRUList->Add(s.WorkFolder() / "other.vwk");
       s.Main().UpdateMRUFileListMenu();
       ASSERT_TRUE(s.Command(kFirstRecent));
     }},
    {"Exit", [](TSession& s) { EXPECT_FALSE(s.Main().close()); }},
};

// What the user sees of an image window: its paint surface.
QImage SurfaceOf(TBaseImageForm* form) {
  return form->PaintBox()->viewport()->grab().toImage();
}

class CloseQuestionSessionTest : public SessionTest {};

TEST_F(CloseQuestionSessionTest, CancelKeepsTheProjectItsWindowsAndTheirViews) {
  RunSession([&](TSession& s) {
    // A photograph with five rectified images; its window and one
    // rectified window open, each in a view of its own.
    TScene scene = MakeScene(s);
    for (int k = 2; k <= 5; ++k) {
      std::uint32_t cmpId = 0;
      AddGridRectified(s, scene.src.get(), "grid_R" + std::to_string(k) + ".png", 25 * k, &cmpId);
    }
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const std::filesystem::path work = s.Project().FileName().toStdU16String();
    std::filesystem::copy_file(work, s.WorkFolder() / "other.vwk");
    const QPointer<TSourceImageForm> photo = s.OpenSourceFromTree(scene.srcId);
    ASSERT_FALSE(photo.isNull());
    s.SetView(*photo, 0.7, {300, 250});
    const QPointer<TRectifiedImageForm> rectified = Open(s, scene);
    ASSERT_FALSE(rectified.isNull());
    s.SetView(*rectified, 0.45, {kRectW / 2.0, kRectH / 2.0});
    // The project changed: a vector and a pencil stroke not yet written.
    AddLineVector(scene.image.get(), {100, 100}, {600, 400});
    rectified->ReloadDrawing(true);
    Stroke(s, rctcmd::kRasterPencil);
    s.Settle();
    ASSERT_TRUE(rectified->RasterModified());
    const TPixels edited = PixelsOf(rectified->Image());
    const QImage photoSeen = SurfaceOf(photo), rectifiedSeen = SurfaceOf(rectified);

    yesNoCancel = TPrjAnswer::kCancel;
    int asked = 0;
    for (const TRoad& road : kRoads) {
      SCOPED_TRACE(road.name);
      road.run(s);
      s.Settle();
      ++asked;
      ASSERT_EQ(s.ProjectMessages().size(), asked);
      EXPECT_TRUE(s.ProjectMessages().back().contains(GetMsg(msg::m4463)));
      ASSERT_TRUE(s.Project().ProjectOpen());
      EXPECT_EQ(s.Project().FileName().toStdU16String(), work.u16string());
      EXPECT_TRUE(s.Project().Modified());
      // Both windows, the same ones, still listed and shown as they were.
      ASSERT_EQ(s.Project().ImgFormCount(), 2u);
      ASSERT_FALSE(photo.isNull());
      ASSERT_FALSE(rectified.isNull());
      EXPECT_FALSE(photo->IsClosed());
      EXPECT_FALSE(rectified->IsClosed());
      EXPECT_EQ(s.Project().GetSrcImageForm(scene.srcId), photo.data());
      EXPECT_EQ(s.Project().GetCmpImageForm(scene.srcId, scene.cmpId), rectified.data());
      EXPECT_EQ(s.Main().MdiArea()->subWindowList().size(), 2);
      EXPECT_TRUE(SurfaceOf(photo) == photoSeen) << "the photograph's view";
      EXPECT_TRUE(SurfaceOf(rectified) == rectifiedSeen) << "the rectified view";
      // The stroke was written before the question and is still shown.
      EXPECT_FALSE(rectified->RasterModified());
      EXPECT_TRUE(PixelsOf(rectified->Image()) == edited);
    }

    // No: the project closes, and its windows with it.
    yesNoCancel = TPrjAnswer::kNo;
    ASSERT_TRUE(s.Command(kFileClose));
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_EQ(s.Project().ImgFormCount(), 0u);
    EXPECT_TRUE(s.Main().MdiArea()->subWindowList().isEmpty());
  });
}

// The open image windows' titles name the work file: after Save as, the
// new one, in the photograph's window and in the rectified one.
TEST_F(CloseQuestionSessionTest, SaveAsRenamesTheOpenWindowsTitles) {
  RunSession([&](TSession& s) {
    TScene scene = MakeScene(s);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const QPointer<TSourceImageForm> photo = s.OpenSourceFromTree(scene.srcId);
    const QPointer<TRectifiedImageForm> rectified = Open(s, scene);
    ASSERT_FALSE(photo.isNull());
    ASSERT_FALSE(rectified.isNull());
    const QString before = QString::fromStdU16String(
        std::filesystem::path(s.Project().FileName().toStdU16String()).filename().u16string());
    EXPECT_TRUE(photo->windowTitle().startsWith(before + ": "))
        << photo->windowTitle().toStdString();
    EXPECT_TRUE(rectified->windowTitle().startsWith(before + ": "));
    saveName = QString::fromStdString((s.WorkFolder() / "rilievo nord.vwk").string());
    ASSERT_TRUE(s.Command(114));
    s.Settle();
    ASSERT_EQ(s.Project().FileName(), saveName);
    for (const QString& title : {photo->windowTitle(), rectified->windowTitle()}) {
      EXPECT_TRUE(title.startsWith(QStringLiteral("rilievo nord.vwk: "))) << title.toStdString();
      EXPECT_FALSE(title.contains(before)) << title.toStdString();
    }
  });
}

// A paste taken back by its undo leaves the drawing as its work file holds
// it: closing asks nothing. A change that left no undo step is still asked
// about after the same paste and undo.
TEST_F(CloseQuestionSessionTest, UndoBackToTheSavedDrawingClosesWithoutAQuestion) {
  constexpr std::uint16_t kCopy = 204, kPaste = 205;
  for (const bool withoutStep : {false, true}) {
    SCOPED_TRACE(withoutStep ? "a change without a step" : "paste and undo alone");
    RunSession([&](TSession& s) {
      TScene scene = MakeScene(s);
      AddLineVector(scene.image.get(), {100, 100}, {600, 400});
      ASSERT_TRUE(s.Project().DoCmd_Save());
      TRectifiedImageForm* rectified = Open(s, scene);
      ASSERT_NE(rectified, nullptr);
      s.Settle();
      ASSERT_FALSE(s.Project().Modified());
      if (withoutStep) {
        AddLineVector(scene.image.get(), {200, 100}, {700, 400});
        rectified->ReloadDrawing(true);
        s.Settle();
      }
      ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
      ASSERT_TRUE(s.Command(kCopy));
      ASSERT_TRUE(s.Command(kPaste));
      EXPECT_TRUE(s.Project().Modified());
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      EXPECT_EQ(s.Project().Modified(), withoutStep);
      // The redo changes it again.
      ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
      EXPECT_TRUE(s.Project().Modified());
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      yesNoCancel = TPrjAnswer::kCancel;
      s.Command(kFileClose);
      s.Settle();
      EXPECT_EQ(s.ProjectMessages().size(), withoutStep ? 1u : 0u);
      EXPECT_EQ(s.Project().ProjectOpen(), withoutStep);
      if (withoutStep) {
        yesNoCancel = TPrjAnswer::kNo;
        ASSERT_TRUE(s.Command(kFileClose));
      }
    });
  }
}

}  // namespace
}  // namespace velumo::harness
