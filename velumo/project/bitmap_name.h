#pragma once
// The name of a computed bitmap, held from its choice until the bitmap
// replaces it. A hidden file ".velumo-name-XXXXXX" is made first, locked,
// and the visible name "<head>XXXXXX.bmp" is taken as a second name of it
// (where the folder takes none: an empty file of its own, named in the
// hidden one). What a killed program left is found from the hidden file,
// which the program's record names (platform/fondix/made_files.h), so no
// file of another's is ever taken for a leftover, whatever its name.
#include <filesystem>
#include <string>

namespace velumo {

class TBitmapName {
 public:
  // Path() is empty, with errno set, when the system refused.
  TBitmapName(const std::filesystem::path& folder, const std::string& head);
  // The hidden file goes; the name stays with what holds it.
  ~TBitmapName();
  TBitmapName(const TBitmapName&) = delete;
  TBitmapName& operator=(const TBitmapName&) = delete;

  const std::filesystem::path& Path() const { return name_; }

 private:
  std::filesystem::path hidden_, name_;
  int hiddenFd_ = -1, nameFd_ = -1;
};

// Removes the names of bitmaps whose writer was killed: the hidden files
// the program's record names and no running program holds, and with each
// the empty name it held. Answers how
// many names were removed.
std::size_t RemoveKilledBitmapNames(const std::filesystem::path& folder);

}  // namespace velumo
