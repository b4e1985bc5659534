#pragma once
// The code an imported control point gets in an image: its name, cut to
// the code field, or a new code from the image's own generator when it has
// no name (prefix `unnamedPrefix`) or the name is taken (prefix: the name
// and "/"). Codes compare without regard to case.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "velumolib/project/image_records.h"

namespace velumo {

// The code field holds 63 characters: longer texts are cut.
inline void CopyPointCode(char16_t (&code)[VelumoLib::kItemCodeChars], std::u16string_view text) {
  const std::size_t n = std::min(text.size(), VelumoLib::kItemCodeChars - 1);
  std::fill(std::begin(code), std::end(code), u'\0');
  std::copy_n(text.data(), n, code);
}

template <class Image>
void ImportedPointCode(Image* image, const std::u16string& name,
                       const std::u16string& unnamedPrefix,
                       char16_t (&code)[VelumoLib::kItemCodeChars]) {
  std::u16string prefix;
  if (name.empty()) {
    prefix = unnamedPrefix;
  } else {
    CopyPointCode(code, name);
    std::uint32_t index = 0;
    if (image->IndexOfGCPointByCode(code, &index) != 0) return;
    // Room for the slash and the generator's number.
    prefix = name.substr(0, VelumoLib::kItemCodeChars - 12) + u"/";
  }
  char16_t prefixCode[VelumoLib::kItemCodeChars] = {};
  CopyPointCode(prefixCode, prefix);
  if (image->NewGCPointCode(prefixCode, code) != 0) CopyPointCode(code, prefix);
}

}  // namespace velumo
