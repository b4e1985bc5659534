#pragma once
// Small helpers for the fixed wide-character fields of the records.
#include <cstddef>
#include <string_view>

#include "platform/lintra/wide_text.h"

namespace Dravio {

template <size_t N>
std::u16string_view FixedText(const char16_t (&field)[N]) {
  return Lintra::FieldText(field, N);
}

// Cut at the field width, always terminated, the rest zeroed.
template <size_t N>
void CopyToFixed(char16_t (&field)[N], std::u16string_view text) {
  Lintra::CopyToField(field, N, text);
}

inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return Lintra::CompareNoCase(a, b) == 0;
}

}  // namespace Dravio
