// The calculation step of the opening balance's items, worked out by hand
// over the default horizon (five yearly periods from 2002; imputed interest
// 5 % a year): report postings and the rows of the old-asset groups and
// loans, imputed interest at the start and the end of the period, the
// subsidy and contribution options, the source ids across the lists with
// their drill-down records, the bookings onto the cost unit with the
// per-cost-unit drill-down, and a project saved and loaded that calculates
// the same.

#include "balance/bilanzoptions.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/fmbeproperties.h"
#include "model/kalkkost.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace balance;
using V = std::vector<double>;

constexpr int kJan2003 = 24036;
constexpr int kReports[] = {0, 2, 3, 4, 6, 7, 9, 13, 14, 15, 16};
const V kNone{0, 0, 0, 0, 0};

double Cents(Extended v)
{
    return std::round(double(v) * 100) / 100;
}

model::TRealList Series(const V& values)
{
    model::TRealList series(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        series.SetItem(int(i), values[i]);
    return series;
}

V Five(Extended v)
{
    return V(5, double(v));
}

struct DDRow {
    int source0, source1, id1, id2;
    QString name1, name2;
    V values;
};

class BilanzOptionsCalcTest : public ::testing::Test {
protected:
    BilanzOptionsCalcTest() : m_model(m_folder.Path()), m_options(&m_model)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        m_properties = m_model.Options().Find<finance::TFMBEProperties>();
        if (!m_properties)
            m_properties = &m_model.Options().Register<finance::TFMBEProperties>(m_model.Time());
        structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
        m_unit = units.AddChildNode(units.Root(), QStringLiteral("Produkt"));
        m_unitId = structure::NodeDataOf(m_unit)->GetId();
        m_layout.manualTangibleAssets = true;
        m_layout.bankLiabilities = true;
    }
    ~BilanzOptionsCalcTest() override
    {
        m_model.DrillDown().SetCollecting(false);
    }

    TAfaObject& AddGroup(const QString& name)
    {
        m_layout.oldAssetGroups << name;
        auto& item = static_cast<TAfaObject&>(*m_options.List(0).Add(std::make_unique<TAfaObject>(&m_model)));
        item.SetName(name);
        return item;
    }
    TBEObject& AddContribution()
    {
        return static_cast<TBEObject&>(*m_options.List(1).Add(std::make_unique<TBEObject>(&m_model)));
    }
    TFMObject& AddSubsidy()
    {
        return static_cast<TFMObject&>(*m_options.List(2).Add(std::make_unique<TFMObject>(&m_model)));
    }
    TKreditObject& AddLoan(const QString& name)
    {
        m_layout.existingLoans << name;
        auto& item = static_cast<TKreditObject&>(*m_options.List(3).Add(std::make_unique<TKreditObject>(&m_model)));
        item.SetName(name);
        return item;
    }

    // One pass with fresh tables (and with the cubes when asked).
    void Run(bool cubes = false)
    {
        m_tables.clear();
        m_results.Clear();
        calc::TVari& vari = m_model.Vari();
        if (cubes) {
            m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
            m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
            structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
            for (model::TNode* node : {units.Root(), m_unit})
                m_kt->AddCostUnitElement(node);
            m_results.Add(1, m_bab.get());
            m_results.Add(8, m_kt.get());
        }
        for (int number : kReports) {
            m_tables[number] = calc::MakeReportTable(number, m_layout);
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        m_slot = vari.GetCurrentSlot();
        // The variant's imputed costs are the ones the pass reads.
        if (m_interestDate >= 0)
            m_model.KalkKost().SetInterestDate(m_interestDate);
        if (m_collect) {
            calc::TDrillDown& drillDown = m_model.DrillDown();
            drillDown.SetOptions(m_collectMode, true);
            drillDown.SetCollecting(true);
            drillDown.Clear();
            drillDown.BeginVariant(m_slot);
        }
        m_options.CalcAll(&m_results);
        m_model.DrillDown().SetCollecting(false);
        vari.EndRun();
    }

    V Row(int report, int row) const
    {
        V values;
        for (int p = 1; p <= 5; ++p)
            values.push_back(Cents(m_tables.at(report)->GetValue(row, p)));
        return values;
    }
    int LastRow(int report) const { return m_tables.at(report)->GetRowCount(); }

    // Imputed costs or revenues of a kind on the cost unit in the run's
    // variant; revenues turned to positive.
    V OnUnit(std::int32_t kind, bool revenue) const
    {
        calc::TCubeCoordinate c = m_kt->BuildCoordinate();
        c[calc::TKTDim::VARI] = m_slot;
        c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*m_unit);
        c[calc::TKTDim::GRP] = m_kt->Structure().CostUnitGroup(*m_unit);
        c[revenue ? calc::TKTDim::SOE : calc::TKTDim::SOK] = kind;
        const auto series = m_kt->GetValueSeries(c, 5);
        V values;
        for (int p = 0; p < 5; ++p) {
            const double v = series ? Cents(series->GetItem(p)) : 0;
            values.push_back(revenue && v != 0 ? -v : v);
        }
        return values;
    }

    // The rows of "DD.DB" that the run wrote.
    std::vector<DDRow> DrillDownRows()
    {
        std::vector<DDRow> rows;
        platform::db::Table t(m_model.TvrBase(), calc::kDrillDownTableName);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const auto integer = [&](const char* name) { return int(t.FieldByName(QString::fromLatin1(name)).AsInteger()); };
            DDRow row{integer("SOURCE_0"), integer("SOURCE_1"), integer("ID_1"), integer("ID_2"),
                      t.FieldByName(QStringLiteral("NAME_1")).AsString(),
                      t.FieldByName(QStringLiteral("NAME_2")).AsString(), {}};
            const auto values = calc::TDrillDown::ValuesFromBlob(t.FieldByName(QStringLiteral("VALUES")).AsBlob(),
                                                                 integer("PERIODS"));
            for (Extended v : values)
                row.values.push_back(Cents(v));
            rows.push_back(row);
        }
        t.Close();
        return rows;
    }
    static const DDRow* Find(const std::vector<DDRow>& rows, int source0, int source1, int id1, int id2 = 0)
    {
        for (const DDRow& r : rows)
            if (r.source0 == source0 && r.source1 == source1 && r.id1 == id1 && r.id2 == id2)
                return &r;
        return nullptr;
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    TBilanzOptions m_options;
    finance::TFMBEProperties* m_properties = nullptr;
    calc::TLayoutItemLists m_layout{m_model.CurrencyUnit()};
    model::TNode* m_unit = nullptr;
    std::int32_t m_unitId = -1;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
    int m_slot = 0;
    bool m_collect = false;
    int m_interestDate = -1;
    int m_collectMode = calc::kDrillDownStandard;
};

// ------------------------------------------------------------ old assets

// The second group (row 5 under "Altanlagen aus Anfangsbilanz"): 1000 at the
// start, 100 depreciation and 20 subsidy release a period. Its interest
// base 1000 - 200 falls by 100 and rises by 20 a period; at the start of
// the period it is the value before the period's changes, at the end the
// value after them; a negative base earns nothing.
TEST_F(BilanzOptionsCalcTest, OldAssetGroupPostsAndEarnsInterest)
{
    AddGroup(QStringLiteral("leer"));
    TAfaObject& group = AddGroup(QStringLiteral("Halle"));
    group.SetRestbuchwert(1000);
    group.SetFMRestwert(200);
    group.SetFMSumme(300);
    group.GetAbschreibungen() = Series(Five(100));
    group.GetAufloesungen() = Series(Five(20));

    struct Case {
        const char* name;
        int date;
        Extended restbuchwert;
        V interest;
    };
    const Case cases[] = {
        {"end of the period", model::kInterestDateEnd, 1000, {36, 32, 28, 24, 20}},
        {"start of the period", model::kInterestDateStart, 1000, {40, 36, 32, 28, 24}},
        // 100 - 200 - 100 + 20 ... stays below 0.
        {"negative base", model::kInterestDateStart, 100, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_interestDate = c.date;
        group.SetRestbuchwert(c.restbuchwert);
        Run();
        const double opening = double(c.restbuchwert);
        const V book{opening - 100, -100, -100, -100, -100};
        for (int row : {1, 3, 5})
            EXPECT_EQ(Row(0, row), book) << "report 0 row " << row;
        EXPECT_EQ(Row(0, 4), kNone);
        for (int row : {1, 2, 3})
            EXPECT_EQ(Row(3, row), book) << "report 3 row " << row;
        for (int row : {12, 20, 21})
            EXPECT_EQ(Row(3, row), (V{180, -20, -20, -20, -20})) << "report 3 row " << row;
        EXPECT_EQ(Row(3, 13), kNone);
        EXPECT_EQ(Row(2, 9), Five(-100));
        EXPECT_EQ(Row(2, 4), Five(20));
        EXPECT_EQ(Row(2, 1), Five(-80));
        EXPECT_EQ(Row(4, 1), Five(-80));
        EXPECT_EQ(Row(4, 11), Five(-100));
        EXPECT_EQ(Row(7, 3), Five(-80));
        EXPECT_EQ(Row(7, 4), Five(100));
        EXPECT_EQ(Row(7, 5), Five(-20));
        EXPECT_EQ(Row(16, 4), Five(100));
        EXPECT_EQ(Row(16, 8), Five(-20));
        EXPECT_EQ(Row(6, 3), Five(100));
        EXPECT_EQ(Row(6, 4), c.interest);
        // After the opening values the sheet moves as the result does.
        for (std::size_t p = 1; p < 5; ++p)
            EXPECT_EQ(Row(3, 1)[p] - Row(3, 12)[p], Row(4, 1)[p]);
    }
}

// When the layout has no rows for the groups (no manual tangible assets),
// rows beyond the table go nowhere, and a first row of 0 touches none of
// the rows that the asset register may own.
TEST_F(BilanzOptionsCalcTest, OldAssetRowsOnlyWhereTheLayoutHasThem)
{
    TAfaObject& group = AddGroup(QStringLiteral("Halle"));
    group.SetRestbuchwert(1000);
    m_layout.manualTangibleAssets = false;
    m_layout.oldAssetGroups.clear();
    Run();
    ASSERT_EQ(LastRow(0), 2);
    EXPECT_EQ(Row(0, 1), (V{1000, 0, 0, 0, 0}));

    m_layout.manualTangibleAssets = true;
    m_layout.oldAssetGroups = QStringList{QStringLiteral("Halle")};
    m_options.SetAfaFirstRow(0);
    Run();
    EXPECT_EQ(Row(0, 1), (V{1000, 0, 0, 0, 0}));
    EXPECT_EQ(Row(0, 3), kNone);
    EXPECT_EQ(Row(0, 4), kNone);
}

// With the subsidy balance option 0 subsidies are a reserve: the opening
// values go to the earmarked reserve, releases change no report row, but
// they still raise the group's interest base and lower the subsidy's
// residual (whose interest is a relief).
TEST_F(BilanzOptionsCalcTest, SubsidiesAsReserveReleaseOnlyInTheInterest)
{
    m_properties->SetSubsidyBalanceOption(0);
    TAfaObject& group = AddGroup(QStringLiteral("Halle"));
    group.SetRestbuchwert(1000);
    group.SetFMRestwert(200);
    group.SetFMSumme(300);
    group.GetAufloesungen() = Series({100, 0, 0, 0, 0});
    TFMObject& subsidy = AddSubsidy();
    subsidy.SetFMSumme(300);
    subsidy.SetFMRestwert(200);
    subsidy.GetAufloesungen() = Series({100, 0, 0, 0, 0});
    Run();

    for (int row : {12, 13, 15})
        EXPECT_EQ(Row(3, row), (V{600, 0, 0, 0, 0})) << "report 3 row " << row;
    for (int row : {20, 21})
        EXPECT_EQ(Row(3, row), kNone);
    for (int report : {2, 4, 7, 16})
        for (int row = 1; row <= LastRow(report); ++row)
            EXPECT_EQ(Row(report, row), kNone) << "report " << report << " row " << row;
    // Group: 5 % of 900; subsidy: -5 % of 100.
    EXPECT_EQ(Row(6, 4), Five(40));

    // As grant income the subsidy item releases into the results.
    m_properties->SetSubsidyBalanceOption(1);
    Run();
    EXPECT_EQ(Row(3, 21), (V{200, 0, 0, 0, 0}));
    EXPECT_EQ(Row(4, 6), (V{200, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 13), kNone);
}

// ------------------------------------------------------------ contributions

// 1000 received, 600 and 500 left for the balance sheet and the cost
// accounting, releasing 100 and 50 a period.
TEST_F(BilanzOptionsCalcTest, ContributionByTheOptions)
{
    TBEObject& contribution = AddContribution();
    contribution.SetBetrag(1000);
    contribution.SetRestwert(0, 600);
    contribution.SetRestwert(1, 500);
    *contribution.GetAufloesungen(0) = Series(Five(100));
    *contribution.GetAufloesungen(1) = Series(Five(50));

    struct Case {
        const char* name;
        std::uint8_t balance, cost;
        int date;
        V grantRow, reserveRow, result, interest;
    };
    const Case cases[] = {
        {"grant income, released", 0, 0, model::kInterestDateEnd, {500, -100, -100, -100, -100}, kNone, Five(100),
         {-22.5, -20, -17.5, -15, -12.5}},
        {"released, interest at the start", 0, 0, model::kInterestDateStart, {500, -100, -100, -100, -100}, kNone,
         Five(100), {-25, -22.5, -20, -17.5, -15}},
        {"reserve", 1, 0, model::kInterestDateEnd, kNone, {1000, 0, 0, 0, 0}, kNone,
         {-22.5, -20, -17.5, -15, -12.5}},
        {"not released in cost accounting", 0, 1, model::kInterestDateEnd, {500, -100, -100, -100, -100}, kNone,
         Five(100), Five(-50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_properties->SetContributionBalanceOption(c.balance);
        m_properties->SetContributionCostOption(c.cost);
        m_interestDate = c.date;
        Run();
        EXPECT_EQ(Row(3, 22), c.grantRow);
        EXPECT_EQ(Row(3, 20), c.grantRow);
        EXPECT_EQ(Row(3, 15), c.reserveRow);
        EXPECT_EQ(Row(4, 6), c.result);
        EXPECT_EQ(Row(16, 7), c.balance == 0 ? Five(-100) : kNone);
        EXPECT_EQ(Row(6, 4), c.interest);
    }
}

// ------------------------------------------------------------ loans

// 1000 left of the second loan, 100 repaid and falling interest a period:
// liabilities and cash fall together, the liquidity plan's balance and the
// funds flow follow the cash, and the loan has its own row in the repayment
// and interest plans.
TEST_F(BilanzOptionsCalcTest, LoanPostsAndKeepsTheSheetBalanced)
{
    AddLoan(QStringLiteral("Sparkasse"));
    TKreditObject& loan = AddLoan(QStringLiteral("Bank"));
    loan.SetRestschuld(1000);
    loan.GetTilgungen() = Series(Five(100));
    loan.GetZinsen() = Series({50, 45, 40, 35, 30});
    Run();

    EXPECT_EQ(Row(3, 26), (V{900, -100, -100, -100, -100}));
    EXPECT_EQ(Row(3, 11), (V{-150, -145, -140, -135, -130}));
    EXPECT_EQ(Row(9, 16), Five(-100));
    EXPECT_EQ(Row(9, 17), (V{-50, -45, -40, -35, -30}));
    EXPECT_EQ(Row(9, LastRow(9)), Row(3, 11));
    EXPECT_EQ(Row(7, 1), Row(3, 11));
    EXPECT_EQ(Row(14, 4), Five(100));
    EXPECT_EQ(Row(14, 3), kNone);
    EXPECT_EQ(Row(15, 4), (V{50, 45, 40, 35, 30}));
    EXPECT_EQ(Row(13, 1), (V{150, 145, 140, 135, 130}));
    EXPECT_EQ(Row(4, 17), (V{-50, -45, -40, -35, -30}));
    EXPECT_EQ(Row(16, 10), Five(-100));
    for (std::size_t p = 1; p < 5; ++p)
        EXPECT_EQ(Row(3, 1)[p] - Row(3, 12)[p], Row(4, 1)[p]);

    // Without its rows (no manual bank liabilities) only "GESAMT" takes it.
    m_layout.bankLiabilities = false;
    Run();
    ASSERT_EQ(LastRow(14), 2);
    EXPECT_EQ(Row(14, 1), Five(100));
    m_layout.bankLiabilities = true;
    m_options.SetKreditFirstRow(0);
    Run();
    EXPECT_EQ(Row(14, 4), kNone);
    EXPECT_EQ(Row(14, 1), Five(100));
}

// ------------------------------------------------------------ drill-down

// The source id starts at -10 and runs on across the lists: two groups, a
// contribution, no subsidy and a loan get -10 to -13. The records carry it
// with the item's name; the loan's outflows with their sign reversed.
TEST_F(BilanzOptionsCalcTest, SourceIdsRunAcrossTheLists)
{
    TAfaObject& first = AddGroup(QStringLiteral("Halle"));
    first.GetAbschreibungen() = Series(Five(100));
    TAfaObject& second = AddGroup(QStringLiteral("Lager"));
    second.SetFMRestwert(50);
    second.GetAufloesungen() = Series(Five(10));
    TBEObject& contribution = AddContribution();
    contribution.SetName(QStringLiteral("Anlieger"));
    contribution.SetRestwert(0, 300);
    *contribution.GetAufloesungen(0) = Series(Five(20));
    TKreditObject& loan = AddLoan(QStringLiteral("Bank"));
    loan.SetRestschuld(1000);
    loan.GetTilgungen() = Series(Five(100));
    loan.GetZinsen() = Series(Five(40));
    m_collect = true;
    Run();

    EXPECT_EQ(first.DDContext().Id, -10);
    EXPECT_EQ(second.DDContext().Id, -11);
    EXPECT_EQ(contribution.DDContext().Id, -12);
    EXPECT_EQ(loan.DDContext().Id, -13);

    const std::vector<DDRow> rows = DrillDownRows();
    struct Want {
        int source0, source1, id;
        QString name;
        V values;
    };
    const Want wants[] = {
        {8, 11, -10, QStringLiteral("Halle"), Five(100)},
        {2, 11, -11, QStringLiteral("Lager"), Five(10)},
        {61, 53, -11, QStringLiteral("Lager"), {40, 30, 20, 10, 0}},
        {1, 11, -12, QStringLiteral("Anlieger"), Five(20)},
        {61, 52, -12, QStringLiteral("Anlieger"), {280, 260, 240, 220, 200}},
        {11, 6, -13, QStringLiteral("Bank"), Five(-40)},
        {12, 7, -13, QStringLiteral("Bank"), Five(-100)},
        {61, 54, -13, QStringLiteral("Bank"), {900, 800, 700, 600, 500}},
    };
    for (const Want& w : wants) {
        const DDRow* row = Find(rows, w.source0, w.source1, w.id);
        ASSERT_NE(row, nullptr) << w.source0 << "/" << w.source1 << " " << w.id;
        EXPECT_EQ(row->name1, w.name);
        EXPECT_EQ(row->values, w.values) << w.source0 << "/" << w.source1;
    }
    // The loan's series are as they were.
    EXPECT_EQ(double(loan.GetZinsen().GetItem(0)), 40);
}

// ------------------------------------------------------------ cubes

// A group onto the cost unit: depreciation and interest as imputed costs.
// Subsidised parts not depreciated: released subsidies are subtracted from
// the imputed depreciation (and report 6), or earn revenue up to the limit
// month. In the extended drill-down mode every cost-unit booking is a
// record with the group and the cost unit.
TEST_F(BilanzOptionsCalcTest, CubeBookingsOfAGroupAndTheirDrillDown)
{
    TAfaObject& group = AddGroup(QStringLiteral("Halle"));
    group.SetRestbuchwert(1000);
    group.GetAbschreibungen() = Series(Five(100));
    group.GetAufloesungen() = Series(Five(20));
    group.SetUmlage({1, m_unitId, 0, -1});
    m_properties->SetSubsidyDepreciation(0);
    m_properties->SetSubsidyReleaseMode(0);
    m_collect = true;
    m_collectMode = calc::kDrillDownExtended;
    Run(true);

    // Interest base 1000 - 100 + 20 a period.
    const V interest{46, 42, 38, 34, 30};
    EXPECT_EQ(OnUnit(calc::kCalcRecImputedDepreciation, false), Five(80));
    EXPECT_EQ(OnUnit(calc::kCalcRecImputedInterest, false), interest);
    EXPECT_FALSE(m_kt->HasElement(calc::TKTDim::SOE, calc::kCalcRecSubsidyRelease));
    EXPECT_EQ(Row(6, 3), Five(80));

    std::vector<DDRow> rows = DrillDownRows();
    const DDRow* depreciation = Find(rows, 103, 104, -10, m_unitId);
    ASSERT_NE(depreciation, nullptr);
    EXPECT_EQ(depreciation->name2, QStringLiteral("Produkt"));
    EXPECT_EQ(depreciation->values, Five(100));
    const DDRow* relief = Find(rows, 103, 108, -10, m_unitId);
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->values, Five(-20));
    ASSERT_NE(Find(rows, 104, 107, -10, m_unitId), nullptr);
    EXPECT_EQ(Find(rows, 104, 107, -10, m_unitId)->values, interest);

    // Released as revenue, limited to the end of 2003.
    m_properties->SetSubsidyReleaseMode(1);
    m_properties->SetReleaseLimited(1);
    m_properties->SetReleaseLimitMonth(std::int16_t(kJan2003 + 11));
    Run(true);
    EXPECT_EQ(OnUnit(calc::kCalcRecSubsidyRelease, true), (V{20, 20, 0, 0, 0}));
    EXPECT_EQ(OnUnit(calc::kCalcRecImputedDepreciation, false), Five(100));
    EXPECT_EQ(Row(6, 3), Five(100));
    rows = DrillDownRows();
    ASSERT_NE(Find(rows, 105, 110, -10, m_unitId), nullptr);

    // Subsidised parts depreciated: no release in the cost accounting.
    m_properties->SetSubsidyDepreciation(1);
    Run(true);
    EXPECT_FALSE(m_kt->HasElement(calc::TKTDim::SOE, calc::kCalcRecSubsidyRelease));
    // The cube's listener is the one it had before.
    EXPECT_FALSE(m_kt->OnBooking);
}

// A loan's interest and a contribution's release arrive on the cost unit;
// repayments do not.
TEST_F(BilanzOptionsCalcTest, CubeBookingsOfLoanAndContribution)
{
    TKreditObject& loan = AddLoan(QStringLiteral("Bank"));
    loan.GetTilgungen() = Series(Five(100));
    loan.GetZinsen() = Series(Five(40));
    loan.SetUmlage({1, m_unitId, 0, -1});
    TBEObject& contribution = AddContribution();
    contribution.SetRestwert(1, 500);
    *contribution.GetAufloesungen(1) = Series(Five(50));
    contribution.SetUmlage({0, -1, calc::kRestCostUnit, m_unitId});
    Run(true);

    EXPECT_EQ(OnUnit(calc::kCalcRecInterest, false), Five(40));
    EXPECT_EQ(OnUnit(calc::kCalcRecContributionRelease, true), Five(50));
    EXPECT_EQ(OnUnit(calc::kCalcRecImputedInterest, false), (V{-22.5, -20, -17.5, -15, -12.5}));
}

// ------------------------------------------------------------ save and load

// Saved and loaded, the items calculate the same: the contribution held as
// a reserve books its amount, which comes back from behind the lists.
TEST_F(BilanzOptionsCalcTest, SavedAndLoadedCalculatesTheSame)
{
    m_properties->SetContributionBalanceOption(1);
    m_properties->SetContributionCostOption(1);
    TAfaObject& group = AddGroup(QStringLiteral("Halle"));
    group.SetRestbuchwert(1000);
    group.SetBetrag(5000);
    group.GetAbschreibungen() = Series(Five(100));
    TBEObject& contribution = AddContribution();
    contribution.SetBetrag(800);
    TKreditObject& loan = AddLoan(QStringLiteral("Bank"));
    loan.SetBetrag(2000);
    loan.SetRestschuld(1000);
    loan.GetTilgungen() = Series(Five(100));
    Run();
    std::map<std::pair<int, int>, V> before;
    for (int report : kReports)
        for (int row = 1; row <= LastRow(report); ++row)
            before[{report, row}] = Row(report, row);
    EXPECT_EQ(before[std::make_pair(3, 15)], (V{800, 0, 0, 0, 0}));

    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    m_options.SaveToStream(writer);
    m_options.Clear();
    platform::BinaryReader reader(bytes);
    m_options.LoadFromStream(reader);
    EXPECT_EQ(double(m_options.BEObjects()[0]->GetBetrag()), 800);
    Run();
    for (const auto& [key, values] : before)
        EXPECT_EQ(Row(key.first, key.second), values) << "report " << key.first << " row " << key.second;
}

} // namespace
