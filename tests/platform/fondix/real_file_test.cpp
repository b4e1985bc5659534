#include "platform/fondix/real_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/file_rights.h"
#include "support/temp_folder.h"

namespace Fondix {
namespace {

namespace fs = std::filesystem;

// Each name resolved as the system resolves it: the file LinkTarget gives
// is the one the system opens through the name (or would create there).
TEST(RealFile, LinkTargetLandsWhereTheSystemDoes) {
  velumo::testing::TempFolder temp{"realfile"};
  const fs::path r = fs::canonical(temp.Path());
  temp.Write("real/projects/shared/work.vwk", "real");
  temp.Write("home/shared/work.vwk", "someone else's");
  fs::create_directories(r / "real/projects/a");
  fs::create_directories(r / "real/other");
  fs::create_symlink("../real/projects/a", r / "home/proj");
  fs::create_symlink("../shared/work.vwk", r / "real/projects/a/work.vwk");
  // A chain whose second link lies in a linked folder too.
  fs::create_symlink("proj/work.vwk", r / "home/chain.vwk");
  // A folder link inside the target: ".." after it climbs from where it
  // leads, not from where it lies.
  fs::create_symlink("../../other", r / "real/projects/a/deep");
  fs::create_symlink("deep/../projects/shared/work.vwk", r / "real/projects/a/up.vwk");
  // Dangling: the file the system would create through it.
  fs::create_symlink("../shared/new.vwk", r / "real/projects/a/new.vwk");
  fs::create_symlink("../gone/new.vwk", r / "real/projects/a/nowhere.vwk");
  fs::create_symlink(r / "home/chain.vwk", r / "home/absolute.vwk");
  fs::create_symlink("loop-b.vwk", r / "home/loop-a.vwk");
  fs::create_symlink("loop-a.vwk", r / "home/loop-b.vwk");
  struct Case {
    const char* name;
    fs::path target;
  };
  for (const Case& c : {
           Case{"home/proj/work.vwk", r / "real/projects/shared/work.vwk"},
           Case{"home/chain.vwk", r / "real/projects/shared/work.vwk"},
           Case{"home/proj/up.vwk", r / "real/projects/shared/work.vwk"},
           Case{"home/proj/new.vwk", r / "real/projects/shared/new.vwk"},
           Case{"home/proj/nowhere.vwk", r / "real/projects/gone/new.vwk"},
           Case{"home/loop-a.vwk", r / "home/loop-a.vwk"},
           Case{"home/absolute.vwk", r / "real/projects/shared/work.vwk"},
           Case{"home/shared/work.vwk", r / "home/shared/work.vwk"},
           Case{"home/missing.vwk", r / "home/missing.vwk"},
       }) {
    EXPECT_EQ(LinkTarget(r / c.name), c.target) << c.name;
    // Where the system finds a file, it is that one.
    struct stat named {};
    struct stat found {};
    if (::stat((r / c.name).c_str(), &named) == 0) {
      ASSERT_EQ(::stat(c.target.c_str(), &found), 0) << c.name;
      EXPECT_EQ(named.st_ino, found.st_ino) << c.name;
    }
  }
}

// Why a file may not be replaced: its own mode, or the file system it lies
// on mounted read-only, which counts first.
TEST(RealFile, TheWriteRefusalTellsAReadOnlyFileFromAReadOnlyFileSystem) {
  velumo::testing::TempFolder temp{"realfile"};
  const fs::path writable = temp.Write("writable.png", "w");
  const fs::path readOnly = temp.Write("read-only.png", "r");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(WriteRefusal(writable), 0);
  EXPECT_EQ(WriteRefusal(readOnly), EACCES);
  EXPECT_EQ(WriteRefusal(temp.Path() / "missing.png"), 0);
  {
    const velumo::testing::TReadOnlyMount mounted(temp.Path());
    EXPECT_EQ(WriteRefusal(writable), EROFS);
    EXPECT_EQ(WriteRefusal(readOnly), EROFS);
    EXPECT_TRUE(ReadOnlyForUser(writable));
  }
  EXPECT_EQ(WriteRefusal(writable), 0);
}

// Only a regular file of at most the size asked is opened, at once: a
// pipe nobody writes, a device, a link to one (or, not followed, any link)
// and a file grown past the size are refused without waiting.
TEST(RealFile, OnlyARegularFileOfThePlausibleSizeIsOpened) {
  velumo::testing::TempFolder temp{"regular"};
  const fs::path r = temp.Path();
  temp.Write("work.vwk", "work");
  ASSERT_EQ(::mkfifo((r / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", r / "zero");
  fs::create_symlink("work.vwk", r / "link.vwk");
  const int grown = ::open((r / "grown").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(grown, 0);
  ASSERT_EQ(::ftruncate(grown, off_t(20) << 30), 0);
  ::close(grown);
  struct Case {
    fs::path file;
    bool follow, opened;
  };
  const Case cases[] = {
      {r / "work.vwk", true, true}, {r / "link.vwk", true, true}, {r / "link.vwk", false, false},
      {r / "pipe", true, false},    {r / "zero", true, false},    {"/dev/zero", true, false},
      {r / "grown", true, false},   {r / "gone", true, false},
  };
  for (const Case& c : cases) {
    const int fd = OpenRegularFile(c.file, std::uint64_t(1) << 30, c.follow);
    EXPECT_EQ(fd >= 0, c.opened) << c.file << (c.follow ? "" : " not followed");
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace
}  // namespace Fondix
