// A work file, a photograph and the rectified image made from it (named
// after the photograph), all with accents, CJK characters, quotes and
// spaces in their names: saved, closed and opened again through the
// program, the tree shows the names and every image opens from its file.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>

#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/project/project_tree.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kFileSave = 113;

QString TreeText(TSession& s, std::uint32_t srcId, std::uint32_t cmpId) {
  QTreeWidgetItem* node = FindTreeNodeByData(s.Project().Tree(), {srcId, cmpId});
  return node ? node->text(0) : QString();
}

class UnicodeNamesSessionTest : public SessionTest {};

TEST_F(UnicodeNamesSessionTest, EveryImageIsFoundAfterTheProjectIsOpenedAgain) {
  const fs::path photo = work.Path() / fs::path(u"foto \"q\" été 日本.jpg");
  fs::copy_file(TSession::SamplePhoto(), photo);
  const fs::path workFile = work.Path() / fs::path(u"rilievo \"é\" 日本.vwk");
  saveName = QString::fromStdU16String(workFile.u16string());
  std::uint32_t srcId = 0, cmpId = 0;
  fs::path bitmap;
  RunSession([&](TSession& s) {
    srcId = s.NewProjectWithImage(photo);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    for (const TEdge& l : kFirstWalkLines) AddPlumbLine(image.get(), l.a, l.b, l.vertical, 0.0, 2);
    TSourceImageForm* source = s.OpenSourceFromTree(srcId);
    ASSERT_NE(source, nullptr);
    ExpectOpenRatioQuestion(s);
    const TRectifyRun run = RunRectifyCommand(s, srcId, source->SourceImage());
    ASSERT_NE(run.form, nullptr) << run.shown.join('|').toStdString();
    ASSERT_EQ(run.form->RectifiedImage()->GetID(&cmpId), 0u);
    // The rectified bitmap is named after the photograph.
    bitmap = ImageFileName(run.form->RectifiedImage());
    EXPECT_NE(bitmap.filename().u16string().find(u"foto \"q\" été 日本"), std::u16string::npos)
        << bitmap;
    ASSERT_TRUE(s.Command(kFileSave));
    EXPECT_FALSE(s.Project().Modified());
  });
  ASSERT_TRUE(fs::is_regular_file(workFile));
  ASSERT_TRUE(fs::is_regular_file(bitmap));

  RunSession([&](TSession& s) {
    ASSERT_TRUE(s.Project().DoCmd_Open(saveName, -1));
    s.Settle();
    VelumoLib::IVelumoProject* project = s.Project().GetProject();
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->GetSourceImageByID(srcId, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    EXPECT_EQ(ImageFileName(image.get()), photo);
    EXPECT_TRUE(
        TreeText(s, srcId, kNoImageId).contains(QString::fromStdU16String(u"foto \"q\" été 日本")))
        << TreeText(s, srcId, kNoImageId).toStdString();
    // Opening reports a missing file as a project window error, which fails
    // the test.
    EXPECT_NE(s.OpenSourceFromTree(srcId), nullptr);
    EXPECT_NE(s.Project().OpenCmpImageForm(srcId, cmpId), nullptr);
    VelumoLib::IVelumoCmpImage* cmp = nullptr;
    ASSERT_EQ(image->GetComputedImageByID(cmpId, &cmp), 0u);
    const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
    EXPECT_EQ(ImageFileName(held.get()), bitmap);
    EXPECT_FALSE(s.Project().Modified());
  });
}

}  // namespace
}  // namespace velumo::harness
