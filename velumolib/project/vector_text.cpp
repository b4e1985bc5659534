#include "velumolib/project/vector_text.h"

#include <algorithm>
#include <vector>

namespace VelumoLib {

std::u16string CutToWidth(std::u16string_view text, size_t width) {
  if (text.size() < width) return std::u16string(text);
  std::vector<char16_t> field(width);
  Lintra::CopyToField(field.data(), width, text);
  return std::u16string(Lintra::FieldText(field.data(), width));
}

void CopyTextOut(std::u16string_view text, char16_t* buffer, size_t width, uint32_t* length) {
  if (length) *length = static_cast<uint32_t>(text.size());
  // Callers of the two-call protocol pass a buffer of length + 1 units:
  // nothing is written past the terminator.
  if (buffer) Lintra::CopyToField(buffer, std::min(width, text.size() + 1), text);
}

}  // namespace VelumoLib
