/*
 * Converts between Windows-1252 and UTF-16, upper-cases 8-bit text and works out the encoding of a
 * file's bytes. The two converting functions share one ICU converter per thread, and the
 * upper-case table is built through both of them. DecodeText tries byte-order marks first, then
 * strict UTF-8, and falls back to AnsiToWide, which accepts any byte. Text too long for ICU's
 * counts comes out empty.
 */
#include "platform/lintra/charset.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <new>

namespace Lintra {
namespace {

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// One converter per thread: a converter keeps state between calls.
UConverter* Cp1252() {
  thread_local std::unique_ptr<UConverter, ConverterClose> converter = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> c(ucnv_open("windows-1252", &error));
    if (U_FAILURE(error) || !c) throw std::bad_alloc();
    ucnv_setSubstChars(c.get(), "?", 1, &error);
    return c;
  }();
  ucnv_reset(converter.get());
  return converter.get();
}

// ICU counts in int32_t; longer texts are refused as empty.
bool TooLong(size_t size) {
  // The bound leaves room for one more: the conversions pass size + 1 as capacity, and 0x7FFFFFFE
  // + 1 is the largest int32_t.
  return size >= 0x7FFFFFFF;
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  if (text.empty() || TooLong(text.size())) return {};
  std::u16string out(text.size(), u'\0');  // one unit per byte
  UErrorCode error = U_ZERO_ERROR;
  // The extra unit of capacity is the string's own terminator, which ICU overwrites with another
  // zero.
  int32_t n = ucnv_toUChars(Cp1252(), out.data(), static_cast<int32_t>(out.size() + 1), text.data(),
                            static_cast<int32_t>(text.size()), &error);
  out.resize(U_FAILURE(error) ? 0 : static_cast<size_t>(n));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty() || TooLong(text.size())) return {};
  std::string out(text.size(), '\0');  // at most one byte per unit
  UErrorCode error = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(Cp1252(), out.data(), static_cast<int32_t>(out.size() + 1),
                              text.data(), static_cast<int32_t>(text.size()), &error);
  // n can be below the unit count, as a surrogate pair shrinks to a single '?'.
  out.resize(U_FAILURE(error) ? 0 : static_cast<size_t>(n));
  return out;
}

void UpperCaseAnsi(std::string& text) {
  // Built once, on first use. Byte 0xFF widens to U+00FF, whose capital U+0178 converts back to
  // 0x9F, so the table maps 0xFF to 0x9F.
  static const std::array<char, 256> upper = [] {
    std::array<char, 256> table{};
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    std::u16string wide = AnsiToWide(all);
    for (int b = 0; b < 256; ++b) {
      table[b] = static_cast<char>(b);
      UChar32 up = u_toupper(wide[b]);
      if (up == wide[b] || up > 0xFFFF) continue;
      std::string back = WideToAnsi(std::u16string(1, static_cast<char16_t>(up)));
      // A '?' here means the capital has no byte, so the identity entry set above stays.
      if (back.size() == 1 && back[0] != '?') table[b] = back[0];
    }
    return table;
  }();
  // Without the cast, bytes from 0x80 up would index below the table where char is signed.
  for (char& c : text) c = upper[static_cast<unsigned char>(c)];
}

std::u16string DecodeText(std::string_view bytes) {
  if (TooLong(bytes.size())) return {};
  auto fromUtf8 = [](std::string_view s, bool strict, std::u16string& out) {
    out.resize(s.size());  // UTF-8 never needs more units than bytes
    int32_t n = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size() + 1), &n, s.data(),
                         static_cast<int32_t>(s.size()), strict ? U_SENTINEL : 0xFFFD, nullptr,
                         &error);
    if (U_FAILURE(error)) return false;
    out.resize(static_cast<size_t>(n));
    return true;
  };
  std::u16string out;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    fromUtf8(bytes.substr(3), false, out);
    return out;
  }
  bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
  if (le || be) {
    bytes.remove_prefix(2);
    out.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[i + (be ? 1 : 0)]);
      // Little-endian 41 00 and big-endian 00 41 both give lo 0x41 and hi 0x00, hence U+0041.
      auto hi = static_cast<unsigned char>(bytes[i + (be ? 0 : 1)]);
      out.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    // An odd last byte is half a unit, which the loop above leaves out.
    if (bytes.size() % 2) out.push_back(u'\xFFFD');
    // Unpaired surrogates become U+FFFD as in the UTF-8 case.
    for (size_t i = 0; i < out.size(); ++i) {
      if (U16_IS_LEAD(out[i]) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1]))
        ++i;
      else if (U16_IS_SURROGATE(out[i]))
        out[i] = u'\xFFFD';
    }
    return out;
  }
  // Strict decoding fails on the first ill-formed sequence. A lone E9 therefore ends up as
  // Windows-1252 U+00E9, while C3 A9 is taken as UTF-8 for the same letter.
  if (fromUtf8(bytes, true, out)) return out;
  return AnsiToWide(bytes);
}

}  // namespace Lintra
