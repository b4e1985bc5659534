// Names the work file cannot hold are refused with a message, never cut;
// a name typed in the Save as dialog is the one file it names.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/fondix/std_ref.h"
#include "project_form_fixture.h"
#include "tests/velumo/harness/image_vectors.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace velumo::testing {
namespace {

// The photograph's path fits the record's 255 characters, but its UTF-8
// takes more than the work file's 255 bytes (and no 8-bit code page holds
// CJK characters).
TEST_F(ProjectFormTest, APathTooLongForTheWorkFileIsRefusedWhenAdded) {
  fs::path deep = work.Path();
  for (int i = 0; i < 3; ++i) deep /= std::u16string(30, u'日');
  fs::create_directories(deep);
  const fs::path photo = deep / "foto.jpg";
  fs::copy_file(Sample(), photo);
  ASSERT_LT(photo.u16string().size(), 256u);
  ASSERT_GT(photo.string().size(), 255u);
  images = {QString::fromStdU16String(photo.u16string())};
  QString reason;
  Run([&](TMainForm& form) {
    reason = GetMsg(msg::m4499);
    form.ExecCommand(101);
    form.ExecCommand(302);
    EXPECT_EQ(SourceNodes(), 0);
    EXPECT_FALSE(project->Modified());
  });
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains("foto.jpg"));
  EXPECT_TRUE(errors.front().contains(reason)) << errors.front().toStdString();
}

// A layer name of 200 CJK characters fits the layer (255 characters) but
// not the work file's 255 bytes: the save stops, says which name, and the
// work file stays as it was.
TEST_F(ProjectFormTest, ATextTooLongForTheWorkFileStopsTheSaveAndNamesIt) {
  const std::u16string name(200, u'層');
  QString expected;
  Run([&](TMainForm& form) {
    expected = FormatMsg(msg::m24310, Text(name)) + '\n' + GetMsg(msg::m24311);
    form.ExecCommand(101);
    form.ExecCommand(302);
    ASSERT_EQ(SourceNodes(), 1);
    form.ExecCommand(113);
    ASSERT_FALSE(project->Modified());
    const std::string saved = ReadAll(saveName.toStdU16String());
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->GetProject()->GetSourceImage(0, &raw), 0u);
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    const auto layers = harness::LayersOf(src.get());
    ASSERT_TRUE(layers);
    VelumoLib::VelumoLayerSettings l{};
    l.Size = sizeof l;
    name.copy(l.Name, name.size());
    std::u16string_view(u"CONTINUOUS").copy(l.LineStyleName, 10);
    ASSERT_EQ(layers->AddLayer(&l, nullptr), 0u);
    ASSERT_TRUE(project->Modified());
    form.ExecCommand(113);
    EXPECT_TRUE(project->Modified());
    EXPECT_EQ(ReadAll(saveName.toStdU16String()), saved);
  });
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains(expected)) << errors.front().toStdString();
}

// New asks for the work file's name through the program's own dialog; the
// name is typed with a folder, quotes, accents and CJK characters.
TEST_F(ProjectFormTest, TheNameTypedInTheSaveDialogIsTheWorkFile) {
  fileDialogs = true;
  fs::create_directories(work.Path() / "names");
  const QString typed = QString::fromStdU16String(u"names/my \"survey\" été 日本.vwk");
  const fs::path want = work.Path() / "names" / fs::path(u"my \"survey\" été 日本.vwk");
  int shown = 0;
  const auto previous = TDialogRunner::Install([&](QDialog& d) {
    ++shown;
    d.setResult(QDialog::Rejected);
    d.show();
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = d.findChild<QDialogButtonBox*>();
    if (edit && box) {
      edit->setText(typed);
      box->button(QDialogButtonBox::Save)->click();
    }
    if (d.isVisible()) d.reject();
    return d.result();
  });
  // The dialog starts in the work folder.
  TFileDialogs::Remember(TFileKind::kProject, QString::fromStdString((work.Path() / "x").string()));
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_EQ(project->FileName(), QString::fromStdU16String(want.u16string()));
  });
  TDialogRunner::Install(previous);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(fs::is_regular_file(want));
  EXPECT_FALSE(fs::exists(work.Path() / "survey.vwk"));
  EXPECT_FALSE(fs::exists(work.Path() / "names" / "survey.vwk"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace velumo::testing
