#include "platform/varix/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <cerrno>

#include <string>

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
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  fs::path backup = MakeBackupName(path);
  // Written beside, then renamed: a failed copy never replaces an older backup.
  fs::path tmp = CreateTempFileInFolder(path.parent_path().empty() ? "." : path.parent_path(),
                                        path.filename().string() + ".", ".tmp");
  int out = tmp.empty() ? -1 : ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0;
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
  if (out >= 0) {
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
  }
  if (ok) ok = ::rename(tmp.c_str(), backup.c_str()) == 0;
  if (!ok && !tmp.empty()) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace Varix
