/*
 * Parses typed numbers with std::from_chars and formats numbers for display, so parsing and
 * FixedText do not depend on the locale. The strict parsers share one template that reduces the
 * field to trimmed ASCII and then demands that all of it be consumed. The prefix parser collects
 * its own characters and lets the rest go. A failed parse gives an empty optional, not a zero.
 */
#include "velumo/foundation/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "velumo/foundation/messages.h"

namespace velumo {

namespace {

// The field without surrounding blanks, as ASCII; empty when it holds
// anything else, so the parse fails.
std::string AsciiField(QStringView text) {
  const QStringView field = text.trimmed();
  std::string out;
  out.reserve(field.size());
  for (QChar c : field) {
    if (c.unicode() > 0x7f) return {};
    out.push_back(static_cast<char>(c.unicode()));
  }
  return out;
}

template <class T>
std::optional<T> ParseWhole(QStringView text) {
  const std::string field = AsciiField(text);
  // from_chars takes no '+'; a typed one is accepted before a digit or '.'.
  const char* begin = field.data();
  const char* end = begin + field.size();
  // The plus stays in place before a second sign, so "+-5" fails in from_chars instead of being
  // read as -5.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
    ++begin;
  if (begin == end) return std::nullopt;
  T value{};
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<double> ParseRealStrict(QStringView text) {
  return ParseWhole<double>(text);
}

std::optional<long long> ParseIntStrict(QStringView text) {
  return ParseWhole<long long>(text);
}

std::optional<double> ParseRealPrefix(QStringView text) {
  std::string head;
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  for (; i < text.size() && text[i].unicode() <= 0x7f; ++i)
    head.push_back(static_cast<char>(text[i].unicode()));
  const char* begin = head.data();
  const char* end = begin + head.size();
  if (end - begin > 1 && *begin == '+' && begin[1] != '-' && begin[1] != '+') ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString FixedText(double value, int decimals, int width) {
  QString text = QString::number(value, 'f', decimals);
  // With 4 decimals, -0.00001 prints as "-0.0000". Only zeros and a point follow the sign, so it
  // is removed before the padding and the width still holds.
  if (text.startsWith('-') && std::isfinite(value) &&
      std::all_of(text.begin() + 1, text.end(), [](QChar c) { return c == '0' || c == '.'; }))
    text.remove(0, 1);
  return text.rightJustified(width, ' ');
}

QString GroupedNumber(long long value) {
  const QString separator = GetMsg(msg::m520);
  // The minus is taken out of the text because negating the smallest long long would overflow.
  const QString digits = QString::number(value).remove(u'-');
  QString out = value < 0 ? QStringLiteral("-") : QString();
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // In 1234567 separators go in at i = 1 and i = 4, where 6 and 3 digits are left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace velumo
