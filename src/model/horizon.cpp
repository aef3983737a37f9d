/*
 * Keeps a project's time horizon as a period kind, a number of periods and a first month, and
 * converts between periods, month indices, captions and typed text. A month is handled as one
 * integer, year * 12 + month - 1, so that period arithmetic is plain addition and floor division.
 * A change of the horizon is meant to pass through Check, then ConfirmChange, then StoreValues:
 * the question about lost values compares the new values with those still stored, so it has to
 * come first. StoreValues then tells the registered followers how far their periods move, while
 * the probes registered beside them report which periods hold values.
 */
#include "model/horizon.h"

#include "model/reallist.h"
#include "model/rulebroken.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace model {

namespace {

constexpr int kDefaultKind = kPeriodYear;
constexpr int kDefaultCount = kDefaultPeriodCount;
constexpr int kDefaultBegin = 24024; // January 2002
// Only the start of a month text counts.
constexpr int kMonthTextLength = 24;

// Floor division for a positive divisor.
int FloorDiv(int a, int b)
{
    // C++ division truncates toward zero, so -1 / 12 is 0 with rest -1; the step down makes it -1.
    // Months before the begin thus fall into negative periods instead of period 0.
    int q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

// An optionally signed decimal integer after optional blanks; nothing else.
// A value beyond a billion, far from any month index, counts as none.
std::optional<long long> ParseDecimal(const QString& text)
{
    const std::optional<std::int32_t> value = platform::ParseDecimalInt(text);
    if (!value || std::llabs(*value) > 1000000000LL)
        return std::nullopt;
    return *value;
}

// The digits at the start of a text, up to the first other character; 0 when
// it starts with none.
long long LeadingDigits(const QString& text)
{
    long long value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        // Stopping here keeps a long run of digits from overflowing. The value is already far
        // beyond the last month index, so ParseMonth refuses it.
        if (value > 1000000000LL)
            break;
    }
    return value;
}

// The marks that split a month text apart from the blank.
bool IsMonthMark(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

QString TrimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

// Drops the blanks around the text and those beside "/", "-" and ".": "3 / 2004"
// reads as "3/2004", and a blank that is left stands between two words, where
// it is the separator itself. Without this "2004 " split at its trailing blank
// into month 2004 of year 0, and "3/ 2004" had a year part without digits.
QString CompactMonthText(const QString& text)
{
    const QString trimmed = TrimBlanks(text);
    QString compact;
    compact.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size();) {
        if (trimmed.at(i) != QLatin1Char(' ')) {
            compact += trimmed.at(i++);
            continue;
        }
        // i is at least 1 here, as the trimmed text cannot begin with a blank, and end stops
        // before the text's end for the same reason; both neighbours can be read without a check.
        qsizetype end = i;
        while (end < trimmed.size() && trimmed.at(end) == QLatin1Char(' '))
            ++end;
        // Trimmed: a run of blanks has a character on either side.
        if (!IsMonthMark(trimmed.at(i - 1)) && !IsMonthMark(trimmed.at(end)))
            compact += trimmed.mid(i, end - i);
        i = end;
    }
    return compact;
}

// "M/YYYY", the caption of a single month.
QString PlainMonthText(int monthIndex)
{
    int month = 0;
    int year = 0;
    TTime::SplitMonthIndex(monthIndex, month, year);
    return QStringLiteral("%1/%2").arg(month).arg(year);
}

// The caption of a month under a horizon of the kind that begins in the month
// given: see TTime::MonthToText.
QString MonthCaption(int monthIndex, bool asPeriod, int kind, int beginMonth)
{
    int month = 0;
    int year = 0;
    TTime::SplitMonthIndex(monthIndex, month, year);
    // The year alone suffices when each period is a calendar year, which the horizon's begin
    // decides: index 24024 % 12 is 0, a January.
    if (asPeriod && kind == kPeriodYear && beginMonth % 12 == 0)
        return QString::number(year);
    QString caption = PlainMonthText(monthIndex);
    if (asPeriod && kind != kPeriodMonth) {
        // The last month of the period, inclusive. A quarter from 11/2003 gives 11 + 3 - 1 = 13,
        // which becomes 1/2004. One wrap is enough, since the sum is at most 12 + 12 - 1 = 23.
        int endMonth = month + MonthsPerPeriodOfKind(kind) - 1;
        int endYear = year;
        if (endMonth > 12) {
            endMonth -= 12;
            ++endYear;
        }
        caption += QStringLiteral(" - %1/%2").arg(endMonth).arg(endYear);
    }
    return caption;
}

} // namespace

// An unknown kind counts as a year, so the result is never 0 and can be used as a divisor
// unchecked.
int MonthsPerPeriodOfKind(int kind)
{
    switch (kind) {
    case kPeriodHalfYear:
        return 6;
    case kPeriodQuarter:
        return 3;
    case kPeriodMonth:
        return 1;
    default:
        return 12;
    }
}

QString PeriodKindCaption(int kind)
{
    switch (kind) {
    case kPeriodYear:
        return QStringLiteral("Wirtschaftsjahr");
    case kPeriodHalfYear:
        return QStringLiteral("Halbjahr");
    case kPeriodQuarter:
        return QStringLiteral("Quartal");
    case kPeriodMonth:
        return QStringLiteral("Monat");
    default:
        return {};
    }
}

// ------------------------------------------------------------ TTimeData

TTimeData::TTimeData(shell::TWatchIt& watcher) : TOptionObject(watcher)
{
    TTimeData::SetDefaults();
}

QString TTimeData::GetTag() const
{
    return QStringLiteral("TTimeData");
}

void TTimeData::SetDefaults()
{
    m_kind = kDefaultKind;
    m_count = kDefaultCount;
    m_begin = kDefaultBegin;
}

// A kind out of range is ignored and the old one stays, unlike count and begin, which are clamped
// to the nearest allowed value.
void TTimeData::SetPeriodType(int kind)
{
    if (kind >= 0 && kind < kPeriodKindCount)
        m_kind = static_cast<std::uint8_t>(kind);
}

void TTimeData::SetPeriodCount(int count)
{
    // Clamped before the cast: the field has 8 bits, and a larger or negative number would wrap to
    // some other count.
    m_count = static_cast<std::uint8_t>(std::clamp(count, kMinPeriodCount, kMaxPeriodCount));
}

void TTimeData::SetBeginMonth(int monthIndex)
{
    m_begin = static_cast<std::uint16_t>(std::clamp(monthIndex, 0, kMaxMonthIndex));
}

// The end is not stored; it follows from begin, kind and count. Setting it picks the nearest whole
// number of periods, so GetEndMonth may answer another month afterwards.
void TTimeData::SetEndMonth(int lastMonthIndex)
{
    SetPeriodCount(PeriodsUntil(lastMonthIndex));
}

// The result is not limited to the allowed counts and may be 0 or negative for an end before the
// begin; SetPeriodCount clamps it.
int TTimeData::PeriodsUntil(int lastMonthIndex) const
{
    const int months = lastMonthIndex - GetBeginMonth() + 1;
    const int perPeriod = MonthsPerPeriod();
    // Round months / perPeriod to the nearest integer, halves to the even one.
    int q = FloorDiv(months, perPeriod);
    // The rest is doubled to compare it with half a period in integers. With years, 18 months give
    // q = 1 and rest 6, a tie with q odd, so 2; 30 months give q = 2 and the same tie, and stay 2.
    const int twiceRest = 2 * (months - q * perPeriod);
    if (twiceRest > perPeriod || (twiceRest == perPeriod && (q % 2) != 0))
        ++q;
    return q;
}

// The present month is the default, so a text that cannot be read changes nothing.
void TTimeData::SetBeginText(const QString& text)
{
    SetBeginMonth(TTime::ParseMonth(text, GetBeginMonth()));
}

void TTimeData::SetEndText(const QString& text)
{
    // An unreadable text yields the present end month, which spans exactly m_count periods, so the
    // count stays as it is.
    SetEndMonth(TTime::ParseMonth(text, GetEndMonth()));
}

int TTimeData::GetEndMonth() const
{
    // Inclusive, hence the - 1: two years from 24024 end at 24047, which is 12/2003.
    return m_count * MonthsPerPeriod() + m_begin - 1;
}

QString TTimeData::GetBeginText() const
{
    return PlainMonthText(GetBeginMonth());
}

QString TTimeData::GetEndText() const
{
    return PlainMonthText(GetEndMonth());
}

// Copies the three fields only; unlike TTime::StoreValues it calls no follower.
void TTimeData::AssignData(const TTimeData& other)
{
    m_kind = other.m_kind;
    m_count = other.m_count;
    m_begin = other.m_begin;
}

bool TTimeData::SameData(const TTimeData& other) const
{
    return m_kind == other.m_kind && m_count == other.m_count && m_begin == other.m_begin;
}

// The order and widths are the stored form, which ReadPayload reads back field by field; a change
// to one needs the same change to the other.
void TTimeData::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_kind);
    writer.WriteU8(m_count);
    writer.WriteU16(m_begin);
}

void TTimeData::ReadPayload(platform::BinaryReader& reader)
{
    // All fields are read and checked before one is assigned, so a refused payload leaves the
    // object as it was.
    const std::uint8_t kind = reader.ReadU8();
    const std::uint8_t count = reader.ReadU8();
    const std::uint16_t begin = reader.ReadU16();
    if (kind >= kPeriodKindCount || count < kMinPeriodCount || count > kMaxPeriodCount || begin > kMaxMonthIndex)
        throw platform::EInOutError(QStringLiteral("Die Zeitvorgaben des Projekts sind ungültig."));
    m_kind = kind;
    m_count = count;
    m_begin = begin;
}

// ------------------------------------------------------------ TTime

TTime::TTime(shell::TWatchIt& watcher) : TTimeData(watcher)
{
    TTime::SetDefaults();
}

TTime::~TTime() = default;

QString TTime::GetTag() const
{
    return QStringLiteral("TTime");
}

// Months count from 1: 1/2002 is 2002 * 12 + 1 - 1 = 24024.
int TTime::MonthIndex(int month, int year)
{
    return year * 12 + month - 1;
}

// Undoes MonthIndex for indices from 0 on. Below 0 the truncation shows: -1 gives month 0 of year
// 0.
void TTime::SplitMonthIndex(int monthIndex, int& month, int& year)
{
    year = monthIndex / 12; // truncates toward zero
    month = monthIndex - year * 12 + 1;
}

// Floor division keeps the result within 1 to 12 for negative indices too: -1 gives -1 + 1 + 12 =
// 12.
int TTime::MonthOfIndex(int monthIndex)
{
    return monthIndex + 1 - 12 * FloorDiv(monthIndex, 12);
}

int TTime::DateToMonth(const QDate& date)
{
    return MonthIndex(date.month(), date.year());
}

QString TTime::DateToText(const QDate& date) const
{
    return MonthToText(DateToMonth(date), false);
}

QDate TTime::TextToDate(const QString& text)
{
    int month = 0;
    int year = 0;
    // An unreadable text comes back as index 0, month 1 of year 0, so the test for year < 1 below
    // also catches it and raises EConvertError.
    ParseMonthYear(text, month, year);
    const QDate date(year, month, 1);
    if (year < 1 || !date.isValid())
        throw platform::EConvertError(QStringLiteral("Ungültiges Argument zum Codieren des Datums"));
    return date;
}

void TTime::ParseMonthYear(const QString& text, int& month, int& year)
{
    SplitMonthIndex(ParseMonth(text, 0), month, year);
}

// Answers the month index of a typed text, or defaultMonth when it names no month in range. A text
// with a separator is also rewritten in the form "month/year", even when its month is then
// refused; a text without one stays as typed.
int TTime::ParseMonth(QString& text, int defaultMonth)
{
    // Only the start counts; a cut inside a run of blanks leaves one at the
    // end, which must not become the separator.
    const QString examined = TrimBlanks(CompactMonthText(text.left(255)).left(kMonthTextLength));
    static const QChar kSeparators[] = {QLatin1Char('/'), QLatin1Char(' '), QLatin1Char('-'),
                                        QLatin1Char('.')};
    // Separators are tried by rank, not by position: a "/" anywhere wins over a blank, "-" or "."
    // that stands before it.
    int at = -1;
    for (QChar separator : kSeparators) {
        at = examined.indexOf(separator);
        if (at >= 0)
            break;
    }

    long long result = 0;
    if (at < 0) {
        // Without a separator, up to four characters are a year and mean its January: "2004" gives
        // 2004 * 12 = 24048.
        if (examined.isEmpty() || examined.size() > 4)
            return defaultMonth;
        const auto year = ParseDecimal(examined);
        if (!year)
            return defaultMonth;
        result = *year * 12;
    } else {
        // Only a run of blanks as the separator leaves blanks at a part's edge.
        const QString monthPart = TrimBlanks(examined.left(at));
        const QString yearPart = TrimBlanks(examined.mid(at + 1));
        const std::optional<long long> month = ParseDecimal(monthPart);
        // The month part must be a number as a whole, while the year part may carry text after its
        // digits. Years are taken literally: "3/04" is March of the year 4, index 50.
        const long long year = LeadingDigits(yearPart);
        text = (monthPart + QLatin1Char('/') + yearPart).left(kMonthTextLength);
        // 13/2002 is no month, not January 2003, nor is 0/2002 December 2001.
        if (!month || *month < 1 || *month > 12)
            return defaultMonth;
        result = year * 12 + *month - 1;
    }
    // The test is made in long long, before the cast, so a huge year cannot wrap into a valid
    // month.
    if (result < 0 || result > kMaxMonthIndex)
        return defaultMonth;
    return static_cast<int>(result);
}

int TTime::ParseMonth(const QString& text, int defaultMonth)
{
    // The other overload may rewrite its argument, so it gets a copy.
    QString copy = text;
    return ParseMonth(copy, defaultMonth);
}

QString TTime::MonthText(int monthIndex)
{
    return PlainMonthText(monthIndex);
}

QString TTime::MonthToText(int monthIndex, bool asPeriod) const
{
    return MonthCaption(monthIndex, asPeriod, GetPeriodType(), GetBeginMonth());
}

// The first month of the period. Periods count from 0 and are not checked, so -1 answers the start
// of the period before the horizon.
int TTime::PeriodToMonth(int period) const
{
    return period * MonthsPerPeriod() + GetBeginMonth();
}

int TTime::MonthToPeriod(int monthIndex) const
{
    // With years from 24024, month 24023 gives FloorDiv(-1, 12) = -1, outside the horizon, and
    // 24035 still gives 0.
    return FloorDiv(monthIndex - GetBeginMonth(), MonthsPerPeriod());
}

bool TTime::IsValidPeriod(int period) const
{
    return period >= 0 && period < GetPeriodCount();
}

QString TTime::PeriodToText(int period, bool asPeriod) const
{
    return MonthToText(PeriodToMonth(period), asPeriod);
}

int TTime::TextToPeriod(const QString& text, int defaultPeriod) const
{
    // An unreadable text parses to the default period's first month and so leads back to that
    // period.
    const int p = MonthToPeriod(ParseMonth(text, PeriodToMonth(defaultPeriod)));
    // A negative default switches the fallback off: the caller then gets the period out of range
    // and can tell that the text did not fit.
    if (!IsValidPeriod(p) && defaultPeriod >= 0)
        return defaultPeriod;
    return p;
}

// period is both the fallback for reading the shown text and the result. The stepped period is not
// held within the horizon.
QString TTime::StepMonthText(const QString& shownText, int& period, int steps) const
{
    period = TextToPeriod(shownText, period) + steps;
    return PeriodToText(period, false);
}

TTime::TValue TTime::Values() const
{
    return {GetPeriodType(), GetPeriodCount(), GetBeginMonth()};
}

// Answers the first broken rule with its field, or an empty result when the value may be stored.
TApplyResult<TTime::TField> TTime::Check(const TValue& value) const
{
    if (value.kind < 0 || value.kind >= kPeriodKindCount)
        return RuleBroken(TField::Kind, QStringLiteral("Bitte wählen Sie die Rechnungsperiode."));
    if (value.begin < 0 || value.begin > kMaxMonthIndex)
        return RuleBroken(TField::Begin, QStringLiteral("Der Projektbeginn ist kein gültiger Monat."));
    if (value.count < kMinPeriodCount || value.count > kMaxPeriodCount)
        return RuleBroken(TField::Count, QStringLiteral("Die Anzahl der Perioden muss zwischen %1 und %2 liegen.")
                                         .arg(kMinPeriodCount)
                                         .arg(kMaxPeriodCount));
    // Comes last because it builds on the earlier tests: with kind, begin and count in range the
    // sum is meaningful and stays small.
    if (value.begin + value.count * MonthsPerPeriodOfKind(value.kind) - 1 > kMaxMonthIndex)
        return RuleBroken(TField::End, QStringLiteral("Das Projektende darf nicht nach 12/2730 liegen."));
    return {};
}

// Expects a value that Check has passed: the setters clamp or ignore what is out of range, while
// the followers get the numbers of the value itself.
void TTime::StoreValues(const TValue& value)
{
    // Taken before the setters run, as the shift and the old count can no longer be told
    // afterwards.
    const TValue before = Values();
    SetPeriodType(value.kind);
    SetPeriodCount(value.count);
    SetBeginMonth(value.begin);
    const int shift = HorizonShift(before, value);
    // Followers hear only of changes that move, add or drop periods. A new kind with the same
    // count, or a begin moved by less than a period, leaves every value at its number.
    if (value.count == before.count && shift == 0)
        return;
    for (const TPeriodsFollower& follower : m_followers)
        follower(shift, before.count, value.count);
}

// What to add to an old period number to get the new one. Moving a yearly begin from 24024 to
// 24036 gives -12 / 12 = -1: period 1 becomes 0, and period 0 drops out. Across kinds the numbers
// are kept, hence 0.
int TTime::HorizonShift(const TValue& from, const TValue& to)
{
    if (from.kind != to.kind)
        return 0;
    return (from.begin - to.begin) / MonthsPerPeriodOfKind(to.kind); // truncates toward zero
}

// The follower moves the values of its owner when the horizon changes; the probe, which may be
// empty, reports where such values are. Neither is removed here, so whatever they refer to must
// remain valid while they can be called.
void TTime::AddPeriodsFollower(TPeriodsFollower follower, TValuedPeriodsProbe probe)
{
    m_followers.push_back(std::move(follower));
    if (probe)
        m_probes.push_back(std::move(probe));
}

// The old numbers of the periods without a place in the new horizon, ascending, which LossQuestion
// relies on to join neighbours. Ten periods with shift -2 and a new count of 6 drop 0, 1, 8 and 9.
std::vector<int> TTime::DroppedPeriods(const TValue& value) const
{
    const int shift = HorizonShift(Values(), value);
    std::vector<int> dropped;
    for (int period = 0; period < GetPeriodCount(); ++period) {
        const int moved = period + shift;
        if (moved < 0 || moved >= value.count)
            dropped.push_back(period);
    }
    return dropped;
}

TValuedPeriods TTime::ValuedPeriods() const
{
    TValuedPeriods periods(GetPeriodCount());
    for (const TValuedPeriodsProbe& probe : m_probes)
        probe(periods);
    return periods;
}

// Empty when nothing needs asking. It compares with the stored horizon and must be called before
// StoreValues.
QString TTime::LossQuestion(const TValue& value) const
{
    const bool kindChanged = value.kind != GetPeriodType();
    const std::vector<int> dropped = DroppedPeriods(value);
    if (!kindChanged && dropped.empty())
        return {};
    const TValuedPeriods valued = ValuedPeriods();
    const bool dropsValues =
        std::any_of(dropped.begin(), dropped.end(), [&valued](int period) { return valued.IsMarked(period); });
    // A new kind gives every value another meaning, so any value counts, computed ones included.
    // Otherwise only dropped periods with values that are not computed matter.
    if (kindChanged ? !valued.Any() : !dropsValues)
        return {};

    QString text;
    if (kindChanged) {
        text = QStringLiteral("Die Rechnungsperiode wird von >%1< auf >%2< umgestellt. Die Werte werden dabei nicht "
                              "umgerechnet, sondern behalten ihre Periodennummer: der Wert von %3 wird zum Wert der "
                              "Periode %4.")
                   .arg(PeriodKindCaption(GetPeriodType()), PeriodKindCaption(value.kind), PeriodToText(0, true),
                        MonthCaption(value.begin, true, value.kind, value.begin));
    }
    if (!dropped.empty()) {
        // The dropped periods lie at the start, at the end, or at both.
        QStringList runs;
        std::size_t first = 0;
        // Joins consecutive periods into one run: 0, 1, 8, 9 become two runs. A run's caption goes
        // from the first month of its first period to the last month of its last one, with two
        // years from 2002 as "1/2002 bis 12/2003".
        while (first < dropped.size()) {
            std::size_t last = first;
            while (last + 1 < dropped.size() && dropped[last + 1] == dropped[last] + 1)
                ++last;
            if (first == last)
                runs << PeriodToText(dropped[first], true);
            else
                runs << MonthText(PeriodToMonth(dropped[first])) + QStringLiteral(" bis ")
                            + MonthText(PeriodToMonth(dropped[last]) + MonthsPerPeriod() - 1);
            first = last + 1;
        }
        const bool one = dropped.size() == 1;
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += (one ? QStringLiteral("Durch die Änderung entfällt die Periode ")
                     : QStringLiteral("Durch die Änderung entfallen die Perioden "))
                + runs.join(QStringLiteral(" und ")) + QStringLiteral(". ")
                + (one ? QStringLiteral("Die Werte dieser Periode gehen verloren.")
                       : QStringLiteral("Die Werte dieser Perioden gehen verloren."));
    }
    return text + QStringLiteral("\n\nMöchten Sie fortfahren?");
}

bool TTime::ConfirmChange(const TValue& value) const
{
    const QString question = LossQuestion(value);
    if (question.isEmpty())
        return true;
    // Only an explicit Yes confirms, and No is the preset button.
    return platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("Zeitvorgaben"), question,
                                      platform::MbYes | platform::MbNo | platform::MbDefaultNo)
           == platform::MbYes;
}

// ------------------------------------------------------------ TValuedPeriods

TValuedPeriods::TValuedPeriods(int count) : m_kept(std::size_t(std::max(count, 0)), false) {}

// Adds one series to the record; marks from earlier series stay. Periods beyond the shorter of the
// two lengths are passed over, and a value of exactly 0 counts as none.
void TValuedPeriods::Mark(const TRealList& series, bool computed)
{
    const int count = std::min(Count(), int(series.Count()));
    for (int period = 0; period < count; ++period) {
        if (series.GetItem(period) == 0)
            continue;
        m_any = true;
        // Computed values set only m_any: they matter for a change of kind but do not make a
        // dropped period a loss.
        if (!computed)
            m_kept[std::size_t(period)] = true;
    }
}

// False for a period out of range, so callers need not check the number first.
bool TValuedPeriods::IsMarked(int period) const
{
    return period >= 0 && period < Count() && m_kept[std::size_t(period)];
}

bool TValuedPeriods::Any() const
{
    return m_any;
}

bool TTime::Edit()
{
    return platform::Ui().Edit(GetTag(), *this);
}

} // namespace model
