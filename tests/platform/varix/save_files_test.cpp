#include "platform/varix/save_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/varix/temp_files.h"
#include "support/made_files.h"
#include "support/temp_folder.h"

namespace Varix {
namespace {

namespace fs = std::filesystem;

class SaveFilesTest : public ::testing::Test {
 protected:
  void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static struct stat Stat(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
  }
  velumo::testing::TempFolder temp_{"savefiles"};
  const fs::path& dir_ = temp_.Path();
  const velumo::testing::TMadeFilesRecords records_;
};

TEST_F(SaveFilesTest, AFileItsOwnerMayNotWriteIsReadOnlyEvenForTheSuperuser) {
  struct Case {
    mode_t mode;
    bool readOnly;
  };
  for (const Case& c : {Case{0444, true}, Case{0464, true}, Case{0644, false}, Case{0600, false}}) {
    const fs::path p = dir_ / "survey.vwk";
    Write(p, "x");
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    EXPECT_EQ(ReadOnlyForUser(p), c.readOnly) << std::oct << c.mode;
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  }
  EXPECT_FALSE(ReadOnlyForUser(dir_ / "missing.vwk")) << "a new file replaces nothing";
}

TEST_F(SaveFilesTest, TheTemporaryFileTakesTheReplacedFilesModeAndGroup) {
  const fs::path p = dir_ / "survey.vwk";
  Write(p, "old");
  ASSERT_EQ(::chmod(p.c_str(), 0664), 0);
  // Another group where the user may give it (the superuser may give any).
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  ASSERT_EQ(::chown(p.c_str(), uid_t(-1), group), 0);
  TSaveTempFile tmp(p, p);
  ASSERT_TRUE(tmp.Made());
  EXPECT_EQ(tmp.Path().parent_path(), dir_);
  EXPECT_EQ(tmp.Path().filename().string().rfind("survey.vwk.", 0), 0u);
  EXPECT_EQ(tmp.Path().extension(), ".tmp");
  EXPECT_EQ(Stat(tmp.Path()).st_mode & 07777, 0664u);
  EXPECT_EQ(Stat(tmp.Path()).st_gid, group);

  ASSERT_TRUE(MakeBackupCopy(p));
  EXPECT_EQ(Stat(MakeBackupName(p)).st_mode & 07777, 0664u);
  EXPECT_EQ(Stat(MakeBackupName(p)).st_gid, group);
}

TEST_F(SaveFilesTest, ANewFileHasTheUsualModeAndAnUnrenamedOneIsRemoved) {
  const mode_t mask = ::umask(022);
  fs::path made;
  {
    TSaveTempFile tmp(dir_ / "new.vwk", dir_ / "new.vwk");
    ASSERT_TRUE(tmp.Made());
    made = tmp.Path();
    EXPECT_EQ(Stat(made).st_mode & 07777, 0644u);
  }
  ::umask(mask);
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SaveFilesTest, TheBackupOfALinkGoesBesideTheFileItNames) {
  fs::create_directories(dir_ / "real");
  Write(dir_ / "real/survey.vwk", "v1");
  fs::create_symlink("real/survey.vwk", dir_ / "link.vwk");
  ASSERT_TRUE(MakeBackupCopy(dir_ / "link.vwk"));
  std::ifstream in(dir_ / "real/survey.vwk.bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v1");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.vwk"));
}

// What a save killed with SIGKILL leaves: its temporary, holding `bytes`,
// whose lock died with it.
fs::path TempOfAKilledSave(const fs::path& target, const std::string& bytes = {}) {
  return velumo::testing::InAKilledProcess([&] {
    // Never destroyed: the process is killed holding it.
    const auto* tmp = new TSaveTempFile(target, target);
    (void)!::write(tmp->Fd(), bytes.data(), bytes.size());
    return tmp->Path().string();
  });
}

TEST_F(SaveFilesTest, TemporariesOfDeadSavesGoThoseBeingWrittenStay) {
  const fs::path p = dir_ / "survey.vwk";
  Write(p, "work");
  const fs::path killed = TempOfAKilledSave(p);
  ASSERT_FALSE(killed.empty());
  ASSERT_TRUE(fs::exists(killed));
  TSaveTempFile live(p, p);
  ASSERT_TRUE(live.Made());
  // The user's, whatever they hold: the temporaries' shape named in no
  // record, and the names earlier versions gave theirs.
  const char* kept[] = {"survey.vwk.bak",
                        "survey.vwk.note.tmp",
                        "other.vwk.Ab12Cd.tmp",
                        "survey.vwk.Ab12Cd.tmp.txt",
                        "survey.vwk.tmp12-x",
                        "survey.vwk.Ab12Cd.tmp",
                        "survey.vwk.backup.tmp",
                        "other.vwk.velumo-Ab12Cd.tmp",
                        "survey.vwk.velumo-Ab12Cd.tmp.txt",
                        "survey.vwk.velumo-Ab12Cd.tmp",
                        "survey.vwk.tmp999999999-0",
                        "survey.vwk.tmp2024-1"};
  for (const char* f : kept) Write(dir_ / f, "work");

  EXPECT_EQ(RemoveStaleTempFiles(p), 1u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live.Path())) << "still being written";
  for (const char* f : kept) EXPECT_TRUE(fs::exists(dir_ / f)) << f;
  EXPECT_TRUE(fs::exists(p));
}

TEST_F(SaveFilesTest, ATemporaryTheContentCheckRefusesStays) {
  const fs::path p = dir_ / "survey.vwk";
  Write(p, "work");
  const fs::path killed = TempOfAKilledSave(p);
  const fs::path ours = TempOfAKilledSave(p, "WORK partial");
  const fs::path theirs = TempOfAKilledSave(p, "a user's notes");
  ASSERT_FALSE(killed.empty());
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  const TTempContentCheck startsAsAWorkFile = [](int fd) {
    char head[4] = {};
    return ::pread(fd, head, sizeof head, 0) == 0 ||
           (::pread(fd, head, sizeof head, 0) == 4 && std::string(head, 4) == "WORK");
  };
  EXPECT_EQ(RemoveStaleTempFiles(p, startsAsAWorkFile), 2u);
  EXPECT_FALSE(fs::exists(killed)) << "empty: killed before its first write";
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(theirs));
}

// A file put under the name of a dead save's temporary is not the file
// the save made: it stays.
TEST_F(SaveFilesTest, AFileInPlaceOfADeadSavesTemporaryStays) {
  const fs::path p = dir_ / "survey.vwk";
  Write(p, "work");
  const fs::path killed = TempOfAKilledSave(p);
  ASSERT_FALSE(killed.empty());
  // Made while the temporary still is: another file.
  Write(dir_ / "fresh", "");
  fs::rename(dir_ / "fresh", killed);
  EXPECT_EQ(RemoveStaleTempFiles(p), 0u);
  EXPECT_TRUE(fs::exists(killed));
}

// Names up to the longest the file system takes: the temporary fits
// beside them, and a dead save's temporary is still found.
TEST_F(SaveFilesTest, ATemporaryFitsBesideAFileOfAnyNameTheFolderTakes) {
  struct Case {
    std::string name;
  };
  const std::string e = "\xC3\xA8";  // a letter of two bytes
  const Case cases[] = {{std::string(236, 'a') + ".vwk"},
                        {std::string(246, 'a') + ".vwk"},
                        {std::string(251, 'a') + ".vwk"},
                        {std::string(240, 'a') + e + e + e + e + e + ".vwk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const fs::path p = dir_ / c.name;
    Write(p, "work");
    ASSERT_TRUE(fs::exists(p));
    {
      TSaveTempFile tmp(p, p);
      ASSERT_TRUE(tmp.Made()) << std::strerror(errno);
      EXPECT_EQ(tmp.Path().parent_path(), dir_);
      EXPECT_LE(tmp.Path().filename().string().size(), 255u);
      // The head of the name, cut between two characters.
      const std::string made = tmp.Path().filename().string();
      const std::string head =
          made.substr(0, made.size() - std::string(".velumo-Ab12Cd.tmp").size());
      EXPECT_EQ(c.name.compare(0, head.size(), head), 0);
      if (head.size() < c.name.size()) {
        EXPECT_NE(static_cast<unsigned char>(c.name[head.size()]) & 0xC0, 0x80);
      }
      EXPECT_TRUE(tmp.RenameOver(p));
    }
    const fs::path killed = TempOfAKilledSave(p);
    ASSERT_TRUE(fs::exists(killed));
    EXPECT_EQ(RemoveStaleTempFiles(p), 1u);
    EXPECT_FALSE(fs::exists(killed));
    fs::remove(p);
  }
}

// The backup turns over only when told to: until then the older one stays,
// and one not committed leaves nothing behind.
TEST_F(SaveFilesTest, APendingBackupReplacesTheOlderOneOnlyWhenCommitted) {
  for (const bool asLink : {true, false}) {
    SCOPED_TRACE(asLink);
    const fs::path p = dir_ / "survey.vwk";
    Write(p, "v1");
    Write(MakeBackupName(p), "v0");
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    {
      TPendingBackup backup(p, asLink);
      ASSERT_TRUE(backup.Made());
    }
    std::ifstream in0(MakeBackupName(p), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in0), {}), "v0");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    {
      TPendingBackup backup(p, asLink);
      ASSERT_TRUE(backup.Made());
      // The new version replaces the file by a new one, as a save does.
      const fs::path next = dir_ / "next";
      Write(next, "v2");
      fs::rename(next, p);
      EXPECT_TRUE(backup.Commit());
    }
    std::ifstream in1(MakeBackupName(p), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in1), {}), "v1");
    EXPECT_EQ(Stat(MakeBackupName(p)).st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    fs::remove(p);
    fs::remove(MakeBackupName(p));
  }
  TPendingBackup none(dir_ / "missing.vwk", true);
  EXPECT_FALSE(none.Made());
  EXPECT_EQ(none.Refusal(), std::errc::no_such_file_or_directory);
}

// Two saves of the same file at once (two copies of the program): the
// second cannot hold a second name of the file the first one holds, and
// leaves none on disk; it backs up by a copy. Both leave nothing behind.
TEST_F(SaveFilesTest, ASecondPendingBackupOfTheSameFileLeavesNoLinks) {
  const fs::path p = dir_ / "work.vwk";
  Write(p, "v1");
  const auto temporaries = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      n += e.path().filename().string().starts_with("work.vwk.velumo-");
    return n;
  };
  {
    TPendingBackup first(p, true);
    ASSERT_TRUE(first.Made());
    EXPECT_EQ(Stat(p).st_nlink, 2u);
    TPendingBackup second(p, true);
    ASSERT_TRUE(second.Made());
    EXPECT_EQ(Stat(p).st_nlink, 2u) << "only the first one's second name";
    EXPECT_EQ(temporaries(), 2) << "the first one's link and the second one's copy";
  }
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(Stat(p).st_nlink, 1u);
}

}  // namespace
}  // namespace Varix
