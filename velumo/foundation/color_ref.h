#pragma once
// Colours kept as 0x00BBGGRR (red in the lowest byte) and Qt's colours.
#include <QColor>
#include <cstdint>

namespace velumo {

inline QColor FromColorRef(std::uint32_t v) {
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

inline std::uint32_t ToColorRef(const QColor& c) {
  return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

}  // namespace velumo
