/*
 * Stamps a file and keeps one stamp for each window in a map, so that StillAsRead can later
 * compare the file with what was read. The map is keyed by the window's address, so ForgetFileRead
 * has to run before another window can reuse that address and find the old stamp.
 */
#include "velumo/imagewin/file_read_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "platform/fondix/real_file.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

// No image file the program reads is larger.
constexpr std::uint64_t kMostImageFileBytes = std::uint64_t(64) << 30;

std::map<const TBaseImageForm*, TFileStamp>& ReadStamps() {
  static std::map<const TBaseImageForm*, TFileStamp> stamps;
  return stamps;
}

}  // namespace

TFileStamp StampOfFile(const fs::path& file, bool digest) {
  TFileStamp s;
  s.file = Fondix::LinkTarget(file);
  const int fd = Fondix::OpenRegularFile(s.file, kMostImageFileBytes);
  if (fd < 0) return s;
  // Size, time and digest come from one descriptor, so they describe one file even if the path is
  // replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.digest.size = std::uint64_t(st.st_size);
    s.known = !digest || Fondix::DigestOfFile(fd, &s.digest);
  }
  ::close(fd);
  return s;
}

bool StillAsRead(const TFileStamp& read, const fs::path& file) {
  if (!read.known) return false;
  const TFileStamp now = StampOfFile(file);
  // Time counts only for the same path; a copy elsewhere passes on content alone.
  return now.known && now.digest == read.digest &&
         (now.file != read.file || now.mtimeNs == read.mtimeNs);
}

void NoteFileRead(const TBaseImageForm* form, TFileStamp stamp) {
  if (form) ReadStamps()[form] = std::move(stamp);
}

TFileStamp FileReadBy(const TBaseImageForm* form) {
  const auto it = ReadStamps().find(form);
  return it == ReadStamps().end() ? TFileStamp{} : it->second;
}

void ForgetFileRead(const TBaseImageForm* form) {
  ReadStamps().erase(form);
}

}  // namespace velumo
