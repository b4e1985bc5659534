// A kept turn of the photograph killed at a chosen step, then the user's own
// doing to the photograph, then the project opened again: the photograph's
// old file kept aside is put back only over what the program wrote, or
// where the photograph is missing under a work file that did not record the
// turn; the user's own file stays, whatever its format, and the old one is
// kept beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

// What the user does to the photograph after the kill.
enum class TUser {
  kNothing,
  kEditInPlace,
  kEditByRename,
  kRemove,
  kCut,
  // A retouch saved in a form the program's preview reader does not take.
  kCmykJpeg,
  kPng16,
  kWebp,
};
// What the photograph holds at the end.
enum class TPhoto { kOriginal, kTurned, kAsLeft };

QByteArray Retouch(const char* name) {
  return FileBytes(fs::path(VELUMO_TEST_DATA_DIR) / "retouch" / name);
}

class KilledTurnTableTest : public KilledTurnTest {
 protected:
  // The user's own picture, written as an editor in place or through a
  // temporary and a rename.
  void UserEdits(TSession& s, TUser user) {
    QByteArray users = FileBytes(s.WriteGridPicture({kKilledH, kKilledW, 20}, "users.png"));
    fs::remove(s.WorkFolder() / "users.png");
    if (user == TUser::kCmykJpeg) users = Retouch("cmyk.jpg");
    if (user == TUser::kPng16) users = Retouch("rgb16.png");
    if (user == TUser::kWebp) users = Retouch("retouch.webp");
    if (user == TUser::kEditInPlace) WriteBytes(picture, users);
    if (user == TUser::kEditByRename || user == TUser::kCmykJpeg || user == TUser::kPng16 ||
        user == TUser::kWebp) {
      ASSERT_FALSE(users.isEmpty());
      WriteBytes(picture.string() + ".edit", users);
      fs::rename(picture.string() + ".edit", picture);
    }
    if (user == TUser::kRemove) fs::remove(picture);
    if (user == TUser::kCut) fs::resize_file(picture, fs::file_size(picture) / 2);
  }
};

TEST_F(KilledTurnTableTest, TheOldFileGoesBackOnlyOverTheProgramsOwnFile) {
  struct Case {
    const char* name;
    TKeepStep killedAfter;
    TUser user;
    TPhoto photo;
    bool turnedLine;  // the work file holds the turned plumb line
    // The note when the old file is kept beside the photograph as
    // "grid-kept.png"; none when it is not.
    const MsgRef<Text, Text>* note;
  };
  const Case cases[] = {
      // Killed after the work file is in place; then the user brightens
      // the photograph in place.
      {"saved, then edited in place", TKeepStep::kSaved, TUser::kEditInPlace, TPhoto::kAsLeft, true,
       nullptr},
      // Killed while the turned image was written; then the user's editor
      // saves through a temporary and a rename.
      {"killed while written, edited by rename", TKeepStep::kAside, TUser::kEditByRename,
       TPhoto::kAsLeft, false, nullptr},
      {"written, not in place, edited by rename", TKeepStep::kRecorded, TUser::kEditByRename,
       TPhoto::kAsLeft, false, nullptr},
      {"saved, then edited by rename", TKeepStep::kSaved, TUser::kEditByRename, TPhoto::kAsLeft,
       true, nullptr},
      // The program's own file, the work file not saved after it.
      {"in place, not saved", TKeepStep::kInPlace, TUser::kNothing, TPhoto::kOriginal, false,
       nullptr},
      {"in place and saved", TKeepStep::kSaved, TUser::kNothing, TPhoto::kTurned, true, nullptr},
      {"in place, then removed", TKeepStep::kInPlace, TUser::kRemove, TPhoto::kOriginal, false,
       nullptr},
      {"written, then removed", TKeepStep::kRecorded, TUser::kRemove, TPhoto::kOriginal, false,
       nullptr},
      // The user changed the program's file before the project recorded
      // it: neither file is the right one, both stay, and the user is told.
      {"in place, not saved, edited in place", TKeepStep::kInPlace, TUser::kEditInPlace,
       TPhoto::kAsLeft, false, &msg::m6214},
      // A file cut short is not the program's: what the user has stays.
      {"in place, then cut short", TKeepStep::kInPlace, TUser::kCut, TPhoto::kAsLeft, false,
       &msg::m6214},
      // Retouches the preview reader cannot decode are the user's all the
      // same.
      {"in place, not saved, CMYK JPEG retouch", TKeepStep::kInPlace, TUser::kCmykJpeg,
       TPhoto::kAsLeft, false, &msg::m6214},
      {"in place, not saved, 16-bit PNG retouch", TKeepStep::kInPlace, TUser::kPng16,
       TPhoto::kAsLeft, false, &msg::m6214},
      {"in place, not saved, WebP retouch", TKeepStep::kInPlace, TUser::kWebp, TPhoto::kAsLeft,
       false, &msg::m6214},
      // The turn saved, the clean-up killed, the photograph removed: the
      // file from before the turn does not come back under a work file
      // that records the turn; it is kept beside the missing photograph.
      {"saved, then removed", TKeepStep::kSaved, TUser::kRemove, TPhoto::kAsLeft, true,
       &msg::m6217},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Saved(s);
      ASSERT_NE(form, nullptr);
      const fs::path workFile = WorkFile();
      const QByteArray before = FileBytes(picture);
      TurnKilledAfter(s, c.killedAfter);
      const QByteArray afterKill = FileBytes(picture);
      UserEdits(s, c.user);
      const QByteArray left = FileBytes(picture);
      const qsizetype messages = s.ProjectMessages().size();
      Reopen(s, workFile);
      const QByteArray expected = c.photo == TPhoto::kAsLeft   ? left
                                  : c.photo == TPhoto::kTurned ? afterKill
                                                               : before;
      EXPECT_TRUE(FileBytes(picture) == expected);
      EXPECT_EQ(fs::exists(picture), c.user != TUser::kRemove || c.photo != TPhoto::kAsLeft);
      const T_POINT2D line = StoredLineStart(workFile);
      const T_POINT2D want = c.turnedLine ? kLineTurned : kLineBefore;
      EXPECT_NEAR(line.x, want.x, 1e-9);
      EXPECT_NEAR(line.y, want.y, 1e-9);
      EXPECT_TRUE(KeptLeftovers(picture.parent_path()).empty());
      const fs::path kept = picture.parent_path() / "grid-kept.png";
      EXPECT_EQ(fs::exists(kept), c.note != nullptr);
      const QStringList told = s.ProjectMessages().mid(messages);
      // A picture of the user's left under a work file that records the
      // unturned one (its thumbnail 160 x 120) lies the other way: the
      // user is told that as well, where the program reads its size (not
      // WebP's, which it does not open at all).
      const bool resized = !c.turnedLine && c.photo == TPhoto::kAsLeft &&
                           c.user != TUser::kRemove && c.user != TUser::kWebp;
      const bool retouch =
          c.user == TUser::kCmykJpeg || c.user == TUser::kPng16 || c.user == TUser::kWebp;
      ASSERT_EQ(told.size(), (c.note ? 1 : 0) + (resized ? 1 : 0)) << told.join('\n').toStdString();
      if (c.note) {
        EXPECT_TRUE(FileBytes(kept) == before);
        EXPECT_EQ(told[0], FormatMsg(*c.note, Text(Path(picture)), Text(QString("grid-kept.png"))));
      }
      if (resized) {
        EXPECT_TRUE(told.back().startsWith(FormatMsg(msg::m6388, Text(Path(picture)),
                                                     retouch ? 30 : kKilledH,
                                                     retouch ? 40 : kKilledW, 160, 120)))
            << told.back().toStdString();
      }
      ASSERT_TRUE(s.Project().CloseDiscarding());
    });
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
  }
}

// The project folder copied whole right after a kill that followed the
// save, the photograph then removed from the copy: the copy's own old file
// is found, not the photograph of the same name at the folder the copy
// came from; as the copied work file records the turn, the old file is
// kept beside the missing photograph, not put in its place.
TEST_F(KilledTurnTest, AMissingPhotographKeepsItsFolderAndItsOldFileBeside) {
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Saved(s);
    ASSERT_NE(form, nullptr);
    const QByteArray before = FileBytes(picture);
    TurnKilledAfter(s, TKeepStep::kSaved);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const fs::path copy = s.WorkFolder() / "copia";
    fs::create_directories(copy);
    for (const auto& e : fs::directory_iterator(s.WorkFolder()))
      if (e.is_regular_file()) fs::copy_file(e.path(), copy / e.path().filename());
    const QByteArray theirs = FileBytes(picture);
    fs::remove(copy / "grid.png");
    const fs::path workFile = copy / WorkFile().filename();
    const qsizetype messages = s.ProjectMessages().size();
    ASSERT_TRUE(s.Project().DoCmd_Open(Path(workFile), -1));
    EXPECT_FALSE(fs::exists(copy / "grid.png"));
    EXPECT_TRUE(FileBytes(copy / "grid-kept.png") == before);
    EXPECT_TRUE(s.ProjectMessages().mid(messages).contains(
        FormatMsg(msg::m6217, Text(Path(copy / "grid.png")), Text(QString("grid-kept.png")))));
    EXPECT_TRUE(FileBytes(picture) == theirs) << "the other project's photograph is left alone";
    EXPECT_TRUE(KeptLeftovers(copy).empty());
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImage(0, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    EXPECT_EQ(ImageFileName(image.get()), copy / "grid.png");
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
