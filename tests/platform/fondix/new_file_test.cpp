#include "platform/fondix/new_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/file_rights.h"
#include "support/temp_folder.h"

namespace Fondix {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The process's file mask for the object's life.
class TUmask {
 public:
  explicit TUmask(mode_t mask) : old_(::umask(mask)) {}
  ~TUmask() { ::umask(old_); }
  TUmask(const TUmask&) = delete;
  TUmask& operator=(const TUmask&) = delete;

 private:
  mode_t old_;
};

// A new file has the mode the umask gives; one made like another file has
// that file's mode.
TEST(NewFile, TheModeIsTheUmasksOrTheReplacedFiles) {
  velumo::testing::TempFolder temp{"newfile"};
  const struct { mode_t umask, expected; } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const TUmask mask(c.umask);
    fs::path made;
    const int fd = CreateLockedFile(temp.Path(), "n-", 8, ".tmp", nullptr, &made);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ModeOf(made), c.expected);
    ::close(fd);
    // Like a file of 0604: its mode, whatever the umask.
    const fs::path like = temp.Write("like", "x");
    ASSERT_EQ(::chmod(like.c_str(), 0604), 0);
    struct stat st {};
    ASSERT_EQ(::stat(like.c_str(), &st), 0);
    const int fd2 = CreateNewFile(temp.Path(), "l-", 8, ".tmp", 0666, &st, &made);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(ModeOf(made), 0604u);
    ::close(fd2);
  }
}

// With one random character, half of its names already taken: the new file
// gets a free one and no taken file is opened or changed.
TEST(NewFile, ATakenNameIsNeverUsedAnotherIsTried) {
  velumo::testing::TempFolder temp{"newfile"};
  const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::set<fs::path> taken;
  for (std::size_t i = 0; i < chars.size(); i += 2)
    taken.insert(temp.Write(std::string("t-") + chars[i] + ".tmp", "leftover"));
  for (int round = 0; round < 8; ++round) {
    fs::path made;
    const int fd = CreateLockedFile(temp.Path(), "t-", 1, ".tmp", nullptr, &made);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(taken.count(made), 0u) << made;
    EXPECT_EQ(fs::file_size(made), 0u);
    ::close(fd);
    fs::remove(made);
  }
  for (const fs::path& p : taken) EXPECT_EQ(Read(p), "leftover") << p;
}

// A name as long as the system allows fits: the new file's name is short.
TEST(NewFile, TheNameIsShortAndOfTheGivenForm) {
  velumo::testing::TempFolder temp{"newfile"};
  fs::path made;
  const int fd = CreateNewFile(temp.Path(), ".mark-", 8, ".tmp", 0666, nullptr, &made);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string name = made.filename().string();
  ASSERT_EQ(name.size(), 6u + 8u + 4u);
  EXPECT_EQ(name.substr(0, 6), ".mark-");
  EXPECT_TRUE(IsRandomNamePart(name.substr(6, 8), 8));
  EXPECT_EQ(name.substr(14), ".tmp");
  EXPECT_FALSE(IsRandomNamePart("abc-defg", 8));
  EXPECT_FALSE(IsRandomNamePart("abcdefg", 8));
}

TEST(NewFile, ALockedFileStaysAnUnlockedOneGoesWhenItsContentIsOurs) {
  velumo::testing::TempFolder temp{"newfile"};
  fs::path held;
  const int fd = CreateLockedFile(temp.Path(), "h-", 8, ".tmp", nullptr, &held);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(RemoveIfUnlocked(held));
  EXPECT_TRUE(fs::exists(held));
  ::close(fd);
  const fs::path theirs = temp.Write("theirs", "a user's notes");
  const TContentCheck empty = [](int f) {
    struct stat st {};
    return ::fstat(f, &st) == 0 && st.st_size == 0;
  };
  EXPECT_FALSE(RemoveIfUnlocked(theirs, empty));
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_TRUE(RemoveIfUnlocked(held, empty));
  EXPECT_FALSE(fs::exists(held));
}

// A folder on a file system mounted read-only: the system's own reason.
TEST(NewFile, AReadOnlyFileSystemAnswersItsOwnReason) {
  velumo::testing::TempFolder temp{"newfile"};
  const fs::path file = temp.Write("old.png", "old");
  {
    const velumo::testing::TReadOnlyMount readOnly(temp.Path());
    fs::path made;
    errno = 0;
    EXPECT_LT(CreateNewFile(temp.Path(), "r-", 8, ".tmp", 0666, nullptr, &made), 0);
    EXPECT_EQ(errno, EROFS);
  }
  EXPECT_EQ(Read(file), "old");
}

}  // namespace
}  // namespace Fondix
