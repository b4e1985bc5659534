// A partly copied project: its work file copied to another folder without
// all of its images, which are then read from the first project's folder.
// They are opened with a note saying where they are, and nothing writes
// over them before the user is asked, who may have them copied first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/imarex/raster_image_imp.h"
#include "project_form_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/window_hooks.h"

namespace velumo::testing {
namespace {

using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

class OldPlaceTest : public ProjectFormTest {
 protected:
  OldPlaceTest() {
    fs::create_directories(p0);
    fs::create_directories(c3);
    fs::copy_file(Sample(), p0 / "foto.jpg");
    images = {QString::fromStdString((p0 / "foto.jpg").string())};
    saveName = QString::fromStdString((p0 / "base.vwk").string());
  }
  ~OldPlaceTest() override { SetSourceToolHooks({}); }

  // P0/base.vwk with its photograph and a rectified bitmap beside it;
  // answers the bitmap.
  fs::path MakeP0(TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    std::u16string path = Sample().u16string();
    RasterRef raster;
    EXPECT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    uint32_t id = 0;
    EXPECT_EQ(project->AddRectifiedImgToPrj(Source().get(), raster.get(), &id), 0u);
    EXPECT_TRUE(project->DoCmd_Save());
    const fs::path bitmap = ImageFileName(Computed().get());
    EXPECT_EQ(bitmap.parent_path(), p0);
    form.ExecCommand(115);
    return bitmap;
  }
  void OpenC3(TMainForm& form) {
    openName = QString::fromStdString((c3 / "base.vwk").string());
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    // The project window answers the image windows' question before a write.
    InstallSourceToolHooks(*project);
  }
  SrcImageRef Source() const { return SourceById(project->Project(), 1); }
  CmpImageRef Computed() const { return ComputedById(Source().get(), 1); }

  TempFolder root{"copied"};
  const fs::path p0 = root.Path() / "P0";
  const fs::path c3 = root.Path() / "C3";
};

QString Where(const fs::path& file) {
  return FormatMsg(msg::m6261, Text(QString::fromStdString(file.filename().string()))) + '\n' +
         FormatMsg(msg::m6262, Text(QString::fromStdString(file.string())));
}

TEST_F(OldPlaceTest, ARectifiedBitmapLeftInTheFirstProjectIsNotedAndAskedAbout) {
  struct Case {
    const char* name;
    TPrjAnswer answer;
    bool mayWrite;
    bool copied;
  };
  const Case cases[] = {{"cancelled", TPrjAnswer::kCancel, false, false},
                        {"changed where it is", TPrjAnswer::kNo, true, false},
                        {"copied first", TPrjAnswer::kYes, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run([&](TMainForm& form) {
      const fs::path bitmap = MakeP0(form);
      const std::string p0Bytes = ReadAll(p0 / "base.vwk"), bitmapBytes = ReadAll(bitmap);
      fs::copy_file(p0 / "base.vwk", c3 / "base.vwk", fs::copy_options::overwrite_existing);
      fs::copy_file(p0 / "foto.jpg", c3 / "foto.jpg", fs::copy_options::overwrite_existing);
      OpenC3(form);
      EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
      EXPECT_EQ(ImageFileName(Computed().get()), bitmap);
      notes.clear();
      ASSERT_NE(project->OpenCmpImageForm(1, 1), nullptr);
      ASSERT_EQ(notes.size(), 1);
      EXPECT_EQ(notes[0], Where(bitmap));
      // The photograph found in the project's folder is not asked about.
      questions.clear();
      EXPECT_TRUE(MayWriteImageFile(Source().get()));
      EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();

      answer = c.answer;
      EXPECT_EQ(MayWriteImageFile(Computed().get()), c.mayWrite);
      ASSERT_EQ(questions.size(), 1);
      EXPECT_EQ(questions[0], Where(bitmap) + "\n\n" + GetMsg(msg::m6263));
      const fs::path now = ImageFileName(Computed().get());
      EXPECT_EQ(now, c.copied ? c3 / bitmap.filename() : bitmap);
      EXPECT_TRUE(ReadAll(now) == bitmapBytes);
      EXPECT_EQ(project->Modified(), c.copied);
      // Asked until answered.
      questions.clear();
      MayWriteImageFile(Computed().get());
      EXPECT_EQ(questions.size(), c.mayWrite ? 0 : 1);
      answer = TPrjAnswer::kNo;
      if (c.copied) {
        ASSERT_TRUE(project->DoCmd_Save());
        form.ExecCommand(115);
        openName = QString::fromStdString((c3 / "base.vwk").string());
        form.ExecCommand(102);
        EXPECT_EQ(ImageFileName(Computed().get()), c3 / bitmap.filename());
      }
      form.ExecCommand(115);
      EXPECT_TRUE(ReadAll(p0 / "base.vwk") == p0Bytes);
      EXPECT_TRUE(ReadAll(bitmap) == bitmapBytes);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    for (const fs::path& f : {p0 / "base.vwk", p0 / "base.vwk.bak", c3 / "base.vwk"}) fs::remove(f);
    for (const auto& e : fs::directory_iterator(p0))
      if (e.path().extension() == ".bmp") fs::remove(e.path());
    fs::remove_all(c3);
    fs::create_directories(c3);
  }
}

// Only the work file copied: the photograph is read from the first
// project's folder too, and copied beside the work file before it is
// written.
TEST_F(OldPlaceTest, APhotographLeftInTheFirstProjectIsCopiedBeforeItIsWritten) {
  Run([&](TMainForm& form) {
    MakeP0(form);
    const std::string photo = ReadAll(p0 / "foto.jpg");
    fs::copy_file(p0 / "base.vwk", c3 / "base.vwk");
    OpenC3(form);
    EXPECT_EQ(ImageFileName(Source().get()), p0 / "foto.jpg");
    notes.clear();
    ASSERT_NE(project->OpenSrcImageForm(1), nullptr);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], Where(p0 / "foto.jpg"));
    answer = TPrjAnswer::kYes;
    questions.clear();
    EXPECT_TRUE(MayWriteImageFile(Source().get()));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
    EXPECT_TRUE(ReadAll(c3 / "foto.jpg") == photo);
    // The work file kept it beside itself: the copy stays with it after a
    // close that discards the changes, and the next open finds it there.
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
    EXPECT_TRUE(ReadAll(p0 / "foto.jpg") == photo);
    OpenC3(form);
    EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
    notes.clear();
    ASSERT_NE(project->OpenSrcImageForm(1), nullptr);
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A project whose images are all in its own folder asks nothing.
TEST_F(OldPlaceTest, AWholeProjectAsksNothing) {
  Run([&](TMainForm& form) {
    MakeP0(form);
    for (const auto& e : fs::directory_iterator(p0))
      fs::copy_file(e.path(), c3 / e.path().filename());
    OpenC3(form);
    notes.clear();
    questions.clear();
    ASSERT_NE(project->OpenCmpImageForm(1, 1), nullptr);
    EXPECT_TRUE(MayWriteImageFile(Source().get()));
    EXPECT_TRUE(MayWriteImageFile(Computed().get()));
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    EXPECT_EQ(ImageFileName(Computed().get()).parent_path(), c3);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace velumo::testing
