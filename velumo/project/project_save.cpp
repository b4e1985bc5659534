#include "velumo/project/project_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fondix/made_files.h"
#include "platform/fondix/std_ref.h"
#include "platform/rasfil/img_io_expert.h"
#include "platform/varix/save_files.h"
#include "platform/varix/temp_files.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/bitmap_name.h"
#include "velumo/project/source_image_import.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"

namespace velumo {

namespace fs = std::filesystem;
using Fondix::StdRef;
using VelumoLib::IVelumoCmpImage;
using VelumoLib::IVelumoImage;
using VelumoLib::IVelumoSrcImage;

namespace {

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

// Moves one image's file into the folder; false when a copy was needed and
// failed, which is then listed in `failures`.
bool MoveImageFile(IVelumoImage* image, const fs::path& folder,
                   std::vector<TImageCopyFailure>* failures) {
  const fs::path file = ImageFileName(image);
  if (file.empty() || Canonical(file.parent_path()) == Canonical(folder)) return true;
  const TProjectCopy copy = CopyIntoProjectFolder(file, folder, false);
  if (!copy.copied) {
    if (failures) failures->push_back({file, copy});
    return false;
  }
  return image->SetFileName(copy.file.u16string().c_str()) == 0;
}

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// A whole work file, as a load reads it.
bool WholeWorkFile(const fs::path& file) {
  auto project =
      StdRef<VelumoLib::IVelumoProjectImp>::Adopt(new VelumoLib::IVelumoProjectImp(ImgIOExpert));
  uint32_t version = 0;
  return project->LoadFromFile(file.u16string().c_str(), &version) == 0;
}

// A save killed after the new work file took the file's place, before the
// old one became the backup, left the old one under its temporary name: it
// becomes the backup. Only a whole work file that no program holds, older
// than the one in place and not older than the backup.
void KeepInterruptedBackup(const fs::path& target) {
  struct stat work {
  }, bak{};
  if (::stat(target.c_str(), &work) != 0) return;
  const fs::path backup = Varix::MakeBackupName(target);
  const bool haveBackup = ::lstat(backup.c_str(), &bak) == 0;
  if (haveBackup && !S_ISREG(bak.st_mode)) return;
  int bestFd = -1;
  fs::path best;
  struct stat bestStat {};
  for (const fs::path& temp : Varix::SaveTempFiles(target)) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    const bool candidate = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                           S_ISREG(held.st_mode) && held.st_nlink == 1 &&
                           ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                           named.st_ino == held.st_ino && Earlier(held.st_mtim, work.st_mtim) &&
                           (!haveBackup || !Earlier(held.st_mtim, bak.st_mtim)) &&
                           (bestFd < 0 || Earlier(bestStat.st_mtim, held.st_mtim)) &&
                           VelumoLib::CheckIsVelumoPrjFd(fd) != 0 && WholeWorkFile(temp) &&
                           Fondix::RecordedAsMade(temp, fd);
    if (!candidate) {
      ::close(fd);
      continue;
    }
    if (bestFd >= 0) ::close(bestFd);
    bestFd = fd;
    best = temp;
    bestStat = held;
  }
  if (bestFd < 0) return;
  ::rename(best.c_str(), backup.c_str());
  ::close(bestFd);
}

// A whole image file under the name, made since the note before it.
bool ImageMadeAfterNote(const Fondix::TMadeFile& made) {
  if (!Fondix::Announced(made) || !Fondix::StillMade(made)) return false;
  const int fd = ::open(made.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::uint8_t head[16] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return n > 0 && Rasfil::RecogniseFormat({head, std::size_t(n)}) != 0;
}

// A computed image a killed program wrote and no save recorded: removed
// while it is as written (or, noted before it was written, an image made
// since) and its work file names it not.
size_t RemoveUnsavedComputedImage(const Fondix::TMadeFile& made) {
  if (!Fondix::Unchanged(made) && !ImageMadeAfterNote(made)) return 0;
  std::error_code ec;
  // A work file named that is no regular file (a pipe, a device) is never
  // read: the image stays.
  const fs::file_status work = fs::status(made.workFile, ec);
  if (!made.workFile.empty() && fs::exists(work) &&
      (!fs::is_regular_file(work) || WorkFileNamesImage(made.workFile, made.file) != 0))
    return 0;
  return fs::remove(made.file, ec) ? 1 : 0;
}

}  // namespace

bool ProjectNameTooLong(const fs::path& file) {
  return file.stem().u16string().size() > kMaxProjectNameChars;
}

TBackupResult BackupBeforeSave(const fs::path& file, std::error_code* why) {
  std::unique_ptr<Varix::TPendingBackup> backup;
  const TBackupResult made = PrepareBackup(file, &backup, why);
  if (made != TBackupResult::kMade || backup->Commit()) return made;
  if (why) *why = backup->Refusal();
  return TBackupResult::kFailed;
}

TBackupResult PrepareBackup(const fs::path& file, std::unique_ptr<Varix::TPendingBackup>* backup,
                            std::error_code* why) {
  if (why) why->clear();
  backup->reset();
  std::error_code ec;
  if (!fs::exists(file, ec)) return TBackupResult::kNoFile;
  // A second name of the old file takes no room: the new one is written
  // under a new name, and the old one lives on as the backup.
  *backup = std::make_unique<Varix::TPendingBackup>(file, true);
  if ((*backup)->Made()) return TBackupResult::kMade;
  if (why) *why = (*backup)->Refusal();
  backup->reset();
  return TBackupResult::kFailed;
}

std::error_code SaveFolderRefusal(const fs::path& file) {
  const fs::path target = Varix::LinkTarget(file);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {errno, std::generic_category()};
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return {errno, std::generic_category()};
  return {};
}

bool StopsTheSave(std::error_code why) {
  if (why.category() != std::generic_category() && why.category() != std::system_category())
    return false;
  return why.value() == ENOSPC || why.value() == EDQUOT || why.value() == EFBIG;
}

TWorkFileStamp StampOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {true,
          uint64_t(st.st_dev),
          uint64_t(st.st_ino),
          uint64_t(st.st_size),
          st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec};
}

int WorkFileRefusal(const fs::path& file) {
  return Varix::WriteRefusal(file);
}

size_t RemoveInterruptedSaves(const fs::path& file) {
  // A save or a backup copy writes a work file, header first; one killed
  // before its first write leaves the file empty.
  const Varix::TTempContentCheck workFile = [](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_size == 0 || VelumoLib::CheckIsVelumoPrjFd(fd) != 0);
  };
  const fs::path target = Varix::LinkTarget(file);
  KeepInterruptedBackup(target);
  size_t removed = Varix::RemoveStaleTempFiles(file, workFile);
  if (target != file) removed += Varix::RemoveStaleTempFiles(target, workFile);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  removed += Rasfil::RemoveInterruptedImageWrites(folder);
  removed += RemoveInterruptedCopies(folder);
  removed += RemoveKilledBitmapNames(folder);
  Fondix::SettleDeadRecords([&](const Fondix::TMadeFile& made) {
    const fs::path where = made.file.parent_path();
    std::error_code ec;
    // A folder not there now (a stick unplugged) is settled another time.
    if (!fs::is_directory(where, ec)) return false;
    switch (made.kind) {
      case Fondix::TMadeKind::kImageTemp:
        removed += Rasfil::RemoveInterruptedImageWrites(where);
        return true;
      case Fondix::TMadeKind::kCopyTemp:
        removed += RemoveInterruptedCopies(where);
        return true;
      case Fondix::TMadeKind::kBitmapName:
        removed += RemoveKilledBitmapNames(where);
        return true;
      case Fondix::TMadeKind::kComputed:
        removed += RemoveUnsavedComputedImage(made);
        return true;
      case Fondix::TMadeKind::kSaveTemp:
        // Settled by the next open or save of its project.
        return !Fondix::StillMade(made);
      case Fondix::TMadeKind::kKept:
        // Settled by the next open of a project of its image.
        return !Fondix::StillMade(made);
      case Fondix::TMadeKind::kScan:
        return false;
    }
    return true;
  });
  return removed;
}

bool SameFolder(const fs::path& fileA, const fs::path& fileB) {
  return Canonical(fs::absolute(fileA).parent_path()) ==
         Canonical(fs::absolute(fileB).parent_path());
}

unsigned WriteProject(VelumoLib::IVelumoProject* project, const fs::path& file) {
  if (!project || file.empty()) return 10;
  return project->SaveToFile(file.u16string().c_str(), kProjectDataVersion, kProjectSaveFlags);
}

size_t CopyImagesToFolder(VelumoLib::IVelumoProject* project, const fs::path& folder,
                          std::vector<TImageCopyFailure>* failures) {
  if (!project) return 0;
  size_t failed = 0;
  uint32_t count = 0;
  project->GetSourceImageCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    IVelumoSrcImage* raw = nullptr;
    if (project->GetSourceImage(i, &raw) != 0 || !raw) continue;
    auto src = StdRef<IVelumoSrcImage>::Adopt(raw);
    failed += !MoveImageFile(src.get(), folder, failures);
    uint32_t cmpCount = 0;
    src->GetComputedImageCount(&cmpCount);
    for (uint32_t k = 0; k < cmpCount; ++k) {
      IVelumoCmpImage* cmp = nullptr;
      if (src->GetComputedImage(k, &cmp) != 0 || !cmp) continue;
      auto held = StdRef<IVelumoCmpImage>::Adopt(cmp);
      failed += !MoveImageFile(held.get(), folder, failures);
    }
  }
  return failed;
}

}  // namespace velumo
