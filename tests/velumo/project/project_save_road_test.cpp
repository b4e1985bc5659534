// Saving over what is on disk: another copy's save, links, read-only work
// files, the file's access, and what interrupted saves left beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/varix/save_files.h"
#include "project_form_fixture.h"
#include "support/file_rights.h"
#include "support/made_files.h"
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
  // Opens the work file by the name, changes the project and saves it,
  // which asks nothing.
  void OpenChangeAndSave(TMainForm& form, const fs::path& name) {
    openName = QString::fromStdString(name.string());
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    form.ExecCommand(302);
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  }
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
    OpenChangeAndSave(form, link);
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

// home/proj is a link to real/projects/a, whose work.vwk is a link to
// ../shared/work.vwk: the system finds real/projects/shared/work.vwk, not
// home/shared/work.vwk, which belongs to someone else.
TEST_F(SaveRoadTest, ALinkClimbingOutOfALinkedFolderSavesTheFileTheSystemFinds) {
  TempFolder root{"links"};
  const fs::path r = root.Path();
  fs::create_directories(r / "real/projects/a");
  fs::create_directories(r / "real/projects/shared");
  fs::create_directories(r / "home/shared");
  const fs::path real = r / "real/projects/shared/work.vwk";
  const fs::path unrelated = r / "home/shared/work.vwk";
  std::ofstream(unrelated, std::ios::binary) << "someone else's file";
  fs::create_symlink("../real/projects/a", r / "home/proj");
  fs::create_symlink("../shared/work.vwk", r / "real/projects/a/work.vwk");
  const fs::path named = r / "home/proj/work.vwk";
  saveName = QString::fromStdString(real.string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(115);
    const std::string before = ReadAll(real);
    OpenChangeAndSave(form, named);
    EXPECT_TRUE(ReadAll(real) != before);
    EXPECT_TRUE(ReadAll(real.string() + ".bak") == before) << "the backup is the real file's";
    EXPECT_EQ(ReadAll(unrelated), "someone else's file");
    EXPECT_FALSE(fs::exists(unrelated.string() + ".bak"));
    EXPECT_TRUE(fs::is_symlink(r / "home/proj"));
    EXPECT_TRUE(fs::is_symlink(r / "real/projects/a/work.vwk"));
    // The file on disk changed by another: the check looks at the real one.
    std::ofstream(real, std::ios::binary | std::ios::in | std::ios::out) << "X";
    const std::string theirs = ReadAll(real);
    answer = TPrjAnswer::kNo;
    EXPECT_TRUE(project->AddSourceImage(SecondPhoto()));
    questions.clear();
    EXPECT_FALSE(project->DoCmd_Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(FormatMsg(msg::m4590, Text("work.vwk"))))
        << questions[0].toStdString();
    EXPECT_TRUE(ReadAll(real) == theirs);
    EXPECT_EQ(ReadAll(unrelated), "someone else's file");
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  for (const fs::path& folder : {r / "home/shared", r / "real/projects/shared"})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// Another copy rewrote the file in place to the same size and set its time
// back: only the inode's change time tells.
TEST_F(SaveRoadTest, AFileRewrittenInPlaceWithItsOldSizeAndTimeIsAskedAbout) {
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);
    answer = TPrjAnswer::kNo;
    ASSERT_TRUE(project->DoCmd_Save());
    const struct stat saved = StatOf(File());
    // Their version: the same bytes but one, written over ours in place.
    std::string theirs = ReadAll(File());
    ASSERT_FALSE(theirs.empty());
    theirs.back() = char(theirs.back() ^ 0x55);
    {
      std::ofstream out(File(), std::ios::binary | std::ios::in | std::ios::out);
      out << theirs;
    }
    const struct timespec times[2] = {saved.st_atim, saved.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
    const struct stat now = StatOf(File());
    ASSERT_EQ(now.st_ino, saved.st_ino);
    ASSERT_EQ(now.st_size, saved.st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, saved.st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);
    EXPECT_TRUE(project->AddSourceImage(SecondPhoto()));
    questions.clear();
    EXPECT_FALSE(project->DoCmd_Save());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(FormatMsg(msg::m4590, Text("facciata.vwk"))))
        << questions[0].toStdString();
    EXPECT_TRUE(ReadAll(File()) == theirs) << "No keeps the other's version";
    EXPECT_TRUE(project->Modified());
    // Yes replaces it, and the window's own save is then not asked about.
    answer = TPrjAnswer::kYes;
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(ReadAll(File().string() + ".bak") == theirs);
    questions.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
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

// A work file on a file system mounted read-only: the question says so
// rather than that the file is read-only, and nothing is written.
TEST_F(SaveRoadTest, AWorkFileOnAReadOnlyFileSystemSaysSoAndOffersSaveAs) {
  const fs::path file = File();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    const std::string before = ReadAll(file);
    form.ExecCommand(302);
    questions.clear();
    answer = TPrjAnswer::kNo;
    {
      const TReadOnlyMount readOnly(work.Path());
      EXPECT_FALSE(project->DoCmd_Save());
    }
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
              FormatMsg(msg::m4475, Text("facciata.vwk")) + '\n' +
                  FormatMsg(msg::m6153, Text(QString::fromStdString(work.Path().string()))) +
                  "\n\n" + GetMsg(msg::m4594));
    EXPECT_TRUE(ReadAll(file) == before);
    EXPECT_TRUE(project->Modified());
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
      // Opened again: a change of access after the window's save is a
      // change on disk it would ask about.
      form.ExecCommand(115);
      openName = saveName;
      form.ExecCommand(102);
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
    MadeByAKilledProgram(Fondix::TMadeKind::kSaveTemp, {w / "facciata.vwk.velumo-Qz81Lm.tmp",
                                                        w / "facciata.vwk.velumo-a0B9c8.tmp"});
    // An earlier version's name: no record says whose it is.
    std::ofstream(w / "facciata.vwk.tmp999999999-0") << partial;
    // A computed image's write killed mid-way, beside the work file.
    std::ofstream(w / ".velumo-image-Bm12Xy34.tmp") << "BM partial";
    MadeByAKilledProgram(Fondix::TMadeKind::kImageTemp, {w / ".velumo-image-Bm12Xy34.tmp"});
    // One still being written by another copy.
    Varix::TSaveTempFile live(File(), File());
    ASSERT_TRUE(live.Made());
    std::ofstream(w / "facciata.vwk.mine.tmp") << "the user's";
    openName = saveName;
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-Qz81Lm.tmp"));
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-a0B9c8.tmp"));
    EXPECT_TRUE(fs::exists(w / "facciata.vwk.tmp999999999-0"));
    EXPECT_FALSE(fs::exists(w / ".velumo-image-Bm12Xy34.tmp"));
    EXPECT_TRUE(fs::exists(live.Path()));
    EXPECT_TRUE(fs::exists(w / "facciata.vwk.mine.tmp"));
    // Left while the project is open: the next save takes it.
    std::ofstream(w / "facciata.vwk.velumo-Rt55Pp.tmp") << partial;
    MadeByAKilledProgram(Fondix::TMadeKind::kSaveTemp, {w / "facciata.vwk.velumo-Rt55Pp.tmp"});
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_FALSE(fs::exists(w / "facciata.vwk.velumo-Rt55Pp.tmp"));
    EXPECT_TRUE(fs::exists(live.Path()));
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The user's own files beside the project, whatever their names: copies
// of the work file and of the photograph under the names of the program's
// temporaries, notes and an empty file under a computed image's hidden
// name. No record of the program's names them: they stay, byte for byte.
TEST_F(SaveRoadTest, AUsersFilesNamedLikeTemporariesSurviveOpenAndSave) {
  const fs::path w = work.Path();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(115);
    const std::string copy = ReadAll(File()), photo = ReadAll(Sample());
    struct Case {
      const char* name;
      std::string bytes;
    };
    const Case cases[] = {{"facciata.vwk.backup.tmp", copy},
                          {"facciata.vwk.Qz81Lm.tmp", "the user's notes"},
                          {"facciata.vwk.velumo-Ab12Cd.tmp", copy},
                          {"facciata.vwk.velumo-Zx34Cv.tmp", "the user's notes"},
                          {"facciata.vwk.tmp2024-1", copy},
                          {"facciata.vwk.tmp999999999-1", "the user's notes"},
                          {"facciata.jpg", photo},
                          {"facciata.jpg.~2024_1", photo},
                          {".velumo-copy-Qw12Er", photo},
                          {".velumo-image-Ab12Cd34.tmp", photo},
                          {".velumo-image-Ab12Cd34.bmp", "BM the user's"},
                          {".velumo-name-Ab12Cd", "my notes"},
                          {".velumo-name-Xy98Zw", ""}};
    for (const Case& c : cases) std::ofstream(w / c.name, std::ios::binary) << c.bytes;
    // Older than the work file, as the old work file a killed save left.
    fs::last_write_time(w / "facciata.vwk.velumo-Ab12Cd.tmp",
                        fs::last_write_time(File()) - std::chrono::hours(1));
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
