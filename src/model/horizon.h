#pragma once
// The planning horizon: period kind, number of periods and first month of the
// open project, and the arithmetic between month indices, period numbers,
// calendar dates and the month texts the user reads and types ("M/YYYY").
//
// A month index is year * 12 + month - 1 (January 2002 is 24024). The file
// keeps it in 16 bits; the model uses 0 to 32767 (years 0 to 2730), so the
// signed and the unsigned reading of the stored value always agree.
//
// The model owns the horizon of its project (TPlanModel::Time); whatever
// holds per-period values of that project is handed the horizon, or its
// period count, by its owner.
//
// Changing the horizon (the main window's command "Planungszeitraum"): the
// dialog edits the horizon's value and applies it (TTime::Apply); a stored
// change of the count or the begin is followed, within the same change, by
// every owner of per-period values that the project added as a follower
// (AddPeriodsFollower), with the shift and the old and the new count.
//
// That adaptation keeps every value by its period number: periods that fall
// off the new horizon lose their values, and a new period kind takes the old
// values as they are (a month's value becomes a quarter's). Before the dialog
// applies such a change, the horizon asks each follower's probe which periods
// hold a value, and the user is asked first (ConfirmChange).

#include "model/options.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace model {

class TRealList;

// The period kinds.
inline constexpr int kPeriodYear = 0;     // "Wirtschaftsjahr", 12 months
inline constexpr int kPeriodHalfYear = 1; // "Halbjahr", 6 months
inline constexpr int kPeriodQuarter = 2;  // "Quartal", 3 months
inline constexpr int kPeriodMonth = 3;    // "Monat", 1 month
inline constexpr int kPeriodKindCount = 4;

inline constexpr int kMinPeriodCount = 2;
inline constexpr int kMaxPeriodCount = 100;
// The count of a horizon at its defaults.
inline constexpr int kDefaultPeriodCount = 5;
// The largest month index the model holds (December 2730).
inline constexpr int kMaxMonthIndex = 32767;

// 12, 6, 3 or 1 for the kinds 0 to 3; 12 for any other value.
int MonthsPerPeriodOfKind(int kind);
// The kind's name as the horizon dialog lists it; empty for any other value.
QString PeriodKindCaption(int kind);

// The horizon's values: the payload of its "OPTIONS.OPT" section is
// uint8 kind, uint8 count, uint16 first month (little-endian), 4 bytes.
class TTimeData : public TOptionObject {
public:
    explicit TTimeData(shell::TWatchIt& watcher);

    QString GetTag() const override;
    // Kind 0 (business years), 5 periods, January 2002.
    void SetDefaults() override;

    int GetPeriodType() const { return m_kind; }
    int GetPeriodCount() const { return m_count; }
    int GetBeginMonth() const { return m_begin; }
    int MonthsPerPeriod() const { return MonthsPerPeriodOfKind(m_kind); }

    // Sets the kind; the count stays, so the horizon's length in months
    // changes. A value outside 0..3 is ignored.
    void SetPeriodType(int kind);
    // Bounded to 2..100. The edit of the horizon refuses a count outside
    // these before it gets here (TTime::Check): the bound only keeps the
    // program's own calls in range and never stands in for the rule.
    void SetPeriodCount(int count);
    // Bounded to 0..32767.
    void SetBeginMonth(int monthIndex);
    // count := PeriodsUntil(last), then bounded to 2..100.
    void SetEndMonth(int lastMonthIndex);
    // (last - begin + 1) / months per period, rounded to the nearest integer
    // with halves to the even one; not bounded.
    int PeriodsUntil(int lastMonthIndex) const;
    // begin := ParseMonth(text, begin).
    void SetBeginText(const QString& text);
    // SetEndMonth(ParseMonth(text, last month)).
    void SetEndText(const QString& text);

    // The last month of the horizon: count * months per period + begin - 1.
    int GetEndMonth() const;
    // "M/YYYY" of the first and of the last month.
    QString GetBeginText() const;
    QString GetEndText() const;

    // Kind, count and first month from the other.
    void AssignData(const TTimeData& other);
    // True when kind, count and first month are equal.
    bool SameData(const TTimeData& other) const;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // A kind outside 0..3, a count outside 2..100 or a first month beyond
    // 32767 raises EInOutError (the option list then keeps the defaults).
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    std::uint8_t m_kind = 0;
    std::uint8_t m_count = 5;
    std::uint16_t m_begin = 24024;
};

// The periods of the present horizon in which an owner of per-period values
// holds a value other than zero: what a change of the horizon would drop or
// reinterpret. A value of a computed curve is no loss when its period falls
// off: the curve keeps its definition and computes it again for a longer
// horizon. Under another period kind every value is read anew.
class TValuedPeriods {
public:
    explicit TValuedPeriods(int count);

    int Count() const { return int(m_kept.size()); }
    // Every period whose value in the series is not zero; computed: the
    // values of a curve that computes them again.
    void Mark(const TRealList& series, bool computed = false);
    // A value that is lost when the period falls off.
    bool IsMarked(int period) const;
    // Any value other than zero, computed ones included.
    bool Any() const;

private:
    std::vector<bool> m_kept;
    bool m_any = false;
};

class TTime final : public TTimeData {
public:
    explicit TTime(shell::TWatchIt& watcher);
    ~TTime() override;

    QString GetTag() const override;

    // --- month arithmetic (independent of the horizon)
    // year * 12 + month - 1.
    static int MonthIndex(int month, int year);
    // year := Trunc(index / 12); month := index - year * 12 + 1.
    static void SplitMonthIndex(int monthIndex, int& month, int& year);
    // The calendar month 1..12 of a month index.
    static int MonthOfIndex(int monthIndex);
    static int DateToMonth(const QDate& date);
    // MonthToText of the date's month, not as a period.
    QString DateToText(const QDate& date) const;
    // "M/YYYY" of the month: MonthToText not as a period, which no horizon
    // changes.
    static QString MonthText(int monthIndex);
    // The first day of the month that ParseMonth(text, 0) finds. A month
    // without a calendar date (year 0) raises EConvertError.
    static QDate TextToDate(const QString& text);
    // Month and year of ParseMonth(text, 0).
    static void ParseMonthYear(const QString& text, int& month, int& year);

    // Reads a month text: "M/YYYY" with "/", " ", "-" or "." as separator (the
    // first of these that occurs, in this order, splits at its first
    // occurrence), or a year of 1 to 4 characters alone (its January). Blanks
    // around the text and around month and year are dropped before the
    // separator is chosen: " 3 / 2004 " is "3/2004", "2004 " is "2004". With a
    // separator the text is rewritten as month part + "/" + year part. A text
    // that is no month, or that names a month outside 0..32767, gives the
    // default, and so does a month part that is not one of 1 to 12: an
    // impossible month is never rolled over into another year.
    static int ParseMonth(QString& text, int defaultMonth);
    static int ParseMonth(const QString& text, int defaultMonth);

    // The caption of a month: "M/YYYY"; as a period the period's last month is
    // added for years, half-years and quarters ("7/2002 - 6/2003"), and
    // business years that begin in January show the year alone ("2002").
    QString MonthToText(int monthIndex, bool asPeriod) const;

    // --- periods of this horizon
    // period * months per period + begin.
    int PeriodToMonth(int period) const;
    // The period that holds the month, rounded toward minus infinity:
    // negative before the begin, count or more after the end.
    int MonthToPeriod(int monthIndex) const;
    bool IsValidPeriod(int period) const;
    QString PeriodToText(int period, bool asPeriod) const;
    // MonthToPeriod(ParseMonth(text, PeriodToMonth(defaultPeriod))); a result
    // that is no valid period gives the default when it is not negative.
    int TextToPeriod(const QString& text, int defaultPeriod) const;

    // --- the month edit of the dialogs
    // Trunc(12 / months per period): the periods of a year.
    int PeriodsPerYear() const { return 12 / MonthsPerPeriod(); }
    // The month edit's stepping keys (Page Up and Down: -/+ PeriodsPerYear(),
    // Up and Down: -/+ 1): the remembered period is first taken from the shown
    // text (TextToPeriod with the remembered period as default), then moved by
    // steps; answers the new text, PeriodToText(period, not as a period). The
    // period is not limited to the horizon.
    QString StepMonthText(const QString& shownText, int& period, int steps) const;

    // --- the edit of the horizon
    // What the dialog "Zeitvorgaben" edits. The rules: a kind of the four, a
    // count of 2 to 100, a first month of 0 to 32767 and a last month not
    // beyond 32767 (December 2730).
    struct TValue {
        int kind = kPeriodYear;
        int count = kDefaultPeriodCount;
        int begin = 0;
        bool operator==(const TValue&) const = default;
    };
    enum class TField { Kind, Begin, Count, End };
    TValue Values() const;
    TApplyResult<TField> Check(const TValue& value) const;
    // Stores the value; when the count or the begin's period changed, every
    // follower adapts its per-period values (inside the change).
    void StoreValues(const TValue& value);
    // One change: a recalculation and a data change.
    auto Apply(const TValue& value) { return ApplyValues(*this, value); }

    // The periods by which the values of per-period owners move from one
    // horizon to the other: (old begin - new begin) / months per period,
    // truncated toward zero, when the kind is unchanged; 0 when it changed.
    static int HorizonShift(const TValue& from, const TValue& to);

    // An owner of per-period values of the project: called with the shift
    // and the old and the new period count after a stored change of them.
    using TPeriodsFollower = std::function<void(int shift, int oldCount, int newCount)>;
    // The follower's probe marks the periods of the present horizon in which
    // it holds a value other than zero; it changes nothing.
    using TValuedPeriodsProbe = std::function<void(TValuedPeriods& periods)>;
    void AddPeriodsFollower(TPeriodsFollower follower, TValuedPeriodsProbe probe = {});

    // The periods of the present horizon that the change to the value drops:
    // those that do not reach the new horizon when shifted by HorizonShift.
    std::vector<int> DroppedPeriods(const TValue& value) const;
    // What the user must be told before the change is stored: empty when it
    // drops no period holding a value and keeps the period kind, or keeps no
    // value at all under another kind.
    QString LossQuestion(const TValue& value) const;
    // Asks LossQuestion (Ja/Nein, "Nein" the default) when there is one; true
    // when the change may go ahead.
    bool ConfirmChange(const TValue& value) const;

    // The dialog "Zeitvorgaben": the editor registered under "TTime" (it
    // receives this object as a TTime&), which applies the edited value on
    // OK. True when it was confirmed.
    bool Edit() override;

private:
    // Every follower's probe on the present horizon.
    TValuedPeriods ValuedPeriods() const;

    std::vector<TPeriodsFollower> m_followers;
    std::vector<TValuedPeriodsProbe> m_probes;
};

} // namespace model
