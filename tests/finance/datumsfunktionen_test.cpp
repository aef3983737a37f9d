#include "finance/datumsfunktionen.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using namespace finance;

namespace {

TEST(Datumsfunktionen, ParseDateTextReadsTheImportForms)
{
    struct Case {
        const char* text;
        QDate date; // null: no date
    };
    const Case cases[] = {
        // month and year: below 30 is 20xx, below 100 19xx, the rest stays
        {"3.05", QDate(2005, 3, 1)},
        {"3/5", QDate(2005, 3, 1)},
        {"3-29", QDate(2029, 3, 1)},
        {"3.75", QDate(1975, 3, 1)},
        {"3.30", QDate(1930, 3, 1)},
        {"3.2030", QDate(2030, 3, 1)},
        // day, month and year: only a two-character year is widened
        {"24.12.49", QDate(2049, 12, 24)},
        {"24.12.50", QDate(1950, 12, 24)},
        {"24.12.1999", QDate(1999, 12, 24)},
        {"24.12.5", QDate(5, 12, 24)},
        {"1/2/03", QDate(2003, 2, 1)},
        // two different separators set the count back
        {"24-12.99", QDate()},
        // no separator, three of them, no such day, month or year
        {"2001", QDate()},
        {"", QDate()},
        {"1.2.3.4", QDate()},
        {"31.2.2004", QDate()},
        {"13.2004", QDate()},
        {"1.1.0000", QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateText(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(Datumsfunktionen, PartsThatAreNoNumberRaiseTheConversionError)
{
    // "1-2.3.4" counts one "." after the reset; its month part is "1-2".
    for (const char* text : {"1-2.3.4", "Mai.2004", "3.", ".2004", "a.b.c"})
        EXPECT_THROW(ParseDateText(QString::fromUtf8(text)), platform::EConvertError) << text;
}

TEST(Datumsfunktionen, MonthIndexAndDateConvertBothWays)
{
    EXPECT_EQ(MonthIndexToDate(24024), QDate(2002, 1, 1));
    EXPECT_EQ(MonthIndexToDate(24035), QDate(2002, 12, 1));
    EXPECT_EQ(MonthIndexToDate(65535), QDate(5461, 4, 1)); // the index read unsigned
    EXPECT_EQ(MonthIndexToDate(11), QDate());              // the year 0 has no date

    EXPECT_EQ(DateToMonthIndex(QDate(2002, 1, 31)), 24024);
    EXPECT_EQ(DateToMonthIndex(QDate(2049, 12, 24)), 2049 * 12 + 11);
    EXPECT_EQ(DateToMonthIndex(QDate(5461, 4, 1)), 65535);
    EXPECT_EQ(DateToMonthIndex(QDate(5461, 5, 1)), 0); // 16 bits
    EXPECT_EQ(DateToMonthIndex(QDate()), 0);
    for (int index : {12, 24024, 30000, 65535})
        EXPECT_EQ(DateToMonthIndex(MonthIndexToDate(std::uint16_t(index))), index) << index;
}

} // namespace
