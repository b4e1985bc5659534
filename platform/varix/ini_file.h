#pragma once
// Settings files of the Windows ini kind: "[section]" and "key=value" lines.
// Sections and keys compare without regard to case; the text is UTF-8 (a
// file in Windows-1252 is read too). Every write reaches the disk at once,
// through a temporary file renamed over the old one, so a crash never leaves
// half a file. Reads see changes made to the file by others, and fall back,
// key by key, to an optional read-only defaults file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Varix {

class TIniFile {
 public:
  explicit TIniFile(std::filesystem::path file, std::filesystem::path defaults = {});
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::filesystem::path& FileName() const { return file_; }

  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def) const;
  // Decimal or 0x-hex, the whole value; anything else gives def.
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key,
                           std::int32_t def) const;
  // An integer (non-zero is true) or "true"/"false".
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool def) const;
  // A finite real written with '.'; anything else gives def.
  double ReadFloat(std::u16string_view section, std::u16string_view key, double def) const;
  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;
  // The key = value pairs of a section of the user's file, in file order.
  std::vector<std::pair<std::u16string, std::u16string>> ReadSectionValues(
      std::u16string_view section) const;

  // False when the file could not be written (it is then unchanged), or when
  // an existing file could not be read: it is never replaced by a file made
  // without its content.
  bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
  bool WriteBool(std::u16string_view section, std::u16string_view key, bool value);
  bool WriteFloat(std::u16string_view section, std::u16string_view key, double value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  bool EraseSection(std::u16string_view section);
  // Replaces a section's content in one write.
  bool WriteSectionValues(std::u16string_view section,
                          const std::vector<std::pair<std::u16string, std::u16string>>& values);

 private:
  struct Content;
  void Load() const;
  bool Find(std::u16string_view section, std::u16string_view key, std::u16string& value) const;
  bool Commit(const Content& next);

  std::filesystem::path file_;
  std::unique_ptr<TIniFile> defaults_;
  mutable std::unique_ptr<Content> content_;
};

}  // namespace Varix
