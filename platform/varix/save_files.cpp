/*
 * Makes and renames the temporary through which a save replaces a file, and finds those that dead
 * saves left. The constructor creates it locked beside the target; the caller writes through its
 * descriptor and then renames it over the target, or the destructor removes it. Creation and
 * search build names from the same cut head and mark, so the two must change together. The lock
 * lasts until the descriptor closes, and cleanup passes over a file that is locked.
 */
#include "platform/varix/save_files.h"

#include "platform/fondix/made_files.h"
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

// The longest name the folder's file system takes, in bytes.
size_t NameMax(const fs::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? size_t(max) : 255;
}

// The file's name, cut where the temporary's name would not fit otherwise;
// a cut falls between two UTF-8 characters.
std::string FittingHead(const fs::path& file) {
  std::string name = file.filename().string();
  // The mark, random part and ending take 8 + 6 + 4 = 18 bytes, so a limit of 255 leaves 237 for
  // the name.
  const size_t max = NameMax(FolderOf(file)),
               extra = kTempMark.size() + kRandomChars + kTempExt.size();
  const size_t room = max > extra ? max - extra : 0;
  if (name.size() <= room) return name;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

// ".velumo-XXXXXX.tmp"
bool IsTempSuffix(std::string_view rest) {
  if (rest.size() != kTempMark.size() + kRandomChars + kTempExt.size() ||
      rest.substr(0, kTempMark.size()) != kTempMark)
    return false;
  return Fondix::IsRandomNamePart(rest.substr(kTempMark.size(), kRandomChars), kRandomChars) &&
         rest.substr(kTempMark.size() + kRandomChars) == kTempExt;
}

}  // namespace

fs::path NewTempName(const fs::path& beside) {
  return FolderOf(beside) / (FittingHead(beside) + std::string(kTempMark) +
                             Fondix::RandomNamePart(kRandomChars) + std::string(kTempExt));
}

TSaveTempFile::TSaveTempFile(const fs::path& beside, const fs::path& accessOf) {
  // A path that ends in a slash names no file; the descriptor stays -1 and Made answers false.
  if (beside.filename().empty()) return;
  struct stat like {};
  const bool keepAccess = ::stat(accessOf.c_str(), &like) == 0;
  const Fondix::TMadeNote note{Fondix::TMadeKind::kSaveTemp, {}};
  fd_ =
      Fondix::CreateLockedFile(FolderOf(beside), FittingHead(beside) + std::string(kTempMark),
                               kRandomChars, kTempExt, keepAccess ? &like : nullptr, &path_, &note);
}

TSaveTempFile::~TSaveTempFile() {
  if (fd_ < 0) return;
  // Unlinked before the descriptor closes, so the name is gone before the lock is. After a rename
  // the name is no longer this object's to remove.
  if (!renamed_) ::unlink(path_.c_str());
  ::close(fd_);
}

bool TSaveTempFile::RenameOver(const fs::path& target) {
  // A rename that failed may be tried again, one that succeeded may not.
  if (fd_ < 0 || renamed_) return false;
  // Its bytes as written: a file system mounted again, which numbers its
  // files anew, knows it by them.
  Fondix::RecordMadeFile(Fondix::TMadeKind::kSaveTemp, path_, fd_);
  renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
  return renamed_;
}

size_t RemoveStaleTempFiles(const fs::path& file, const TTempContentCheck& ours) {
  size_t removed = 0;
  for (const fs::path& temp : SaveTempFiles(file))
    removed += Fondix::RemoveMadeIfUnlocked(temp, ours);
  return removed;
}

std::vector<fs::path> SaveTempFiles(const fs::path& file) {
  std::vector<fs::path> found;
  if (file.filename().empty()) return found;
  const std::string head = FittingHead(file);
  std::error_code ec;
  // A folder that cannot be read ends the scan, and what was found so far is returned.
  for (fs::directory_iterator it(FolderOf(file), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (std::string_view(entry).starts_with(head) &&
        IsTempSuffix(std::string_view(entry).substr(head.size())))
      found.push_back(it->path());
  }
  return found;
}

}  // namespace Varix
