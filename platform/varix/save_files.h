#pragma once
// What a save that replaces a file needs: the file a link names, the
// read-only check, a locked temporary file beside the target that takes the
// replaced file's access, and the removal of temporaries that interrupted
// saves left behind.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/fondix/real_file.h"

namespace Varix {

// The file a name stands for, and the read-only check: shared with the
// image writer.
using Fondix::LinkTarget;
using Fondix::ReadOnlyForUser;
using Fondix::WriteRefusal;

// A new file "<name>.velumo-XXXXXX.tmp" beside `beside` (the name cut where
// the whole would be longer than the folder takes), open for writing and
// held with an exclusive flock while the object lives, so that
// RemoveStaleTempFiles never takes it for a dead save's. It has the mode,
// and where the user may the owner and group, of `accessOf` when that
// exists, else 0666 less the umask. Removed by the destructor unless
// renamed.
class TSaveTempFile {
 public:
  TSaveTempFile(const std::filesystem::path& beside, const std::filesystem::path& accessOf);
  ~TSaveTempFile();
  TSaveTempFile(const TSaveTempFile&) = delete;
  TSaveTempFile& operator=(const TSaveTempFile&) = delete;

  bool Made() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::filesystem::path& Path() const { return path_; }
  // Renames the file over the target; false leaves it to the destructor.
  bool RenameOver(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

// A free name for a temporary beside `beside` as TSaveTempFile names them,
// for a file made another way (a second name of a file); taken names are
// refused by the system, and another is drawn.
std::filesystem::path NewTempName(const std::filesystem::path& beside);

// Answers whether a temporary, open for reading at its start, holds what
// the file's saves write.
using TTempContentCheck = std::function<bool(int fd)>;

// Removes what interrupted saves of the file left beside it: its
// temporaries "<name>.velumo-XXXXXX.tmp" that the program's record names
// and no process holds locked; with `ours`, only those it accepts. Answers
// how many were removed.
std::size_t RemoveStaleTempFiles(const std::filesystem::path& file,
                                 const TTempContentCheck& ours = {});

// The temporaries "<name>.velumo-XXXXXX.tmp" of the file's saves beside it,
// whoever holds them.
std::vector<std::filesystem::path> SaveTempFiles(const std::filesystem::path& file);

}  // namespace Varix
