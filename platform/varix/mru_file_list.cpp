/*
 * Keeps recently used paths newest first and moves them between memory and numbered settings
 * entries. Loading appends, so the order of the numbers becomes the order of the list, while
 * adding puts a path in front. Both compare canonical paths, so two spellings of one file share an
 * entry.
 */
#include "platform/varix/mru_file_list.h"

#include <algorithm>
#include <string>

namespace Varix {

namespace fs = std::filesystem;

namespace {

// Bounds what a damaged settings file can make us read.
constexpr std::int32_t kMaxEntries = 100;

fs::path Canonical(const fs::path& p) {
  // Where the file system refuses the lookup, the path is compared as text with its dots resolved,
  // so duplicates can still be found.
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

std::u16string FileKey(std::int32_t n) {
  std::string s = "File" + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

void TMRUFileList::LoadFromIniFile(const TIniFile& ini, std::u16string_view section) {
  files_.clear();
  std::int32_t count = std::clamp(ini.ReadInteger(section, u"Count", 0), 0, kMaxEntries);
  for (std::int32_t n = 1; n <= count; ++n) {
    std::u16string value = ini.ReadString(section, FileKey(n), u"");
    // Gaps are skipped here and closed by the next save, which numbers from 1 again.
    if (value.empty()) continue;
    fs::path p(value);
    if (std::none_of(files_.begin(), files_.end(),
                     [&](const fs::path& f) { return Canonical(f) == Canonical(p); }))
      files_.push_back(p);
  }
}

bool TMRUFileList::SaveToIniFile(TIniFile& ini, std::u16string_view section) const {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  std::string count = std::to_string(files_.size());
  values.emplace_back(u"Count", std::u16string(count.begin(), count.end()));
  for (std::size_t i = 0; i < files_.size(); ++i)
    values.emplace_back(FileKey(std::int32_t(i + 1)), files_[i].u16string());
  return ini.WriteSectionValues(section, values);
}

void TMRUFileList::Add(const fs::path& path) {
  RemovePath(path);
  files_.insert(files_.begin(), path);
}

bool TMRUFileList::RemovePath(const fs::path& path) {
  fs::path key = Canonical(path);
  return std::erase_if(files_, [&](const fs::path& f) { return Canonical(f) == key; }) > 0;
}

void TMRUFileList::RemoveLast() {
  if (!files_.empty()) files_.pop_back();
}

}  // namespace Varix
