#pragma once
// The file a name stands for and what replacing it must keep: symbolic
// links resolved as the system resolves them, the read-only check, and the
// replaced file's access handed to its successor.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace Fondix {

// The file the name stands for: symbolic links followed to their last
// target, each relative target taken from the real folder of its link (a
// target that climbs out of a linked folder lands where the system finds
// it); also a target that does not exist yet. Other names as given; a loop
// gives the name itself.
std::filesystem::path LinkTarget(const std::filesystem::path& path);

// True when the file exists and the user may not replace its content. The
// superuser may write any file, so for them a file whose owner may not
// write it (chmod 444) is read-only, as it is for its owner.
bool ReadOnlyForUser(const std::filesystem::path& file);
// Why the user may not replace the existing file's content: EROFS on a file
// system mounted read-only, EACCES for a file that refuses; 0 when they may
// or the file does not exist.
int WriteRefusal(const std::filesystem::path& file);

// Gives the open file the mode, and where the user may the owner and the
// group, of `like`; another group's rights are never handed to the user's
// own group.
void TakeAccess(int fd, const struct stat& like);

// The file opened for reading only when it is a regular file of at most
// `most` bytes: a pipe or a device is never waited on nor read, and with
// `follow` false a link is not followed. -1 otherwise.
int OpenRegularFile(const std::filesystem::path& file, std::uint64_t most, bool follow = true);

}  // namespace Fondix
