#include "platform/fondix/real_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Fondix {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

// The name with every link in its folders resolved, as the system walks
// them; a part that does not exist yet stays as written.
fs::path RealFolders(const fs::path& p) {
  std::error_code ec;
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") {
    fs::path whole = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : whole;
  }
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? p.lexically_normal() : real / name;
}

}  // namespace

fs::path LinkTarget(const fs::path& path) {
  fs::path p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) return p;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) return p;
    // A relative target starts from the folder the link really lies in.
    p = RealFolders(next.is_absolute() ? next : RealFolders(p).parent_path() / next);
  }
  return path;
}

bool ReadOnlyForUser(const fs::path& file) {
  return WriteRefusal(file) != 0;
}

int WriteRefusal(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  // A read-only file system answers no for the superuser too.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == EROFS ? EROFS : EACCES;
  if (::geteuid() == 0 && !(st.st_mode & S_IWUSR)) return EACCES;
  return 0;
}

void TakeAccess(int fd, const struct stat& like) {
  mode_t mode = like.st_mode & 0777;
  if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)::fchown(fd, uid_t(-1), like.st_gid);
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_gid != like.st_gid)
    mode = (mode & ~mode_t(0070)) | ((mode & 07) << 3);
  (void)::fchmod(fd, mode);
}

int OpenRegularFile(const fs::path& file, std::uint64_t most, bool follow) {
  struct stat named {
  }, held{};
  const int stated = follow ? ::stat(file.c_str(), &named) : ::lstat(file.c_str(), &named);
  if (stated != 0 || !S_ISREG(named.st_mode) || std::uint64_t(named.st_size) > most) return -1;
  // What the name stands for may change meanwhile: the file opened is
  // checked again.
  const int fd = ::open(file.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
  if (fd >= 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      std::uint64_t(held.st_size) <= most)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace Fondix
