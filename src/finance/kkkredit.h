#pragma once
// The current-account credit ("Kontokorrentkredit"): a credit line at a bank
// that the liquidity plan draws on when cash runs short and repays when cash
// is left over; part of it may already be drawn when the horizon begins. A
// financing item of kind 3 (vorgaben.h).
//
// The base's amount is the credit line, its unit the index of the line's
// unit box (0 currency unit, 1 thousands, 2 millions), its allocation that
// of the interest onto cost units (kinds 0 to 3; anything else books the
// interest onto no cost unit). Start month and investment are not used.
// Rates are fractions per year (0.1 = 10 %). Settlement intervals: 0 yearly
// (December), 1 half-yearly (June, December), 2 quarterly (March, June,
// September, December), 3 monthly.
//
// Record (after the 146-byte base record; offsets from the record's start,
// little-endian, reals 10-byte extended):
//   146 101  lender: length byte and 100 Windows-1252 characters
//   247   1  settlement interval 0..3
//   248  10  opening draw: drawn before the horizon, in currency units
//   258  10  rate per year
// 268 bytes, no format marker. A record of another size, an interval above
// 3 or a line, opening draw or rate that is no number or lies beyond the
// numbers of a period series (platform::Real48Max) raises
// platform::EInOutError, and no credit comes to exist. Interest beyond them
// raises the series' overflow error during the calculation.
//
// Calculate: period -1 books the opening draw as a liability to banks into
// the first period of the planned balance sheet (its counterpart, the cash
// it brought, belongs to the opening balance as for loans paid out before
// the horizon); every other period answers the opening draw, whatever the
// variant: the opening balance takes it for its bank liabilities.
//
// TKKKreditList holds the current variant's credits for one liquidity
// calculation: Load, then per period GetInterest, SetPeriod, Draw or Repay,
// at the end BookInterest. A draw or repayment in a period accrues interest
// from the month after the period's first month; each settlement month
// charges what accrued since the last one to its period, so a draw in a
// period whose later months hold a settlement month costs interest in that
// period already (DrawCoveringInterest draws for it too).
//
// Only the user-interface thread uses the credits.

#include "finance/vorgaben.h"
#include "model/reallist.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace finance {

// What the credit's dialog edits.
struct TKKKreditValues : TVorgabenValues {
    QString lender;
    std::uint8_t interval = 0;
    Extended initialDraw = 0;
    Extended rate = 0;
    bool operator==(const TKKKreditValues& other) const = default;
};

class TKKKredit final : public TVorgabenObject {
public:
    static constexpr std::uint8_t kKind = 3;
    static constexpr int kRecordSize = kBaseRecordSize + kNameBlockSize + 1 + 10 + 10; // 268
    static constexpr Extended kDefaultRate = 0.1L;

    // Settlement intervals.
    static constexpr std::uint8_t kYearly = 0;      // "jährlich"
    static constexpr std::uint8_t kHalfYearly = 1;  // "halbjährlich"
    static constexpr std::uint8_t kQuarterly = 2;   // "vierteljährlich"
    static constexpr std::uint8_t kMonthly = 3;     // "monatlich"

    // Create: a new credit (yearly settlement, nothing drawn, 10 % p.a.).
    explicit TKKKredit(const TVorgabenContext& context);
    ~TKKKredit() override;
    // CreateFromBlob: a credit read from a VALUES blob.
    static std::unique_ptr<TKKKredit> CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob);

    QString GetTag() const override;
    std::uint8_t GetKind() const override { return kKind; }
    std::int32_t GetRecordSize() const override { return kRecordSize; }
    std::unique_ptr<TVorgabenObject> Clone() const override;
    // Base fields; from a credit also lender, interval, opening draw and rate.
    void Assign(const TVorgabenObject& other) override;
    // -1: books the opening draw into the planned balance sheet (nothing
    // without results, outside the current variant or without a draw); any
    // other period: the opening draw. The row counter is not used.
    Extended Calculate(int period, int& row, calc::TCalcResults* results, int mode) override;

    // --- fields
    const QString& GetLender() const { return m_lender; }
    std::uint8_t GetInterval() const { return m_interval; }
    int MonthsOfInterval() const;
    Extended GetInitialDraw() const { return m_initialDraw; }
    // What the calculations take of the opening draw: nothing below 0.
    Extended GetEffectiveInitialDraw() const { return m_initialDraw > 0 ? m_initialDraw : 0; }
    Extended GetRate() const { return m_rate; }

    // Setters of the loader: they store.
    void SetLender(const QString& lender); // cut to 100 characters
    void SetInterval(std::uint8_t interval); // above 3 ignored
    void SetInitialDraw(Extended amount);
    void SetRate(Extended rate);
    // --- the edit (model/edit.h)
    using TValue = TKKKreditValues;
    TKKKreditValues Values() const;
    // A name, a line that is not negative and an opening draw within it.
    TVorgabenCheck Check(const TKKKreditValues& values) const;
    void StoreValues(const TKKKreditValues& values);
    TVorgabenCheck Apply(const TKKKreditValues& values) { return model::ApplyEdit(Watcher(), *this, values); }
    QString BrokenRule() const override;

    // --- one liquidity calculation (not stored)
    // The free line := line - opening draw (never below 0), a new all-zero
    // interest series, the opening draw's interest from the horizon's first
    // month; current period 0.
    void Prepare();
    void SetCurrentPeriod(int period) { m_period = period; }
    int GetCurrentPeriod() const { return m_period; }
    // Draws up to x (not above the free line) in the current period and
    // answers what it drew.
    Extended Draw(Extended x);
    // Repays up to x (not above what is drawn) in the current period and
    // answers what it repaid.
    Extended Repay(Extended x);
    // The undrawn part of the line: never below 0.
    Extended GetFreeLine() const;
    // What is drawn: the opening draw, the draws less the repayments.
    Extended GetDrawn() const { return m_drawn; }
    // The interest that a draw of 1 in the current period adds to that
    // period itself (the months from the period's second month up to its
    // last settlement month).
    Extended OwnPeriodShare() const;
    // The interest per plan period of this calculation.
    const model::TRealList& GetInterest() const { return m_interest; }

protected:
    void ReadRecord(platform::BinaryReader& reader) override;
    void WriteRecord(platform::BinaryWriter& writer) const override;

private:
    // The interest of an amount x drawn (sign +1) or repaid (-1) in the
    // current period, from the month after the period's first month (the
    // horizon's first month for period -1) to the horizon's end; what
    // accrues after the last settlement month is dropped.
    void Accrue(Extended x, int sign);
    // Calls settle(period, months) for every settlement month from the month
    // an amount moved in the current period starts to accrue up to the
    // horizon's end, with the months accrued since the one before.
    template <class Settle>
    void ForEachSettlement(Settle settle) const;

    QString m_lender;
    std::uint8_t m_interval = kYearly;
    Extended m_initialDraw = 0;
    Extended m_rate = kDefaultRate;
    // The liquidity calculation.
    Extended m_drawn = 0;
    int m_period = 0;
    Extended m_monthlyRate = 0;
    model::TRealList m_interest{0}; // sized by the calculation
};

// The current variant's credits for one liquidity calculation, cheapest
// first (by rate; equal rates in the table's order). Draw takes from the
// cheapest, Repay pays back the dearest first.
//
// BookInterest books each credit's interest as "Zinsen Frendkapital" onto the
// cost units by its allocation. A caller charges a period's interest to the
// reports with what GetInterest answered last for that period; the interest
// that a draw or repayment adds to its own period (from the month after the
// period's first month up to a settlement month inside the period) is in
// that answer only when GetInterest is asked again after the move, as the
// liquidity balancing does. BookInterest books whatever was not charged so
// per period into the reports the same way (interest paid in cash:
// liquidity plan, planned balance sheet carried forward to the later
// periods, profit and loss, debt service, interest plan, funds flow), so
// that what reaches the cost units is the interest in profit and loss and
// the balance sheet stays balanced; without a liquidity plan that is all of
// it.
class TKKKreditList {
public:
    static inline const QString kTableName = QStringLiteral("KKKREDIT.DB");

    explicit TKKKreditList(const TVorgabenContext& context);
    ~TKKKreditList();
    TKKKreditList(const TKKKreditList&) = delete;
    TKKKreditList& operator=(const TKKKreditList&) = delete;

    // Empties the list, then reads the credits of the current variant from
    // "KKKREDIT.DB" (the working folder's, through the model's alias) sorted
    // by rate and prepares each. Without the table the list stays empty. A
    // credit that cannot be read raises platform::EInOutError and the list
    // stays empty.
    void Load();
    // Inserts a credit before the first one of a higher rate, prepares it and
    // sets it to the list's period.
    void Insert(std::unique_ptr<TKKKredit> credit);
    // Frees every credit.
    void Clear();

    // When different: the list's and every credit's current period.
    void SetPeriod(int period);
    int GetPeriod() const { return m_period; }
    // Nothing and 0 for x not above 0.
    Extended Draw(Extended x);
    // Draws for a shortfall x of the current period and for the interest
    // that these draws add to the period itself, cheapest credit first, as
    // far as the lines give; answers the amount drawn. Cash short by x is 0
    // after the draw and that interest, unless the lines run out (or a
    // credit's interest in its own period reaches what it lends: it then
    // draws only what is short).
    Extended DrawCoveringInterest(Extended x);
    Extended Repay(Extended x);
    // The credits' interest of the period (from 0); the answer is what the
    // caller charges for the period.
    Extended GetInterest(int period);
    // Books the interest (see above), then frees every credit.
    void BookInterest(calc::TCalcResults* results);

    int Count() const { return int(m_items.size()); }
    TKKKredit& Item(int index) const { return *m_items.at(std::size_t(index)); }

private:
    void BookRest(calc::TCalcResults* results);
    Extended SumInterest(int period) const;

    TVorgabenContext m_context;
    std::vector<std::unique_ptr<TKKKredit>> m_items;
    int m_period = 0;
    // Per period the interest GetInterest answered last.
    std::vector<Extended> m_charged;
};

} // namespace finance
