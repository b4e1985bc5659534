#include "platform/varix/save_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace Varix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomChars = 6;
// A mark no one gives a file of their own: "<name>.velumo-XXXXXX.tmp".
constexpr std::string_view kTempMark = ".velumo-";
constexpr std::string_view kTempExt = ".tmp";

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

std::string RandomPart() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kNameChars.size() - 1);
  std::string s(kRandomChars, ' ');
  for (char& c : s) c = kNameChars[pick(engine)];
  return s;
}

// ".velumo-XXXXXX.tmp"
bool IsTempSuffix(std::string_view rest) {
  if (rest.size() != kTempMark.size() + kRandomChars + kTempExt.size() ||
      rest.substr(0, kTempMark.size()) != kTempMark)
    return false;
  for (char c : rest.substr(kTempMark.size(), kRandomChars))
    if (kNameChars.find(c) == std::string_view::npos) return false;
  return rest.substr(kTempMark.size() + kRandomChars) == kTempExt;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// ".tmp<pid>-<n>", the writer's naming of earlier versions; 0 when not.
pid_t OldTempWriter(std::string_view rest) {
  if (rest.substr(0, kTempExt.size()) != kTempExt) return 0;
  rest.remove_prefix(kTempExt.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
      !AllDigits(rest.substr(dash + 1)) || dash > 9)
    return 0;
  return pid_t(std::stol(std::string(rest.substr(0, dash))));
}

bool ProcessAlive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removed only while no one holds it locked, only when the name still
// stands for the file locked, and only when what it holds is a save's.
bool RemoveUnlocked(const fs::path& p, const TTempContentCheck& ours) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {
  }, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      ::lstat(p.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino && (!ours || ours(fd)))
    removed = ::unlink(p.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

TSaveTempFile::TSaveTempFile(const fs::path& beside, const fs::path& accessOf) {
  if (beside.filename().empty()) return;
  struct stat like {};
  const bool keepAccess = ::stat(accessOf.c_str(), &like) == 0;
  const fs::path folder = FolderOf(beside);
  const std::string name = beside.filename().string();
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    const fs::path p =
        folder / (name + std::string(kTempMark) + RandomPart() + std::string(kTempExt));
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          keepAccess ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    // A cleanup may have taken it between its making and its lock.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      fd_ = fd;
      path_ = p;
    } else {
      ::close(fd);
    }
  }
  if (fd_ >= 0 && keepAccess) Fondix::TakeAccess(fd_, like);
}

TSaveTempFile::~TSaveTempFile() {
  if (fd_ < 0) return;
  if (!renamed_) ::unlink(path_.c_str());
  ::close(fd_);
}

bool TSaveTempFile::RenameOver(const fs::path& target) {
  if (fd_ < 0 || renamed_) return false;
  renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
  return renamed_;
}

size_t RemoveStaleTempFiles(const fs::path& file, const TTempContentCheck& ours) {
  const std::string name = file.filename().string();
  if (name.empty()) return 0;
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(file), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= name.size() || entry.compare(0, name.size(), name) != 0) continue;
    const std::string_view rest = std::string_view(entry).substr(name.size());
    bool stale = IsTempSuffix(rest);
    if (!stale) {
      const pid_t writer = OldTempWriter(rest);
      stale = writer > 0 && !ProcessAlive(writer);
    }
    if (stale) removed += RemoveUnlocked(it->path(), ours);
  }
  return removed;
}

}  // namespace Varix
