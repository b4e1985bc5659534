#include "platform/varix/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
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
  const int out = tmp.Fd();
  bool ok = tmp.Made();
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    ok = n > 0;
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf + done, std::size_t(n - done));
      ok = w > 0;
      done += w;
    }
  }
  ::close(in);
  if (ok) ok = ::fsync(out) == 0;
  return ok && tmp.RenameOver(MakeBackupName(file));
}

}  // namespace Varix
