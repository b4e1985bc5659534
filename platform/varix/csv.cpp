#include "platform/varix/csv.h"

#include <new>

#include "platform/tabrex/tabrex.h"

namespace Varix {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

std::optional<std::vector<std::u16string>> SplitCSVFields(char16_t separator,
                                                          std::u16string_view row) {
  if (separator == u'"') return std::nullopt;
  std::vector<std::u16string> fields;
  size_t i = 0;
  for (;;) {
    std::u16string field;
    size_t start = i;
    while (i < row.size() && IsBlank(row[i]) && row[i] != separator) ++i;
    if (i < row.size() && row[i] == u'"') {
      for (++i;; ++i) {
        if (i >= row.size()) return std::nullopt;
        if (row[i] != u'"') {
          field.push_back(row[i]);
        } else if (i + 1 < row.size() && row[i + 1] == u'"') {
          field.push_back(u'"');
          ++i;
        } else {
          ++i;
          break;
        }
      }
      size_t tail = i;
      while (i < row.size() && row[i] != separator) ++i;
      std::u16string_view rest = row.substr(tail, i - tail);
      while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
      field.append(rest);
    } else {
      while (i < row.size() && row[i] != separator) ++i;
      field.assign(row.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    if (i >= row.size()) return fields;
    ++i;  // the separator
  }
}

Tabrex::IStrList* SplitCSVRow(char16_t separator, const char16_t* row) {
  if (!row) return nullptr;
  try {
    auto fields = SplitCSVFields(separator, row);
    if (!fields) return nullptr;
    Tabrex::IStrList* list = Tabrex::NewStrList();
    if (!list) return nullptr;
    for (const auto& f : *fields) {
      if (list->Append(f) != 0) {
        list->Release();
        return nullptr;
      }
    }
    return list;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace Varix
