#pragma once
// printf-style filling of message texts that never trusts the text: the
// conversions are parsed, checked against the arguments given, and only
// then formatted (C locale). Message texts come from data files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Avvix {

// Kind of a conversion: 'i' signed, 'u' unsigned, 'f' real, 's' text.
enum class ArgKind : char { Int = 'i', UInt = 'u', Real = 'f', Text = 's' };

using FormatArg = std::variant<std::int64_t, std::uint64_t, double, std::u16string>;

struct Conversion {
  ArgKind kind;
  std::size_t start;   // offset of '%'
  std::size_t length;  // up to and with the type character
};

// The conversions of a text in order, or nullopt with the offset of the first
// one not allowed (%n, %p, '*', positional "%1$", an unknown or truncated
// conversion). "%%" is no conversion.
struct ParsedFormat {
  std::vector<Conversion> conversions;
  std::optional<std::size_t> badOffset;
};
ParsedFormat ParseFormat(std::u16string_view text);

// The kinds as a signature text: "" for none, else "i,s,i".
std::string KindSignature(const std::vector<Conversion>& conversions);

// Fills text with args. When the text's conversions differ in number or kind
// from args, answers false and the result is the bare text followed by the
// arguments in default form. The result is cut to capacity - 1 units
// (capacity 0: no limit).
bool FormatChecked(std::u16string_view text, std::span<const FormatArg> args, std::u16string& out,
                   std::size_t capacity = 0);
std::u16string FormatChecked(std::u16string_view text, std::span<const FormatArg> args,
                             std::size_t capacity = 0);

// UTF-8 <-> UTF-16 for our own files; invalid UTF-8 answers false.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view in);

}  // namespace Avvix
