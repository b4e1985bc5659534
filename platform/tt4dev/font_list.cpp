/*
 * Builds the sorted list of outline faces and links them to their font files. Faces come from
 * fontconfig, once per family and style, and become fixed-size records; these are sorted, then
 * matched by name against a TTTFontFileMap, which has to be built beforehand. A face with no match
 * stays in the list with empty file fields.
 */
#include "platform/tt4dev/font_list.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/tt4dev/fc_list.h"
#include "platform/tt4dev/utf.h"

namespace TT4Dev {
namespace {

template <std::size_t N>
void CopyCut(char16_t (&dst)[N], std::u16string_view src) {
  const std::size_t n = std::min(src.size(), N - 1);
  std::copy_n(src.data(), n, dst);
  dst[n] = u'\0';
}

// Stops at the first zero, or at the capacity when there is none.
std::u16string_view View(const char16_t* s, std::size_t capacity) {
  return {s, static_cast<std::size_t>(std::find(s, s + capacity, u'\0') - s)};
}

std::u16string Utf16Of(FcPattern* p, const char* object) {
  return Utf8ToUtf16(FcString(p, object));
}

// Every character cut to its low byte, spaces left out.
std::string LowBytesWithoutSpaces(std::u16string_view s) {
  std::string out;
  for (char16_t c : s)
    if (c != u' ') out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

}  // namespace

std::vector<TFontFace> ListInstalledFaces() {
  std::vector<TFontFace> out;
  // Once per family and style, whatever the number of files or languages.
  std::set<std::pair<std::u16string, std::u16string>> seen;
  ForEachInstalledFont([&](FcPattern* p) {
    TFontFace f;
    f.Family = Utf16Of(p, FC_FAMILY);
    f.Style = Utf16Of(p, FC_STYLE);
    f.FullName = Utf16Of(p, FC_FULLNAME);
    if (f.FullName.empty()) f.FullName = f.Style.empty() ? f.Family : f.Family + u" " + f.Style;
    f.Outline = IsOutlineFormat(p);
    // A property the font lacks leaves these defaults in place.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    // Fontconfig has its own weight scale: its regular 80 becomes 400 and its bold 200 becomes
    // 700.
    f.Weight = FcWeightToOpenType(weight);
    f.Italic = slant != FC_SLANT_ROMAN;
    // emplace copies the two strings, so f is still whole for the move below; a repeated pair is
    // dropped and the first one stays.
    if (f.Family.empty() || !seen.emplace(f.Family, f.Style).second) return;
    out.push_back(std::move(f));
  });
  return out;
}

void TTTFontList::Build() {
  TTTFontFileMap files;
  files.Build();
  Build(ListInstalledFaces(), files);
}

void TTTFontList::Build(const std::vector<TFontFace>& faces, const TTTFontFileMap& files) {
  Clear();
  for (const TFontFace& f : faces) {
    if (!f.Outline) continue;
    // Zeroing leaves Script empty, and the file fields too until a file is found.
    TTFontRecord r{};
    CopyCut(r.FullName, f.FullName);
    CopyCut(r.Style, f.Style);
    CopyCut(r.FaceName, f.Family);
    r.Weight = f.Weight;
    r.Italic = f.Italic ? 1 : 0;
    r.FontType = TRUETYPE_FONTTYPE;
    // Reported in input order, before sorting and with the file fields still empty.
    if (progress_) progress_(0, r, user_);
    records_.push_back(r);
  }
  // The views point into the records, and their sizes must match the array lengths in
  // TTFontRecord.
  auto key = [](const TTFontRecord& r) {
    return std::make_tuple(View(r.FullName, 64), View(r.Style, 32), View(r.Script, 32));
  };
  std::stable_sort(records_.begin(), records_.end(),
                   [&](const TTFontRecord& a, const TTFontRecord& b) { return key(a) < key(b); });
  for (TTFontRecord& r : records_) {
    const std::u16string_view face = View(r.FaceName, 32);
    // With "Noto Sans" as the family, the third try is "NotoSans".
    const std::string tries[] = {
        Utf16ToUtf8(View(r.FullName, 64)), Utf16ToUtf8(face), LowBytesWithoutSpaces(face),
        Utf16ToUtf8(std::u16string(face) + u" " + std::u16string(View(r.Style, 32)))};
    for (const std::string& name : tries) {
      std::size_t index = 0;
      TTFontFileRecord file{};
      if (name.empty() || !files.FindByName(name.c_str(), &index) || !files.GetItem(index, &file))
        continue;
      CopyCut(r.FileName, View(file.Value, 256));
      CopyCut(r.Path, View(file.Path, 256));
      break;
    }
  }
}

}  // namespace TT4Dev
