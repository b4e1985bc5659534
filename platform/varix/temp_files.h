#pragma once
// Temporary files and backup copies.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace Varix {

class TSaveTempFile;

// A new empty file "<prefix>XXXXXX<ext>" made with exclusive access and
// mode 0600; the empty path when it could not be made, and in `error` the
// system's reason. An empty folder is refused rather than taken as the
// current one.
std::filesystem::path CreateTempFileInFolder(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view ext,
                                             std::error_code* error = nullptr);
// The same with the mode new files get: 0666 less the umask.
std::filesystem::path CreateNewFileInFolder(const std::filesystem::path& folder,
                                            std::string_view prefix, std::string_view ext,
                                            std::error_code* error = nullptr);
// The same in the system's temporary folder.
std::filesystem::path CreateTempFile(std::string_view prefix, std::string_view ext);

// A new folder "<prefix>XXXXXX" (mode 0700) in `base`, marked as a running
// copy's and held locked while the object lives, so that the
// RemoveDeadTempFolders of another copy leaves it alone. The object does
// not remove it.
class TLockedTempFolder {
 public:
  TLockedTempFolder(const std::filesystem::path& base, std::string_view prefix);
  ~TLockedTempFolder();
  TLockedTempFolder(const TLockedTempFolder&) = delete;
  TLockedTempFolder& operator=(const TLockedTempFolder&) = delete;

  bool Made() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes from `base` the user's folders "<prefix>XXXXXX" that copies no
// longer running left: those marked by TLockedTempFolder that no process
// holds locked, and empty unmarked ones of mode 0700 (earlier versions
// made them unmarked). Answers how many were removed.
std::size_t RemoveDeadTempFolders(const std::filesystem::path& base, std::string_view prefix);

// "name.vwk" -> "name.vwk.bak", beside the file.
std::filesystem::path MakeBackupName(const std::filesystem::path& path);
// A backup of the file (for a link, of the file it names) prepared beside
// it under a temporary's name, which replaces the backup name only by
// Commit: a save that fails leaves the older backup. It is a second name of
// the file, which a save then replaces by a new one, where the folder
// takes that and `asLink` is set; else a flushed copy with the file's mode
// and, where the user may, its group. Removed by the destructor unless
// committed.
class TPendingBackup {
 public:
  TPendingBackup(const std::filesystem::path& path, bool asLink);
  ~TPendingBackup();
  TPendingBackup(const TPendingBackup&) = delete;
  TPendingBackup& operator=(const TPendingBackup&) = delete;

  bool Made() const { return fd_ >= 0 || copy_; }
  // The system's reason when it was not made.
  std::error_code Refusal() const { return refusal_; }
  // Renames it over the backup name; false, with the reason in Refusal,
  // when refused.
  bool Commit();

 private:
  std::filesystem::path file_, linked_;
  int fd_ = -1;
  std::unique_ptr<TSaveTempFile> copy_;
  bool committed_ = false;
  std::error_code refusal_;
};

// Copies the file to its backup name and flushes it; true when made, else
// in `why` the system's reason. For a link, the file it names is copied
// beside itself. The copy has the file's mode and, where the user may, its
// group.
bool MakeBackupCopy(const std::filesystem::path& path, std::error_code* why = nullptr);
// Copies the bytes and the mode of `from` over the existing file `to` and
// flushes them; none when done, else the system's reason.
std::error_code CopyFileInto(const std::filesystem::path& from, const std::filesystem::path& to);
// The same that leaves `to` its own mode.
std::error_code CopyBytesInto(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the complete file `made` the name `target` without ever replacing
// a file there: a second name of it, or where the file system takes none
// (FAT and exFAT, as on USB sticks) a rename that refuses a taken name,
// or a new file made under it and given the bytes. `made` may be gone
// afterwards. None when done, EEXIST when the name is taken, else the
// system's reason.
std::error_code NameWithoutReplacing(const std::filesystem::path& made,
                                     const std::filesystem::path& target);

}  // namespace Varix
