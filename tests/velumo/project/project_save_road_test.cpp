// Saving over what is on disk: another copy's save, links, read-only work
// files, the file's access, and what interrupted saves left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/varix/save_files.h"
#include "project_form_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/print_command.h"

namespace velumo::testing {
namespace {

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

class SaveRoadTest : public ProjectFormTest {
 protected:
  // A second copy of the program with the same work file open: a project
  // window of its own that answers every question No.
  struct TOtherCopy {
    QStringList errors;
    TProjectForm form{Seams(errors)};
    static TProjectFormSeams Seams(QStringList& errors) {
      TProjectFormSeams s;
      s.showError = [&errors](const QString& text) { errors << text; };
      s.askYesNoCancel = [](const QString&) { return TPrjAnswer::kNo; };
      return s;
    }
  };
  // Another copy opens the work file, adds a second photograph and saves;
  // answers the file it wrote. The print command then goes back to the
  // program's own project window.
  std::string SavedByOtherCopy() {
    {
      TOtherCopy other;
      EXPECT_TRUE(other.form.DoCmd_Open(saveName, -1));
      EXPECT_TRUE(other.form.AddSourceImage(SecondPhoto()));
      EXPECT_TRUE(other.form.DoCmd_Save());
      EXPECT_TRUE(other.errors.isEmpty()) << other.errors.join('\n').toStdString();
    }
    SetPrintCommandOwner(project.get());
    return ReadAll(File());
  }
  fs::path File() const { return saveName.toStdString(); }
  // A second photograph inside the work folder, so adding it asks nothing.
  QString SecondPhoto() {
    const fs::path p = work.Path() / "seconda.jpg";
    fs::copy_file(Sample(), p, fs::copy_options::overwrite_existing);
    return QString::fromStdString(p.string());
  }
};

TEST_F(SaveRoadTest, AnotherCopysSaveIsAskedAboutAndNoKeepsItByteForByte) {
  const fs::path backup = File().string() + ".bak";
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    const std::string theirs = SavedByOtherCopy();
    form.ExecCommand(302);  // a different change here
    questions.clear();      // the copy question of adding
    answer = TPrjAnswer::kNo;
    EXPECT_FALSE(project->DoCmd_Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(FormatMsg(msg::m4590, Text("facciata.vwk"))))
        << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(GetMsg(msg::m4592)));
    EXPECT_TRUE(ReadAll(File()) == theirs);
    EXPECT_TRUE(project->Modified());
    answer = TPrjAnswer::kYes;
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(ReadAll(File()) != theirs);
    EXPECT_TRUE(ReadAll(backup) == theirs) << "the overwritten version stays in the backup";
    // What this window wrote itself is not asked about.
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SaveRoadTest, ClosingKeepsTheProjectOpenWhenTheOverwriteIsRefused) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    const std::string theirs = SavedByOtherCopy();
    questions.clear();
    answers = {TPrjAnswer::kYes, TPrjAnswer::kNo};  // save the changes; but not over theirs
    EXPECT_FALSE(project->DoCmd_Close());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(project->ProjectOpen());
    EXPECT_TRUE(project->Modified());
    EXPECT_TRUE(ReadAll(File()) == theirs);
  });
}

TEST_F(SaveRoadTest, SavingThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  TempFolder real{"real"};
  const fs::path target = real.Path() / "survey.vwk";
  const fs::path link = work.Path() / "link.vwk";
  saveName = QString::fromStdString(target.string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(115);
    const std::string before = ReadAll(target);
    fs::create_symlink(target, link);
    openName = QString::fromStdString(link.string());
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    form.ExecCommand(302);
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    EXPECT_TRUE(fs::is_symlink(link));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(link, ec), target);
    EXPECT_TRUE(ReadAll(target) != before);
    EXPECT_TRUE(ReadAll(target.string() + ".bak") == before);
    EXPECT_EQ(project->FileName(), openName) << "the project keeps the name it was opened by";
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  for (const auto& e : fs::directory_iterator(work.Path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(SaveRoadTest, AReadOnlyWorkFileIsNotReplacedAndSaveAsIsOffered) {
  const QString elsewhere = QString::fromStdString((work.Path() / "copia.vwk").string());
  const fs::path file = File();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = ReadAll(file);
    form.ExecCommand(302);
    questions.clear();
    answer = TPrjAnswer::kNo;
    EXPECT_FALSE(project->DoCmd_Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
              FormatMsg(msg::m4593, Text("facciata.vwk")) + "\n\n" + GetMsg(msg::m4594));
    EXPECT_TRUE(ReadAll(file) == before);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
    EXPECT_TRUE(project->Modified());
    // Yes: the save dialog, and the project is written under the new name.
    answer = TPrjAnswer::kYes;
    saveName = elsewhere;
    const int dialogs = saveAsked;
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_EQ(saveAsked, dialogs + 1);
    EXPECT_EQ(project->FileName(), elsewhere);
    EXPECT_FALSE(project->Modified());
    EXPECT_TRUE(ReadAll(file) == before);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SaveRoadTest, TheSavedFileAndItsBackupKeepTheWorkFilesModeAndGroup) {
  // Another group where the user may give it (the superuser may give any).
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  struct Case {
    mode_t mode;
  };
  for (const Case& c : {Case{0664}, Case{0640}, Case{0600}}) {
    Run([&](TMainForm& form) {
      form.ExecCommand(101);
      ASSERT_EQ(::chmod(File().c_str(), c.mode), 0);
      ASSERT_EQ(::chown(File().c_str(), uid_t(-1), group), 0);
      form.ExecCommand(302);
      EXPECT_TRUE(project->DoCmd_Save());
      for (const fs::path& p : {File(), fs::path(File().string() + ".bak")}) {
        EXPECT_EQ(StatOf(p).st_mode & 07777, c.mode) << p << " " << std::oct << c.mode;
        EXPECT_EQ(StatOf(p).st_gid, group) << p;
      }
      answer = TPrjAnswer::kNo;
      form.ExecCommand(115);
    });
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SaveRoadTest, TemporariesOfAnInterruptedSaveGoAtTheNextOpenAndSave) {
  const fs::path w = work.Path();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(115);
    // A save killed mid-way: the writer's temporary (the start of a work
    // file) and the backup's (killed before its first write), no lock held
    // on them any more; and an earlier version's by a gone process.
    const std::string partial = ReadAll(File()).substr(0, 100);
    std::ofstream(w / "facciata.vwk.velumo-Qz81Lm.tmp") << partial;
    std::ofstream(w / "facciata.vwk.velumo-a0B9c8.tmp");
    std::ofstream(w / "facciata.vwk.tmp999999999-0") << partial;
    // One still being written by another copy.
    Varix::TSaveTempFile live(File(), File());
    ASSERT_TRUE(live.Made());
    std::ofstream(w / "facciata.vwk.mine.tmp") << "the user's";
    openName = saveName;
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-Qz81Lm.tmp"));
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-a0B9c8.tmp"));
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.tmp999999999-0"));
    EXPECT_TRUE(fs::exists(live.Path()));
    EXPECT_TRUE(fs::exists(w / "facciata.vwk.mine.tmp"));
    // Left while the project is open: the next save takes it.
    std::ofstream(w / "facciata.vwk.velumo-Rt55Pp.tmp") << partial;
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-Rt55Pp.tmp"));
    EXPECT_TRUE(fs::exists(live.Path()));
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SaveRoadTest, AUsersFilesNamedLikeTemporariesSurviveOpenAndSave) {
  const fs::path w = work.Path();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(115);
    const std::string copy = ReadAll(File());
    // Names of six letters or digits between the dots, a copy of the work
    // file among them; and the program's own name over a user's text.
    struct Case {
      const char* name;
      std::string bytes;
    };
    const Case cases[] = {{"facciata.vwk.backup.tmp", copy},
                          {"facciata.vwk.Qz81Lm.tmp", "the user's notes"},
                          {"facciata.vwk.velumo-Ab12Cd.tmp", "the user's notes"},
                          {"facciata.vwk.tmp999999999-1", "the user's notes"}};
    for (const Case& c : cases) std::ofstream(w / c.name, std::ios::binary) << c.bytes;
    openName = saveName;
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    form.ExecCommand(302);
    EXPECT_TRUE(project->DoCmd_Save());
    for (const Case& c : cases) EXPECT_TRUE(ReadAll(w / c.name) == c.bytes) << c.name;
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace velumo::testing
