#include "platform/fondix/made_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/made_files.h"
#include "support/temp_folder.h"

namespace Fondix {
namespace {

namespace fs = std::filesystem;
using velumo::testing::MadeByAKilledProgram;

class MadeFilesTest : public ::testing::Test {
 protected:
  fs::path Make(const std::string& name, const std::string& bytes = {}) {
    const fs::path p = dir_.Path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // RecordedAsMade for the file by its name.
  static bool Recorded(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    const bool recorded = fd >= 0 && RecordedAsMade(p, fd);
    if (fd >= 0) ::close(fd);
    return recorded;
  }
  // The dead records' entries, each settled as `settle` answers.
  static std::vector<TMadeFile> Settle(bool settle) {
    std::vector<TMadeFile> seen;
    SettleDeadRecords([&](const TMadeFile& made) {
      seen.push_back(made);
      return settle;
    });
    return seen;
  }
  size_t Records() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(records_.Folder())) n += e.is_regular_file();
    return n;
  }

  velumo::testing::TempFolder dir_{"made"};
  const velumo::testing::TMadeFilesRecords records_;
};

// A record names one file under one name: another name of it, or another
// file put under the name, is not what was made.
TEST_F(MadeFilesTest, ARecordNamesTheFileUnderItsName) {
  const fs::path made = Make(".velumo-copy-Ab12Cd", "made");
  EXPECT_FALSE(Recorded(made));
  ASSERT_TRUE(RecordMadeFile(TMadeKind::kCopyTemp, made));
  EXPECT_TRUE(Recorded(made));
  const fs::path second = dir_.Path() / ".velumo-copy-Ab12Ce";
  ASSERT_EQ(::link(made.c_str(), second.c_str()), 0);
  EXPECT_FALSE(Recorded(second));
  // The user's file put in its place: made while it still was.
  const fs::path theirs = Make("theirs", "made");
  fs::rename(theirs, made);
  EXPECT_FALSE(Recorded(made));
}

TEST_F(MadeFilesTest, WithoutAFolderNothingIsRecorded) {
  const fs::path made = Make("made.tmp");
  SetMadeFilesFolder({});
  EXPECT_FALSE(RecordMadeFile(TMadeKind::kCopyTemp, made / "none"));
  RecordMadeFile(TMadeKind::kCopyTemp, made);
  SetMadeFilesFolder(records_.Folder());
  EXPECT_FALSE(Recorded(made));
  EXPECT_EQ(Records(), 0u);
}

// At the end of a run whose every made file was settled (a saved
// project) nothing of it stays in the folder; a run that leaves a file to
// settle keeps its record for the next one.
TEST_F(MadeFilesTest, ARunEndedWithEveryFileSettledLeavesNoRecord) {
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled);
    SetMadeFilesFolder(records_.Folder());
    const fs::path made = Make(settled ? "saved.bmp" : "unsaved.bmp", "made");
    ASSERT_TRUE(RecordMadeFile(TMadeKind::kComputed, made));
    if (settled) RecordSettled(made);
    ASSERT_EQ(Records(), 1u);
    EndMadeFilesRecord();
    EXPECT_EQ(Records(), settled ? 0u : 1u);
  }
  // The record left is settled as a dead process's.
  SetMadeFilesFolder(records_.Folder());
  EXPECT_EQ(Settle(true).size(), 1u);
  EXPECT_EQ(Records(), 0u);
}

// Only the records of processes no longer running are settled: an entry
// left unsettled stays in its record, a record naming nothing goes, an
// entry settled by its process is not seen. Names of any bytes come back.
TEST_F(MadeFilesTest, TheRecordsOfKilledProcessesAreSettled) {
  const fs::path a = Make("a\tname with\nlines %41.bmp", "a"), b = Make("b.bmp", "bb"),
                 settled = Make("settled.bmp"), work = Make("work.vwk");
  RecordMadeFile(TMadeKind::kComputed, Make("mine.bmp"));
  MadeByAKilledProgram(TMadeKind::kComputed, {a, b}, work);
  velumo::testing::InAKilledProcess([&] {
    RecordMadeFile(TMadeKind::kComputed, settled);
    RecordSettled(settled);
    return std::string();
  });
  EXPECT_EQ(Records(), 3u);

  std::vector<TMadeFile> seen = Settle(false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].file, a);
  EXPECT_EQ(seen[0].workFile, work);
  EXPECT_EQ(seen[0].kind, TMadeKind::kComputed);
  EXPECT_EQ(seen[0].size, 1);
  EXPECT_TRUE(Unchanged(seen[0]));
  EXPECT_EQ(seen[1].file, b);
  EXPECT_EQ(Records(), 2u) << "the settled process's record goes";
  // Kept, they come again; settled, their record goes.
  EXPECT_EQ(Settle(true).size(), 2u);
  EXPECT_EQ(Records(), 1u) << "this process's own";
  EXPECT_TRUE(Settle(true).empty());
  std::ofstream(b, std::ios::app) << "changed";
  MadeByAKilledProgram(TMadeKind::kComputed, {b});
  std::ofstream(b, std::ios::app) << "changed";
  seen = Settle(true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(Unchanged(seen[0]));
}

// A file noted before it was made is the program's from its making on,
// also after its number changed (a file system mounted again); a name
// that was taken when the program tried it is never its.
TEST_F(MadeFilesTest, AFileNotedBeforeItIsMadeIsTheProgramsAndATakenNameIsNot) {
  const fs::path noted = dir_.Path() / "p1.vwk.velumo-Ab12Cd.tmp";
  velumo::testing::InAKilledProcess([&] {
    AnnounceMadeFile(TMadeKind::kSaveTemp, noted);
    std::ofstream(noted, std::ios::binary) << "whole";
    return std::string();
  });
  EXPECT_TRUE(Recorded(noted));
  const fs::path again = noted.string() + ".copy";
  fs::copy_file(noted, again);
  fs::rename(again, noted);
  EXPECT_TRUE(Recorded(noted)) << "under a new number";

  const fs::path theirs = Make("p1.vwk.velumo-Ef34Gh.tmp", "the user's");
  const TMadeNote note{TMadeKind::kSaveTemp, {}};
  fs::path made;
  // The name drawn is the user's file's only by chance: noted, refused,
  // settled.
  AnnounceMadeFile(TMadeKind::kSaveTemp, theirs);
  ASSERT_LT(::open(theirs.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600), 0);
  RecordSettled(theirs);
  EXPECT_FALSE(Recorded(theirs));
  const int fd = CreateLockedFile(dir_.Path(), "p1.vwk.velumo-", 6, ".tmp", nullptr, &made, &note);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Recorded(made));
  ::close(fd);
}

}  // namespace
}  // namespace Fondix
