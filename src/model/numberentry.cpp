#include "model/numberentry.h"

#include "platform/numberformat.h"

#include <cmath>

namespace model {

Extended RoundToDecimals(Extended value, int decimals)
{
    if (decimals < 0 || !std::isfinite(static_cast<double>(value)) || value == 0)
        return value;
    // "-d.dddddddddddddde+x": the sign, 15 significant digits, the exponent.
    const QString scientific = QString::number(static_cast<double>(value), 'e', 14);
    const bool negative = scientific.startsWith(QLatin1Char('-'));
    const QString body = negative ? scientific.mid(1) : scientific;
    const qsizetype ePos = body.indexOf(QLatin1Char('e'));
    QString digits = body.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = body.mid(ePos + 1).toInt();

    // Digits before the cut: those of the integer part and the decimals kept.
    const int keep = exponent + 1 + decimals;
    if (keep >= digits.size())
        return value; // no digit beyond the decimals: nothing to round
    if (keep < 0)
        return 0;
    std::int64_t kept = keep == 0 ? 0 : digits.left(keep).toLongLong();
    if (digits.at(keep) >= QLatin1Char('5'))
        ++kept;
    if (kept == 0)
        return 0;
    // kept / 10^decimals, read from its decimal text so that the result is
    // the double nearest to the rounded decimal number.
    QString text = QString::number(kept);
    if (decimals > 0) {
        if (text.size() <= decimals)
            text = QString(decimals - text.size() + 1, QLatin1Char('0')) + text;
        text.insert(text.size() - decimals, QLatin1Char('.'));
    }
    const Extended rounded = text.toDouble();
    return negative ? -rounded : rounded;
}

QString WithoutThousands(const QString& text)
{
    // A "." that is no separator stays, for the reading to refuse the text.
    return platform::WithoutGroupSeparators(text).value_or(text);
}

std::optional<Extended> ReadRealText(const QString& text, int decimals)
{
    const QString plain = WithoutThousands(text).trimmed();
    if (plain.isEmpty())
        return Extended(0);
    const std::optional<Extended> value = platform::ParseNumber(plain);
    if (!value || !platform::FitsReal48(*value))
        return std::nullopt;
    return RoundToDecimals(*value, decimals);
}

bool RealTextOutOfRange(const QString& text)
{
    const std::optional<Extended> value = platform::ParseNumber(WithoutThousands(text).trimmed());
    return value && !platform::FitsReal48(*value);
}

QString OutOfRangeText(const QString& text)
{
    return QStringLiteral("\"%1\" liegt außerhalb des Zahlenbereichs (höchstens ±1,7E+38).").arg(text);
}

std::optional<std::int32_t> ReadIntText(const QString& text)
{
    const QString plain = WithoutThousands(text);
    if (plain.isEmpty())
        return 0;
    // The platform's conversion also takes "$" with hexadecimal digits, which
    // no key of a whole-number field types; a pasted one is read like the rest.
    const std::int32_t fallback = 0;
    bool ok = true;
    const std::int32_t value = [&] {
        const std::int32_t a = platform::StrToIntDef(plain, fallback);
        if (a == fallback && platform::StrToIntDef(plain, 1) == 1)
            ok = false;
        return a;
    }();
    if (!ok)
        return std::nullopt;
    return value;
}

QString ShowReal(Extended value, int decimals)
{
    return platform::FormatNumber(RoundToDecimals(value, decimals), decimals);
}

QString ShowInt(std::int32_t value)
{
    return platform::FormatNumber(value, 0);
}

QString GeneralText(Extended value)
{
    return platform::FormatNumber(value, -1, false);
}

} // namespace model
