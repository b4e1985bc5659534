#pragma once
// Temporary files and backup copies.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Varix {

// A new empty file "<prefix>XXXXXX<ext>" made with exclusive access and
// mode 0600; the empty path when it could not be made, and in `error` the
// system's reason. An empty folder is refused rather than taken as the
// current one.
std::filesystem::path CreateTempFileInFolder(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view ext,
                                             std::error_code* error = nullptr);
// The same in the system's temporary folder.
std::filesystem::path CreateTempFile(std::string_view prefix, std::string_view ext);

// "name.vwk" -> "name.vwk.bak", beside the file.
std::filesystem::path MakeBackupName(const std::filesystem::path& path);
// Copies the file to its backup name and flushes it; true when made. For
// a link, the file it names is copied beside itself. The copy has the
// file's mode and, where the user may, its group.
bool MakeBackupCopy(const std::filesystem::path& path);
// Copies the bytes and the mode of `from` over the existing file `to` and
// flushes them; none when done, else the system's reason.
std::error_code CopyFileInto(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace Varix
