#pragma once
// UTF-16 helpers: fixed-width fields, comparison without regard to case,
// numbered codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Lintra {

// The text of a fixed field of width units: the units before the first 0,
// or the first width - 1 units when the field holds no 0.
std::u16string_view FieldText(const char16_t* field, size_t width);

// Copies text into a fixed field: at most width - 1 units (never half a
// surrogate pair), then zeros to the end of the field. A null text copies
// as empty; width 0 writes nothing.
void CopyToField(char16_t* field, size_t width, std::u16string_view text);
void CopyToField(char16_t* field, size_t width, const char16_t* text);

// 8-bit (Windows-1252) fixed fields of files, with the same rules as above
// counted in bytes.
std::u16string ReadAnsiField(const char* field, size_t width);
void WriteAnsiField(char* field, size_t width, std::u16string_view text);

// 8-bit fields that hold any character: UTF-8, read back as Windows-1252
// when the bytes are not well-formed UTF-8 (as fields written before hold
// them). ASCII text is the same bytes either way.
std::u16string ReadUtf8Field(const char* field, size_t width);
// Writes the text as UTF-8. A text whose UTF-8 does not fit in width - 1
// bytes goes as Windows-1252 when that holds it whole, fits, and reads back
// as the same text; otherwise the field gets the longest whole characters
// that fit and the answer is false. Unpaired surrogates become U+FFFD.
bool WriteUtf8Field(char* field, size_t width, std::u16string_view text);

// Orders two texts by their full case folding (ICU, default folding):
// negative, 0 or positive. A null text compares as empty.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(const char16_t* a, const char16_t* b);
// The folded text: two texts compare equal above exactly when their
// foldings are equal, so the folding serves as a look-up key.
std::u16string FoldCase(std::u16string_view text);
// A hash of the folded text, so equal for texts that compare equal above.
// ASCII text is hashed without allocating.
uint32_t FoldedHash(std::u16string_view text);
// Whether the two texts compare equal above; ASCII texts without
// allocating.
bool SameFolding(std::u16string_view a, std::u16string_view b);
// Calls f(unit) for each unit of the folded text, in order; ASCII text
// without allocating.
template <class F>
void ForEachFoldedUnit(std::u16string_view text, F f);

namespace detail {
inline bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}
inline char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
}  // namespace detail

template <class F>
void ForEachFoldedUnit(std::u16string_view text, F f) {
  if (detail::IsAscii(text)) {
    for (char16_t c : text) f(detail::FoldAscii(c));
    return;
  }
  for (char16_t c : FoldCase(text)) f(c);
}

// A code made of a prefix and a decimal number, as "%s%ld" makes it.
std::u16string FormatCode(std::u16string_view prefix, long number);
// The same into a fixed field of width units with its terminator. When the
// code does not fit, the field is left empty and the answer is false.
bool FormatCode(char16_t* field, size_t width, std::u16string_view prefix, long number);

}  // namespace Lintra
