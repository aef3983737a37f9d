// The rules of the movements dialog (stock per period, the movements' rule
// on a disposal, negative entries, 6-byte comparisons) and of the period-values
// dialog (fill down, total), as the dialogs call them.

#include "balance/bilvalues.h"
#include "balance/lageroptions.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace balance;

namespace {

// The series is exactly as long as the list given, so a test can make it longer than the five
// periods of the horizon.
model::TRealList Series(std::vector<double> values)
{
    model::TRealList series(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        series.SetItem(int(i), values[i]);
    return series;
}

// Converts the first count items to double so that a series can be compared with a plain list of
// numbers.
std::vector<double> Values(const model::TRealList& series, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(double(series.GetItem(i)));
    return out;
}

// Five business years from January 2002.
class LagerOptionsTest : public ::testing::Test {
protected:
    // Must stay declared before m_time, whose initializer takes it.
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
};

TEST_F(LagerOptionsTest, StockFollowsAdditionsAndDisposals)
{
    TUVLagerOptions options(m_time);
    options.SetValue(100);
    options.SetZugang(Series({20, 0, 10, 0, 0}));
    options.SetAbgang(Series({0, 30, 0, 0, 0}));
    options.SetErloes(Series({0, 50, 0, 0, 0}));
    // Each period starts from the stock before it, adds the additions and subtracts the disposals:
    // 100 + 20 = 120, 120 - 30 = 90, 90 + 10 = 100. The proceeds of 50 play no part.
    EXPECT_EQ(Values(options.GetStand(), 5), (std::vector<double>{120, 90, 100, 100, 100}));
    EXPECT_EQ(options.StandCaption(), QStringLiteral("Stand per 1/2002 :"));
    EXPECT_EQ(options.Caption(), QStringLiteral("fertige und unfertige Erzeugnisse"));
    EXPECT_EQ(TAVFinanzOptions(m_time).Caption(), QStringLiteral("Finanzanlagen"));

    // Proceeds do not move the stock; additions do.
    EXPECT_EQ(options.ErloesExit(2, 70), 70);
    EXPECT_EQ(Values(options.GetStand(), 5), (std::vector<double>{120, 90, 100, 100, 100}));
    EXPECT_EQ(options.ZugangExit(3, 5), 5);
    // An addition raises its own period and those after it, so 5 typed at item 3 lifts the last
    // two values to 105 and leaves the earlier ones alone.
    EXPECT_EQ(Values(options.GetStand(), 5), (std::vector<double>{120, 90, 100, 105, 105}));
}

// A disposal is stored as typed; the movements' own rule (asked on OK)
// refuses one larger than the stock before it plus the period's additions,
// naming the period.
TEST_F(LagerOptionsTest, DisposalAboveTheAvailableStockIsRefusedByTheRule)
{
    // The limit is the previous stock plus the period's additions. In period 1 that is 100 + 20 =
    // 120, so 120 passes and 150 is refused; in period 3 it is 120 + 10 = 130. A refused disposal
    // is still stored, which is why the expected stock goes negative, for example 130 - 500 =
    // -370.
    struct Case {
        const char* name;
        int period;
        double typed;
        double stored;
        std::vector<double> stand;
        QString message;
    } cases[] = {
        {"period 0 against opening stock and additions", 0, 150, 150, {-30, -30, -20, -20, -20},
         QStringLiteral("Der Abgang in Periode 1 ist größer als der Bestand.")},
        {"all there is", 0, 120, 120, {0, 0, 10, 10, 10}, {}},
        {"inside the stock", 0, 50, 50, {70, 70, 80, 80, 80}, {}},
        // Stock at the end of period 1 is 120, period 2 adds 10.
        {"later period against the previous stock", 2, 500, 500, {120, 120, -370, -370, -370},
         QStringLiteral("Der Abgang in Periode 3 ist größer als der Bestand.")},
        {"negative becomes 0", 1, -5, 0, {120, 120, 130, 130, 130}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUVLagerOptions options(m_time);
        options.SetValue(100);
        options.SetZugang(Series({20, 0, 10, 0, 0}));
        EXPECT_EQ(options.AbgangExit(c.period, c.typed), c.stored);
        EXPECT_EQ(options.GetAbgang().GetItem(c.period), c.stored);
        EXPECT_EQ(Values(options.GetStand(), 5), c.stand);
        const TLineResult rule = options.Check();
        EXPECT_EQ(rule.message, c.message);
        if (!c.message.isEmpty()) {
            // The field is the period's index from 0, while the message counts from 1. It is
            // checked only for a refusal, where it has an entry to point at.
            EXPECT_EQ(rule.field, c.period);
        }
    }
}

TEST_F(LagerOptionsTest, NegativeEntriesAndValuesEqualAsSixByteRealsChangeNothing)
{
    TUVLagerOptions options(m_time);
    // A negative entry is answered with 0, the value the dialog is to show, and the stored series
    // keeps its 0 as well.
    EXPECT_EQ(options.ErloesExit(0, -5), 0);
    EXPECT_EQ(options.ZugangExit(0, -1), 0);
    EXPECT_EQ(options.GetErloes().GetItem(0), 0);

    options.ZugangExit(1, 0.1L);
    const model::TRealList before = options.GetZugang();
    // 0.1 typed again differs as an extended but not as a 6-byte real.
    options.ZugangExit(1, 0.1L + 1e-15L);
    EXPECT_TRUE(options.GetZugang().Equals(&before));
    // The stock is itself held to 6-byte precision, so comparing it with the plain 0.1L would
    // fail.
    EXPECT_EQ(options.GetStand().GetItem(1), platform::RoundToReal48(0.1L));
}

TEST_F(LagerOptionsTest, EditAnswersFalseWithoutADialog)
{
    platform::ScriptedUiGuard ui;
    TUVLagerOptions stock(m_time);
    TAVFinanzOptions financial(m_time);
    EXPECT_FALSE(stock.Edit());
    EXPECT_FALSE(financial.Edit());
    int opened = 0;
    // The editor is registered under the class name and counts its calls. The final count of 1
    // shows that editing the stock did not end up in the dialog for financial assets.
    ui->RegisterEditor(QStringLiteral("TAVFinanzOptions"), [&](TAVFinanzOptions&) { return ++opened > 0; });
    EXPECT_TRUE(financial.Edit());
    EXPECT_FALSE(stock.Edit()) << "the stock has a dialog of its own";
    EXPECT_EQ(opened, 1);
}

class BilValuesTest : public ::testing::Test {
protected:
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
};

TEST_F(BilValuesTest, FillDownCopiesTheSourceIntoEveryPeriodUpToTheTarget)
{
    // The value at from is copied to every item up to and including to, in either direction: from
    // 6 to 2 writes 6 into items 2 to 6. Item 8 lies past the end of the eight values, so that
    // call changes nothing at all, not even the items within reach.
    struct Case {
        const char* name;
        int from, to;
        std::vector<double> expected;
    } cases[] = {
        {"downwards 2 to 6", 2, 6, {0, 1, 2, 2, 2, 2, 2, 7}},
        {"upwards 6 to 2", 6, 2, {0, 1, 6, 6, 6, 6, 6, 7}},
        {"same period", 3, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"target outside", 2, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The horizon has five periods but the series has eight items. Filling up to item 6 works,
        // so the length of the series sets the limit.
        TBilValues values(m_time.GetPeriodCount());
        const model::TRealList series = Series({0, 1, 2, 3, 4, 5, 6, 7});
        values.Add(1, QStringLiteral("Tilgungen"), &series, 0);
        values.FillDown(0, c.from, c.to);
        EXPECT_EQ(Values(*values.GetValues(0), 8), c.expected);
    }
}

TEST_F(BilValuesTest, EntriesTotalsAndCaptions)
{
    TBilValues values(m_time.GetPeriodCount());
    EXPECT_EQ(values.Caption(), QStringLiteral("Werte für Anfangsbilanz"));
    values.SetTitle(QStringLiteral("Kredit"));
    EXPECT_EQ(values.Caption(), QStringLiteral("Kredit"));

    values.Add(0, QStringLiteral("Zinsen"), nullptr, 5);
    ASSERT_EQ(values.Count(), 1);
    EXPECT_EQ(values.GetValues(0)->Count(), 5) << "a new series has the horizon's periods";
    EXPECT_EQ(values.TotalText(0), QStringLiteral("0,00"));
    EXPECT_EQ(values.GroupCaption(0), QStringLiteral(" Werte für Zinsen "));

    // The answer tells whether something changed: true for a new value, false when the same value
    // is set again, and false for item 5, one past the last of five periods.
    EXPECT_TRUE(values.SetPeriodValue(0, 1, 1234.5));
    EXPECT_FALSE(values.SetPeriodValue(0, 1, 1234.5));
    EXPECT_FALSE(values.SetPeriodValue(0, 5, 1));
    values.SetPeriodValue(0, 4, 1000);
    // 1234.5 + 1000 = 2234.5, shown in German notation with a point for thousands and two decimals
    // after the comma.
    EXPECT_EQ(values.TotalText(0), QStringLiteral("2.234,50"));

    // Outside the list: nothing.
    EXPECT_EQ(values.GetKind(1), 0);
    EXPECT_EQ(values.GetCaption(-1), QString());
    EXPECT_EQ(values.GetStart(1), 0);
    EXPECT_EQ(values.GetValues(1), nullptr);
    // Entry 1 does not exist, so this call must be ignored; the next one reaches entry 0 and takes
    // effect.
    values.SetStart(1, 9);
    values.SetStart(0, 9);
    EXPECT_EQ(values.GetStart(0), 9);
}

} // namespace
