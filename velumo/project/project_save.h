#pragma once
// The parts of saving a project that ask the user nothing: the name rule,
// the backup copy, writing, and moving the image files with the project.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/varix/temp_files.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/project/source_image_import.h"
#include "velumolib/project/project.h"

namespace velumo {

inline constexpr uint32_t kProjectDataVersion = 0x30000;
inline constexpr uint32_t kProjectSaveFlags = 2;
// Generated image names start with the project's name, so it is kept short.
inline constexpr size_t kMaxProjectNameChars = 22;

// True when the name without folder and last extension is longer than the
// rule allows.
bool ProjectNameTooLong(const std::filesystem::path& file);

enum class TBackupResult { kNoFile, kMade, kFailed };
// Copies an existing work file to "name.vwk.bak" before it is replaced; a
// failure gives the system's reason in `why`.
TBackupResult BackupBeforeSave(const std::filesystem::path& file, std::error_code* why = nullptr);
// The same left pending in `backup`: it becomes "name.vwk.bak" by its
// Commit once the new work file is written, so a failed save keeps the
// older backup.
TBackupResult PrepareBackup(const std::filesystem::path& file,
                            std::unique_ptr<Varix::TPendingBackup>* backup,
                            std::error_code* why = nullptr);

// Why the save cannot write beside the work file (or the file a link
// names): its folder is gone or closed to the user's writing; none when it
// may.
std::error_code SaveFolderRefusal(const std::filesystem::path& file);
// True when a refusal of the backup copy refuses the save as well: no
// room for a file of the work file's size.
bool StopsTheSave(std::error_code why);

// What tells one version of a work file from another on disk: each save
// writes a new file, so another program's save changes at least its
// identity, and an edit in place its size or times. The inode's change
// time cannot be set back, as the modification time can.
struct TWorkFileStamp {
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t seconds = 0, nanoseconds = 0;
  int64_t changeSeconds = 0, changeNanoseconds = 0;
  bool operator==(const TWorkFileStamp&) const = default;
};
// The stamp of the file a name stands for (through links).
TWorkFileStamp StampOf(const std::filesystem::path& file);

// Why the user may not replace the existing work file: EROFS on a file
// system mounted read-only, EACCES for a read-only file; 0 when they may.
int WorkFileRefusal(const std::filesystem::path& file);

// Removes the temporary files that interrupted saves of the work file left
// beside it (and beside the file a link names), and those of interrupted
// image writes, picture copies and computed bitmaps in its folder, where
// they go, when no program is still writing them; then, by the records of
// copies of the program that were killed, their image writes and bitmap
// names in other folders and the computed images no save recorded (where
// unchanged and named by no work file). Only files the program's record
// names are taken. Answers how many were removed.
size_t RemoveInterruptedSaves(const std::filesystem::path& file);

// Whether the work file names the image file (or it is the world file of
// one it names): 1, else 0; -1 when the work file cannot be read.
int WorkFileNamesImage(const std::filesystem::path& workFile, const std::filesystem::path& image);

// Compares the folders of two files as the file system sees them: exact
// case, links and "." resolved.
bool SameFolder(const std::filesystem::path& fileA, const std::filesystem::path& fileB);

// Writes the project; 0 when written. The work file is replaced only by a
// complete new one, so a failure leaves the old file as it was.
unsigned WriteProject(VelumoLib::IVelumoProject* project, const std::filesystem::path& file);

// An image file that could not be copied, and what the copy answered.
struct TImageCopyFailure {
  std::filesystem::path file;
  TProjectCopy copy;
};

// Copies the files of every source and computed image that lie outside the
// folder into it and points the images at the copies; a different file of
// the same name there is kept and the copy takes a free name. Answers the
// number of files that could not be copied (their images keep their names),
// each listed in `failures` with its cause.
size_t CopyImagesToFolder(VelumoLib::IVelumoProject* project, const std::filesystem::path& folder,
                          std::vector<TImageCopyFailure>* failures = nullptr);

}  // namespace velumo
