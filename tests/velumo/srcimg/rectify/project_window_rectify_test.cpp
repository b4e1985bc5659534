// The rectification result through the real project window: written
// beside the work file, added under its source image, opened through the
// window factory.
#include <filesystem>

#include "rectify_fixture.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/project_form.h"
#include "velumo/project/window_hooks.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_rectify.h"

namespace velumo::testing {
namespace {

namespace fs = std::filesystem;

class ProjectWindowRectifyTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    InitImgIOLib();
    RectificationSetupDlgLP = TRectificationSetup{};
  }
  void TearDown() override {
    SetRectifyHooks({});
    ShutDownImgIOLib();
    RectifyTest::TearDown();
  }
  TempFolder work{"work"};
};

TEST_F(ProjectWindowRectifyTest, TheResultIsWrittenBesideTheProjectAndOpenedThroughTheFactory) {
  TProjectFormSeams seams;
  const fs::path prj = work.Path() / "facade.vwk";
  seams.askSaveName = [&](const QString&, const QString&) {
    return QString::fromStdString(prj.string());
  };
  QStringList errors;
  seams.showError = [&](const QString& text) { errors << text; };
  seams.showInfo = seams.showError;
  TProjectForm form(seams);
  ASSERT_TRUE(form.DoCmd_New());

  // The façade photograph as a file of the project's folder.
  TSceneProject scene(TiltedScene());
  const fs::path photo = work.Path() / "facade.bmp";
  Imarex::IImageFileWriter* writerRaw = nullptr;
  ASSERT_EQ(ImgIOExpert->CreateImageWriter(&writerRaw), 0);
  auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(writerRaw);
  ASSERT_EQ(writer->Write(2, photo.u16string().c_str(), scene.raster.get()), 0);
  ASSERT_TRUE(form.AddSourceImage(QString::fromStdString(photo.string())));
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  ASSERT_EQ(form.Project()->GetSourceImage(0, &srcRaw), 0u);
  scene.image = VelumoLib::testing::SrcRef::Adopt(srcRaw);
  const Kartex::T_POINT2D axis = scene.Model(scene.scene.OpticalAxis());
  scene.image->SetOpticalAxis(&axis);
  scene.AddScenePlumbLines();

  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  form.SetImageWindowFactory([&](TImageWindowKind kind, std::uint32_t src, std::uint32_t cmp,
                                 Fondix::StdRef<Imarex::IRasterImage> raster) {
    EXPECT_EQ(kind, TImageWindowKind::kRectified);
    EXPECT_TRUE(raster);
    made.emplace_back(src, cmp);
    return static_cast<TFenzoMDIChildForm*>(nullptr);
  });
  InstallRectifyHooks(form);
  answers.push_back(Press("OkBtn"));
  answers.push_back(Loop());
  QWidget main;
  const TRectifyResult result =
      DoCmd_Rectify({form.Project(), scene.image.get(), scene.raster.get(), &main});
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  EXPECT_EQ(scene.ComputedCount(), 1u);
  std::uint32_t srcId = 0;
  scene.image->GetID(&srcId);
  EXPECT_EQ(made, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{srcId, result.cmpId}}));
  auto rect = VelumoLib::testing::Rect(scene.image.get(), result.cmpId);
  ASSERT_TRUE(rect);
  char16_t name[VelumoLib::kFileNameChars] = {};
  ASSERT_EQ(rect->GetFileName(name, nullptr), 0u);
  const fs::path written(std::u16string{name});
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(written.parent_path(), work.Path());
  double focal = 0;
  rect->GetFocalDist(&focal);
  EXPECT_NEAR(focal, scene.scene.Params().camera.focalDist, 1e-4);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

}  // namespace
}  // namespace velumo::testing
