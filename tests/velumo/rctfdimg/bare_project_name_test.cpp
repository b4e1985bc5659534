// A project started by its bare file name from its own folder, as a person
// does from a terminal: the program keeps the work file's full name, so the
// rectify command writes its bitmap beside the work file and adds the image,
// also after the current folder has moved to another one.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <filesystem>

#include "rectify_command.h"
#include "support/current_folder.h"
#include "support/same_file.h"
#include "support/temp_folder.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

using velumo::testing::SameFile;

std::uint32_t FirstSourceId(TSession& s) {
  std::uint32_t id = 0;
  VelumoLib::IVelumoProject* project = s.Project().GetProject();
  EXPECT_TRUE(project && project->GetSourceImageID(0, &id) == 0);
  return id;
}

class BareProjectNameTest : public SessionTest {
 protected:
  // The sample photograph with the first walk's plumb lines, saved as
  // <folder>/facciata.vwk through the program.
  void MakeProject(const fs::path& folder) {
    fs::create_directories(folder);
    arguments.clear();
    saveName = QString::fromStdString((folder / "facciata.vwk").string());
    RunSession([](TSession& s) {
      const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
      VelumoLib::IVelumoSrcImage* raw = nullptr;
      ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &raw), 0u);
      const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
      for (const TEdge& l : kFirstWalkLines)
        AddPlumbLine(image.get(), l.a, l.b, l.vertical, 0.0, 2);
      ASSERT_TRUE(s.Command(113)) << "File Save";
    });
  }
};

TEST_F(BareProjectNameTest, RectifyWritesBesideTheWorkFileWhereverTheCurrentFolderIs) {
  const struct {
    const char* name;
    bool moveAway;  // the current folder changes once the project is open
  } rows[] = {{"here", false}, {"moved", true}};
  const velumo::testing::TempFolder elsewhere("elsewhere");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = work.Path() / row.name;
    MakeProject(folder);
    ASSERT_TRUE(fs::exists(folder / "facciata.vwk"));
    arguments = {QStringLiteral("facciata.vwk")};
    const velumo::testing::CurrentFolder inProjectFolder(folder);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Project().ProjectOpen());
      if (row.moveAway) QDir::setCurrent(QString::fromStdString(elsewhere.Path().string()));
      const std::uint32_t srcId = FirstSourceId(s);
      TSourceImageForm* source = s.OpenSourceFromTree(srcId);
      ASSERT_NE(source, nullptr);
      ExpectOpenRatioQuestion(s);
      const TRectifyRun run = RunRectifyCommand(s, srcId, source->SourceImage());
      ASSERT_NE(run.form, nullptr)
          << run.shown.join('|').toStdString() << " / " << s.Boxes().join('|').toStdString();
      // The bitmap lies beside the work file, and the project names it there.
      const fs::path bitmap = ImageFileName(run.form->RectifiedImage());
      EXPECT_TRUE(bitmap.is_absolute()) << bitmap;
      EXPECT_TRUE(SameFile(bitmap.parent_path(), folder)) << bitmap;
      EXPECT_TRUE(fs::is_regular_file(folder / bitmap.filename())) << bitmap;
      EXPECT_TRUE(SameFile(ProjectFileName(s.Project().GetProject()), folder / "facciata.vwk"));
    });
  }
}

}  // namespace
}  // namespace velumo::harness
