#pragma once
// Splitting one CSV row into its fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tabrex/str_list.h"

namespace Varix {

// Fields are separated by separator. A field whose first character other
// than blanks (space, tab) is '"' is quoted: it runs to the next lone '"',
// a doubled '"' inside stands for one, the separator and line breaks inside
// are text, blanks around the quotes are dropped and other text after the
// closing quote is kept. Any other field is taken as it stands. An empty
// row is one empty field; a row ending in the separator ends with an empty
// field. An unterminated quote, or '"' as separator, gives no fields.
std::optional<std::vector<std::u16string>> SplitCSVFields(char16_t separator,
                                                          std::u16string_view row);

// The fields as a new string list (one reference, the caller's), or null
// for a null row, an unterminated quote or exhausted memory.
Tabrex::IStrList* SplitCSVRow(char16_t separator, const char16_t* row);

}  // namespace Varix
