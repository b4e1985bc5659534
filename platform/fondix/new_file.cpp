/*
 * Makes new files under random names and removes leftovers that nobody holds locked.
 * CreateReplacementFile takes the folder and the access from the target, then goes through
 * CreateLockedFile or straight to CreateNewFile, where the file is really made. The flock joins
 * the two halves: CreateLockedFile takes it and RemoveIfUnlocked must win it before it unlinks, so
 * a file still being written stays.
 */
#include "platform/fondix/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/fondix/made_files.h"
#include "platform/fondix/real_file.h"

namespace Fondix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 64;

}  // namespace

std::string RandomNamePart(std::size_t chars) {
  // One engine for each thread, seeded on its first call, so threads draw without a lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameChars.size() - 1);
  std::string s(chars, ' ');
  for (char& c : s) c = kNameChars[pick(engine)];
  return s;
}

bool IsRandomNamePart(std::string_view s, std::size_t chars) {
  if (s.size() != chars) return false;
  for (char c : s)
    if (kNameChars.find(c) == std::string_view::npos) return false;
  return true;
}

int CreateNewFile(const fs::path& folder, std::string_view head, std::size_t randomChars,
                  std::string_view tail, mode_t mode, const struct stat* like, fs::path* made,
                  const TMadeNote* note) {
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path p =
        where / (std::string(head) + RandomNamePart(randomChars) + std::string(tail));
    if (note) AnnounceMadeFile(note->kind, p, note->workFile);
    // The mode of `like` is given once the file is made: until then only
    // the user may open it.
    const int fd =
        ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, like ? 0600 : mode);
    if (fd < 0) {
      // Saved first, since RecordSettled may change errno before the caller reads it.
      const int cause = errno;
      // Someone else's file: never the program's.
      if (note) RecordSettled(p);
      // Only a taken name is worth another draw; a missing folder or a refused permission would
      // fail the same way each time.
      if (cause == EEXIST) continue;
      errno = cause;
      return -1;
    }
    if (like) TakeAccess(fd, *like);
    if (note) RecordMadeFile(note->kind, p, fd, note->workFile);
    if (made) *made = p;
    return fd;
  }
  // All 64 names were taken. With `randomChars` 0 every attempt tries the same name.
  errno = EEXIST;
  return -1;
}

int CreateLockedFile(const fs::path& folder, std::string_view head, std::size_t randomChars,
                     std::string_view tail, const struct stat* like, fs::path* made,
                     const TMadeNote* note) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path p;
    const int fd = CreateNewFile(folder, head, randomChars, tail, 0666, like, &p, note);
    if (fd < 0) return -1;
    // A cleanup may have taken it between its making and its lock.
    struct stat st {};
    // A link count of 0 means the file was unlinked before the lock was won: the descriptor works
    // but no name leads to it, so another file is made.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      if (made) *made = p;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

int CreateReplacementFile(const fs::path& target, std::string_view head, std::size_t randomChars,
                          std::string_view tail, bool locked, fs::path* made,
                          const TMadeNote* note) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat like {};
  // A target that cannot be examined gives null, and the new file then gets 0666 less the umask.
  const struct stat* access = ::stat(target.c_str(), &like) == 0 ? &like : nullptr;
  return locked ? CreateLockedFile(folder, head, randomChars, tail, access, made, note)
                : CreateNewFile(folder, head, randomChars, tail, 0666, access, made, note);
}

bool RemoveIfUnlocked(const fs::path& file, const TContentCheck& ours) {
  // O_NONBLOCK keeps the open from waiting on a pipe; O_NOFOLLOW makes it fail on a link.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {
  }, named{};
  // The lock comes first, so that the checks describe a file no other lock holder is using. Device
  // and inode are then compared because the name may have passed to a newer file since the open.
  // `ours` reads the content last.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      ::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino && (!ours || ours(fd)))
    removed = ::unlink(file.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace Fondix
