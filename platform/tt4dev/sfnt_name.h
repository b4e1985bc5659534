#pragma once
// The full font name (name id 4, Macintosh platform) from the naming table
// of a TrueType or OpenType file. Every offset and length is checked
// against the table and the file, so a damaged or hostile file gives no
// name rather than a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace TT4Dev {

// Table records looked at for the "name" table.
inline constexpr unsigned kMaxSfntTables = 40;
// Names longer than this are cut.
inline constexpr std::size_t kMaxSfntName = 255;

// The name from the bytes of a whole font file. True when the naming table
// could be read; `name` is empty when it has no matching record, and holds
// the last one when it has several.
bool ReadTrueTypeFullName(std::span<const std::uint8_t> file, std::string* name);
// The same from a file; false when it cannot be opened.
bool ReadTrueTypeFullName(const std::filesystem::path& path, std::string* name);

}  // namespace TT4Dev
