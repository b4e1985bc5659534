// Arbitrary bytes as a point file for the CSV reader: the first byte picks
// the separator and the header count, the rest is the file. Whatever the
// input, every row stays within the limits and the answer is one of the
// reader's.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/colvex/csv_manager.h"

namespace {

int Row(unsigned line, unsigned count, const Colvex::CSVFIELDDATA* fields, void* user) {
  auto* last = static_cast<unsigned*>(user);
  if (line <= *last || count != 4) __builtin_trap();  // rows come in line order
  *last = line;
  for (unsigned i = 0; i < count; ++i) {
    const auto& f = fields[i];
    if (f.Text.size() > Colvex::kMaxFieldChars || !std::isfinite(f.Number)) __builtin_trap();
    if ((f.Flags & Colvex::kFieldNotNumber) && f.Number != 0.0) __builtin_trap();
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char16_t separators[] = {u',', u';', u'|', u'\t', u' ', u'"'};
  Colvex::CColvexMgr m;
  m.SetSeparator(separators[data[0] % 6], true);
  m.SetHeaderLinesCount(data[0] / 6 % 3);
  m.AddFieldDef({Colvex::kValueText, 1});
  m.AddFieldDef({Colvex::kValueNumber, 2});
  m.AddFieldDef({Colvex::kValueNumber, 3});
  m.AddFieldDef({Colvex::kValueIgnore, 0});
  unsigned last = 0;
  m.SetRowRdCallback(&Row, &last);
  const unsigned answer =
      m.LoadCSVBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (answer != Colvex::kCsvOk && answer != Colvex::kCsvBadLine) __builtin_trap();
  if (answer == Colvex::kCsvBadLine && m.ErrorLine() == 0) __builtin_trap();
  return 0;
}
