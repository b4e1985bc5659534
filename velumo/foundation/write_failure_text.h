#pragma once
// A file the program makes that the system would not let it write, said in
// the user's words: the read-only file, the folder that takes no files,
// the file system mounted read-only, the disk that is full, the folder
// that is gone, or the system's own reason with the file's name.
#include <QString>
#include <filesystem>
#include <system_error>

namespace velumo {

// The reason of a picture not rewritten because its metadata could not go
// into the new file.
std::error_code MetadataNotCarried();

// Empty when there is no reason to give.
QString WriteFailureText(const std::filesystem::path& file, std::error_code why);

// A computed image that did not join the project: what was lost, the cause
// in words (none when `why` is empty), then the code for support.
QString NotAddedText(const QString& heading, const QString& why, unsigned code);

}  // namespace velumo
