/*
 * Converts between texts and numbers along two separate paths. Real numbers go through copies of
 * one shared German locale, and typed ones first pass a strict check of their "." characters.
 * Integers bypass the locale: one hand-written scanner serves the three public conversions, which
 * differ in whether "$" is allowed and in how they report a failure.
 */
#include "platform/numberformat.h"

#include "platform/errors.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace platform {

const QLocale& GermanLocale()
{
    // Built once, on the first call. Callers that need other number options set them on a copy, so
    // the shared one keeps its defaults.
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

namespace {

// Scans left to right: blanks, one sign, an optional "$", then digits to the very end. A trailing
// blank therefore fails, as do an empty text, a lone "-" and a lone "$".
std::optional<std::int32_t> ParseInt(const QString& text, bool allowHex)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (allowHex && i < text.size() && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))
            digit = c.toUpper().unicode() - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after every digit, so value stays within 32 bits before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal texts name the bit pattern, as "$FFFFFFFF" is -1.
        auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return negative ? -v : v;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not. The sign
    // is then applied in 64 bits, where 2147483648 still fits.
    if (negative ? value > 2147483648ull : value > 2147483647ull)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

} // namespace

QString FormatNumber(Extended value, int decimals, bool thousands)
{
    QLocale locale = GermanLocale();
    if (!thousands)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double d = static_cast<double>(value);
    // Returns before the sign check below, which serves only fixed decimals.
    if (decimals < 0)
        return locale.toString(d, 'g', 15);
    QString s = locale.toString(d, 'f', decimals);
    // No "-0,00" for a value that rounds to zero.
    if (s.startsWith(QLatin1Char('-'))) {
        // With two decimals, -0.001 arrives as "-0,00" and leaves as "0,00", while "-0,01" has a
        // digit other than 0 and keeps its sign.
        bool allZero = true;
        for (QChar c : s)
            if (c.isDigit() && c != QLatin1Char('0'))
                allZero = false;
        if (allZero)
            s.remove(0, 1);
    }
    return s;
}

std::optional<Extended> ParseNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The locale's own reading of separators takes "0.001" as 1; ours takes
    // them out, so the locale sees none.
    const std::optional<QString> plain = WithoutGroupSeparators(t);
    if (!plain)
        return std::nullopt;
    QLocale locale = GermanLocale();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = locale.toDouble(*plain, &ok);
    // "nan", "inf" and numbers beyond a double's range read as such; no
    // amount of the program may be one, so they are no number here.
    if (ok && std::isfinite(d))
        return static_cast<Extended>(d);
    return std::nullopt;
}

std::optional<QString> WithoutGroupSeparators(const QString& text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    // "1.234,56" matches; "0.001" fails on its first digit, "1234.56" on its fourth. The match
    // ignores outer blanks, but the removal works on the untrimmed text, which keeps them.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[1-9][0-9]{0,2}(\\.[0-9]{3})+(,[0-9]*)?$"));
    if (!grouped.match(text.trimmed()).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.remove(QLatin1Char('.'));
    return plain;
}

std::int32_t StrToInt(const QString& text)
{
    if (auto v = ParseInt(text, true))
        return *v;
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
}

std::int32_t StrToIntDef(const QString& text, std::int32_t fallback)
{
    // Malformed and out-of-range texts both end in the fallback, so a caller cannot tell them from
    // a text holding that number.
    if (auto v = ParseInt(text, true))
        return *v;
    return fallback;
}

std::optional<std::int32_t> ParseDecimalInt(const QString& text)
{
    return ParseInt(text, false);
}

} // namespace platform
