/*
 * These tests fix how the planning horizon turns month texts, dates and periods into one another
 * and how it is edited and stored. Months are counted in a single number, year * 12 + month - 1,
 * and a horizon is a period kind, a number of periods and a begin month in that count. The setters
 * correct or ignore bad values, whereas Check, Apply and loading refuse them. A stored change
 * tells the followers how far their periods move and marks the project through the watcher that
 * each TTime is built with.
 */
#include "model/horizon.h"
#include "model/projectversion.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Sets the three values that define a horizon. Count is a number of periods and not of months, so
// the same count covers a different span for each kind.
void Set(TTime& t, int kind, int count, int begin)
{
    t.SetPeriodType(kind);
    t.SetPeriodCount(count);
    t.SetBeginMonth(begin);
}

} // namespace

// ------------------------------------------------------------ month arithmetic

TEST(TimeMonths, IndexArithmetic)
{
    // 2002 * 12 + 0 = 24024, so January 2002 is the base of most numbers below and December
    // follows at + 11.
    EXPECT_EQ(TTime::MonthIndex(1, 2002), 24024);
    EXPECT_EQ(TTime::MonthIndex(12, 2002), 24035);
    int month = 0;
    int year = 0;
    TTime::SplitMonthIndex(24035, month, year);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(year, 2002);
    TTime::SplitMonthIndex(24036, month, year);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(year, 2003);
    // Index 0 is January of year 0. It splits like any other month, although it has no calendar
    // date, as the conversion to a date further down shows.
    TTime::SplitMonthIndex(0, month, year);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(year, 0);

    EXPECT_EQ(TTime::MonthOfIndex(24024), 1);
    EXPECT_EQ(TTime::MonthOfIndex(24035), 12);
    // The day is dropped: 31 March 2004 gives 2004 * 12 + 2 = 24050.
    EXPECT_EQ(TTime::DateToMonth(QDate(2004, 3, 31)), 24050);
}

TEST(TimeMonths, ParseMonth)
{
    struct Case {
        const char* text;
        int expected;
        const char* rewritten;
    };
    const int d = 12345; // the default
    // Each row checks two results, because ParseMonth returns the month and also rewrites its
    // argument. A text without a month gives the default and stays as typed. On success the
    // separator becomes "/" and blanks around the parts go, but the digits are not formatted anew,
    // so "01/2002" keeps its zero and "3/2004abc" its tail.
    const Case cases[] = {
        {"3.2004", 24050, "3/2004"},
        {"3/2004", 24050, "3/2004"},
        {"3 2004", 24050, "3/2004"},
        {"3-2004", 24050, "3/2004"},
        {"2004", 24048, "2004"},   // a year alone: its January, text untouched
        {"20045", d, "20045"},     // 5 characters: no year
        {"", d, ""},
        {"abcd", d, "abcd"},
        {"x/2004", d, "x/2004"},           // month part no number: no month
        // An impossible month is none, not rolled over into another year.
        {"13/2002", d, "13/2002"},
        {"0/2002", d, "0/2002"},
        {"-1/2002", d, "-1/2002"},
        {"12/2002", 24035, "12/2002"},
        {"01/2002", 24024, "01/2002"},
        {"3/2004abc", 24050, "3/2004abc"}, // the year ends at its first non-digit
        {"3/abc", 2, "3/abc"},             // year 0
        {"3.4/2004", d, "3.4/2004"},       // "/" is tried before ".": month part "3.4" is none
        {"12-1-2003", 23, "12/1-2003"},    // split at the first "-"; year part "1-2003" reads 1
        {"1/9999", d, "1/9999"},           // beyond the model's months
        {"0/0", d, "0/0"},                 // before month 0
        {"3/2004                       77", 24050, "3/2004"}, // only 24 characters count
        // Blanks around the text and around month and year carry no meaning;
        // they once split "2004 " into month 2004 of year 0 (12/166) and left
        // "3/ 2004" a year part without digits (year 0).
        {"2004 ", 24048, "2004 "},
        {" 2004", 24048, " 2004"},
        {"  2004  ", 24048, "  2004  "},
        {"3/ 2004", 24050, "3/2004"},
        {"3 /2004", 24050, "3/2004"},
        {" 3 / 2004 ", 24050, "3/2004"},
        {"3 - 2004", 24050, "3/2004"}, // not split at the blank before "-"
        {"3 . 2004", 24050, "3/2004"},
        {"3  2004", 24050, "3/2004"},
        {" 3 2004 ", 24050, "3/2004"},
        {"3/2004 ", 24050, "3/2004"},
        {"   ", d, "   "},
        {"                              3/2004", 24050, "3/2004"}, // leading blanks use none of the 24
        {"2004                         x", 24048, "2004                         x"}, // cut in the blanks: a year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new string is made for each row, since the call below changes it in place.
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(TTime::ParseMonth(text, d), c.expected);
        EXPECT_EQ(text, QString::fromLatin1(c.rewritten));
    }
}

TEST(TimeMonths, Dates)
{
    EXPECT_EQ(TTime::TextToDate(QStringLiteral("3.2004")), QDate(2004, 3, 1));
    // No month and year: month index 0, which has no calendar date.
    EXPECT_THROW(TTime::TextToDate(QStringLiteral("kein Monat")), platform::EConvertError);
    int month = 0;
    int year = 0;
    TTime::ParseMonthYear(QStringLiteral("11/2002"), month, year);
    EXPECT_EQ(month, 11);
    EXPECT_EQ(year, 2002);
    shell::TWatchIt watcher;
    const TTime t(watcher);
    EXPECT_EQ(t.DateToText(QDate(2002, 10, 17)), QStringLiteral("10/2002"));
}

// ------------------------------------------------------------ periods

TEST(TimePeriods, MonthToPeriodRoundsTowardMinusInfinity)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    // Begins in January 2002 with quarters. December 2001 is one month earlier and must fall into
    // period -1; a division that cuts toward zero would give 0 and place it inside the horizon.
    // Four months earlier, 24020, is -4 / 3 and so period -2.
    Set(t, kPeriodQuarter, 8, 24024);
    EXPECT_EQ(t.MonthToPeriod(24023), -1);
    EXPECT_EQ(t.MonthToPeriod(24021), -1);
    EXPECT_EQ(t.MonthToPeriod(24020), -2);
    EXPECT_EQ(t.MonthToPeriod(24024), 0);
    EXPECT_EQ(t.MonthToPeriod(24026), 0);
    EXPECT_EQ(t.MonthToPeriod(24027), 1);
    // The way back gives the first month of a period, also before the horizon: period -1 begins at
    // 24024 - 3 = 24021.
    EXPECT_EQ(t.PeriodToMonth(1), 24027);
    EXPECT_EQ(t.PeriodToMonth(-1), 24021);
    EXPECT_TRUE(t.IsValidPeriod(7));
    EXPECT_FALSE(t.IsValidPeriod(8));
    EXPECT_FALSE(t.IsValidPeriod(-1));
    // The end month is the last one still included, hence the - 1: eight quarters from January
    // 2002 end in December 2003.
    EXPECT_EQ(t.GetEndMonth(), 24024 + 8 * 3 - 1);
}

TEST(TimePeriods, CaptionsForEachKind)
{
    shell::TWatchIt watcher;
    struct Case {
        int kind;
        int begin;
        int period;
        const char* asPeriod;
        const char* plain;
    };
    // As a period, a year that begins in January is shown as the bare year, a month as itself and
    // anything longer as first and last month. Period 1 of half-years from April 2002 (24027)
    // starts six months later and reads "10/2002 - 3/2003". The plain form is the first month
    // whatever the kind.
    const Case cases[] = {
        {kPeriodYear, 24024, 0, "2002", "1/2002"},
        {kPeriodYear, 24024, 2, "2004", "1/2004"},
        {kPeriodYear, 24030, 0, "7/2002 - 6/2003", "7/2002"},
        {kPeriodHalfYear, 24024, 1, "7/2002 - 12/2002", "7/2002"},
        {kPeriodHalfYear, 24027, 1, "10/2002 - 3/2003", "10/2002"},
        {kPeriodQuarter, 24024, 3, "10/2002 - 12/2002", "10/2002"},
        {kPeriodMonth, 24024, 9, "10/2002", "10/2002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " period " << c.period);
        TTime t(watcher);
    Set(t, c.kind, 12, c.begin);
        EXPECT_EQ(t.PeriodToText(c.period, true), QString::fromLatin1(c.asPeriod));
        EXPECT_EQ(t.PeriodToText(c.period, false), QString::fromLatin1(c.plain));
    }
    EXPECT_EQ(PeriodKindCaption(0), QStringLiteral("Wirtschaftsjahr"));
    EXPECT_EQ(PeriodKindCaption(1), QStringLiteral("Halbjahr"));
    EXPECT_EQ(PeriodKindCaption(2), QStringLiteral("Quartal"));
    EXPECT_EQ(PeriodKindCaption(3), QStringLiteral("Monat"));
    EXPECT_EQ(MonthsPerPeriodOfKind(0), 12);
    EXPECT_EQ(MonthsPerPeriodOfKind(1), 6);
    EXPECT_EQ(MonthsPerPeriodOfKind(2), 3);
    EXPECT_EQ(MonthsPerPeriodOfKind(3), 1);
}

TEST(TimePeriods, TextToPeriod)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    Set(t, kPeriodMonth, 12, 24024);
    // November 2002 is 24034, ten months after the begin, so period 10 lies inside the twelve and
    // the default is not used.
    EXPECT_EQ(t.TextToPeriod(QStringLiteral("11/2002"), 0), 10);
    // Outside the horizon: the default when it is not negative, else the period.
    EXPECT_EQ(t.TextToPeriod(QStringLiteral("11/2003"), 3), 3);
    // A negative default switches the limit off: November 2003 is 24046 and 24046 - 24024 = 22
    // comes back although the horizon ends at period 11.
    EXPECT_EQ(t.TextToPeriod(QStringLiteral("11/2003"), -1), 22);
    // Unreadable text: the default's month, so the default period.
    EXPECT_EQ(t.TextToPeriod(QStringLiteral("??"), 4), 4);
    // The default itself is not held to the horizon, so 40 comes back unchanged even with only
    // twelve periods.
    EXPECT_EQ(t.TextToPeriod(QStringLiteral("??"), 40), 40);
}

TEST(TimePeriods, MonthEditSteps)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    Set(t, kPeriodMonth, 12, 24024);
    // The period is passed by reference and remembers the last position between steps. One year is
    // twelve periods here, so 10 becomes 22.
    int period = 10;
    EXPECT_EQ(t.StepMonthText(QStringLiteral("11/2002"), period, t.PeriodsPerYear()), QStringLiteral("11/2003"));
    EXPECT_EQ(period, 22); // not limited to the horizon
    period = 10;
    EXPECT_EQ(t.StepMonthText(QStringLiteral("11/2002"), period, 1), QStringLiteral("12/2002"));
    // The typed text counts first; unreadable text keeps the remembered period.
    EXPECT_EQ(t.StepMonthText(QStringLiteral("3/2002"), period, -1), QStringLiteral("2/2002"));
    // The step before left period 1, February 2002. The text cannot be read, so the step starts
    // from there and reaches January.
    EXPECT_EQ(t.StepMonthText(QStringLiteral("??"), period, -1), QStringLiteral("1/2002"));

    Set(t, kPeriodQuarter, 8, 24024);
    EXPECT_EQ(t.PeriodsPerYear(), 4);
    period = 0;
    // With quarters a year is four periods, so the step leads to period -4, which begins twelve
    // months before January 2002.
    EXPECT_EQ(t.StepMonthText(QStringLiteral("1/2002"), period, -t.PeriodsPerYear()), QStringLiteral("1/2001"));
    Set(t, kPeriodYear, 5, 24024);
    EXPECT_EQ(t.PeriodsPerYear(), 1);
}

// ------------------------------------------------------------ setters

TEST(TimeData, Defaults)
{
    shell::TWatchIt watcher;
    const TTime t(watcher);
    EXPECT_EQ(t.GetPeriodType(), kPeriodYear);
    EXPECT_EQ(t.GetPeriodCount(), 5);
    EXPECT_EQ(t.GetBeginMonth(), 24024);
}

TEST(TimeData, PeriodCountIsBounded)
{
    // The count is pulled to the nearest limit, 2 or 100, while an unknown kind has no nearest
    // value and leaves the old kind in place.
    shell::TWatchIt watcher;
    TTime t(watcher);
    t.SetPeriodCount(1);
    EXPECT_EQ(t.GetPeriodCount(), 2);
    t.SetPeriodCount(101);
    EXPECT_EQ(t.GetPeriodCount(), 100);
    t.SetPeriodCount(-7);
    EXPECT_EQ(t.GetPeriodCount(), 2);
    t.SetPeriodType(7); // no kind: ignored
    EXPECT_EQ(t.GetPeriodType(), kPeriodYear);
}

TEST(TimeData, SetEndMonthRoundsHalvesToEven)
{
    shell::TWatchIt watcher;
    struct Case {
        int kind;
        int months; // from the begin to the end month, both included
        int count;
    };
    // The months are divided by the length of a period and the quotient is rounded, with exact
    // halves going to the even number: 18 / 12 = 1.5 gives 2, but 30 / 12 = 2.5 also gives 2. Only
    // then do the limits apply, which turns an end before the begin into 2 periods and 500 months
    // into 100.
    const Case cases[] = {
        {kPeriodYear, 18, 2},  // 1.5 -> 2
        {kPeriodYear, 30, 2},  // 2.5 -> 2
        {kPeriodYear, 42, 4},  // 3.5 -> 4
        {kPeriodYear, 43, 4},  // 3.58 -> 4
        {kPeriodYear, 41, 3},  // 3.42 -> 3
        {kPeriodYear, -5, 2},  // end before begin
        {kPeriodYear, 0, 2},
        {kPeriodMonth, 37, 37},
        {kPeriodMonth, 500, 100},
        {kPeriodQuarter, 10, 3}, // 3.33 -> 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " months " << c.months);
        TTime t(watcher);
    Set(t, c.kind, 5, 24024);
        // Both end months belong to the span, so one month is taken off; without it each exact
        // half in the table would be missed.
        t.SetEndMonth(24024 + c.months - 1);
        EXPECT_EQ(t.GetPeriodCount(), c.count);
    }
}

TEST(TimeData, TextSetters)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    Set(t, kPeriodQuarter, 4, 24024);
    EXPECT_EQ(t.GetBeginText(), QStringLiteral("1/2002"));
    EXPECT_EQ(t.GetEndText(), QStringLiteral("12/2002"));
    t.SetBeginText(QStringLiteral("7.2002"));
    EXPECT_EQ(t.GetBeginMonth(), 24030);
    t.SetEndText(QStringLiteral("12/2003"));
    // From July 2002 to December 2003 are 18 months with both ends included, which is 6 quarters.
    EXPECT_EQ(t.GetPeriodCount(), 6);
    t.SetBeginText(QStringLiteral("unlesbar")); // keeps the begin
    EXPECT_EQ(t.GetBeginMonth(), 24030);
    t.SetEndText(QStringLiteral("unlesbar")); // keeps the end
    EXPECT_EQ(t.GetPeriodCount(), 6);
    // The kind changes, the count stays: the horizon's length changes.
    t.SetPeriodType(kPeriodYear);
    EXPECT_EQ(t.GetPeriodCount(), 6);
    // Six periods are now years instead of quarters: 72 months from the same begin.
    EXPECT_EQ(t.GetEndMonth(), 24030 + 72 - 1);
}

// ------------------------------------------------------------ stream form

TEST(TimeStream, SectionBytes)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    Set(t, kPeriodQuarter, 12, 24050); // 24050 = 0x5DF2
    QByteArray bytes;
    {
        // The inner block ends the writer before the bytes are compared, so nothing can still be
        // held back in it.
        platform::BinaryWriter w(bytes);
        t.SaveToFile(w);
    }
    // A section starts with a field of 256 bytes, made of the length of the name, the name itself
    // and zeros up to the end. The four bytes behind it are the kind, the count and the month with
    // its low byte first, so 0x5DF2 is stored as F2 5D.
    QByteArray expected(256, '\0');
    expected[0] = 5;
    expected.replace(1, 5, "TTime");
    expected += Bytes({0x02, 0x0C, 0xF2, 0x5D});
    EXPECT_EQ(Hex(bytes), Hex(expected));

    // A new object starts with the default horizon of five years from January 2002, so each of the
    // three values checked below can only come from the stream.
    TTime loaded(watcher);
    platform::BinaryReader r(expected);
    EXPECT_TRUE(loaded.LoadFromFile(r));
    EXPECT_EQ(loaded.GetPeriodType(), kPeriodQuarter);
    EXPECT_EQ(loaded.GetPeriodCount(), 12);
    EXPECT_EQ(loaded.GetBeginMonth(), 24050);
}

TEST(TimeStream, BadPayloadIsRefused)
{
    shell::TWatchIt watcher;
    // The first four payloads break one rule each and keep the other values valid (0x5DD8 is
    // 24024), so a refusal can be traced to that one value. The last one lacks the high byte of
    // the month.
    const QByteArray payloads[] = {
        Bytes({0x04, 0x05, 0xD8, 0x5D}), // kind 4
        Bytes({0x00, 0x01, 0xD8, 0x5D}), // one period
        Bytes({0x00, 0x65, 0xD8, 0x5D}), // 101 periods
        Bytes({0x00, 0x05, 0x00, 0x80}), // month 32768
        Bytes({0x00, 0x05, 0xD8}),       // short
    };
    for (const auto& payload : payloads) {
        SCOPED_TRACE(Hex(payload).toStdString());
        // The section header is correct each time, so the exception can only come from the
        // payload.
        QByteArray section(256, '\0');
        section[0] = 5;
        section.replace(1, 5, "TTime");
        section += payload;
        TTime t(watcher);
        platform::BinaryReader r(section);
        EXPECT_THROW(t.LoadFromFile(r), platform::EInOutError);
    }

    // Through the option list: the horizon keeps its defaults.
    TOptionList list(watcher);
    TTime& t = list.Register<TTime>();
    // A count of 9 differs from the default 5. Only this makes visible that a refused section puts
    // the defaults back instead of leaving the values from before the load.
    t.SetPeriodCount(9);
    QByteArray file = Bytes({0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00});
    QByteArray section(256, '\0');
    section[0] = 5;
    section.replace(1, 5, "TTime");
    file += section + Bytes({0x09, 0x05, 0xD8, 0x5D});
    // The same kind of bad payload that throws when read directly must not throw here, because an
    // exception would end the test at this call.
    list.LoadFromBytes(file, kCurrentFormatVersion);
    EXPECT_EQ(t.GetPeriodType(), kPeriodYear);
    EXPECT_EQ(t.GetPeriodCount(), 5);
}

// ------------------------------------------------------------ edit and change

TEST(TimeEdit, HorizonShiftTruncatesTowardZero)
{
    struct Case {
        int oldKind, oldBegin, newKind, newBegin, shift;
    };
    // The shift is the old begin minus the new begin, divided by the months of a period and cut
    // toward zero. Seven months earlier with half-years is 7 / 6 and gives 1; 18 months later with
    // years is -18 / 12 and gives -1, where MonthToPeriod would round down to -2. Between
    // different kinds there is no common period to count in, so the shift is 0.
    const Case cases[] = {
        {kPeriodYear, 24024, kPeriodYear, 24042, -1},  // 18 months later: -1.5 -> -1
        {kPeriodYear, 24042, kPeriodYear, 24024, 1},   // 18 months earlier: 1.5 -> 1
        {kPeriodYear, 24024, kPeriodYear, 24035, 0},   // 11 months later
        {kPeriodYear, 24024, kPeriodYear, 24000, 2},
        {kPeriodMonth, 24024, kPeriodMonth, 24025, -1},
        {kPeriodHalfYear, 24024, kPeriodHalfYear, 24017, 1}, // 7 months earlier
        {kPeriodQuarter, 24024, kPeriodQuarter, 24030, -2},  // two quarters later
        {kPeriodYear, 24024, kPeriodMonth, 24000, 0},  // the kind changed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldKind << " " << c.oldBegin << " -> " << c.newKind << " "
                                        << c.newBegin);
        // Both values have the same count, so only kind and begin can influence the result.
        EXPECT_EQ(TTime::HorizonShift({c.oldKind, 5, c.oldBegin}, {c.newKind, 5, c.newBegin}), c.shift);
    }
}

// The value's rules, each at its edge; the first broken one names its field.
TEST(TimeEdit, CheckRefusesWhatNoHorizonHolds)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    struct Case {
        TTime::TValue value;
        bool ok;
        TTime::TField field;
    };
    // The last two rows meet at the upper edge. Two months from kMaxMonthIndex - 1 end exactly on
    // the highest month and are accepted. A third month would end one past it, and the fault is
    // reported for the end, since kind, count and begin are each valid alone.
    const Case cases[] = {
        {{kPeriodMonth, 100, 0}, true, {}},
        {{-1, 5, 24024}, false, TTime::TField::Kind},
        {{kPeriodKindCount, 5, 24024}, false, TTime::TField::Kind},
        {{kPeriodYear, 1, 24024}, false, TTime::TField::Count},
        {{kPeriodYear, 101, 24024}, false, TTime::TField::Count},
        {{kPeriodYear, 5, -1}, false, TTime::TField::Begin},
        {{kPeriodYear, 5, kMaxMonthIndex + 1}, false, TTime::TField::Begin},
        {{kPeriodMonth, 2, kMaxMonthIndex - 1}, true, {}},
        {{kPeriodMonth, 3, kMaxMonthIndex - 1}, false, TTime::TField::End},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value.kind << " " << c.value.count << " " << c.value.begin);
        const auto result = t.Check(c.value);
        EXPECT_EQ(result.Ok(), c.ok) << result.message.toStdString();
        // The field has a meaning only for a refused value, so the rows that pass leave it empty
        // and it is not compared.
        if (!c.ok) {
            EXPECT_EQ(result.field, c.field);
        }
    }
}

// A stored change moves every follower's periods once, inside the change,
// and marks once; the value as read changes and marks nothing.
TEST(TimeEdit, ApplyMovesTheFollowersAndMarksOnce)
{
    shell::TWatchIt watcher;
    TTime t(watcher);
    Set(t, kPeriodQuarter, 8, 24024);
    // Collects every call, so the later comparison fails for a missing call, a wrong argument and
    // a second call alike.
    std::vector<std::array<int, 3>> followed;
    t.AddPeriodsFollower([&](int shift, int oldCount, int newCount) {
        followed.push_back({shift, oldCount, newCount});
        EXPECT_EQ(t.GetBeginMonth(), 24030); // the new horizon is stored first
    });
    // Applying the values just read is accepted but is no change. Were it to set a flag, opening
    // and confirming the dialog without an edit would mark the project as changed.
    EXPECT_TRUE(t.Apply(t.Values()).Ok());
    EXPECT_EQ(watcher.Flags(), 0);

    // The spy is created after the empty change, so it counts the signals of the real change only.
    QSignalSpy status(&watcher, &shell::TWatchIt::statusChanged);
    const auto result = t.Apply({kPeriodQuarter, 12, 24030}); // six months later: two quarters
    EXPECT_TRUE(result.changed);
    // The shift is (24024 - 24030) / 3 = -2, and the old and new counts come along so that a
    // follower can resize its series in the same step.
    EXPECT_EQ(followed, (std::vector<std::array<int, 3>>{{-2, 8, 12}}));
    EXPECT_TRUE(watcher.GetNeedsRecalc());
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_EQ(status.count(), 1);

    // Only the kind: the periods neither move nor change their number.
    t.Apply({kPeriodMonth, 12, 24030});
    // The list still holds the one entry from before: begin and count are the same, so the
    // followers are not called.
    EXPECT_EQ(followed.size(), 1u);
    EXPECT_EQ(t.GetPeriodType(), kPeriodMonth);
}

TEST(TimeEdit, EditRunsTheRegisteredDialog)
{
    shell::TWatchIt watcher;
    platform::ScriptedUiGuard guard;
    TTime t(watcher);
    // No dialog: cancelled, nothing changed.
    EXPECT_FALSE(t.Edit());

    bool confirm = true;
    // Plays the part of the dialog: it reads the values, changes one and stores them through
    // Apply. Its return value is what decides whether Edit reports success, so a refused value
    // would count like a cancelled dialog.
    guard->RegisterEditor(QStringLiteral("TTime"), [&](TTime& edited) {
        TTime::TValue value = edited.Values();
        value.count = 12;
        return confirm && edited.Apply(value).Ok();
    });
    EXPECT_TRUE(t.Edit());
    EXPECT_EQ(t.GetPeriodCount(), 12);
    EXPECT_TRUE(watcher.GetDataChanged());

    // A write-protected project: even a confirmed dialog changes nothing.
    testsupport::ClearWatchFlags(watcher);
    // The count goes back to 5 so that the editor's 12 would show if it got through. The flags
    // were cleared just before, so the check for 0 at the end also covers this setter, which marks
    // nothing by itself.
    t.SetPeriodCount(5);
    watcher.SetWriteAllowed(false);
    EXPECT_FALSE(t.Edit());
    watcher.SetWriteAllowed(true);
    EXPECT_EQ(t.GetPeriodCount(), 5);
    EXPECT_EQ(watcher.Flags(), 0);
}
