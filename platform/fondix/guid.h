/*
 * Turns the text form of an interface id into numeric fields and compares ids by them, all usable
 * in constant expressions. The constructor walks the text once: Hex and Dash share one position,
 * each moving it past what it accepted, so the calls must follow the order of the text.
 */
#pragma once
// 128-bit interface ids, written as "{8-4-4-4-12}" hex strings.
#include <cstdint>
#include <string_view>

namespace Fondix {

struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  uint8_t d4[8] = {};

  constexpr Guid() = default;
  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional). A
  // malformed text in a constant expression fails to compile.
  constexpr explicit Guid(std::string_view text) {
    // Braced text of 38 characters leaves 36: 32 digits and 4 dashes.
    if (!text.empty() && text.front() == '{') text = text.substr(1, text.size() - 2);
    if (text.size() != 36) throw "malformed guid";
    size_t pos = 0;
    d1 = static_cast<uint32_t>(Hex(text, pos, 8));
    Dash(text, pos);
    d2 = static_cast<uint16_t>(Hex(text, pos, 4));
    Dash(text, pos);
    d3 = static_cast<uint16_t>(Hex(text, pos, 4));
    Dash(text, pos);
    for (int i = 0; i < 8; ++i) {
      // The fourth group fills d4[0] and d4[1], so the last dash stands before d4[2].
      if (i == 2) Dash(text, pos);
      d4[i] = static_cast<uint8_t>(Hex(text, pos, 2));
    }
  }

  friend constexpr bool operator==(const Guid& a, const Guid& b) {
    if (a.d1 != b.d1 || a.d2 != b.d2 || a.d3 != b.d3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.d4[i] != b.d4[i]) return false;
    return true;
  }

 private:
  // Both letter cases are taken: "1F" gives 1 * 16 + 15 = 31.
  static constexpr uint64_t Hex(std::string_view t, size_t& pos, int digits) {
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
      char c = t[pos];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : throw "malformed guid";
      v = v * 16 + static_cast<uint64_t>(d);
    }
    return v;
  }
  static constexpr void Dash(std::string_view t, size_t& pos) {
    if (t[pos] != '-') throw "malformed guid";
    ++pos;
  }
};

}  // namespace Fondix
