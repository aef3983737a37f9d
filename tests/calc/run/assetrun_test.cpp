// The fixed-asset register in the whole-model run, checked against numbers
// worked out by hand: the project's register (TProject::AssetRegister) with
// a few assets in two groups, the assets under construction, one or two
// variants, the archive of the register and the extended drill-down.
//
// The model: a yearly horizon of three periods, 2002 to 2004; the imputed
// interest as mean value at the default rate of 5 %, on acquisition values.
// Cost centres "Werkstatt" (main) and "Verwaltung" (administration, its own
// apportionment by the rule of the BAB); cost unit "A" (group "Standard").
// Every month books 1/life of the value; the interest of a month is
// 5 % x value / 2 / 12.

#include "calc/run/calctable.h"
#include "calc/run/project.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/scriptedui.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace calc;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
using structuretest::IdOf;
using structuretest::V;

namespace {

constexpr int kPeriods = 3;
constexpr int kIst = 0;
constexpr int kPlan = 1;
constexpr std::int32_t kStandard = 2;
constexpr std::int32_t kImputedDepreciation = 7; // booking kinds, the cubes' SOK elements
constexpr std::int32_t kImputedInterest = 6;

const std::array<bool, 5> kPlanOnly{false, true, false, false, false};
const std::array<bool, 5> kIstOnly{true, false, false, false, false};
const std::array<bool, 5> kBoth{true, true, false, false, false};

class AssetRunTest : public ::testing::Test {
protected:
    AssetRunTest()
    {
        MakeProject();
    }
    ~AssetRunTest() override
    {
        m_project.reset();
    }

    // A new project with the structure; the same every time, node ids
    // included, so that a register's archive fits it.
    void MakeProject()
    {
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = CreateModelObjects(m_folder->Path(), kPeriods);
        m_project->KalkKost().SetInterestMethod(0);
        m_werkstatt = AddCostCentre(QStringLiteral("Werkstatt"), structure::kKSTMain);
        m_verwaltung = AddCostCentre(QStringLiteral("Verwaltung"), structure::kKSTAdministration);
        m_a = KT().AddChildNode(KT().Root(), QStringLiteral("A"));
        structure::TKTInhalt contents(*m_project, m_a);
        contents.SetGroupeId(kStandard);
        contents.Commit();
        CalculateVariants(std::uint8_t(1u << kPlan));
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    model::TNode* AddCostCentre(const QString& name, std::uint8_t kind)
    {
        model::TNode* node = KST().AddChildNode(KST().Root(), name);
        structure::TKSTInhalt contents(*m_project, node);
        contents.SetArt(kind);
        contents.SetUmlageArt(0);
        contents.Commit();
        return node;
    }

    void CalculateVariants(std::uint8_t set)
    {
        Vari().SetCalcSet(set);
        Vari().NormalizeCalcSet();
    }

    structure::TStrukt& KST() { return m_project->Strukt(structure::StructureKind::KST); }
    structure::TStrukt& KT() { return m_project->Strukt(structure::StructureKind::KT); }
    TCalcTable& Registry() { return m_project->CalcTable(); }
    finance::TAbus& Assets() { return m_project->AssetRegister(); }

    // The groups "Maschinen" (Werkstatt, all onto cost unit A) and
    // "Gebäude" (Verwaltung, by the cost centre's own apportionment).
    TGroup Maschinen(std::array<bool, 5> variants = kBoth)
    {
        return {QStringLiteral("Maschinen"), IdOf(m_werkstatt), {0, -1, calc::kRestCostUnit, IdOf(m_a)}, variants};
    }
    TGroup Gebaeude(std::array<bool, 5> variants = kBoth)
    {
        return {QString::fromUtf8("Gebäude"), IdOf(m_verwaltung), {0, -1, finance::kUmlageUeberKostenstelle, -1},
                variants};
    }

    // The model of the hand calculation:
    //   Fräse        12000 bought and commissioned 1/2002, 24 months, paid
    //                at once: 500 a month, 2002 and 2003;
    //   Altmaschine  6000 from 1/2001, 48 months: 125 a month, 12 months
    //                before the horizon, then 2002 to 2004; no payment in
    //                the horizon;
    //   Lagerhalle   24000 from 1/2002, 48 months, paid half in 2002, half
    //                in 2003, sold 12/2003 for 10000: 500 a month for 24
    //                months, then book value 12000, a loss of 2000.
    void AddHandModel()
    {
        aburuntest::AddGroup(Assets(), Maschinen(),
                             {{QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(1, 2002), 24},
                              {QStringLiteral("Altmaschine"), 6000, Month(1, 2001), Month(1, 2001), 48}});
        TAsset halle{QStringLiteral("Lagerhalle"), 24000, Month(1, 2002), Month(1, 2002), 48, {50, 50}};
        halle.abgang = Month(12, 2003);
        halle.erloes = 10000;
        aburuntest::AddGroup(Assets(), Gebaeude(), {halle});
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
        for (int column = 1; table && column <= Columns(); ++column)
            values.push_back(double(table->GetValue(row, column)));
        return values;
    }

    // The rows of a report by name (without the currency unit), joined.
    std::string Rows(int report) { return RowNames(report).join(QStringLiteral(", ")).toStdString(); }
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
    V Named(int report, const QString& name)
    {
        const int row = int(RowNames(report).indexOf(name)) + 1;
        return row > 0 ? Row(report, row) : V{};
    }

    static std::int32_t Member(const model::TNode* node) { return TBAB_KT::MemberId(*node); }

    V CubeCell(TBAB_KT* cube, std::initializer_list<std::pair<int, std::int32_t>> entries, int kind, int slot)
    {
        if (!cube)
            return {};
        TCubeCoordinate at{};
        for (const auto& [position, id] : entries)
            at[std::size_t(position)] = id;
        at[TBAB_KT::kVariPosition] = slot;
        const std::unique_ptr<model::TRealList> series = cube->GetValueSeries(at, kind);
        return series ? structuretest::Values(series.get()) : V(kPeriods, 0);
    }
    // Costs booked on a cost centre, and on cost unit A, under an element.
    V BABCosts(int level, const model::TNode* costCentre, std::int32_t element, int slot = kPlan)
    {
        return CubeCell(Registry().Results().BABCube(), {{level, Member(costCentre)}, {TBABDim::SOK, element}}, 2,
                        slot);
    }
    V KTCosts(std::int32_t element, int slot = kPlan)
    {
        return CubeCell(Registry().Results().KTCube(),
                        {{TKTDim::KT, Member(m_a)}, {TKTDim::GRP, kStandard}, {TKTDim::SOK, element}}, 2, slot);
    }
    // A cost centre's imputed costs as the structure stores them (0
    // depreciation, 1 interest).
    V Stored(const model::TNode* costCentre, std::int32_t which)
    {
        return structuretest::Stored(m_project->Cube(structure::kGKResuCube), {IdOf(costCentre), which});
    }

    // Everything the hand calculation of AddHandModel fixes, one variant.
    void ExpectHandValues()
    {
        // Report 0 runs the totals on: each period ends with the value so
        // far. Empty rows are gone ("Anlagen im Bau").
        EXPECT_EQ(Rows(kReportAnlagevermoegen), "GESAMT, Werkstatt, Fräse, Altmaschine, Verwaltung, Lagerhalle");
        EXPECT_EQ(Named(0, QString::fromUtf8("Fräse")), (V{6000, 0, 0}));
        // 6000 brought in, 12 months before the horizon and 12 in 2002.
        EXPECT_EQ(Named(0, QStringLiteral("Altmaschine")), (V{3000, 1500, 0}));
        EXPECT_EQ(Named(0, QStringLiteral("Werkstatt")), (V{9000, 1500, 0}));
        EXPECT_EQ(Named(0, QStringLiteral("Lagerhalle")), (V{18000, 0, 0}));
        EXPECT_EQ(Named(0, QStringLiteral("GESAMT")), (V{27000, 1500, 0}));

        // Report 5: the payments.
        EXPECT_EQ(Rows(kReportInvestitionsplan), "GESAMT, Werkstatt, Fräse, Verwaltung, Lagerhalle");
        EXPECT_EQ(Named(5, QStringLiteral("GESAMT")), (V{24000, 12000, 0}));
        EXPECT_EQ(Named(5, QStringLiteral("Lagerhalle")), (V{12000, 12000, 0}));

        // Depreciation 6000 + 1500 + 6000, 6000 + 1500 + 6000, 1500.
        const V afa{-13500, -13500, -1500};
        EXPECT_EQ(Row(kReportBetriebsergebnis, 1), afa);
        EXPECT_EQ(Row(kReportBetriebsergebnis, 9), afa);
        EXPECT_EQ(Row(kReportGuV, 11), afa);
        // The loss of 2000 on the sale: extraordinary expense.
        EXPECT_EQ(Row(kReportGuV, 18), (V{0, -2000, 0}));
        EXPECT_EQ(Row(kReportGuV, 19), (V{0, 0, 0}));
        EXPECT_EQ(Row(kReportGuV, 20), (V{0, -2000, 0}));
        EXPECT_EQ(Row(kReportGuV, 1), (V{-13500, -15500, -1500}));
        EXPECT_EQ(Row(kReportAusgabewirksam, 4), (V{13500, 13500, 1500}));

        // Report 6: imputed depreciation as above; interest 300 + 150 + 600,
        // 300 + 150 + 600, 150.
        EXPECT_EQ(Row(kReportKostenarten, 3), (V{13500, 13500, 1500}));
        EXPECT_EQ(Row(kReportKostenarten, 4), (V{1050, 1050, 150}));
        EXPECT_EQ(Row(kReportKostenarten, 2), (V{14550, 14550, 1650}));

        // Report 3, carried forward: fixed assets as report 0; the bank
        // account pays 24000 and 12000 and gets 10000; the supplier is owed
        // the second half of the hall for a year. The result of each period
        // is its loss and, in 2002, the old machine's 4500 that no opening
        // balance holds.
        EXPECT_EQ(Row(kReportPlanbilanz, 3), (V{27000, 1500, 0}));
        EXPECT_EQ(Row(kReportPlanbilanz, 11), (V{-24000, -26000, -26000}));
        EXPECT_EQ(Row(kReportPlanbilanz, 27), (V{12000, 0, 0}));
        EXPECT_EQ(Row(kReportPlanbilanz, 19), (V{-9000, -15500, -1500}));
        EXPECT_EQ(Row(kReportPlanbilanz, 18), (V{0, -9000, -24500}));

        // Report 9: payments for investments, the proceeds, and the balance
        // carried from period to period.
        TKumuFeld* liquidity = Registry().Results().Table(kReportLiquiditaet);
        ASSERT_TRUE(liquidity);
        EXPECT_EQ(Row(kReportLiquiditaet, 13), (V{-24000, -12000, 0}));
        EXPECT_EQ(Row(kReportLiquiditaet, 11), (V{0, 10000, 0}));
        EXPECT_EQ(Row(kReportLiquiditaet, liquidity->GetRowCount()), (V{-24000, -26000, -26000}));

        // The imputed costs: on each cost centre in the BAB, those of
        // "Maschinen" also on cost unit A; the cost centres keep them as
        // theirs.
        const V werkstattAfa{7500, 7500, 1500};
        const V werkstattZins{450, 450, 150};
        EXPECT_EQ(BABCosts(TBABDim::KST2, m_werkstatt, kImputedDepreciation), werkstattAfa);
        EXPECT_EQ(BABCosts(TBABDim::KST2, m_werkstatt, kImputedInterest), werkstattZins);
        EXPECT_EQ(BABCosts(TBABDim::KST3, m_verwaltung, kImputedDepreciation), (V{6000, 6000, 0}));
        EXPECT_EQ(BABCosts(TBABDim::KST3, m_verwaltung, kImputedInterest), (V{600, 600, 0}));
        EXPECT_EQ(KTCosts(kImputedDepreciation), werkstattAfa);
        EXPECT_EQ(KTCosts(kImputedInterest), werkstattZins);
        EXPECT_EQ(Stored(m_werkstatt, structure::ImputedDepreciationId), werkstattAfa);
        EXPECT_EQ(Stored(m_werkstatt, structure::ImputedInterestId), werkstattZins);
        EXPECT_EQ(Stored(m_verwaltung, structure::ImputedDepreciationId), (V{6000, 6000, 0}));

        // The opening balance's sum: only what was bought before 2002.
        EXPECT_EQ(double(Assets().Calculate(-999, -1, {}, nullptr, nullptr)), 6000);
    }

    testsupport::TempFolder m_archiveFolder;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    platform::ScriptedUiGuard m_ui;
    TVari& Vari() const { return m_project->Vari(); }
    std::unique_ptr<TProject> m_project;
    model::TNode *m_werkstatt = nullptr, *m_verwaltung = nullptr, *m_a = nullptr;
};

// ------------------------------------------------------------ the run

// The hand calculation, then the register through its archive into a fresh
// project: the same values.
TEST_F(AssetRunTest, TheRegisterBooksTheHandCalculationAndComesBackFromItsArchive)
{
    AddHandModel();
    ASSERT_TRUE(Run());
    {
        SCOPED_TRACE("first project");
        ExpectHandValues();
    }

    Assets().SaveToArchive();
    const QString archive = m_archiveFolder.Path() + finance::kAbuArchiveName;
    ASSERT_TRUE(QFile::copy(Assets().GetArchiveFileName(), archive));

    MakeProject();
    ASSERT_TRUE(QFile::copy(archive, Assets().GetArchiveFileName()));
    Assets().LoadFromArchive();
    ASSERT_TRUE(Run());
    SCOPED_TRACE("project with the loaded register");
    ExpectHandValues();
}

// With the extended drill-down the imputed costs are booked asset by asset:
// the cubes get the same amounts, and each asset's share on cost unit A is
// recorded with the asset, the cost unit and the cost centre.
TEST_F(AssetRunTest, TheExtendedDrillDownBooksTheSameCostsAssetByAsset)
{
    AddHandModel();
    m_project->DrillDown().SetOptions(kDrillDownExtended, true);
    ASSERT_TRUE(Run());
    ExpectHandValues();

    platform::db::Query query(m_project->TvrBase());
    query.SetSql(QStringLiteral("SELECT * FROM ") + platform::db::QuoteIdentifier(m_project->DrillDown().TablePath())
                 + QStringLiteral("\n WHERE (SOURCE_0 = 103) AND (ID_2 = :KT)\n ORDER BY NAME_1"));
    query.SetParam(QStringLiteral("KT"), IdOf(m_a));
    std::map<QString, V> afaByAsset;
    for (query.Open(); !query.Eof(); query.Next()) {
        EXPECT_EQ(query.FieldByName(QStringLiteral("ID_3")).AsInteger(), IdOf(m_werkstatt));
        EXPECT_EQ(query.FieldByName(QStringLiteral("NAME_2")).AsString(), QStringLiteral("A"));
        V& values = afaByAsset[query.FieldByName(QStringLiteral("NAME_1")).AsString()];
        const std::vector<Extended> stored =
            TDrillDown::ValuesFromBlob(query.FieldByName(QStringLiteral("VALUES")).AsBlob(), kPeriods);
        values.resize(stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            values[i] += double(stored[i]);
    }
    EXPECT_EQ(afaByAsset, (std::map<QString, V>{{QString::fromUtf8("Fräse"), {6000, 6000, 0}},
                                                {QStringLiteral("Altmaschine"), {1500, 1500, 1500}}}));
    EXPECT_FALSE(Assets().DDList());
}

// An asset under construction: an addition before the horizon raises the
// balance of period 1 without a payment, one inside is paid; a transfer
// moves 4800 onto the asset "Halle", which writes it off from 7/2003 over
// its 24 months (200 a month); a disposal of 500 is an extraordinary
// expense; an addition after the horizon and an item of another variant
// book nothing.
TEST_F(AssetRunTest, AssetsUnderConstructionBookTheirTransactions)
{
    const std::vector<std::int32_t> ids = aburuntest::AddGroup(
        Assets(), Maschinen(), {{QStringLiteral("Halle"), 12000, Month(1, 2002), Month(1, 2002), 24}});
    const std::int32_t neubau = aburuntest::AddAuc(Assets(), QStringLiteral("Neubau"), kPlanOnly);
    aburuntest::AddAucTransaction(Assets(), neubau, Month(6, 2001), 3000, QStringLiteral("Zugang"));
    aburuntest::AddAucTransaction(Assets(), neubau, Month(3, 2002), 10000, QStringLiteral("Zugang"));
    aburuntest::AddAucTransaction(Assets(), neubau, Month(7, 2003), 4800, QStringLiteral("Umbuchung"), ids[0]);
    aburuntest::AddAucTransaction(Assets(), neubau, Month(5, 2004), 500, QStringLiteral("Abgang"));
    aburuntest::AddAucTransaction(Assets(), neubau, Month(1, 2005), 999, QStringLiteral("Zugang"));
    const std::int32_t planung = aburuntest::AddAuc(Assets(), QStringLiteral("Planung"), kIstOnly);
    aburuntest::AddAucTransaction(Assets(), planung, Month(3, 2002), 7000, QStringLiteral("Zugang"));

    ASSERT_TRUE(Run());

    EXPECT_EQ(Rows(kReportAnlagevermoegen), "GESAMT, Anlagen im Bau, Neubau, Werkstatt, Halle");
    // 3000 + 10000, then - 4800, then - 500.
    EXPECT_EQ(Named(0, QStringLiteral("Neubau")), (V{13000, 8200, 7700}));
    EXPECT_EQ(Named(0, QStringLiteral("Anlagen im Bau")), (V{13000, 8200, 7700}));
    // 12000 - 6000; - 6000 + 4800 - 1200; - 2400.
    EXPECT_EQ(Named(0, QStringLiteral("Halle")), (V{6000, 3600, 1200}));
    EXPECT_EQ(Named(0, QStringLiteral("GESAMT")), (V{19000, 11800, 8900}));
    EXPECT_EQ(Rows(kReportInvestitionsplan), "GESAMT, Anlagen im Bau, Neubau, Werkstatt, Halle");
    EXPECT_EQ(Named(5, QStringLiteral("Neubau")), (V{10000, 0, 0}));
    EXPECT_EQ(Named(5, QStringLiteral("GESAMT")), (V{22000, 0, 0}));

    // The transfer stays inside the fixed assets of the balance sheet.
    EXPECT_EQ(Row(kReportPlanbilanz, 3), (V{19000, 11800, 8900}));
    EXPECT_EQ(Row(kReportPlanbilanz, 11), (V{-22000, -22000, -22000}));
    EXPECT_EQ(Row(kReportLiquiditaet, 13), (V{-22000, 0, 0}));
    EXPECT_EQ(Row(kReportGuV, 11), (V{-6000, -7200, -2400}));
    EXPECT_EQ(Row(kReportGuV, 18), (V{0, 0, -500}));
    EXPECT_EQ(Row(kReportGuV, 20), (V{0, 0, -500}));
    EXPECT_EQ(Row(kReportKapitalfluss, 8), (V{-22000, 0, 0}));
    EXPECT_EQ(Row(kReportKapitalfluss, 9), (V{0, 0, 500}));
    EXPECT_EQ(Row(kReportKostenarten, 3), (V{6000, 7200, 2400}));
}

// Two variants: every asset and every asset under construction gets its
// rows once, in the first pass ("Ist"), also "Lagerhalle", whose group
// exists only in "Plan" and books nothing in "Ist"; the "Plan" pass books
// into the same rows, behind the row that "Neubau" added under "Anlagen im
// Bau" at the end of the first pass.
TEST_F(AssetRunTest, TwoVariantsBookIntoTheRowsOfTheFirstPass)
{
    aburuntest::AddGroup(Assets(), Maschinen(kBoth),
                         {{QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(1, 2002), 24}});
    aburuntest::AddGroup(Assets(), Gebaeude(kPlanOnly),
                         {{QStringLiteral("Lagerhalle"), 24000, Month(1, 2002), Month(1, 2002), 48}});
    const std::int32_t neubau = aburuntest::AddAuc(Assets(), QStringLiteral("Neubau"), kBoth);
    aburuntest::AddAucTransaction(Assets(), neubau, Month(3, 2002), 10000, QStringLiteral("Zugang"));
    CalculateVariants(std::uint8_t((1u << kIst) | (1u << kPlan)));
    ASSERT_EQ(Vari().GetColumnsPerPeriod(), 2);

    ASSERT_TRUE(Run());

    // Columns: Ist and Plan of 2002, of 2003, of 2004.
    EXPECT_EQ(Rows(kReportAnlagevermoegen),
              "GESAMT, Anlagen im Bau, Neubau, Werkstatt, Fräse, Verwaltung, Lagerhalle");
    EXPECT_EQ(Named(0, QString::fromUtf8("Fräse")), (V{6000, 6000, 0, 0, 0, 0}));
    EXPECT_EQ(Named(0, QStringLiteral("Werkstatt")), (V{6000, 6000, 0, 0, 0, 0}));
    EXPECT_EQ(Named(0, QStringLiteral("Lagerhalle")), (V{0, 18000, 0, 12000, 0, 6000}));
    EXPECT_EQ(Named(0, QStringLiteral("Verwaltung")), (V{0, 18000, 0, 12000, 0, 6000}));
    EXPECT_EQ(Named(0, QStringLiteral("Neubau")), (V{10000, 10000, 10000, 10000, 10000, 10000}));
    EXPECT_EQ(Named(0, QStringLiteral("GESAMT")), (V{16000, 34000, 10000, 22000, 10000, 16000}));
    EXPECT_EQ(Named(5, QStringLiteral("Lagerhalle")), (V{0, 24000, 0, 0, 0, 0}));
    EXPECT_EQ(Named(5, QString::fromUtf8("Fräse")), (V{12000, 12000, 0, 0, 0, 0}));
    EXPECT_EQ(Named(5, QStringLiteral("Neubau")), (V{10000, 10000, 0, 0, 0, 0}));

    // A second run starts its rows afresh.
    ASSERT_TRUE(Run());
    EXPECT_EQ(RowNames(kReportAnlagevermoegen).size(), 7);
    EXPECT_EQ(Named(0, QStringLiteral("Lagerhalle")), (V{0, 18000, 0, 12000, 0, 6000}));
}

// An amount beyond what the results' 6-byte reals hold, as an old file or a
// foreign tool may bring it past the register's rules, stops the run: the
// message names the asset and its cost centre, or the asset under
// construction, so the user knows where to look.
TEST_F(AssetRunTest, AnOverflowNamesTheAssetItCameFrom)
{
    struct Case {
        const char* what;
        std::function<void()> add;
        QString message;
    };
    const Case cases[] = {
        {"asset",
         [this] {
             aburuntest::AddGroup(Assets(), Maschinen(),
                                  {{QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(1, 2002), 24},
                                   {QStringLiteral("Presse"), 1e308, Month(1, 2002), Month(1, 2002), 24}});
         },
         QString::fromUtf8("Gleitkommaüberlauf bei Anlage „Presse“ (Kostenstelle „Werkstatt“)")},
        {"asset under construction",
         [this] {
             const std::int32_t neubau = aburuntest::AddAuc(Assets(), QStringLiteral("Neubau"), kBoth);
             aburuntest::AddAucTransaction(Assets(), neubau, Month(3, 2002), 1e308, QStringLiteral("Zugang"));
         },
         QString::fromUtf8("Gleitkommaüberlauf bei Anlage im Bau „Neubau“")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeProject();
        m_ui->messages.clear();
        c.add();
        EXPECT_FALSE(Run());
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{c.message});
    }
}

} // namespace
