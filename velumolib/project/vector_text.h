#pragma once
// Text helpers of the vector model over the fixed-width rules of its fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lintra/wide_text.h"

namespace VelumoLib {

// The text as a fixed field of width units would keep it.
std::u16string CutToWidth(std::u16string_view text, size_t width);

// Copies a stored text to a caller: the text into buffer (width units,
// terminator included; cut to fit) and/or its full length into length.
void CopyTextOut(std::u16string_view text, char16_t* buffer, size_t width, uint32_t* length);

inline bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  return Lintra::CompareNoCase(a, b) == 0;
}

}  // namespace VelumoLib
