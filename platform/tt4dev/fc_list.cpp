/*
 * Lists the fonts fontconfig knows and hands each pattern to a callback, with helpers that read a
 * pattern's properties.
 */
#include "platform/tt4dev/fc_list.h"

#include <memory>

namespace TT4Dev {

void ForEachInstalledFont(const std::function<void(FcPattern*)>& each) {
  if (!FcInit()) return;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  &FcPatternDestroy);
  // The listed patterns carry just these properties, so one that a callback wants to read must be
  // named here; the null ends the list.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_FONTFORMAT, FC_WEIGHT,
                       FC_SLANT, nullptr),
      &FcObjectSetDestroy);
  if (!pattern || !objects) return;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
  if (!set) return;
  // The set owns the patterns and frees them on return, so a callback must copy what it keeps.
  for (int i = 0; i < set->nfont; ++i) each(set->fonts[i]);
}

std::string FcString(FcPattern* font, const char* object) {
  FcChar8* s = nullptr;
  return FcPatternGetString(font, object, 0, &s) == FcResultMatch && s
             ? std::string(reinterpret_cast<const char*>(s))
             : std::string();
}

bool IsOutlineFormat(FcPattern* font) {
  const std::string format = FcString(font, FC_FONTFORMAT);
  return format == "TrueType" || format == "CFF";
}

}  // namespace TT4Dev
