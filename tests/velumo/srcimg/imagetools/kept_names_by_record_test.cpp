// Beside the photograph, what a kept turn left goes by the program's record
// of the files it made, never by its name: files of the user's under names
// of the kept shape stay, whatever they hold.
#include <filesystem>
#include <string>

#include "platform/fondix/kept_aside.h"
#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

// Recipe: files of the user's named ".velumo-keep-6df9fcceUserData.new"
// and "...UserDat2.rec" beside facade.jpg (whose kept names have that
// head), one holding text, one a picture; the project is opened again.
TEST_F(KilledTurnTest, FilesOfTheUsersUnderKeptNamesStay) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s, "facade.jpg"), nullptr);
    const std::string head = Fondix::KeptAsideHead(picture);
    ASSERT_EQ(head, ".velumo-keep-6df9fcce");
    struct Theirs {
      fs::path file;
      QByteArray bytes;
    };
    const Theirs theirs[] = {
        {s.WorkFolder() / (head + "UserData.new"), FileBytes(picture)},
        {s.WorkFolder() / (head + "UserDat2.rec"), QByteArray("notes of the survey\n")},
        {s.WorkFolder() / (head + "UserDat3.new"), QByteArray()},
    };
    for (const Theirs& t : theirs) WriteBytes(t.file, t.bytes);
    Reopen(s, WorkFile());
    for (const Theirs& t : theirs) {
      EXPECT_TRUE(fs::exists(t.file)) << t.file;
      EXPECT_TRUE(FileBytes(t.file) == t.bytes) << t.file;
    }
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

// Recipe: a turn saved, the program killed between the removal of the old
// file and that of its record: the record, which the program's record of
// its files names, goes at the next open.
TEST_F(KilledTurnTest, TheRecordAKilledTurnLeftGoesAtTheNextOpen) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    TurnKilledAfter(s, TKeepStep::kSaved);
    int kept = 0;
    for (const std::string& name : KeptLeftovers(s.WorkFolder()))
      if (name.ends_with(".tmp")) kept += fs::remove(s.WorkFolder() / name);
    ASSERT_EQ(kept, 1);
    ASSERT_EQ(KeptLeftovers(s.WorkFolder()).size(), 1u);
    Reopen(s, WorkFile());
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    EXPECT_NEAR(StoredLineStart(WorkFile()).x, kLineTurned.x, 1e-9);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
