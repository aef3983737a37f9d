// The postings of the opening-balance positions into the report tables of a
// calculation pass: opening values into the column of period 1, movements of
// period i (from 0) into the column of period i + 1. A report missing from
// the results is skipped; a zero value books nothing.

#include "balance/bilanzpos.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <array>
#include <initializer_list>

namespace balance {

namespace {

// Row 22 "SALDO" of the liquidity plan, found as the table's last row.
constexpr int kLastRow = -1;

// Resolves the tables of a pass once, so the Calc methods can post by report number without
// testing for a missing table. It owns neither the tables nor the TVari it refers to and must not
// outlive the model or the results.
class TPoster {
public:
    TPoster(structure::TPlanModel& model, const calc::TCalcResults* results) : m_vari(model.Vari())
    {
        // Reports are numbered 0 to 16, the indexes of m_tables. Table does not check its
        // argument, so a higher report number needs a larger array first.
        for (int number = 0; number < int(m_tables.size()); ++number)
            m_tables[std::size_t(number)] = calc::FindResultTable(results, number);
    }

    calc::TKumuFeld* Table(int report) const { return m_tables[std::size_t(report)]; }

    // Adds value to the rows of a report in the column of period (from 1).
    void Add(int report, std::initializer_list<int> rows, int period, Extended value) const
    {
        calc::TKumuFeld* table = Table(report);
        if (value == 0 || !table)
            return;
        // Callers pass periods from 1, while their loops run from 0; hence the i + 1 in the calls.
        const int column = m_vari.GetColumn(period);
        // Rows count from 1, so the row count is itself the number of the last row: in a table of
        // 22 rows kLastRow becomes 22.
        for (int row : rows)
            table->AddValue(row == kLastRow ? int(table->GetRowCount()) : row, column, value);
    }

    // Reads what has been posted up to now, so the answer depends on which Calc methods ran
    // before. A missing table reads as 0.
    Extended Get(int report, int row, int period) const
    {
        calc::TKumuFeld* table = Table(report);
        return table ? table->GetValue(row, m_vari.GetColumn(period)) : 0;
    }

private:
    const calc::TVari& m_vari;
    std::array<calc::TKumuFeld*, 17> m_tables{};
};

void Pump()
{
    platform::Ui().ProcessEvents();
}

int Periods(structure::TPlanModel& model)
{
    return model.Time().GetPeriodCount();
}

// A release of reserve used for the result in period i (from 0): it leaves
// the reserve for the year's result, which the next period carries forward.
void PostRelease(const TPoster& post, int i, int periods, Extended r)
{
    if (r == 0)
        return;
    // Rows 16 and 19 offset each other within the column. With r = 100 and i = 0, period 1 gets
    // -100 in row 16 and +100 in row 19; period 2 then gets +100 in row 18 and -100 in row 19.
    post.Add(3, {16}, i + 1, -r);
    post.Add(3, {19}, i + 1, r);
    // The last period has no following column, so its release stays in row 19.
    if (i < periods - 1) {
        post.Add(3, {18}, i + 2, r);
        post.Add(3, {19}, i + 2, -r);
    }
    post.Add(4, {1, 2, 3, 9}, i + 1, r);
    post.Add(7, {1, 2, 3}, i + 1, r);
    post.Add(16, {2, 1}, i + 1, r);
}

} // namespace

void TAV::Calc(calc::TCalcResults* results)
{
    // A position that belongs to no model has neither horizon nor columns and books nothing.
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    const int periods = Periods(*m_model);
    post.Add(3, {1, 2, 4}, 1, m_finanz.GetValue());
    for (int i = 0; i < periods; ++i) {
        Pump();
        const int p = i + 1;
        const Extended z = m_finanz.GetZugang(i);
        post.Add(3, {2, 4}, p, z);
        // An addition only exchanges money for assets: rows 2 and 4 rise by what rows 5 and 11
        // lose, so the total in row 1 is left alone.
        post.Add(3, {5, 11}, p, -z);
        post.Add(9, {12, 21, kLastRow}, p, -z);

        const Extended a = m_finanz.GetAbgang(i);
        // The disposal leaves at cost and the proceeds come in separately below, so row 1 changes
        // by the difference. With a = 100 and e = 130 it gets -100 and +130, the gain of 30 posted
        // as d.
        post.Add(3, {1, 2, 4}, p, -a);

        const Extended e = m_finanz.GetErloes(i);
        post.Add(3, {1, 5, 11}, p, e);
        post.Add(9, {4, 11, kLastRow}, p, e);

        const Extended d = e - a;
        // A sale at cost has no result. The test must stay behind the postings of a and e, which
        // are due in that case too.
        if (d == 0)
            continue;
        post.Add(4, {1, 2, 13}, p, d);
        // The sign picks the row, but the value keeps it: d = -30 puts -30 into row 16 here, while
        // rows 3 and 5 of report 16 below take the loss as +30.
        post.Add(4, {d > 0 ? 14 : 16}, p, d);
        post.Add(16, {2}, p, d);
        if (d > 0)
            post.Add(16, {1}, p, d);
        else
            post.Add(16, {3, 5}, p, -d);
        post.Add(7, {1, 2, 3}, p, d);
    }
}

void TUV::Calc(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    const int periods = Periods(*m_model);
    post.Add(9, {1, kLastRow}, 1, m_guthaben);
    post.Add(3, {1, 5, 11}, 1, m_guthaben);
    post.Add(3, {1, 5, 9}, 1, m_forderungen.GetStart());
    post.Add(3, {1, 5, 10}, 1, m_wertpapiere.GetStart());
    for (int i = 0; i < periods; ++i) {
        const int p = i + 1;
        const Extended f = m_forderungen.GetItem(i);
        post.Add(9, {4, 10, kLastRow}, p, f);
        // A collected receivable moves from row 9 to row 11. Both lie under the same totals, so
        // rows 1 and 5 must not be posted again.
        post.Add(3, {9}, p, -f);
        post.Add(3, {11}, p, f);
        // Sales of securities count as collections in the liquidity plan.
        const Extended w = m_wertpapiere.GetItem(i);
        post.Add(9, {4, 10, kLastRow}, p, w);
        post.Add(3, {10}, p, -w);
        post.Add(3, {11}, p, w);
    }

    post.Add(3, {1, 5, 6, 8}, 1, m_lager.GetValue());
    for (int i = 0; i < periods; ++i) {
        Pump();
        const int p = i + 1;
        // One set of rows serves both directions, additions with a plus and disposals with a minus
        // sign, so the two cannot drift apart when a row is added.
        const auto change = [&](Extended v) {
            post.Add(3, {1, 5, 6, 8}, p, v);
            post.Add(4, {1, 2, 3, 7}, p, v);
            post.Add(16, {1, 2}, p, v);
            post.Add(2, {1, 5}, p, v);
            post.Add(7, {1, 2, 3}, p, v);
        };
        change(m_lager.GetZugang(i));
        change(-m_lager.GetAbgang(i));
        // Proceeds are posted in full because the cost of the goods sold has already gone out
        // through change. A disposal of 80 sold for 100 adds -80 and +100 to rows 1 to 3 of report
        // 4, a result of 20.
        const Extended e = m_lager.GetErloes(i);
        post.Add(3, {1, 5, 11}, p, e);
        post.Add(4, {1, 2, 3, 4, 5}, p, e);
        post.Add(16, {1, 2}, p, e);
        post.Add(2, {1, 2, 3}, p, e);
        post.Add(7, {1, 2, 3}, p, e);
        post.Add(9, {4, 8, kLastRow}, p, e);
    }
}

// Takes its base from rows 7 to 10 of report 3, so it must run after every posting to those rows,
// such as those of TUV::Calc; earlier it would charge interest on too little.
void TUV::CalcZinsen(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    if (!post.Table(calc::kReportPlanbilanz))
        return;
    const int periods = Periods(*m_model);
    const int months = m_model->Time().MonthsPerPeriod();
    model::TRealList interest(periods);
    for (int i = 0; i < periods; ++i) {
        // Scales a yearly rate to the length of a period: 0.06 with 3 months gives 0.015, which on
        // a base of 1000 makes 15 of interest.
        const Extended rate = m_model->KalkKost().GetInterestRate(i) * months / 12;
        Extended base = 0;
        for (int row : {7, 8, 9, 10})
            base += post.Get(3, row, i + 1);
        // Without a positive base the period keeps its 0 in the interest series and gets no
        // posting.
        if (base <= 0)
            continue;
        const Extended z = rate * base;
        interest.SetItem(i, z);
        post.Add(6, {1, 2, 4}, i + 1, z);
    }
    calc::TBABCube* bab = calc::FindBABCube(results);
    calc::TKTCube* kt = calc::FindKTCube(results);
    // Report 6 has its values by now; only the booking into the cubes depends on both of them
    // being there.
    if (interest.IsZero() || !bab || !kt)
        return;
    // The request is given the address of the local series, which stays alive until FreeCalcRec
    // has run.
    auto request = calc::NewCalcRec(calc::kCalcRecImputedInterest, QStringLiteral("kalkulatorische Zinsen"), -1,
                                    &interest, m_umlage.BookingTarget(), calc::TBookingTarget(),
                                    calc::kCalcRecCosts);
    calc::BookCalcRec(request.get(), bab, kt);
    calc::FreeCalcRec(request);
}

void TEK::Calc(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    const int periods = Periods(*m_model);

    post.Add(3, {12, 13, 16}, 1, m_kr.GetValue());
    for (int i = 0; i < periods; ++i) {
        Pump();
        const Extended z = m_kr.GetZufuehrung(i);
        post.Add(3, {1, 5, 11, 12, 13, 16}, i + 1, z);
        post.Add(9, {4, 11, kLastRow}, i + 1, z);
        PostRelease(post, i, periods, m_kr.GetAufloesung(i));
    }

    for (int i = 0; i < periods; ++i) {
        Pump();
        const int p = i + 1;
        const Extended c = m_gk.GetAenderung(i);
        // Both sides of the balance move by c, which may be negative for a withdrawal.
        post.Add(3, {1, 5, 11, 12, 13, 14}, p, c);
        // Only the rows of report 9 depend on the direction: c = -40 goes as -40 into rows 12 and
        // 21, and the last row takes c either way.
        if (c >= 0)
            post.Add(9, {4, 11}, p, c);
        else
            post.Add(9, {12, 21}, p, c);
        post.Add(9, {kLastRow}, p, c);
        post.Add(7, {1, 10, 15}, p, c);
        PostRelease(post, i, periods, m_gk.GetAufloesung(i));
    }

    post.Add(3, {14}, 1, m_gk.GetValue());
    post.Add(3, {17}, 1, m_gewinnruecklagen);
    // Rows 12 and 13 are totals and take the sum of what rows 14 and 17 got, on top of m_kr above.
    // With 100 in m_kr, 500 in m_gk and 200 in m_gewinnruecklagen they receive 800.
    post.Add(3, {12, 13}, 1, m_gk.GetValue() + m_gewinnruecklagen);
}

void TRS::Calc(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    const int periods = Periods(*m_model);
    post.Add(3, {12, 24}, 1, m_value);
    for (int i = 0; i < periods; ++i) {
        const int p = i + 1;
        const Extended r = m_aufloesung.GetItem(i);
        // A release lowers rows 12 and 24 and raises the result by the same amount. No money
        // flows, so report 9 gets nothing.
        post.Add(3, {12, 24}, p, -r);
        post.Add(4, {1, 2, 3, 9}, p, r);
        post.Add(16, {1, 2}, p, r);
        post.Add(2, {1, 7}, p, r);
        post.Add(7, {1, 2, 3}, p, r);
    }
}

void TVBK::Calc(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    const TPoster post(*m_model, results);
    const int periods = Periods(*m_model);
    post.Add(3, {12, 25, 27}, 1, m_lieferungen.GetStart());
    for (int i = 0; i < periods; ++i) {
        const int p = i + 1;
        const Extended t = m_lieferungen.GetItem(i);
        // A payment shortens both sides by t, rows 1, 5 and 11 as well as 12, 25 and 27. It has no
        // effect on the result, so only report 9 follows.
        post.Add(3, {1, 5, 11, 12, 25, 27}, p, -t);
        post.Add(9, {12, 20, kLastRow}, p, -t);
    }
}

} // namespace balance
