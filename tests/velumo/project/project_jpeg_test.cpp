// Opening a project carried by a JPEG picture, through the real program.
#include <gtest/gtest.h>

#include <QDockWidget>

#include "platform/rasfil/image_file_probe.h"
#include "project_form_fixture.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/project/project_save.h"
#include "velumolib/project/appended_block.h"

namespace velumo::testing {
namespace {

// Makes JPEG files that carry a project and opens them with command 102, the fixture answering the
// file questions. The carrier is built before Run, from a project held only in memory. Checks
// inside Run look at the opened project; those after it look at the errors and at the picture's
// bytes, which opening must not change.
class ProjectJpegTest : public ProjectFormTest {
 protected:
  // A copy of the sample with a project of one source image and one
  // rectified image appended, as an export with vectors leaves it.
  fs::path MakeCarrier(const std::string& name) {
    const fs::path file = carriers.Path() / name;
    fs::copy_file(Sample(), file);
    // Built without an image library, since no program runs yet; file information is enough to
    // fill the records.
    auto p = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(nullptr));
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    EXPECT_EQ(Rasfil::GetImageFileInfo(Sample().u16string().c_str(), &info), 0);
    uint32_t src = 0, cmp = 0;
    EXPECT_EQ(p->AddSourceImage(&info, &src), 0u);
    // Both records are filled from the sample's information, so neither names the carrier.
    EXPECT_EQ(p->AddCmpImage(src, VelumoLib::kCompKindRect, &info, &cmp), 0u);
    EXPECT_EQ(VelumoLib::AppendDataToFile(p.get(), src, cmp, file.u16string().c_str(),
                                          kProjectDataVersion),
              0u);
    return file;
  }
  // Answers an empty path when either image is missing, so a comparison with the carrier fails
  // instead of using a null pointer. The source is adopted before the second call, so an early
  // return releases it too.
  fs::path ComputedFile() const {
    VelumoLib::IVelumoSrcImage* src = nullptr;
    VelumoLib::IVelumoCmpImage* cmp = nullptr;
    if (project->Project()->GetSourceImage(0, &src) != 0) return {};
    auto s = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(src);
    if (s->GetComputedImage(0, &cmp) != 0) return {};
    auto c = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
    return ImageFileName(c.get());
  }

  // Kept apart from the work folder, so a file left beside a picture shows up in a simple count.
  TempFolder carriers{"carriers"};
};

// Any letter case of .jpg, .jpeg and .jif.
TEST_F(ProjectJpegTest, AJpegWithAProjectOpensAndIsSavedAsAWorkFileAtOnce) {
  for (const std::string name : {"scatto.jif", "scatto2.JPG", "scatto3.jpeg"}) {
    const fs::path carrier = MakeCarrier(name);
    const std::string before = ReadAll(carrier);
    openName = QString::fromStdString(carrier.string());
    saveAsked = 0;
    // Removes the work file of the round before, so finding one later proves that this round saved
    // it. Removing a missing file is no error.
    fs::remove(saveName.toStdString());
    Run([&](TMainForm& form) {
      form.ExecCommand(102);
      ASSERT_TRUE(project->ProjectOpen()) << name;
      EXPECT_TRUE(openFilter.contains("*.vwk") && openFilter.contains("*.jpg"))
          << openFilter.toStdString();
      EXPECT_EQ(saveAsked, 1);
      EXPECT_EQ(project->GetPrjFileName(), saveName);
      EXPECT_TRUE(fs::exists(saveName.toStdString()));
      ASSERT_EQ(SourceNodes(), 1);
      EXPECT_EQ(project->Tree()->topLevelItem(0)->child(0)->childCount(), 1);
      // The picture itself is the computed image.
      EXPECT_EQ(ComputedFile(), carrier);
      EXPECT_FALSE(project->Modified());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Compared after Run, so closing the project is covered as well as opening it.
    EXPECT_EQ(ReadAll(carrier), before);
  }
}

TEST_F(ProjectJpegTest, CancellingTheWorkFileNameClosesTheProjectAgain) {
  openName = QString::fromStdString(MakeCarrier("scatto.jif").string());
  // An empty name stands for a cancelled question.
  saveName.clear();
  Run([&](TMainForm& form) {
    form.ExecCommand(102);
    EXPECT_FALSE(project->ProjectOpen());
    EXPECT_FALSE(form.Dock("ProjectDockableWnd")->isVisible());
    // Nothing to remember: the picture is not a work file.
    EXPECT_EQ(AppGlobals->JobMRUList->Count(), 0u);
  });
  // Cancelling is the user's choice, so no error is shown.
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ProjectJpegTest, APictureWithoutAProjectIsRefusedWithAMessage) {
  const fs::path plain = carriers.Path() / "semplice.jpg";
  fs::copy_file(Sample(), plain);
  openName = QString::fromStdString(plain.string());
  QString expected;
  Run([&](TMainForm& form) {
    expected = FormatMsg(msg::m7025, Text(QStringLiteral("semplice.jpg")));
    form.ExecCommand(102);
    EXPECT_FALSE(project->ProjectOpen());
    EXPECT_EQ(saveAsked, 0);
    // The program stays usable.
    form.ExecCommand(101);
    EXPECT_TRUE(project->ProjectOpen());
  });
  // Fatal, because front() below needs an entry.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().startsWith(expected)) << errors.front().toStdString();
  EXPECT_EQ(ReadAll(plain), ReadAll(Sample()));
  // The distance between the two iterators counts the folder's entries: the picture alone, with
  // nothing written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(carriers.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velumo::testing
