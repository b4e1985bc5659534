// A retouched rectified image reaches its file: the project's save and the
// window's close write the edited raster over the image's file, and a
// fresh session that opens the project from disk shows the edited pixels.
// A write that fails leaves the old file and says why and where.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/imarex/raster_image.h"
#include "support/write_refusal.h"
#include "tests/velumo/rctfdimg/raster_edits.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/velumo_clipboard.h"

namespace velumo::harness {
namespace {

std::string Bytes(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
}

// How the edited raster is handed to the file.
enum class TWay { kSaveProject, kCloseWindow };

class RasterFileSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
    SelectRasterPencilSize(kStartPencilSizeCmd);
  }

  // Session one: the edit, then the project saved or the window closed;
  // session two: the project opened from its file and the image's window
  // opened. Answers the raster edited and the raster reopened.
  std::pair<TPixels, TPixels> EditAndReopen(const TEdit& edit, TWay way) {
    TScene scene;
    TPixels original, edited, reopened;
    std::string fileBefore, fileAfterSave;
    std::filesystem::path imageFile;
    RunSession([&](TSession& s) {
      scene = MakeScene(s);
      imageFile = s.WorkFolder() / "grid_R.png";
      ASSERT_TRUE(s.Project().DoCmd_Save());
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      s.Target(w);
      s.SetView(*w, 0.45, {kRectW / 2.0, kRectH / 2.0});
      original = PixelsOf(w->Image());
      fileBefore = Bytes(imageFile);
      edit.run(s, *w);
      edited = PixelsOf(w->Image());
      ASSERT_FALSE(edited == original) << "the edit changed nothing";
      if (way == TWay::kSaveProject) {
        ASSERT_TRUE(s.Project().DoCmd_Save());
        // Written by the save itself, the window still open.
        fileAfterSave = Bytes(imageFile);
      } else {
        ASSERT_TRUE(s.Project().CloseThisForm(w));
        s.Settle();
        fileAfterSave = Bytes(imageFile);
        ASSERT_TRUE(s.Project().DoCmd_Save());
      }
      // The session's objects go with it; the ids stay.
      scene.image.reset();
      scene.src.reset();
    });
    EXPECT_TRUE(fileAfterSave != fileBefore) << "the image file was not written";
    RunSession([&](TSession& s) {
      const QString project = QString::fromStdString((s.WorkFolder() / "facciata.vwk").string());
      ASSERT_TRUE(s.Project().DoCmd_Open(project, -1));
      s.Settle();
      TScene again;
      again.srcId = scene.srcId;
      again.cmpId = scene.cmpId;
      TRectifiedImageForm* w = Open(s, again);
      ASSERT_NE(w, nullptr);
      reopened = PixelsOf(w->Image());
    });
    return {edited, reopened};
  }
};

TEST_F(RasterFileSessionTest, EveryKindOfEditIsInTheFileAfterTheProjectIsSaved) {
  for (const TEdit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    const auto [edited, reopened] = EditAndReopen(edit, TWay::kSaveProject);
    EXPECT_EQ(reopened.width, edited.width);
    EXPECT_EQ(reopened.bits, edited.bits);
    EXPECT_TRUE(reopened == edited) << "the reopened pixels differ from the edited ones";
  }
}

TEST_F(RasterFileSessionTest, ClosingTheWindowWritesItsEditedRaster) {
  for (const TEdit& edit : {kEdits[0], kEdits[2], kEdits[6]}) {
    SCOPED_TRACE(edit.name);
    const auto [edited, reopened] = EditAndReopen(edit, TWay::kCloseWindow);
    EXPECT_TRUE(reopened == edited) << "the reopened pixels differ from the edited ones";
  }
}

TEST_F(RasterFileSessionTest, OnlyAChangedRasterIsWrittenAndAnUndoneEditStillIs) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    const std::filesystem::path file = s.WorkFolder() / "grid_R.png";
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    s.SetView(*w, 0.45, {kRectW / 2.0, kRectH / 2.0});
    // A stamp in the past: a write of the file shows as a new one.
    const auto past = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, past);
    const TPixels shown = PixelsOf(w->Image());
    // Vectors only: the raster's file stays as it was.
    AddLineVector(scene.image.get(), {100, 100}, {500, 300});
    ASSERT_TRUE(s.Project().DoCmd_Save());
    EXPECT_EQ(std::filesystem::last_write_time(file), past);
    EXPECT_FALSE(w->RasterModified());
    // An edit undone: the pixels shown are written all the same.
    Stroke(s, rctcmd::kRasterPencil);
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    ASSERT_TRUE(PixelsOf(w->Image()) == shown);
    EXPECT_TRUE(w->RasterModified());
    ASSERT_TRUE(s.Project().DoCmd_Save());
    EXPECT_FALSE(w->RasterModified());
    EXPECT_NE(std::filesystem::last_write_time(file), past);
    Fondix::StdRef<Imarex::IRasterImage> back;
    std::u16string path = file.u16string();
    ASSERT_EQ(s.Project().LoadImageFromFile(path, &back), 0u);
    EXPECT_TRUE(PixelsOf(back.get()) == shown);
  });
}

TEST_F(RasterFileSessionTest, AWriteThatFailsLeavesTheOldFileAndSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([](TSession& s) {
    std::filesystem::create_directories(s.WorkFolder() / "ro");
    const TScene scene = MakeScene(s, "ro/grid_R.png");
    const std::filesystem::path folder = s.WorkFolder() / "ro";
    const std::filesystem::path file = folder / "grid_R.png";
    const std::string before = Bytes(file);
    ASSERT_FALSE(before.empty());
    for (const TRefusal refusal : {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge}) {
      SCOPED_TRACE(velumo::testing::NameOf(refusal));
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      s.Target(w);
      s.SetView(*w, 0.45, {kRectW / 2.0, kRectH / 2.0});
      Stroke(s, rctcmd::kRasterPencil);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4491));
      bool closed = false;
      {
        const velumo::testing::TWriteRefused refused(refusal, folder);
        closed = s.Project().CloseThisForm(w);
      }
      s.Settle();
      EXPECT_TRUE(closed) << "closing is never refused";
      ASSERT_FALSE(s.Boxes().isEmpty());
      // The cause in words, then the file the program tried to write.
      const QStringList lines = s.Boxes().back().split('\n');
      ASSERT_EQ(lines.size(), 4) << s.Boxes().back().toStdString();
      EXPECT_EQ(lines[0], GetMsg(msg::m4491));
      velumo::testing::ExpectCauseLine(lines[2], refusal, folder, "grid_R.png");
      EXPECT_EQ(lines[3], FormatMsg(msg::m4510, Text(QString::fromStdString(file.string()))));
      EXPECT_TRUE(Bytes(file) == before) << "the old file is untouched";
      EXPECT_EQ(velumo::testing::FolderEntries(folder),
                std::set<std::filesystem::path>{"grid_R.png"})
          << "no temporary file is left";
    }
  });
}

}  // namespace
}  // namespace velumo::harness
