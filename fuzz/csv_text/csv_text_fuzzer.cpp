// Arbitrary bytes as the text of a CSV file: decoded as the string list
// decodes files, split into lines, each line split into fields with the
// separator named by the first byte. Checks what must hold for any input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lintra/charset.h"
#include "platform/varix/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char16_t separators[] = {u',', u';', u'\t', u' ', u'"'};
  const char16_t separator = separators[data[0] % 5];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Any byte string survives Windows-1252 both ways.
  if (Lintra::WideToAnsi(Lintra::AnsiToWide(bytes)) != bytes) __builtin_trap();

  std::u16string text = Lintra::DecodeText(bytes);
  std::u16string_view rest = text;
  while (!rest.empty()) {
    size_t end = std::min(rest.find(u'\n'), rest.size());
    std::u16string_view row = rest.substr(0, end);
    auto fields = Varix::SplitCSVFields(separator, row);
    // Without quotes a row always splits, at every separator.
    if (separator != u'"' && row.find(u'"') == std::u16string_view::npos) {
      if (!fields) __builtin_trap();
      if (fields->size() != static_cast<size_t>(std::count(row.begin(), row.end(), separator)) + 1)
        __builtin_trap();
    }
    if (fields) {
      size_t total = 0;
      for (const auto& f : *fields) total += f.size();
      if (total > row.size()) __builtin_trap();  // fields only take from the row
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return 0;
}
