#include "platform/varix/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/varix/save_files.h"

namespace Varix {

namespace fs = std::filesystem;

namespace {

bool PlainPart(std::string_view s) {
  return s.find('/') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// Every byte of `in` after `out`'s end, on disk; the system's reason when
// it refuses.
std::error_code CopyBytes(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) return {errno, std::generic_category()};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, std::size_t(n - done));
      if (w <= 0) return {w < 0 ? errno : ENOSPC, std::generic_category()};
      done += w;
    }
  }
  if (::fsync(out) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace

fs::path CreateTempFileInFolder(const fs::path& folder, std::string_view prefix,
                                std::string_view ext, std::error_code* error) {
  if (error) error->clear();
  if (folder.empty() || !PlainPart(prefix) || !PlainPart(ext)) {
    if (error) *error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  std::string pattern = (folder / (std::string(prefix) + "XXXXXX" + std::string(ext))).string();
  int fd = ::mkstemps(pattern.data(), int(ext.size()));
  if (fd < 0) {
    if (error) *error = {errno, std::generic_category()};
    return {};
  }
  ::close(fd);
  return pattern;
}

fs::path CreateTempFile(std::string_view prefix, std::string_view ext) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path{} : CreateTempFileInFolder(dir, prefix, ext);
}

fs::path MakeBackupName(const fs::path& path) {
  fs::path b = path;
  b += ".bak";
  return b;
}

bool MakeBackupCopy(const fs::path& path) {
  // Through a link the backup goes beside the file it names.
  const fs::path file = LinkTarget(path);
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Written beside, then renamed: a failed copy never replaces an older
  // backup. It takes the file's mode and group.
  TSaveTempFile tmp(file, file);
  const bool ok = tmp.Made() && !CopyBytes(in, tmp.Fd());
  ::close(in);
  return ok && tmp.RenameOver(MakeBackupName(file));
}

std::error_code CopyFileInto(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {errno, std::generic_category()};
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const std::error_code refused{errno, std::generic_category()};
    ::close(in);
    return refused;
  }
  // The copy takes the file's mode, as a copy by the system would.
  struct stat st {};
  std::error_code refused;
  if (::fstat(in, &st) != 0 || ::fchmod(out, st.st_mode & 07777) != 0)
    refused = {errno, std::generic_category()};
  if (!refused) refused = CopyBytes(in, out);
  ::close(in);
  if (::close(out) != 0 && !refused) refused = {errno, std::generic_category()};
  return refused;
}

}  // namespace Varix
