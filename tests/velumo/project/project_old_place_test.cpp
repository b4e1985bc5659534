// A partly copied project: its work file copied to another folder without
// all of its images, which are then read from the first project's folder.
// They are opened with a note saying where they are, and nothing writes
// over them before the user is asked, who may have them copied first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "old_place_fixture.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/rectified_window_factory.h"
#include "velumo/project/window_hooks.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo::testing {
namespace {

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

// The rectified window's pixel edit of a bitmap left in the first project:
// closing the window asks before the write; Cancel keeps the window open
// with its edit, as Cancel does in every close question.
TEST_F(OldPlaceTest, ClosingAnEditedBitmapAtItsEarlierPlaceFollowsTheAnswer) {
  struct Case {
    const char* name;
    TPrjAnswer answer;
    bool closed;
    bool copied;
  };
  const Case cases[] = {{"copied first", TPrjAnswer::kYes, true, true},
                        {"written where it is", TPrjAnswer::kNo, true, false},
                        {"cancelled", TPrjAnswer::kCancel, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run([&](TMainForm& form) {
      const fs::path bitmap = MakeP0(form);
      const std::string bitmapBytes = ReadAll(bitmap);
      fs::copy_file(p0 / "base.vwk", c3 / "base.vwk", fs::copy_options::overwrite_existing);
      fs::copy_file(p0 / "foto.jpg", c3 / "foto.jpg", fs::copy_options::overwrite_existing);
      OpenC3(form);
      // The program's own rectified window.
      project->SetImageWindowFactory(RectifiedImageWindowFactory(*project));
      QPointer<TRectifiedImageForm> window =
          dynamic_cast<TRectifiedImageForm*>(project->OpenCmpImageForm(1, 1));
      ASSERT_NE(window, nullptr);
      std::uint8_t before[3] = {};
      ASSERT_EQ(window->Image()->GetPixelSample(5, 5, before), 0);
      const std::uint8_t edited[3] = {std::uint8_t(255 - before[0]), std::uint8_t(255 - before[1]),
                                      std::uint8_t(255 - before[2])};
      ASSERT_EQ(window->Image()->SetPixelSample(5, 5, edited), 0);
      window->MarkRasterModified();
      questions.clear();
      answer = c.answer;
      EXPECT_EQ(project->CloseThisForm(window), c.closed);
      EXPECT_EQ(window->IsClosed(), c.closed);
      ASSERT_EQ(questions.size(), 1);
      EXPECT_EQ(questions[0], Where(bitmap) + "\n\n" + GetMsg(msg::m6263));
      const QRgb want = qRgb(edited[0], edited[1], edited[2]);
      const fs::path copy = c3 / bitmap.filename();
      if (c.copied) {
        EXPECT_TRUE(ReadAll(bitmap) == bitmapBytes);
        EXPECT_EQ(QImage(QString::fromStdString(copy.string())).pixel(5, 5), want);
        EXPECT_EQ(ImageFileName(Computed().get()), copy);
      } else if (c.closed) {
        EXPECT_EQ(QImage(QString::fromStdString(bitmap.string())).pixel(5, 5), want);
      } else {
        EXPECT_TRUE(ReadAll(bitmap) == bitmapBytes);
        EXPECT_FALSE(fs::exists(copy));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->RasterModified());
        std::uint8_t kept[3] = {};
        window->Image()->GetPixelSample(5, 5, kept);
        EXPECT_EQ(std::vector<std::uint8_t>(kept, kept + 3),
                  std::vector<std::uint8_t>(edited, edited + 3));
        EXPECT_TRUE(project->Modified());
        // Asked again at the next close, which No lets write it.
        answer = TPrjAnswer::kNo;
        questions.clear();
        EXPECT_TRUE(project->CloseThisForm(window));
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(QImage(QString::fromStdString(bitmap.string())).pixel(5, 5), want);
      }
      EXPECT_TRUE(!window || window->IsClosed());
      form.ExecCommand(115);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    Restart();
  }
}

// A stop signal while the question before writing an edited bitmap at its
// earlier place waits for the user (the window being closed): the question
// is answered as Cancel, and the program ends its own way at once; the
// close of the project, which writes the windows' edits, asks nothing
// either (Cancel): nothing is written at the earlier place, nor copied. A
// question left waiting would be closed here after a while, and the test
// fails.
TEST_F(OldPlaceTest, AStopSignalWhileTheEarlierPlaceQuestionIsOpenEndsTheProgram) {
  bool leftOpen = false;
  Run([&](TMainForm& form) {
    const fs::path bitmap = MakeP0(form);
    const std::string bitmapBytes = ReadAll(bitmap), p0Work = ReadAll(p0 / "base.vwk");
    fs::copy_file(p0 / "base.vwk", c3 / "base.vwk", fs::copy_options::overwrite_existing);
    fs::copy_file(p0 / "foto.jpg", c3 / "foto.jpg", fs::copy_options::overwrite_existing);
    OpenC3(form);
    const std::string c3Work = ReadAll(c3 / "base.vwk");
    project->SetImageWindowFactory(RectifiedImageWindowFactory(*project));
    QPointer<TRectifiedImageForm> window =
        dynamic_cast<TRectifiedImageForm*>(project->OpenCmpImageForm(1, 1));
    ASSERT_NE(window, nullptr);
    std::uint8_t pixel[3] = {};
    ASSERT_EQ(window->Image()->GetPixelSample(5, 5, pixel), 0);
    for (std::uint8_t& v : pixel) v = std::uint8_t(255 - v);
    ASSERT_EQ(window->Image()->SetPixelSample(5, 5, pixel), 0);
    window->MarkRasterModified();
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      leftOpen = true;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->reject();
    });
    // The program's own question; the signal comes while the first waits.
    int asked = 0;
    asking = [&](const QString& text) {
      if (asked++ == 0) QTimer::singleShot(0, [] { std::raise(SIGTERM); });
      bound.start(3000);
      return TProjectFormSeams::Dialogs().askYesNoCancel(text);
    };
    EXPECT_FALSE(project->CloseThisForm(window));
    for (int pass = 0; pass < 100 && form.isVisible(); ++pass)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bound.stop();
    asking = nullptr;
    EXPECT_FALSE(leftOpen) << "the question waited for an answer";
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(project->ProjectOpen());
    EXPECT_TRUE(ReadAll(bitmap) == bitmapBytes);
    EXPECT_FALSE(fs::exists(c3 / bitmap.filename()));
    EXPECT_TRUE(ReadAll(p0 / "base.vwk") == p0Work);
    EXPECT_TRUE(ReadAll(c3 / "base.vwk") == c3Work);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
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
