/*
 * Keeps loans and their follow-up loans: reads and writes their records, keeps amount, rate, term
 * and annuity consistent, and runs the repayment schedules that feed the report tables. Calculate
 * is the entry: it either answers what is owed at a month or books the loan. A booking run creates
 * one TKreditBooking for the head, and Book walks the chain through RunSchedule or RunManual, with
 * HandOver passing the remaining principal to the next loan. The booking object collects its work
 * series across the whole chain, so Finish comes after the last loan. Edits go through
 * TKreditValues, which holds the rules for how one condition changes the others.
 */
#include "finance/kredit.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/safemath.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace finance {

namespace {

// Indexed by the stored interval code: 0 yearly, 1 half-yearly, 2 quarterly, 3 monthly. A code
// outside the table has to be caught before the access; both MonthsOfInterval and IntervalMonths
// fall back to entry 0.
constexpr int kIntervalMonths[4] = {12, 6, 3, 1};

// Raises the same input error as a failed read, so a damaged record and a broken stream look alike
// to the caller. Being noreturn, it lets the checks below go on without a return.
[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// A manual series from the record: count values of 10 bytes, each a number
// that a series can hold.
void ReadSeries(platform::BinaryReader& reader, model::TRealList& series)
{
    const std::int32_t count = reader.ReadI32();
    // Checked before the list is allocated, so a damaged count cannot ask for a huge one. The
    // product is taken in 64 bits because count * 10 could overflow 32.
    if (count < 0 || count > TKredit::kMaxManualCount || qint64(count) * 10 > reader.Remaining())
        BadRecord();
    // An empty series leaves the target as it is: a newly constructed loan keeps its series of one
    // value per plan period.
    if (count == 0)
        return;
    // Read into a local list and moved over at the end, so that a bad value halfway leaves the
    // caller's series unchanged.
    model::TRealList values(count);
    for (int i = 0; i < count; ++i) {
        const Extended v = reader.ReadExtended();
        if (!std::isfinite(v) || std::fabs(v) > platform::Real48Max())
            BadRecord();
        values.SetItem(i, v);
    }
    series = std::move(values);
}

// The counterpart of ReadSeries: a 32-bit count, then 10 bytes per value. OwnRecordSize counts on
// exactly these 10 bytes.
void WriteSeries(platform::BinaryWriter& writer, const model::TRealList& series)
{
    writer.WriteI32(series.Count());
    for (int i = 0; i < series.Count(); ++i)
        writer.WriteExtended(series.GetItem(i));
}

} // namespace

// ------------------------------------------------------------ TKreditRows

int TKreditRows::PayoutRow(calc::TKumuFeld& table, int passNumber, std::int32_t loanId, int chainIndex,
                           const QString& caption)
{
    // Row numbers mean something in one table only. Another serial means another table, so what
    // was remembered for the old one is dropped.
    if (table.GetSerial() != m_tableSerial) {
        m_payoutRows.clear();
        m_tableSerial = table.GetSerial();
    }
    const std::pair<std::int32_t, int> key{loanId, chainIndex};
    // From the second pass on, the row made in the first pass is used again, so the passes write
    // to the same row. The row count is compared too, in case the table has fewer rows than
    // remembered.
    if (passNumber > 1) {
        const auto found = m_payoutRows.find(key);
        if (found != m_payoutRows.end() && found->second <= table.GetRowCount())
            return found->second;
    }
    model::TNode* node = table.AddRow(1, caption);
    // Without a node the row is 0, and that is remembered like any other number.
    const int row = node ? node->GetNumber() : 0;
    m_payoutRows[key] = row;
    return row;
}

// ------------------------------------------------------------ the booking

// One head loan's full booking in a variant pass: the report tables, the
// five work series that the chain fills, and the loan being booked.
class TKreditBooking {
public:
    // Looks the tables up once for the whole chain. A slot that is not filled, or whose report is
    // missing, stays null, and Add and AddLast skip it; the work series are kept regardless.
    TKreditBooking(TKredit& head, calc::TCalcResults* results)
        : m_head(head),
          m_model(head.Model()),
          m_results(results),
          m_periods(m_model.Time().GetPeriodCount()),
          m_paid(m_periods),
          m_repaid(m_periods),
          m_principal(m_periods),
          m_expense(m_periods),
          m_liabilityChange(std::size_t(m_periods), 0)
    {
        for (calc::TReportNumber number : {calc::kReportPlanbilanz, calc::kReportGuV, calc::kReportKapitalfluss,
                                           calc::kReportLiquiditaet, calc::kReportKredite,
                                           calc::kReportSchuldendienst, calc::kReportTilgungsplan,
                                           calc::kReportZinsplan, calc::kReportAusgabewirksam})
            m_tables[std::size_t(number)] = calc::FindResultTable(results, number);
    }

    // The loan whose events follow, and its place in the chain.
    void SetCurrent(TKredit& loan, int chainIndex)
    {
        // Has to run before any event of the loan: repayments and interest go to its own row,
        // payouts use its place in the chain, and bookings before the horizon depend on m_opening.
        m_loan = &loan;
        m_chainIndex = chainIndex;
        // A loan restructured before the horizon leaves the opening column
        // to its follow-up.
        m_opening = !(loan.HasRestructuring() && loan.m_umschuldung.month < m_model.Time().GetBeginMonth());
    }

    int Periods() const { return m_periods; }
    int PeriodOf(int month) const { return m_model.Time().MonthToPeriod(month); }
    bool InPlan(int month) const
    {
        // Half open: with 5 periods, 0 to 4 are in the plan and 5 is already past it.
        const int d = PeriodOf(month);
        return d >= 0 && d < m_periods;
    }

    // A payout inside the horizon: cash N, liability K, the disagio as
    // interest expense of the payout period.
    void Payout(int month, Extended amount, Extended net, const QString& name)
    {
        // The period is used unchecked as an index, so the caller makes sure that the month lies
        // in the plan, as Book does.
        const int d = PeriodOf(month);
        const int c = Column(d);
        m_principal.SetItem(d, m_principal.GetItem(d) + amount);
        calc::TDrillDown& drillDown = m_model.DrillDown();
        if (drillDown.IsActive(true)) {
            drillDown.AddValue(51, amount, d, {m_head.GetName()}, {m_head.GetID()}, 54);
            drillDown.Flush();
        }
        Add(3, {1, 5, 11}, c, net);
        Add(3, {12, 25, 26}, c, amount);
        Add(7, {1, 10, 11}, c, amount);
        Add(9, {2}, c, net);
        AddLast(9, c, net);
        if (calc::TKumuFeld* loans = Table(calc::kReportKredite)) {
            const QString caption = model::AppendCurrencyUnit(name, m_model.CurrencyUnit());
            // The first pass makes a row and, if the context has a row memory, records it there;
            // later passes ask that memory for it. Without a memory each pass adds a row.
            const int row = m_model.Vari().GetPassNumber() <= 1 || !m_head.Context().loanRows
                                ? NewPayoutRow(*loans, caption)
                                : m_head.Context().loanRows->PayoutRow(*loans, m_model.Vari().GetPassNumber(),
                                                                       m_head.GetID(), m_chainIndex, caption);
            Add(12, {1, row}, c, amount);
        }
        // Example: an amount of 100000 with a disagio of 0.04 gives net 96000 and disagio 4000.
        // Cash rises by 96000 and the liability by 100000, and the 4000 lowers the result, so both
        // sides of the balance sheet agree.
        const Extended disagio = amount - net;
        if (disagio != 0) {
            // Withheld at payout: the funds flow takes the whole amount in
            // and the disagio out through the result, so the change of net
            // money is the cash received.
            Add(4, {1, 2, 13, 17}, c, -disagio);
            Add(16, {1, 2}, c, -disagio);
            Add(7, {1, 2, 3}, c, -disagio);
        }
    }

    // A payout before the horizon: the liability in the opening column.
    void OpeningPayout(Extended amount)
    {
        // Otherwise the debt would stand in the opening column twice, once from this loan and once
        // from the follow-up that replaced it before the horizon.
        if (!m_opening)
            return;
        m_principal.SetItem(0, m_principal.GetItem(0) + amount);
        Add(3, {12, 25, 26}, Column(0), amount);
    }

    // Takes t as a positive amount and books it with the sign each row needs. Months after the
    // horizon are ignored.
    void Repayment(int month, Extended t)
    {
        const int d = PeriodOf(month);
        if (d >= m_periods)
            return;
        // A repayment before the horizon moves no cash in the plan; it just lowers the opening
        // liability. A loan of 100 with 20 repaid earlier opens at 100 - 20 = 80.
        if (d < 0) {
            if (!m_opening)
                return;
            m_principal.SetItem(0, m_principal.GetItem(0) - t);
            Add(3, {12, 25, 26}, Column(0), -t);
            return;
        }
        const int c = Column(d);
        m_repaid.SetItem(d, m_repaid.GetItem(d) - t);
        m_principal.SetItem(d, m_principal.GetItem(d) - t);
        // Cash and liability rows fall by the same t in one call, which keeps the balance sheet
        // even without touching the result.
        Add(3, {1, 5, 11, 12, 25, 26}, c, -t);
        Add(9, {12, 16}, c, -t);
        AddLast(9, c, -t);
        Add(16, {1, 9, 10}, c, -t);
        Add(7, {1, 10, 12}, c, -t);
        Add(13, {1, 2}, c, t);
        Add(14, {1, m_loan->m_ownRow}, c, t);
    }

    // The interest of a month: zp expensed when above 0, zacc paid in a
    // payment month when above 0.
    void Interest(int month, Extended zp, Extended zacc, bool payment)
    {
        // Expense and payment are separate because interest accrues monthly but is paid at the end
        // of an interval. Negative amounts count as 0.
        const Extended expense = zp > 0 ? zp : 0;
        const Extended paid = payment && zacc > 0 ? zacc : 0;
        if (expense == 0 && paid == 0)
            return;
        const int d = PeriodOf(month);
        if (d >= m_periods)
            return;
        if (d < 0) {
            if (!m_opening)
                return;
            // What had accrued but was not yet paid when the horizon begins is an opening
            // liability. With 10 a month and the horizon starting two months into a quarter, 10 +
            // 10 = 20 remain; a payment before the horizon cancels what it settles.
            Add(3, {12, 25, 26}, Column(0), expense - paid);
            AddLiability(0, expense - paid);
            return;
        }
        const int c = Column(d);
        if (expense != 0) {
            m_expense.SetItem(d, m_expense.GetItem(d) + expense);
            Add(4, {1, 2, 13, 17}, c, -expense);
            Add(16, {1, 2}, c, -expense);
            Add(7, {1, 2, 3}, c, -expense);
            // Expensed interest is first owed, and the payment below takes the same rows down
            // again. When both fall into one month, the liability is unchanged and just cash and
            // result move.
            Add(3, {12, 25, 26}, c, expense);
        }
        if (paid != 0) {
            m_paid.SetItem(d, m_paid.GetItem(d) - paid);
            Add(3, {1, 5, 11, 12, 25, 26}, c, -paid);
            Add(9, {12, 17}, c, -paid);
            AddLast(9, c, -paid);
            Add(13, {1, 3}, c, paid);
            Add(15, {1, m_loan->m_ownRow}, c, paid);
        }
        AddLiability(d, expense - paid);
    }

    // The prepayment fee of a restructuring inside the horizon.
    void Fee(int month, Extended fee)
    {
        // A fee outside the plan is not booked at all, not even into the opening column.
        if (fee == 0 || !InPlan(month))
            return;
        const int c = Column(PeriodOf(month));
        Add(4, {1, 18, 20}, c, -fee);
        Add(16, {1, 2}, c, -fee);
        Add(7, {1, 3}, c, -fee);
        // Row 6 gives back what row 3 took, and rows 10 and 13 take it out again, so the fee is
        // shown under another heading while row 1 carries it once.
        Add(7, {6}, c, fee);
        Add(7, {10, 13}, c, -fee);
        Add(3, {1, 5, 11}, c, -fee);
        Add(9, {12, 15}, c, -fee);
        AddLast(9, c, -fee);
    }

    // A period of a manual loan: repayment t and interest z, both paid.
    void ManualPeriod(int period, Extended t, Extended z)
    {
        // Interest is expensed and paid in the same period, so no interest liability arises and
        // AddLiability is not called. Example: t = 100 and z = 20 take 120 from cash, 100 from the
        // liability and 20 from the result. The period must lie in the plan.
        const int c = Column(period);
        m_repaid.SetItem(period, m_repaid.GetItem(period) - t);
        m_principal.SetItem(period, m_principal.GetItem(period) - t);
        m_expense.SetItem(period, m_expense.GetItem(period) + z);
        m_paid.SetItem(period, m_paid.GetItem(period) - z);
        Add(3, {1, 5, 11}, c, -(t + z));
        Add(3, {12, 25, 26}, c, -t);
        Add(4, {1, 2, 13, 17}, c, -z);
        Add(16, {1}, c, -(t + z));
        Add(16, {2}, c, -z);
        Add(16, {9, 10}, c, -t);
        Add(9, {12}, c, -(t + z));
        AddLast(9, c, -(t + z));
        Add(9, {16}, c, -t);
        Add(9, {17}, c, -z);
        Add(7, {1}, c, -(t + z));
        Add(7, {2, 3}, c, -z);
        Add(7, {10, 12}, c, -t);
        Add(13, {1}, c, t + z);
        Add(13, {2}, c, t);
        Add(13, {3}, c, z);
        Add(14, {1, m_loan->m_ownRow}, c, t);
        Add(15, {1, m_loan->m_ownRow}, c, z);
    }

    // After the whole chain: drill-down records and the interest onto cost
    // units.
    void Finish()
    {
        // Both steps read the series summed over all loans of the chain, so a second call would
        // record the same amounts again.
        BookDrillDown();
        BookCostUnits();
    }

    const model::TRealList& Expense() const { return m_expense; }

private:
    calc::TKumuFeld* Table(int number) const { return m_tables[std::size_t(number)]; }

    // Periods count from 0 here, while GetColumn is given numbers from 1.
    int Column(int period) const { return m_model.Vari().GetColumn(period + 1); }

    // Adds one value to several rows of a table, typically a line and the totals above it. A
    // caller has to name each total itself; this method derives none.
    void Add(int number, std::initializer_list<int> rows, int column, Extended value) const
    {
        if (calc::TKumuFeld* table = Table(number))
            for (int row : rows)
                table->AddValue(row, column, value);
    }

    // The last row ("SALDO" of the liquidity plan).
    void AddLast(int number, int column, Extended value) const
    {
        // The row count is asked at each call, because loans and other items may add rows while
        // the results are being filled.
        if (calc::TKumuFeld* table = Table(number))
            table->AddValue(table->GetRowCount(), column, value);
    }

    int NewPayoutRow(calc::TKumuFeld& table, const QString& caption) const
    {
        // Passing 1 as the pass number forces a new row and overwrites the remembered one.
        if (TKreditRows* rows = m_head.Context().loanRows)
            return rows->PayoutRow(table, 1, m_head.GetID(), m_chainIndex, caption);
        model::TNode* node = table.AddRow(1, caption);
        return node ? node->GetNumber() : 0;
    }

    // The running balance is summed only when the drill-down asks for it:
    // summing it here would cost every month a pass over the later periods.
    void AddLiability(int from, Extended change)
    {
        if (change != 0 && from >= 0 && from < m_periods)
            m_liabilityChange[std::size_t(from)] += change;
    }

    void BookDrillDown()
    {
        calc::TDrillDown& drillDown = m_model.DrillDown();
        if (!drillDown.IsActive(true))
            return;
        const QStringList names{m_head.GetName()};
        const std::vector<std::int32_t> ids{m_head.GetID()};
        model::TRealList balance(m_periods);
        // Turns the movements into a balance at the end of each period: 100 paid out in period 0
        // and 25 repaid in periods 1 and 2 give 100, 75, 50.
        Extended sum = 0;
        for (int p = 0; p < m_periods; ++p) {
            sum += m_principal.GetItem(p);
            balance.SetItem(p, sum);
        }
        // A scaled copy, because BookCostUnits still needs m_expense positive after this. The
        // records get it negative, like the paid interest and the repayments.
        model::TRealList expense = m_expense;
        expense.Scale(-1);
        drillDown.AddValues(10, &m_paid, names, ids, 6);
        drillDown.AddValues(11, &m_repaid, names, ids, 7);
        drillDown.AddValues(61, &balance, names, ids, 54);
        drillDown.AddValues(9, &expense, names, ids, 6);
        model::TRealList liability(m_periods);
        // The same running sum for the interest owed: changes of +20, -20 and +10 give 20, 0 and
        // 10.
        Extended owed = 0;
        for (int p = 0; p < m_periods; ++p) {
            owed += m_liabilityChange[std::size_t(p)];
            liability.SetItem(p, owed);
        }
        drillDown.AddValues(61, &liability, names, ids, 51);
        drillDown.Flush();
    }

    // The interest expense as "Zinsen Fremdkapital" onto the cost-centre
    // sheet and the cost units, by the loan's allocation; "über Investition"
    // takes the linked asset's allocation and its cost centre's.
    void BookCostUnits()
    {
        // Costs need both cubes; without either, or without any interest in the plan, there is
        // nothing to allocate.
        calc::TBABCube* bab = calc::FindBABCube(m_results);
        calc::TKTCube* kt = calc::FindKTCube(m_results);
        if (!bab || !kt || m_expense.IsZero())
            return;
        TUmlageInfo first = m_head.GetUmlage();
        TUmlageInfo second{0, -1, 0, -1};
        model::TNode* costCentre = nullptr;
        if (first.kind == kVorgabenUmlageInvestment) {
            std::unique_ptr<TAbuItem> asset;
            if (m_head.Context().assets && m_head.GetInvestment() >= 0)
                asset = m_head.Context().assets->LoadItem(m_head.GetInvestment());
            if (!asset) {
                first.kind = kVorgabenUmlageNone;
            } else {
                const TUmlageInfo& own = asset->GetUmlage();
                // Three cases. If the loan has no percentage with a cost unit, the asset's
                // allocation replaces it. If both have one, the loan's stays in first without a
                // further target and the asset's goes into second. If just the loan has one, it
                // keeps it and takes kind and target from the asset.
                if (first.percentage == 0 || first.ktNodeId == -1) {
                    first = own;
                } else if (own.percentage != 0 && own.ktNodeId != -1) {
                    first.kind = kVorgabenUmlageNone;
                    second = own;
                } else {
                    first.kind = own.kind;
                    first.targetId = own.targetId;
                }
                costCentre = m_model.Strukt(structure::StructureKind::KST).FindNodeById(asset->GetKST());
            }
        }
        // Replaces "via cost centre" by the cost centre's own rule. This is followed one step: if
        // there is no cost centre, or its rule again says "via cost centre", that part gets no
        // target, so there can be no endless chain.
        for (TUmlageInfo* target : {&first, &second}) {
            if (target->kind != kUmlageUeberKostenstelle)
                continue;
            if (costCentre) {
                const TUmlageInfo rule = structure::TKSTInhalt(m_model, costCentre).GetUmlage();
                target->kind = rule.kind;
                target->targetId = rule.targetId;
            }
            if (target->kind == kUmlageUeberKostenstelle)
                target->kind = kVorgabenUmlageNone;
        }

        calc::TDrillDown& drillDown = m_model.DrillDown();
        const bool perCostUnit = drillDown.IsActive(true) && drillDown.GetMode() == calc::kDrillDownExtended;
        // Kept so that the hook can call it first and so that it can be put back afterwards. The
        // hook writes this loan's name and ID and must not see the bookings of other items.
        calc::TBookingObserver previous = kt->OnBooking;
        if (perCostUnit) {
            structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
            kt->OnBooking = [&, previous](calc::TKTCube& cube, std::int32_t nodeId, const model::TRealList& series,
                                          std::int32_t element) {
                if (previous)
                    previous(cube, nodeId, series, element);
                // Cost units with children get no record of their own; the drill-down lists the
                // lowest level.
                const model::TNode* node = units.FindNodeById(nodeId);
                if (node && node->ChildCount() == 0)
                    drillDown.AddValues(151, &series, {m_head.GetName(), node->GetCaption()},
                                        {m_head.GetID(), nodeId}, 152);
            };
        }
        try {
            // The request holds a pointer to m_expense, not a sum, so the series must stay
            // unchanged until the booking is done.
            auto request = calc::NewCalcRec(calc::kCalcRecInterest, QStringLiteral("Zinsen Fremdkapital"), -1,
                                            &m_expense, first.BookingTarget(), second.BookingTarget(), calc::kCalcRecCosts);
            calc::BookCalcRec(request.get(), bab, kt);
            calc::FreeCalcRec(request);
            if (perCostUnit)
                drillDown.Flush();
        } catch (...) {
            // The hook has to go on the error path as well, or later bookings into this cube would
            // still be recorded under this loan.
            kt->OnBooking = previous;
            throw;
        }
        kt->OnBooking = previous;
    }

    // The first loan of the chain. Drill-down records, payout rows and the cost allocation use its
    // ID, name and allocation, also for amounts of its follow-ups.
    TKredit& m_head;
    structure::TPlanModel& m_model;
    calc::TCalcResults* m_results;
    // Indexed by report number; not owned, and null where the results have no such table.
    std::array<calc::TKumuFeld*, 17> m_tables{};
    int m_periods;
    model::TRealList m_paid;      // interest paid, negative
    model::TRealList m_repaid;    // repayments, negative
    model::TRealList m_principal; // payouts and repayments
    model::TRealList m_expense;   // interest expense
    std::vector<Extended> m_liabilityChange; // the change of the interest owed, per period
    // Not owned and null until SetCurrent; it changes as the chain moves on, while m_head stays.
    TKredit* m_loan = nullptr;
    int m_chainIndex = 0;
    bool m_opening = true;
};

// ------------------------------------------------------------ TKredit

TKredit::TKredit(const TVorgabenContext& context)
    : TVorgabenObject(context),
      m_manualRepayments(Model().Time().GetPeriodCount()),
      m_manualInterest(Model().Time().GetPeriodCount())
{
    // Done in the body because GetRepaymentBegin reads start month, interval and first repayment,
    // which must be initialised by then.
    m_umschuldung.month = GetRepaymentBegin();
}

TKredit::~TKredit() = default;

std::unique_ptr<TKredit> TKredit::CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob)
{
    auto loan = std::make_unique<TKredit>(context);
    // If the blob cannot be read, the exception leaves through here and the unique_ptr frees the
    // half-filled loan.
    loan->ReadBlob(blob, kMinRecordSize);
    return loan;
}

QString TKredit::GetTag() const
{
    return QStringLiteral("TKredit");
}

int TKredit::MonthsOfInterval() const
{
    return kIntervalMonths[m_interval < 4 ? m_interval : 0];
}

int TKredit::GetRepaymentBegin() const
{
    // -1 stands for the default, one interval after the payout. Because it is worked out here, it
    // moves with start month and interval: a quarterly loan starting in month 10 begins repaying
    // in month 13, and in month 15 once it starts in 12.
    return m_firstRepayment != -1 ? m_firstRepayment : GetStartMonth() + MonthsOfInterval();
}

int TKredit::GetFirstInterest() const
{
    return m_firstInterest != -1 ? m_firstInterest : GetStartMonth() + MonthsOfInterval();
}

// ------------------------------------------------------------ record

std::int32_t TKredit::OwnRecordSize() const
{
    // Must agree with what WriteOwnRecord writes, including the count of values in both manual
    // series.
    return kBaseRecordSize + kFixedPartSize + 10 * (m_manualRepayments.Count() + m_manualInterest.Count());
}

std::int32_t TKredit::GetRecordSize() const
{
    // The head's record contains its whole chain, whereas a follow-up counts just itself, as
    // WriteRecord does.
    std::int32_t size = OwnRecordSize();
    if (IsHead())
        for (const TKredit* next = m_next.get(); next; next = next->m_next.get())
            size += next->OwnRecordSize();
    return size;
}

void TKredit::ReadOwnRecord(platform::BinaryReader& reader)
{
    // The order of the reads is the file format and mirrors WriteOwnRecord field by field. This
    // reads one loan; ReadRecord adds the chain.
    TVorgabenObject::ReadRecord(reader);
    m_annuity = reader.ReadExtended();
    m_lender = reader.ReadShortString(kNameBlockSize);
    m_payoutKind = reader.ReadU8();
    m_disagio = reader.ReadExtended();
    m_loanType = reader.ReadU8();
    m_manual = reader.ReadU8();
    // A record in the old format has no marker, and the bytes tried here already belong to the
    // following fields. The position is kept so that reading can go back to it.
    const qint64 markerAt = reader.Pos();
    if (reader.ReadBytes(kMarker.size()) == kMarker) {
        SetOldFormat(false);
        m_payRepayment = reader.ReadU8();
        m_payInterest = reader.ReadU8();
    } else {
        reader.Seek(markerAt);
        SetOldFormat(true);
        m_payRepayment = 0;
        m_payInterest = 0;
    }
    m_interval = reader.ReadU8();
    // Rejected here, because MonthsOfInterval would otherwise quietly treat such a loan as yearly.
    if (m_interval > 3)
        BadRecord();
    m_term = reader.ReadExtended();
    m_repaymentRate = reader.ReadExtended();
    m_firstRepayment = reader.ReadI32();
    m_annualRate = reader.ReadExtended();
    m_firstInterest = reader.ReadI32();
    m_interestKind = reader.ReadU8();
    ReadSeries(reader, m_manualRepayments);
    ReadSeries(reader, m_manualInterest);
    m_chainCount = reader.ReadI32();
    m_umschuldung.month = reader.ReadI32();
    m_umschuldung.fee = reader.ReadExtended();
    m_umschuldung.restructured = reader.ReadU8() != 0;
    m_reserved = reader.ReadU8();
    reader.Skip(8);
    // The rate per interval is not in the record; it follows from annual rate and interval.
    RecalcRate();
}

void TKredit::ReadRecord(platform::BinaryReader& reader)
{
    ReadOwnRecord(reader);
    // An unexpected value is reported to the user but does not stop the loading. It is set to 0,
    // which is also what is written back.
    if (m_reserved != 0) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                                   QStringLiteral("Unerwarteter Wert im Feld FKreditRec (Kredit, Zeile 810)."),
                                   platform::MbOk);
        m_reserved = 0;
    }
    m_next.reset();
    m_previous = nullptr;
    const std::int32_t count = m_chainCount;
    // Each follow-up needs at least the minimum size, so a count that the remaining bytes cannot
    // hold is refused before any loan is created.
    if (count < 0 || qint64(count) * kMinRecordSize > reader.Remaining())
        BadRecord();
    // The follow-ups are read one after another with ReadOwnRecord, not recursively. Each new loan
    // is linked in both directions: its predecessor owns it, and it points back without owning.
    TKredit* last = this;
    for (std::int32_t n = 0; n < count; ++n) {
        auto next = std::make_unique<TKredit>(Context());
        next->ReadOwnRecord(reader);
        // Only the head keeps the count of the chain.
        next->m_chainCount = 0;
        next->m_reserved = 0;
        next->m_previous = last;
        last->m_next = std::move(next);
        last = last->m_next.get();
    }
    // Bytes left over mean that count and content disagree, so the record is refused even though
    // each loan could be read.
    if (!reader.AtEnd())
        BadRecord();
}

void TKredit::WriteOwnRecord(platform::BinaryWriter& writer, std::int32_t chainCount) const
{
    TVorgabenObject::WriteRecord(writer);
    writer.WriteExtended(m_annuity);
    writer.WriteShortString(m_lender, kNameBlockSize);
    writer.WriteU8(m_payoutKind);
    writer.WriteExtended(m_disagio);
    writer.WriteU8(m_loanType);
    writer.WriteU8(m_manual);
    // The marker is written in any case, so a loan read in the old format is saved in the new one,
    // with its two payment flags.
    writer.WriteBytes(kMarker);
    writer.WriteU8(m_payRepayment);
    writer.WriteU8(m_payInterest);
    writer.WriteU8(m_interval);
    writer.WriteExtended(m_term);
    writer.WriteExtended(m_repaymentRate);
    writer.WriteI32(m_firstRepayment);
    writer.WriteExtended(m_annualRate);
    writer.WriteI32(m_firstInterest);
    writer.WriteU8(m_interestKind);
    WriteSeries(writer, m_manualRepayments);
    WriteSeries(writer, m_manualInterest);
    writer.WriteI32(chainCount);
    writer.WriteI32(m_umschuldung.month);
    writer.WriteExtended(m_umschuldung.fee);
    writer.WriteU8(m_umschuldung.restructured ? 1 : 0);
    writer.WriteU8(0);
    writer.WriteZeros(8);
}

void TKredit::WriteRecord(platform::BinaryWriter& writer) const
{
    // Counted beforehand, because the number stands inside the head's own record, ahead of the
    // follow-ups. A loan that is not the head writes 0 and no chain.
    std::int32_t count = 0;
    if (IsHead())
        for (const TKredit* next = m_next.get(); next; next = next->m_next.get())
            ++count;
    const_cast<TKredit*>(this)->m_chainCount = count;
    WriteOwnRecord(writer, count);
    for (const TKredit* next = count > 0 ? m_next.get() : nullptr; next; next = next->m_next.get())
        next->WriteOwnRecord(writer, 0);
}

// ------------------------------------------------------------ copies

std::unique_ptr<TVorgabenObject> TKredit::Clone() const
{
    // Assign copies the conditions but not the links, so the copy stands alone, without
    // predecessor or follow-ups.
    auto copy = std::make_unique<TKredit>(Context());
    copy->Assign(*this);
    return copy;
}

void TKredit::Assign(const TVorgabenObject& other)
{
    TVorgabenObject::Assign(other);
    // Another kind of financing item supplies the base fields alone. The links of this loan stay
    // as they are in either case.
    const auto* loan = dynamic_cast<const TKredit*>(&other);
    if (!loan || loan == this)
        return;
    m_intervalRate = loan->m_intervalRate;
    m_annuity = loan->m_annuity;
    m_lender = loan->m_lender;
    m_payoutKind = loan->m_payoutKind;
    m_disagio = loan->m_disagio;
    m_loanType = loan->m_loanType;
    m_manual = loan->m_manual;
    m_payRepayment = loan->m_payRepayment;
    m_payInterest = loan->m_payInterest;
    m_interval = loan->m_interval;
    m_term = loan->m_term;
    m_repaymentRate = loan->m_repaymentRate;
    m_firstRepayment = loan->m_firstRepayment;
    m_annualRate = loan->m_annualRate;
    m_firstInterest = loan->m_firstInterest;
    m_interestKind = loan->m_interestKind;
    m_manualRepayments = loan->m_manualRepayments;
    m_manualInterest = loan->m_manualInterest;
    m_umschuldung = loan->m_umschuldung;
}

// ------------------------------------------------------------ conditions

namespace {

// Takes an int because the edited values hold the interval as one, which may be negative; the
// stored byte cannot be.
int IntervalMonths(int interval)
{
    return kIntervalMonths[interval >= 0 && interval < 4 ? interval : 0];
}

// a = K (r + r / ((1 + r)^n - 1)); an undefined quotient (r = 0) or a result
// beyond the numbers gives 0. Values that are no numbers (a damaged record)
// never reach the power.
Extended AnnuityOf(Extended amount, Extended r, Extended term)
{
    if (!std::isfinite(r) || !std::isfinite(term) || !std::isfinite(amount))
        return 0;
    // The term counts intervals, not years, and r is the rate per interval. Example: 1000 at r =
    // 0.1 over 2 intervals gives 1.21 - 1 = 0.21, then 1000 * (0.1 + 0.1 / 0.21) = 576.19 per
    // interval.
    const Extended denominator = model::SafeMath.Power(1 + r, term) - 1;
    if (denominator == 0)
        return 0;
    const Extended a = amount * (r + r / denominator);
    return std::isfinite(a) ? a : 0;
}

// The repayment rate from the term (1 / years, 0 for no years).
Extended RateFromTerm(Extended term, int months)
{
    // The term is in intervals: 20 quarters are 20 * 3 / 12 = 5 years, so 1 / 5 = 0.2 is repaid
    // per year.
    const Extended years = term * months / 12;
    return years > 0 ? 1 / years : 0;
}

} // namespace

int TKreditValues::MonthsOfInterval() const
{
    return IntervalMonths(interval);
}

Extended TKreditValues::IntervalRate() const
{
    // A simple share of the annual rate, without compounding: 8 % a year paid quarterly is 3 *
    // 0.08 / 12 = 0.02.
    return MonthsOfInterval() * annualRate / 12;
}

void TKreditValues::ChangeAmount(Extended value)
{
    // An unchanged value returns at once, here and in the other Change methods. Recalculating
    // would shift the dependent values by rounding although nothing was edited.
    if (value == amount)
        return;
    amount = value;
    // The term is kept and the annuity follows, as after a change of the annual rate.
    annuity = AnnuityOf(amount, IntervalRate(), term);
}

void TKreditValues::ChangeAnnuity(Extended value)
{
    if (value == annuity)
        return;
    const Extended k = amount;
    const Extended r = IntervalRate();
    // An annuity below the interest would let the debt grow, so it is raised to exactly the
    // interest K * r.
    annuity = value < k * r ? k * r : value;
    if (k > 0) {
        // With practically nothing left for repayment the formula below would divide by almost 0,
        // so the term becomes the value for a loan that is never repaid.
        if (annuity - k * r <= 0.0001L) {
            term = TKredit::kNeverRepaid;
        } else {
            const model::TCalc& m = model::SafeMath;
            // AnnuityOf solved for the term. 1000 at r = 0.1 with an annuity of 576.19: 0.57619 -
            // 0.1 = 0.47619, 0.1 / 0.47619 = 0.21, and ln 1.21 / ln 1.1 = 2 intervals.
            term = m.Divide(m.Ln(1 + m.Divide(r, annuity / k - r)), m.Ln(1 + r));
        }
    }
    repaymentRate = RateFromTerm(term, MonthsOfInterval());
}

void TKreditValues::ChangeAnnualRate(Extended rate)
{
    if (rate == annualRate)
        return;
    annualRate = rate;
    annuity = AnnuityOf(amount, IntervalRate(), term);
}

void TKreditValues::ChangeInterval(int value)
{
    if (value < 0 || value > 3 || value == interval)
        return;
    // Old interval and old default month are taken before interval is overwritten below;
    // afterwards both would answer for the new one.
    const int m0 = MonthsOfInterval();
    const int m1 = IntervalMonths(value);
    const int oldDefault = DefaultFirstMonth();
    if (loanType == TKredit::kAnnuity) {
        // Keeps the length in time: 20 quarters become 20 * 3 / 12 = 5 years. Two quarters would
        // be half a year and are raised to one whole interval.
        term = term * m0 / m1;
        if (term < 1)
            term = 1;
    } else {
        // An instalment loan keeps its yearly repayment rate instead: at 0.2 a year and quarterly
        // payment the term is (12 / 3) / 0.2 = 20 intervals.
        term = repaymentRate != 0 ? (Extended(12) / m1) / repaymentRate : Extended(TKredit::kNeverRepaid);
    }
    interval = value;
    annuity = AnnuityOf(amount, IntervalRate(), term);
    // A month at its default is stored as the default, which follows the
    // interval.
    if (firstInterest == oldDefault)
        firstInterest = DefaultFirstMonth();
    if (firstRepayment == oldDefault)
        firstRepayment = DefaultFirstMonth();
}

void TKreditValues::ChangeTerm(Extended value)
{
    if (value == term)
        return;
    // The term leads here, and both the repayment rate and the annuity follow from it.
    term = value;
    repaymentRate = RateFromTerm(term, MonthsOfInterval());
    annuity = AnnuityOf(amount, IntervalRate(), term);
}

void TKreditValues::ChangeRepaymentRate(Extended rate)
{
    if (rate == repaymentRate)
        return;
    repaymentRate = rate;
    // The reverse of RateFromTerm, except that a rate of 0 gives the fixed value for "never
    // repaid" in place of a division by 0.
    term = rate != 0 ? (Extended(12) / MonthsOfInterval()) / rate : Extended(TKredit::kNeverRepaid);
    annuity = AnnuityOf(amount, IntervalRate(), term);
}

void TKreditValues::MovePayout(int month)
{
    // Taken before the start month moves, so that a first month standing at its default can still
    // be recognised.
    const int oldDefault = DefaultFirstMonth();
    startMonth = std::clamp(month, 0, model::kMaxMonthIndex);
    if (firstRepayment == oldDefault || firstRepayment <= startMonth)
        firstRepayment = DefaultFirstMonth();
    if (firstInterest == oldDefault || firstInterest <= startMonth)
        firstInterest = DefaultFirstMonth();
    // Needed when just one of the two moved. Quarterly, payout moved from 10 to 16, first interest
    // 13 and first repayment 18: the interest goes to 19, the repayment would stay at 18, and this
    // line sets it to 19.
    if (firstRepayment < firstInterest)
        firstRepayment = firstInterest;
}

void TKreditValues::ChangeFirstInterest(int month)
{
    firstInterest = month;
    if (firstRepayment < firstInterest)
        firstRepayment = firstInterest;
}

void TKreditValues::FollowRestructurings()
{
    // A follow-up pays out in the month its predecessor is restructured. MovePayout leaves the
    // restructuring month alone, so one walk from front to back is enough.
    const TKreditValues* previous = this;
    for (TKreditValues& next : followUps) {
        next.MovePayout(previous->umschuldung.month);
        previous = &next;
    }
}

void TKredit::RecalcRate()
{
    // A stored result of two fields; whoever sets the annual rate or the interval directly has to
    // call this afterwards.
    m_intervalRate = MonthsOfInterval() * m_annualRate / 12;
}

void TKredit::StoreConditions(const TKreditValues& v)
{
    // Calls the base setter by name. TKredit::SetAmount goes through ChangeConditions back into
    // this method and would never end.
    TVorgabenObject::SetAmount(v.amount);
    m_annualRate = v.annualRate;
    m_interval = std::uint8_t(std::clamp(v.interval, 0, 3));
    m_term = v.term;
    m_annuity = v.annuity;
    m_repaymentRate = v.repaymentRate;
    RecalcRate();
}

void TKredit::ChangeConditions(const std::function<void(TKreditValues&)>& change)
{
    // The setters borrow the rules of the edited values, so a change by code and one in the dialog
    // give the same result. StoreConditions takes back the conditions alone, not the first months.
    TKreditValues v = OwnValues();
    change(v);
    StoreConditions(v);
}

void TKredit::SetAmount(Extended amount)
{
    ChangeConditions([amount](TKreditValues& v) { v.ChangeAmount(amount); });
}

void TKredit::SetAnnuity(Extended annuity)
{
    ChangeConditions([annuity](TKreditValues& v) { v.ChangeAnnuity(annuity); });
}

void TKredit::SetAnnualRate(Extended rate)
{
    ChangeConditions([rate](TKreditValues& v) { v.ChangeAnnualRate(rate); });
}

void TKredit::SetInterval(int interval)
{
    // The stored default months follow the interval by themselves.
    ChangeConditions([interval](TKreditValues& v) { v.ChangeInterval(interval); });
}

void TKredit::SetTerm(Extended term)
{
    ChangeConditions([term](TKreditValues& v) { v.ChangeTerm(term); });
}

void TKredit::SetRepaymentRate(Extended rate)
{
    ChangeConditions([rate](TKreditValues& v) { v.ChangeRepaymentRate(rate); });
}

void TKredit::SetLoanType(std::uint8_t type)
{
    // Just selects the repayment formula of the schedule; term, rate and annuity are not
    // recalculated.
    m_loanType = type;
}

void TKredit::SetManual(std::uint8_t mode)
{
    m_manual = mode;
}

void TKredit::SetPayoutKind(std::uint8_t kind)
{
    m_payoutKind = kind;
}

void TKredit::SetInterestKind(std::uint8_t kind)
{
    m_interestKind = kind;
}

void TKredit::SetDisagio(Extended disagio)
{
    m_disagio = disagio;
}

void TKredit::SetLender(const QString& lender)
{
    m_lender = lender.left(kMaxNameLength);
}

void TKredit::SetPayRepayment(bool on)
{
    m_payRepayment = on ? 1 : 0;
}

void TKredit::SetPayInterest(bool on)
{
    m_payInterest = on ? 1 : 0;
}

void TKredit::SetRepaymentBegin(int month)
{
    // A month equal to the default is stored as -1 and then follows later changes. Start month and
    // interval therefore have to be set before this call.
    m_firstRepayment = month == GetStartMonth() + MonthsOfInterval() ? -1 : month;
}

void TKredit::SetFirstInterest(int month)
{
    m_firstInterest = month == GetStartMonth() + MonthsOfInterval() ? -1 : month;
}

void TKredit::SetManualRepayments(const model::TRealList* series)
{
    if (series)
        m_manualRepayments = *series;
}

void TKredit::SetManualInterest(const model::TRealList* series)
{
    if (series)
        m_manualInterest = *series;
}

void TKredit::SetUmschuldung(const TUmschuldung& block)
{
    m_umschuldung = block;
}

void TKredit::MovePayout(int month)
{
    TKreditValues v = OwnValues();
    v.MovePayout(month);
    // The start month first, because the two setters after it compare with the default that it
    // determines.
    SetStartMonth(v.startMonth);
    SetFirstInterest(v.firstInterest);
    SetRepaymentBegin(v.firstRepayment);
}

// ------------------------------------------------------------ values

TKreditValues TKredit::OwnValues() const
{
    TKreditValues v;
    static_cast<TVorgabenValues&>(v) = BaseValues();
    v.lender = m_lender;
    v.loanType = m_loanType;
    v.manual = m_manual;
    v.disagio = m_disagio;
    v.annualRate = m_annualRate;
    v.interval = m_interval;
    v.term = m_term;
    v.annuity = m_annuity;
    v.repaymentRate = m_repaymentRate;
    v.payoutKind = m_payoutKind;
    // Both first months go out as real month numbers; the -1 of the default stays inside the loan.
    v.firstInterest = GetFirstInterest();
    v.firstRepayment = GetRepaymentBegin();
    v.interestKind = m_interestKind;
    v.payRepayment = m_payRepayment != 0;
    v.payInterest = m_payInterest != 0;
    v.umschuldung = m_umschuldung;
    v.manualRepayments.list = m_manualRepayments;
    v.manualInterest.list = m_manualInterest;
    return v;
}

TKreditValues TKredit::Values() const
{
    TKreditValues v = OwnValues();
    for (const TKredit* next = m_next.get(); next; next = next->m_next.get())
        v.followUps.push_back(next->OwnValues());
    return v;
}

TKreditApplyResult TKredit::CheckLoan(const TKreditValues& v, bool head, TKreditField only)
{
    using F = TKreditField;
    // One row per rule, in the order in which they are reported. A field may have several rows, as
    // the first repayment has.
    struct TRule {
        F field;
        bool broken;
        const char* text;
    };
    // The rules on term, instalment and first months apply to a computed schedule; a manual loan
    // takes its payments from its series instead.
    const bool computed = v.manual == kComputed;
    // Comparisons are written so that a value that is no number breaks them.
    const TRule rules[] = {
        {F::Name, head && v.name.trimmed().isEmpty(), "Bitte geben Sie eine Kreditbezeichnung ein."},
        {F::Amount, !(v.amount >= 0), "Die Kredithöhe darf nicht negativ sein."},
        {F::Disagio, !(v.disagio >= 0 && v.disagio < 1),
         "Das Disagio muss mindestens 0 % und weniger als 100 % betragen."},
        {F::Repayment, computed && v.loanType == kInstalment && !(v.repaymentRate >= 0),
         "Die Tilgung darf nicht negativ sein."},
        {F::Term, computed && !(v.term > 0), "Die Laufzeit der Tilgung muss größer als 0 sein."},
        {F::FirstInterest, computed && v.firstInterest <= v.startMonth,
         "Die erste Zinszahlung muss nach dem Auszahlungsdatum liegen."},
        {F::FirstRepayment, computed && v.firstRepayment <= v.startMonth,
         "Der Tilgungsbeginn muss nach dem Auszahlungsdatum liegen."},
        {F::FirstRepayment, computed && v.firstRepayment < v.firstInterest,
         "Der Tilgungsbeginn darf nicht vor der ersten Zinszahlung liegen."},
        {F::Restructuring, v.umschuldung.restructured && v.umschuldung.month <= v.startMonth,
         "Das Datum der Umschuldung muss nach dem Auszahlungsdatum liegen."},
        {F::Fee, !(v.umschuldung.fee >= 0), "Die Vorfälligkeitsgebühr darf nicht negativ sein."},
    };
    // The first broken rule wins. With a field given, rules of other fields are passed over, so
    // one input can be checked while others are still incomplete.
    for (const TRule& rule : rules)
        if (rule.broken && (only == F::None || rule.field == only))
            return {QString::fromUtf8(rule.text), rule.field};
    return {};
}

TKreditApplyResult TKredit::Check(const TKreditValues& v, TKreditField only) const
{
    TKreditApplyResult result = CheckLoan(v, IsHead(), only);
    // A check of a single field concerns this loan alone, so the follow-ups are not looked at.
    if (!result.Ok() || only != TKreditField::None)
        return result;
    // Numbers the follow-ups from the head, wherever the check starts: for the head its first
    // follow-up is 1, for that follow-up the next one is 2.
    int position = 0;
    for (const TKredit* previous = m_previous; previous; previous = previous->m_previous)
        ++position;
    for (const TKreditValues& next : v.followUps) {
        ++position;
        // Checked as not being the head, so a follow-up may have an empty name.
        result = CheckLoan(next, false);
        if (!result.Ok())
            return {QStringLiteral("%1. Umschuldung Kredit: %2").arg(position).arg(result.message),
                    TKreditField::Restructuring};
    }
    return {};
}

void TKredit::StoreOwnValues(const TKreditValues& v)
{
    StoreBaseValues(v);
    StoreConditions(v);
    m_lender = v.lender.left(kMaxNameLength);
    m_loanType = v.loanType;
    m_manual = v.manual;
    m_disagio = v.disagio;
    m_payoutKind = v.payoutKind;
    m_interestKind = v.interestKind;
    m_payRepayment = v.payRepayment ? 1 : 0;
    m_payInterest = v.payInterest ? 1 : 0;
    m_umschuldung = v.umschuldung;
    m_manualRepayments = v.manualRepayments.list;
    m_manualInterest = v.manualInterest.list;
    // Their defaults follow payout and interval, which are stored by now.
    SetFirstInterest(v.firstInterest);
    SetRepaymentBegin(v.firstRepayment);
}

void TKredit::StoreValues(const TKreditValues& v)
{
    StoreOwnValues(v);
    // Existing follow-ups are reused in order and missing ones created.
    TKredit* loan = this;
    for (const TKreditValues& next : v.followUps) {
        if (!loan->m_next) {
            loan->m_next = std::make_unique<TKredit>(Context());
            loan->m_next->m_previous = loan;
        }
        loan = loan->m_next.get();
        loan->StoreOwnValues(next);
    }
    // Cuts whatever the values do not contain. With three follow-ups stored and one given, the
    // second and third are freed; an empty list drops the whole chain, so a caller must pass the
    // follow-ups it wants to keep.
    loan->m_next.reset();
}

QString TKredit::BrokenRule() const
{
    return Check(Values()).message;
}

void TKredit::SetFollowUp(std::unique_ptr<TKredit> next)
{
    if (next.get() == m_next.get())
        return;
    // Frees the former follow-up together with everything behind it. A caller who still needs that
    // part takes it out with TakeFollowUp beforehand.
    m_next = std::move(next);
    if (m_next)
        m_next->m_previous = this;
}

std::unique_ptr<TKredit> TKredit::TakeFollowUp()
{
    // The back pointer is cleared before ownership goes, since the loan handed out may outlive
    // this one.
    if (m_next)
        m_next->m_previous = nullptr;
    return std::move(m_next);
}

void TKredit::MoveAssetShare(TAbuItem& asset, Extended amount, std::uint8_t, int sign) const
{
    // The sign decides whether the amount is added to the asset's loan share or taken off; the
    // kind has no influence.
    asset.SetKreditanteil(asset.GetKreditanteil() + sign * amount);
}

void TKredit::ShiftPeriods(int shift, int oldCount, int newCount)
{
    for (model::TRealList* series : {&m_manualRepayments, &m_manualInterest}) {
        // Read before anything moves. Needs oldCount to be at least 1.
        const Extended last = series->GetItem(oldCount - 1);
        if (shift != 0)
            series->Shift(shift, shift < 0 ? last : 0);
        series->SetCount(newCount);
        // New periods at the end continue the last value: 1, 2, 3 extended from three to five
        // periods without a shift becomes 1, 2, 3, 3, 3.
        for (int i = oldCount; i < newCount; ++i)
            series->SetItem(i, last);
    }
    if (m_next)
        m_next->ShiftPeriods(shift, oldCount, newCount);
}

void TKredit::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    periods.Mark(m_manualRepayments);
    periods.Mark(m_manualInterest);
    if (m_next)
        m_next->MarkValuedPeriods(periods);
}

// ------------------------------------------------------------ schedules

int TKredit::NextDue(int i, bool started) const
{
    // The next payment is one interval on, unless a first month comes sooner. Quarterly, payout 0,
    // first interest 2, first repayment 7: payments fall in 2, 5, 7 (not 8) and then 10. Once the
    // repayment month has passed, started must be true, or the date would jump back to it.
    int b = i + MonthsOfInterval();
    const int firstInterest = GetFirstInterest();
    if (b >= firstInterest && i < firstInterest)
        b = firstInterest;
    const int firstRepayment = GetRepaymentBegin();
    if (!started && b >= firstRepayment)
        b = firstRepayment;
    return b;
}

void TKredit::PrepareRun()
{
    // Changes the loan itself, not a copy. As the run goes from the head onwards, each follow-up
    // finds the variants of its predecessor already settled.
    if (m_umschuldung.restructured)
        SetPayInterest(true);
    if (m_previous)
        SetVariants(m_previous->GetVariants());
}

Extended TKredit::RunSchedule(int lastMonth, TKreditBooking* booking)
{
    // One loop serves two purposes: with a booking it reports each month's events, without one it
    // just finds what is owed at lastMonth.
    const bool full = booking != nullptr;
    const int m = MonthsOfInterval();
    const Extended p = m_annualRate;
    const Extended a = m_annuity;
    const Extended k0 = GetAmount();
    const int payout = GetStartMonth();
    const int firstRepayment = GetRepaymentBegin();
    const bool restructuring = HasRestructuring();
    const bool beginKind = m_interestKind == kBeginOfMonth;

    Extended r = k0;               // remaining principal
    Extended zm = k0 * p / 12;     // one month's interest on r
    Extended zacc = 0;             // interest accrued, not yet paid
    int k = 0;                     // months of accrued interest
    bool started = false;
    const Extended am = a / m;     // the annuity's share of a month
    int due = NextDue(payout, false);

    // Ends with the last month or as soon as nothing is owed. A restructuring month after the full
    // repayment is therefore not reached.
    for (int i = payout; i <= lastMonth && r > 0; ++i) {
        platform::Ui().ProcessEvents();
        Extended zp = 0;
        Extended t = 0;
        bool payment = false;
        bool restructNow = false;
        // The payout month has no payment. It bears a full month's interest if the money comes at
        // its beginning, otherwise none.
        if (i == payout) {
            if (m_payoutKind == kBeginOfMonth) {
                zp = zm;
                k = 1;
            } else {
                zp = 0;
                k = 0;
            }
            zacc += zp;
        } else {
            restructNow = restructuring && i == m_umschuldung.month;
            // Uses m_next untested, as HandOver does, so HasRestructuring has to imply a
            // follow-up.
            const bool followUpBegins = restructNow && m_next->m_payoutKind == kBeginOfMonth;
            if (full && restructNow) {
                // The follow-up bears this month's interest when it pays
                // out at the month's beginning; otherwise this loan pays it.
                if (followUpBegins)
                    zm = 0;
                else
                    SetPayInterest(true);
            }
            // A restructuring makes its month a payment month outside the regular dates if
            // repayment or interest is to be settled then.
            payment = i == due || (restructNow && (m_payRepayment || m_payInterest));
            if (payment) {
                // With interest from the beginning of the month, this month's share was already
                // counted at the previous payment, so nothing is added now.
                if (beginKind) {
                    zp = 0;
                } else {
                    zp = zm;
                    ++k;
                }
                // The month's interest is paid with the restructuring, so it
                // is this loan's expense as well.
                if (full && restructNow && !followUpBegins && beginKind)
                    zp = zm;
                zacc += zp;
                // Before the first repayment month a payment covers interest alone. In the
                // restructuring month the instalment is paid just when the loan says so; otherwise
                // it stays in the principal handed over.
                if (i >= firstRepayment && (!restructNow || m_payRepayment)) {
                    started = true;
                    if (m_loanType == kAnnuity) {
                        // The annuity counts by months, so a short first interval pays less. With
                        // a = 100, quarterly, 12 interest a month: three months give 100 - 36 =
                        // 64, two give 66.67 - 24 = 42.67. A longer stretch of four is capped at
                        // one annuity, 100 - 48 = 52.
                        t = k * am - zacc;
                        if (a < t + zacc)
                            t = a - zacc;
                        if (t < 0)
                            t = 0;
                    } else {
                        // A fixed part of the original amount: 1200 at 0.25 a year, quarterly, is
                        // 1200 * 3 * 0.25 / 12 = 75. The check below trims the last instalment to
                        // what is left.
                        t = k0 * m * m_repaymentRate / 12;
                    }
                    if (t > r)
                        t = r;
                }
            } else {
                ++k;
                zp = zm;
                zacc += zm;
            }
        }
        if (payment) {
            if (t > 0) {
                if (booking)
                    booking->Repayment(i, t);
                r -= t;
                // Must be renewed before the next month accrues: with 1200 at 12 % the month costs
                // 12, after repaying 75 it costs 1125 * 0.12 / 12 = 11.25.
                zm = r * p / 12;
            }
            // The interest on the reduced balance starts the next interval;
            // after a restructuring that interval is the follow-up's.
            if (beginKind && !restructNow)
                zp += zm;
        }
        // Called before the accrual is reset, because zacc is the amount being paid. With interest
        // from the month's beginning, zp already holds the next interval's first month and zacc
        // does not, so that part stays owed until the next payment.
        if (booking)
            booking->Interest(i, zp, zacc, payment);
        if (payment) {
            // The next interval starts with one month already counted, matching the amount added
            // to zp above; otherwise it starts empty.
            if (beginKind) {
                k = 1;
                zacc = zm;
            } else {
                k = 0;
                zacc = 0;
            }
            due = NextDue(i, started);
        }
        // This loan ends here. The fee is booked first, while the booking still points to this
        // loan, and the answer is that of the follow-up.
        if (restructNow) {
            if (booking)
                booking->Fee(i, m_umschuldung.fee);
            return HandOver(i, r, booking, lastMonth);
        }
    }
    // Principal plus interest accrued but not yet paid, so between two payment dates it is above
    // the pure principal.
    return r + zacc;
}

Extended TKredit::RunManual(TKreditBooking& booking)
{
    const model::TTime& time = Model().Time();
    Extended r = GetAmount();
    for (int i = 0; r > 0 && i < booking.Periods(); ++i) {
        // Tested before the period's values are used, so from the first period that starts at or
        // after the restructuring month the follow-up takes over and this loan's later entries are
        // ignored.
        if (HasRestructuring() && time.PeriodToMonth(i) >= m_umschuldung.month)
            return HandOver(m_umschuldung.month, r, &booking, time.GetEndMonth());
        // Entries beyond the debt are trimmed: 100 with repayments of 60 and 60 books 60 and 40.
        // The loop then ends, so interest entered for later periods is not booked.
        Extended t = m_manualRepayments.GetItem(i);
        if (t > r)
            t = r;
        const Extended z = m_manualInterest.GetItem(i);
        if (t != 0 || z != 0)
            booking.ManualPeriod(i, t, z);
        r -= t;
    }
    return 0;
}

Extended TKredit::HandOver(int month, Extended remaining, TKreditBooking* booking, int lastMonth)
{
    TKredit& next = *m_next;
    // An amount of 0 means that the follow-up takes over whatever remains. The setter is used so
    // that its annuity is recalculated for that amount.
    if (next.GetAmount() == 0)
        next.SetAmount(remaining);
    next.PrepareRun();
    // Just the balance is wanted: the follow-up is asked for the same month, and the row counter
    // is a dummy.
    if (!booking) {
        int row = 0;
        return next.Calculate(lastMonth, row, nullptr, 0);
    }
    // A follow-up of another amount is a new loan: the old one is repaid
    // with what remains and the new one paid out, so that liabilities and
    // cash stay as the schedules say.
    const bool newLoan = booking->InPlan(month) && next.GetAmount() != remaining;
    // Example without disagio: 80 remain and the follow-up is for 100, so 80 is repaid and 100
    // paid out, and cash rises by 20. With equal amounts neither is booked and the liability runs
    // on. It comes before Book, which switches the booking to the follow-up.
    if (newLoan && remaining > 0)
        booking->Repayment(month, remaining);
    next.Book(*booking, newLoan);
    return 0;
}

void TKredit::Book(TKreditBooking& booking, bool payoutInPlan)
{
    // The distance from the head; together with the head's ID it identifies the payout row of this
    // loan.
    int chainIndex = 0;
    for (const TKredit* loan = m_previous; loan; loan = loan->m_previous)
        ++chainIndex;
    booking.SetCurrent(*this, chainIndex);
    const int d = booking.PeriodOf(GetStartMonth());
    // A payout after the horizon books nothing. Inside it, a follow-up is paid out just when
    // HandOver calls it a new loan. Before it, the amount goes into the opening column.
    if (d >= 0 && d < booking.Periods()) {
        if (IsHead() || payoutInPlan)
            booking.Payout(GetStartMonth(), GetAmount(), GetAmount() * (1 - m_disagio),
                           GetName().isEmpty() && m_previous ? m_previous->GetName() : GetName());
    } else if (d < 0) {
        booking.OpeningPayout(GetAmount());
    }
    if (m_manual == kManual)
        RunManual(booking);
    else
        RunSchedule(Model().Time().GetEndMonth(), &booking);
}

Extended TKredit::Calculate(int period, int& row, calc::TCalcResults* results, int)
{
    PrepareRun();
    const model::TTime& time = Model().Time();
    if (period == kVorgabenBeforeHorizon)
        return GetStartMonth() < time.GetBeginMonth() ? GetAmount() : 0;
    if (period >= 0) {
        // A period from 0 is a month number here, not a plan period: it is compared with the start
        // month and is the last month of the run.
        if (period < GetStartMonth())
            return 0;
        // A manual loan answers its full amount for each month from the payout on; its repayment
        // series plays no part in this.
        if (m_manual == kManual)
            return GetAmount();
        return RunSchedule(period, nullptr);
    }
    if (period != kVorgabenBook)
        return 0;

    // The rows of the chain in the repayment and the interest plan, in
    // every pass alike, so that the rows of the loans after it stay where
    // the first pass made them.
    const calc::TVari& vari = Model().Vari();
    calc::TKumuFeld* repayments = calc::FindResultTable(results, calc::kReportTilgungsplan);
    calc::TKumuFeld* interest = calc::FindResultTable(results, calc::kReportZinsplan);
    for (TKredit* loan = this; loan; loan = loan->HasRestructuring() ? loan->m_next.get() : nullptr) {
        if (vari.GetPassNumber() <= 1) {
            const QString name = model::AppendCurrencyUnit(loan->GetName(), Model().CurrencyUnit());
            if (repayments)
                repayments->AddRow(1, name);
            if (interest)
                interest->AddRow(1, name);
        }
        // Counted in each pass although rows are added in the first alone. The number is this
        // loan's row in both plans, so the caller's counter has to start equally in each pass.
        loan->m_ownRow = ++row;
    }
    // Placed after the counting, so a loan outside the current variant still takes up its rows and
    // the numbers of the loans behind it do not change.
    if (!results || !IsInVariant(vari.GetCurrentSlot()))
        return 0;
    // Lives for this one pass, so its work series start at 0 each time and nothing is carried over
    // from the pass before.
    TKreditBooking booking(*this, results);
    Book(booking, false);
    booking.Finish();
    return 0;
}

} // namespace finance
