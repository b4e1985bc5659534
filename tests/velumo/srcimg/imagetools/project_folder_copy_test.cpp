// A project folder copied whole works on its own photographs: a turn in the
// copy rewrites the copy's file and leaves the original project's alone.
// Photographs kept in another folder are found there from either project.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumolib/project/project.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 400, kH = 300;

QByteArray Bytes(const fs::path& file) {
  QFile f(QString::fromStdString(file.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QSize PictureSize(const fs::path& file) {
  return QImage(QString::fromStdString(file.string())).size();
}

// The first source image of a work file as the program would read it: its
// file name and its first plumb line's first point.
struct TStored {
  fs::path file;
  T_POINT2D lineStart{0, 0};
};
TStored Stored(const fs::path& workFile) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  TStored out;
  if (project->LoadFromFile(workFile.u16string().c_str(), nullptr) != 0) {
    ADD_FAILURE() << "cannot read " << workFile;
    return out;
  }
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project->GetSourceImage(0, &raw) != 0 || !raw) return out;
  const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  out.file = ImageFileName(image.get());
  const TObjects objects = ReadObjects(image.get());
  if (!objects.linePoints.empty()) out.lineStart = objects.linePoints[0];
  return out;
}

class ProjectFolderCopyTest : public SessionTest {
 protected:
  // survey/p.vwk with the grid picture at `picture` and a plumb line,
  // saved through the program.
  void MakeSurvey(const fs::path& picture) {
    fs::create_directories(survey);
    fs::create_directories(picture.parent_path());
    saveName = QString::fromStdString((survey / "p.vwk").string());
    RunSession([&](TSession& s) {
      const fs::path written =
          s.WriteGridPicture({kW, kH, 50}, fs::relative(picture, work.Path()).string());
      SavedWithPlumbLine(s, written, {10, 20}, {10, 80});
    });
  }
  // The window of the open project's first photograph, from the tree.
  static TSourceImageForm* OpenFirstPhotograph(TSession& s) {
    std::uint32_t id = 0;
    if (!s.Project().ProjectOpen() || s.Project().GetProject()->GetSourceImageID(0, &id) != 0) {
      ADD_FAILURE() << "no project with a photograph";
      return nullptr;
    }
    return s.OpenSourceFromTree(id);
  }
  // Opens the work file from the command line, its first photograph from
  // the tree, and turns it clockwise, kept.
  void TurnFirstPhotograph(const fs::path& workFile) {
    arguments = {QString::fromStdString(workFile.string())};
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenFirstPhotograph(s);
      ASSERT_NE(form, nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      EXPECT_TRUE(s.Command(kCmdRotate90CW));
      EXPECT_FALSE(s.Project().Modified());
    });
  }

  fs::path survey = work.Path() / "survey";
  fs::path variant = work.Path() / "survey-variant";
};

TEST_F(ProjectFolderCopyTest, ATurnInACopiedProjectFolderChangesOnlyTheCopy) {
  MakeSurvey(survey / "photo.png");
  fs::copy(survey, variant, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const QByteArray original = Bytes(survey / "photo.png");
  const QByteArray originalWork = Bytes(survey / "p.vwk");

  TurnFirstPhotograph(variant / "p.vwk");

  // The copy's photograph turned, the original's bytes did not change.
  EXPECT_EQ(PictureSize(variant / "photo.png"), QSize(kH, kW));
  EXPECT_EQ(Bytes(survey / "photo.png"), original);
  EXPECT_EQ(Bytes(survey / "p.vwk"), originalWork);
  // The copy's work file names its own photograph, with the turned marks;
  // the original's still names its own, with the marks as they were.
  const TStored copy = Stored(variant / "p.vwk");
  EXPECT_EQ(copy.file, variant / "photo.png");
  EXPECT_NEAR(copy.lineStart.x, 20, 1e-9);
  EXPECT_NEAR(copy.lineStart.y, kW - 10, 1e-9);
  const TStored first = Stored(survey / "p.vwk");
  EXPECT_EQ(first.file, survey / "photo.png");
  EXPECT_NEAR(first.lineStart.x, 10, 1e-9);
  EXPECT_NEAR(first.lineStart.y, 20, 1e-9);

  // And the other way round: a turn in the original leaves the copy.
  const QByteArray turnedCopy = Bytes(variant / "photo.png");
  TurnFirstPhotograph(survey / "p.vwk");
  EXPECT_EQ(PictureSize(survey / "photo.png"), QSize(kH, kW));
  EXPECT_EQ(Bytes(variant / "photo.png"), turnedCopy);
}

TEST_F(ProjectFolderCopyTest, PhotographsInAnotherFolderAreFoundThereFromBothProjects) {
  const fs::path shared = work.Path() / "photos" / "photo.png";
  MakeSurvey(shared);
  fs::copy(survey, variant, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const fs::path& folder : {survey, variant}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(Stored(folder / "p.vwk").file, shared);
    arguments = {QString::fromStdString((folder / "p.vwk").string())};
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenFirstPhotograph(s);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(ImageFileName(form->SourceImage()), shared);
    });
  }
  TurnFirstPhotograph(variant / "p.vwk");
  EXPECT_EQ(PictureSize(shared), QSize(kH, kW));
  EXPECT_EQ(Stored(variant / "p.vwk").file, shared);
}

}  // namespace
}  // namespace velumo::harness::imagetools
