// The rectification result through the real project window: written
// beside the work file, added under its source image, opened through the
// window factory.
#include <filesystem>
#include <memory>
#include <optional>

#include "rectify_fixture.h"
#include "support/file_rights.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/write_failure_text.h"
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
    form.reset();
    scene.reset();
    ShutDownImgIOLib();
    RectifyTest::TearDown();
  }
  // A project saved in the work folder whose one source image is the
  // façade photograph with its plumb lines.
  void MakeProject() {
    scene.emplace(TiltedScene());
    const fs::path prj = work.Path() / "facade.vwk";
    seams.askSaveName = [prj](const QString&, const QString&) {
      return QString::fromStdString(prj.string());
    };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showInfo = seams.showError;
    form = std::make_unique<TProjectForm>(seams);
    ASSERT_TRUE(form->DoCmd_New());

    // The façade photograph as a file of the project's folder.
    const fs::path photo = work.Path() / "facade.bmp";
    Imarex::IImageFileWriter* writerRaw = nullptr;
    ASSERT_EQ(ImgIOExpert->CreateImageWriter(&writerRaw), 0);
    auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(writerRaw);
    ASSERT_EQ(writer->Write(2, photo.u16string().c_str(), scene->raster.get()), 0);
    ASSERT_TRUE(form->AddSourceImage(QString::fromStdString(photo.string())));
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    ASSERT_EQ(form->Project()->GetSourceImage(0, &srcRaw), 0u);
    scene->image = VelumoLib::testing::SrcRef::Adopt(srcRaw);
    const Kartex::T_POINT2D axis = scene->Model(scene->scene.OpticalAxis());
    scene->image->SetOpticalAxis(&axis);
    scene->AddScenePlumbLines();
  }
  TRectifyResult Rectify() {
    answers.push_back(Press("OkBtn"));
    answers.push_back(Loop());
    QWidget main;
    return DoCmd_Rectify({form->Project(), scene->image.get(), scene->raster.get(), &main});
  }
  int FilesInWork() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(work.Path())) ++n;
    return n;
  }

  TempFolder work{"work"};
  std::optional<TSceneProject> scene;
  TProjectFormSeams seams;
  std::unique_ptr<TProjectForm> form;
  QStringList errors;
};

TEST_F(ProjectWindowRectifyTest, TheResultIsWrittenBesideTheProjectAndOpenedThroughTheFactory) {
  MakeProject();
  TProjectForm& form = *this->form;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  form.SetImageWindowFactory([&](TImageWindowKind kind, std::uint32_t src, std::uint32_t cmp,
                                 Fondix::StdRef<Imarex::IRasterImage> raster) {
    EXPECT_EQ(kind, TImageWindowKind::kRectified);
    EXPECT_TRUE(raster);
    made.emplace_back(src, cmp);
    return static_cast<TFenzoMDIChildForm*>(nullptr);
  });
  InstallRectifyHooks(form);
  const TRectifyResult result = Rectify();
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  EXPECT_EQ(scene->ComputedCount(), 1u);
  std::uint32_t srcId = 0;
  scene->image->GetID(&srcId);
  EXPECT_EQ(made, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{srcId, result.cmpId}}));
  auto rect = VelumoLib::testing::Rect(scene->image.get(), result.cmpId);
  ASSERT_TRUE(rect);
  char16_t name[VelumoLib::kFileNameChars] = {};
  ASSERT_EQ(rect->GetFileName(name, nullptr), 0u);
  const fs::path written(std::u16string{name});
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(written.parent_path(), work.Path());
  double focal = 0;
  rect->GetFocalDist(&focal);
  EXPECT_NEAR(focal, scene->scene.Params().camera.focalDist, 1e-4);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// A bitmap the system will not let the program write: the message says
// why in words and where it tried; nothing is added and no file is left.
TEST_F(ProjectWindowRectifyTest, ABitmapThatCannotBeWrittenSaysWhyAndWhere) {
  MakeProject();
  InstallRectifyHooks(*form);
  const int files = FilesInWork();
  const QString folder = QString::fromStdString(work.Path().string());
  {
    // A folder that takes no new files, for a user without the root's rights.
    fs::permissions(work.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const TUserFileRights user;
    const TRectifyResult result = Rectify();
    fs::permissions(work.Path(), fs::perms::owner_all);
    EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
    EXPECT_EQ(boxes, QStringList{GetMsg(msg::m6157) + '\n' + FormatMsg(msg::m6158, Text(folder))});
  }
  boxes.clear();
  {
    // Files held to a size the bitmap exceeds: the system's reason.
    TRectifyResult result;
    {
      const TFileSizeLimit limit(4096);
      result = Rectify();
    }
    EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].split('\n');
    ASSERT_EQ(lines.size(), 2) << boxes[0].toStdString();
    EXPECT_EQ(lines[0], GetMsg(msg::m6157));
    const QString reason =
        QString::fromStdString(std::make_error_code(std::errc::file_too_large).message());
    EXPECT_TRUE(lines[1].contains(folder + "/facade_R")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(reason + ".")) << lines[1].toStdString();
  }
  EXPECT_EQ(scene->ComputedCount(), 0u);
  EXPECT_EQ(FilesInWork(), files);
}

// A full disk cannot be made in a test: the words the system's "no space"
// and "quota" get, beside those of a refused folder and any other reason.
TEST(WriteFailureTextTest, TheCauseInWordsAndWhere) {
  const fs::path file = "/lavori/rilievo/facade_R123456.bmp";
  const QString folder = "/lavori/rilievo";
  const struct {
    std::errc why;
    QString text;
  } cases[] = {
      {std::errc::no_space_on_device, FormatMsg(msg::m6159, Text(folder))},
      {std::errc::permission_denied, FormatMsg(msg::m6158, Text(folder))},
      {std::errc::read_only_file_system, FormatMsg(msg::m6153, Text(folder))},
      {std::errc::io_error, FormatMsg(msg::m6156, Text(QString::fromStdString(file.string())),
                                      Text(QString::fromStdString(
                                          std::make_error_code(std::errc::io_error).message())))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WriteFailureText(file, std::make_error_code(c.why)), c.text) << int(c.why);
  EXPECT_EQ(WriteFailureText(file, {EDQUOT, std::generic_category()}),
            FormatMsg(msg::m6159, Text(folder)));
  EXPECT_TRUE(WriteFailureText(file, {}).isEmpty());
}

}  // namespace
}  // namespace velumo::testing
