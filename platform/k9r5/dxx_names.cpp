#include "platform/k9r5/dxx_names.h"

#include <cstdio>

#include "platform/pixara/gfx_color.h"
#include "velumolib/project/vector_types.h"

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
      out += '?';
    } else {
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
  for (int n = 2; !taken_.insert(upper(name8)).second; ++n) {
    name8 = base;
    name8 += '_';
    name8 += std::to_string(n);
  }
  return name8;
}

int TColorIndexCache::Index(std::uint32_t color) {
  if (color == VelumoLib::kVectorColorByLayer) return 256;
  if (color == VelumoLib::kVectorColorByBlock) return 0;
  const std::uint32_t rgb = color & 0xFFFFFF;
  auto [it, added] = known_.try_emplace(rgb, 0);
  if (added) it->second = Pixara::NearestACADColorIndex(rgb);
  return it->second;
}

const TDxfLineType kDxfLineTypes[5] = {
    {"CONTINUOUS", "Solid line", 0, {}},
    {"DASHED", "Dashed __ __ __", 2, {0.5, -0.25}},
    {"DOTTED", "Dotted . . . .", 2, {0.0, -0.25}},
    {"DASH-DOT", "Dash dot __ . __ .", 4, {0.5, -0.25, 0.0, -0.25}},
    {"DASH-DOT-DOT", "Dash dot dot __ . . __", 6, {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
};

std::string DxfLineTypeName(std::u16string_view style, bool forLayer) {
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

int DxfLineWeight(std::int32_t width) {
  if (width == VelumoLib::kVectorWidthByLayer) return -1;
  if (width == VelumoLib::kVectorWidthByBlock) return -2;
  if (width <= 0) return -3;
  // The standard weights; a point is 35.28 hundredths of a millimetre.
  static constexpr int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  const double want = width * 35.28;
  int best = kWeights[0];
  for (int w : kWeights)
    if (std::abs(w - want) < std::abs(best - want)) best = w;
  return best;
}

}  // namespace K9R5
