#pragma once
// The installed TrueType and OpenType font families, once per style, with
// the file that holds each: what the program's font boxes offer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tt4dev/font_file_map.h"

namespace TT4Dev {

// Bit 2 of the font type: an outline (TrueType) font.
inline constexpr std::uint32_t TRUETYPE_FONTTYPE = 0x4;

#pragma pack(push, 1)
struct TTFontRecord {
  char16_t FullName[64];  // "Family Style"
  char16_t Style[32];
  char16_t Script[32];
  char16_t FaceName[32];  // the family: what a font box shows
  std::int32_t Weight;    // 400 regular, 700 bold
  std::uint8_t Italic;
  std::uint8_t Reserved[3];
  std::uint32_t FontType;
  char16_t FileName[256];  // empty until a file is found
  char16_t Path[256];
};
#pragma pack(pop)

// One family and style as listed.
struct TFontFace {
  std::u16string Family;
  std::u16string Style;
  std::u16string FullName;
  std::int32_t Weight = 400;
  bool Italic = false;
  bool Outline = true;
};

// The installed families and styles, from fontconfig.
std::vector<TFontFace> ListInstalledFaces();

class TTTFontList {
 public:
  using TProgressFn = std::function<void(unsigned, const TTFontRecord&, void* user)>;

  TTTFontList() = default;
  virtual ~TTTFontList() = default;

  void SetProgress(TProgressFn progress, void* user) {
    progress_ = std::move(progress);
    user_ = user;
  }
  void Clear() { records_.clear(); }
  // Rebuilt from the installed fonts and files.
  void Build();
  // Rebuilt from the given faces, with files found in the map: keeps the
  // outline faces, sorts them by full name, style and script, and tries for
  // each its full name, its family, the family without spaces, and family
  // and style.
  void Build(const std::vector<TFontFace>& faces, const TTTFontFileMap& files);
  std::size_t GetCount() const { return records_.size(); }
  // The caller keeps the index below the count.
  void GetItem(std::size_t index, TTFontRecord* out) const { *out = records_[index]; }

 private:
  std::vector<TTFontRecord> records_;
  TProgressFn progress_;
  void* user_ = nullptr;
};

}  // namespace TT4Dev
