/*
 * Builds a table of installed font files and finds entries by name. Fontconfig's patterns become
 * entries sorted by path, and Build turns the entries it is given into fixed-size records, opening
 * a font file just when its entry has no full name. Lookups scan the records in that order, so the
 * first match wins.
 */
#include "platform/tt4dev/font_file_map.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/tt4dev/fc_list.h"
#include "platform/tt4dev/sfnt_name.h"

namespace TT4Dev {
namespace {

// Copies at most N - 1 bytes and ends with a zero: a 70-byte name in a 64-byte field keeps its
// first 63.
template <std::size_t N>
void CopyCut(char (&dst)[N], const std::string& src) {
  const std::size_t n = std::min(src.size(), N - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

template <std::size_t N>
void CopyCut(char16_t (&dst)[N], const std::u16string& src) {
  const std::size_t n = std::min(src.size(), N - 1);
  std::copy_n(src.data(), n, dst);
  dst[n] = u'\0';
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    // std::tolower is undefined for most negative values, which a plain char above 0x7F can be.
    const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  // The loop stops at the end of the shorter string; equal here means both ended, so "Arial" does
  // not match "Arial Bold".
  return *a == *b;
}

}  // namespace

std::string CutDisplayName(const std::string& name) {
  // For "Arial (TrueType)" open is 6 and close 15, so the first 5 characters stay; a name that
  // starts with its last "(" becomes empty.
  const std::size_t open = name.rfind('('), close = name.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return name;
  // The separating space goes with the suffix.
  return name.substr(0, open > 0 ? open - 1 : 0);
}

std::filesystem::path MakeFontPath(const std::filesystem::path& folder,
                                   const std::filesystem::path& file) {
  return file.has_parent_path() ? file : folder / file;
}

std::vector<TFontFileEntry> ListInstalledFontFiles() {
  std::vector<TFontFileEntry> out;
  ForEachInstalledFont([&out](FcPattern* p) {
    const std::string file = FcString(p, FC_FILE);
    if (!IsOutlineFormat(p) || file.empty()) return;
    TFontFileEntry e;
    const std::string family = FcString(p, FC_FAMILY), style = FcString(p, FC_STYLE);
    e.DisplayName = style.empty() ? family : family + " " + style;
    e.FullName = FcString(p, FC_FULLNAME);
    e.File = file;
    out.push_back(std::move(e));
  });
  // Fontconfig's order depends on its cache: files in path order are stable.
  std::stable_sort(out.begin(), out.end(), [](const TFontFileEntry& a, const TFontFileEntry& b) {
    return a.File < b.File;
  });
  return out;
}

std::filesystem::path GetFontsFolder() {
  const std::vector<TFontFileEntry> files = ListInstalledFontFiles();
  return files.empty() ? std::filesystem::path() : files.front().File.parent_path();
}

void TTTFontFileMap::Build(const std::vector<TFontFileEntry>& files) {
  Clear();
  // A bare file name is joined to the first entry's folder.
  const std::filesystem::path folder =
      files.empty() ? std::filesystem::path() : files.front().File.parent_path();
  records_.reserve(files.size());
  for (const TFontFileEntry& f : files) {
    TTFontFileRecord r{};
    CopyCut(r.RegistryName, CutDisplayName(f.DisplayName));
    CopyCut(r.Value, f.File.u16string());
    CopyCut(r.Path, MakeFontPath(folder, f.File).u16string());
    // The callback runs before the full name is filled in, so it sees an empty FamilyName.
    if (progress_) progress_(r, user_);
    std::string full = f.FullName;
    // A failed read can still leave a name from an earlier record of the font, so it is dropped.
    if (full.empty() && !ReadTrueTypeFullName(MakeFontPath(folder, f.File), &full)) full.clear();
    CopyCut(r.FamilyName, full);
    records_.push_back(r);
  }
}

bool TTTFontFileMap::GetItem(std::size_t index, TTFontFileRecord* out) const {
  if (!out || index >= records_.size()) return false;
  *out = records_[index];
  return true;
}

bool TTTFontFileMap::FindByName(const char* name, std::size_t* index) const {
  if (!name) return false;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (SameIgnoringCase(records_[i].FamilyName, name) ||
        SameIgnoringCase(records_[i].RegistryName, name)) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace TT4Dev
