#pragma once
// One walk over fontconfig's installed fonts, for the font list and the
// file map.
#include <fontconfig/fontconfig.h>

#include <functional>
#include <string>

namespace TT4Dev {

// Every installed font with the family, style, full name, file, format,
// weight and slant of each; nothing when fontconfig cannot start.
void ForEachInstalledFont(const std::function<void(FcPattern*)>& each);
// A string property; empty when the font has none.
std::string FcString(FcPattern* font, const char* object);
// Whether the font's outlines are TrueType or CFF (OpenType).
bool IsOutlineFormat(FcPattern* font);

}  // namespace TT4Dev
