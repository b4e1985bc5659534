#include "velumo/imagewin/kept_image_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fondix/kept_aside.h"
#include "platform/fondix/made_files.h"
#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/imagewin/file_read_stamp.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumolib/project/project_file.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

TKeepStop& KeepStop() {
  static TKeepStop stop;
  return stop;
}

bool Stopped(TKeepStep step) {
  return KeepStop() && KeepStop()(step);
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

std::error_code LastError() {
  return {errno, std::generic_category()};
}

bool& LocksIgnored() {
  static bool ignored = false;
  return ignored;
}

// The old file kept aside, and held locked while the change is kept, so
// that only one a killed program left is settled at the next open.
struct TKeptAside {
  fs::path path;
  int fd = -1;
  TKeptAside() = default;
  TKeptAside(const TKeptAside&) = delete;
  TKeptAside& operator=(const TKeptAside&) = delete;
  ~TKeptAside() {
    if (fd >= 0) ::close(fd);
  }
};

// Locked, and only while the name still stands for the file locked.
int LockKept(const fs::path& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat held {
  }, named{};
  if (fd >= 0 && (LocksIgnored() || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
      ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(name.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A work file is never larger: one that is was not made by the program.
constexpr std::uint64_t kMostWorkFileBytes = std::uint64_t(1) << 30;
// Nor an image file it wrote.
constexpr std::uint64_t kMostImageFileBytes = std::uint64_t(4) << 30;
constexpr std::uint64_t kAnySize = UINT64_MAX;

// The digest of a regular file of at most `most` bytes (through links);
// false for anything else, which is never waited on nor read.
bool DigestOf(const fs::path& file, std::uint64_t most, Fondix::TFileDigest* digest) {
  const int fd = Fondix::OpenRegularFile(file, most);
  if (fd < 0) return false;
  const bool read = Fondix::DigestOfFile(fd, digest);
  ::close(fd);
  return read;
}

using Fondix::TKeptRecord;
using TWriter = Fondix::TKeptRecord::TWriter;

std::string BootId() {
  std::string id;
  if (FILE* in = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
    char text[64] = {};
    if (std::fscanf(in, "%63s", text) == 1) id = text;
    std::fclose(in);
  }
  return id.empty() ? std::string("-") : id;
}

// The start time of the process (field 22 of its stat), 0 when it is gone.
unsigned long long StartOf(long long pid) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%lld/stat", pid);
  FILE* in = std::fopen(name, "re");
  if (!in) return 0;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, in);
  std::fclose(in);
  // The command name may hold spaces and parentheses: fields follow the last.
  const char* close = std::strrchr(text, ')');
  if (n == 0 || !close) return 0;
  unsigned long long start = 0;
  const char* at = close + 1;
  for (int field = 3; field < 22 && at; ++field) at = std::strchr(at + 1, ' ');
  return at && std::sscanf(at, " %llu", &start) == 1 ? start : 0;
}

TWriter ThisWriter() {
  const long long pid = ::getpid();
  return {BootId(), pid, StartOf(pid)};
}

// The records of the kept writes in progress in this program.
std::set<fs::path>& WritesInProgress() {
  static std::set<fs::path> records;
  return records;
}

// A program of this machine's session that still runs: its change is in
// progress, whether its lock is seen or not. In this program, only the
// writes still under way.
bool StillWriting(const TWriter& w, const fs::path& record) {
  if (w.pid <= 0 || w.boot != BootId() || w.start == 0 || StartOf(w.pid) != w.start) return false;
  return w.pid != ::getpid() || WritesInProgress().contains(record);
}

// Held in the list of writes in progress while it lives.
class TWriteInProgress {
 public:
  explicit TWriteInProgress(fs::path record) : record_(std::move(record)) {
    if (!record_.empty()) WritesInProgress().insert(record_);
  }
  ~TWriteInProgress() {
    if (!record_.empty()) WritesInProgress().erase(record_);
  }
  TWriteInProgress(const TWriteInProgress&) = delete;
  TWriteInProgress& operator=(const TWriteInProgress&) = delete;

 private:
  fs::path record_;
};

// Appends in one write and makes it durable; false with errno set.
bool AppendDurably(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
}

// The record's first part, under a name no one holds. -1 when refused.
int WriteRecordHead(const fs::path& name, const fs::path& real, const fs::path& workFile,
                    std::uint64_t mark) {
  TKeptRecord r;
  r.file = real.filename().string();
  r.workFile = workFile.string();
  r.mark = mark;
  r.hadWorkFile = !workFile.empty() && DigestOf(workFile, kMostWorkFileBytes, &r.workBefore);
  r.writer = ThisWriter();
  const std::string text = Fondix::KeptRecordHead(r);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // Locked: a clean-up passes over a record whose kept file is not yet made.
  if ((LocksIgnored() || ::flock(fd, LOCK_EX | LOCK_NB) == 0) && AppendDurably(fd, text)) return fd;
  const int cause = errno;
  ::close(fd);
  ::unlink(name.c_str());
  errno = cause;
  return -1;
}

bool ReadRecord(const fs::path& name, TKeptRecord* r) {
  std::string text;
  return Fondix::ReadKeptRecordText(name, &text) && Fondix::ParseKeptRecord(text, r);
}

// The kept name and its companions in the record of the files the program
// makes: before they are made, or once they are gone.
void NoteKeptNames(const fs::path& kept, bool making) {
  for (const std::string_view tail :
       {Fondix::kKeptRecordTail, Fondix::kKeptTail, Fondix::kKeptNewTail}) {
    const fs::path name = Fondix::KeptAsideCompanion(kept, tail);
    if (making)
      Fondix::AnnounceMadeFile(Fondix::TMadeKind::kKept, name);
    else
      Fondix::RecordSettled(name);
  }
}

// What a kept change writes under its names: a record, or an image file
// (empty until its writer starts).
bool KeptContent(const fs::path& name, int fd) {
  std::string text(Fondix::kKeptRecordMostBytes, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n < 0) return false;
  text.resize(std::size_t(n));
  if (name.string().ends_with(Fondix::kKeptRecordTail)) {
    TKeptRecord r;
    return Fondix::ParseKeptRecord(text, &r);
  }
  return n == 0 || Rasfil::RecogniseFormat(std::span(
                       reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) != 0;
}

// The old file kept aside under a second, short name beside it (any name
// the file has fits), with its access; a copy where the folder takes no
// second names. Its record is made first, under the kept name's own
// record name, so that a kept file is never without the record that says
// whose it is. Empty when neither could be made.
void KeepAside(const fs::path& real, const fs::path& workFile, std::uint64_t mark, TKeptAside* kept,
               int* recordFd) {
  struct stat like {};
  if (::stat(real.c_str(), &like) != 0) return;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = Fondix::NewKeptAsideName(real);
    const fs::path record = Fondix::KeptAsideCompanion(name, Fondix::kKeptRecordTail);
    // Noted before any is made: whatever a killed program leaves of them
    // is known for its own, and nothing else is.
    NoteKeptNames(name, true);
    const int fd = WriteRecordHead(record, real, workFile, mark);
    if (fd < 0) {
      const int cause = errno;
      NoteKeptNames(name, false);
      if (cause == EEXIST) continue;
      return;
    }
    if (::link(real.c_str(), name.c_str()) == 0) {
      kept->path = name;
      kept->fd = LockKept(name);
      *recordFd = fd;
      return;
    }
    const bool taken = errno == EEXIST;
    int copy = -1;
    if (!taken) {
      // Where the folder takes no second names: a copy under the same name.
      copy = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      std::error_code ec;
      if (copy >= 0 && ::flock(copy, LOCK_EX | LOCK_NB) == 0 &&
          fs::copy_file(real, name, fs::copy_options::overwrite_existing, ec) && !ec) {
        Fondix::TakeAccess(copy, like);
        kept->path = name;
        kept->fd = copy;
        *recordFd = fd;
        return;
      }
      // A copy refused half-way leaves no part behind.
      if (copy >= 0) {
        ::unlink(name.c_str());
        ::close(copy);
      }
    }
    ::close(fd);
    ::unlink(record.c_str());
    NoteKeptNames(name, false);
    if (!taken) return;
  }
}

// The new file written beside the old one in full and recorded, then put
// in the file's place, where `stillOld` (when given) says the file is still
// the old one. False, with errno set, when the system refused; with
// `*changed` set when the file was not.
bool PlaceNewFile(const fs::path& real, const TNewImageFile& made, const fs::path& kept,
                  int recordFd, std::error_code* refused, bool* stopped,
                  const std::function<bool()>& stillOld = {}, bool* changed = nullptr) {
  const fs::path fresh = Fondix::KeptAsideCompanion(kept, Fondix::kKeptNewTail);
  // A second name of the file first: what the writer puts in its place
  // takes the file's access.
  ::link(real.c_str(), fresh.c_str());
  Fondix::TFileDigest written;
  bool done = WriteNewImageFile(fresh, made, refused) == 0;
  if (done && !(DigestOf(fresh, kAnySize, &written) &&
                AppendDurably(recordFd, Fondix::KeptRecordWritten(written)))) {
    *refused = LastError();
    done = false;
  }
  if (done && Stopped(TKeepStep::kRecorded)) {
    *stopped = true;
    return true;
  }
  if (done && stillOld && !stillOld()) {
    *changed = true;
    done = false;
  }
  if (done && ::rename(fresh.c_str(), real.c_str()) != 0) {
    *refused = LastError();
    done = false;
  }
  if (!done) ::unlink(fresh.c_str());
  return done;
}

// "<stem>-kept<ext>", "<stem>-kept-2<ext>", ... beside the file: the
// first name free, taken without replacing anything.
bool KeepForUser(const fs::path& kept, const fs::path& real, fs::path* as) {
  for (int n = 1; n <= kKeptForUserNames; ++n) {
    const fs::path name = KeptForUserName(real, n);
    if (::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      *as = name;
      return true;
    }
    if (errno == EEXIST) continue;
    // Where the file system knows no such rename: a second name, then the
    // first one goes.
    if (::link(kept.c_str(), name.c_str()) == 0) {
      ::unlink(kept.c_str());
      *as = name;
      return true;
    }
    if (errno == EEXIST) continue;
    // Nor second names (FAT, exFAT): the name taken empty first, then the
    // file renamed over that empty file of its own.
    const int held =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(held);
    if (::rename(kept.c_str(), name.c_str()) == 0) {
      *as = name;
      return true;
    }
    ::unlink(name.c_str());
    return false;
  }
  return false;
}

// True when the file is no longer the one placed.
bool Replaced(const fs::path& real, const struct stat& placed) {
  struct stat now {};
  return ::lstat(real.c_str(), &now) != 0 || now.st_dev != placed.st_dev ||
         now.st_ino != placed.st_ino;
}

// The file still the one read: what is kept aside under `kept` holds what
// was read, and the file is still that one (where `kept` is a copy, holds
// the same).
bool StillTheFileRead(const fs::path& real, const fs::path& kept, const TFileStamp& read) {
  struct stat aside {};
  return ::lstat(kept.c_str(), &aside) == 0 && StillAsRead(read, kept) &&
         (!Replaced(real, aside) || StillAsRead(read, real));
}

// The old file's names kept aside and its record gone again.
void DropKeptAside(const fs::path& kept, const fs::path& record) {
  std::error_code ec;
  fs::remove(kept, ec);
  fs::remove(record, ec);
  NoteKeptNames(kept, false);
}

}  // namespace

fs::path KeptForUserName(const fs::path& real, int n) {
  std::string leaf = real.stem().string();
  leaf += "-kept";
  if (n > 1) {
    leaf += '-';
    leaf.append(std::to_string(n));
  }
  leaf += real.extension().string();
  return FolderOf(real) / leaf;
}

TKeepStop InstallKeepStop(TKeepStop stop) {
  return std::exchange(KeepStop(), std::move(stop));
}

bool InstallKeptLocksIgnored(bool ignored) {
  return std::exchange(LocksIgnored(), ignored);
}

TKeptWrite WriteKeepingOldFile(const fs::path& file, const TNewImageFile& made,
                               const fs::path& workFile, std::uint64_t mark,
                               const std::function<void()>& placed,
                               const std::function<bool()>& save, std::error_code* refused,
                               fs::path* foundBeside, fs::path* oldBeside, const TFileStamp* read) {
  refused->clear();
  // Through a link the file it names is kept aside and put back: the link
  // stays a link.
  const fs::path real = Fondix::LinkTarget(file);
  if (read && !StillAsRead(*read, real)) return TKeptWrite::kChanged;
  TKeptAside kept;
  int recordFd = -1;
  KeepAside(real, workFile, mark, &kept, &recordFd);
  TKeptAside record;
  record.fd = recordFd;
  const bool backedUp = !kept.path.empty();
  const fs::path recordName = Fondix::KeptAsideCompanion(kept.path, Fondix::kKeptRecordTail);
  const TWriteInProgress inProgress(backedUp ? recordName : fs::path());
  if (Stopped(TKeepStep::kAside)) return TKeptWrite::kStopped;
  std::error_code ec;
  struct stat placedAs {};
  // Another program may have put its file in the file's place just before
  // it was kept aside, or changed it since.
  const auto stillRead = [&] { return !read || StillTheFileRead(real, kept.path, *read); };
  if (backedUp && !stillRead()) {
    DropKeptAside(kept.path, recordName);
    return TKeptWrite::kChanged;
  }
  if (backedUp) {
    bool stopped = false, changed = false;
    if (!PlaceNewFile(real, made, kept.path, recordFd, refused, &stopped, stillRead, &changed)) {
      DropKeptAside(kept.path, recordName);
      if (changed) refused->clear();
      return changed ? TKeptWrite::kChanged : TKeptWrite::kWriteFailed;
    }
    if (stopped) return TKeptWrite::kStopped;
    ::lstat(real.c_str(), &placedAs);
  } else if (WriteNewImageFile(file, made, refused) != 0) {
    return TKeptWrite::kWriteFailed;
  }
  // The old file back in its place, where the change is not recorded.
  const auto putBack = [&] {
    if (!backedUp) return;
    fs::rename(kept.path, real, ec);
    fs::remove(recordName, ec);
    NoteKeptNames(kept.path, false);
  };
  bool saved = false;
  try {
    if (placed) placed();
    if (Stopped(TKeepStep::kInPlace)) return TKeptWrite::kStopped;
    saved = save && save();
  } catch (...) {
    putBack();
    throw;
  }
  if (!saved) {
    putBack();
    return TKeptWrite::kSaveFailed;
  }
  if (Stopped(TKeepStep::kSaved)) return TKeptWrite::kStopped;
  if (backedUp && Replaced(real, placedAs)) {
    // Another program put a file in the file's place while the project was
    // saved (where locks are not honoured): the new file, made from the
    // old one with its metadata, goes back in its place, as the project
    // records it, and the file found is kept beside. Where it cannot, the
    // old file stays beside it for the user.
    fs::path as;
    bool stopped = false;
    std::error_code again;
    const bool found = ::access(real.c_str(), F_OK) == 0;
    const bool aside = !found || KeepForUser(real, real, &as);
    if (aside && PlaceNewFile(real, made, kept.path, recordFd, &again, &stopped)) {
      if (foundBeside) *foundBeside = as;
    } else {
      // The file found back in its place; the old one beside it.
      if (!as.empty()) ::rename(as.c_str(), real.c_str());
      fs::path old;
      if (!KeepForUser(kept.path, real, &old)) return TKeptWrite::kKept;
      if (oldBeside) *oldBeside = old;
    }
  }
  // The old file before its record: a record alone is a leftover any
  // open removes, an old file alone would stay.
  if (backedUp) {
    fs::remove(kept.path, ec);
    fs::remove(recordName, ec);
    NoteKeptNames(kept.path, false);
  }
  return TKeptWrite::kKept;
}

namespace {

// Whether the save that records the change was made: read from the work
// files' content, the one opened and the one that made the change.
// Unreadable: a work file named is there but no file a project is kept
// in (a pipe, a device, a file of no work file's size).
enum class TSaved { kSaved, kUnsaved, kUnknown, kUnreadable };

TSaved SavedState(const TKeptRecord& r, const fs::path& workFile) {
  if (r.version < 2) return TSaved::kUnknown;
  std::vector<fs::path> files;
  if (!workFile.empty()) files.push_back(workFile);
  const fs::path recorded = r.workFile;
  if (!recorded.empty() && recorded != workFile) files.push_back(recorded);
  bool before = false, unreadable = false;
  for (const fs::path& f : files) {
    const int fd = Fondix::OpenRegularFile(f, kMostWorkFileBytes);
    if (fd < 0) {
      struct stat there {};
      unreadable = unreadable || ::stat(f.c_str(), &there) == 0;
      continue;
    }
    std::vector<std::uint64_t> marks;
    const bool saved = VelumoLib::ReadWorkFileKeptMarks(fd, &marks) &&
                       std::find(marks.begin(), marks.end(), r.mark) != marks.end();
    // Read whole only where the size is the one recorded.
    struct stat now {};
    Fondix::TFileDigest digest;
    before = before || (!saved && r.hadWorkFile && ::fstat(fd, &now) == 0 &&
                        std::uint64_t(now.st_size) == r.workBefore.size &&
                        Fondix::DigestOfFile(fd, &digest) && digest == r.workBefore);
    ::close(fd);
    if (saved) return TSaved::kSaved;
  }
  if (unreadable) return TSaved::kUnreadable;
  return before ? TSaved::kUnsaved : TSaved::kUnknown;
}

struct TSettle {
  const fs::path& workFile;
  const TKeptQuestion& ask;
  std::vector<TKeptForUser>* named;
};

// The old file visible beside the file, with what the user is told.
bool NameForUser(const fs::path& kept, const fs::path& real, TKeptForUser::TWhy why,
                 const TSettle& how) {
  fs::path as;
  if (!KeepForUser(kept, real, &as)) return false;
  if (how.named) how.named->push_back({real, as, why});
  return true;
}

// Asked which file is the image: the old one put back, the present one
// kept beside it; or the present one stays, the old one beside it.
bool SettleByAsking(const fs::path& kept, const fs::path& real, bool present, const TSettle& how) {
  if (!how.ask || !how.ask(real)) return NameForUser(kept, real, TKeptForUser::kUncertain, how);
  if (!present) return ::rename(kept.c_str(), real.c_str()) == 0;
  fs::path as;
  if (!KeepForUser(real, real, &as)) return false;
  if (::rename(kept.c_str(), real.c_str()) != 0) {
    ::rename(as.c_str(), real.c_str());
    return false;
  }
  if (how.named) how.named->push_back({real, as, TKeptForUser::kReplaced});
  return true;
}

// Answers true when settled: the record and what is left of the change go.
bool SettleKept(const fs::path& kept, const fs::path& real, const TKeptRecord& r,
                const TSettle& how) {
  const int fd = LockKept(kept);
  if (fd < 0) return false;
  const fs::path fresh = Fondix::KeptAsideCompanion(kept, Fondix::kKeptNewTail);
  struct stat old {
  }, now{}, freshStat{};
  // The new file's bytes are recorded before it takes the file's place:
  // with them recorded and the new file gone, the program's file took
  // that place.
  const bool placed = r.hasWritten && ::lstat(fresh.c_str(), &freshStat) != 0;
  const bool present = ::fstat(fd, &old) == 0 && ::stat(real.c_str(), &now) == 0;
  const bool same = present && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  Fondix::TFileDigest digest;
  const bool ours = placed && present && !same && std::uint64_t(now.st_size) == r.written.size &&
                    DigestOf(real, kMostImageFileBytes, &digest) && digest == r.written;
  bool settled = false;
  if (same) {
    settled = ::unlink(kept.c_str()) == 0;
  } else if (!placed) {
    // The change never took the file's place: the file is as the user
    // left it, or missing.
    settled = present ? ::unlink(kept.c_str()) == 0 : ::rename(kept.c_str(), real.c_str()) == 0;
  } else {
    switch (SavedState(r, how.workFile)) {
      case TSaved::kSaved:
        // Never the old file under a project that records the change.
        settled = present ? ::unlink(kept.c_str()) == 0
                          : NameForUser(kept, real, TKeptForUser::kMissing, how);
        break;
      case TSaved::kUnsaved:
        settled = !present || ours ? ::rename(kept.c_str(), real.c_str()) == 0
                                   : NameForUser(kept, real, TKeptForUser::kChangedAfter, how);
        break;
      case TSaved::kUnknown:
        settled = SettleByAsking(kept, real, present, how);
        break;
      case TSaved::kUnreadable:
        // Left as it is, record and all, for the user to look at.
        if (how.named) how.named->push_back({real, kept, TKeptForUser::kRecordUnreadable});
        break;
    }
  }
  ::close(fd);
  if (settled) ::unlink(fresh.c_str());
  return settled;
}

// Removes a kept name that is another name of one of the files of its
// head, and not held by a running program.
bool RemoveSecondName(const fs::path& kept, const std::multimap<std::string, fs::path>& heads,
                      const std::string& head) {
  const int fd = LockKept(kept);
  if (fd < 0) return false;
  struct stat held {
  }, file{};
  bool removed = false;
  if (::fstat(fd, &held) == 0)
    for (auto [at, end] = heads.equal_range(head); at != end && !removed; ++at)
      removed = ::stat(at->second.c_str(), &file) == 0 && file.st_dev == held.st_dev &&
                file.st_ino == held.st_ino && ::unlink(kept.c_str()) == 0;
  ::close(fd);
  return removed;
}

struct TKeptFound {
  fs::path name;
  TKeptRecord record;
};

}  // namespace

std::size_t SettleKeptImageFiles(const std::vector<fs::path>& images, const fs::path& workFile,
                                 std::vector<TKeptForUser>* named, const TKeptQuestion& ask) {
  // Per folder, the files by the head of their kept names.
  std::map<fs::path, std::multimap<std::string, fs::path>> folders;
  for (const fs::path& image : images) {
    if (image.empty()) continue;
    const fs::path real = Fondix::LinkTarget(image);
    auto& heads = folders[FolderOf(real)];
    const std::string head = Fondix::KeptAsideHead(real);
    bool listed = false;
    for (auto [at, end] = heads.equal_range(head); at != end; ++at) listed |= at->second == real;
    if (!listed) heads.emplace(head, real);
  }
  const TSettle how{workFile, ask, named};
  std::size_t settled = 0;
  for (const auto& [folder, heads] : folders) {
    std::vector<TKeptFound> kept;
    std::vector<fs::path> companions;
    std::error_code ec;
    std::string head, tail;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!Fondix::SplitKeptAsideName(it->path().filename().string(), &head, &tail) ||
          !heads.contains(head))
        continue;
      if (tail != Fondix::kKeptTail) {
        companions.push_back(it->path());
        continue;
      }
      // Only a kept file whose record says whose it is: a file of that
      // name without one is not known to be the program's, and stays,
      // unless it is but a second name of the file itself.
      TKeptFound found{it->path(), {}};
      if (ReadRecord(Fondix::KeptAsideCompanion(it->path(), Fondix::kKeptRecordTail),
                     &found.record))
        kept.push_back(std::move(found));
      else
        settled += RemoveSecondName(it->path(), heads, head);
    }
    for (const TKeptFound& k : kept) {
      std::string head;
      Fondix::SplitKeptAsideName(k.name.filename().string(), &head, nullptr);
      // The record names its file; those of earlier versions only where one
      // file of the folder has that head.
      const auto [first, last] = heads.equal_range(head);
      fs::path real;
      for (auto at = first; at != last; ++at)
        if (k.record.version >= 2 ? at->second.filename().string() == k.record.file
                                  : std::next(first) == last)
          real = at->second;
      // A change still in progress in a running program is its own, also
      // where the file system does not honour its lock.
      const fs::path record = Fondix::KeptAsideCompanion(k.name, Fondix::kKeptRecordTail);
      if (real.empty() || (k.record.version >= 2 && StillWriting(k.record.writer, record)))
        continue;
      if (SettleKept(k.name, real, k.record, how)) {
        ++settled;
        ::unlink(record.c_str());
        NoteKeptNames(k.name, false);
      }
    }
    // What is left of a change whose old file is gone: the record, and the
    // new file beside it; only where the program's record names them and
    // they hold what it wrote, never for their names.
    for (const fs::path& companion : companions)
      if (!fs::exists(Fondix::KeptAsideCompanion(companion, Fondix::kKeptTail), ec) &&
          Fondix::RemoveMadeIfUnlocked(companion,
                                       [&](int fd) { return KeptContent(companion, fd); }))
        Fondix::RecordSettled(companion);
  }
  return settled;
}

}  // namespace velumo
