#pragma once
// The installed font files, each with its display name, the full name read
// from the file and the file's path, as fontconfig lists them (TrueType and
// OpenType outlines only).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TT4Dev {

#pragma pack(push, 1)
struct TTFontFileRecord {
  char RegistryName[64];  // display name, 8-bit, without a trailing "(...)"
  char FamilyName[64];    // full name read from the file; empty when none
  char16_t Value[256];    // the file as listed
  char16_t Path[256];     // the file's full path
};
#pragma pack(pop)
static_assert(sizeof(TTFontFileRecord) == 1152);

// One listed font file before it becomes a record.
struct TFontFileEntry {
  std::string DisplayName;
  std::string FullName;  // empty when the lister gives none
  std::filesystem::path File;
};

// A display name without its last parenthesised suffix and the space in
// front: "Arial (TrueType)" becomes "Arial". Names whose last ")" does not
// follow their last "(" are kept.
std::string CutDisplayName(const std::string& name);
// `file` when it names a folder already, else folder / file.
std::filesystem::path MakeFontPath(const std::filesystem::path& folder,
                                   const std::filesystem::path& file);
// The folder of the first installed font file; empty without fonts.
std::filesystem::path GetFontsFolder();
// The installed outline fonts' files, from fontconfig.
std::vector<TFontFileEntry> ListInstalledFontFiles();

class TTTFontFileMap {
 public:
  using TProgressFn = std::function<void(const TTFontFileRecord&, void* user)>;

  TTTFontFileMap() = default;
  explicit TTTFontFileMap(TProgressFn progress, void* user = nullptr)
      : progress_(std::move(progress)), user_(user) {}
  virtual ~TTTFontFileMap() = default;

  void Clear() { records_.clear(); }
  // Rebuilt from the installed fonts.
  void Build() { Build(ListInstalledFontFiles()); }
  // Rebuilt from the given files: full names the lister did not give are
  // read from the files.
  void Build(const std::vector<TFontFileEntry>& files);
  std::size_t GetCount() const { return records_.size(); }
  bool GetItem(std::size_t index, TTFontFileRecord* out) const;
  // The first record whose full name or display name is `name`, ignoring
  // ASCII case; false for a null name or no match.
  bool FindByName(const char* name, std::size_t* index) const;

 private:
  std::vector<TTFontFileRecord> records_;
  TProgressFn progress_;
  void* user_ = nullptr;
};

}  // namespace TT4Dev
