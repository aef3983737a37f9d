#pragma once
// Numbers as the user sees and types them: German format ("1.234,56") from one
// fixed German locale, whatever the machine's locale. Also the program's
// integer conversion of texts read from formulas and files.

#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <optional>

class QLocale;

namespace platform {

// The program's one German locale, whatever the machine's.
const QLocale& GermanLocale();

// With thousands separators ("1.234,56"); decimals < 0 shows as many as needed
// (up to 15 significant digits).
QString FormatNumber(Extended value, int decimals, bool thousands = true);
// Accepts "1.234,56", "1234,56" and "-3"; blanks around are ignored. A "." is
// only a thousands separator, and only where WithoutGroupSeparators takes it:
// nullopt when the text is no number, and for "1.5", "1234.56" or "1.7e38".
std::optional<Extended> ParseNumber(const QString& text);
// The text without its thousands separators, when each "." stands where
// German grouping puts one: between groups of exactly three digits in the
// integer part, behind a first group of one to three digits that does not
// begin with 0, in a number without exponent ("-1.234.567,8" gives
// "-1234567,8"; blanks around stay). A text without "." comes back as it is.
// nullopt when a "." stands anywhere else: read without it, "1234.56" would
// be a hundred times what its writer meant.
std::optional<QString> WithoutGroupSeparators(const QString& text);

// The platform's integer conversion: optional blanks before, a sign, decimal
// digits or "$" followed by hexadecimal digits; the whole text must be taken.
// Raises EConvertError("'x' ist kein gültiger Integerwert") otherwise, and when
// the value leaves the 32-bit range.
std::int32_t StrToInt(const QString& text);
std::int32_t StrToIntDef(const QString& text, std::int32_t fallback);
// The same conversion without the "$" form: optional blanks, a sign and
// decimal digits, the whole text; nullopt otherwise.
std::optional<std::int32_t> ParseDecimalInt(const QString& text);

} // namespace platform
