/*
 * Sorts one typed line by how it begins and then reads it strictly. ParseTypedInput trims the line
 * and takes it as words unless it starts like a number or its first word holds a comma; the rest
 * is split at commas and read field by field through ParseNumber. One field makes a number, two or
 * three make a point, and a field that does not read turns the whole line into an error instead of
 * words. No state is kept between calls.
 */
#include "platform/ordix/input_grammar.h"

#include <charconv>
#include <cmath>

#include "platform/ordix/cmd_io_target.h"

namespace Ordix {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A line is taken as coordinates or a number when it starts like one.
bool StartsNumeric(std::u16string_view text) {
  if (text.empty()) return false;
  const char16_t c = text.front();
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'!' || c == u',';
}

}  // namespace

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Writes value only on success, so after a false answer the caller still has what it held before.
bool ParseNumber(std::u16string_view field, double& value) {
  field = TrimBlanks(field);
  if (field.empty() || field.size() > 64) return false;
  std::string narrow;
  for (char16_t c : field) {
    // Refusing everything above ASCII makes the narrowing below lossless.
    if (c > 0x7F) return false;
    narrow += char(c);
  }
  // from_chars takes no leading '+'.
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  if (*first == '+') {
    ++first;
    // With the plus dropped, from_chars would still accept a minus, and "+-5" would read as -5.
    if (first == last || *first == '-' || *first == '+') return false;
  }
  double parsed = 0;
  const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  // The end test refuses trailing text such as "12abc"; the finite test is needed because
  // from_chars also reads "inf" and "nan".
  if (ec != std::errc() || end != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::vector<std::u16string> SplitList(std::u16string_view list) {
  std::vector<std::u16string> items;
  while (!list.empty()) {
    const std::size_t comma = list.find(u',');
    // Without a comma the length is npos, which takes the rest of the list as the last item.
    const std::u16string_view item = TrimBlanks(list.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::u16string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return items;
}

TTypedInput ParseTypedInput(std::u16string_view line) {
  TTypedInput in;
  const std::u16string_view text = TrimBlanks(line);
  in.text = std::u16string(text);
  if (text.empty()) return in;
  // A word holding a comma is a point that did not read, never a name.
  const bool comma =
      text.substr(0, text.find_first_of(u" \t")).find(u',') != std::u16string_view::npos;
  // "5mm" starts like a number, so it ends as kErrBadNumber and is not offered as a word.
  if (!StartsNumeric(text) && !comma) {
    in.kind = TTypedInput::Kind::kWords;
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    in.firstWord = std::u16string(text.substr(0, end));
    return in;
  }
  std::u16string_view body = text;
  if (body.front() == u'!') {
    in.imageCoordinates = true;
    body.remove_prefix(1);
  }
  std::vector<std::u16string_view> fields;
  for (;;) {
    const std::size_t comma = body.find(u',');
    fields.push_back(body.substr(0, comma));
    if (comma == std::u16string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  const int count = int(fields.size());
  auto fail = [&](std::uint32_t code, std::int32_t argument) {
    in.kind = TTypedInput::Kind::kError;
    in.error = code;
    in.errorArgument = argument;
    return in;
  };
  // "1,2,3,4" fails with argument 4, and "!5" with argument 1, since the mark needs at least two
  // coordinates.
  if (count > 3 || (count == 1 && in.imageCoordinates)) return fail(kErrPointCoordinates, count);
  double values[3] = {0, 0, 0};
  // The argument is the field's place counted from 1: "10,,5" fails with 2 for its empty middle
  // field.
  for (int i = 0; i < count; ++i)
    if (!ParseNumber(fields[std::size_t(i)], values[i])) return fail(kErrBadNumber, i + 1);
  if (count == 1) {
    in.kind = TTypedInput::Kind::kNumber;
    in.number = values[0];
    return in;
  }
  in.kind = TTypedInput::Kind::kPoint;
  in.point = {values[0], values[1], values[2]};
  in.coordinates = count;
  return in;
}

}  // namespace Ordix
