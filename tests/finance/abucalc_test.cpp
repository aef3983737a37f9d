// The register outside the run's bookings: the rows of the report layouts
// the run books into by number, the sums of asset values and of the assets
// under construction for the opening balance, and the two statistics. The
// bookings of a run are checked end to end in tests/calc/run/assetrun_test.
//
// The model: a yearly horizon of three periods from January 2002; the cost
// centres "Werkstatt" and "Verwaltung" with assets, "Lager" without.

#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "model/currency.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "structure/structuretest.h"

#include <gtest/gtest.h>

#include <string>

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;

namespace {

// The cells of a table, row by row: name, then each cell as its number or
// its text in quotes; one line per row.
std::string Lines(const QStringList& rows) { return rows.join(QLatin1Char('\n')).toStdString(); }

QStringList Dump(const calc::TKumuFeld& table)
{
    QStringList rows;
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        QStringList cells{table.GetRowObject(row)->GetName()};
        for (int column = 1; column <= table.GetColumnCount(); ++column) {
            const calc::TKumuInhalt* cell = table.GetCell(row, column);
            cells << (cell && cell->IsText() ? QLatin1Char('\'') + cell->GetText() + QLatin1Char('\'')
                                             : QString::number(double(table.GetValue(row, column)), 'g', 12));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList Titles(const calc::TKumuFeld& table)
{
    QStringList titles;
    for (int column = 0; column < table.GetColumnCount(); ++column)
        titles << table.GetColumnNode(column)->GetCaption();
    return titles;
}

struct TShownTables : structure::ITableWindows {
    struct TShown {
        int kind;
        QString title;
        QStringList titles;
        QStringList rows;
    };
    std::vector<TShown> shown;
    bool CanShowTables() const override { return true; }
    void ShowTable(int kind, const QString& title, std::unique_ptr<calc::TKumuFeld> table) override
    {
        shown.push_back({kind, title, Titles(*table), Dump(*table)});
    }
};

class AbuCalcTest : public structuretest::ModelFixture {
protected:
    AbuCalcTest()
    {
        m_model.Time().SetPeriodCount(3);
        m_model.SetTableWindows(&m_windows);
        m_abus = std::make_unique<TAbus>(m_model);
        m_werkstatt = AddCostCentre(QStringLiteral("Werkstatt"));
        m_verwaltung = AddCostCentre(QStringLiteral("Verwaltung"));
        AddCostCentre(QStringLiteral("Lager"));
    }
    ~AbuCalcTest() override
    {
        m_abus.reset();
        m_model.SetTableWindows(nullptr);
    }

    std::int32_t AddCostCentre(const QString& name)
    {
        return structuretest::IdOf(KST().AddChildNode(KST().Root(), name));
    }

    // Only the current variant's slot, or only another one.
    std::array<bool, 5> CurrentVariant()
    {
        std::array<bool, 5> variants{};
        variants[std::size_t(m_model.Vari().GetCurrentSlot())] = true;
        return variants;
    }
    std::array<bool, 5> OtherVariant()
    {
        std::array<bool, 5> variants{};
        variants[std::size_t((m_model.Vari().GetCurrentSlot() + 1) % 5)] = true;
        return variants;
    }

    platform::ScriptedUiGuard m_ui;
    TShownTables m_windows;
    std::unique_ptr<TAbus> m_abus;
    std::int32_t m_werkstatt = 0, m_verwaltung = 0;
};

// ------------------------------------------------------------ layouts

// The rows the assets under construction and the cost centres book into by
// number carry these captions in our layouts (report 9: the last row).
TEST_F(AbuCalcTest, TheReportRowsTheRegisterBooksIntoHaveTheirCaptions)
{
    struct TCase {
        int report;
        int row; // 0: the table's last row
        const char* caption;
    };
    const TCase cases[] = {
        {0, 1, "GESAMT"},
        {0, 2, "Anlagen im Bau"},
        {5, 1, "GESAMT"},
        {5, 2, "Anlagen im Bau"},
        {3, 1, "AKTIVA"},
        {3, 2, "A. Anlagevermögen"},
        {3, 3, "1. Sachanlagen"},
        {3, 5, "B. Umlaufvermögen"},
        {3, 11, "IV.  Guthaben etc."},
        {4, 1, "GEWINN/VERLUST"},
        {4, 18, "außerordentliches Ergebnis"},
        {4, 20, "außerordentliche Aufwendungen"},
        {7, 1, "VERÄNDERUNG NETTOGELDVERMÖGEN"},
        {7, 2, "INNENFINANZIERUNG"},
        {7, 3, "Jahresergebnis"},
        {7, 7, "INVESTITIONEN"},
        {7, 8, "Anlagenzugänge"},
        {7, 9, "Anlagenabgänge"},
        {9, 12, "AUSZAHLUNGEN"},
        {9, 13, "Investitionen"},
        {9, 0, "SALDO"},
    };
    const calc::TLayoutItemLists items(m_model.CurrencyUnit());
    for (const TCase& c : cases) {
        const std::unique_ptr<calc::TKumuFeld> table = calc::MakeReportTable(c.report, items);
        ASSERT_TRUE(table);
        const int row = c.row == 0 ? table->GetRowCount() : c.row;
        EXPECT_EQ(table->GetRowObject(row)->GetName(),
                  model::AppendCurrencyUnit(QString::fromUtf8(c.caption), m_model.CurrencyUnit()))
            << "report " << c.report << " row " << row;
    }
}

// ------------------------------------------------------------ sums of values

// -999 sums the full acquisition cost of every asset added before the
// horizon, a month the book values at that month: of every leaf cost
// centre, whatever the variant of its group.
TEST_F(AbuCalcTest, TheRegisterSumsTheValuesOfAllLeafCostCentresWhateverTheVariant)
{
    aburuntest::AddGroup(*m_abus, {QStringLiteral("Maschinen"), m_werkstatt, {0, -1, 0, -1}, OtherVariant()},
                         {{QStringLiteral("Fräse"), 12000, Month(1, 2002), Month(1, 2002), 24},
                          {QStringLiteral("Altmaschine"), 6000, Month(1, 2001), Month(1, 2001), 48}});
    aburuntest::AddGroup(*m_abus, {QString::fromUtf8("Geräte"), m_verwaltung, {0, -1, 0, -1}, CurrentVariant()},
                         {{QStringLiteral("Kopierer"), 1000, Month(1, 2000), Month(1, 2000), 12}});

    // Before the horizon: Altmaschine and Kopierer, the latter long written
    // off, at their acquisition cost.
    EXPECT_EQ(double(m_abus->Calculate(-999, -1, {}, nullptr, nullptr)), 7000);
    // December 2001: Altmaschine 6000 - 12 x 125; Fräse not yet bought.
    EXPECT_EQ(double(m_abus->Calculate(Month(12, 2001), -1, {}, nullptr, nullptr)), 4500);
    // July 2002: Fräse 12000 - 7 x 500, Altmaschine 6000 - 19 x 125.
    EXPECT_EQ(double(m_abus->Calculate(Month(7, 2002), -1, {}, nullptr, nullptr)), 8500 + 3625);
    // Nothing stays loaded.
    EXPECT_TRUE(m_abus->Loaded().empty());
}

// The balance of the assets under construction before a month: additions
// count, transfers and disposals count against, in every variant.
TEST_F(AbuCalcTest, TheBalanceOfAssetsUnderConstructionBeforeAMonth)
{
    const std::int32_t hall = aburuntest::AddAuc(*m_abus, QStringLiteral("Neubau"), OtherVariant());
    aburuntest::AddAucTransaction(*m_abus, hall, Month(6, 2001), 3000, QStringLiteral("Zugang"));
    aburuntest::AddAucTransaction(*m_abus, hall, Month(3, 2002), 10000, QStringLiteral("Zugang"));
    aburuntest::AddAucTransaction(*m_abus, hall, Month(7, 2003), 4800, QStringLiteral("Umbuchung"), 77);
    aburuntest::AddAucTransaction(*m_abus, hall, Month(5, 2004), 500, QStringLiteral("Abgang"));

    EXPECT_EQ(double(m_abus->CalculateAnlagenImBau(-999, nullptr)), 3000);
    EXPECT_EQ(double(m_abus->CalculateAnlagenImBau(Month(7, 2003), nullptr)), 13000);
    EXPECT_EQ(double(m_abus->CalculateAnlagenImBau(Month(1, 2005), nullptr)), 7700);
}

// ------------------------------------------------------------ statistics

TEST_F(AbuCalcTest, WithoutAssetsNeitherStatisticsIsShown)
{
    EXPECT_FALSE(m_abus->GetStatisticsTable());
    EXPECT_FALSE(m_abus->ShowStatistics());
    EXPECT_FALSE(m_abus->ShowStatisticsOhneZahlung());
    EXPECT_TRUE(m_windows.shown.empty());
}

// Per leaf cost centre with assets a row, per asset a row under it; money
// sums in every row above an asset, the dates and lives only in asset rows.
TEST_F(AbuCalcTest, TheStatisticsListTheAssetsOfEachCostCentre)
{
    aburuntest::AddGroup(*m_abus, {QStringLiteral("Maschinen"), m_werkstatt},
                         {{QStringLiteral("Fräse"), 12000, Month(1, 2002), Month(3, 2002), 24},
                          {QStringLiteral("Altmaschine"), 6000, Month(1, 2001), Month(1, 2001), 48}});
    TAsset hall{QStringLiteral("Halle"), 24000, Month(1, 2002), Month(1, 2002), 54};
    hall.foerder = 2000;
    hall.kredit = 1000;
    aburuntest::AddGroup(*m_abus, {QString::fromUtf8("Gebäude"), m_verwaltung, {0, -1, 0, -1}, OtherVariant()},
                         {hall});

    const std::string expected = Lines({
        "GESAMT|42000|''|''|''|3000",
        "Werkstatt|18000|''|''|''|0",
        QString::fromUtf8("Fräse|12000|'1/2002'|'3/2002'|2|0"),
        "Altmaschine|6000|'1/2001'|'1/2001'|4|0",
        "Verwaltung|24000|''|''|''|3000",
        "Halle|24000|'1/2002'|'1/2002'|4.5|3000",
    });
    const std::unique_ptr<calc::TKumuFeld> table = m_abus->GetStatisticsTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(Lines(Dump(*table)), expected);
    const QString unit = m_model.CurrencyUnit();
    EXPECT_EQ(Titles(*table), (QStringList{model::AppendCurrencyUnit(QStringLiteral("AHK"), unit), "Zugang",
                                           "Inbetriebnahme", "ND [a]",
                                           model::AppendCurrencyUnit(QString::fromUtf8("Zuschüsse"), unit)}));

    ASSERT_TRUE(m_abus->ShowStatistics());
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].kind, 18);
    EXPECT_EQ(m_windows.shown[0].title, QStringLiteral("Statistik Anlagenbuchhaltung"));
    EXPECT_EQ(Lines(m_windows.shown[0].rows), expected);
}

// The assets taken over without payment, under their counter-entry: the
// special item first, then the earmarked reserve.
TEST_F(AbuCalcTest, TheStatisticsWithoutPaymentSortTheAssetsByCounterEntry)
{
    TAsset grant{QStringLiteral("Geschenk"), 5000, Month(1, 2002), Month(1, 2002), 60};
    grant.ohneZahlung = true;
    grant.sonderposten = true;
    TAsset reserve{QStringLiteral("Übernahme"), 3000, Month(1, 2001), Month(7, 2001), 36};
    reserve.ohneZahlung = true;
    TAsset paid{QStringLiteral("Gekauft"), 9000, Month(1, 2002), Month(1, 2002), 36};
    aburuntest::AddGroup(*m_abus, {QStringLiteral("Maschinen"), m_werkstatt}, {grant, reserve, paid});
    TAsset second = reserve;
    second.name = QStringLiteral("Regal");
    second.invest = 1000;
    aburuntest::AddGroup(*m_abus, {QString::fromUtf8("Geräte"), m_verwaltung}, {second});

    ASSERT_TRUE(m_abus->ShowStatisticsOhneZahlung());
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].kind, 18);
    EXPECT_EQ(m_windows.shown[0].title,
              QString::fromUtf8("Statistik Anlagenbuchhaltung : Anlagen, die ohne Zahlung übernommen wurden"));
    EXPECT_EQ(m_windows.shown[0].titles, (QStringList{"AHK", "Zugang", "Inbetriebnahme", "ND [a]"}));
    EXPECT_EQ(Lines(m_windows.shown[0].rows), Lines({
                                                  "GESAMT|9000|''|''|''",
                                                  "Sonderposten|5000|''|''|''",
                                                  "Werkstatt|5000|''|''|''",
                                                  "Geschenk|5000|'1/2002'|'1/2002'|5",
                                                  QString::fromUtf8("Zweckgeb. Rückl.|4000|''|''|''"),
                                                  "Werkstatt|3000|''|''|''",
                                                  QString::fromUtf8("Übernahme|3000|'1/2001'|'7/2001'|3"),
                                                  "Verwaltung|1000|''|''|''",
                                                  "Regal|1000|'1/2001'|'7/2001'|3",
                                              }));
}

} // namespace
