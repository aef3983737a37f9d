#pragma once
// Numbers as the numeric edit fields read and show them: German format with
// thousands separators ("1.234,56"), a fixed count of decimals, and one
// rounding rule for what a field shows and what its owner stores, so that a
// value shown and read back is the value stored and merely leaving a field
// never counts as an edit.

#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace model {

using platform::Extended;

// The decimals of money amounts in the program's German number format.
inline constexpr int kCurrencyDecimals = 2;

// Rounds half away from zero at the given decimals. The decision is taken on
// the value's first 15 significant digits, the digits a user typed or sees:
// 1,005 rounds to 1,01 although its binary value lies a trifle below.
// Rounding twice gives the same value; negative decimals, infinities and NaN
// leave the value as it is.
Extended RoundToDecimals(Extended value, int decimals);

// The text without thousands separators ("1.234,5" is "1234,5"). A text
// with a "." that German grouping does not put there ("1.5", "1234.56") comes
// back as it is: that point is no separator, and no field reads it.
QString WithoutThousands(const QString& text);

// A real field's text as its value: thousands separators dropped, an empty
// text is 0, the result rounded to decimals. nullopt when the text is no
// number (a "." where no grouping puts one makes it none), and for a number
// beyond what the project file's 6-byte reals hold (platform::FitsReal48):
// no amount of the program may be one.
std::optional<Extended> ReadRealText(const QString& text, int decimals);
// True for a text that is a number, but one beyond the 6-byte reals' range:
// it is refused with its own words (OutOfRangeText), not as no number.
bool RealTextOutOfRange(const QString& text);
// The words for such a text.
QString OutOfRangeText(const QString& text);
// A whole-number field's text: thousands separators dropped, an empty text is
// 0, then the platform's integer conversion. nullopt when it fails.
std::optional<std::int32_t> ReadIntText(const QString& text);

// The value rounded to decimals and shown with thousands separators and
// exactly that many decimals ("-1.234,50").
QString ShowReal(Extended value, int decimals);
QString ShowInt(std::int32_t value);
// The general format of a value: as many digits as needed, up to 15, without
// thousands separators ("1234,5"); the formula compiler reads it back.
QString GeneralText(Extended value);

} // namespace model
