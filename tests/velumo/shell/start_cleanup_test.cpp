// What copies of the program killed while they worked left in the system
// temporary folder: the next start removes their folders, never one of a
// copy still running.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "main_window_fixture.h"
#include "platform/varix/temp_files.h"

namespace velumo::testing {
namespace {

namespace fs = std::filesystem;

// Another copy's private folder, made in a process of its own with a file
// in it; the copy is killed at once, or runs until Release.
class TOtherCopy {
 public:
  TOtherCopy(const fs::path& base, bool killed) {
    int report[2], hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      Varix::TLockedTempFolder folder(base, "velumo-");
      std::ofstream(folder.Path() / "undo-Ab12Cd") << "undo records";
      const std::string name = folder.Path().string();
      (void)!::write(report[1], name.data(), name.size());
      ::close(report[1]);
      if (killed) ::kill(::getpid(), SIGKILL);
      char c;
      (void)!::read(hold[0], &c, 1);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    std::string name;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) name.append(buf, size_t(n));
    ::close(report[0]);
    folder_ = name;
    if (killed) Release();
  }
  ~TOtherCopy() { Release(); }
  const fs::path& Folder() const { return folder_; }
  void Release() {
    if (hold_ >= 0) ::close(std::exchange(hold_, -1));
    if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  fs::path folder_;
};

class StartCleanupTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
  }
  TempFolder tmp_{"tmpdir"};
  std::string oldTmp_;
};

TEST_F(StartCleanupTest, FoldersOfCopiesNoLongerRunningGoAtTheStart) {
  const fs::path base = tmp_.Path();
  TOtherCopy dead(base, true), live(base, false);
  ASSERT_FALSE(dead.Folder().empty());
  ASSERT_FALSE(live.Folder().empty());
  // An earlier version's folders, unmarked: an empty one is taken, one
  // holding files is not.
  fs::create_directory(base / "velumo-Zx81qP");
  fs::permissions(base / "velumo-Zx81qP", fs::perms::owner_all);
  fs::create_directory(base / "velumo-Yw72rQ");
  fs::permissions(base / "velumo-Yw72rQ", fs::perms::owner_all);
  std::ofstream(base / "velumo-Yw72rQ" / "undo-x") << "records";
  // The user's own, as mkdir makes them.
  for (const char* mine : {"velumo-photos", "velumo-2024-survey", "velumo-shared"}) {
    fs::create_directory(base / mine);
    fs::permissions(base / mine, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }

  EXPECT_EQ(RunProgram([](TMainForm&) {}), 0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fs::exists(dead.Folder()));
  EXPECT_TRUE(fs::exists(live.Folder() / "undo-Ab12Cd")) << "its copy still runs";
  EXPECT_FALSE(fs::exists(base / "velumo-Zx81qP"));
  EXPECT_TRUE(fs::exists(base / "velumo-Yw72rQ" / "undo-x"));
  for (const char* mine : {"velumo-photos", "velumo-2024-survey", "velumo-shared"})
    EXPECT_TRUE(fs::exists(base / mine)) << mine;
  // Once the copy has ended, the next start takes its folder.
  live.Release();
  EXPECT_EQ(RunProgram([](TMainForm&) {}), 0);
  EXPECT_FALSE(fs::exists(live.Folder()));
}

}  // namespace
}  // namespace velumo::testing
