// Quarter turns and crops of the photograph through the window's commands
// and the crop tool: the objects follow the pixels, Keep writes the file and
// saves the project, Cancel puts pixels, objects and file back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/imarex/raster_image.h"
#include "support/made_files.h"
#include "support/write_refusal.h"
#include "tests/velumo/harness/thumbnails.h"
#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/srcimg/source_gcp_files.h"
#include "velumo/srcimg/source_image_geometry.h"

namespace velumo::harness::imagetools {
namespace {

constexpr int kW = 400, kH = 300;
constexpr std::uint16_t kFileClose = 115;

class ImageGeometryTest : public SessionTest {
 protected:
  // The grid picture with a plumb line, a placed and an unplaced control
  // point, a marker and the optical axis.
  TSourceImageForm* Open(TSession& s) {
    picture = s.WriteGridPicture({kW, kH, 50}, "grid.png");
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(picture));
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    AddPlumbLine(image, {10, 20}, {10, 80});
    AddControlPoint(image, u"A", {100, 50}, 1, 2, 3);
    AddMarker(image, {50, 250}, {150, 250}, {100, 240});
    const T_POINT2D axis{200, 150};
    image->SetOpticalAxis(&axis);
    form->ReloadDrawing(true);
    s.SetView(*form, 1.0, {kW / 2.0, kH / 2.0});
    return form;
  }
  static QSize RasterSize(TSourceImageForm& form) {
    std::uint32_t w = 0, h = 0;
    form.Image()->GetSize(&w, &h);
    return QSize(int(w), int(h));
  }
  static QImage Pixels(TSourceImageForm& form) {
    Imarex::TRasterRows rows;
    form.Image()->GetRows(&rows);
    return QImage(rows.data, int(rows.width), int(rows.height), qsizetype(rows.stride),
                  QImage::Format_RGB888)
        .copy();
  }
  std::filesystem::path picture;
};

TEST_F(ImageGeometryTest, TurnsBothWaysKeptMoveObjectsWriteTheFileAndComeBack) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    const TObjects before = ReadObjects(form->SourceImage());
    const QImage original(QString::fromStdString(picture.string()));
    SaveShot(*form, "rotate_before.png");

    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(RasterSize(*form), QSize(kH, kW));
    const TObjects turned = ReadObjects(form->SourceImage());
    // (x, y) -> (y, W - x): the plumb line from (10, 20) to (10, 80) lies
    // from (20, 390) to (80, 390).
    ExpectMoved(before, turned, [](T_POINT2D p) { return T_POINT2D{p.y, kW - p.x}; });
    EXPECT_NEAR(turned.linePoints[0].x, 20, 1e-9);
    EXPECT_NEAR(turned.linePoints[1].y, 390, 1e-9);
    // The file holds the turned picture and the project is saved.
    const QImage written(QString::fromStdString(picture.string()));
    EXPECT_EQ(written.size(), QSize(kH, kW));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888),
              original.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(90)));
    EXPECT_FALSE(s.Project().Modified());
    // Neither the old file kept aside nor a temporary is left.
    for (const auto& e : std::filesystem::directory_iterator(picture.parent_path()))
      EXPECT_NE(e.path().filename().string().rfind(".velumo-", 0), 0u) << e.path();
    SaveShot(*form, "rotate_clockwise_kept.png");

    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CCW));
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
    ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
    EXPECT_EQ(
        QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB888),
        original.convertToFormat(QImage::Format_RGB888));
  });
}

// The thumbnail follows a kept turn and crop: on the image, in the
// thumbnails view and in the work file; a dropped turn leaves it.
TEST_F(ImageGeometryTest, TheThumbnailFollowsAKeptTurnAndCropEverywhere) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    std::uint32_t id = 0;
    ASSERT_EQ(form->SourceImage()->GetID(&id), 0u);
    const TPrjItemKey key{id, kNoImageId};
    const std::filesystem::path work = s.Project().FileName().toStdU16String();
    const auto expectThumbnails = [&](QSize size, const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(ThumbnailSize(form->SourceImage()), size);
      EXPECT_EQ(ViewThumbnailSize(s.Project(), key), size);
      EXPECT_EQ(StoredThumbnailSize(work, key), size);
    };
    ASSERT_TRUE(s.Project().DoCmd_Save());
    expectThumbnails(QSize(160, 120), "landscape");

    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CW));
    ASSERT_EQ(RasterSize(*form), QSize(kH, kW));
    expectThumbnails(QSize(96, 128), "turned");

    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(kCmdRotate90CCW));
    expectThumbnails(QSize(96, 128), "turn dropped");

    ASSERT_TRUE(s.Command(kCmdCrop));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
    s.Drag({250, 50}, {50, 250});
    ASSERT_EQ(RasterSize(*form), QSize(200, 200));
    expectThumbnails(QSize(128, 128), "cropped");
  });
}

TEST_F(ImageGeometryTest, ACancelledTurnRestoresPixelsObjectsAndFile) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    const TObjects before = ReadObjects(form->SourceImage());
    const QImage pixels = Pixels(*form);
    const QByteArray file = FileBytes(picture);
    bool turnedShown = false;
    // The question comes while the turned picture is shown.
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m6211));
    const auto previous = TMsgBox::Install(nullptr);
    TMsgBox::Install([&, previous](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
      turnedShown = RasterSize(*form) == QSize(kH, kW);
      // (x, y) -> (H - y, x) for the anticlockwise turn.
      ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) {
        return T_POINT2D{kH - p.y, p.x};
      });
      SaveShot(*form, "rotate_anticlockwise_asking.png");
      return previous(text, icon, buttons);
    });
    EXPECT_TRUE(s.Command(kCmdRotate90CCW));
    TMsgBox::Install(previous);
    EXPECT_TRUE(turnedShown);
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
    EXPECT_EQ(Pixels(*form), pixels);
    ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
    EXPECT_EQ(FileBytes(picture), file);
    SaveShot(*form, "rotate_cancelled.png");
  });
}

TEST_F(ImageGeometryTest, TheCropToolCropsKeptAndCancelled) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "cancelled");
    RunSession([this, keep](TSession& s) {
      TSourceImageForm* form = Open(s);
      ASSERT_NE(form, nullptr);
      const TObjects before = ReadObjects(form->SourceImage());
      const QByteArray file = FileBytes(picture);
      const QImage pixels = Pixels(*form);
      EXPECT_TRUE(s.Command(kCmdCrop));
      EXPECT_TRUE(form->IsActiveTool(u"_selectcroprect"));
      s.ExpectBox(keep ? TMsgAnswer::kOk : TMsgAnswer::kCancel, GetMsg(msg::m6205));
      // Dragged from the lower right to the upper left, in drawing points:
      // columns 50 to 250, rows 50 to 250.
      s.Drag({250, 50}, {50, 250});
      EXPECT_TRUE(form->IsActiveTool(u"_select"));
      if (keep) {
        EXPECT_EQ(RasterSize(*form), QSize(200, 200));
        // The new origin is the rectangle's lower-left corner (50, 50).
        ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) {
          return T_POINT2D{p.x - 50, p.y - 50};
        });
        EXPECT_EQ(Pixels(*form), pixels.copy(50, 50, 200, 200));
        EXPECT_EQ(QImage(QString::fromStdString(picture.string())).size(), QSize(200, 200));
        SaveShot(*form, "crop_kept.png");
      } else {
        EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
        ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
        EXPECT_EQ(FileBytes(picture), file);
        EXPECT_EQ(Pixels(*form), pixels);
      }
    });
  }
}

TEST_F(ImageGeometryTest, CropRectanglesAreCutToTheRasterOrRefused) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    const TObjects before = ReadObjects(form->SourceImage());
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6212));
    EXPECT_EQ(CropImageToRect(*form, {500, 400, 600, 450}), TGeometryOutcome::kRefused);
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
    // Partly outside: only the part on the raster is kept and the objects
    // move by its corner.
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
    EXPECT_EQ(CropImageToRect(*form, {300, 200, -100, 500}), TGeometryOutcome::kKept);
    EXPECT_EQ(RasterSize(*form), QSize(300, 100));
    ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
  });
}

TEST_F(ImageGeometryTest, CancellingTheIrreversibilityQuestionKeepsEverythingWithItsHistory) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    // An undoable step first: the swap of X and Y.
    s.ExpectBox(TMsgAnswer::kOk);
    EXPECT_TRUE(s.Command(kCmdGCPSwapXY));
    ASSERT_TRUE(AppUndoStack->CanUndo(form->DocKey()));
    const TObjects before = ReadObjects(form->SourceImage());
    s.ExpectBox(TMsgAnswer::kCancel);
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
    ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
    EXPECT_TRUE(AppUndoStack->CanUndo(form->DocKey()));
    // Confirmed, then the change dropped: the history is gone all the same.
    s.ExpectBox(TMsgAnswer::kOk);
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_FALSE(AppUndoStack->CanUndo(form->DocKey()));
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
  });
}

TEST_F(ImageGeometryTest, AFailedWriteIsReportedAndReverted) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    const TObjects before = ReadObjects(form->SourceImage());
    // The image's file now lies in a folder that does not exist.
    const std::filesystem::path gone = s.WorkFolder() / "gone" / "grid.png";
    ASSERT_EQ(form->SourceImage()->SetFileName(gone.u16string().c_str()), 0u);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4491));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
    ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(s.Project().Modified());
  });
}

// A turn whose file the system will not let the program write: the message
// says the cause in words and where (a folder closed to writing, a full
// disk, a file system mounted read-only); pixels, objects, file and folder
// stay as they were.
TEST_F(ImageGeometryTest, AWriteTheSystemRefusesSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    const TObjects before = ReadObjects(form->SourceImage());
    const QByteArray bytes = FileBytes(picture);
    const auto files = velumo::testing::FolderEntries(picture.parent_path());
    for (const TRefusal refusal :
         {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge, TRefusal::kReadOnlyFileSystem}) {
      SCOPED_TRACE(velumo::testing::NameOf(refusal));
      // A refusal known before the write comes before the question.
      if (refusal == TRefusal::kFileTooLarge) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4491));
      {
        const velumo::testing::TWriteRefused refused(refusal, picture.parent_path());
        EXPECT_TRUE(s.Command(kCmdRotate90CW));
      }
      ASSERT_FALSE(s.Boxes().isEmpty());
      const QStringList lines = s.Boxes().back().split('\n');
      ASSERT_EQ(lines.size(), 5) << s.Boxes().back().toStdString();
      EXPECT_EQ(lines[0], GetMsg(msg::m6200));
      EXPECT_EQ(lines[2], GetMsg(msg::m4491));
      velumo::testing::ExpectCauseLine(lines[3], refusal, picture.parent_path(),
                                       picture.filename().string());
      // Known before anything was shown, nothing is said to be put back.
      EXPECT_EQ(lines[4], GetMsg(refusal == TRefusal::kFileTooLarge ? msg::m4492 : msg::m6369));
      EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
      ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
      EXPECT_TRUE(FileBytes(picture) == bytes);
      EXPECT_EQ(velumo::testing::FolderEntries(picture.parent_path()), files);
    }
  });
}

// What an earlier run killed while it wrote the photograph left beside it
// (in a container the same process id comes again): the kept turn is
// written all the same, the writer's own leftover, which the program's
// record names, goes, and the names earlier versions gave theirs stay.
TEST_F(ImageGeometryTest, LeftoversOfAKilledWriteStopNoTurn) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    for (int n = 0; n < 200; ++n)
      std::ofstream(picture.string() + ".~" + std::to_string(::getpid()) + "_" + std::to_string(n))
          << "partial";
    const std::filesystem::path killed = picture.parent_path() / ".velumo-image-Kq3Zt81W.tmp";
    std::ofstream(killed, std::ios::binary) << "\x89PNG\r\n\x1a\n partial";
    velumo::testing::MadeByAKilledProgram(Fondix::TMadeKind::kImageTemp, {killed});
    const QImage original(QString::fromStdString(picture.string()));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    EXPECT_EQ(s.Boxes().size(), 1) << s.Boxes().join('|').toStdString();
    EXPECT_EQ(
        QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB888),
        original.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(90)));
    EXPECT_FALSE(s.Project().Modified());
    EXPECT_FALSE(std::filesystem::exists(killed));
  });
}

// A turn or crop the system refuses (a read-only photograph, a full disk)
// changes nothing: the saved project stays unchanged, so closing asks
// nothing; the history and the objects stay.
TEST_F(ImageGeometryTest, ARefusedTurnOrCropLeavesTheProjectUnchanged) {
  using velumo::testing::TRefusal;
  enum class TEdit { kTurn, kCrop };
  for (const bool readOnlyFile : {true, false})
    for (const TEdit edit : {TEdit::kTurn, TEdit::kCrop}) {
      SCOPED_TRACE(std::string(readOnlyFile ? "read-only photograph" : "full disk") +
                   (edit == TEdit::kTurn ? ", turn" : ", crop"));
      RunSession([&](TSession& s) {
        TSourceImageForm* form = Open(s);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(s.Project().DoCmd_Save());
        ASSERT_FALSE(s.Project().Modified());
        if (readOnlyFile) {
          ASSERT_EQ(::chmod(picture.c_str(), 0444), 0);
        }
        const std::string project = s.ProjectSnapshot();
        const std::string window = s.WindowSnapshot();
        const QByteArray bytes = FileBytes(picture);
        const TObjects before = ReadObjects(form->SourceImage());
        // A read-only photograph is refused before anything is shown; a
        // full disk only when the file is written.
        if (!readOnlyFile) {
          s.ExpectBox(TMsgAnswer::kOk, GetMsg(edit == TEdit::kTurn ? msg::m6211 : msg::m6205));
        }
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4491));
        {
          std::optional<velumo::testing::TWriteRefused> full;
          if (!readOnlyFile) full.emplace(TRefusal::kFileTooLarge, picture.parent_path());
          if (edit == TEdit::kTurn) {
            EXPECT_TRUE(s.Command(kCmdRotate90CW));
          } else {
            EXPECT_TRUE(s.Command(kCmdCrop));
            s.Drag({250, 50}, {50, 250});
          }
        }
        EXPECT_EQ(s.Boxes().size(), readOnlyFile ? 1 : 2);
        EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
        EXPECT_FALSE(s.Project().Modified());
        // Turned back, the objects are where they were within the
        // rounding of the turn; never moved, exactly.
        if (readOnlyFile) {
          EXPECT_EQ(LineDiff(project, s.ProjectSnapshot()), "");
        } else {
          ExpectMoved(before, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });
        }
        EXPECT_EQ(LineDiff(window, s.WindowSnapshot()), "");
        EXPECT_TRUE(FileBytes(picture) == bytes);
        // File > Close asks nothing.
        const auto asked = s.ProjectMessages().size();
        ASSERT_TRUE(s.Command(kFileClose));
        EXPECT_EQ(s.ProjectMessages().size(), asked) << s.ProjectMessages().join('|').toStdString();
        EXPECT_FALSE(s.Project().ProjectOpen());
        ASSERT_EQ(::chmod(picture.c_str(), 0644), 0);
      });
    }
}

// A kept turn writes the picture as a save of the work file would: through
// a link into the file it names, with the file's mode and group, and not
// over a read-only file, which is refused with its reason.
TEST_F(ImageGeometryTest, AKeptTurnFollowsLinksKeepsAccessAndRefusesAReadOnlyFile) {
  enum class TKind { kLink, kGroupOnly, kReadOnly };
  // Another group where the user may give it (the superuser may give any).
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  for (const TKind kind : {TKind::kLink, TKind::kGroupOnly, TKind::kReadOnly}) {
    SCOPED_TRACE(int(kind));
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Open(s);
      ASSERT_NE(form, nullptr);
      namespace fs = std::filesystem;
      // The file the system finds behind the image's name.
      fs::path real = picture;
      if (kind == TKind::kLink) {
        fs::create_directories(s.WorkFolder() / "photos");
        real = s.WorkFolder() / "photos" / "grid.png";
        fs::rename(picture, real);
        fs::create_symlink("photos/grid.png", picture);
      }
      const mode_t mode = kind == TKind::kReadOnly ? 0444 : 0640;
      ASSERT_EQ(::chmod(real.c_str(), mode), 0);
      ASSERT_EQ(::chown(real.c_str(), uid_t(-1), group), 0);
      const QByteArray bytes = FileBytes(real);
      const QImage original(QString::fromStdString(real.string()));
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(kind == TKind::kReadOnly ? msg::m4491 : msg::m6211));
      EXPECT_TRUE(s.Command(kCmdRotate90CW));
      struct stat st {};
      ASSERT_EQ(::stat(real.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
      EXPECT_EQ(st.st_gid, group);
      if (kind == TKind::kReadOnly) {
        ASSERT_FALSE(s.Boxes().isEmpty());
        const QStringList lines = s.Boxes().back().split('\n');
        ASSERT_EQ(lines.size(), 5) << s.Boxes().back().toStdString();
        EXPECT_EQ(lines[2], GetMsg(msg::m4491));
        EXPECT_EQ(lines[3], FormatMsg(msg::m6155, Text(QString::fromStdString(real.string()))));
        EXPECT_TRUE(FileBytes(real) == bytes);
        EXPECT_EQ(RasterSize(*form), QSize(kW, kH));
        return;
      }
      EXPECT_FALSE(s.Project().Modified());
      const QImage written(QString::fromStdString(real.string()));
      EXPECT_EQ(
          written.convertToFormat(QImage::Format_RGB888),
          original.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(90)));
      if (kind == TKind::kLink) {
        EXPECT_TRUE(fs::is_symlink(picture));
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(picture, ec), fs::path("photos/grid.png"));
      }
      for (const auto& e : fs::directory_iterator(real.parent_path()))
        EXPECT_EQ(e.path().string().find(".~"), std::string::npos) << e.path();
    });
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools
