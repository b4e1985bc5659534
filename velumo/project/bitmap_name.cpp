#include "velumo/project/bitmap_name.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fondix/made_files.h"
#include "platform/fondix/new_file.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHiddenHead = ".velumo-name-";
constexpr std::size_t kUniqueChars = 6;
constexpr int kAttempts = 64;

bool HiddenName(std::string_view name) {
  return name.size() == kHiddenHead.size() + kUniqueChars && name.starts_with(kHiddenHead) &&
         Fondix::IsRandomNamePart(name.substr(kHiddenHead.size()), kUniqueChars);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name, in the hidden file, of the empty file made in its stead.
void Record(int fd, const fs::path& name, const struct stat& st) {
  char text[512];
  const int n =
      std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %s\n", std::uint64_t(st.st_dev),
                    std::uint64_t(st.st_ino), name.filename().c_str());
  if (n > 0 && std::size_t(n) < sizeof text) (void)!::pwrite(fd, text, std::size_t(n), 0);
}

// The empty file the hidden one names, when it is still that file.
fs::path Recorded(int fd, const fs::path& folder, struct stat* expected) {
  char text[512] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::uint64_t dev = 0, ino = 0;
  int used = 0;
  if (std::sscanf(text, "%" SCNu64 " %" SCNu64 " %n", &dev, &ino, &used) != 2 || used <= 0)
    return {};
  std::string name(text + used);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  if (name.empty() || name.find('/') != std::string::npos) return {};
  expected->st_dev = dev_t(dev);
  expected->st_ino = ino_t(ino);
  return folder / name;
}

// Removes the name only while it stands for that empty file (or, on a
// file system mounted again, an empty file the record names) and no one
// holds it locked.
bool RemoveEmptyName(const fs::path& name, const struct stat& expected) {
  const Fondix::TContentCheck same = [&](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size == 0 &&
           (SameFile(st, expected) || Fondix::RecordedAsMade(name, fd));
  };
  return Fondix::RemoveIfUnlocked(name, same);
}

}  // namespace

TBitmapName::TBitmapName(const fs::path& folder, const std::string& head) {
  const Fondix::TMadeNote note{Fondix::TMadeKind::kBitmapName, {}};
  hiddenFd_ =
      Fondix::CreateLockedFile(folder, kHiddenHead, kUniqueChars, "", nullptr, &hidden_, &note);
  if (hiddenFd_ < 0) return;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path name = folder / (head + Fondix::RandomNamePart(kUniqueChars) + ".bmp");
    if (::link(hidden_.c_str(), name.c_str()) == 0) {
      name_ = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  // The folder takes no second names: an empty file of its own, locked,
  // named in the hidden one.
  const int cause = errno;
  if (cause != EEXIST) {
    fs::path made;
    nameFd_ = Fondix::CreateLockedFile(folder, head, kUniqueChars, ".bmp", nullptr, &made, &note);
    struct stat st {};
    if (nameFd_ >= 0 && ::fstat(nameFd_, &st) == 0) {
      Record(hiddenFd_, made, st);
      // Its size and time as written.
      Fondix::RecordMadeFile(Fondix::TMadeKind::kBitmapName, hidden_, hiddenFd_);
      name_ = made;
      return;
    }
  }
  const int refused = errno;
  ::unlink(hidden_.c_str());
  errno = refused;
}

TBitmapName::~TBitmapName() {
  if (hiddenFd_ < 0) return;
  ::unlink(hidden_.c_str());
  ::close(hiddenFd_);
  if (nameFd_ >= 0) ::close(nameFd_);
}

std::size_t RemoveKilledBitmapNames(const fs::path& folder) {
  std::vector<fs::path> hidden;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (HiddenName(it->path().filename().string())) hidden.push_back(it->path());
  std::size_t removed = 0;
  for (const fs::path& file : hidden) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(file.c_str(), &named) == 0 && SameFile(held, named) &&
        Fondix::RecordedAsMade(file, fd)) {
      // Its second name, where the bitmap did not replace it yet: the
      // lock held here is that name's too.
      if (held.st_nlink > 1) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
          struct stat other {};
          if (it->path() != file && ::lstat(it->path().c_str(), &other) == 0 &&
              SameFile(other, held) && other.st_size == 0)
            removed += ::unlink(it->path().c_str()) == 0;
        }
      }
      struct stat expected {};
      if (const fs::path name = Recorded(fd, folder, &expected); !name.empty())
        removed += RemoveEmptyName(name, expected);
      ::unlink(file.c_str());
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace velumo
