#include "platform/varix/temp_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/fondix/made_files.h"
#include "platform/fondix/new_file.h"
#include "platform/varix/save_files.h"

namespace Varix {

namespace fs = std::filesystem;

namespace {

// The mark of a folder made by TLockedTempFolder.
constexpr char kFolderMark[] = ".velumo-folder";
constexpr size_t kUniqueChars = 6;

// "<prefix>XXXXXX" as mkdtemp fills it.
bool IsTempFolderName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueChars || name.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The folder's own entries, "." and ".." left out, up to two.
int EntryCount(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && n < 2; it.increment(ec)) ++n;
  return ec ? 2 : n;
}

// Removed only while no copy holds it locked, and only when the name still
// stands for the folder locked.
bool RemoveDeadFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {
  }, named{}, mark{};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
      held.st_uid == ::geteuid() && ::lstat(folder.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    std::error_code ec;
    if (::fstatat(fd, kFolderMark, &mark, AT_SYMLINK_NOFOLLOW) == 0)
      removed = fs::remove_all(folder, ec) > 0 && !ec;
    else if ((held.st_mode & 0777) == 0700 && EntryCount(folder) == 0)
      removed = ::rmdir(folder.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

bool PlainPart(std::string_view s) {
  return s.find('/') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// Every byte of `in` after `out`'s end, on disk; the system's reason when
// it refuses.
std::error_code CopyBytes(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) return {errno, std::generic_category()};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, std::size_t(n - done));
      if (w <= 0) return {w < 0 ? errno : ENOSPC, std::generic_category()};
      done += w;
    }
  }
  if (::fsync(out) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace

namespace {

fs::path MakeFileInFolder(const fs::path& folder, std::string_view prefix, std::string_view ext,
                          mode_t mode, std::error_code* error) {
  if (error) error->clear();
  if (folder.empty() || !PlainPart(prefix) || !PlainPart(ext)) {
    if (error) *error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  fs::path made;
  const int fd = Fondix::CreateNewFile(folder, prefix, kUniqueChars, ext, mode, nullptr, &made);
  if (fd < 0) {
    if (error) *error = {errno, std::generic_category()};
    return {};
  }
  ::close(fd);
  return made;
}

}  // namespace

fs::path CreateTempFileInFolder(const fs::path& folder, std::string_view prefix,
                                std::string_view ext, std::error_code* error) {
  return MakeFileInFolder(folder, prefix, ext, 0600, error);
}

fs::path CreateNewFileInFolder(const fs::path& folder, std::string_view prefix,
                               std::string_view ext, std::error_code* error) {
  return MakeFileInFolder(folder, prefix, ext, 0666, error);
}

fs::path CreateTempFile(std::string_view prefix, std::string_view ext) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path{} : CreateTempFileInFolder(dir, prefix, ext);
}

TLockedTempFolder::TLockedTempFolder(const fs::path& base, std::string_view prefix) {
  if (base.empty() || !PlainPart(prefix)) return;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return;  // mode 0700
    // Locked, then marked: another copy's cleanup may take the folder only
    // while it is still empty and unlocked, and then this one is made anew.
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    const int mark = ::flock(fd, LOCK_EX | LOCK_NB) == 0
                         ? ::openat(fd, kFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                         : -1;
    if (mark >= 0) ::close(mark);
    if (mark >= 0 && ::fstat(fd, &held) == 0 && ::lstat(pattern.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      fd_ = fd;
      path_ = pattern;
    } else {
      ::close(fd);
    }
  }
}

TLockedTempFolder::~TLockedTempFolder() {
  if (fd_ >= 0) ::close(fd_);
}

size_t RemoveDeadTempFolders(const fs::path& base, std::string_view prefix) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsTempFolderName(name, prefix)) removed += RemoveDeadFolder(it->path());
  }
  return removed;
}

fs::path MakeBackupName(const fs::path& path) {
  fs::path b = path;
  b += ".bak";
  return b;
}

namespace {

// A second name of the file beside it, held locked; -1 where the folder
// takes none.
int LinkBeside(const fs::path& file, fs::path* made) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = NewTempName(file);
    Fondix::AnnounceMadeFile(Fondix::TMadeKind::kSaveTemp, name);
    if (::link(file.c_str(), name.c_str()) != 0) {
      const int cause = errno;
      Fondix::RecordSettled(name);
      if (cause == EEXIST) continue;
      return -1;
    }
    // Locked, and only while the name still stands for the file: a cleanup
    // of dead saves may have taken it meanwhile.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat held {
    }, named{};
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (locked && ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      *made = name;
      Fondix::RecordMadeFile(Fondix::TMadeKind::kSaveTemp, name, fd);
      return fd;
    }
    if (fd >= 0) ::close(fd);
    // A link that cannot be held goes at once: the file is locked through
    // a name another save holds, and every further link would be too.
    if (!locked) {
      if (::lstat(name.c_str(), &named) == 0 && ::stat(file.c_str(), &held) == 0 &&
          held.st_ino == named.st_ino && held.st_dev == named.st_dev)
        ::unlink(name.c_str());
      return -1;
    }
  }
  return -1;
}

}  // namespace

TPendingBackup::TPendingBackup(const fs::path& path, bool asLink) : file_(LinkTarget(path)) {
  // A folder under the backup's name is never replaced, nor is a name made
  // longer than the folder takes: known before the save, not after it.
  const fs::path backup = MakeBackupName(file_);
  const long nameMax =
      ::pathconf(file_.has_parent_path() ? file_.parent_path().c_str() : ".", _PC_NAME_MAX);
  struct stat taken {};
  if (nameMax > 0 && backup.filename().string().size() > size_t(nameMax)) {
    refusal_ = std::make_error_code(std::errc::filename_too_long);
    return;
  }
  if (::lstat(backup.c_str(), &taken) == 0 && S_ISDIR(taken.st_mode)) {
    refusal_ = std::make_error_code(std::errc::is_a_directory);
    return;
  }
  if (asLink && (fd_ = LinkBeside(file_, &linked_)) >= 0) return;
  const int in = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    refusal_ = {errno, std::generic_category()};
    return;
  }
  // Locked while it lives, with the file's mode and group.
  copy_ = std::make_unique<TSaveTempFile>(file_, file_);
  refusal_ =
      copy_->Made() ? CopyBytes(in, copy_->Fd()) : std::error_code{errno, std::generic_category()};
  ::close(in);
  if (refusal_) copy_.reset();
}

TPendingBackup::~TPendingBackup() {
  if (fd_ < 0) return;
  if (!committed_) ::unlink(linked_.c_str());
  ::close(fd_);
}

bool TPendingBackup::Commit() {
  if (committed_ || !Made()) return false;
  committed_ = copy_ ? copy_->RenameOver(MakeBackupName(file_))
                     : ::rename(linked_.c_str(), MakeBackupName(file_).c_str()) == 0;
  if (!committed_) refusal_ = {errno, std::generic_category()};
  return committed_;
}

bool MakeBackupCopy(const fs::path& path, std::error_code* why) {
  TPendingBackup backup(path, false);
  const bool made = backup.Made() && backup.Commit();
  if (why) *why = made ? std::error_code{} : backup.Refusal();
  return made;
}

namespace {

// The bytes of `from` over the existing file `to`, flushed; with `withMode`
// its mode too.
std::error_code CopyInto(const fs::path& from, const fs::path& to, bool withMode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {errno, std::generic_category()};
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const std::error_code refused{errno, std::generic_category()};
    ::close(in);
    return refused;
  }
  struct stat st {};
  std::error_code refused;
  if (withMode && (::fstat(in, &st) != 0 || ::fchmod(out, st.st_mode & 07777) != 0))
    refused = {errno, std::generic_category()};
  if (!refused) refused = CopyBytes(in, out);
  ::close(in);
  if (::close(out) != 0 && !refused) refused = {errno, std::generic_category()};
  return refused;
}

}  // namespace

std::error_code CopyFileInto(const fs::path& from, const fs::path& to) {
  // The copy takes the file's mode, as a copy by the system would.
  return CopyInto(from, to, true);
}

std::error_code CopyBytesInto(const fs::path& from, const fs::path& to) {
  return CopyInto(from, to, false);
}

std::error_code NameWithoutReplacing(const fs::path& made, const fs::path& target) {
  if (::link(made.c_str(), target.c_str()) == 0) return {};
  // FAT answers EPERM, others that they have no such operation.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
    return {errno, std::generic_category()};
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
    return {errno, std::generic_category()};
  // Neither: the name is taken by a new file, which then gets the bytes.
  // A copy that fails removes its own file, never another's.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return {errno, std::generic_category()};
  ::close(out);
  const std::error_code refused = CopyBytesInto(made, target);
  if (refused) ::unlink(target.c_str());
  return refused;
}

}  // namespace Varix
