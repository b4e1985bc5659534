// Lens corrections of a photograph, then the project closed without saving
// or the program stopped by a signal: the corrected bitmaps the program
// wrote that no save recorded are removed; those a save recorded (whatever
// became of that work file since), the photograph and a bitmap the user had
// beside them stay. The bitmaps and the work file are the user's files:
// readable as the umask lets new files be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/project/img_info_dialog.h"
#include "velumo/project/project_tree.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_undistort.h"
#include "velumo/srcimg/undistort_wait_dialog.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1200, kHeight = 800;
constexpr double kBarrel = -3.0e-7;  // distorted = centre + d (1 + k |d|^2)
constexpr std::uint16_t kFileSave = 113, kFileSaveAs = 114, kFileClose = 115;
const QPointF kCentre{kWidth / 2.0, kHeight / 2.0};

QPointF Distort(QPointF p) {
  const QPointF d = p - kCentre;
  return kCentre + d * (1 + kBarrel * (d.x() * d.x() + d.y() * d.y()));
}

// A grid of straight lines as a lens with barrel distortion shows it.
QImage DistortedGrid() {
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 2));
  const auto curve = [&](QPointF a, QPointF b) {
    QPainterPath path(Distort(a));
    for (int i = 1; i <= 64; ++i) path.lineTo(Distort(a + (b - a) * (i / 64.0)));
    painter.drawPath(path);
  };
  for (int y = 50; y < kHeight; y += 100) curve({50, double(y)}, {kWidth - 50.0, double(y)});
  for (int x = 50; x < kWidth; x += 100) curve({double(x), 50}, {double(x), kHeight - 50.0});
  return image;
}

std::set<fs::path> FilesEndingIn(const fs::path& folder, const std::string& extension) {
  std::set<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) out.insert(entry.path());
  return out;
}

std::set<fs::path> Bitmaps(const fs::path& folder) {
  return FilesEndingIn(folder, ".bmp");
}

// The files of every image a work file names, beside it where relative.
std::vector<fs::path> NamedFiles(const fs::path& workFile) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  std::uint32_t version = 0, sources = 0;
  std::vector<fs::path> out;
  if (project->LoadFromFile(workFile.u16string().c_str(), &version) != 0) {
    ADD_FAILURE() << "cannot read " << workFile;
    return out;
  }
  project->GetSourceImageCount(&sources);
  for (std::uint32_t i = 0; i < sources; ++i) {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    if (project->GetSourceImage(i, &raw) != 0 || !raw) continue;
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    out.push_back(workFile.parent_path() / ImageFileName(src.get()));
  }
  return out;
}

class UnsavedBitmapsTest : public SessionTest {
 protected:
  // The photograph in a new project, its window open with the axis and
  // three markers on lines of the grid; its ID.
  std::uint32_t PhotoWithMarkers(TSession& s) {
    photo = s.WorkFolder() / "grid.png";
    EXPECT_TRUE(DistortedGrid().save(QString::fromStdString(photo.string())));
    const std::uint32_t photoId = s.NewProjectWithImage(photo);
    TSourceImageForm* form = s.OpenSourceFromTree(photoId);
    EXPECT_NE(form, nullptr);
    if (!form) return photoId;
    const auto model = [](QPointF p) {
      return VelumoLib::RasterToDrawing({p.x(), p.y()}, kHeight);
    };
    const T_POINT2D axis = model(kCentre);
    form->SourceImage()->SetOpticalAxis(&axis);
    const QPointF edges[][2] = {
        {{150, 50}, {1050, 50}}, {{150, 750}, {1050, 750}}, {{50, 150}, {50, 650}}};
    for (const auto& e : edges)
      AddMarker(form->SourceImage(), model(Distort(e[0])), model(Distort(e[1])),
                model(Distort((e[0] + e[1]) / 2)));
    return photoId;
  }

  // One lens correction of the photograph's window, through the main
  // window; the bitmap it wrote in `folder` (the work folder by default).
  fs::path Correct(TSession& s, std::uint32_t photoId, fs::path folder = {}) {
    if (folder.empty()) folder = s.WorkFolder();
    TSourceImageForm* form = s.OpenSourceFromTree(photoId);
    EXPECT_NE(form, nullptr);
    const std::set<fs::path> before = Bitmaps(folder);
    s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
    EXPECT_TRUE(s.Command(kCmdUndistort));
    s.Settle();
    std::set<fs::path> added;
    for (const fs::path& p : Bitmaps(folder))
      if (!before.count(p)) added.insert(p);
    EXPECT_EQ(added.size(), 1u) << s.Boxes().join('|').toStdString();
    return added.empty() ? fs::path() : *added.begin();
  }

  // A correction, then the project saved with `save`; the bitmap.
  fs::path CorrectAndSave(TSession& s, std::uint32_t photoId, std::uint16_t save = kFileSave) {
    const fs::path file = Correct(s, photoId);
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(s.Command(save));
    return file;
  }

  // A change the project's save question is about.
  static void ChangeSomething(TSession& s, std::uint32_t photoId) {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(photoId, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    AddMarker(image.get(), {10, 10}, {110, 10}, {60, 11});
    EXPECT_TRUE(s.Project().Modified());
  }

  // File > Close, answered No to saving.
  void CloseAnsweringNo(TSession& s) {
    yesNoCancel = TPrjAnswer::kNo;
    ASSERT_TRUE(s.Command(kFileClose));
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
  }

  // Opens the work file again: every image it names has its file.
  static void ExpectOpensWhole(TSession& s, const fs::path& workFile) {
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(workFile.string()), -1));
    s.Settle();
    for (const fs::path& file : NamedFiles(workFile))
      EXPECT_TRUE(fs::exists(file)) << workFile << " names " << file;
  }

  fs::path photo;
};

TEST_F(UnsavedBitmapsTest, ClosingWithoutSavingRemovesOnlyTheBitmapsItWroteForUnsavedImages) {
  RunSession([this](TSession& s) {
    const std::uint32_t photoId = PhotoWithMarkers(s);
    // A bitmap of the user's, named as the program names its own.
    const fs::path users = s.WorkFolder() / "facciata_Uuser01.bmp";
    std::ofstream(users) << "the user's";

    const fs::path saved = Correct(s, photoId);
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const fs::path second = Correct(s, photoId);
    const fs::path third = Correct(s, photoId);
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(s.Project().Modified());

    CloseAnsweringNo(s);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_TRUE(fs::exists(saved)) << "the saved project holds it";
    EXPECT_TRUE(fs::exists(users));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(fs::exists(s.WorkFolder() / "facciata.vwk"));
  });
}

// A copy of the project saved into another folder, the pictures taken
// along: the bitmap the first work file names stays when the copy is then
// closed without saving; one no save recorded goes.
TEST_F(UnsavedBitmapsTest, SaveAsIntoAnotherFolderKeepsTheBitmapTheFirstWorkFileNames) {
  saveName = QString::fromStdString((work.Path() / "first.vwk").string());
  RunSession([this](TSession& s) {
    const std::uint32_t photoId = PhotoWithMarkers(s);
    const fs::path first = s.WorkFolder() / "first.vwk";
    const fs::path corrected = CorrectAndSave(s, photoId, kFileSaveAs);
    const fs::path other = s.WorkFolder() / "other";
    fs::create_directory(other);
    const fs::path copy = other / "copy.vwk";
    saveName = QString::fromStdString(copy.string());
    yesNoCancel = TPrjAnswer::kYes;  // the pictures go along
    ASSERT_TRUE(s.Command(kFileSaveAs));
    s.Settle();
    ASSERT_EQ(s.Project().FileName(), saveName);
    const fs::path unsaved = Correct(s, photoId, other);
    ASSERT_FALSE(unsaved.empty());
    ChangeSomething(s, photoId);

    CloseAnsweringNo(s);
    EXPECT_TRUE(fs::exists(corrected)) << "first.vwk names it";
    EXPECT_FALSE(fs::exists(unsaved));
    ExpectOpensWhole(s, first);
    CloseAnsweringNo(s);
    ExpectOpensWhole(s, copy);
  });
}

// The work file renamed by another program: the bitmaps saves recorded in
// it stay after a close without saving; one no save recorded goes.
TEST_F(UnsavedBitmapsTest, AWorkFileRenamedOutsideKeepsItsBitmaps) {
  saveName = QString::fromStdString((work.Path() / "first.vwk").string());
  RunSession([this](TSession& s) {
    const std::uint32_t photoId = PhotoWithMarkers(s);
    const fs::path saved = CorrectAndSave(s, photoId);
    const fs::path unsaved = Correct(s, photoId);
    ASSERT_FALSE(unsaved.empty());
    const fs::path renamed = s.WorkFolder() / "first-final.vwk";
    fs::rename(s.WorkFolder() / "first.vwk", renamed);
    ChangeSomething(s, photoId);

    CloseAnsweringNo(s);
    EXPECT_TRUE(fs::exists(saved)) << "first-final.vwk names it";
    EXPECT_FALSE(fs::exists(unsaved));
    EXPECT_TRUE(fs::exists(photo));
    ExpectOpensWhole(s, renamed);
  });
}

// A stop signal ends the program as Exit answered No would, without a
// question: the bitmap no save recorded goes, the saved ones and the work
// file stay as they were, and no temporary file is left.
class StopSignalTest : public UnsavedBitmapsTest, public ::testing::WithParamInterface<int> {
 protected:
  // The photograph corrected and saved, then corrected once more.
  void SavedThenUnsaved(TSession& s) {
    photoId = PhotoWithMarkers(s);
    workFile = s.WorkFolder() / "facciata.vwk";
    saved = CorrectAndSave(s, photoId);
    savedBytes = FileBytes(workFile);
    unsaved = Correct(s, photoId);
    EXPECT_FALSE(unsaved.empty());
  }

  // The program has ended and left only what the save wrote.
  void ExpectEndedAsSaved(TSession& s) {
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_FALSE(s.Main().isVisible());
    EXPECT_FALSE(fs::exists(unsaved));
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_EQ(FileBytes(workFile), savedBytes);
    EXPECT_EQ(FilesEndingIn(s.WorkFolder(), ".tmp"), std::set<fs::path>());
  }

  std::uint32_t photoId = 0;
  fs::path workFile, saved, unsaved;
  QByteArray savedBytes;
};

TEST_P(StopSignalTest, EndsTheProgramDroppingOnlyWhatNoSaveRecorded) {
  RunSession([this](TSession& s) {
    SavedThenUnsaved(s);
    const auto asked = s.ProjectMessages().size();
    ASSERT_EQ(std::raise(GetParam()), 0);
    s.Settle();
    EXPECT_EQ(s.ProjectMessages().size(), asked) << "nothing is asked";
    ExpectEndedAsSaved(s);
  });
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "Term"
                                              : info.param == SIGINT ? "Int"
                                                                     : "Hup");
                         });

// The signal while a save waits on its backup question: the save goes to
// its end, the program then ends, and the work file names the bitmap.
TEST_F(StopSignalTest, ASaveUnderWayGoesToItsEnd) {
  RunSession([this](TSession& s) {
    const std::uint32_t photoId = PhotoWithMarkers(s);
    const fs::path workFile = s.WorkFolder() / "facciata.vwk";
    const fs::path corrected = Correct(s, photoId);
    ASSERT_FALSE(corrected.empty());
    // The backup's name taken by a folder: the save asks whether to go on.
    fs::create_directory(workFile.string() + ".bak");
    const TMsgBox::THandler previous =
        TMsgBox::Install([](const QString&, TMsgIcon, TMsgButtons buttons) {
          EXPECT_EQ(buttons, TMsgButtons::kOkCancel);
          std::raise(SIGTERM);
          return TMsgAnswer::kOk;
        });
    const bool savedNow = s.Command(kFileSave);
    TMsgBox::Install(previous);
    ASSERT_TRUE(savedNow);
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_FALSE(s.Main().isVisible());
    EXPECT_TRUE(fs::exists(corrected));
    const std::vector<fs::path> named = NamedFiles(workFile);
    EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const fs::path& file) {
      std::error_code ec;
      return fs::equivalent(file, corrected, ec);
    })) << "the work file names the corrected image";
    EXPECT_EQ(FilesEndingIn(s.WorkFolder(), ".tmp"), std::set<fs::path>());
  });
}

// The signal while a dialog waits for the user: the dialog is cancelled,
// what it was to change stays unchanged, and the program then ends.
TEST_F(StopSignalTest, AnOpenDialogIsCancelledFirst) {
  RunSession([this](TSession& s) {
    SavedThenUnsaved(s);
    s.Project().Tree()->setCurrentItem(
        FindTreeNodeByData(s.Project().Tree(), {photoId, kNoImageId}));
    s.Settle();
    int result = -1;
    s.Answer<TImgInfoDialog>([&](TImgInfoDialog& d) {
      d.findChild<QLineEdit*>("Gen_ImgSubjEdit")->setText("North façade");
      QMetaObject::invokeMethod(
          &d, [] { std::raise(SIGTERM); }, Qt::QueuedConnection);
      result = d.exec();
    });
    EXPECT_TRUE(s.Command(416));
    s.Settle();
    EXPECT_EQ(result, QDialog::Rejected);
    ExpectEndedAsSaved(s);
  });
}

// The signal while a correction computes: the correction ends and joins
// the project, then the program ends and drops it with its bitmap.
TEST_F(StopSignalTest, RunningWorkEndsFirst) {
  RunSession([this](TSession& s) {
    SavedThenUnsaved(s);
    ASSERT_NE(s.OpenSourceFromTree(photoId), nullptr);
    bool finished = false;
    s.Answer<TUndistortWaitDialog>([&](TUndistortWaitDialog& d) {
      QMetaObject::invokeMethod(
          &d, [] { std::raise(SIGTERM); }, Qt::QueuedConnection);
      d.exec();
      finished = !d.Cancelled();
    });
    EXPECT_TRUE(s.Command(kCmdUndistort));
    s.Settle();
    EXPECT_TRUE(finished) << "the work is not cut short";
    EXPECT_EQ(s.Boxes().size(), 0) << s.Boxes().join('|').toStdString();
    ExpectEndedAsSaved(s);
    EXPECT_EQ(Bitmaps(s.WorkFolder()), std::set<fs::path>{saved});
  });
}

// The corrected bitmap and the work file take the mode the umask gives new
// files, as the photograph the user made has: one sharing the
// folder opens them as the photograph.
TEST_F(UnsavedBitmapsTest, CorrectedBitmapsAndTheWorkFileHaveTheModeTheUmaskGives) {
  const struct { mode_t umask, expected; } cases[] = {{022, 0644}, {027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    // New files every time: a file replaced keeps its mode.
    for (const auto& e : fs::directory_iterator(work.Path())) fs::remove_all(e.path());
    const mode_t old = ::umask(c.umask);
    RunSession([this, &c](TSession& s) {
      const std::uint32_t photoId = PhotoWithMarkers(s);
      const fs::path corrected = Correct(s, photoId);
      ASSERT_FALSE(corrected.empty());
      ASSERT_TRUE(s.Project().DoCmd_Save());
      const auto modeOf = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
      };
      EXPECT_EQ(modeOf(photo), c.expected) << "as the user's own files";
      EXPECT_EQ(modeOf(corrected), c.expected) << std::oct << modeOf(corrected);
      EXPECT_EQ(modeOf(s.WorkFolder() / "facciata.vwk"), c.expected);
    });
    ::umask(old);
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools
