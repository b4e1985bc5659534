// A photograph whose file no longer has the size the project records: a
// turned picture copied without the kept change's record, another copy of
// the program that turned it and saved, or another program's rewrite. The
// user is told which photograph and how before its window shows the
// project's objects on it and before a save writes over the work file.
#include <QStringList>
#include <filesystem>

#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"
#include "velumo/imagewin/print_command.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

// What a user is told of the grid picture (400 x 300 in the project) that
// is now w x h.
QString Named(const fs::path& picture, int w, int h) {
  return FormatMsg(msg::m6380, Text(QString::fromStdString(picture.string())), w, h, kKilledW,
                   kKilledH);
}

// The same when only the work file's thumbnail of it is known: the 400 x
// 300 picture fitted into 160 x 128, lying the other way.
QString NamedByThumbnail(const fs::path& picture, int w, int h) {
  return FormatMsg(msg::m6388, Text(QString::fromStdString(picture.string())), w, h, 160, 120);
}

std::uint32_t FirstSourceId(TSession& s) {
  std::uint32_t id = 0;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageID(0, &id), 0u);
  return id;
}

// Recipe: a turn killed after the turned photograph took its place, the
// folder copied without its hidden files (cp nd/* nd1/), the copy opened:
// the photograph is named with its turn, and its window asks before it
// shows the plumb line placed on the unturned picture.
TEST_F(KilledTurnTest, ACopyWithoutTheKeptRecordNamesTheTurnedPhotograph) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    TurnKilledAfter(s, TKeepStep::kInPlace);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const fs::path copied = CopiedWithoutHiddenFiles(s, "copia");
    const fs::path copy = copied.parent_path();
    ASSERT_NEAR(StoredLineStart(copied).x, kLineBefore.x, 1e-9) << "the project is unturned";
    qsizetype said = s.ProjectMessages().size();
    ASSERT_TRUE(s.Project().DoCmd_Open(Path(copied), -1));
    const QString atOpen = s.ProjectMessages().mid(said).join('\n');
    EXPECT_TRUE(atOpen.contains(NamedByThumbnail(copy / "grid.png", kKilledH, kKilledW)))
        << atOpen.toStdString();
    // No: the window stays closed, the photograph and the project as they are.
    const QByteArray turned = FileBytes(copy / "grid.png");
    const std::uint32_t id = FirstSourceId(s);
    said = s.ProjectMessages().size();
    yesNoCancel = TPrjAnswer::kNo;
    s.OpenSourceFromTree(id);
    EXPECT_EQ(s.Project().GetSrcImageForm(id), nullptr);
    const QStringList asked = s.ProjectMessages().mid(said);
    ASSERT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith(NamedByThumbnail(copy / "grid.png", kKilledH, kKilledW)))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(GetMsg(msg::m6385)));
    EXPECT_TRUE(FileBytes(copy / "grid.png") == turned);
    EXPECT_FALSE(s.Project().Modified());
    // Yes: the user's word opens it.
    yesNoCancel = TPrjAnswer::kYes;
    s.OpenSourceFromTree(id);
    EXPECT_NE(s.Project().GetSrcImageForm(id), nullptr);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// Recipe: two copies of the program on one project; the first turns the
// photograph and saves, the second saves: its question about the work file
// changed on disk names the photograph and its turn. No keeps the first
// copy's work file; Yes writes the second's, and the next open names the
// photograph under its unturned plumb line.
TEST_F(KilledTurnTest, AnotherCopysTurnIsNamedBeforeThisCopySavesOverIt) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    QStringList asked;
    TPrjAnswer answer = TPrjAnswer::kNo;
    TProjectFormSeams seams;
    seams.askYesNoCancel = [&](const QString& text) {
      asked << text;
      return answer;
    };
    seams.showError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    {
      TProjectForm other(seams);
      ASSERT_TRUE(other.DoCmd_Open(Path(WorkFile()), -1));
      SetPrintCommandOwner(&s.Project());
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      ASSERT_TRUE(s.Command(kCmdRotate90CW));
      ASSERT_NEAR(StoredLineStart(WorkFile()).x, kLineTurned.x, 1e-9);
      const QByteArray theirs = FileBytes(WorkFile());
      EXPECT_FALSE(other.DoCmd_Save());
      ASSERT_EQ(asked.size(), 1);
      EXPECT_TRUE(asked[0].startsWith(FormatMsg(msg::m4590, Text("facciata.vwk"))))
          << asked[0].toStdString();
      EXPECT_TRUE(asked[0].contains(Named(picture, kKilledH, kKilledW) + ' ' + GetMsg(msg::m6381)))
          << asked[0].toStdString();
      EXPECT_TRUE(FileBytes(WorkFile()) == theirs);
      answer = TPrjAnswer::kYes;
      EXPECT_TRUE(other.DoCmd_Save());
      EXPECT_NEAR(StoredLineStart(WorkFile()).x, kLineBefore.x, 1e-9);
    }
    SetPrintCommandOwner(&s.Project());
    const qsizetype said = s.ProjectMessages().size();
    Reopen(s, WorkFile());
    const QString atOpen = s.ProjectMessages().mid(said).join('\n');
    EXPECT_TRUE(atOpen.contains(NamedByThumbnail(picture, kKilledH, kKilledW)))
        << atOpen.toStdString();
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// Another program rewrote the photograph while the project was open: the
// save names it with the size the window saw and the size now, whether its
// proportions changed or not, and No leaves the work file as it was.
TEST_F(KilledTurnTest, APhotographRewrittenByAnotherProgramIsNamedBeforeASave) {
  struct TCase {
    TGridPicture now;
    bool turned;
  };
  const TCase cases[] = {
      {{kKilledH, kKilledW, 50}, true},
      {{kKilledW / 2, kKilledH / 2, 50}, false},
      {{kKilledW, kKilledH / 2, 50}, false},
  };
  RunSession([&](TSession& s) {
    int n = 0;
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.now.width) + " x " + std::to_string(c.now.height));
      const std::string name = "case" + std::to_string(++n);
      saveName = QString::fromStdString((s.WorkFolder() / (name + ".vwk")).string());
      ASSERT_NE(Saved(s, name + ".png"), nullptr);
      s.WriteGridPicture(c.now, picture.filename().string());
      const QByteArray before = FileBytes(WorkFile());
      const qsizetype said = s.ProjectMessages().size();
      yesNoCancel = TPrjAnswer::kNo;
      EXPECT_FALSE(s.Project().DoCmd_Save());
      const QStringList asked = s.ProjectMessages().mid(said);
      ASSERT_EQ(asked.size(), 1);
      QString named = Named(picture, c.now.width, c.now.height);
      if (c.turned) named += ' ' + GetMsg(msg::m6381);
      EXPECT_TRUE(asked[0].startsWith(named + '\n')) << asked[0].toStdString();
      EXPECT_TRUE(asked[0].endsWith(GetMsg(msg::m6386)));
      EXPECT_TRUE(FileBytes(WorkFile()) == before);
      ASSERT_TRUE(s.Project().CloseDiscarding());
    }
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
