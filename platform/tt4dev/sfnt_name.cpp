/*
 * Finds a font's full name by walking the file's table directory to the "name" table and then
 * through its records. The path version loads the file and passes the bytes to the span version,
 * which does the parsing.
 */
#include "platform/tt4dev/sfnt_name.h"

#include <fstream>
#include <vector>

namespace TT4Dev {
namespace {

// Font files are read whole; larger ones are not font files we can use.
constexpr std::uintmax_t kMaxFontFile = 64u << 20;

// SFNT numbers are big-endian; the caller checks that the bytes exist.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] << 8 | b[at + 1]);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(U16(b, at)) << 16 | U16(b, at + 2);
}

}  // namespace

bool ReadTrueTypeFullName(std::span<const std::uint8_t> f, std::string* name) {
  if (!name) return false;
  name->clear();
  if (f.size() < 12) return false;
  const unsigned tables = std::min<unsigned>(U16(f, 4), kMaxSfntTables);
  std::size_t table = 0;
  bool found = false;
  for (unsigned i = 0; i < tables; ++i) {
    // The directory follows a 12-byte header in 16-byte entries, so entry 2 starts at 44.
    const std::size_t rec = 12 + std::size_t(i) * 16;
    if (rec + 16 > f.size()) return false;
    if (f[rec] == 'n' && f[rec + 1] == 'a' && f[rec + 2] == 'm' && f[rec + 3] == 'e') {
      table = U32(f, rec + 8);
      found = true;
      break;
    }
  }
  // Comparing table with the size first keeps the unsigned subtraction from wrapping round.
  if (!found || table > f.size() || f.size() - table < 6) return false;
  const unsigned count = U16(f, table + 2);
  // String offsets in the records count from here, not from the start of the file.
  const std::size_t storage = table + U16(f, table + 4);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t rec = table + 6 + std::size_t(i) * 12;
    if (rec + 12 > f.size()) return false;
    if (U16(f, rec) != 1 || U16(f, rec + 6) != 4) continue;
    const std::size_t length = U16(f, rec + 8);
    const std::size_t at = storage + U16(f, rec + 10);
    if (at > f.size() || f.size() - at < length) return false;
    const auto* text = reinterpret_cast<const char*>(f.data() + at);
    name->assign(text, std::min(length, kMaxSfntName));
    // The buffer is a C string: a zero inside ends the name.
    name->resize(std::char_traits<char>::length(name->c_str()));
  }
  return true;
}

bool ReadTrueTypeFullName(const std::filesystem::path& path, std::string* name) {
  if (!name) return false;
  name->clear();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // Checked before the buffer is allocated, as its size comes straight from the file.
  if (ec || size > kMaxFontFile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
  return ReadTrueTypeFullName(std::span<const std::uint8_t>(bytes), name);
}

}  // namespace TT4Dev
