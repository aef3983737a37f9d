// The drill-down tables of report rows and cost units, built from a "DD.DB"
// written through the store as the run writes it, the user's free queries
// in the read-only mode, and the ".sql" file of the query dialog.

#include "calc/tabledrilldown.h"

#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

namespace {

using calc::TFreeQuery;
using calc::TKumuFeld;
using calc::TQueryParam;
using calc::TTableDrillDown;
using platform::Extended;

// One drill-down entry of a made-up run, filled by position in the tests, so the member order must
// stay. Collect turns it into one AddValue call per period.
struct TRecord {
    // Number of the variant, counted from 0: the one that bit 1 << vari selects in SetCalcSet, so
    // 0x02 shows the records with vari 1.
    int vari;
    std::uint8_t source0, source1;
    std::int32_t id1;
    QString name1;
    std::int32_t id2 = 0;
    QString name2 = {};
    std::int32_t id3 = 0;
    QString name3 = {};
    // An empty list makes Collect call AddValues with a null pointer instead of AddValue.
    std::vector<double> values = {}; // from period 0
};

// Every row as "caption: v1 v2 ...", the values of the first columns
// ("n.d." for texts), indented by its level.
QStringList Dump(const TKumuFeld& table, int columns)
{
    QStringList rows;
    // Row 0 holds the column titles, so the data rows start at 1 and run up to and including
    // GetRowCount().
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        const model::TNode* node = table.GetRowNode(row);
        QString line = QString(2 * node->GetLevel(), QLatin1Char(' ')) + table.GetRowObject(row)->GetName() + ':';
        for (int column = 1; column <= columns; ++column) {
            const calc::TKumuInhalt* cell = table.GetCell(row, column);
            // QString::number keeps six significant digits, which is why a deviation of 50/60
            // reads 83.3333 in the expected lists. A missing cell is printed through GetValue like
            // a number.
            line += QLatin1Char(' ')
                    + (cell && cell->IsText() ? cell->GetText() : QString::number(double(table.GetValue(row, column))));
        }
        rows << line;
    }
    return rows;
}

// Fixture that puts a drill-down store over a temporary database and a table builder over that
// store. A test chooses the variants with SetCalcSet, fills the store through Collect, asks
// m_drill for a table and compares its Dump. Message boxes end up in m_ui, where they can be
// counted.
class TableDrillDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = std::make_unique<calc::TDrillDown>(m_watcher, m_horizon, &m_folder.Base());
        m_drill = std::make_unique<TTableDrillDown>(m_vari, *m_store);
    }
    void TearDown() override
    {
        // The table builder was made with a reference to the store, so it goes first.
        m_drill.reset();
        m_store.reset();
    }

    int Periods() const { return m_horizon.GetPeriodCount(); }

    // A run over the variants of the records, each variant's records flushed
    // as one step.
    void Collect(const std::vector<TRecord>& records)
    {
        m_store->SetOptions(calc::kDrillDownStandard, true);
        m_store->SetCollecting(true);
        // Collect starts from an empty store, so a second call within one test does not add to the
        // records of the first.
        m_store->Clear();
        // The variants in order of their first appearance. Records of one variant need not stand
        // together: with vari 0, 1, 1, 0 this gives {0, 1}, and the first and the fourth record go
        // into the same step.
        std::vector<int> variants;
        for (const TRecord& r : records)
            if (std::find(variants.begin(), variants.end(), r.vari) == variants.end())
                variants.push_back(r.vari);
        for (int v : variants) {
            m_store->BeginVariant(v);
            for (const TRecord& r : records) {
                if (r.vari != v)
                    continue;
                // The index in values is the period number. Zeros are handed over as well, so a
                // test can offer the store records made of nothing else.
                for (std::size_t p = 0; p < r.values.size(); ++p)
                    m_store->AddValue(r.source0, r.values[p], int(p), {r.name1, r.name2, r.name3}, {r.id1, r.id2, r.id3},
                                      r.source1);
                if (r.values.empty())
                    m_store->AddValues(r.source0, nullptr, {r.name1, r.name2, r.name3}, {r.id1, r.id2, r.id3}, r.source1);
            }
            m_store->Flush();
        }
        // Collecting ends before a test reads the tables, and the watcher's flags are reset after
        // the run.
        m_store->SetCollecting(false);
        testsupport::ClearWatchFlags(m_watcher);
    }

    // Declared before the store and the builder, which are constructed from these members; C++
    // destroys members in reverse order, so they also outlive both.
    testsupport::TempBase m_folder;
    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};
    calc::TVari m_vari{QString(), m_watcher, m_horizon};
    std::unique_ptr<calc::TDrillDown> m_store;
    std::unique_ptr<TTableDrillDown> m_drill;
};

// The depreciation of two assets, one of them from the opening balance.
const std::vector<TRecord> kDepreciation{
    {1, 8, 5, 11, QStringLiteral("Fräse"), 3, QStringLiteral("Maschinen"), 0, {}, {-100, -50}},
    {1, 8, 5, 12, QStringLiteral("Presse"), 3, QStringLiteral("Maschinen"), 0, {}, {-20}},
    {1, 8, 5, 13, QStringLiteral("Altbau"), 0, QStringLiteral("ignored"), 0, {}, {-40}},
};

TEST_F(TableDrillDownTest, OneVariantGivesAColumnPerPeriodAndTheOpeningBalanceEntersNegated)
{
    // Only bit 1 is set, so variant 1 is shown alone and each period needs just one column.
    m_vari.SetCalcSet(0x02);
    Collect(kDepreciation);
    // Period 0 by hand: Maschinen is -100 - 20 = -120, Altbau with ID_2 0 turns from -40 to 40,
    // and the total is -120 + 40 = -80. The name "ignored" must not show up, as the group with
    // ID_2 0 has its fixed caption.
    const auto table = m_drill->DrillBetriebsergebnis(9, QStringLiteral("Tabelle : BE, Zeile : Abschreibungen"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetColumnCount(), Periods());
    EXPECT_EQ(table->GetText(0, 1), m_horizon.PeriodToText(0, true));
    EXPECT_EQ(table->GetText(0, 2), m_horizon.PeriodToText(1, true));
    // Groups in the order of ID_2: the opening balance (0) first.
    EXPECT_EQ(Dump(*table, 2), (QStringList{"GESAMT: -80 -50", "  Anfangsbilanz: 40 0", "    Altbau: 40 0",
                                            "  Maschinen: -120 -50", "    Fräse: -100 -50", "    Presse: -20 0"}));
    EXPECT_FALSE(table->IsTotalRow(1));
    EXPECT_TRUE(m_ui->messages.empty());

    // The cash flow statement shows the same items with the opposite signs.
    const auto cashFlow = m_drill->DrillKapitalfluss(4, QStringLiteral("KFR"));
    ASSERT_TRUE(cashFlow);
    EXPECT_EQ(Dump(*cashFlow, 2), (QStringList{"GESAMT: 80 50", "  Anfangsbilanz: -40 0", "    Altbau: -40 0",
                                               "  Maschinen: 120 50", "    Fräse: 100 50", "    Presse: 20 0"}));
}

TEST_F(TableDrillDownTest, TwoVariantsWithPercentDeviationGiveThreeColumnsPerPeriod)
{
    // Variants 0 and 1 plus the percent flag give three columns per period: variant 0, variant 1
    // and the deviation.
    m_vari.SetCalcSet(0x03 | calc::kCalcSetPercent);
    // The records of variant 0 stand first and last on purpose, so rows have to be matched by key
    // and not by position.
    Collect({{0, 8, 5, 11, QStringLiteral("Fräse"), 3, QStringLiteral("Maschinen"), 0, {}, {0, 50}},
             {1, 8, 5, 11, QStringLiteral("Fräse"), 3, QStringLiteral("Maschinen"), 0, {}, {20, 100}},
             {1, 8, 5, 12, QStringLiteral("Presse"), 3, QStringLiteral("Maschinen"), 0, {}, {0, 10}},
             {0, 8, 5, 12, QStringLiteral("Presse"), 3, QStringLiteral("Maschinen"), 0, {}, {0, 10}}});
    const auto table = m_drill->DrillGuV(11, QStringLiteral("GuV"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetColumnCount(), 3 * Periods());
    EXPECT_EQ(table->GetText(0, 1), m_vari.Slot(0).VariName);
    EXPECT_EQ(table->GetText(0, 2), m_vari.Slot(1).VariName);
    EXPECT_EQ(table->GetText(0, 3), QStringLiteral("Abweichung [%]"));
    // Column 6 is the deviation of the second period, 3 * 1 + 3.
    EXPECT_EQ(table->GetText(0, 6), QStringLiteral("Abweichung [%]"));
    // The deviation is relative to variant 0: (110 - 60) / 60 = 83.3333 %. From 0 to 20 there is
    // no base, hence "n.d.", while 0 to 0 counts as 0.
    EXPECT_EQ(Dump(*table, 6), (QStringList{"GESAMT: 0 20 n.d. 60 110 83.3333",
                                            "  Maschinen: 0 20 n.d. 60 110 83.3333",
                                            "    Fräse: 0 20 n.d. 50 100 100", "    Presse: 0 0 0 10 10 0"}));
}

TEST_F(TableDrillDownTest, NothingToShowAnswersTheInformationBox)
{
    const QString text = QStringLiteral("Tabelle : GuV, Zeile : Zinsaufwand");
    const QString box = QStringLiteral("Keine Drill-Down-Informationen vorhanden für\r\r") + text;
    struct Case {
        const char* name;
        bool collect;
        int report;
        int row;
    };
    const Case cases[] = {
        {"no DD.DB", false, calc::kDrillGuV, 11},
        {"records of zeros only", true, calc::kDrillBetriebsergebnis, 9},
        {"a row without queries", true, calc::kDrillGuV, 1},
        {"account rows start at 5", true, calc::kDrillKostenarten, 4},
        {"no records of the row's sources", true, calc::kDrillPlanbilanz, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so messages and records of the previous case are dropped
        // before the next.
        m_ui->messages.clear();
        m_store->Clear();
        if (c.collect)
            Collect({{1, 8, 5, 11, QStringLiteral("Fräse"), 3, QStringLiteral("M"), 0, {}, {0, 0}}});
        EXPECT_FALSE(m_drill->DrillReport(c.report, c.row, text));
        // An assertion that stops the test, because the next lines index messages[0].
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Information);
        EXPECT_EQ(m_ui->messages[0].text, box);
    }
}

TEST_F(TableDrillDownTest, ExtraordinaryResultMakesHeadersOnlyWhenAddingToATable)
{
    m_vari.SetCalcSet(0x02);
    // Three records told apart by source1: 3, 4 and 205. Row 18 takes the first two, 7 - 3 = 4,
    // row 19 only the first, and row 20 the last two, -3 - 2 = -5.
    Collect({{1, 3, 3, 1, QStringLiteral("Verkauf"), 0, {}, 0, {}, {7}},
             {1, 3, 4, 2, QStringLiteral("Schaden"), 0, {}, 0, {}, {-3}},
             {1, 3, 205, 3, QStringLiteral("Abgang"), 0, {}, 0, {}, {-2}}});
    const auto both = m_drill->DrillGuV(18, QStringLiteral("x"));
    ASSERT_TRUE(both);
    EXPECT_EQ(Dump(*both, 1), (QStringList{"GESAMT: 4", "  a.o. Erträge: 7", "    Verkauf: 7",
                                           "  a.o. Aufwendungen: -3", "    Schaden: -3"}));
    const auto income = m_drill->DrillGuV(19, QStringLiteral("x"));
    ASSERT_TRUE(income);
    EXPECT_EQ(Dump(*income, 1), (QStringList{"GESAMT: 7", "  Verkauf: 7"}));
    const auto expenses = m_drill->DrillGuV(20, QStringLiteral("x"));
    ASSERT_TRUE(expenses);
    // Schaden stands directly under the total, since its query fills a table that is still empty;
    // Abgang is added to an existing one and so comes under a header.
    EXPECT_EQ(Dump(*expenses, 1),
              (QStringList{"GESAMT: -5", "  Schaden: -3", "  a.o. Aufwendungen: -2", "    Abgang: -2"}));
}

TEST_F(TableDrillDownTest, RevenuesGroupCostUnitsAndCentresAndAddTheReleases)
{
    m_vari.SetCalcSet(0x02);
    // The same ID_1 21 occurs under source 4 and source 6 and must stay in separate groups. The
    // total is 10 + 5 + 4 + 1 = 20; the 99 of source 5 would show at once if it were taken in.
    Collect({{1, 4, 3, 21, QStringLiteral("Erlös A"), 7, QStringLiteral("Produkt A"), 0, {}, {10}},
             {1, 6, 3, 21, QStringLiteral("Erlös A"), 8, QStringLiteral("Kantine"), 0, {}, {5}},
             {1, 5, 3, 21, QStringLiteral("Erlös A"), 7, QStringLiteral("Produkt A"), 0, {}, {99}}, // liquidity only
             {1, 2, 1, 31, QStringLiteral("Zuschuss"), 0, {}, 0, {}, {4}},
             {1, 213, 1, 32, QStringLiteral("Halle"), 0, {}, 0, {}, {1}}});
    const auto table = m_drill->DrillBetriebsergebnis(2, QStringLiteral("x"));
    ASSERT_TRUE(table);
    EXPECT_EQ(Dump(*table, 1),
              (QStringList{"GESAMT: 20", "  Kostenträger: 10", "    Produkt A: 10", "      Erlös A: 10",
                           "  Kostenstellen: 5", "    Kantine: 5", "      Erlös A: 5", "  Fördermittel: 4",
                           "    Zuschuss: 4", "  Sonderposten Investz.: 1", "    Halle: 1"}));
}

TEST_F(TableDrillDownTest, CostUnitDrillDownNestsItsSections)
{
    m_vari.SetCalcSet(0x02);
    constexpr std::int32_t kUnit = 70;
    // Sales are stored as -80 and shown as 80, the release of 2 is shown as -2, and costs and
    // interest keep their sign: 80 + 30 = 110, then 110 + 3 - 2 = 111. The 1000 of unit 71 must
    // not appear.
    Collect({{1, 101, 102, 1, QStringLiteral("Material"), kUnit, QStringLiteral("A"), 0, {}, {30}},
             {1, 101, 101, 2, QStringLiteral("Verkauf"), kUnit, QStringLiteral("A"), 0, {}, {-80}},
             {1, 101, 102, 1, QStringLiteral("Material"), 71, QStringLiteral("B"), 0, {}, {1000}}, // another unit
             {1, 104, 107, 9, QStringLiteral("Zins"), kUnit, QStringLiteral("A"), 0, {}, {3}},
             {1, 105, 110, 5, QStringLiteral("Zuschuss"), kUnit, QStringLiteral("A"), 0, {}, {2}}});
    // DrillKostentraeger is given no variant, so the test first makes sure that the current slot
    // is the one the records belong to.
    ASSERT_EQ(m_vari.GetCurrentSlot(), 1);
    const auto table = m_drill->DrillKostentraeger(kUnit, QStringLiteral("x"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetColumnCount(), Periods());
    EXPECT_EQ(Dump(*table, 1), (QStringList{"GESAMT: 111", "  direkte Kosten/Erlöse: 110", "    direkte Erlöse: 80",
                                            "      Verkauf: 80", "    direkte Kosten: 30", "      Material: 30",
                                            "  kalkulatorische Zinsen: 3", "    Anfangsbilanz: 3", "      Zins: 3",
                                            "  Auflösungen: -2", "    Fördermittel: -2", "      Zuschuss: -2"}));
}

// ------------------------------------------------------------ free queries

TEST_F(TableDrillDownTest, FreeQueryListsRecordsOrSumsThemByKey)
{
    m_vari.SetCalcSet(0x02);
    Collect(kDepreciation);
    TFreeQuery query;
    query.SetLines({QStringLiteral("SELECT * FROM DD.DB"), QStringLiteral(" WHERE (VARI = :VARI)"),
                    QStringLiteral(" ORDER BY ID_2, ID_1")});
    // The parameter list comes from the text itself: the one placeholder :VARI gives one entry,
    // and the column name VARI before it gives none.
    ASSERT_EQ(query.Params().size(), 1u);
    // Written in lower case here and in upper case on the next line: the lookup ignores case and
    // both calls reach the same parameter.
    query.FindParam(QStringLiteral("vari"))->kind = TQueryParam::Integer;
    query.FindParam(QStringLiteral("VARI"))->integer = 1;

    auto table = m_drill->RunFreeQuery(query);
    ASSERT_TRUE(table);
    // Without sum flags the records are listed flat in the order of the query, and their values
    // keep the stored sign: -40 - 100 - 20 = -160.
    EXPECT_EQ(Dump(*table, 1), (QStringList{"GESAMT: -160", "  Altbau: -40", "  Fräse: -100", "  Presse: -20"}));

    // Unlike the report tables, a free query gives ID_2 0 no special treatment: the group is
    // called "ignored" and its value stays -40.
    query.SetSumFlags(calc::kSumId2); // no name chosen: NAME_2
    table = m_drill->RunFreeQuery(query);
    ASSERT_TRUE(table);
    EXPECT_EQ(Dump(*table, 1), (QStringList{"GESAMT: -160", "  ignored: -40", "    Altbau: -40", "  Maschinen: -120",
                                            "    Fräse: -100", "    Presse: -20"}));

    query.SetSumFlags(calc::kSumId2 | calc::kSumName1);
    table = m_drill->RunFreeQuery(query);
    ASSERT_TRUE(table);
    // Row 4 is the group with ID_2 3, after the total, the first group and Altbau. It now carries
    // NAME_1 of its first record instead of "Maschinen".
    EXPECT_EQ(table->GetRowObject(4)->GetName(), QStringLiteral("Fräse"));

    // No record belongs to variant 4, so the query is valid but yields no table.
    query.FindParam(QStringLiteral("VARI"))->integer = 4;
    EXPECT_FALSE(m_drill->RunFreeQuery(query));
}

TEST_F(TableDrillDownTest, FreeQueriesOnlyRead)
{
    Collect(kDepreciation);
    for (const char* text : {"DELETE FROM DD.DB", "PRAGMA table_info(DD)", "UPDATE DD.DB SET VARI = 3",
                             "SELECT * FROM DD.DB; DELETE FROM DD.DB"}) {
        SCOPED_TRACE(text);
        TFreeQuery query;
        query.SetText(QString::fromUtf8(text));
        EXPECT_THROW(m_drill->RunFreeQuery(query), platform::EDatabaseError);
    }
    TFreeQuery all;
    all.SetText(QStringLiteral("SELECT * FROM DD.DB"));
    const auto table = m_drill->RunFreeQuery(all);
    ASSERT_TRUE(table);
    // The total and the three records: neither DELETE above has removed anything.
    EXPECT_EQ(table->GetRowCount(), 4);
}

// ------------------------------------------------------------ ".sql" files

TEST_F(TableDrillDownTest, SqlFileHoldsLinesParametersAndSumChoice)
{
    TFreeQuery query;
    query.SetLines({QStringLiteral("SELECT * FROM DD.DB"), QStringLiteral(" WHERE (VARI = :VARI) AND (NAME_1 = :N)")});
    query.FindParam(QStringLiteral("VARI"))->kind = TQueryParam::Integer;
    // A negative number, so that the sign has to survive the 32-bit field.
    query.FindParam(QStringLiteral("VARI"))->integer = -2;
    query.FindParam(QStringLiteral("N"))->kind = TQueryParam::String;
    query.FindParam(QStringLiteral("N"))->text = QStringLiteral("Fräse");
    query.SetSumFlags(calc::kSumSource1 | calc::kSumId3 | calc::kSumName3);

    const QByteArray first("SELECT * FROM DD.DB");
    const QByteArray second(" WHERE (VARI = :VARI) AND (NAME_1 = :N)");
    // Layout: the line count, then length and bytes of each line; the parameter count, then kind
    // and value of each parameter (1 with a number, 2 with length and bytes); last the count of
    // checked sums and one flag byte. "Fräse" has length 5, as ä is the single byte E4. The flags
    // 0x92 have three bits set but the count is 2, since the choice of the name is not counted.
    const QByteArray expected = testsupport::Le32(2) + testsupport::Le32(std::int32_t(first.size())) + first
                                + testsupport::Le32(std::int32_t(second.size())) + second
                                + testsupport::Le32(2) + testsupport::Le32(1) + testsupport::Le32(-2)
                                + testsupport::Le32(2) + testsupport::Le32(5) + QByteArray("Fr\xE4se")
                                + testsupport::Le32(2) + QByteArray(1, char(0x92));
    EXPECT_EQ(testsupport::Hex(query.ToBytes()), testsupport::Hex(expected));

    const QString path = m_folder.File(QStringLiteral("abfrage.sql"));
    query.SaveToFile(path);
    TFreeQuery read;
    read.LoadFromFile(path);
    // Reading back has to restore the text, parameter kinds and values, and flags, so that both
    // queries compare equal.
    EXPECT_EQ(read, query);
}

TEST_F(TableDrillDownTest, BadSqlFilesAreRefusedAndChangeNothing)
{
    using testsupport::Le32;
    // The bytes of an empty query are a valid file; the last two cases differ from it by a single
    // byte, one too few and one too many.
    const QByteArray good = TFreeQuery().ToBytes();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each entry breaks one rule of the layout. Counts and lengths claim far more than the few
    // bytes that follow, so a reader must not reserve memory for them before checking.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"huge line count", Le32(0x7FFFFFFF) + Le32(1)},
        {"negative line count", Le32(-1)},
        {"line longer than the file", Le32(1) + Le32(1000) + QByteArray("SELECT")},
        {"huge parameter count", Le32(0) + Le32(0x10000000) + Le32(0) + Le32(0)},
        {"unknown parameter kind", Le32(0) + Le32(1) + Le32(3) + Le32(0) + QByteArray(1, 0)},
        {"string longer than the file", Le32(0) + Le32(1) + Le32(2) + Le32(0x7FFFFFF0) + Le32(0) + QByteArray(1, 0)},
        {"checked count not the flags'", Le32(0) + Le32(0) + Le32(2) + QByteArray(1, 1)},
        {"cut short", good.left(good.size() - 1)},
        {"bytes left over", good + QByteArray(1, 0)},
    };
    const QString path = m_folder.File(QStringLiteral("bad.sql"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteAll(path, c.bytes);
        TFreeQuery query;
        // The query starts with a text of its own, so a load that cleared or half filled it before
        // failing would differ from the copy.
        query.SetText(QStringLiteral("SELECT 1"));
        const TFreeQuery before = query;
        EXPECT_THROW(query.LoadFromFile(path), platform::EInOutError);
        EXPECT_EQ(query, before);
    }
}

} // namespace
