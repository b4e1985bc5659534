#pragma once
// The list of recently used files, newest first, kept in a settings file
// under a section of its own: "Count" and "File1" ... "FileN".
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/varix/ini_file.h"

namespace Varix {

class TMRUFileList {
 public:
  void LoadFromIniFile(const TIniFile& ini, std::u16string_view section);
  bool SaveToIniFile(TIniFile& ini, std::u16string_view section) const;
  // Puts path first; an entry naming the same file moves instead of
  // repeating (paths compare after weakly_canonical, case included).
  void Add(const std::filesystem::path& path);
  // True when an entry named the file.
  bool RemovePath(const std::filesystem::path& path);
  void RemoveLast();
  std::size_t Count() const { return files_.size(); }
  const std::filesystem::path& Get(std::size_t index) const { return files_.at(index); }

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace Varix
