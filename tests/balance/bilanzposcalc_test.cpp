// The postings of the opening-balance positions into the report tables of a
// pass, worked out by hand on the default horizon (five business years from
// January 2002; period 1 is 2002), and the imputed interest on current assets.

#include "balance/bilanzpos.h"
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/kalkkost.h"
#include "model/timedynamics.h"
#include "platform/scriptedui.h"
#include "structure/planmodel.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace balance;

namespace {

using V = std::vector<double>;

// Default set for Run. Row looks a report up with at(), so a test may read only the numbers it ran
// with; any other number throws instead of giving zeros.
constexpr int kReports[] = {2, 3, 4, 6, 7, 9, 16};

// A typical test fills positions of the fixture's assets or liabilities, posts them into new
// tables and compares whole rows over the five periods. Series items count from 0 but table
// periods from 1, so an entry made with SetItem(2, x) is expected as the third number of a row.
// The expected rows hold each period's change, not a running level: 500 with 30 added and 100
// disposed of later reads 530, 0, -100.
class PostingTest : public ::testing::Test {
protected:
    PostingTest() : m_model(m_folder.Path()), m_aktiva(&m_model), m_passiva(&m_model)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    // Fresh tables of the reports (those left out are missing), then the
    // work inside the first pass of a run.
    void Run(const std::function<void()>& work, std::vector<int> reports = {std::begin(kReports), std::end(kReports)})
    {
        // m_tables owns the tables while m_results gets plain pointers to them, so both are
        // emptied. An entry left in m_results would point at a deleted table, for instance when
        // the interest test runs again with report 6 only.
        m_tables.clear();
        m_results.Clear();
        calc::TVari& vari = m_model.Vari();
        for (int number : reports) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        work();
        vari.EndRun();
    }
    // Posts both sides in one run, so a row they share, such as cash in row 11 of report 3, holds
    // the sum of both.
    void Post()
    {
        Run([this] {
            m_aktiva.CalcAll(&m_results);
            m_passiva.CalcAll(&m_results);
        });
    }

    // The five periods of a report row, to the cent.
    V Row(int report, int row) const
    {
        V values;
        // Rounding to whole cents lets the tests compare vectors for exact equality, where a tiny
        // remainder of the floating-point arithmetic would otherwise fail.
        for (int p = 1; p <= 5; ++p)
            values.push_back(std::round(double(m_tables.at(report)->GetValue(row, p)) * 100) / 100);
        return values;
    }
    // The net cash line is the last row of report 9, so its number comes from the row count
    // instead of being fixed.
    int Saldo() const { return m_tables.at(9)->GetRowCount(); }

    // Members are built in the order of declaration: the folder must precede the model, which
    // takes its path, and the model must precede the two sides of the balance sheet, which take
    // its address.
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    platform::ScriptedUiGuard m_ui;
    TAktiva m_aktiva;
    TPassiva m_passiva;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
};

TEST_F(PostingTest, FinancialAssetsPostTheirMovementsAndTheResultOfADisposal)
{
    // The disposal takes out 100 in both cases, so the result is 20 or -20. A gain appears in row
    // 14 of report 4, a loss in row 16 with its minus sign. Report 16 shows the loss as a positive
    // amount in rows 3 and 5, and its row 2 equals row 1 less row 3: 20 - 0 or 0 - 20.
    struct Case {
        const char* name;
        double proceeds;
        V gain, loss, cashEffective, notSpent;
    } cases[] = {
        {"sold above cost", 120, {0, 0, 20, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 20, 0, 0}, {0, 0, 0, 0, 0}},
        {"sold below cost", 80, {0, 0, 0, 0, 0}, {0, 0, -20, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FillPosition(m_aktiva.AV(), [&](balance::TBilanzValues& v) {
            v.finanz.value = 500;
            v.finanz.zugang.SetItem(0, 30);
            v.finanz.abgang.SetItem(2, 100);
            v.finanz.erloes.SetItem(2, c.proceeds);
        });
        Post();
        const double d = c.proceeds - 100;
        const V result = {0, 0, d, 0, 0};
        // Total assets move only by the result. The addition of 30 swaps cash for an asset and
        // leaves 500; the sale removes 100 and brings in the proceeds, so 120 gives 20 and 80
        // gives -20.
        EXPECT_EQ(Row(3, 1), (V{500, 0, d, 0, 0}));
        EXPECT_EQ(Row(3, 2), (V{530, 0, -100, 0, 0}));
        EXPECT_EQ(Row(3, 4), (V{530, 0, -100, 0, 0}));
        EXPECT_EQ(Row(3, 11), (V{-30, 0, c.proceeds, 0, 0}));
        EXPECT_EQ(Row(9, 21), (V{-30, 0, 0, 0, 0}));
        EXPECT_EQ(Row(9, 11), (V{0, 0, c.proceeds, 0, 0}));
        EXPECT_EQ(Row(9, Saldo()), (V{-30, 0, c.proceeds, 0, 0}));
        for (int row : {1, 2, 13})
            EXPECT_EQ(Row(4, row), result) << "profit and loss row " << row;
        EXPECT_EQ(Row(4, 14), c.gain);
        EXPECT_EQ(Row(4, 16), c.loss);
        EXPECT_EQ(Row(16, 2), result);
        EXPECT_EQ(Row(16, 1), c.cashEffective);
        EXPECT_EQ(Row(16, 3), c.notSpent);
        EXPECT_EQ(Row(16, 5), c.notSpent);
        for (int row : {1, 2, 3})
            EXPECT_EQ(Row(7, row), result) << "funds flow row " << row;
    }
}

TEST_F(PostingTest, CurrentAssetsPostCashReceivablesSecuritiesAndProducts)
{
    testsupport::FillPosition(m_aktiva.UV(), [](balance::TBilanzValues& v) {
        v.guthaben = 1000;
        v.forderungen = 300;
        // Series 0 holds what is collected on receivables, series 1 the sales of securities. Rows
        // 9 and 10 of report 3 show it: 300 - 100 = 200 in period 1, and 200 followed by -50.
        v.forderungenWertpapiere.series.at(0).SetItem(0, 100);
        v.wertpapiere = 200;
        v.forderungenWertpapiere.series.at(1).SetItem(1, 50);
        v.lager.value = 80;
        v.lager.zugang.SetItem(0, 10);
        v.lager.abgang.SetItem(1, 25);
        v.lager.erloes.SetItem(1, 40);
    });
    Post();

    EXPECT_EQ(Row(9, 1), (V{1000, 0, 0, 0, 0}));
    // Opening cash of 1000 plus 100 collected gives 1100; period 2 brings 50 from securities and
    // 40 from products. The stock addition of 10 costs no cash, unlike an addition to financial
    // assets.
    EXPECT_EQ(Row(9, Saldo()), (V{1100, 90, 0, 0, 0}));
    // The sale of securities counts as a collection.
    EXPECT_EQ(Row(9, 10), (V{100, 50, 0, 0, 0}));
    EXPECT_EQ(Row(9, 11), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 8), (V{0, 40, 0, 0, 0}));
    // Collections and sales of securities only change the form of an asset. What remains in period
    // 2 is the product sale: 25 leave the stock, 40 come in as cash, and the 15 left over is also
    // the result in row 1 of report 4.
    EXPECT_EQ(Row(3, 1), (V{1000 + 300 + 200 + 80 + 10, -25 + 40, 0, 0, 0}));
    EXPECT_EQ(Row(3, 9), (V{200, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 10), (V{200, -50, 0, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{1100, 90, 0, 0, 0}));
    EXPECT_EQ(Row(3, 8), (V{90, -25, 0, 0, 0}));
    EXPECT_EQ(Row(3, 6), (V{90, -25, 0, 0, 0}));
    EXPECT_EQ(Row(4, 7), (V{10, -25, 0, 0, 0}));
    EXPECT_EQ(Row(4, 1), (V{10, 15, 0, 0, 0}));
    EXPECT_EQ(Row(4, 4), (V{0, 40, 0, 0, 0}));
    EXPECT_EQ(Row(2, 5), (V{10, -25, 0, 0, 0}));
    EXPECT_EQ(Row(2, 2), (V{0, 40, 0, 0, 0}));
    EXPECT_EQ(Row(16, 1), (V{10, 15, 0, 0, 0}));
    EXPECT_EQ(Row(7, 3), (V{10, 15, 0, 0, 0}));
}

TEST_F(PostingTest, CapitalReserveReleaseCarriesIntoTheNextPeriodUnlessItIsTheLast)
{
    // A release moves 50 from row 16 to row 19 in its own period. One period later row 19 gives
    // the amount back and row 18 takes it. Item 4 is the fifth and last period, so nothing follows
    // to carry into and the 50 stays in row 19.
    struct Case {
        const char* name;
        int period;
        V row16, row18, row19;
    } cases[] = {
        {"earlier period", 1, {0, -50, 0, 0, 0}, {0, 0, 50, 0, 0}, {0, 50, -50, 0, 0}},
        {"last period", 4, {0, 0, 0, 0, -50}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a new object for each case, the release at item 1 cannot still be present when the
        // second case releases at item 4.
        TPassiva passiva(&m_model);
        testsupport::FillPosition(passiva.EK(), [&](balance::TBilanzValues& v) {
            v.allgRuecklage.aufloesung.SetItem(c.period, 50);
        });
        Run([&] { passiva.CalcAll(&m_results); });
        EXPECT_EQ(Row(3, 16), c.row16);
        EXPECT_EQ(Row(3, 18), c.row18);
        EXPECT_EQ(Row(3, 19), c.row19);
        V atRelease(5, 0);
        atRelease[std::size_t(c.period)] = 50;
        for (int row : {1, 2, 3, 9})
            EXPECT_EQ(Row(4, row), atRelease) << "profit and loss row " << row;
        EXPECT_EQ(Row(16, 1), atRelease);
        EXPECT_EQ(Row(7, 1), atRelease);
    }
}

TEST_F(PostingTest, EquityOpeningLinesAdditionsAndSubscribedCapitalChanges)
{
    testsupport::FillPosition(m_passiva.EK(), [](balance::TBilanzValues& v) {
        v.gezeichnetesKapital.value = 100;
        v.gewinnruecklagen = 40;
        v.allgRuecklage.value = 60;
        v.gewinnvortrag = 999;     // left to the balance carry
        v.zweckRuecklage[0] = 7;   // not posted
        v.allgRuecklage.zufuehrung.SetItem(0, 15);
        v.gezeichnetesKapital.aenderung.SetItem(1, -30);
        v.gezeichnetesKapital.aenderung.SetItem(2, 20);
    });
    Post();

    EXPECT_EQ(Row(3, 14), (V{100, -30, 20, 0, 0}));
    EXPECT_EQ(Row(3, 16), (V{75, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 17), (V{40, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 18), (V{0, 0, 0, 0, 0}));
    // Total equity is the sum of rows 14, 16 and 17: 100 + 75 + 40 = 215, where 75 is the reserve
    // of 60 plus the 15 added. The 999 and the 7 would show here if they were posted.
    EXPECT_EQ(Row(3, 13), (V{100 + 40 + 60 + 15, -30, 20, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{15, -30, 20, 0, 0}));
    // A decrease is paid out, an increase paid in.
    EXPECT_EQ(Row(9, 12), (V{0, -30, 0, 0, 0}));
    EXPECT_EQ(Row(9, 21), (V{0, -30, 0, 0, 0}));
    EXPECT_EQ(Row(9, 4), (V{15, 0, 20, 0, 0}));
    EXPECT_EQ(Row(9, 11), (V{15, 0, 20, 0, 0}));
    EXPECT_EQ(Row(9, Saldo()), (V{15, -30, 20, 0, 0}));
    // The 15 added to the reserve is a cash receipt in report 9, but these rows of report 7 carry
    // only the changes of subscribed capital.
    EXPECT_EQ(Row(7, 15), (V{0, -30, 20, 0, 0}));
    EXPECT_EQ(Row(7, 1), (V{0, -30, 20, 0, 0}));
}

TEST_F(PostingTest, ProvisionsAndTradePayables)
{
    testsupport::FillPosition(m_passiva.RS(), [](balance::TBilanzValues& v) {
        v.rueckstellungen.value = 70;
        v.rueckstellungen.aufloesung.SetItem(1, 10);
        v.rueckstellungen.zufuehrung.SetItem(1, 99); // not posted
    });
    testsupport::FillPosition(m_passiva.VBK(), [](balance::TBilanzValues& v) {
        v.lieferungen = 60;
        v.tilgungen.series.at(0).SetItem(2, 20);
        v.kreditinstitute[1] = 500; // not posted here
    });
    Post();

    EXPECT_EQ(Row(3, 24), (V{70, -10, 0, 0, 0}));
    // The opening 130 is 70 of provisions plus 60 of trade payables, without the 500. Releasing
    // the provision is income without cash, so cash in row 11 falls only by the 20 repaid.
    EXPECT_EQ(Row(3, 12), (V{130, -10, -20, 0, 0}));
    EXPECT_EQ(Row(4, 9), (V{0, 10, 0, 0, 0}));
    EXPECT_EQ(Row(2, 7), (V{0, 10, 0, 0, 0}));
    EXPECT_EQ(Row(16, 2), (V{0, 10, 0, 0, 0}));
    EXPECT_EQ(Row(3, 27), (V{60, 0, -20, 0, 0}));
    EXPECT_EQ(Row(3, 25), (V{60, 0, -20, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{0, 0, -20, 0, 0}));
    EXPECT_EQ(Row(9, 20), (V{0, 0, -20, 0, 0}));
    EXPECT_EQ(Row(9, Saldo()), (V{0, 0, -20, 0, 0}));
}

TEST_F(PostingTest, ImputedInterestOnCurrentAssetsFromThePlannedBalance)
{
    const auto rates = model::TZD::CreateConstant(6, m_model.Time().GetPeriodCount());
    m_model.KalkKost().SetInterestRates(rates.get());
    // The rate is entered in percent and read as a fraction. ASSERT ends the test here if that
    // fails, since the expected 6000 rests on it.
    ASSERT_EQ(m_model.KalkKost().GetInterestRate(0), 0.06L);
    Run([this] {
        calc::TKumuFeld& balance = *m_tables.at(3);
        // The base is the sum of rows 7 to 10: 100000 in period 1, and 6 percent of it is 6000.
        // Period 2 has only its own -500 and gets 0; with period 1 carried in, the base would be
        // 99500.
        balance.AddValue(7, 1, 40000);
        balance.AddValue(8, 1, 30000);
        balance.AddValue(9, 1, 20000);
        balance.AddValue(10, 1, 10000);
        balance.AddValue(9, 2, -500);  // nothing on a negative base
        balance.AddValue(11, 3, 5000); // cash is no base
        m_aktiva.UV().CalcZinsen(&m_results);
    });
    for (int row : {1, 2, 4})
        EXPECT_EQ(Row(6, row), (V{6000, 0, 0, 0, 0})) << "cost types row " << row;

    // Without a planned balance sheet nothing is posted.
    Run([this] { m_aktiva.UV().CalcZinsen(&m_results); }, {6});
    EXPECT_EQ(Row(6, 1), (V{0, 0, 0, 0, 0}));
}

TEST_F(PostingTest, MissingTablesAreSkipped)
{
    testsupport::FillPosition(m_aktiva.UV(), [](balance::TBilanzValues& v) { v.guthaben = 1000; });
    testsupport::FillPosition(m_passiva.VBK(),
                              [](balance::TBilanzValues& v) { v.tilgungen.series.at(0).SetItem(2, 20); });
    // Only report 9 exists, so postings meant for other reports must drop out without disturbing
    // the cash figures. The call with nullptr must add nothing either; a second posting would
    // double the 1000.
    Run([this] {
        m_aktiva.CalcAll(&m_results);
        m_passiva.CalcAll(&m_results);
        m_aktiva.CalcAll(nullptr);
    }, {9});
    EXPECT_EQ(Row(9, 1), (V{1000, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, Saldo()), (V{1000, 0, -20, 0, 0}));
}

} // namespace
