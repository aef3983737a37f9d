/*
 * Converts between cell text, dates and a 16-bit month index; ParseDateText and MonthIndexToDate
 * both pass their numbers to Encode, which turns whatever the calendar lacks into the null date.
 */
#include "finance/datumsfunktionen.h"

#include "platform/numberformat.h"

namespace finance {

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/');
}

// The date, or the null date where the calendar has none.
QDate Encode(int year, int month, int day)
{
    // QDate accepts negative years and years above 9999 too, so isValid alone would let them
    // through.
    if (year < 1 || year > 9999)
        return {};
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

} // namespace

QDate ParseDateText(const QString& text)
{
    // No separator remembered yet.
    const QChar none = QLatin1Char('0');
    QChar separator = none;
    int count = 0;
    for (const QChar c : text) {
        if (!IsSeparator(c))
            continue;
        if (separator == none) {
            separator = c;
            count = 1;
        } else if (c == separator) {
            ++count;
        } else {
            separator = none;
            count = 0;
        }
    }

    if (count == 1) {
        // After a reset the leftmost such character may be the one that caused the reset:
        // "1-2.3.4" splits at its first "." into "1-2" and "3.4".
        const qsizetype at = text.indexOf(separator);
        const int month = platform::StrToInt(text.left(at));
        int year = platform::StrToInt(text.mid(at + 1));
        // 29 becomes 2029 and passes the second test untouched; 30 skips the first and becomes
        // 1930.
        if (year < 30)
            year += 2000;
        if (year < 100)
            year += 1900;
        return Encode(year, month, 1);
    }
    if (count == 2) {
        const qsizetype first = text.indexOf(separator);
        const qsizetype second = text.indexOf(separator, first + 1);
        const int day = platform::StrToInt(text.left(first));
        const int month = platform::StrToInt(text.mid(first + 1, second - first - 1));
        const QString yearText = text.mid(second + 1);
        int year = platform::StrToInt(yearText);
        if (yearText.size() == 2)
            year += year < 50 ? 2000 : 1900;
        return Encode(year, month, day);
    }
    return {};
}

QDate MonthIndexToDate(std::uint16_t monthIndex)
{
    // 24062 gives year 2005, remainder 2, so March 2005; 0 to 11 give year 0, which Encode
    // rejects.
    return Encode(monthIndex / 12, monthIndex % 12 + 1, 1);
}

std::uint16_t DateToMonthIndex(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return static_cast<std::uint16_t>(date.year() * 12 + date.month() - 1);
}

} // namespace finance
