/*
 * Keeps a log of the files this process makes, and reads the logs in the folder to tell whether a
 * file was made by the program. Append adds a line to the process's own record, which OwnRecord
 * makes at the first entry; a running process only adds lines, and OpenEntries replays them to
 * find what is still open. RecordedAsMade reads the records without locking them, while
 * SettleDeadRecords works on those it can lock. One mutex guards the shared state; Append and
 * MadeFilesFolder take it themselves, so code that holds it must not call them.
 */
#include "platform/fondix/made_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Fondix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordTail = ".rec";
constexpr char kSettled = '-';

// lock guards the rest. owner is the process that opened fd, which after a fork tells the child
// that the descriptor is its parent's.
struct TRecordState {
  std::mutex lock;
  fs::path folder;
  fs::path own;
  int fd = -1;
  pid_t owner = 0;
};

TRecordState& State() {
  static TRecordState state;
  return state;
}

// Tabs, line ends and '%' escaped: one field per tab, one entry a line.
std::string Escaped(const std::string& text) {
  // A name of a, tab, b becomes "a%09b", so a tab or line end in a name cannot split a field or an
  // entry.
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", unsigned(static_cast<unsigned char>(c)));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

fs::path Absolute(const fs::path& file) {
  std::error_code ec;
  // The file need not exist. "/a/x/../b" becomes "/a/b", so entries made through different
  // spellings of a path compare equal; symbolic links are not resolved.
  const fs::path p = fs::absolute(file, ec);
  return (ec ? file : p).lexically_normal();
}

std::string Line(const TMadeFile& m) {
  char head[128];
  std::snprintf(head, sizeof head, "%c\t%llu\t%llu\t%lld\t%lld\t%ld\t", char(m.kind),
                static_cast<unsigned long long>(m.dev), static_cast<unsigned long long>(m.ino),
                static_cast<long long>(m.size), static_cast<long long>(m.mtime.tv_sec),
                long(m.mtime.tv_nsec));
  return head + Escaped(m.file.string()) + '\t' + Escaped(m.workFile.string()) + '\n';
}

bool Parse(std::string_view line, TMadeFile* m) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Kind, device, inode, size, seconds, nanoseconds, file and work file; the work file may be
  // empty, but its tab must be there.
  if (fields.size() != 8 || fields[0].size() != 1) return false;
  const auto number = [](std::string_view s) {
    return std::strtoll(std::string(s).c_str(), nullptr, 10);
  };
  m->kind = TMadeKind(fields[0][0]);
  m->dev = dev_t(std::strtoull(std::string(fields[1]).c_str(), nullptr, 10));
  m->ino = ino_t(std::strtoull(std::string(fields[2]).c_str(), nullptr, 10));
  m->size = off_t(number(fields[3]));
  m->mtime.tv_sec = time_t(number(fields[4]));
  m->mtime.tv_nsec = long(number(fields[5]));
  m->file = Unescaped(fields[6]);
  m->workFile = Unescaped(fields[7]);
  return !m->file.empty();
}

std::string ReadAllFd(int fd) {
  std::string text;
  char buffer[8192];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
    text.append(buffer, size_t(n));
  return text;
}

// The entries of a record that no later line settled.
std::vector<TMadeFile> OpenEntries(const std::string& text) {
  // Replays the lines in order. A settling line drops every entry of that path, a full entry drops
  // only the notes of it, and a note drops nothing: note, full entry, note leaves the full entry
  // and the second note open.
  std::vector<TMadeFile> open;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // A line the process did not finish is no entry.
    if (end == std::string::npos) break;
    TMadeFile m;
    if (Parse(std::string_view(text).substr(start, end - start), &m)) {
      // A file's entry replaces the note made before it was made.
      if (char(m.kind) == kSettled || !Announced(m))
        std::erase_if(open, [&](const TMadeFile& e) {
          return e.file == m.file && (char(m.kind) == kSettled || Announced(e));
        });
      if (char(m.kind) != kSettled) open.push_back(std::move(m));
    }
    start = end + 1;
  }
  return open;
}

bool IsRecordName(const fs::path& p) {
  return p.filename().string().ends_with(kRecordTail);
}

// This process's record, made on its first entry; -1 when none is kept.
int OwnRecord(TRecordState& s) {
  if (s.folder.empty()) return -1;
  // A forked child is a process of its own.
  if (s.fd >= 0 && s.owner == ::getpid()) return s.fd;
  // The parent's, whose lock the child shares otherwise.
  if (s.fd >= 0) ::close(s.fd);
  std::error_code ec;
  fs::create_directories(s.folder, ec);
  s.fd =
      CreateLockedFile(s.folder, std::to_string(::getpid()) + "-", 6, kRecordTail, nullptr, &s.own);
  s.owner = ::getpid();
  return s.fd;
}

void Append(const TMadeFile& m) {
  TRecordState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const int fd = OwnRecord(s);
  if (fd < 0) return;
  // The line goes out in one write at the end of the file, with the lock held so that no other
  // thread takes the same end.
  const std::string line = Line(m);
  (void)!::pwrite(fd, line.data(), line.size(), ::lseek(fd, 0, SEEK_END));
}

TMadeFile Made(TMadeKind kind, const fs::path& file, const struct stat& st,
               const fs::path& workFile) {
  TMadeFile m;
  m.kind = kind;
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  m.size = st.st_size;
  m.mtime = st.st_mtim;
  m.file = Absolute(file);
  if (!workFile.empty()) m.workFile = Absolute(workFile);
  return m;
}

// The same name, size and time: a file system mounted again numbers its
// files anew.
bool SameByPlace(const TMadeFile& m, const fs::path& path, const struct stat& st) {
  return m.file == path && m.size == st.st_size && m.mtime.tv_sec == st.st_mtim.tv_sec &&
         m.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Times of file systems run behind the clock by a tick, and FAT keeps
// them to two seconds.
constexpr time_t kTimeSlack = 2;

// The file under the name noted before it was made: changed no earlier
// than the note (a name taken already is settled when the making fails).
bool MadeAfterNote(const TMadeFile& m, const fs::path& path, const struct stat& st) {
  // A note taken at second 100 accepts files changed from second 98 on. Either time will do, since
  // a program can set the modification time back, but the change time then moves.
  const time_t since = m.mtime.tv_sec - kTimeSlack;
  return Announced(m) && m.file == path && S_ISREG(st.st_mode) &&
         (st.st_mtim.tv_sec >= since || st.st_ctim.tv_sec >= since);
}

bool Names(const TMadeFile& m, const fs::path& path, const struct stat& st) {
  // A note has device and inode 0 and can match only by path and time. For a full entry the path
  // may differ when device and inode agree, so RecordedAsMade compares the file name itself.
  return (!Announced(m) && m.dev == st.st_dev && m.ino == st.st_ino) ||
         (!Announced(m) && SameByPlace(m, path, st)) || MadeAfterNote(m, path, st);
}

template <class Visit>
void ForEachRecord(const fs::path& folder, const Visit& visit) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsRecordName(it->path())) visit(it->path());
}

}  // namespace

void SetMadeFilesFolder(const fs::path& folder) {
  TRecordState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // Setting the same folder again keeps the open record; another folder closes it, and the next
  // entry starts a new one there.
  if (folder == s.folder) return;
  s.folder = folder;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.own.clear();
}

fs::path MadeFilesFolder() {
  TRecordState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.folder;
}

void EndMadeFilesRecord() {
  TRecordState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // A record whose every file was settled names nothing: it goes with the
  // run (a forked child's share is its parent's).
  if (s.fd >= 0 && s.owner == ::getpid() && OpenEntries(ReadAllFd(s.fd)).empty())
    ::unlink(s.own.c_str());
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.own.clear();
  s.folder.clear();
}

void RecordMadeFile(TMadeKind kind, const fs::path& file, int fd, const fs::path& workFile) {
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) Append(Made(kind, file, st, workFile));
}

bool RecordMadeFile(TMadeKind kind, const fs::path& file, const fs::path& workFile) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link under the name is refused rather than its
  // target recorded.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Append(Made(kind, file, st, workFile));
  return true;
}

void AnnounceMadeFile(TMadeKind kind, const fs::path& file, const fs::path& workFile) {
  TMadeFile m;
  m.kind = kind;
  // With device and inode left at 0, this size is what Announced tells a note by.
  m.size = -1;
  ::clock_gettime(CLOCK_REALTIME, &m.mtime);
  m.file = Absolute(file);
  if (!workFile.empty()) m.workFile = Absolute(workFile);
  Append(m);
}

bool Announced(const TMadeFile& made) {
  return made.dev == 0 && made.ino == 0 && made.size < 0;
}

void RecordSettled(const fs::path& file) {
  TMadeFile m;
  // Only kind and path matter here: OpenEntries drops whatever it holds for that path, and device,
  // size and time stay zero.
  m.kind = TMadeKind(kSettled);
  m.file = Absolute(file);
  Append(m);
}

bool RecordedAsMade(const fs::path& file, int fd) {
  struct stat st {};
  const fs::path folder = MadeFilesFolder();
  if (folder.empty() || ::fstat(fd, &st) != 0) return false;
  const fs::path name = file.filename(), path = Absolute(file);
  bool found = false;
  ForEachRecord(folder, [&](const fs::path& record) {
    if (found) return;
    // No lock is asked for, so the records of running processes count too, this one's included.
    const int rfd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (rfd < 0) return;
    for (const TMadeFile& m : OpenEntries(ReadAllFd(rfd)))
      if (m.file.filename() == name && Names(m, path, st)) found = true;
    ::close(rfd);
  });
  return found;
}

bool RemoveMadeIfUnlocked(const fs::path& file, const TContentCheck& ours) {
  return RemoveIfUnlocked(file,
                          [&](int fd) { return RecordedAsMade(file, fd) && (!ours || ours(fd)); });
}

void SettleDeadRecords(const std::function<bool(const TMadeFile&)>& settle) {
  const fs::path folder = MadeFilesFolder();
  if (folder.empty()) return;
  ForEachRecord(folder, [&](const fs::path& record) {
    const int fd = ::open(record.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    // Between the open and the lock another process may have settled and removed the record; only
    // a locked file that is still the one under its name is worked on.
    struct stat held {
    }, named{};
    // Locked by its process while that runs (also this one's own).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::lstat(record.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      return;
    }
    // settle runs with the record locked but without the state's mutex, so it may record files
    // itself. Lines that do not parse are not copied to kept and go with the settled ones.
    std::string kept;
    for (const TMadeFile& m : OpenEntries(ReadAllFd(fd)))
      if (!settle(m)) kept += Line(m);
    if (kept.empty()) {
      ::unlink(record.c_str());
    } else if (::ftruncate(fd, 0) == 0) {
      (void)!::pwrite(fd, kept.data(), kept.size(), 0);
    }
    ::close(fd);
  });
}

bool StillMade(const TMadeFile& made) {
  struct stat st {};
  return ::lstat(made.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Names(made, made.file, st);
}

// Stricter than StillMade: all must agree, and a note never does, its size being -1.
bool Unchanged(const TMadeFile& made) {
  struct stat st {};
  return ::lstat(made.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == made.dev &&
         st.st_ino == made.ino && st.st_size == made.size &&
         st.st_mtim.tv_sec == made.mtime.tv_sec && st.st_mtim.tv_nsec == made.mtime.tv_nsec;
}

}  // namespace Fondix
