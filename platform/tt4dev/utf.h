#pragma once
// UTF-8 and UTF-16 conversions of font names.
#include <string>
#include <string_view>

namespace TT4Dev {

// Malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace TT4Dev
