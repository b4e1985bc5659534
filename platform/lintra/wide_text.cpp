/*
 * Reads and writes fixed-width text fields, compares and hashes text without regard to case, and
 * builds numbered codes. Field readers stop at the first zero, and writers pad with zeros to the
 * full width, so no old content stays behind a shorter text. The case functions take a short path
 * for ASCII and leave the rest to ICU's default folding; both paths must agree, since FoldedHash
 * and SameFolding serve the same look-ups as CompareNoCase.
 */
#include "platform/lintra/wide_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/lintra/charset.h"

namespace Lintra {

std::u16string_view FieldText(const char16_t* field, size_t width) {
  if (!field || width == 0) return {};
  // The last unit is not examined, since it counts as the terminator's place: "abcd" in a field of
  // 4 reads as "abc".
  const char16_t* end = std::find(field, field + width - 1, u'\0');
  return {field, static_cast<size_t>(end - field)};
}

void CopyToField(char16_t* field, size_t width, std::u16string_view text) {
  if (!field || width == 0) return;
  size_t n = std::min(text.size(), width - 1);
  // Only a cut can split a pair. With width 4 and "ab" followed by a pair, n is 3 and ends on the
  // lead unit, so it drops to 2.
  if (n < text.size() && n > 0 && U16_IS_LEAD(text[n - 1])) --n;
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + width, u'\0');
}

void CopyToField(char16_t* field, size_t width, const char16_t* text) {
  CopyToField(field, width, text ? std::u16string_view(text) : std::u16string_view());
}

std::u16string ReadAnsiField(const char* field, size_t width) {
  if (!field || width == 0) return {};
  const char* end = std::find(field, field + width - 1, '\0');
  return AnsiToWide(std::string_view(field, static_cast<size_t>(end - field)));
}

void WriteAnsiField(char* field, size_t width, std::u16string_view text) {
  if (!field || width == 0) return;
  // One byte per character: converting width - 1 characters is enough.
  std::string bytes = WideToAnsi(text.substr(0, std::min(text.size(), width)));
  // Leaves at least one byte for the zeros that follow.
  size_t n = std::min(bytes.size(), width - 1);
  std::memcpy(field, bytes.data(), n);
  std::memset(field + n, 0, width - n);
}

namespace {

// Strict UTF-8 into out; false for ill-formed bytes.
bool FromUtf8(std::string_view bytes, std::u16string* out) {
  out->resize(bytes.size());  // never more units than bytes
  int32_t n = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out->data(), static_cast<int32_t>(out->size() + 1), &n, bytes.data(),
                       static_cast<int32_t>(bytes.size()), U_SENTINEL, nullptr, &error);
  // out keeps its enlarged size here, so callers must not use it after false.
  if (U_FAILURE(error)) return false;
  out->resize(static_cast<size_t>(n));
  return true;
}

}  // namespace

std::u16string ReadUtf8Field(const char* field, size_t width) {
  if (!field || width == 0) return {};
  const char* end = std::find(field, field + width - 1, '\0');
  const std::string_view bytes(field, static_cast<size_t>(end - field));
  std::u16string text;
  // A lone byte E9 is ill-formed UTF-8 and is read as Windows-1252 instead.
  if (FromUtf8(bytes, &text)) return text;
  return AnsiToWide(bytes);
}

bool WriteUtf8Field(char* field, size_t width, std::u16string_view text) {
  if (!field || width == 0) return text.empty();
  const size_t room = width - 1;
  std::string bytes;
  // Three bytes per unit is the most UTF-8 needs: a surrogate pair takes four for its two units.
  bytes.reserve(std::min(room + 4, text.size() * 3));
  // The byte count where each whole character ends, to cut between them.
  size_t fits = 0;
  // Runs on past the room, because the final size tells whether the whole text fitted; fits stays
  // at the last character end within it.
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    // U16_NEXT hands back an unpaired surrogate as it is, and the unsafe append below does not
    // check for one.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char unit[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(unit, n, c);  // c is a scalar value: at most four bytes
    bytes.append(unit, static_cast<size_t>(n));
    if (bytes.size() <= room) fits = bytes.size();
  }
  bool whole = bytes.size() <= room;
  if (!whole) {
    // Text the older 8-bit code page holds in full still fits as before.
    const std::string ansi = WideToAnsi(text);
    std::u16string back;
    // Each test guards the reading back: a zero would end the field early, bytes that form valid
    // UTF-8 would decode as other text, and a '?' put in for a character would differ from the
    // original. With width 4, "a" and two U+00E9 need 5 bytes of UTF-8 but go in as 61 E9 E9;
    // U+00C3 U+00A9 is refused, since C3 A9 reads as U+00E9.
    if (ansi.size() <= room && ansi.find('\0') == std::string::npos && !FromUtf8(ansi, &back) &&
        AnsiToWide(ansi) == text) {
      bytes = ansi;
      fits = ansi.size();
      whole = true;
    }
  }
  std::memcpy(field, bytes.data(), fits);
  std::memset(field + fits, 0, width - fits);
  return whole;
}

namespace {
// ICU refuses a null text even with length 0.
const char16_t* Chars(std::u16string_view s) {
  return s.empty() ? u"" : s.data();
}
}  // namespace

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  // While both sides are ASCII their letters fold alone, as ICU folds them:
  // most names (styles, layers, patterns) never leave ASCII.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i < n && a[i] < 0x80 && b[i] < 0x80; ++i) {
    const char16_t x = detail::FoldAscii(a[i]), y = detail::FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // One text is a prefix of the other once folded, so the shorter sorts first.
  if (i == n) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  UErrorCode error = U_ZERO_ERROR;
  return u_strCaseCompare(Chars(a), static_cast<int32_t>(a.size()), Chars(b),
                          static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &error);
}

int CompareNoCase(const char16_t* a, const char16_t* b) {
  return CompareNoCase(a ? std::u16string_view(a) : std::u16string_view(),
                       b ? std::u16string_view(b) : std::u16string_view());
}

std::u16string FoldCase(std::u16string_view text) {
  // ASCII folds by its own letters alone.
  if (detail::IsAscii(text)) {
    std::u16string out(text);
    for (char16_t& c : out) c = detail::FoldAscii(c);
    return out;
  }
  // Spare units for letters that grow when folded. If they are too few, ICU reports the needed
  // length in n and the second round fits: nine U+00DF start with 17 units and need 18.
  std::u16string out(text.size() + 8, u'\0');
  for (;;) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), Chars(text),
                              static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n));
      continue;
    }
    out.resize(U_FAILURE(error) ? 0 : static_cast<size_t>(n));
    return out;
  }
}

uint32_t FoldedHash(std::u16string_view text) {
  // FNV-1a over the units, then mixed so that every bit counts.
  uint32_t h = 2166136261u;
  // Hashing the folded units gives "WALL" and "wall" the same value.
  ForEachFoldedUnit(text, [&h](char16_t c) { h = (h ^ c) * 16777619u; });
  // Each shift-and-xor and each multiplication by an odd constant is reversible, so this mixing
  // adds no collisions of its own.
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

bool SameFolding(std::u16string_view a, std::u16string_view b) {
  // Both must be ASCII for the size test to hold, as "ss" and U+00DF are equal at different sizes.
  if (detail::IsAscii(a) && detail::IsAscii(b))
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
             return detail::FoldAscii(x) == detail::FoldAscii(y);
           });
  return FoldCase(a) == FoldCase(b);
}

std::u16string FormatCode(std::u16string_view prefix, long number) {
  std::u16string code(prefix);
  // to_string yields only digits and a possible minus sign, so each char widens directly.
  for (char c : std::to_string(number)) code.push_back(static_cast<char16_t>(c));
  return code;
}

bool FormatCode(char16_t* field, size_t width, std::u16string_view prefix, long number) {
  if (!field || width == 0) return false;
  std::u16string code = FormatCode(prefix, number);
  // Equal sizes fail too, for want of a terminator: "P12" needs width 4. Cutting it would leave
  // "P1", a different code. Units after the first are not cleared on this path.
  if (code.size() >= width) {
    field[0] = u'\0';
    return false;
  }
  CopyToField(field, width, code);
  return true;
}

}  // namespace Lintra
