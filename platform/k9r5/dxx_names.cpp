/*
 * Turns UTF-16 texts and names into the plain ASCII strings a DXF file takes. Take runs a name
 * through DxfText first and then cleans, trims and numbers the result, recording it in taken_, so
 * one TDxfNames object must serve all names that have to differ from each other. DxfLineTypeName
 * keeps no state and looks a style up in kDxfLineTypes.
 */
#include "platform/k9r5/dxx_names.h"

#include <cstdio>

namespace K9R5 {

std::string DxfText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Outside the basic plane: DXF has no escape for it.
      if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
      // A surrogate pair gives one mark, not two, because its second half was skipped above; Take
      // later turns the mark into '_'.
      out += '?';
    } else {
      // The code unit is at most FFFF, so the text is 7 characters and the terminator: U+00E9
      // gives \U+00E9.
      char code[10];
      std::snprintf(code, sizeof code, "\\U+%04X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

std::string TDxfNames::Take(std::u16string_view name) {
  const std::string text = DxfText(name);
  std::string base;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "\U+XXXX" stays: CAD programs read it in names too.
    if (c == '\\' && text.compare(i, 3, "\\U+") == 0) {
      base += c;
      continue;
    }
    switch (c) {
      case '<':
      case '>':
      case '/':
      case '\\':
      case '"':
      case ':':
      case ';':
      case '?':
      case '*':
      case '|':
      case '=':
      case ',':
      case '`':
        base += '_';
        break;
      default:
        base += c;
    }
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base.empty()) base.push_back('_');
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  std::string name8 = base;
  // The insert both tests and reserves the name. After "Wall", the name "WALL" is refused once and
  // comes back as "WALL_2".
  for (int n = 2; !taken_.insert(upper(name8)).second; ++n) {
    name8 = base;
    name8 += '_';
    name8 += std::to_string(n);
  }
  return name8;
}

const TDxfLineType kDxfLineTypes[5] = {
    {"CONTINUOUS", "Solid line", 0, {}},
    {"DASHED", "Dashed __ __ __", 2, {0.5, -0.25}},
    {"DOTTED", "Dotted . . . .", 2, {0.0, -0.25}},
    {"DASH-DOT", "Dash dot __ . __ .", 4, {0.5, -0.25, 0.0, -0.25}},
    {"DASH-DOT-DOT", "Dash dot dot __ . . __", 6, {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
};

std::string DxfLineTypeName(std::u16string_view style, bool forLayer) {
  // Only the style is folded to upper case, so the names compared against must be upper case
  // already.
  auto same = [style](const char* name) {
    std::size_t i = 0;
    for (; name[i]; ++i) {
      if (i >= style.size()) return false;
      char16_t c = style[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != static_cast<char16_t>(name[i])) return false;
    }
    return i == style.size();
  };
  if (!forLayer) {
    if (same("BYLAYER")) return "BYLAYER";
    if (same("BYBLOCK")) return "BYBLOCK";
  }
  for (const TDxfLineType& t : kDxfLineTypes)
    if (same(t.name)) return t.name;
  return "CONTINUOUS";
}

}  // namespace K9R5
