/*
 * Turns hatch pattern records into a UTF-8 text file. The whole text is built in memory first, so
 * a rejected record leaves the disk untouched; the bytes then go to a temporary file that is
 * renamed over the target. The result is 0 on success, 10 for input that cannot be written and 3
 * when a file operation fails.
 */
#include <unicode/ustring.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/trattex/hatch_registry.h"

namespace Trattex {
namespace {

bool ToUtf8(std::u16string_view in, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = 0;
  // Asks for the length alone: with no buffer ICU reports an overflow, which is the expected
  // answer here, while an unpaired surrogate is a real failure.
  u_strToUTF8(nullptr, 0, &len, in.data(), int32_t(in.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.resize(std::size_t(len));
  // ICU calls return at once on a failed status, so the overflow must be cleared first.
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len, &len, in.data(), int32_t(in.size()), &status);
  return U_SUCCESS(status);
}

// Names and descriptions are single-line fields; a name must not carry the
// comma that ends it.
bool Writable(std::u16string_view s, bool isName) {
  for (char16_t c : s)
    if (c == u'\n' || c == u'\r' || (isName && c == u',')) return false;
  return true;
}

bool Format(const HatchPatternRecord& r, std::ostringstream& out) {
  // The limit of 63 counts UTF-16 units, before conversion.
  if (r.Name.empty() || r.Name.size() > 63 || !Writable(r.Name, true) ||
      !Writable(r.Description, false) || r.Lines.size() > kMaxPatternLines)
    return false;
  std::string name, description;
  if (!ToUtf8(r.Name, name) || !ToUtf8(r.Description, description)) return false;
  out << '*' << name;
  if (!description.empty()) out << ", " << description;
  out << '\n';
  for (const HatchPatternLine& l : r.Lines) {
    if (l.dashes.size() > kMaxDashes || l.deltaY == 0) return false;
    out << l.angle << ", " << l.originX << ", " << l.originY << ", " << l.deltaX << ", "
        << l.deltaY;
    for (double d : l.dashes) out << ", " << d;
    out << '\n';
  }
  return true;
}

}  // namespace

int WritePatternFile(const std::filesystem::path& path, const PatternArray& patterns,
                     std::size_t count) {
  if (path.empty() || count > patterns.size()) return 10;
  std::ostringstream text;
  // A comma separates the fields, so the decimal mark must stay a point whatever the global
  // locale; 17 digits let a double read back unchanged.
  text.imbue(std::locale::classic());
  text.precision(17);
  text << "; Velumo hatch patterns\n";
  for (std::size_t i = 0; i < count; ++i)
    if (!patterns[i] || !Format(*patterns[i], text)) return 10;
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const std::string bytes = text.str();
    // Flushing here brings out write errors before the rename can replace an existing file.
    if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return 3;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return 3;
  }
  return 0;
}

}  // namespace Trattex
