#pragma once
// New files under names no one else holds, for writes that replace a file
// only once complete: a short name "<head><random><tail>" in the target's
// folder, taken with O_EXCL and another tried when taken, so that neither a
// leftover of a killed writer nor a name as long as the system allows gets
// in the way. And the removal of what killed writers left.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Fondix {

enum class TMadeKind : char;
// How a new file is noted in the program's record of the files it makes
// (made_files.h): before it is made, and once it is.
struct TMadeNote {
  TMadeKind kind;
  std::filesystem::path workFile;
};

// `chars` letters and digits, drawn at random.
std::string RandomNamePart(std::size_t chars);
// True when `s` is `chars` letters and digits.
bool IsRandomNamePart(std::string_view s, std::size_t chars);

// A new empty file "<head><random><tail>" in `folder`, open for reading and
// writing, its name in `made`. Its mode is `mode` less the umask; with
// `like`, the mode, and where the user may the owner and group, of that
// file. -1 with errno set when the system refuses.
// With `note`, each name is noted before it is tried.
int CreateNewFile(const std::filesystem::path& folder, std::string_view head,
                  std::size_t randomChars, std::string_view tail, mode_t mode,
                  const struct stat* like, std::filesystem::path* made,
                  const TMadeNote* note = nullptr);

// The same, 0666 less the umask without `like`, and held with an exclusive
// flock while the descriptor is open: RemoveIfUnlocked passes it over.
int CreateLockedFile(const std::filesystem::path& folder, std::string_view head,
                     std::size_t randomChars, std::string_view tail, const struct stat* like,
                     std::filesystem::path* made, const TMadeNote* note = nullptr);

// A new file in the folder of `target`, for its replacement: with the
// mode, and where the user may the owner and group, of `target` when that
// exists, else 0666 less the umask; `locked` as CreateLockedFile.
int CreateReplacementFile(const std::filesystem::path& target, std::string_view head,
                          std::size_t randomChars, std::string_view tail, bool locked,
                          std::filesystem::path* made, const TMadeNote* note = nullptr);

// Answers whether a leftover, open for reading at its start, holds what the
// program's own writes put there.
using TContentCheck = std::function<bool(int fd)>;

// Removes the regular file only while no one holds it locked, only while
// the name still stands for the file locked, and only when `ours` (when
// given) accepts it.
bool RemoveIfUnlocked(const std::filesystem::path& file, const TContentCheck& ours = {});

}  // namespace Fondix
