// A killed kept turn is settled for the one work file that made it, read
// from that work file's content: another project of the folder, a copied
// folder, a work file written back over itself or a second program copy
// never take it for saved or put the old file back under a project that
// records the turn. Kept names that share their head stay apart, a file of
// such a name that no record claims stays, a folder without second names
// shows the old file, and an earlier version's leftover is kept visible.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "platform/fondix/kept_aside.h"
#include "tests/support/no_second_names.h"
#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

// A project of its own holding the picture, saved as `name` in the work
// folder, and closed.
void OtherProject(TSession& s, QString* saveName, const fs::path& picture, const char* name) {
  const QString own = *saveName;
  *saveName = QString::fromStdString((s.WorkFolder() / name).string());
  s.NewProjectWithImage(picture);
  EXPECT_TRUE(s.Project().DoCmd_Save());
  EXPECT_TRUE(s.Project().CloseDiscarding());
  *saveName = own;
}

// A user's retouch of the photograph.
QByteArray Retouch() {
  return FileBytes(fs::path(VELUMO_TEST_DATA_DIR) / "retouch" / "rgb16.png");
}

// Recipe: projects A and B in one folder hold the photograph; A's turn is
// killed after the turned file took the photograph's place, before A was
// saved. Opening B puts the old file back (A did not record the turn), and
// A then opens on its own photograph.
TEST_F(KilledTurnTest, AnotherProjectOfTheFolderNeverTakesTheChangeForSaved) {
  RunSession([&](TSession& s) {
    picture = s.WriteGridPicture({kKilledW, kKilledH, 50}, "grid.png");
    OtherProject(s, &saveName, picture, "B.vwk");
    ASSERT_NE(Saved(s), nullptr);
    const QByteArray before = FileBytes(picture);
    TurnKilledAfter(s, TKeepStep::kInPlace);
    ASSERT_FALSE(FileBytes(picture) == before);
    const qsizetype messages = s.ProjectMessages().size();
    Reopen(s, s.WorkFolder() / "B.vwk");
    EXPECT_TRUE(FileBytes(picture) == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    Reopen(s, WorkFile());
    EXPECT_TRUE(FileBytes(picture) == before);
    const T_POINT2D line = StoredLineStart(WorkFile());
    EXPECT_NEAR(line.x, kLineBefore.x, 1e-9);
    EXPECT_NEAR(line.y, kLineBefore.y, 1e-9);
    EXPECT_TRUE(s.ProjectMessages().mid(messages).isEmpty());
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// Recipe: the same kill, then the folder copied with its times (new
// inodes, as cp -a or a stick plugged in again), or the work file written
// back over itself by a sync tool: the work file's content says the turn
// was not saved, and the old file comes back.
TEST_F(KilledTurnTest, ACopiedFolderOrAWorkFileWrittenBackIsNotTakenForSaved) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    const QByteArray before = FileBytes(picture);
    TurnKilledAfter(s, TKeepStep::kInPlace);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const fs::path copy = s.WorkFolder() / "copia";
    fs::create_directories(copy);
    for (const auto& e : fs::directory_iterator(s.WorkFolder())) {
      if (!e.is_regular_file()) continue;
      const fs::path to = copy / e.path().filename();
      fs::copy_file(e.path(), to);
      fs::last_write_time(to, fs::last_write_time(e.path()));
    }
    const fs::path copied = copy / WorkFile().filename();
    ASSERT_TRUE(s.Project().DoCmd_Open(Path(copied), -1));
    EXPECT_TRUE(FileBytes(copy / "grid.png") == before);
    EXPECT_TRUE(KeptLeftovers(copy).empty());
    EXPECT_NEAR(StoredLineStart(copied).x, kLineBefore.x, 1e-9);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    // The original folder: its work file rewritten as it was.
    const QByteArray work = FileBytes(WorkFile());
    WriteBytes(WorkFile().string() + ".sync", work);
    fs::rename(WorkFile().string() + ".sync", WorkFile());
    ASSERT_TRUE(s.Project().DoCmd_Open(Path(WorkFile()), -1));
    EXPECT_TRUE(FileBytes(picture) == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    EXPECT_NEAR(StoredLineStart(WorkFile()).x, kLineBefore.x, 1e-9);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// Recipe: a file system that does not honour locks, and a second program
// copy settling while the first one is between the turned file's placing
// and its save: the change in progress is left alone, and the first copy's
// save finds photograph and project agreeing.
TEST_F(KilledTurnTest, ASecondProgramLeavesAChangeInProgressAloneWithoutLocks) {
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Saved(s);
    ASSERT_NE(form, nullptr);
    const QByteArray before = FileBytes(picture);
    const bool locks = InstallKeptLocksIgnored(true);
    int settledByOther = -1;
    const TKeepStop previous = InstallKeepStop([&](TKeepStep at) {
      if (at != TKeepStep::kInPlace) return false;
      // The other program: a process of its own.
      const pid_t other = ::fork();
      if (other == 0) ::_exit(int(SettleKeptImageFiles({picture}, WorkFile())));
      int status = 0;
      if (other > 0 && ::waitpid(other, &status, 0) == other && WIFEXITED(status))
        settledByOther = WEXITSTATUS(status);
      return false;
    });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    InstallKeepStop(previous);
    InstallKeptLocksIgnored(locks);
    EXPECT_EQ(settledByOther, 0);
    EXPECT_FALSE(FileBytes(picture) == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    const T_POINT2D line = StoredLineStart(WorkFile());
    EXPECT_NEAR(line.x, kLineTurned.x, 1e-9);
    EXPECT_NEAR(line.y, kLineTurned.y, 1e-9);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// The same on another machine, where the running program cannot be seen:
// the other program puts the old file back while the first one saves. The
// first one then finds its file gone, places it again as its project
// records it, and keeps the file found beside it, saying so.
TEST_F(KilledTurnTest, AFileOtherProgramsPutInThePlaceDuringTheSaveIsKeptBeside) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    const QByteArray before = FileBytes(picture);
    QByteArray turned;
    const TKeepStop previous = InstallKeepStop([&](TKeepStep at) {
      if (at != TKeepStep::kInPlace) return false;
      turned = FileBytes(picture);
      // What the other program's settling does: the old file back, its
      // record gone.
      for (const std::string& name : KeptLeftovers(s.WorkFolder())) {
        const fs::path p = s.WorkFolder() / name;
        if (p.extension() == ".tmp") fs::rename(p, picture);
        if (p.extension() == ".rec") fs::remove(p);
      }
      return false;
    });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    s.ExpectBox(TMsgAnswer::kOk,
                FormatMsg(msg::m6219, Text(Path(picture)), Text(QString("grid-kept.png"))));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    InstallKeepStop(previous);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_TRUE(FileBytes(picture) == turned);
    EXPECT_TRUE(FileBytes(s.WorkFolder() / "grid-kept.png") == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    EXPECT_NEAR(StoredLineStart(WorkFile()).x, kLineTurned.x, 1e-9);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// The work file that made an unsaved change is gone and another project
// opens the photograph: whether any project records the turn is not known,
// so the user is asked, and both files stay whatever the answer.
TEST_F(KilledTurnTest, AChangeNoWorkFileSpeaksForIsAskedAboutAndBothFilesStay) {
  for (const bool putBack : {true, false}) {
    SCOPED_TRACE(putBack ? "put back" : "left");
    RunSession([&](TSession& s) {
      picture = s.WriteGridPicture({kKilledW, kKilledH, 50}, "grid.png");
      OtherProject(s, &saveName, picture, "B.vwk");
      ASSERT_NE(Saved(s), nullptr);
      const QByteArray before = FileBytes(picture);
      TurnKilledAfter(s, TKeepStep::kInPlace);
      const QByteArray turned = FileBytes(picture);
      ASSERT_TRUE(s.Project().CloseDiscarding());
      fs::remove(WorkFile());
      const qsizetype messages = s.ProjectMessages().size();
      yesNoCancel = putBack ? TPrjAnswer::kYes : TPrjAnswer::kNo;
      ASSERT_TRUE(s.Project().DoCmd_Open(Path(s.WorkFolder() / "B.vwk"), -1));
      yesNoCancel = TPrjAnswer::kNo;
      const fs::path kept = s.WorkFolder() / "grid-kept.png";
      EXPECT_TRUE(FileBytes(picture) == (putBack ? before : turned));
      EXPECT_TRUE(FileBytes(kept) == (putBack ? turned : before));
      EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
      // The turned picture left under B, which records the unturned one
      // (its thumbnail 160 x 120): the user is told that too.
      const QStringList told = s.ProjectMessages().mid(messages);
      ASSERT_EQ(told.size(), putBack ? 2 : 3) << told.join('\n').toStdString();
      EXPECT_EQ(told[0], FormatMsg(msg::m6215, Text(Path(picture))));
      EXPECT_EQ(told[1], FormatMsg(putBack ? msg::m6218 : msg::m6216, Text(Path(picture)),
                                   Text(QString("grid-kept.png"))));
      if (!putBack) {
        EXPECT_TRUE(told[2].startsWith(
            FormatMsg(msg::m6388, Text(Path(picture)), kKilledH, kKilledW, 160, 120)))
            << told[2].toStdString();
      }
      ASSERT_TRUE(s.Project().CloseDiscarding());
    });
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
  }
}

// Two photographs whose names hash alike share the head of their kept
// names: the record names its own, and a killed unsaved turn of the first
// is settled against the first only.
TEST_F(KilledTurnTest, KeptNamesOfTwoPhotographsThatHashAlikeStayApart) {
  RunSession([&](TSession& s) {
    const fs::path first = s.WorkFolder() / "IMG_27836.jpg";
    const fs::path second = s.WorkFolder() / "DSC0122982.JPG";
    ASSERT_EQ(Fondix::KeptAsideHead(first), Fondix::KeptAsideHead(second));
    const fs::path grid = s.WriteGridPicture({kKilledW, kKilledH, 50}, "grid.png");
    ASSERT_TRUE(QImage(Path(grid)).save(Path(first), "JPEG"));
    ASSERT_TRUE(QImage(Path(grid)).mirrored().save(Path(second), "JPEG"));
    fs::remove(grid);
    picture = first;
    const std::uint32_t id = s.NewProjectWithImage(first);
    ASSERT_TRUE(s.Project().AddSourceImage(Path(second)));
    s.Settle();
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const QByteArray firstBefore = FileBytes(first), secondBefore = FileBytes(second);
    ASSERT_NE(s.OpenSourceFromTree(id), nullptr);
    // 300 rows are not a whole number of the JPEG's blocks: coded again.
    s.ExpectBox(TMsgAnswer::kNo, GetMsg(msg::m6289));
    TurnKilledAfter(s, TKeepStep::kInPlace);
    ASSERT_FALSE(FileBytes(first) == firstBefore);
    const qsizetype messages = s.ProjectMessages().size();
    Reopen(s, WorkFile());
    EXPECT_TRUE(FileBytes(first) == firstBefore);
    EXPECT_TRUE(FileBytes(second) == secondBefore);
    EXPECT_FALSE(fs::exists(s.WorkFolder() / "DSC0122982-kept.JPG"));
    EXPECT_FALSE(fs::exists(s.WorkFolder() / "IMG_27836-kept.jpg"));
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    EXPECT_TRUE(s.ProjectMessages().mid(messages).isEmpty());
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// A file of the kept names' shape that no record claims is the user's:
// the open leaves it as it is.
TEST_F(KilledTurnTest, AFileOfTheKeptShapeWithoutARecordStays) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s, "facade.jpg"), nullptr);
    const fs::path theirs = s.WorkFolder() / ".velumo-keep-6df9fcceAbCdEfGh.tmp";
    ASSERT_EQ(Fondix::KeptAsideHead(picture) + "AbCdEfGh.tmp", theirs.filename().string());
    fs::copy_file(picture, theirs);
    const QByteArray bytes = FileBytes(theirs);
    Reopen(s, WorkFile());
    EXPECT_TRUE(FileBytes(theirs) == bytes);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// A folder that takes no second names (exFAT): after a killed unsaved turn
// and the user's retouch, the old file is kept visibly and the user told,
// not left hidden.
TEST_F(KilledTurnTest, WithoutSecondNamesTheOldFileIsKeptVisibly) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    const QByteArray before = FileBytes(picture);
    const velumo::testing::TNoSecondNames exfat(false);
    TurnKilledAfter(s, TKeepStep::kInPlace);
    const QByteArray users = Retouch();
    WriteBytes(picture.string() + ".edit", users);
    fs::rename(picture.string() + ".edit", picture);
    const qsizetype messages = s.ProjectMessages().size();
    Reopen(s, WorkFile());
    EXPECT_GT(exfat.Refused(), 0);
    EXPECT_TRUE(FileBytes(picture) == users);
    EXPECT_TRUE(FileBytes(s.WorkFolder() / "grid-kept.png") == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    // The retouch (30 x 40) is not the picture the project recorded (its
    // thumbnail 160 x 120): the user is told that too.
    const QStringList told = s.ProjectMessages().mid(messages);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], FormatMsg(msg::m6214, Text(Path(picture)), Text(QString("grid-kept.png"))));
    EXPECT_TRUE(told[1].startsWith(FormatMsg(msg::m6388, Text(Path(picture)), 30, 40, 160, 120)))
        << told[1].toStdString();
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// What an earlier version left of a killed turn (its record holds the new
// file's bytes and the work file's inode and times only): nothing says
// whether the project records it, so the user is asked, and the old file
// is kept visibly, never deleted.
TEST_F(KilledTurnTest, AnEarlierVersionsLeftoverIsAskedAboutAndKeptVisibly) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const QByteArray before = FileBytes(picture);
    const fs::path kept = s.WorkFolder() / (Fondix::KeptAsideHead(picture) + "Qw12Er34.tmp");
    fs::copy_file(picture, kept);
    const QByteArray turned = Retouch();
    WriteBytes(picture, turned);
    Fondix::TFileDigest written;
    const int fd = ::open(picture.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(Fondix::DigestOfFile(fd, &written));
    ::close(fd);
    char record[160];
    std::snprintf(record, sizeof record,
                  "velumo-keep 1\n%" PRIu64 " %016" PRIx64 "\n1 2049 131 4096 1700000000 0\n",
                  written.size, written.hash);
    WriteBytes(Fondix::KeptAsideCompanion(kept, Fondix::kKeptRecordTail), QByteArray(record));
    const qsizetype messages = s.ProjectMessages().size();
    ASSERT_TRUE(s.Project().DoCmd_Open(Path(WorkFile()), -1));
    EXPECT_TRUE(FileBytes(picture) == turned);
    EXPECT_TRUE(FileBytes(s.WorkFolder() / "grid-kept.png") == before);
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    // The retouch (30 x 40) is not the picture the project recorded (its
    // thumbnail 160 x 120): the user is told that too.
    const QStringList told = s.ProjectMessages().mid(messages);
    ASSERT_EQ(told.size(), 3) << told.join('\n').toStdString();
    EXPECT_EQ(told[0], FormatMsg(msg::m6215, Text(Path(picture))));
    EXPECT_EQ(told[1], FormatMsg(msg::m6216, Text(Path(picture)), Text(QString("grid-kept.png"))));
    EXPECT_TRUE(told[2].startsWith(FormatMsg(msg::m6388, Text(Path(picture)), 30, 40, 160, 120)))
        << told[2].toStdString();
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
