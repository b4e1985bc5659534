// The rectified bitmap the program writes beside the work file belongs to
// that project folder: a copy of the folder opens its own copy of the
// bitmap, while the photograph kept elsewhere is still found there.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "rectify_command.h"
#include "support/same_file.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using velumo::testing::SameFile;

class CopiedProjectBitmapTest : public SessionTest {
 protected:
  // A new project saved as `workFile` with the sample photograph, rectified
  // through the program and saved; answers the bitmap's name.
  fs::path RectifiedProject(const fs::path& workFile) {
    saveName = QString::fromStdString(workFile.string());
    fs::path bitmap;
    RunSession([&](TSession& s) {
      const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
      TSourceImageForm* source = s.OpenSourceFromTree(srcId);
      ASSERT_NE(source, nullptr);
      for (const TEdge& l : kFirstWalkLines)
        AddPlumbLine(source->SourceImage(), l.a, l.b, l.vertical, 0.0, 2);
      ExpectOpenRatioQuestion(s);
      const TRectifyRun run = RunRectifyCommand(s, srcId, source->SourceImage());
      ASSERT_NE(run.form, nullptr) << run.shown.join('|').toStdString();
      bitmap = ImageFileName(run.form->RectifiedImage());
      ASSERT_TRUE(s.Project().DoCmd_Save());
    });
    return bitmap;
  }
};

// Saved through a link to a work file in another folder, the bitmap goes
// beside the file the link names.
TEST_F(CopiedProjectBitmapTest, TheBitmapGoesWhereTheWorkFileLands) {
  const fs::path real = work.Path() / "real", link = work.Path() / "L" / "p.vwk";
  fs::create_directories(real);
  fs::create_directories(link.parent_path());
  fs::create_symlink("../real/p.vwk", link);
  const fs::path bitmap = RectifiedProject(link);
  EXPECT_TRUE(SameFile(bitmap.parent_path(), real)) << bitmap;
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(CopiedProjectBitmapTest, ACopiedFolderOpensItsOwnRectifiedBitmap) {
  const fs::path survey = work.Path() / "survey", variant = work.Path() / "survey-variant";
  fs::create_directories(survey);
  const fs::path bitmap = RectifiedProject(survey / "facciata.vwk");
  ASSERT_TRUE(SameFile(bitmap.parent_path(), survey)) << bitmap;
  fs::copy(survey, variant, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  saveName.clear();
  arguments = {QString::fromStdString((variant / "facciata.vwk").string())};
  RunSession([&](TSession& s) {
    ASSERT_TRUE(s.Project().ProjectOpen());
    VelumoLib::IVelumoProject* project = s.Project().GetProject();
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    ASSERT_EQ(project->GetSourceImage(0, &srcRaw), 0u);
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
    EXPECT_TRUE(SameFile(ImageFileName(src.get()), TSession::SamplePhoto()));
    VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
    ASSERT_EQ(src->GetComputedImage(0, &cmpRaw), 0u);
    const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
    EXPECT_EQ(ImageFileName(cmp.get()), variant / bitmap.filename());
    std::uint32_t srcId = 0, cmpId = 0;
    ASSERT_EQ(src->GetID(&srcId), 0u);
    ASSERT_EQ(cmp->GetID(&cmpId), 0u);
    EXPECT_NE(s.Project().OpenCmpImageForm(srcId, cmpId), nullptr);
    EXPECT_EQ(ImageFileName(cmp.get()), variant / bitmap.filename());
  });
}

}  // namespace
}  // namespace velumo::harness
