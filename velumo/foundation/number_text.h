#pragma once
// Numbers shown to the user and numbers the user types.
//
// Numbers the user types: blanks around the field are skipped, the rest must
// be one finite number in C notation ("1e3", "-0.5"); NaN, infinities,
// commas and trailing text are refused, whatever the locale.
#include <QString>
#include <QStringView>
#include <optional>

namespace velumo {

std::optional<double> ParseRealStrict(QStringView text);
std::optional<long long> ParseIntStrict(QStringView text);

// A number at the start of the text after leading blanks, whatever follows
// it ("120abc" is 120); NaN and infinities are refused.
std::optional<double> ParseRealPrefix(QStringView text);

// printf's "%*.*f": the value with `decimals` decimals, right-aligned in
// `width` characters; a figure that rounds to zero shows no sign
// ("0.0000", never "-0.0000").
QString FixedText(double value, int decimals, int width = 0);

// A whole number with its digits in groups of three, as the user's language
// writes them ("1,000,000" in English).
QString GroupedNumber(long long value);

}  // namespace velumo
