// The liquidity balancing at the end of a variant's pass, on small result
// tables set up by hand before the step: a surplus repays credit, a
// shortfall draws what the lines give, the credits' interest is charged
// exactly once, fixed-deposit interest on a positive opening balance, the
// take-over of the cost-unit result and, in mode 1, its extra share spread
// over the cost units. After every case the planned balance sheet balances
// in every period, the bank balance is the liquidity plan's closing balance,
// the period's result is profit and loss's, and each period opens with the
// closing balance of the one before.
//
// The horizon is the default (five business years from January 2002)
// unless a case takes quarters.

#include "balance/liquiditaet.h"
#include "calc/babcube.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/kkkredit.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "structure/structuretest.h"
#include "support/financeedit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace balance;
using platform::Extended;

namespace {

using V = std::vector<double>;

double Cents(Extended v)
{
    const double c = std::round(double(v) * 100) / 100;
    return c == 0 ? 0 : c; // no -0 in failure messages
}

constexpr int kAllReports[] = {2, 3, 4, 7, 9, 13, 14, 15, 16};

class LiquiditaetCalcTest : public structuretest::ModelFixture {
protected:
    ~LiquiditaetCalcTest() override
    {
        if (m_running)
            m_model.Vari().EndRun();
    }

    // The horizon, the options at their defaults, fresh tables (without the
    // ones in drop) and cubes over the cost units A, B, C; the run's variant
    // begins (again, for the next case of a table).
    void Start(int periodKind = model::kPeriodYear, const std::set<int>& drop = {})
    {
        if (m_running)
            m_model.Vari().EndRun();
        m_running = false;
        m_results.Clear();
        m_tables.clear();
        m_model.Time().SetPeriodType(periodKind);
        ASSERT_EQ(m_model.Time().GetPeriodCount(), 5);
        m_options = std::make_unique<TLiquiditaet>(m_model.Watcher(), m_model.Time());
        m_context.model = &m_model;
        calc::TVari& vari = m_model.Vari();
        for (int number : kAllReports) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            if (!drop.count(number))
                m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        if (!m_a) {
            m_a = KT().AddChildNode(KT().Root(), QStringLiteral("A"));
            m_b = KT().AddChildNode(KT().Root(), QStringLiteral("B"));
            m_c = KT().AddChildNode(KT().Root(), QStringLiteral("C"));
        }
        m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
        m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
        for (model::TNode* node : {KT().Root(), m_a, m_b, m_c})
            m_kt->AddCostUnitElement(node);
        m_results.Add(1, m_bab.get());
        if (!drop.count(8))
            m_results.Add(8, m_kt.get());
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        m_running = true;
    }

    // A current-account credit of the run's variant in "KKKREDIT.DB".
    void AddCredit(Extended line, Extended rate, Extended opening, std::uint8_t interval = finance::TKKKredit::kYearly,
                   const model::TNode* interestOnto = nullptr)
    {
        using K = platform::db::FieldKind;
        platform::db::Table table(m_model.TvrBase(), finance::TKKKreditList::kTableName);
        if (!m_model.TvrBase().TableExists(finance::TKKKreditList::kTableName)) {
            std::vector<platform::db::FieldDef> fields{{QStringLiteral("ID"), K::Integer},
                                                       {QStringLiteral("INVID"), K::Integer},
                                                       {QStringLiteral("VALUES"), K::Blob}};
            for (int slot = 0; slot < 5; ++slot)
                fields.push_back({QStringLiteral("VARI%1").arg(slot), K::Boolean});
            table.SetFieldDefs(fields);
            table.CreateTable();
        }
        finance::TKKKredit credit(m_context);
        credit.SetName(QStringLiteral("Giro"));
        credit.SetAmount(line);
        credit.SetRate(rate);
        credit.SetInterval(interval);
        credit.SetInitialDraw(opening);
        if (interestOnto)
            testsupport::StoreEdited<finance::TKKKredit>(credit, [&](finance::TKKKredit& edited) {
                edited.SetUmlage({0, -1, finance::kVorgabenUmlageCostUnit, structuretest::IdOf(interestOnto)});
            });
        table.Open();
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetInteger(m_nextCreditId++);
        table.FieldByName(QStringLiteral("INVID")).SetInteger(-1);
        table.FieldByName(QStringLiteral("VALUES")).SetBlob(credit.SaveToBlob());
        for (int slot = 0; slot < 5; ++slot)
            table.FieldByName(QStringLiteral("VARI%1").arg(slot)).SetBoolean(true);
        table.Post();
        table.Close();
    }

    void Add(int report, std::initializer_list<int> rows, int p, Extended v)
    {
        for (int row : rows)
            m_tables[report]->AddValue(row, m_model.Vari().GetColumn(p), v);
    }

    // The opening balance: cash against equity, and an opening draw of
    // credit against tangible assets.
    void Opening(Extended cash, Extended drawn = 0)
    {
        Add(9, {1}, 1, cash);
        for (int p = 1; p <= 5; ++p) {
            Add(9, {22}, p, cash);
            if (p > 1)
                Add(9, {1}, p, cash);
            Add(3, {1, 5, 11, 12, 13, 14}, p, cash);
            Add(3, {1, 2, 3, 12, 25, 26}, p, drawn);
        }
    }

    // A result of period p paid in cash: revenue above 0, costs below.
    void Flow(int p, Extended v)
    {
        Add(9, {v > 0 ? 4 : 12, 22}, p, v);
        Add(4, {1, 2, 3}, p, v);
        Add(3, {1, 5, 11, 12, 13, 19}, p, v);
        for (int q = p + 1; q <= 5; ++q) {
            Add(9, {1, 22}, q, v);
            Add(3, {1, 5, 11, 12, 13, 18}, q, v);
        }
    }

    // Costs (above 0) or revenues (below 0) of a cost unit in every period,
    // with its group weight so that the filtered results see them.
    void CostUnitResult(model::TNode* unit, Extended v)
    {
        const std::int32_t group = m_kt->Structure().CostUnitGroup(*unit);
        model::TRealList series(5), ones(5);
        for (int i = 0; i < 5; ++i) {
            series.SetItem(i, std::fabs(v));
            ones.SetItem(i, 1);
        }
        m_kt->Book(unit, group, &series, v > 0 ? calc::kBookOther : calc::kBookOther | calc::kBookRevenue,
                   calc::kAccountOther, v > 0 ? calc::kCalcRecImputedDepreciation : calc::kCalcRecSubsidyRelease);
        m_kt->AddToKTNodeAndAncestors(unit, group, &ones);
    }

    void Calc()
    {
        finance::TKKKreditList credits(m_context);
        m_options->Calc(m_model, &m_results, credits);
        EXPECT_EQ(credits.Count(), 0) << "the credits are freed after their interest is booked";
    }

    V Row(int report, int row) const
    {
        V values;
        for (int p = 1; p <= 5; ++p)
            values.push_back(Cents(m_tables.at(report)->GetValue(row, p)));
        return values;
    }

    // What a cost unit bears of other costs under an element, per period.
    V OtherCosts(model::TNode* unit, std::int32_t element)
    {
        calc::TCubeCoordinate c = m_kt->BuildCoordinate();
        c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*unit);
        c[calc::TKTDim::GRP] = m_kt->Structure().CostUnitGroup(*unit);
        c[calc::TKTDim::SOK] = element;
        const auto series = m_kt->GetValueSeries(c, 2);
        V values;
        for (int i = 0; i < 5; ++i)
            values.push_back(series ? Cents(series->GetItem(i)) : 0);
        return values;
    }

    void ExpectConsistent() const
    {
        for (int p = 1; p <= 5; ++p) {
            SCOPED_TRACE(testing::Message() << "period " << p);
            const auto at = [&](int report, int row) { return Row(report, row)[std::size_t(p - 1)]; };
            EXPECT_EQ(at(3, 1), at(3, 12)) << "AKTIVA = PASSIVA";
            EXPECT_EQ(at(3, 11), at(9, 22)) << "bank balance = SALDO";
            EXPECT_EQ(at(3, 19), at(4, 1)) << "the period's result";
            if (p > 1) {
                EXPECT_EQ(at(9, 1), Row(9, 22)[std::size_t(p - 2)]) << "opens with the last closing balance";
            }
        }
    }

    finance::TVorgabenContext m_context;
    std::unique_ptr<TLiquiditaet> m_options;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
    model::TNode* m_a = nullptr;
    model::TNode* m_b = nullptr;
    model::TNode* m_c = nullptr;
    std::int32_t m_nextCreditId = 1;
    bool m_running = false;
};

// ------------------------------------------------------------ credits

// Mode 0 balances nothing, but a surplus repays a credit drawn before the
// horizon: 600 drawn, no interest; 500 left in 2002 repays 500, 300 in 2003
// repays the last 100 and 200 stays; 250 spent in 2004 leave 50 short.
TEST_F(LiquiditaetCalcTest, SurplusRepaysTheOpeningDrawWithoutBalancing)
{
    Start();
    AddCredit(1000, 0, 600);
    Opening(0, 600);
    Flow(1, 500);
    Flow(2, 300);
    Flow(3, -250); // short by 50: mode 0 draws nothing on the free line
    Calc();

    EXPECT_EQ(Row(9, 18), (V{-500, -100, 0, 0, 0}));
    EXPECT_EQ(Row(9, 12), (V{-500, -100, -250, 0, 0}));
    EXPECT_EQ(Row(9, 3), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 22), (V{0, 200, -50, -50, -50}));
    EXPECT_EQ(Row(3, 26), (V{100, 0, 0, 0, 0}));
    EXPECT_EQ(Row(7, 12), (V{-500, -100, 0, 0, 0}));
    EXPECT_EQ(Row(7, 10), (V{-500, -100, 0, 0, 0}));
    EXPECT_EQ(Row(13, 2), (V{500, 100, 0, 0, 0}));
    EXPECT_EQ(Row(14, 2), (V{500, 100, 0, 0, 0}));
    EXPECT_EQ(Row(4, 1), (V{500, 300, -250, 0, 0})) << "repaying is no result";
    ExpectConsistent();
}

// Mode 2 draws what is short, as far as the lines give: a line of 1000 with
// 400 drawn before leaves 600 free. 1000 short: 600 drawn, 400 stay short,
// and every later period opens 600 higher (-1000 before); the used-up line
// draws nothing more. 300 short: 300 drawn, the balance is 0.
TEST_F(LiquiditaetCalcTest, ShortfallDrawsWhatTheLinesGive)
{
    const struct {
        const char* name;
        double flow;
        double drawn;
        double closing;
    } cases[] = {
        {"more than the lines give", -1000, 600, -400},
        {"less than the lines give", -300, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        m_options->SetAusgleich(TLiquiditaet::kAusgleichCredit);
        if (!m_model.TvrBase().TableExists(finance::TKKKreditList::kTableName))
            AddCredit(1000, 0, 400);
        Opening(0, 400);
        Flow(1, c.flow);
        Calc();

        EXPECT_EQ(Row(9, 3), (V{c.drawn, 0, 0, 0, 0}));
        EXPECT_EQ(Row(9, 22), V(5, c.closing));
        EXPECT_EQ(Row(9, 1), (V{0, c.closing, c.closing, c.closing, c.closing}));
        EXPECT_EQ(Row(3, 26), V(5, 400 + c.drawn));
        EXPECT_EQ(Row(7, 11), (V{c.drawn, 0, 0, 0, 0}));
        EXPECT_EQ(Row(7, 1), (V{c.drawn, 0, 0, 0, 0}));
        EXPECT_EQ(Row(4, 1), (V{c.flow, 0, 0, 0, 0})) << "drawing is no result";
        ExpectConsistent();
    }
}

// The credits' interest is charged once, in its period: what was due before
// the period's draw or repayment with what these add to the period itself.
// 1200 at 12 %, monthly settlement:
//   2002: 1200 short, 1200 drawn; 12 a month from February: 132 in 2002;
//         the line is used up, so 2002 closes at -132;
//   2003: 1800 in, 144 due (-132 open + 1800 - 144 = 1524 left), 1200
//         repaid; 12 a month less from February saves 132, so 2003 bears
//         12 and closes at -132 + 1800 - 12 - 1200 = 456;
//   later nothing drawn, no interest.
TEST_F(LiquiditaetCalcTest, CreditInterestIsChargedExactlyOnce)
{
    Start();
    m_options->SetAusgleich(TLiquiditaet::kAusgleichCredit);
    AddCredit(1200, 0.12L, 0, finance::TKKKredit::kMonthly);
    Opening(0);
    Flow(1, -1200);
    Flow(2, 1800);
    Calc();

    const V interest{132, 12, 0, 0, 0};
    const V charged{-132, -12, 0, 0, 0};
    EXPECT_EQ(Row(9, 3), (V{1200, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 18), (V{0, -1200, 0, 0, 0}));
    EXPECT_EQ(Row(9, 19), charged);
    EXPECT_EQ(Row(9, 22), (V{-132, 456, 456, 456, 456}));
    EXPECT_EQ(Row(4, 17), charged);
    EXPECT_EQ(Row(4, 1), (V{-1332, 1788, 0, 0, 0}));
    EXPECT_EQ(Row(16, 2), charged);
    EXPECT_EQ(Row(7, 3), charged);
    EXPECT_EQ(Row(13, 3), interest);
    EXPECT_EQ(Row(15, 2), interest);
    EXPECT_EQ(Row(13, 2), (V{0, 1200, 0, 0, 0}));
    EXPECT_EQ(Row(3, 26), (V{1200, 0, 0, 0, 0}));
    ExpectConsistent();
}

// A draw costs interest in its own period when a settlement month follows
// its first month there; the automatic credit draws for that interest too,
// so the period closes at 0 while the line has room. Quarters, a line at
// 10 % settled quarterly, 54925 short in the third quarter (July to
// September 2002). A draw x accrues x * 0.1 / 12 from August: x / 60 by
// September, x / 40 in each later quarter. Drawing x = need * 60 / 59
// leaves exactly the need after its own interest.
//   line 200000: Q3 x = 54925 * 60 / 59 = 55855.93, interest 930.93;
//     Q4 due 55855.93 / 40 = 1396.40, x = 1396.40 * 60 / 59 = 1420.07,
//     interest 1396.40 + 1420.07 / 60 = 1420.07;
//     Q5 due (55855.93 + 1420.07) / 40 = 1431.90, x = 1456.17, interest
//     1456.17. Every quarter closes at 0; 141267.83 of the line stay free.
//   line 55000: Q3 draws all of it, 916.67 interest, 54925 - 55000 + 916.67
//     = 841.67 short; 1375 due each later quarter: -2216.67, -3591.67.
// The cost unit bears what the liquidity plan pays, quarter by quarter.
TEST_F(LiquiditaetCalcTest, AutomaticCreditDrawsForTheInterestOfItsOwnPeriod)
{
    const struct {
        const char* name;
        double line;
        V drawn;
        V interest;
        V closing;
    } cases[] = {
        {"the line has room", 200000, {0, 0, 55855.93, 1420.07, 1456.17}, {0, 0, 930.93, 1420.07, 1456.17},
         {0, 0, 0, 0, 0}},
        {"the line runs out", 55000, {0, 0, 55000, 0, 0}, {0, 0, 916.67, 1375, 1375},
         {0, 0, -841.67, -2216.67, -3591.67}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(model::kPeriodQuarter);
        m_options->SetAusgleich(TLiquiditaet::kAusgleichCredit);
        if (m_model.TvrBase().TableExists(finance::TKKKreditList::kTableName))
            platform::db::Table(m_model.TvrBase(), finance::TKKKreditList::kTableName).EmptyTable();
        AddCredit(c.line, 0.1L, 0, finance::TKKKredit::kQuarterly, m_a);
        Opening(0);
        Flow(3, -54925);
        Calc();

        V charged;
        for (double v : c.interest)
            charged.push_back(v == 0 ? 0 : -v);
        EXPECT_EQ(Row(9, 3), c.drawn);
        EXPECT_EQ(Row(9, 19), charged);
        EXPECT_EQ(Row(9, 22), c.closing);
        EXPECT_EQ(Row(4, 17), charged);
        EXPECT_EQ(Row(15, 2), c.interest);
        EXPECT_EQ(OtherCosts(m_a, calc::kCalcRecInterest), c.interest) << "interest on the cost unit";
        ExpectConsistent();
    }
}

// The same run collecting drill-down records, with the sources of each
// booking: drawn (51/54), repaid (11/7), interest in the liquidity plan
// (10/6) and in profit and loss (9/6).
TEST_F(LiquiditaetCalcTest, DrillDownRecordsOfTheBalancing)
{
    Start();
    calc::TDrillDown& drillDown = m_model.DrillDown();
    drillDown.SetOptions(calc::kDrillDownStandard, true);
    drillDown.SetCollecting(true);
    drillDown.BeginVariant(m_model.Vari().GetCurrentSlot());
    m_options->SetAusgleich(TLiquiditaet::kAusgleichCredit);
    AddCredit(1200, 0.12L, 0, finance::TKKKredit::kMonthly);
    Opening(0);
    Flow(1, -1200);
    Flow(2, 1800);
    Calc();
    drillDown.SetCollecting(false);

    using Key = std::pair<int, int>;
    std::map<Key, V> records;
    platform::db::Query query(m_model.TvrBase());
    query.SetSql(QStringLiteral("SELECT * FROM DD.DB"));
    for (query.Open(); !query.Eof(); query.Next()) {
        EXPECT_EQ(query.FieldByName(QStringLiteral("ID_1")).AsInteger(), -1);
        EXPECT_TRUE(query.FieldByName(QStringLiteral("NAME_1")).AsString().isEmpty());
        V values;
        for (Extended v : calc::TDrillDown::ValuesFromBlob(query.FieldByName(QStringLiteral("VALUES")).AsBlob(),
                                                           query.FieldByName(QStringLiteral("PERIODS")).AsInteger()))
            values.push_back(Cents(v));
        records[{query.FieldByName(QStringLiteral("SOURCE_0")).AsInteger(),
                 query.FieldByName(QStringLiteral("SOURCE_1")).AsInteger()}] = values;
    }
    const std::map<Key, V> expected{
        {{51, 54}, {1200, 0, 0, 0, 0}},
        {{11, 7}, {0, -1200, 0, 0, 0}},
        {{10, 6}, {-132, -12, 0, 0, 0}},
        {{9, 6}, {-132, -12, 0, 0, 0}},
    };
    EXPECT_EQ(records, expected);
}

// Without the liquidity plan nothing is balanced, but the credits' interest
// is still booked: 1200 drawn before the horizon at 12 %, 144 a year.
TEST_F(LiquiditaetCalcTest, WithoutLiquidityPlanOnlyTheInterestIsBooked)
{
    Start(model::kPeriodYear, {9});
    m_options->SetAusgleich(TLiquiditaet::kAusgleichCredit);
    AddCredit(2000, 0.12L, 1200);
    Opening(0, 1200);
    Calc();

    EXPECT_EQ(Row(4, 17), (V{-144, -144, -144, -144, -144}));
    EXPECT_EQ(Row(15, 2), (V{144, 144, 144, 144, 144}));
    EXPECT_EQ(Row(3, 26), (V{1200, 1200, 1200, 1200, 1200})) << "nothing drawn";
    EXPECT_EQ(Row(3, 19), Row(4, 1));
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(Row(3, 1)[std::size_t(p)], Row(3, 12)[std::size_t(p)]) << p;
}

// ------------------------------------------------------------ fixed deposit

// 6 % a year in quarters, 1.5 % a quarter on the opening balance, not on
// the closing one: 2000 come in in the first quarter. 10000 earn 150, then
// 12150 earn 182.25 (the interest is carried on), 12332.25 earn 184.98, ...
// An opening balance of 0 or below earns nothing in the first quarter;
// from the second on the 2000 (1500) earn 30 (22.50), ...
TEST_F(LiquiditaetCalcTest, FixedDepositInterestOnAPositiveOpeningBalance)
{
    const struct {
        const char* name;
        double opening;
        V interest;
    } cases[] = {
        {"10000", 10000, {150, 182.25, 184.98, 187.76, 190.57}},
        {"exactly 0", 0, {0, 30, 30.45, 30.91, 31.37}},
        {"below 0", -500, {0, 22.5, 22.84, 23.18, 23.53}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(model::kPeriodQuarter);
        auto rates = model::TZD::CreateConstant(6, m_model.Time().GetPeriodCount());
        m_options->SetFestgeldzinsen(rates.get());
        Opening(c.opening);
        Flow(1, 2000);
        Calc();

        EXPECT_EQ(Row(9, 5), c.interest);
        EXPECT_EQ(Row(4, 15), c.interest);
        EXPECT_EQ(Row(7, 3), c.interest);
        EXPECT_EQ(Row(16, 2), c.interest);
        V in = c.interest;
        in[0] += 2000;
        EXPECT_EQ(Row(9, 4), in);
        ExpectConsistent();
    }
}

// ------------------------------------------------------------ take-over

// A cost-unit result of 5000 (costs less revenues: 6000 on A, 1000 revenue
// on C) at 40 % brings 2000 of revenue in every period, when the take-over
// is on and the tables it needs are there.
TEST_F(LiquiditaetCalcTest, TakeOverOfTheCostUnitResult)
{
    const struct {
        const char* name;
        bool takeOver;
        int mode;
        std::set<int> drop;
        double take;
    } cases[] = {
        {"take-over", true, TLiquiditaet::kAusgleichNone, {}, 2000},
        {"mode 2 alone takes nothing over", false, TLiquiditaet::kAusgleichCredit, {}, 0},
        {"without the operating result", true, TLiquiditaet::kAusgleichNone, {2}, 0},
        {"without the cost-unit cube", true, TLiquiditaet::kAusgleichNone, {8}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(model::kPeriodYear, c.drop);
        m_options->SetUebernahme(c.takeOver ? 1 : 0);
        m_options->SetUebernahmeAnteil(0.4L);
        m_options->SetAusgleich(std::uint8_t(c.mode));
        CostUnitResult(m_a, 6000);
        CostUnitResult(m_c, -1000);
        Opening(0);
        Calc();

        const V take(5, c.take);
        V closing;
        for (int p = 1; p <= 5; ++p)
            closing.push_back(c.take * p);
        EXPECT_EQ(Row(9, 4), take);
        EXPECT_EQ(Row(9, 8), take);
        EXPECT_EQ(Row(9, 22), closing);
        for (int row : {1, 2, 3, 4, 5})
            EXPECT_EQ(Row(4, row), take) << row;
        if (!c.drop.count(2)) {
            for (int row : {1, 2, 3})
                EXPECT_EQ(Row(2, row), take) << row;
        }
        EXPECT_EQ(Row(16, 1), take);
        ExpectConsistent();
    }
}

// Mode 1 balances with a higher take-over. Results: A 3000, B 1000, C -500
// (revenue), 3500 in all; share 50 %: 1750 taken over each period.
//   2002: 2750 out: 1000 short, x = 1000 / 0.5 = 2000 more result taken
//         over (1000 of revenue); the closing balance is 0;
//   2003: 1000 out, 750 left: 300 repay the credit drawn before, the 450
//         left lower the take-over (surplus flag): x = -900, take 1300;
//   later 1750 out: balanced as it is.
// The extra results are spread over the positive results (4000): A 3/4,
// B 1/4, C nothing: 1500 and 500 in 2002, -675 and -225 in 2003.
TEST_F(LiquiditaetCalcTest, ModeOneSpreadsTheExtraTakeOverOverTheCostUnits)
{
    Start();
    m_options->SetAusgleich(TLiquiditaet::kAusgleichTakeOver);
    m_options->SetAusgleichUeberschuss(1);
    m_options->SetUebernahme(1);
    m_options->SetUebernahmeAnteil(0.5L);
    AddCredit(1000, 0, 300);
    CostUnitResult(m_a, 3000);
    CostUnitResult(m_b, 1000);
    CostUnitResult(m_c, -500);
    Opening(0, 300);
    Flow(1, -2750);
    Flow(2, -1000);
    for (int p = 3; p <= 5; ++p)
        Flow(p, -1750);
    Calc();

    EXPECT_EQ(Row(9, 8), (V{2750, 1300, 1750, 1750, 1750}));
    EXPECT_EQ(Row(9, 18), (V{0, -300, 0, 0, 0}));
    EXPECT_EQ(Row(9, 3), (V{0, 0, 0, 0, 0})) << "mode 1 draws no credit";
    EXPECT_EQ(Row(9, 22), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 26), (V{300, 0, 0, 0, 0}));
    EXPECT_EQ(OtherCosts(m_a, 6), (V{1500, -675, 0, 0, 0}));
    EXPECT_EQ(OtherCosts(m_b, 6), (V{500, -225, 0, 0, 0}));
    EXPECT_EQ(OtherCosts(m_c, 6), (V{0, 0, 0, 0, 0}));
    ASSERT_TRUE(m_kt->HasElement(calc::TKTDim::SOK, 6));
    EXPECT_EQ(m_kt->Dimension(calc::TKTDim::SOK)->GetElementNameById(6), QString::fromUtf8("Liquiditätsausgleich"));
    ExpectConsistent();
}

} // namespace
