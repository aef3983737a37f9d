// The schedules of one fixed asset: its bookings into the standard reports,
// its imputed costs, its value at a month, premature disposal, assets taken
// over without payment and transfers from assets under construction. Three
// business years 2002 to 2004, imputed interest rates 4 %, 6 % and 12 %;
// every amount worked out by hand in the comments.

#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/groupcalc.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "structure/structuretest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>

using namespace finance;
using structuretest::V;

namespace {

int M(int month, int year)
{
    return model::TTime::MonthIndex(month, year);
}

// The asset's row and the rows above it in reports 0 and 5: the cost
// centre's row 3 under "GESAMT" (1); "Anlagen im Bau" (2) is not one of them.
const std::vector<int> kChain{4, 3, 1};

// Rows of a report with the same values in periods 2002, 2003, 2004.
struct Expect {
    const char* what;
    int report;
    std::vector<int> rows;
    V values;
};

struct TAssetSpec {
    platform::Extended invest = 12000;
    int investdatum = M(1, 2002);
    int inbetriebnahme = M(1, 2002);
    int life = 24;
    platform::Extended eigenleistung = 0;
    std::vector<int> plan{100};
    bool ohneZahlung = false;
    bool sonderposten = false;
    platform::Extended kredit = 0;
    std::optional<std::pair<int, platform::Extended>> disposal{}; // month, proceeds
};

class ScheduleTest : public structuretest::ModelFixture {
protected:
    ScheduleTest()
    {
        m_model.Time().SetPeriodCount(3);
        const model::TZD rates = structuretest::TimeCourse({4, 6, 12});
        m_model.KalkKost().SetInterestRates(&rates);
        m_model.KalkKost().SetBasis(model::kBasisAcquisition);
        m_model.KalkKost().SetInterestMethod(model::kInterestResidualValue);
        m_model.KalkKost().SetInterestDate(model::kInterestDateEnd);
        // The first pass of a run with one variant: the column of a period
        // is the period.
        m_model.Vari().BeginRun();
        m_model.Vari().NextCalcSlot(-1);
        m_node = KST().AddChildNode(KST().Root(), QStringLiteral("Werkstatt"));
        MakeTables();
    }

    void MakeTables()
    {
        m_tables.clear();
        m_results.Clear();
        calc::TLayoutItemLists items(m_model.CurrencyUnit());
        items.accounts = calc::LayoutNodes(KA().Root());
        for (int number : {0, 2, 3, 4, 5, 6, 7, 9, 16}) {
            std::unique_ptr<calc::TKumuFeld> table = calc::MakeReportTable(number, items);
            m_model.Vari().SetColumnTitles(*table);
            m_results.Add(std::uint8_t(number), table.get());
            m_tables[number] = std::move(table);
        }
        // As the run adds them: the cost centre's row under "GESAMT", the
        // asset's row under it.
        for (int number : {0, 5}) {
            ASSERT_EQ(m_tables[number]->AddRow(1, QStringLiteral("Werkstatt"))->GetNumber(), 3);
            ASSERT_EQ(m_tables[number]->AddRow(3, QStringLiteral("Anlage"))->GetNumber(), 4);
        }
        m_abus.SetAVTableRows(4, 4);
        for (model::TRealList* series : {&m_groupAfa, &m_groupZins, &m_kstAfa, &m_kstZins})
            *series = model::TRealList(3);
    }

    std::unique_ptr<TAbuItem> Asset(const TAssetSpec& spec)
    {
        auto item = std::make_unique<TAbuItem>(&m_abus, nullptr);
        item->SetName(QStringLiteral("Presse"));
        item->SetKSTValue(structuretest::IdOf(m_node));
        item->SetAfaArt(kAfaLinear);
        item->SetPreissteigerungValue(0.03L);
        item->SetInvest(spec.invest);
        item->SetInvestdatum(spec.investdatum);
        item->SetInbetriebnahme(spec.inbetriebnahme);
        item->SetNutzungsdauer(spec.life);
        item->SetEigenleistung(spec.eigenleistung);
        for (int k = 0; k < TAbuItem::kPaymentPeriods; ++k)
            item->SetZahlung(k, std::size_t(k) < spec.plan.size() ? spec.plan[std::size_t(k)] : 0);
        item->SetOhneZahlung(spec.ohneZahlung);
        item->SetSonderposten(spec.sonderposten);
        item->SetKreditanteil(spec.kredit);
        if (spec.disposal) {
            TAbgang abgang;
            abgang.vorzeitig = true;
            abgang.month = std::uint16_t(spec.disposal->first);
            abgang.erloes = spec.disposal->second;
            item->SetAbgang(abgang);
        }
        return item;
    }

    platform::Extended Book(TAbuItem& item)
    {
        return item.CalcBookings(-1, m_node, 1, {&m_groupAfa, &m_groupZins}, {&m_kstAfa, &m_kstZins}, &m_results);
    }

    V Row(int report, int row)
    {
        V values;
        for (int p = 1; p <= 3; ++p)
            values.push_back(double(m_tables.at(report)->GetValue(row, m_model.Vari().GetColumn(p))));
        return values;
    }

    static auto Near(const V& expected) { return testing::Pointwise(testing::DoubleNear(0.005), expected); }

    // The listed rows hold their values; with everything set, every other
    // row of every report is empty.
    void Check(const std::vector<Expect>& expected, bool everything)
    {
        std::map<std::pair<int, int>, V> wanted;
        for (const Expect& e : expected)
            for (int row : e.rows) {
                EXPECT_EQ(wanted.count({e.report, row}), 0u) << e.what << ": report " << e.report << " row " << row;
                wanted[{e.report, row}] = e.values;
                EXPECT_THAT(Row(e.report, row), Near(e.values)) << e.what << ": report " << e.report << " row " << row;
            }
        if (!everything)
            return;
        for (const auto& [report, table] : m_tables)
            for (int row = 1; row <= table->GetRowCount(); ++row)
                if (!wanted.count({report, row})) {
                    EXPECT_THAT(Row(report, row), Near({0, 0, 0})) << "report " << report << " row " << row;
                }
    }

    static V Values(const model::TRealList& series) { return structuretest::Values(&series); }

    TAbus m_abus{m_model};
    model::TNode* m_node = nullptr;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    model::TRealList m_groupAfa{3}, m_groupZins{3}, m_kstAfa{3}, m_kstZins{3};
};

// The rows the bookings name by number carry the captions the bookings mean.
TEST_F(ScheduleTest, TheLayoutsHaveTheRowsTheBookingsName)
{
    struct Caption {
        int report;
        int row;
        const char* caption;
    };
    const Caption captions[] = {
        {0, 1, "GESAMT"}, {0, 2, "Anlagen im Bau"}, {5, 1, "GESAMT"},
        {2, 1, "BETRIEBSERGEBNIS"}, {2, 2, "Umsatzerlöse"}, {2, 4, "Auflösungen Ertragszuschüsse"},
        {2, 6, "aktivierte Eigenleistungen"}, {2, 9, "Abschreibungen"},
        {3, 1, "AKTIVA"}, {3, 2, "A. Anlagevermögen"}, {3, 3, "1. Sachanlagen"}, {3, 5, "B. Umlaufvermögen"},
        {3, 11, "IV.  Guthaben etc."}, {3, 12, "PASSIVA"}, {3, 13, "A. Eigenkapital"},
        {3, 15, "II.  Zweckgebundene Rücklage"}, {3, 20, "B. Ertragszuschüsse"},
        {3, 23, "III. Sonderposten Investzuschüsse"}, {3, 25, "D. Verbindlichkeiten"},
        {3, 27, "II.  aus Lieferungen und Leistungen"},
        {4, 1, "GEWINN/VERLUST"}, {4, 2, "Ergebnis d. gew. Geschäftstätigkeit"}, {4, 3, "Betriebsergebnis"},
        {4, 4, "Umsatzerlöse"}, {4, 6, "Auflösung Ertragszuschüsse"}, {4, 8, "aktivierte Eigenleistungen"},
        {4, 11, "Abschreibungen"}, {4, 18, "außerordentliches Ergebnis"}, {4, 19, "außerordentliche Erträge"},
        {4, 20, "außerordentliche Aufwendungen"},
        {6, 1, "GESAMT"}, {6, 2, "SUMME KALKULATORISCHE KOSTEN"}, {6, 3, "Kalkulatorische Abschreibungen"},
        {6, 4, "Kalkulatorische Zinsen"},
        {7, 1, "VERÄNDERUNG NETTOGELDVERMÖGEN"}, {7, 3, "Jahresergebnis"}, {7, 4, "Abschreibungen"},
        {7, 5, "Auflösung Ertragszuschüsse"}, {7, 6, "a.o. Erträge/Aufwendungen"}, {7, 7, "INVESTITIONEN"},
        {7, 8, "Anlagenzugänge"}, {7, 9, "Anlagenabgänge"}, {7, 10, "AUSSENFINANZIERUNG"},
        {7, 13, "a.o. Erträge/Aufwendungen"},
        {9, 4, "EINZAHLUNGEN"}, {9, 11, "sonstige Einzahlungen"}, {9, 12, "AUSZAHLUNGEN"}, {9, 13, "Investitionen"},
        {9, 22, "SALDO"},
        {16, 2, "Jahresergebnis nach Umlagen"}, {16, 3, "+ Aufwendungen, die nicht zu Ausgaben führen"},
        {16, 4, "Abschreibungen auf Sachanlagen"},
    };
    for (const Caption& c : captions) {
        const calc::TRowObject* row = m_tables[c.report]->GetRowObject(c.row);
        ASSERT_NE(row, nullptr) << c.report << "/" << c.row;
        EXPECT_TRUE(row->GetName().startsWith(QString::fromUtf8(c.caption)))
            << c.report << "/" << c.row << ": " << row->GetName().toStdString();
    }
    EXPECT_EQ(m_tables[9]->GetRowCount(), 22);
}

// Invest 12000 commissioned in January 2002, twelve months: 1000 AfA a
// month, all of it in 2002, nothing left at the end.
TEST_F(ScheduleTest, LinearAfaOverOneYear)
{
    auto item = Asset({.life = 12});
    EXPECT_EQ(double(Book(*item)), 0.0);
    Check({{"AfA", 4, {11}, {-12000, 0, 0}}, {"AfA", 2, {9}, {-12000, 0, 0}}}, false);
    struct Value {
        int month;
        double value;
    };
    for (const Value& v : {Value{M(1, 2002), 11000}, Value{M(6, 2002), 6000}, Value{M(11, 2002), 1000},
                           Value{M(12, 2002), 0}, Value{M(6, 2004), 0}})
        EXPECT_NEAR(double(Asset({.life = 12})->CalcBookings(v.month, m_node, 1, {}, {}, nullptr)), v.value, 1e-9)
            << model::TTime::MonthText(v.month).toStdString();
}

// Invest 12000 in January 2002, paid 50/50 in 2002 and 2003; commissioned
// in January 2003 with own work 2400; 24 months: r = 14400 / 24 = 600, AfA
// 7200 in 2003 and in 2004. Residual-value interest at the end of the
// period: Z = 14400, z = 600; the first interest year (2003, rate 6 %) on
// Z - 12 z = 7200 gives 36 a month, 432; the second on 7200 - 7200 = 0.
TEST_F(ScheduleTest, InvestmentPaymentsOwnWorkAndAfaReachTheirRows)
{
    auto item = Asset({.inbetriebnahme = M(1, 2003), .eigenleistung = 2400, .plan = {50, 50}});
    EXPECT_NEAR(double(Book(*item)), 0, 1e-9);
    Check(
        {
            // investment +12000 (2002), own work +2400 (2003), AfA -7200.
            {"asset rows of report 0", 0, kChain, {12000, -4800, -7200}},
            {"payments in the investment plan", 5, kChain, {6000, 6000, 0}},
            {"payments", 9, {12, 13, 22}, {-6000, -6000, 0}},
            {"investment in the cash flow", 7, {1, 7, 8}, {-12000, 0, 0}},
            {"AfA in the cash flow", 7, {3}, {0, -7200, -7200}},
            {"AfA added back", 7, {4}, {0, 7200, 7200}},
            // +12000 investment - 6000 payment; - 6000 payment + 2400 - 7200.
            {"total assets", 3, {1}, {6000, -10800, -7200}},
            {"fixed assets", 3, {2, 3}, {12000, -4800, -7200}},
            {"cash", 3, {5, 11}, {-6000, -6000, 0}},
            {"payables", 3, {12, 25, 27}, {6000, -6000, 0}},
            // own work +2400, AfA -7200.
            {"profit", 4, {1, 2, 3}, {0, -4800, -7200}},
            {"own work", 4, {8}, {0, 2400, 0}},
            {"AfA", 4, {11}, {0, -7200, -7200}},
            {"operating result", 2, {1}, {0, -4800, -7200}},
            {"own work", 2, {6}, {0, 2400, 0}},
            {"AfA", 2, {9}, {0, -7200, -7200}},
            {"result after apportionment", 16, {2}, {0, -7200, -7200}},
            {"no expenditure", 16, {3, 4}, {0, 7200, 7200}},
            {"imputed costs", 6, {1, 2}, {0, 7632, 7200}},
            {"imputed depreciation", 6, {3}, {0, 7200, 7200}},
            {"imputed interest", 6, {4}, {0, 432, 0}},
        },
        true);
    for (const model::TRealList* afa : {&m_groupAfa, &m_kstAfa})
        EXPECT_THAT(Values(*afa), Near({0, 7200, 7200}));
    for (const model::TRealList* zins : {&m_groupZins, &m_kstZins})
        EXPECT_THAT(Values(*zins), Near({0, 432, 0}));
}

// The same asset's value: nothing before the investment, Invest alone until
// commissioning, then Invest + own work less 600 a month.
TEST_F(ScheduleTest, ValueAtAMonth)
{
    struct Value {
        int month;
        double value;
    };
    for (const Value& v : {Value{M(12, 2001), 0}, Value{M(1, 2002), 12000}, Value{M(12, 2002), 12000},
                           Value{M(1, 2003), 13800}, Value{M(12, 2003), 7200}, Value{M(11, 2004), 600},
                           Value{M(12, 2004), 0}, Value{M(6, 2010), 0}, Value{-999, 0}}) {
        auto item = Asset({.inbetriebnahme = M(1, 2003), .eigenleistung = 2400});
        EXPECT_NEAR(double(item->CalcBookings(v.month, m_node, 1, {}, {}, nullptr)), v.value, 1e-9)
            << v.month;
    }
    // -999: the acquisition cost of what was added before the horizon.
    EXPECT_EQ(double(Asset({.investdatum = M(12, 2001)})->CalcBookings(-999, m_node, 1, {}, {}, nullptr)), 12000.0);
    // Without a useful life nothing is depreciated.
    EXPECT_EQ(double(Asset({.life = 0, .eigenleistung = 100})->CalcBookings(M(1, 2004), m_node, 1, {}, {}, nullptr)),
              12100.0);
}

// Invest 12000 for 24 months: Z = 12000, z = 500. Commissioned in January
// 2003, the interest years are 2003 (6 %) and 2004 (12 %).
TEST_F(ScheduleTest, ImputedInterestByMethodAndDate)
{
    struct Case {
        const char* name;
        int method;
        int date;
        double kredit;
        V interest;
        int inbetriebnahme = M(1, 2003);
    };
    const Case cases[] = {
        // Z / 2 = 6000 all life: 6000 * 6 % / 12 = 30 a month, then 60.
        {"average value", model::kInterestMeanValue, model::kInterestDateEnd, 0, {0, 360, 720}},
        // Z: 12000 * 6 % / 12 = 60; then Z = 6000: 6000 * 12 % / 12 = 60.
        {"residual at the start", model::kInterestResidualValue, model::kInterestDateStart, 0, {0, 720, 720}},
        // Z - 12 z: 6000 -> 30; then 0.
        {"residual at the end", model::kInterestResidualValue, model::kInterestDateEnd, 0, {0, 360, 0}},
        // Z - 6 z: 9000 -> 45; then 3000 -> 30.
        {"residual in the middle", model::kInterestResidualValue, 2, 0, {0, 540, 360}},
        // Z = 12000 - 4000 = 8000 -> 40; then 4000 -> 40.
        {"residual less credit", model::kInterestResidualValue, model::kInterestDateStart, 4000, {0, 480, 480}},
        // The credit is larger than the value: no interest.
        {"credit above the value", model::kInterestMeanValue, model::kInterestDateEnd, 20000, {0, 0, 0}},
        // From February 2002 an interest year ends in January: it takes the
        // rate of the following period. 12000 * 6 % / 12 = 60 for February
        // 2002 to January 2003, then 6000 * 12 % / 12 = 60.
        {"interest years across the periods", model::kInterestResidualValue, model::kInterestDateStart, 0,
         {660, 720, 60}, M(2, 2002)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.KalkKost().SetInterestMethod(c.method);
        m_model.KalkKost().SetInterestDate(c.date);
        MakeTables();
        auto item = Asset({.inbetriebnahme = c.inbetriebnahme, .kredit = c.kredit});
        Book(*item);
        EXPECT_THAT(Row(6, 4), Near(c.interest));
        EXPECT_THAT(Values(m_kstZins), Near(c.interest));
    }
}

// Replacement values with 3 % a year: the imputed depreciation of the
// second interest year is 12360 / 24 = 515 a month; the AfA stays 500.
TEST_F(ScheduleTest, ImputedDepreciationOnReplacementValues)
{
    m_model.KalkKost().SetBasis(model::kBasisReplacement);
    auto item = Asset({.inbetriebnahme = M(1, 2003)});
    Book(*item);
    EXPECT_THAT(Row(6, 3), Near({0, 6000, 6180}));
    EXPECT_THAT(Values(m_groupAfa), Near({0, 6000, 6180}));
    EXPECT_THAT(Row(4, 11), Near({0, -6000, -6000}));
    EXPECT_THAT(Row(3, 2), Near({12000, -6000, -6000}));
}

// Invest 12000 from January 2002 for 24 months (500 a month), sold in June
// 2003: 18 months of AfA leave B = 3000; G = proceeds - 3000.
TEST_F(ScheduleTest, PrematureDisposal)
{
    struct Case {
        const char* name;
        double proceeds;
        double gain;
    };
    for (const Case& c : {Case{"gain", 5000, 2000}, Case{"loss", 1000, -2000}, Case{"at book value", 3000, 0}}) {
        SCOPED_TRACE(c.name);
        MakeTables();
        auto item = Asset({.disposal = std::make_pair(M(6, 2003), platform::Extended(c.proceeds))});
        Book(*item);
        const double p = c.proceeds;
        const double g = c.gain;
        Check(
            {
                {"extraordinary result", 4, {18}, {0, g, 0}},
                {"extraordinary income", 4, {19}, {0, g > 0 ? g : 0, 0}},
                {"extraordinary expenses", 4, {20}, {0, g < 0 ? g : 0, 0}},
                // 12 months of AfA, then 6 months and the gain.
                {"profit", 4, {1}, {-6000, -3000 + g, 0}},
                {"AfA", 4, {11}, {-6000, -3000, 0}},
                // +12000 - 12000 paid - 6000 AfA; - 3000 AfA + G.
                {"total assets", 3, {1}, {-6000, -3000 + g, 0}},
                {"fixed assets", 3, {2, 3}, {6000, -6000, 0}},
                {"cash", 3, {5, 11}, {-12000, p, 0}},
                {"asset rows of report 0", 0, kChain, {6000, -6000, 0}},
                {"net funds", 7, {1}, {-12000, p, 0}},
                {"annual result", 7, {3}, {-6000, -3000 + g, 0}},
                {"a.o. inside", 7, {6}, {0, -g, 0}},
                {"investments", 7, {7}, {-12000, 3000, 0}},
                {"disposals", 7, {9}, {0, 3000, 0}},
                {"a.o. outside", 7, {10, 13}, {0, g, 0}},
                {"receipts", 9, {4, 11}, {0, p, 0}},
                {"balance", 9, {22}, {-12000, p, 0}},
                {"imputed depreciation", 6, {3}, {6000, 3000, 0}},
            },
            false);
    }
    // The value at the month before the disposal month is already 0.
    EXPECT_EQ(double(Asset({.disposal = std::make_pair(M(6, 2003), platform::Extended(0))})
                         ->CalcBookings(M(5, 2003), m_node, 1, {}, {}, nullptr)),
              0.0);
    EXPECT_EQ(double(Asset({.disposal = std::make_pair(M(6, 2003), platform::Extended(0))})
                         ->CalcBookings(M(4, 2003), m_node, 1, {}, {}, nullptr)),
              4000.0);
}

// Taken over without payment, earmarked reserve: Invest 12000 and own work
// 2400 in January 2002, 24 months, r = 600, AfA 7200 in 2002 and 2003.
// Interest of 2002 (4 %) on 14400 - 7200: 24 a month.
TEST_F(ScheduleTest, WithoutPaymentIntoTheEarmarkedReserve)
{
    auto item = Asset({.eigenleistung = 2400, .ohneZahlung = true});
    Book(*item);
    Check(
        {
            {"asset rows of report 0", 0, kChain, {7200, -7200, 0}},
            {"investment plan without payment", 5, kChain, {12000, 0, 0}},
            {"fixed assets", 3, {1, 2, 3}, {7200, -7200, 0}},
            {"earmarked reserve", 3, {12, 13, 15}, {14400, 0, 0}},
            {"profit and AfA", 4, {1, 2, 3, 11}, {-7200, -7200, 0}},
            {"operating result", 2, {1, 9}, {-7200, -7200, 0}},
            {"result after apportionment", 16, {2}, {-7200, -7200, 0}},
            {"no expenditure", 16, {3, 4}, {7200, 7200, 0}},
            {"AfA in the cash flow", 7, {3}, {-7200, -7200, 0}},
            {"AfA added back", 7, {4}, {7200, 7200, 0}},
            {"imputed costs", 6, {1, 2}, {7488, 7200, 0}},
            {"imputed depreciation", 6, {3}, {7200, 7200, 0}},
            {"imputed interest", 6, {4}, {288, 0, 0}},
        },
        true);
}

// Taken over without payment into the special item: Invest 12000 in
// January 2002, 24 months, 6000 AfA a year. The special item is released
// as the asset wears out, which cancels the AfA in the profit; no imputed
// interest.
TEST_F(ScheduleTest, WithoutPaymentIntoTheSpecialItem)
{
    auto item = Asset({.ohneZahlung = true, .sonderposten = true});
    Book(*item);
    Check(
        {
            {"asset rows of report 0", 0, kChain, {6000, -6000, 0}},
            {"investment plan without payment", 5, kChain, {12000, 0, 0}},
            {"fixed assets", 3, {1, 2, 3}, {6000, -6000, 0}},
            {"special item", 3, {12, 20, 23}, {6000, -6000, 0}},
            {"AfA", 4, {11}, {-6000, -6000, 0}},
            {"release", 4, {4, 6}, {6000, 6000, 0}},
            {"AfA", 2, {9}, {-6000, -6000, 0}},
            {"release", 2, {2, 4}, {6000, 6000, 0}},
            {"result after apportionment", 16, {2}, {-6000, -6000, 0}},
            {"no expenditure", 16, {3, 4}, {6000, 6000, 0}},
            {"AfA added back", 7, {4}, {6000, 6000, 0}},
            {"release taken out", 7, {5}, {-6000, -6000, 0}},
            {"imputed costs", 6, {1, 2, 3}, {6000, 6000, 0}},
        },
        true);
    EXPECT_THAT(Values(m_kstZins), Near({0, 0, 0}));
}

// Invested and commissioned in January 2001 for 48 months (250 a month):
// the opening values of 2002 hold Invest less the 3000 of 2001.
TEST_F(ScheduleTest, AssetFromBeforeTheHorizon)
{
    auto item = Asset({.investdatum = M(1, 2001), .inbetriebnahme = M(1, 2001), .life = 48});
    Book(*item);
    Check(
        {
            {"asset rows of report 0", 0, kChain, {6000, -3000, -3000}},
            {"fixed assets", 3, {1, 2, 3}, {6000, -3000, -3000}},
            {"AfA", 4, {1, 2, 3, 11}, {-3000, -3000, -3000}},
            {"AfA", 2, {1, 9}, {-3000, -3000, -3000}},
            {"result after apportionment", 16, {2}, {-3000, -3000, -3000}},
            {"no expenditure", 16, {3, 4}, {3000, 3000, 3000}},
            {"AfA in the cash flow", 7, {3}, {-3000, -3000, -3000}},
            {"AfA added back", 7, {4}, {3000, 3000, 3000}},
            // Z after 2001 is 9000: (9000 - 3000) * 4 % = 240; then
            // (6000 - 3000) * 6 % = 180; then 0.
            {"imputed costs", 6, {1, 2}, {3240, 3180, 3000}},
            {"imputed depreciation", 6, {3}, {3000, 3000, 3000}},
            {"imputed interest", 6, {4}, {240, 180, 0}},
        },
        true);
    EXPECT_EQ(double(Asset({.investdatum = M(1, 2001), .inbetriebnahme = M(1, 2001), .life = 48})
                         ->CalcBookings(-999, m_node, 1, {}, {}, nullptr)),
              12000.0);
    EXPECT_EQ(double(Asset({.investdatum = M(1, 2001), .inbetriebnahme = M(1, 2001), .life = 48})
                         ->CalcBookings(M(12, 2001), m_node, 1, {}, {}, nullptr)),
              9000.0);

    // Into the special item: what 2001 released is gone from it, 12000 -
    // 12 * 12000 / 48 = 9000.
    MakeTables();
    auto special = Asset({.investdatum = M(1, 2001),
                          .inbetriebnahme = M(1, 2001),
                          .life = 48,
                          .ohneZahlung = true,
                          .sonderposten = true});
    Book(*special);
    Check({{"special item", 3, {12, 20, 23}, {6000, -3000, -3000}}, {"fixed assets", 3, {2}, {6000, -3000, -3000}}},
          false);
}

// Assets that lie wholly outside the horizon book nothing at all.
TEST_F(ScheduleTest, AssetsOutsideTheHorizonBookNothing)
{
    struct Case {
        const char* name;
        TAssetSpec spec;
    };
    const Case cases[] = {
        {"life ended before the horizon", {.investdatum = M(1, 2000), .inbetriebnahme = M(1, 2000), .life = 12}},
        {"after the horizon", {.investdatum = M(1, 2005), .inbetriebnahme = M(1, 2005)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTables();
        auto item = Asset(c.spec);
        EXPECT_EQ(double(Book(*item)), 0.0);
        Check({}, true);
        EXPECT_THAT(Values(m_kstAfa), Near({0, 0, 0}));
        EXPECT_THAT(Values(m_kstZins), Near({0, 0, 0}));
    }
}

// Invested in June 2004 and commissioned after the horizon: the investment
// is booked, nothing of the schedule; the value after commissioning is 0.
TEST_F(ScheduleTest, CommissionedAfterTheHorizon)
{
    auto item = Asset({.investdatum = M(6, 2004), .inbetriebnahme = M(1, 2005)});
    Book(*item);
    Check({{"asset rows of report 0", 0, kChain, {0, 0, 12000}},
           {"AfA", 4, {11}, {0, 0, 0}},
           {"imputed costs", 6, {1, 2, 3, 4}, {0, 0, 0}}},
          false);
    EXPECT_EQ(double(Asset({.investdatum = M(6, 2004), .inbetriebnahme = M(1, 2005)})
                         ->CalcBookings(M(12, 2004), m_node, 1, {}, {}, nullptr)),
              12000.0);
    EXPECT_EQ(double(Asset({.investdatum = M(6, 2004), .inbetriebnahme = M(1, 2005)})
                         ->CalcBookings(M(2, 2005), m_node, 1, {}, {}, nullptr)),
              0.0);
}

// Paid 50/50 from 2004 on: the second half falls past the horizon.
TEST_F(ScheduleTest, PaymentsPastTheHorizonAreDropped)
{
    auto item = Asset({.investdatum = M(1, 2004), .inbetriebnahme = M(1, 2004), .life = 12, .plan = {50, 50}});
    Book(*item);
    Check({{"investment plan", 5, kChain, {0, 0, 6000}},
           {"payments", 9, {12, 13, 22}, {0, 0, -6000}},
           // +12000 payable, -6000 paid.
           {"payables", 3, {27}, {0, 0, 6000}}},
          false);
}

// The asset (12000 from January 2002, 24 months, 500 a month) receives two
// transfers from an asset under construction: 2400 in July 2002 (24 months
// from then, 100 a month) and 1200 in January 2003 (50 a month). Each slice
// books only its value in report 0 and its own AfA. A transfer to another
// asset is not this asset's.
TEST_F(ScheduleTest, TransfersFromAnAssetUnderConstruction)
{
    auto item = Asset({});
    auto addTransfer = [this](std::int32_t destId, int datum, double amount) {
        platform::db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("INSERT INTO abubauvg.db (item, datum, datum_text, wert, vorgang, dest_id) "
                                    "VALUES (:item, :datum, :text, :wert, :vorgang, :dest)"));
        query.SetParam(QStringLiteral("item"), 1);
        query.SetParam(QStringLiteral("datum"), datum);
        query.SetParam(QStringLiteral("text"), model::TTime::MonthText(datum));
        query.SetParam(QStringLiteral("wert"), amount);
        query.SetParam(QStringLiteral("vorgang"), QStringLiteral("Umbuchung"));
        query.SetParam(QStringLiteral("dest"), destId);
        query.ExecSql();
    };
    // Stored out of date order: the slices follow the dates.
    addTransfer(item->GetID(), M(1, 2003), 1200);
    addTransfer(item->GetID() + 1, M(1, 2002), 5000);
    addTransfer(item->GetID(), M(7, 2002), 2400);

    auto copy = item->Clone();
    copy->CalcWithTransfers(-1, m_node, true, {&m_groupAfa, &m_groupZins}, {&m_kstAfa, &m_kstZins}, &m_results);
    Check(
        {
            // AfA: 6000 + 6 * 100; 6000 + 1200 + 12 * 50; 6 * 100 + 6 * 50.
            {"AfA", 4, {11}, {-6600, -7800, -1200}},
            {"asset rows of report 0", 0, kChain, {12000 + 2400 - 6600, 1200 - 7800, -1200}},
            {"investment plan: the asset only", 5, kChain, {12000, 0, 0}},
            {"additions: the asset only", 7, {8}, {-12000, 0, 0}},
            {"payments: the asset only", 9, {13}, {-12000, 0, 0}},
            {"fixed assets: the transfers were there before", 3, {2}, {12000 - 6600, -7800, -1200}},
            {"imputed depreciation", 6, {3}, {6600, 7800, 1200}},
        },
        false);

    struct Value {
        int month;
        double value;
    };
    // 2002: 12000 - 6000, 2400 - 600, the second not yet; 2003: 0, 2400 -
    // 1800, 1200 - 600.
    for (const Value& v : {Value{M(12, 2002), 7800}, Value{M(12, 2003), 1200}})
        EXPECT_NEAR(double(item->Clone()->CalcWithTransfers(v.month, m_node, true, {}, {}, nullptr)), v.value, 1e-9);
    EXPECT_NEAR(double(item->Clone()->CalcWithTransfers(M(12, 2002), m_node, false, {}, {}, nullptr)), 6000, 1e-9);
}

// While drill-down records are collected: payments (51/51), the AfA (8/5)
// and, into the special item, its balance (214/216) and release (213/1),
// each with the asset's id and name and the cost centre's id and name.
TEST_F(ScheduleTest, DrillDownRecords)
{
    calc::TDrillDown& drillDown = m_model.DrillDown();
    drillDown.SetOptions(calc::kDrillDownStandard, true);
    drillDown.SetCollecting(true);
    drillDown.BeginVariant(m_model.Vari().GetCurrentSlot());

    auto paid = Asset({.plan = {50, 50}});
    Book(*paid);
    auto special = Asset({.ohneZahlung = true, .sonderposten = true});
    Book(*special);
    drillDown.SetCollecting(false);

    using Key = std::tuple<int, int, std::int32_t>;
    std::map<Key, V> records;
    platform::db::Query query(m_model.TvrBase());
    query.SetSql(QStringLiteral("SELECT * FROM DD.DB"));
    for (query.Open(); !query.Eof(); query.Next()) {
        EXPECT_EQ(query.FieldByName(QStringLiteral("NAME_1")).AsString(), QStringLiteral("Presse"));
        EXPECT_EQ(query.FieldByName(QStringLiteral("ID_2")).AsInteger(), structuretest::IdOf(m_node));
        EXPECT_EQ(query.FieldByName(QStringLiteral("NAME_2")).AsString(), QStringLiteral("Werkstatt"));
        const QByteArray blob = query.FieldByName(QStringLiteral("VALUES")).AsBlob();
        V values;
        for (platform::Extended v :
             calc::TDrillDown::ValuesFromBlob(blob, query.FieldByName(QStringLiteral("PERIODS")).AsInteger()))
            values.push_back(double(v));
        records[{query.FieldByName(QStringLiteral("SOURCE_0")).AsInteger(),
                 query.FieldByName(QStringLiteral("SOURCE_1")).AsInteger(),
                 query.FieldByName(QStringLiteral("ID_1")).AsInteger()}] = values;
    }
    const std::int32_t a = paid->GetID();
    const std::int32_t b = special->GetID();
    const std::map<Key, V> expected{
        {{51, 51, a}, {-6000, -6000, 0}},
        {{8, 5, a}, {-6000, -6000, 0}},
        // 12000 in every period from the investment on, less what has been
        // released up to each period.
        {{214, 216, b}, {6000, 0, 0}},
        {{213, 1, b}, {6000, 6000, 0}},
        {{8, 5, b}, {-6000, -6000, 0}},
    };
    EXPECT_EQ(records, expected);
}

} // namespace
