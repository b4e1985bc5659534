/*
 * Formats printf-like templates against typed arguments without passing the template itself to
 * printf. ParseFormat locates the conversions, and FormatChecked compares their number and kinds
 * with the arguments before anything is formatted. It then walks the text again, building texts
 * and characters by hand and numbers through snprintf with a rebuilt directive, so the varargs
 * type agrees with the value. A template that does not match is put out raw with the arguments
 * listed after it. The UTF-8 and UTF-16 converters stand apart from this: decoding refuses
 * malformed input, while encoding replaces it.
 */
#include "platform/avvix/format_checked.h"

#include <locale.h>
#include <clocale>
#include <cstdio>

namespace Avvix {
namespace {

// Larger widths or precisions are refused: no text of ours needs them and a
// hostile one would ask for a huge output.
constexpr unsigned kMaxField = 1024;

// Since '0' counts as a flag, "%08d" parses as flag "0" and width 8.
bool IsFlag(char16_t c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool IsDigit(char16_t c) {
  return c >= '0' && c <= '9';
}

// The types accepted here are the whole supported set: ParseOne refuses a conversion whose type
// gives nullopt, which shuts out %n and %p.
std::optional<ArgKind> KindOfType(char16_t c) {
  switch (c) {
    case 'd':
    case 'i':
    case 'c':
      return ArgKind::Int;
    case 'u':
    case 'x':
    case 'X':
      return ArgKind::UInt;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return ArgKind::Real;
    case 's':
      return ArgKind::Text;
    default:
      return std::nullopt;
  }
}

// ParseOne appends to flags, so each conversion needs a fresh Directive.
struct Directive {
  std::string flags;
  unsigned width = 0;
  bool hasWidth = false;
  unsigned precision = 0;
  bool hasPrecision = false;
  char16_t type = 0;
};

// Parses one conversion at text[pos] == '%'; answers its end or npos.
std::size_t ParseOne(std::u16string_view text, std::size_t pos, Directive& directive) {
  std::size_t i = pos + 1;
  auto digits = [&](unsigned& value) {
    value = 0;
    bool any = false;
    while (i < text.size() && IsDigit(text[i])) {
      value = value * 10 + unsigned(text[i] - '0');
      // Checking after every digit keeps the value from overflowing. The oversized value stays in
      // place, and the callers' comparison with kMaxField is what refuses the directive.
      if (value > kMaxField) return false;
      ++i;
      any = true;
    }
    return any;
  };
  while (i < text.size() && IsFlag(text[i])) directive.flags += char(text[i++]);
  // A '*' would take its width from an extra argument, and '$' would pick arguments by position;
  // both break the pairing of one conversion with one argument in order.
  if (i < text.size() && text[i] == '*') return std::u16string_view::npos;
  directive.hasWidth = digits(directive.width);
  if (directive.width > kMaxField) return std::u16string_view::npos;
  if (i < text.size() && text[i] == '$') return std::u16string_view::npos;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && text[i] == '*') return std::u16string_view::npos;
    // The digits may be missing: "%.f" means precision 0, as in C.
    digits(directive.precision);
    if (directive.precision > kMaxField) return std::u16string_view::npos;
    directive.hasPrecision = true;
  }
  // Length modifiers are skipped and not stored; AppendConversion adds the one that fits the
  // 64-bit argument, so "%hd" and "%ld" format alike.
  while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'L' || text[i] == 'z' ||
                             text[i] == 'j' || text[i] == 't'))
    ++i;
  if (i >= text.size() || !KindOfType(text[i])) return std::u16string_view::npos;
  directive.type = text[i];
  return i + 1;
}

void AppendAscii(std::u16string& out, const char* s) {
  while (*s) out += char16_t(static_cast<unsigned char>(*s++));
}

// snprintf in the C locale whatever the process locale says.
std::string FormatNumber(const std::string& fmt, const FormatArg& arg) {
  // Built once and kept for the life of the process. uselocale switches the calling thread only,
  // and the old locale must be put back before returning.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  locale_t old = uselocale(cLocale);
  // Room for the widest result: "%.1024f" of the largest double takes 309 digits, a point and 1024
  // decimals, under the 2112 bytes here.
  char buf[2 * kMaxField + 64];
  if (auto* v = std::get_if<std::int64_t>(&arg))
    std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<long long>(*v));
  else if (auto* u = std::get_if<std::uint64_t>(&arg))
    std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<unsigned long long>(*u));
  else
    std::snprintf(buf, sizeof buf, fmt.c_str(), std::get<double>(arg));
  uselocale(old);
  return buf;
}

// Expects the argument's kind to match the directive already, as FormatChecked verifies; std::get
// would throw otherwise.
void AppendConversion(std::u16string& out, const Directive& directive, const FormatArg& arg) {
  if (directive.type == 's' || directive.type == 'c') {
    std::u16string value;
    if (directive.type == 'c')
      value.assign(1, char16_t(std::get<std::int64_t>(arg)));
    else
      value = std::get<std::u16string>(arg);
    // Precision cuts before width pads: "%-6.3s" with "abcdef" gives "abc" and three spaces. Both
    // count UTF-16 units.
    if (directive.type == 's' && directive.hasPrecision && value.size() > directive.precision)
      value.resize(directive.precision);
    std::size_t pad = directive.width > value.size() ? directive.width - value.size() : 0;
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out += value;
    if (left) out.append(pad, u' ');
    return;
  }
  std::string fmt = "%" + directive.flags;
  if (directive.hasWidth) fmt += std::to_string(directive.width);
  if (directive.hasPrecision) {
    fmt += '.';
    fmt += std::to_string(directive.precision);
  }
  // Integers arrive as long long or unsigned long long, so "%-5d" is rebuilt as "%-5lld"; the real
  // types take a plain double.
  if (directive.type != 'f' && directive.type != 'F' && directive.type != 'e' &&
      directive.type != 'E' && directive.type != 'g' && directive.type != 'G')
    fmt += "ll";
  fmt += char(directive.type);
  AppendAscii(out, FormatNumber(fmt, arg).c_str());
}

// The cases follow the order of the alternatives in FormatArg and must change with it.
ArgKind KindOfArg(const FormatArg& arg) {
  switch (arg.index()) {
    case 0:
      return ArgKind::Int;
    case 1:
      return ArgKind::UInt;
    case 2:
      return ArgKind::Real;
    default:
      return ArgKind::Text;
  }
}

void AppendDefault(std::u16string& out, const FormatArg& arg) {
  if (auto* s = std::get_if<std::u16string>(&arg)) {
    out += *s;
    return;
  }
  const char* fmt = arg.index() == 0 ? "%lld" : arg.index() == 1 ? "%llu" : "%g";
  AppendAscii(out, FormatNumber(fmt, arg).c_str());
}

}  // namespace

// Stops at the first conversion it cannot read and records its offset; those found earlier stay in
// the result. A lone '%' at the end counts as unreadable.
ParsedFormat ParseFormat(std::u16string_view text) {
  ParsedFormat result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    Directive directive;
    std::size_t end = ParseOne(text, i, directive);
    if (end == std::u16string_view::npos) {
      result.badOffset = i;
      return result;
    }
    result.conversions.push_back({*KindOfType(directive.type), i, end - i});
    // The loop's own increment then lands on the first character after the conversion.
    i = end - 1;
  }
  return result;
}

// Only kinds count, not flags or widths: "%5d" and "%i" give the same signature. No conversions
// give an empty string.
std::string KindSignature(const std::vector<Conversion>& conversions) {
  std::string sig;
  for (const Conversion& c : conversions) {
    if (!sig.empty()) sig += ',';
    sig += char(c.kind);
  }
  return sig;
}

// The text must not view the output string, which is cleared before the text is read. The return
// value tells whether the template matched, not whether the result was cut.
bool FormatChecked(std::u16string_view text, std::span<const FormatArg> args, std::u16string& out,
                   std::size_t capacity) {
  out.clear();
  ParsedFormat parsed = ParseFormat(text);
  bool ok = !parsed.badOffset && parsed.conversions.size() == args.size();
  for (std::size_t k = 0; ok && k < args.size(); ++k)
    ok = parsed.conversions[k].kind == KindOfArg(args[k]);
  if (ok) {
    std::size_t from = 0;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const Conversion& c = parsed.conversions[k];
      for (std::size_t i = from; i < c.start; ++i) {
        out += text[i];
        // No look ahead is needed: ParseFormat accepted the text, so a '%' outside a conversion is
        // the first of a pair.
        if (text[i] == '%') ++i;  // "%%" gives one '%'
      }
      Directive directive;
      // The result can be ignored, as the same position already parsed once.
      ParseOne(text, c.start, directive);
      AppendConversion(out, directive, args[k]);
      from = c.start + c.length;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
  } else {
    out.assign(text);
    for (const FormatArg& a : args) {
      out += u' ';
      AppendDefault(out, a);
    }
  }
  // Capacity includes a terminator, so 64 keeps at most 63 units; 0 means no limit.
  if (capacity > 0 && out.size() > capacity - 1) out.resize(capacity - 1);
  return ok;
}

std::u16string FormatChecked(std::u16string_view text, std::span<const FormatArg> args,
                             std::size_t capacity) {
  std::u16string out;
  FormatChecked(text, args, out, capacity);
  return out;
}

// On failure the output keeps what was decoded before the bad sequence, so callers must look at
// the result first.
bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else
      return false;
    if (i + n > in.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by sequence length, kMin refuses overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes require.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += n;
  }
  return true;
}

// Never fails: a surrogate without its partner becomes U+FFFD, so such text does not come back
// unchanged.
std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace Avvix
