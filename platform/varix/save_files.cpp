#include "platform/varix/save_files.h"

#include "platform/fondix/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

namespace Varix {

namespace fs = std::filesystem;

namespace {

constexpr size_t kRandomChars = 6;
// A mark no one gives a file of their own: "<name>.velumo-XXXXXX.tmp".
constexpr std::string_view kTempMark = ".velumo-";
constexpr std::string_view kTempExt = ".tmp";

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// ".velumo-XXXXXX.tmp"
bool IsTempSuffix(std::string_view rest) {
  if (rest.size() != kTempMark.size() + kRandomChars + kTempExt.size() ||
      rest.substr(0, kTempMark.size()) != kTempMark)
    return false;
  return Fondix::IsRandomNamePart(rest.substr(kTempMark.size(), kRandomChars), kRandomChars) &&
         rest.substr(kTempMark.size() + kRandomChars) == kTempExt;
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

}  // namespace

TSaveTempFile::TSaveTempFile(const fs::path& beside, const fs::path& accessOf) {
  if (beside.filename().empty()) return;
  struct stat like {};
  const bool keepAccess = ::stat(accessOf.c_str(), &like) == 0;
  fd_ = Fondix::CreateLockedFile(FolderOf(beside),
                                 beside.filename().string() + std::string(kTempMark), kRandomChars,
                                 kTempExt, keepAccess ? &like : nullptr, &path_);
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
    if (stale) removed += Fondix::RemoveIfUnlocked(it->path(), ours);
  }
  return removed;
}

}  // namespace Varix
