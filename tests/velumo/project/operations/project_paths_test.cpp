// Work-file names as the system resolves them: Save as onto a link writes
// through it and counts the folder the file lands in; a name with ".."
// after a link to a folder opens the file the system finds, from the
// command line and from the open command.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/current_folder.h"
#include "support/same_file.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

using velumo::testing::SameFile;

fs::path FirstImageFile(VelumoLib::IVelumoProject* project) {
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (!project || project->GetSourceImage(0, &raw) != 0 || !raw) return {};
  const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  return ImageFileName(image.get());
}

class ProjectPathsTest : public SessionTest {
 protected:
  // A project with one photograph beside its work file.
  void NewSurvey(TSession& s, const fs::path& workFile) {
    fs::create_directories(workFile.parent_path());
    saveName = QString::fromStdString(workFile.string());
    const fs::path picture = s.WriteGridPicture(
        {400, 300, 50}, fs::relative(workFile.parent_path() / "photo.png", work.Path()).string());
    s.NewProjectWithImage(picture);
    ASSERT_TRUE(s.Project().DoCmd_Save());
  }
  // survey/p.vwk saved as `file` through File Save as, answering Yes to
  // taking the images along.
  void SaveSurveyAs(TSession& s, const fs::path& file) {
    NewSurvey(s, work.Path() / "survey" / "p.vwk");
    yesNoCancel = TPrjAnswer::kYes;
    saveName = QString::fromStdString(file.string());
    ASSERT_TRUE(s.Command(114)) << "File Save as";
  }
};

// L/d/dang.vwk -> ../real/dir/new.vwk: the file is written in L/real/dir,
// the link stays, and the photograph goes along into L/real/dir.
TEST_F(ProjectPathsTest, SaveAsOntoALinkCopiesTheImagesWhereTheFileLands) {
  const fs::path landing = work.Path() / "L" / "real" / "dir";
  const fs::path link = work.Path() / "L" / "d" / "dang.vwk";
  fs::create_directories(landing);
  fs::create_directories(link.parent_path());
  fs::create_symlink("../real/dir/new.vwk", link);
  RunSession([&](TSession& s) {
    SaveSurveyAs(s, link);
    EXPECT_TRUE(s.ProjectMessages().contains(GetMsg(msg::m4551)));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(landing / "new.vwk")));
    EXPECT_TRUE(fs::is_regular_file(landing / "photo.png"));
    EXPECT_FALSE(fs::exists(link.parent_path() / "photo.png"));
    EXPECT_TRUE(SameFile(FirstImageFile(s.Project().GetProject()), landing / "photo.png"));
    EXPECT_FALSE(s.Project().Modified());
  });
  // Saved a second time through the link, it stays a link.
  EXPECT_TRUE(fs::is_symlink(link));
  auto stored = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  ASSERT_EQ(stored->LoadFromFile(link.u16string().c_str(), nullptr), 0u);
  EXPECT_TRUE(SameFile(FirstImageFile(stored.get()), landing / "photo.png"));
}

// A link in another folder naming a file beside the project: the project
// does not move, and nothing is asked or copied.
TEST_F(ProjectPathsTest, SaveAsOntoALinkIntoTheProjectsOwnFolderAsksNothing) {
  const fs::path link = work.Path() / "L" / "d" / "same.vwk";
  fs::create_directories(link.parent_path());
  fs::create_symlink("../../survey/other.vwk", link);
  RunSession([&](TSession& s) {
    SaveSurveyAs(s, link);
    EXPECT_FALSE(s.ProjectMessages().contains(GetMsg(msg::m4551)));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work.Path() / "survey" / "other.vwk")));
    EXPECT_FALSE(fs::exists(link.parent_path() / "photo.png"));
    EXPECT_EQ(FirstImageFile(s.Project().GetProject()), work.Path() / "survey" / "photo.png");
  });
}

// L/c/linkdir -> ../../elsewhere/inner: L/c/linkdir/../facade.vwk is
// elsewhere/facade.vwk for the system, while the text without ".." names
// L/c/facade.vwk, which does not exist.
class DottedNameTest : public ProjectPathsTest {
 protected:
  // elsewhere/facade.vwk with its photograph, and the link to a folder.
  void MakeFacade() {
    fs::create_directories(elsewhere / "inner");
    fs::create_directories(work.Path() / "L" / "c");
    fs::create_symlink("../../elsewhere/inner", work.Path() / "L" / "c" / "linkdir");
    RunSession([&](TSession& s) { NewSurvey(s, elsewhere / "facade.vwk"); });
    saveName.clear();
  }
  fs::path elsewhere = work.Path() / "elsewhere";
};

TEST_F(DottedNameTest, TheCommandLineOpensTheFileTheSystemFinds) {
  MakeFacade();
  const velumo::testing::CurrentFolder inWork(work.Path());
  const QString relative = QStringLiteral("L/c/linkdir/../facade.vwk");
  for (const QString& name :
       {relative, QString::fromStdString((work.Path() / relative.toStdString()).string())}) {
    SCOPED_TRACE(name.toStdString());
    arguments = {name};
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Project().ProjectOpen());
      EXPECT_TRUE(SameFile(s.Project().FileName().toStdU16String(), elsewhere / "facade.vwk"));
      // The name kept is one the system reads the same way later.
      EXPECT_EQ(fs::path(s.Project().FileName().toStdU16String()).lexically_normal(),
                fs::path(s.Project().FileName().toStdU16String()));
      EXPECT_TRUE(SameFile(FirstImageFile(s.Project().GetProject()), elsewhere / "photo.png"));
    });
  }
}

TEST_F(DottedNameTest, TheOpenCommandAndTheRecentListOpenTheFileTheSystemFinds) {
  MakeFacade();
  const velumo::testing::CurrentFolder inWork(work.Path());
  RunSession([&](TSession& s) {
    ASSERT_TRUE(s.Project().DoCmd_Open(QStringLiteral("L/c/linkdir/../facade.vwk"), -1));
    EXPECT_TRUE(SameFile(s.Project().FileName().toStdU16String(), elsewhere / "facade.vwk"));
    // Closed, it goes on the recent list under a name that opens it again.
    ASSERT_TRUE(s.Project().DoCmd_Close());
    ASSERT_TRUE(s.Project().DoCmd_Open(QString(), 0));
    EXPECT_TRUE(SameFile(s.Project().FileName().toStdU16String(), elsewhere / "facade.vwk"));
  });
}

}  // namespace
}  // namespace velumo::harness
