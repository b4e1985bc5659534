#include "velumo/imagewin/kept_image_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "platform/fondix/kept_aside.h"
#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_file_probe.h"
#include "velumo/imagewin/image_file_write.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyRandomChars = 8;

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
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
      ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The old file kept aside under a second, short name beside it (any name
// the file has fits), with its access; a copy where the folder takes no
// second names. Empty when neither could be made.
void KeepAside(const fs::path& real, TKeptAside* kept) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = Fondix::NewKeptAsideName(real);
    if (::link(real.c_str(), name.c_str()) == 0) {
      kept->path = name;
      kept->fd = LockKept(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  struct stat like {};
  if (::stat(real.c_str(), &like) != 0) return;
  fs::path copy;
  const int made = Fondix::CreateLockedFile(FolderOf(real), Fondix::KeptAsideHead(real),
                                            kCopyRandomChars, Fondix::kKeptTail, &like, &copy);
  if (made < 0) return;
  std::error_code ec;
  if (fs::copy_file(real, copy, fs::copy_options::overwrite_existing, ec) && !ec) {
    kept->path = copy;
    kept->fd = made;
    return;
  }
  // A copy refused half-way leaves no part behind.
  fs::remove(copy, ec);
  ::close(made);
}

// What the record says: the new file's bytes, and the work file as it was
// before the save that records the change.
struct TKeptRecord {
  Fondix::TFileDigest written;
  bool hadWorkFile = false;
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t sec = 0, nsec = 0;
};

constexpr char kRecordMark[] = "velumo-keep 1";

TKeptRecord RecordOf(const Fondix::TFileDigest& written, const fs::path& workFile) {
  TKeptRecord r;
  r.written = written;
  struct stat st {};
  if (!workFile.empty() && ::stat(workFile.c_str(), &st) == 0) {
    r.hadWorkFile = true;
    r.dev = st.st_dev;
    r.ino = st.st_ino;
    r.size = std::uint64_t(st.st_size);
    r.sec = st.st_mtim.tv_sec;
    r.nsec = st.st_mtim.tv_nsec;
  }
  return r;
}

bool WriteRecord(const fs::path& name, const TKeptRecord& r) {
  char text[256];
  const int n = std::snprintf(text, sizeof text,
                              "%s\n%" PRIu64 " %016" PRIx64 "\n%d %" PRIu64 " %" PRIu64 " %" PRIu64
                              " %" PRId64 " %" PRId64 "\n",
                              kRecordMark, r.written.size, r.written.hash, int(r.hadWorkFile),
                              r.dev, r.ino, r.size, r.sec, r.nsec);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = n > 0 && ::write(fd, text, std::size_t(n)) == n && ::fsync(fd) == 0;
  const int cause = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = cause;
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

bool ReadRecord(const fs::path& name, TKeptRecord* r) {
  FILE* in = std::fopen(name.c_str(), "re");
  if (!in) return false;
  char mark[32] = {};
  int had = 0;
  const int got = std::fscanf(in,
                              "%31[^\n]\n%" SCNu64 " %" SCNx64 "\n%d %" SCNu64 " %" SCNu64
                              " %" SCNu64 " %" SCNd64 " %" SCNd64,
                              mark, &r->written.size, &r->written.hash, &had, &r->dev, &r->ino,
                              &r->size, &r->sec, &r->nsec);
  std::fclose(in);
  r->hadWorkFile = had != 0;
  return got == 9 && std::string(mark) == kRecordMark;
}

// The work file replaced since the record: the change was saved.
bool SavedSince(const fs::path& workFile, const TKeptRecord& r) {
  struct stat st {};
  if (workFile.empty() || ::stat(workFile.c_str(), &st) != 0) return false;
  return !r.hadWorkFile || std::uint64_t(st.st_dev) != r.dev || std::uint64_t(st.st_ino) != r.ino ||
         std::uint64_t(st.st_size) != r.size || st.st_mtim.tv_sec != r.sec ||
         st.st_mtim.tv_nsec != r.nsec;
}

bool DigestOf(const fs::path& file, Fondix::TFileDigest* digest) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = Fondix::DigestOfFile(fd, digest);
  ::close(fd);
  return read;
}

// The new file written beside the old one in full and recorded, then put
// in the file's place. False, with errno set, when the system refused.
bool PlaceNewFile(const fs::path& file, const fs::path& real, Imarex::IRasterImage* raster,
                  const fs::path& kept, const fs::path& workFile, std::error_code* refused,
                  bool* stopped) {
  const fs::path fresh = Fondix::KeptAsideCompanion(kept, Fondix::kKeptNewTail);
  const fs::path record = Fondix::KeptAsideCompanion(kept, Fondix::kKeptRecordTail);
  // A second name of the file first: what the writer puts in its place
  // takes the file's access.
  ::link(real.c_str(), fresh.c_str());
  Fondix::TFileDigest written;
  bool done = WriteRasterInFormatOf(file, fresh, raster, refused) == 0;
  if (done && !(DigestOf(fresh, &written) && WriteRecord(record, RecordOf(written, workFile)))) {
    *refused = LastError();
    done = false;
  }
  if (done && Stopped(TKeepStep::kRecorded)) {
    *stopped = true;
    return true;
  }
  if (done && ::rename(fresh.c_str(), real.c_str()) != 0) {
    *refused = LastError();
    done = false;
  }
  if (!done) {
    ::unlink(fresh.c_str());
    ::unlink(record.c_str());
  }
  return done;
}

}  // namespace

TKeepStop InstallKeepStop(TKeepStop stop) {
  return std::exchange(KeepStop(), std::move(stop));
}

TKeptWrite WriteKeepingOldFile(const fs::path& file, Imarex::IRasterImage* raster,
                               const fs::path& workFile, const std::function<void()>& placed,
                               const std::function<bool()>& save, std::error_code* refused) {
  refused->clear();
  // Through a link the file it names is kept aside and put back: the link
  // stays a link.
  const fs::path real = Fondix::LinkTarget(file);
  TKeptAside kept;
  KeepAside(real, &kept);
  if (Stopped(TKeepStep::kAside)) return TKeptWrite::kStopped;
  const bool backedUp = !kept.path.empty();
  const fs::path record = Fondix::KeptAsideCompanion(kept.path, Fondix::kKeptRecordTail);
  std::error_code ec;
  if (backedUp) {
    bool stopped = false;
    if (!PlaceNewFile(file, real, raster, kept.path, workFile, refused, &stopped)) {
      fs::remove(kept.path, ec);
      return TKeptWrite::kWriteFailed;
    }
    if (stopped) return TKeptWrite::kStopped;
  } else if (WriteRasterOverImageFile(file, raster, refused) != 0) {
    return TKeptWrite::kWriteFailed;
  }
  if (placed) placed();
  if (Stopped(TKeepStep::kInPlace)) return TKeptWrite::kStopped;
  if (!save || !save()) {
    if (backedUp) {
      fs::rename(kept.path, real, ec);
      fs::remove(record, ec);
    }
    return TKeptWrite::kSaveFailed;
  }
  if (Stopped(TKeepStep::kSaved)) return TKeptWrite::kStopped;
  if (backedUp) {
    fs::remove(record, ec);
    fs::remove(kept.path, ec);
  }
  return TKeptWrite::kKept;
}

namespace {

enum class TSettled { kHeld, kRemoved, kPutBack, kNamed };

// "<stem>-kept<ext>", "<stem>-kept-2<ext>", ... beside the file: the
// first name free, taken without replacing anything.
bool KeepForUser(const fs::path& kept, const fs::path& real, fs::path* as) {
  const std::string stem = real.stem().string(), ext = real.extension().string();
  for (int n = 1; n < 100; ++n) {
    std::string leaf = stem;
    leaf += "-kept";
    if (n > 1) {
      leaf += '-';
      leaf.append(std::to_string(n));
    }
    leaf += ext;
    const fs::path name = FolderOf(real) / leaf;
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
    if (errno != EEXIST) return false;
  }
  return false;
}

// The whole picture decodes: a file cut short is not readable.
bool Readable(const fs::path& file) {
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  if (Rasfil::GetImageFileInfo(file.u16string().c_str(), &info) != 0) return false;
  Imarex::IRasterImage* thumbnail = nullptr;
  const int rc = Rasfil::LoadThumbnail(file.u16string().c_str(), 16, 16, 24, &thumbnail);
  const auto held = Fondix::StdRef<Imarex::IRasterImage>::Adopt(thumbnail);
  return rc == 0 && held;
}

TSettled SettleKept(const fs::path& kept, const fs::path& real, const fs::path& workFile,
                    fs::path* namedAs) {
  const int fd = LockKept(kept);
  if (fd < 0) return TSettled::kHeld;
  const fs::path fresh = Fondix::KeptAsideCompanion(kept, Fondix::kKeptNewTail);
  const fs::path record = Fondix::KeptAsideCompanion(kept, Fondix::kKeptRecordTail);
  struct stat old {
  }, now{}, freshStat{};
  TKeptRecord r;
  // The record comes before the new file takes the file's place: with it
  // and the new file gone, the program's file took that place.
  const bool placed = ReadRecord(record, &r) && ::lstat(fresh.c_str(), &freshStat) != 0;
  ::unlink(fresh.c_str());
  const bool present = ::fstat(fd, &old) == 0 && ::stat(real.c_str(), &now) == 0;
  const bool same = present && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  const bool readable = present && Readable(real);
  Fondix::TFileDigest digest;
  const bool ours = placed && readable && DigestOf(real, &digest) && digest == r.written;
  const bool saved = placed && SavedSince(workFile, r);
  TSettled how = TSettled::kHeld;
  if (!present || (!same && !readable) || (ours && !saved))
    how = ::rename(kept.c_str(), real.c_str()) == 0 ? TSettled::kPutBack : TSettled::kHeld;
  else if (same || ours || !placed || saved)
    how = ::unlink(kept.c_str()) == 0 ? TSettled::kRemoved : TSettled::kHeld;
  else
    how = KeepForUser(kept, real, namedAs) ? TSettled::kNamed : TSettled::kHeld;
  if (how != TSettled::kHeld) ::unlink(record.c_str());
  ::close(fd);
  return how;
}

}  // namespace

std::size_t SettleKeptImageFiles(const std::vector<fs::path>& images, const fs::path& workFile,
                                 std::vector<TKeptForUser>* named) {
  // Per folder, the files by the head of their kept names.
  std::map<fs::path, std::map<std::string, fs::path>> folders;
  for (const fs::path& image : images) {
    if (image.empty()) continue;
    const fs::path real = Fondix::LinkTarget(image);
    folders[FolderOf(real)][Fondix::KeptAsideHead(real)] = real;
  }
  std::size_t settled = 0;
  for (const auto& [folder, heads] : folders) {
    std::vector<std::pair<fs::path, fs::path>> kept;
    std::vector<fs::path> companions;
    std::error_code ec;
    std::string head, tail;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!Fondix::SplitKeptAsideName(it->path().filename().string(), &head, &tail)) continue;
      const auto found = heads.find(head);
      if (found == heads.end()) continue;
      if (tail == Fondix::kKeptTail)
        kept.emplace_back(it->path(), found->second);
      else
        companions.push_back(it->path());
    }
    for (const auto& [name, real] : kept) {
      fs::path as;
      const TSettled how = SettleKept(name, real, workFile, &as);
      settled += how != TSettled::kHeld;
      if (how == TSettled::kNamed && named) named->push_back({real, as});
    }
    // What is left of a change whose old file is gone.
    for (const fs::path& companion : companions)
      if (!fs::exists(Fondix::KeptAsideCompanion(companion, Fondix::kKeptTail), ec))
        Fondix::RemoveIfUnlocked(companion);
  }
  return settled;
}

}  // namespace velumo
