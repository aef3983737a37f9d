// TLiquiditaet::Calc: the balancing walk over the liquidity plan at the end
// of a variant's pass (see liquiditaet.h).

#include "balance/liquiditaet.h"

#include "calc/babcube.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/kkkredit.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace balance {

namespace {

// The element of other costs under which the cost units bear the extra
// take-over of mode 1, and its text.
constexpr std::int32_t kAusgleichElement = 6;
const QString kAusgleichText = QStringLiteral("Liquiditätsausgleich");

// The result tables of the step and the two carry-forwards.
class TLiquiTables {
public:
    TLiquiTables(structure::TPlanModel& model, calc::TCalcResults* results)
        : operating(calc::FindResultTable(results, calc::kReportBetriebsergebnis)),
          balance(calc::FindResultTable(results, calc::kReportPlanbilanz)),
          profit(calc::FindResultTable(results, calc::kReportGuV)),
          funds(calc::FindResultTable(results, calc::kReportKapitalfluss)),
          liquidity(calc::FindResultTable(results, calc::kReportLiquiditaet)),
          debtService(calc::FindResultTable(results, calc::kReportSchuldendienst)),
          repayments(calc::FindResultTable(results, calc::kReportTilgungsplan)),
          interest(calc::FindResultTable(results, calc::kReportZinsplan)),
          spending(calc::FindResultTable(results, calc::kReportAusgabewirksam)),
          m_vari(model.Vari()),
          m_periods(model.Time().GetPeriodCount())
    {
    }

    int Periods() const { return m_periods; }
    int Column(int period) const { return m_vari.GetColumn(period); }
    // The closing balance "SALDO": the liquidity plan's last row.
    int Saldo() const { return liquidity ? liquidity->GetRowCount() : 0; }

    // The rows += v in period p (from 1); nothing for an absent table.
    void Add(calc::TKumuFeld* table, std::initializer_list<int> rows, int p, Extended v) const
    {
        if (!table)
            return;
        for (int row : rows)
            table->AddValue(row, Column(p), v);
    }

    // Cash changes by v in period p: the period closes with it, and every
    // later period opens and closes with it.
    void CarryCash(int p, Extended v) const
    {
        const int saldo = Saldo();
        Add(liquidity, {saldo}, p, v);
        for (int q = p + 1; q <= m_periods; ++q)
            Add(liquidity, {1, saldo}, q, v);
    }

    // The planned balance sheet from period p on: more cash against carried
    // profit, or against bank liabilities.
    void CarryBalance(int p, Extended v, bool liability) const
    {
        for (int q = p; q <= m_periods; ++q) {
            Add(balance, {1, 5, 11, 12}, q, v);
            if (liability)
                Add(balance, {25, 26}, q, v);
            else
                Add(balance, {13, 18}, q, v);
        }
    }

    calc::TKumuFeld* const operating;
    calc::TKumuFeld* const balance;
    calc::TKumuFeld* const profit;
    calc::TKumuFeld* const funds;
    calc::TKumuFeld* const liquidity;
    calc::TKumuFeld* const debtService;
    calc::TKumuFeld* const repayments;
    calc::TKumuFeld* const interest;
    calc::TKumuFeld* const spending;

private:
    const calc::TVari& m_vari;
    const int m_periods;
};

// One period's take-over, credit drawn (above 0) or repaid (below 0) and
// credit interest charged (0 or below), into the reports.
void BookPeriod(const TLiquiTables& t, calc::TDrillDown& drillDown, int p, Extended take, Extended credit,
                Extended kkInt)
{
    const int i = p - 1;
    const bool collecting = drillDown.IsActive(true);
    Extended cash = 0;
    if (take != 0) {
        // EINZAHLUNGEN, Umsatzerlöse.
        t.Add(t.liquidity, {4, 8}, p, take);
        cash = take;
    }
    if (credit > 0) {
        t.Add(t.liquidity, {3}, p, credit); // Aufnahme Kontokorrentkredit
        if (collecting)
            drillDown.AddValue(51, credit, i, {}, {-1}, 54);
    } else if (credit < 0) {
        t.Add(t.liquidity, {12, 18}, p, credit); // AUSZAHLUNGEN, Verrechnung Kontokorrentkredit
        if (collecting)
            drillDown.AddValue(11, credit, i, {}, {-1}, 7);
    }
    cash += credit;
    if (kkInt != 0) {
        t.Add(t.liquidity, {12, 19}, p, kkInt); // AUSZAHLUNGEN, Zinsen Kontokorrentkredit
        cash += kkInt;
        if (collecting)
            drillDown.AddValue(10, kkInt, i, {}, {-1}, 6);
    }
    if (cash != 0)
        t.CarryCash(p, cash);

    // Planned balance sheet: take-over and interest are the period's result,
    // credit is a bank liability.
    const Extended result = take + kkInt;
    if (result != 0) {
        t.Add(t.balance, {1, 5, 11, 12, 13, 19}, p, result);
        t.CarryBalance(p + 1, result, false);
    }
    if (credit != 0) {
        t.Add(t.balance, {1, 5, 11, 12, 25, 26}, p, credit);
        t.CarryBalance(p + 1, credit, true);
    }

    if (take != 0) {
        t.Add(t.profit, {1, 2, 3, 4, 5}, p, take);
        t.Add(t.spending, {1, 2}, p, take);
        t.Add(t.operating, {1, 2, 3}, p, take);
    }
    if (kkInt != 0) {
        t.Add(t.profit, {1, 2, 13, 17}, p, kkInt);
        if (collecting)
            drillDown.AddValue(9, kkInt, i, {}, {-1}, 6);
        t.Add(t.spending, {1, 2}, p, kkInt);
    }
    if (credit != 0)
        t.Add(t.funds, {1, 10, credit > 0 ? 11 : 12}, p, credit); // Darlehensaufnahme / Darlehenstilgung
    if (credit < 0) {
        t.Add(t.debtService, {1, 2}, p, -credit);
        t.Add(t.repayments, {1, 2}, p, -credit);
    }
    if (kkInt < 0) {
        t.Add(t.debtService, {1, 3}, p, -kkInt);
        t.Add(t.interest, {1, 2}, p, -kkInt);
        t.Add(t.funds, {1, 2, 3}, p, kkInt);
    }
}

// Mode 1: the extra take-over per period spread over the cost-unit leaves
// in proportion to their positive results; total is the cost units' result,
// which the leaves' losses are added back to.
void SpreadOverCostUnits(structure::TPlanModel& model, calc::TKTCube& cube, const std::vector<Extended>& extra,
                         const model::TRealList* total)
{
    const int periods = int(extra.size());
    std::vector<Extended> positive(extra.size(), 0);
    for (int i = 0; i < periods; ++i)
        positive[std::size_t(i)] = total ? total->GetItem(i) : 0;

    std::vector<std::pair<const model::TNode*, std::vector<Extended>>> leaves;
    for (const model::TNode* node : model::LeafNodes(model.Strukt(structure::StructureKind::KT).Tree().GetRoot())) {
        const auto values = cube.GetNodeValues(node, -1, true);
        if (!values)
            continue;
        std::vector<Extended> n(extra.size(), 0);
        for (int i = 0; i < periods; ++i) {
            const Extended v = values->GetItem(i);
            if (v < 0)
                positive[std::size_t(i)] += -v;
            else
                n[std::size_t(i)] = v;
        }
        leaves.emplace_back(node, std::move(n));
    }

    cube.AddOtherElement(kAusgleichElement, kAusgleichText, false);
    for (const auto& [node, n] : leaves) {
        model::TRealList share(periods);
        for (int i = 0; i < periods; ++i) {
            const Extended c = positive[std::size_t(i)];
            if (c != 0)
                share.SetItem(i, extra[std::size_t(i)] * n[std::size_t(i)] / c);
        }
        cube.Book(node, cube.Structure().CostUnitGroup(*node), &share, calc::kBookOther, calc::kAccountOther,
                  kAusgleichElement);
    }
}

} // namespace

void TLiquiditaet::Calc(structure::TPlanModel& model, calc::TCalcResults* results, finance::TKKKreditList& credits)
{
    const TLiquiTables t(model, results);
    calc::TKTCube* costUnits = calc::FindKTCube(results, calc::kReportKostentraeger);
    calc::TDrillDown& drillDown = model.DrillDown();
    const int periods = t.Periods();

    // The cost units' result: costs less revenues at the top of the tree,
    // what the take-over refunds.
    std::unique_ptr<model::TRealList> costUnitResult;
    if ((GetUebernahme() || m_ausgleich == kAusgleichCredit) && costUnits && t.operating && t.liquidity
        && t.balance && t.profit)
        costUnitResult = costUnits->GetNodeValues(nullptr, -1, true);
    const bool takeOver = costUnitResult && GetUebernahme();

    std::vector<Extended> extra(std::size_t(periods > 0 ? periods : 0), 0);
    credits.Load();

    if (t.liquidity) {
        const int saldo = t.Saldo();
        const Extended periodShare = Extended(model.Time().MonthsPerPeriod()) / 12;
        for (int p = 1; p <= periods; ++p) {
            const int i = p - 1;
            Extended bal = t.liquidity->GetValue(saldo, t.Column(p));

            // The interest due from the draws and repayments before.
            const Extended due = -credits.GetInterest(i);
            credits.SetPeriod(i);
            if (due < 0)
                bal += due;

            Extended take = takeOver ? costUnitResult->GetItem(i) * m_uebernahmeAnteil : 0;
            bal += take;

            // A surplus repays credit in every mode; what it repays is spent,
            // so in mode 1 only the rest lowers the take-over.
            Extended credit = 0;
            if (bal > 0) {
                credit = -credits.Repay(bal);
                bal += credit;
            }

            if (m_ausgleich == kAusgleichTakeOver) {
                if (take != 0 && bal < 0) {
                    const Extended x = -bal / m_uebernahmeAnteil;
                    take += x * m_uebernahmeAnteil;
                    extra[std::size_t(i)] = x;
                } else if (take != 0 && bal > 0 && GetAusgleichUeberschuss()) {
                    const Extended x = bal / m_uebernahmeAnteil;
                    take -= x * m_uebernahmeAnteil;
                    extra[std::size_t(i)] = -x;
                }
            } else if (m_ausgleich == kAusgleichCredit && bal < 0) {
                // The draw also pays the interest it costs in this period;
                // the lines may give less: the rest stays a shortfall.
                credit = credits.DrawCoveringInterest(-bal);
            }
            // The period's interest with what its own draw or repayment adds
            // or saves up to a settlement month inside it.
            const Extended kkInt = credit != 0 ? -credits.GetInterest(i) : due;

            if (take != 0 || credit != 0 || kkInt != 0)
                BookPeriod(t, drillDown, p, take, credit, kkInt);

            // Fixed-deposit interest on a positive opening balance.
            const Extended open = t.liquidity->GetValue(1, t.Column(p));
            const Extended z = open > 0 ? open * periodShare * GetFestgeldzins(i) : 0;
            if (z != 0) {
                t.Add(t.liquidity, {4, 5}, p, z); // EINZAHLUNGEN, Zinsen für Geldanlage
                t.CarryCash(p, z);
                t.Add(t.funds, {1, 2, 3}, p, z);
                t.Add(t.balance, {1, 5, 11, 12, 13, 19}, p, z);
                t.CarryBalance(p + 1, z, false);
                t.Add(t.profit, {1, 2, 13, 15}, p, z); // Zinserträge
                t.Add(t.spending, {1, 2}, p, z);
            }
        }
    }
    if (drillDown.IsActive(true))
        drillDown.Flush();

    credits.BookInterest(results);

    if (m_ausgleich == kAusgleichTakeOver && costUnits) {
        bool any = false;
        for (Extended x : extra)
            any = any || x != 0;
        if (any)
            SpreadOverCostUnits(model, *costUnits, extra, costUnitResult.get());
    }
}

} // namespace balance
