// Loans, a subsidy and a contribution in the whole-model run, checked
// against numbers worked out by hand: the project's transaction database
// (TProject::TransactionDB), one or two variants, the database's archive
// "VDB.VDB", and the current-account credits' list over the project's
// table. The hand model holds no current-account credit: what the run's
// liquidity balancing draws on one is the balancing's, not worked out here.
//
// The model: a yearly horizon of four periods, 2002 to 2005; the imputed
// interest as mean value at the default rate of 5 %. Cost centre
// "Werkstatt", cost unit "A" (group "Standard"). No opening balance, so the
// loans' rows in the repayment and interest plans follow "Kontokorrent"
// (row 2), which stays empty and is dropped at the end of the run.
//
// Loans, all interest posted at the beginning of the month unless said
// otherwise; Zm is a month's interest on the remaining principal R:
//
// "Annuität": 100000 at 6 %, yearly, term 2, paid out 1/2002, first
//   repayment 1/2004; its interest onto cost unit A.
//   a = 100000 (0.06 + 0.06 / (1.06^2 - 1)) = 54543.689320; Zm = 500.
//   2002: 12 Zm = 6000 accrue. 1/2003: pays 6000, the month's 500 starts the
//   next interval; 2003 expense 6000. 1/2004: pays 6000 and repays a - 6000
//   = 48543.69 (R 51456.310680, Zm 257.281553); 2004 expense 12 Zm =
//   3087.38. 1/2005: pays 3087.38 and repays a - 3087.38 = 51456.31 = R.
//   Repaid 0, 0, 48543.69, 51456.31; paid 0, 6000, 6000, 3087.38;
//   expense 6000, 6000, 3087.38, 0.
//
// "Raten": instalments, 80000 at 5 %, half-yearly, 25 % a year (80000 x 6 x
//   0.25 / 12 = 10000 an interval), paid out 7/2002, first interest 1/2003
//   (the default), first repayment 7/2003. Zm = 333.333333.
//   7/2002 .. 12/2002: 6 Zm = 2000 expense. 1/2003 pays 2000; 7/2003 pays
//   2000 and repays 10000 (R 70000, Zm 291.666667); 2003 expense 6 x
//   333.33 + 6 x 291.67 = 3750. 1/2004 pays 1750, repays 10000 (R 60000, Zm
//   250); 7/2004 pays 1500, repays 10000 (R 50000, Zm 208.333333); expense
//   1500 + 1250 = 2750. 1/2005 pays 1250 (R 40000, Zm 166.666667); 7/2005
//   pays 1000 (R 30000, Zm 125); expense 1000 + 750 = 1750.
//   Repaid 0, 10000, 20000, 20000; paid 0, 4000, 3250, 2250;
//   expense 2000, 3750, 2750, 1750.
//
// "Endfällig": final repayment (instalments of 100 % a year), 60000 at 8 %,
//   yearly, paid out 4/2002 at the month's end, interest of a payment
//   month ending the interval just paid, first interest 4/2003, repayment
//   1/2005, disagio 5 %. Zm = 400.
//   Payout: 57000 cash, 60000 liability, 3000 disagio as interest expense.
//   5/2002 .. 12/2002: 8 Zm = 3200. 4/2003 pays 12 Zm = 4800; 4/2004 the
//   same. 1/2005 (the first repayment month comes before 4/2005): pays the
//   9 Zm = 3600 since 4/2004 and repays 60000.
//   Repaid 0, 0, 0, 60000; paid 0, 4800, 4800, 3600;
//   expense 6200 (3200 + disagio 3000), 4800, 4800, 400.
//
// "Umschuldung": instalments, 50000 at 6 %, yearly, 20 % a year (10000),
//   paid out 1/2002, restructured 1/2004 with the due repayment paid and a
//   fee of 400, Zm = 250. 2002 expense 3000. 1/2003 pays 3000, repays 10000
//   (R 40000, Zm 200); 2003 expense 2400. 1/2004: the follow-up pays out at
//   the month's beginning and bears the month's interest; pays 2400, repays
//   10000: 30000 remain. The follow-up's 45000 differ from them: the
//   remainder is repaid in 1/2004 (repaid 2004: 40000) and the follow-up
//   is paid out like a new loan (its row in report 12).
//   Repaid 0, 10000, 40000, 0; paid 0, 3000, 2400, 0; expense 3000, 2400, 0, 0.
// "Anschluss" (the follow-up): instalments, 45000 at 4 %, yearly, 50 % a
//   year (22500), paid out 1/2004; Zm = 150; 2004 expense 1800; 1/2005 pays
//   1800, repays 22500 (R 22500, Zm 75); 2005 expense 900.
//   Repaid 0, 0, 0, 22500; paid 0, 0, 0, 1800; expense 0, 0, 1800, 900.
//
// Sums of the loans per year:
//   payouts K     290000, 0, 45000, 0 (net of disagio 287000, 0, 45000, 0)
//   repaid T      0, 20000, 108543.69, 153956.31
//   paid Zacc     0, 17800, 16450, 10737.38
//   expense Zp    17200, 16950, 12437.38, 3050 (2002 with the disagio)
//   fee           0, 0, 400, 0
//
// "Zuschuss", a subsidy: 24000, received 7/2002, liquidity-effective, grant
//   income, released at 25 % a year (48 months, 500 a month from the
//   receipt month): released 3000, 6000, 6000, 6000; item in the balance
//   sheet 21000, 15000, 9000, 3000. Imputed interest relief 5 % x 24000 / 2
//   / 12 = 50 a month from 7/2002: -300, -600, -600, -600, onto cost unit A.
// "Anschlussbeitrag", a contribution: 10000, falling due 4/2003, paid 60 %
//   in 2003 and 40 % in 2004, grant income, released in the balance sheet at
//   10 % a year (83.333333 a month from 4/2003): 750, 1000, 1000; item
//   9250, 8250, 7250. Cost accounting at 5 % a year, interest relief 5 % x
//   10000 / 2 / 12 = 20.833333 a month: -187.50, -250, -250, onto cost
//   unit A.
//
// Result of each year (report 4): releases 3000, 6750, 7000, 7000 less the
// loans' expense and the fee: -14200, -10200, -5837.38, 3950.

#include "calc/run/calctable.h"
#include "calc/run/project.h"

#include "calc/babcube.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"
#include "support/financeedit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace calc;
using structuretest::IdOf;
using V = std::vector<double>;

namespace {

constexpr int kPeriods = 4;
constexpr int kIst = 0;
constexpr int kPlan = 1;
constexpr std::int32_t kStandard = 2;
constexpr std::int32_t kInterestElement = 5;        // booking kinds, the cubes' SOK elements
constexpr std::int32_t kImputedInterestElement = 6;

using finance::Extended;
using TVariants = finance::TVorgabenObject::TVariants;
constexpr TVariants kBoth{true, true, false, false, false};
constexpr TVariants kPlanOnly{false, true, false, false, false};

int Month(int month, int year) { return model::TTime::MonthIndex(month, year); }

double Cents(long double v) { return std::round(double(v) * 100) / 100; }

// A cell of a report: a fixed row by number, or an item's row by name.
struct TCell {
    int report;
    int row;
    const char* name;
    V values;
};

// The one-variant run (every item in "Plan"), four periods.
const TCell kHandCells[] = {
    // Report 12: each payout under "GESAMT", the follow-up's as a new loan.
    {kReportKredite, 1, nullptr, {290000, 0, 45000, 0}},
    {kReportKredite, 0, "Annuität", {100000, 0, 0, 0}},
    {kReportKredite, 0, "Raten", {80000, 0, 0, 0}},
    {kReportKredite, 0, "Endfällig", {60000, 0, 0, 0}},
    {kReportKredite, 0, "Umschuldung", {50000, 0, 0, 0}},
    {kReportKredite, 0, "Anschluss", {0, 0, 45000, 0}},
    // Report 14: repayments; the restructured loan's remainder among them.
    {kReportTilgungsplan, 1, nullptr, {0, 20000, 108543.69, 153956.31}},
    {kReportTilgungsplan, 0, "Annuität", {0, 0, 48543.69, 51456.31}},
    {kReportTilgungsplan, 0, "Raten", {0, 10000, 20000, 20000}},
    {kReportTilgungsplan, 0, "Endfällig", {0, 0, 0, 60000}},
    {kReportTilgungsplan, 0, "Umschuldung", {0, 10000, 40000, 0}},
    {kReportTilgungsplan, 0, "Anschluss", {0, 0, 0, 22500}},
    // Report 15: interest paid.
    {kReportZinsplan, 1, nullptr, {0, 17800, 16450, 10737.38}},
    {kReportZinsplan, 0, "Annuität", {0, 6000, 6000, 3087.38}},
    {kReportZinsplan, 0, "Raten", {0, 4000, 3250, 2250}},
    {kReportZinsplan, 0, "Endfällig", {0, 4800, 4800, 3600}},
    {kReportZinsplan, 0, "Umschuldung", {0, 3000, 2400, 0}},
    {kReportZinsplan, 0, "Anschluss", {0, 0, 0, 1800}},
    // Report 13: repayments and interest paid.
    {kReportSchuldendienst, 1, nullptr, {0, 37800, 124993.69, 164693.69}},
    {kReportSchuldendienst, 2, nullptr, {0, 20000, 108543.69, 153956.31}},
    {kReportSchuldendienst, 3, nullptr, {0, 17800, 16450, 10737.38}},
    // Reports 10 and 11: the contribution's payments, the subsidy's receipt.
    {kReportBeitraege, 1, nullptr, {0, 6000, 4000, 0}},
    {kReportBeitraege, 0, "Anschlussbeitrag", {0, 6000, 4000, 0}},
    {kReportFoerdermittel, 1, nullptr, {24000, 0, 0, 0}},
    {kReportFoerdermittel, 0, "Zuschuss", {24000, 0, 0, 0}},
    // Report 4: interest expense, the fee, the releases, the result.
    {kReportGuV, 17, nullptr, {-17200, -16950, -12437.38, -3050}},
    {kReportGuV, 13, nullptr, {-17200, -16950, -12437.38, -3050}},
    {kReportGuV, 20, nullptr, {0, 0, -400, 0}},
    {kReportGuV, 18, nullptr, {0, 0, -400, 0}},
    {kReportGuV, 6, nullptr, {3000, 6750, 7000, 7000}},
    {kReportGuV, 1, nullptr, {-14200, -10200, -5837.38, 3950}},
    {kReportBetriebsergebnis, 4, nullptr, {3000, 6750, 7000, 7000}},
    // Report 16: cash-effective result; repayments are expenses that are no
    // costs, releases income that brings no cash.
    {kReportAusgabewirksam, 1, nullptr, {-17200, -36950, -121381.07, -157006.31}},
    {kReportAusgabewirksam, 2, nullptr, {-14200, -10200, -5837.38, 3950}},
    {kReportAusgabewirksam, 7, nullptr, {0, -750, -1000, -1000}},
    {kReportAusgabewirksam, 8, nullptr, {-3000, -6000, -6000, -6000}},
    {kReportAusgabewirksam, 10, nullptr, {0, -20000, -108543.69, -153956.31}},
    // Report 7: payouts at their amount (the disagio leaves through the
    // result), repayments, receipts; the fee moves from the internal to the
    // external financing.
    {kReportKapitalfluss, 11, nullptr, {290000, 0, 45000, 0}},
    {kReportKapitalfluss, 12, nullptr, {0, -20000, -108543.69, -153956.31}},
    {kReportKapitalfluss, 14, nullptr, {24000, 6000, 4000, 0}},
    {kReportKapitalfluss, 3, nullptr, {-14200, -10200, -5837.38, 3950}},
    {kReportKapitalfluss, 5, nullptr, {-3000, -6750, -7000, -7000}},
    {kReportKapitalfluss, 6, nullptr, {0, 0, 400, 0}},
    {kReportKapitalfluss, 13, nullptr, {0, 0, -400, 0}},
    {kReportKapitalfluss, 1, nullptr, {296800, -30950, -72381.07, -157006.31}},
    // Report 9, cash: 287000 + 24000; -20000 - 17800 + 6000; 45000
    // - 108543.69 - 16450 - 400 + 4000; -153956.31 - 10737.38; the closing
    // balance carried.
    {kReportLiquiditaet, 2, nullptr, {287000, 0, 45000, 0}},
    {kReportLiquiditaet, 6, nullptr, {24000, 0, 0, 0}},
    {kReportLiquiditaet, 7, nullptr, {0, 6000, 4000, 0}},
    {kReportLiquiditaet, 4, nullptr, {24000, 6000, 4000, 0}},
    {kReportLiquiditaet, 15, nullptr, {0, 0, -400, 0}},
    {kReportLiquiditaet, 16, nullptr, {0, -20000, -108543.69, -153956.31}},
    {kReportLiquiditaet, 17, nullptr, {0, -17800, -16450, -10737.38}},
    {kReportLiquiditaet, 12, nullptr, {0, -37800, -125393.69, -164693.69}},
    {kReportLiquiditaet, 1, nullptr, {0, 311000, 279200, 202806.31}},
    {kReportLiquiditaet, 22, nullptr, {311000, 279200, 202806.31, 38112.62}},
    // Report 3, carried forward. Bank liabilities: 290000 + 14200 interest;
    // -20000 + 16950 - 17800; 45000 - 108543.69 + 12437.38 - 16450;
    // -153956.31 + 3050 - 10737.38. At the end: "Raten" 30000 + 750 unpaid,
    // "Anschluss" 22500 + 900.
    {kReportPlanbilanz, 11, nullptr, {311000, 279200, 202806.31, 38112.62}},
    {kReportPlanbilanz, 9, nullptr, {0, 4000, 0, 0}},
    {kReportPlanbilanz, 1, nullptr, {311000, 283200, 202806.31, 38112.62}},
    {kReportPlanbilanz, 26, nullptr, {304200, 283350, 215793.69, 54150}},
    {kReportPlanbilanz, 21, nullptr, {21000, 15000, 9000, 3000}},
    {kReportPlanbilanz, 22, nullptr, {0, 9250, 8250, 7250}},
    {kReportPlanbilanz, 20, nullptr, {21000, 24250, 17250, 10250}},
    {kReportPlanbilanz, 15, nullptr, {0, 0, 0, 0}},
    // The result of each year is that of report 4: the sheet balances
    // without a plug; the results before carry on.
    {kReportPlanbilanz, 19, nullptr, {-14200, -10200, -5837.38, 3950}},
    {kReportPlanbilanz, 18, nullptr, {0, -14200, -24400, -30237.38}},
    {kReportPlanbilanz, 12, nullptr, {311000, 283200, 202806.31, 38112.62}},
};

// The financing reports and those the items book into.
constexpr int kCompared[] = {2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};

class FinanceRunTest : public ::testing::Test {
protected:
    FinanceRunTest()
    {
        MakeProject();
    }
    ~FinanceRunTest() override
    {
        m_project.reset();
    }

    // A new project with the structure; the same every time, node ids
    // included, so that an archive of its items fits it.
    void MakeProject()
    {
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = CreateModelObjects(m_folder->Path(), kPeriods);
        m_project->KalkKost().SetInterestMethod(model::kInterestMeanValue);
        model::TNode* werkstatt =
            m_project->Strukt(structure::StructureKind::KST).AddChildNode(
                m_project->Strukt(structure::StructureKind::KST).Root(), QStringLiteral("Werkstatt"));
        structure::TKSTInhalt centre(*m_project, werkstatt);
        centre.SetArt(structure::kKSTMain);
        centre.SetUmlageArt(0);
        centre.Commit();
        structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
        m_a = units.AddChildNode(units.Root(), QStringLiteral("A"));
        structure::TKTInhalt unit(*m_project, m_a);
        unit.SetGroupeId(kStandard);
        unit.Commit();
        CalculateVariants(std::uint8_t(1u << kPlan));
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    void CalculateVariants(std::uint8_t set)
    {
        Vari().SetCalcSet(set);
        Vari().NormalizeCalcSet();
    }

    TCalcTable& Registry() { return m_project->CalcTable(); }
    finance::TVorgabenDB& Transactions() { return m_project->TransactionDB(); }
    // Everything onto cost unit A.
    structure::TUmlageInfo OntoA() const { return {0, -1, finance::kVorgabenUmlageCostUnit, IdOf(m_a)}; }

    // A new item of the kind, set up by set as the item's dialog does, and
    // stored in its table.
    template <class T>
    void Store(const QString& name, const TVariants& variants, const std::function<void(T&)>& set)
    {
        testsupport::StoreNewItem<T>(Transactions(), name, variants, set);
    }

    std::unique_ptr<finance::TKredit> Loan(const QString& name, std::uint8_t type, int interval, long double rate,
                                           long double amount, int payout)
    {
        auto loan = std::make_unique<finance::TKredit>(Transactions().Context());
        SetUpLoan(*loan, name, type, interval, rate, amount, payout);
        return loan;
    }
    static void SetUpLoan(finance::TKredit& loan, const QString& name, std::uint8_t type, int interval,
                          long double rate, long double amount, int payout)
    {
        loan.SetName(name);
        loan.SetStartMonth(payout);
        loan.SetLoanType(type);
        loan.SetInterval(interval);
        loan.SetAnnualRate(rate);
        loan.SetAmount(amount);
    }

    // The items of the hand calculation; "Raten" and "Zuschuss" with the
    // variants given, the others in "Ist" and "Plan".
    void AddHandModel(const TVariants& planOnly = kBoth)
    {
        using finance::TKredit;
        Store<TKredit>(QString::fromUtf8("Annuität"), kBoth, [&](TKredit& loan) {
            SetUpLoan(loan, loan.GetName(), TKredit::kAnnuity, 0, 0.06L, 100000, Month(1, 2002));
            loan.SetTerm(2);
            loan.SetRepaymentBegin(Month(1, 2004));
            loan.SetUmlage(OntoA());
        });
        Store<TKredit>(QStringLiteral("Raten"), planOnly, [&](TKredit& loan) {
            SetUpLoan(loan, loan.GetName(), TKredit::kInstalment, 1, 0.05L, 80000, Month(7, 2002));
            loan.SetRepaymentRate(0.25L);
            loan.SetRepaymentBegin(Month(7, 2003));
        });
        Store<TKredit>(QString::fromUtf8("Endfällig"), kBoth, [&](TKredit& loan) {
            SetUpLoan(loan, loan.GetName(), TKredit::kInstalment, 0, 0.08L, 60000, Month(4, 2002));
            loan.SetRepaymentRate(1);
            loan.SetPayoutKind(TKredit::kEndOfMonth);
            loan.SetInterestKind(TKredit::kEndOfMonth);
            loan.SetRepaymentBegin(Month(1, 2005));
            loan.SetDisagio(0.05L);
        });
        Store<TKredit>(QStringLiteral("Umschuldung"), kBoth, [&](TKredit& loan) {
            SetUpLoan(loan, loan.GetName(), TKredit::kInstalment, 0, 0.06L, 50000, Month(1, 2002));
            loan.SetRepaymentRate(0.2L);
            loan.SetPayRepayment(true);
            auto next = Loan(QStringLiteral("Anschluss"), TKredit::kInstalment, 0, 0.04L, 45000, Month(1, 2004));
            next->SetRepaymentRate(0.5L);
            loan.SetFollowUp(std::move(next));
            loan.SetUmschuldung({Month(1, 2004), 400, true});
        });
        Store<finance::TFoerder>(QStringLiteral("Zuschuss"), planOnly, [&](finance::TFoerder& subsidy) {
            subsidy.SetAmount(24000);
            subsidy.SetStartMonth(Month(7, 2002));
            subsidy.SetReleaseBasis(finance::TFoerder::kAtRate);
            subsidy.SetReleaseRate(0.25L);
            subsidy.SetBalanceTreatment(finance::TFoerder::kGrantIncome);
            subsidy.SetUmlage(OntoA());
        });
        Store<finance::TBeitrag>(QStringLiteral("Anschlussbeitrag"), kBoth, [&](finance::TBeitrag& contribution) {
            contribution.SetAmount(10000);
            contribution.SetStartMonth(Month(4, 2003));
            contribution.SetShare(0, 0.6L);
            contribution.SetShare(1, 0.4L);
            contribution.SetBalanceTreatment(finance::TFoerder::kGrantIncome);
            contribution.SetBalanceRate(0.1L);
            contribution.SetUmlage(OntoA());
        });
    }

    bool Run()
    {
        Registry().RecalculationRequired();
        return Registry().CalculateTable(kReportBAB);
    }

    // --- reading

    int Columns() const { return Vari().GetColumnsPerPeriod() * kPeriods; }

    V Row(int report, int row)
    {
        V values;
        TKumuFeld* table = Registry().Results().Table(report);
        for (int column = 1; table && row >= 1 && row <= table->GetRowCount() && column <= Columns(); ++column)
            values.push_back(Cents(table->GetValue(row, column)));
        return values;
    }
    // The rows of a report by name (without the currency unit).
    QStringList RowNames(int report)
    {
        QStringList names;
        TKumuFeld* table = Registry().Results().Table(report);
        const QString unit = model::AppendCurrencyUnit(QString(), m_project->CurrencyUnit());
        for (int row = 1; table && row <= table->GetRowCount(); ++row) {
            QString name = table->GetRowObject(row)->GetName();
            if (name.endsWith(unit))
                name.chop(unit.size());
            names << name;
        }
        return names;
    }
    std::string Rows(int report) { return RowNames(report).join(QStringLiteral(", ")).toStdString(); }
    V Cell(const TCell& cell)
    {
        const int row = cell.name ? int(RowNames(cell.report).indexOf(QString::fromUtf8(cell.name))) + 1 : cell.row;
        return Row(cell.report, row);
    }
    // Only the columns of one variant (of two per period).
    static V Slot(const V& values, int index)
    {
        V part;
        for (std::size_t i = std::size_t(index); i < values.size(); i += 2)
            part.push_back(values[i]);
        return part;
    }

    // Every cell of the compared reports, by report and row name.
    std::map<std::pair<int, QString>, V> AllCells()
    {
        std::map<std::pair<int, QString>, V> cells;
        for (int report : kCompared) {
            const QStringList names = RowNames(report);
            for (int row = 1; row <= names.size(); ++row)
                cells[{report, QString::number(row) + QLatin1Char(' ') + names[row - 1]}] = Row(report, row);
        }
        return cells;
    }

    V KTCosts(std::int32_t element)
    {
        TBAB_KT* cube = Registry().Results().KTCube();
        if (!cube)
            return {};
        TCubeCoordinate at{};
        at[std::size_t(TKTDim::KT)] = TBAB_KT::MemberId(*m_a);
        at[std::size_t(TKTDim::GRP)] = kStandard;
        at[std::size_t(TKTDim::SOK)] = element;
        at[TBAB_KT::kVariPosition] = kPlan;
        const std::unique_ptr<model::TRealList> series = cube->GetValueSeries(at, 2);
        V values;
        for (int p = 0; p < kPeriods; ++p)
            values.push_back(series ? Cents(series->GetItem(p)) : 0);
        return values;
    }

    void ExpectHandValues()
    {
        EXPECT_EQ(Rows(kReportKredite), "GESAMT, Annuität, Raten, Endfällig, Umschuldung, Anschluss");
        EXPECT_EQ(Rows(kReportTilgungsplan), "GESAMT, Annuität, Raten, Endfällig, Umschuldung, Anschluss");
        EXPECT_EQ(Rows(kReportZinsplan), Rows(kReportTilgungsplan));
        for (const TCell& cell : kHandCells)
            EXPECT_EQ(Cell(cell), cell.values)
                << "report " << cell.report << ", row " << (cell.name ? cell.name : std::to_string(cell.row));
        // "Zinsen Fremdkapital" of "Annuität" and the interest relief of
        // subsidy and contribution reach cost unit A.
        EXPECT_EQ(KTCosts(kInterestElement), (V{6000, 6000, 3087.38, 0}));
        EXPECT_EQ(KTCosts(kImputedInterestElement), (V{-300, -787.5, -850, -850}));
    }

    calc::TVari& Vari() const { return m_project->Vari(); }

    testsupport::TempFolder m_archiveFolder;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TProject> m_project;
    model::TNode* m_a = nullptr;
};

// ------------------------------------------------------------ the run

// The hand calculation, then the transaction database through its archive
// into a fresh project: every cell of the financing reports comes back.
TEST_F(FinanceRunTest, TheItemsBookTheHandCalculationAndComeBackFromTheArchive)
{
    AddHandModel();
    ASSERT_TRUE(Run());
    {
        SCOPED_TRACE("first project");
        ExpectHandValues();
    }
    const auto before = AllCells();

    Transactions().SaveToArchive();
    m_project->AssetRegister().SaveToArchive();
    for (const QString& name : {finance::kVdbArchiveName, finance::kAbuArchiveName}) {
        const QString from = name == finance::kVdbArchiveName ? Transactions().GetArchiveFileName()
                                                               : m_project->AssetRegister().GetArchiveFileName();
        ASSERT_TRUE(QFile::copy(from, m_archiveFolder.File(name))) << name.toStdString();
    }

    MakeProject();
    ASSERT_TRUE(QFile::copy(m_archiveFolder.File(finance::kVdbArchiveName), Transactions().GetArchiveFileName()));
    ASSERT_TRUE(QFile::copy(m_archiveFolder.File(finance::kAbuArchiveName),
                            m_project->AssetRegister().GetArchiveFileName()));
    m_project->AssetRegister().LoadFromArchive();
    Transactions().LoadFromArchive();
    ASSERT_TRUE(Run());
    SCOPED_TRACE("project with the loaded items");
    ExpectHandValues();
    EXPECT_EQ(AllCells(), before);
}

// Two variants: "Raten" and "Zuschuss" exist only in "Plan". Each loan gets
// its rows in reports 12, 14 and 15 once; the "Ist" columns lack the two
// items, the "Plan" columns are those of the one-variant run.
//   Without "Raten" (cash 80000; -14000; -23250; -22250) and "Zuschuss"
//   (24000 in 2002), the cash of "Ist" moves 207000, -17800, -53143.69,
//   -142443.69.
TEST_F(FinanceRunTest, ItemsOfOneVariantKeepTheRowsOfTheRun)
{
    AddHandModel(kPlanOnly);
    CalculateVariants(std::uint8_t((1u << kIst) | (1u << kPlan)));
    ASSERT_EQ(Vari().GetColumnsPerPeriod(), 2);
    ASSERT_TRUE(Run());

    EXPECT_EQ(Rows(kReportKredite), "GESAMT, Annuität, Endfällig, Umschuldung, Anschluss, Raten");
    EXPECT_EQ(Rows(kReportTilgungsplan), "GESAMT, Annuität, Raten, Endfällig, Umschuldung, Anschluss");
    EXPECT_EQ(Rows(kReportZinsplan), Rows(kReportTilgungsplan));
    EXPECT_EQ(Rows(kReportFoerdermittel), "GESAMT, Zuschuss");

    struct Case {
        TCell cell;
        V ist;
    };
    const Case cases[] = {
        {{kReportKredite, 1, nullptr, {290000, 0, 45000, 0}}, {210000, 0, 45000, 0}},
        {{kReportKredite, 0, "Raten", {80000, 0, 0, 0}}, {0, 0, 0, 0}},
        {{kReportTilgungsplan, 1, nullptr, {0, 20000, 108543.69, 153956.31}}, {0, 10000, 88543.69, 133956.31}},
        {{kReportTilgungsplan, 0, "Raten", {0, 10000, 20000, 20000}}, {0, 0, 0, 0}},
        {{kReportZinsplan, 0, "Anschluss", {0, 0, 0, 1800}}, {0, 0, 0, 1800}},
        {{kReportFoerdermittel, 0, "Zuschuss", {24000, 0, 0, 0}}, {0, 0, 0, 0}},
        {{kReportLiquiditaet, 22, nullptr, {311000, 279200, 202806.31, 38112.62}},
         {207000, 189200, 136056.31, -6387.38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "report " << c.cell.report << ", row "
                                        << (c.cell.name ? c.cell.name : std::to_string(c.cell.row)));
        const V both = Cell(c.cell);
        EXPECT_EQ(Slot(both, 0), c.ist);
        EXPECT_EQ(Slot(both, 1), c.cell.values);
    }

    // A second run makes its payout rows afresh and books each once.
    ASSERT_TRUE(Run());
    EXPECT_EQ(Rows(kReportKredite), "GESAMT, Annuität, Endfällig, Umschuldung, Anschluss, Raten");
    EXPECT_EQ(Row(kReportKredite, 1), (V{210000, 290000, 0, 0, 45000, 45000, 0, 0}));
}

// ------------------------------------------------------------ the credit's list

// The current-account credits of the calculated variant come from the
// project's table into their list, as the liquidity calculation takes them
// (the run's balancing draws on them; that is not worked out here). "Ist"
// holds a cheaper line that "Plan" lacks. "Kontokorrent" (line 50000, 5000
// drawn before the horizon, 12 % a year, settled quarterly) accrues 50 a
// month, 150 a quarter, 600 a year. 2003: GetInterest answers 600, then
// 20000 are drawn; they accrue from February, 200 a month: 400 in March and
// 600 in each later quarter, 2200 more in 2003, 2400 more in 2004 and 2005.
// 2004: GetInterest answers 600 + 2400, then 50000 are to be repaid: all
// 25000 drawn, from February 250 a month less, 500 + 3 x 750 = 2750 less in
// 2004, 3000 less in 2005. Interest 600, 2800, 250, 0.
TEST_F(FinanceRunTest, CurrentAccountCreditDrawsAndRepaysThroughItsList)
{
    using finance::TKKKredit;
    const auto line = [](Extended amount, Extended draw, Extended rate) {
        return [=](TKKKredit& credit) {
            credit.SetAmount(amount);
            credit.SetInitialDraw(draw);
            credit.SetRate(rate);
            credit.SetInterval(TKKKredit::kQuarterly);
        };
    };
    Store<TKKKredit>(QStringLiteral("Kontokorrent"), kBoth, line(50000, 5000, 0.12L));
    Store<TKKKredit>(QStringLiteral("Nur Ist"), {true, false, false, false, false}, line(90000, 0, 0.01L));
    ASSERT_EQ(Vari().GetCurrentSlot(), kPlan);

    finance::TKKKreditList list(Transactions().Context());
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).GetName(), QStringLiteral("Kontokorrent"));
    EXPECT_EQ(Cents(list.Item(0).GetFreeLine()), 45000);
    V answered, moved;
    for (int p = 0; p < kPeriods; ++p) {
        list.SetPeriod(p);
        answered.push_back(Cents(list.GetInterest(p)));
        if (p == 1)
            moved.push_back(Cents(list.Draw(20000)));
        if (p == 2)
            moved.push_back(Cents(list.Repay(50000)));
    }
    EXPECT_EQ(answered, (V{600, 600, 3000, 0}));
    EXPECT_EQ(moved, (V{20000, 25000}));
    EXPECT_EQ(Cents(list.Item(0).GetDrawn()), 0);
    V interest;
    for (int p = 0; p < kPeriods; ++p)
        interest.push_back(Cents(list.Item(0).GetInterest().GetItem(p)));
    EXPECT_EQ(interest, (V{600, 2800, 250, 0}));
}

} // namespace
