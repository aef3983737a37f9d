// The report registry: the results list, the report states, and what
// happens to results and windows when reports are shown, windows close and a
// recalculation becomes necessary.

#include "calc/calcform.h"
#include "calc/run/tableobjects.h"
#include "calc/vari.h"
#include "shell/settings.h"
#include "registrytest.h"

#include <gtest/gtest.h>

using namespace calc;
using namespace registrytest;

namespace {

// ShowNewResult(value) works on report 2, "Betriebsergebnis": it returns the newly shown table,
// with the value in row 1, column 1. That is why number 2 recurs in the tests below.
class CalcTableTest : public RegistryFixture {};

TEST_F(CalcTableTest, TheResultsListFindsEveryReportButTheWindowNumbers)
{
    // A null results list gives a null field, so a lookup needs no calculated results beforehand.
    EXPECT_TRUE(FindResultField(nullptr, 1).IsNull());
    Calculated();

    const TCalcResults& results = Registry().Results();
    ASSERT_EQ(results.Count(), 17);
    // The index is a position in the list, not a report number; the number has to be read from the
    // entry.
    for (int i = 0; i < results.Count(); ++i)
        EXPECT_EQ(results.Entries()[std::size_t(i)].number, TCalcResults::kResultOrder[std::size_t(i)]);
    for (int number : {17, 18, 19, -1})
        EXPECT_TRUE(Registry().GetResultField(number).IsNull()) << number;

    // Each report's own result, held by the report, with its layout built and
    // the columns of the periods.
    EXPECT_EQ(Registry().GetResultField(1).BABCube(), Registry().HeldCube(1));
    // Compares pointers: the list refers to the cube that the report holds, not to a copy of it.
    EXPECT_EQ(Registry().GetResultField(8).KTCube(), Registry().HeldCube(8));
    for (int number = 0; number < kReportCount; ++number) {
        EXPECT_TRUE(Registry().GetFlags(number) & TTableObject::kLayoutBuilt) << number;
        // Reports that are not tables, such as the cubes of 1 and 8, have no TKumuFeld to check.
        if (!IsTableReport(number))
            continue;
        ASSERT_EQ(Table(number), Registry().HeldTable(number)) << number;
        EXPECT_EQ(Table(number)->GetColumnCount(), 3) << number;
        EXPECT_GE(Table(number)->GetRowCount(), 1) << number;
    }
    EXPECT_EQ(Registry().CalculateTable(17), false);
    EXPECT_EQ(Registry().CalculateTable(2), true); // calculated: no run

    // A registry without a project has no run: a report not calculated stays
    // so, with its layout.
    Registry().SetCalculated(2, false);
    // With the calculated flag cleared, the answer can no longer come from the existing result,
    // and without a project no run can set the flag again.
    EXPECT_EQ(Registry().CalculateTable(2), false);
    EXPECT_FALSE(Registry().CalculateModel());
    EXPECT_FALSE(Registry().IsCalculated(2));
    EXPECT_NE(Registry().HeldTable(2), nullptr);
}

// Shown twice after a change, with UpdateExistingTables off: a second window
// whose caption carries the window count.
TEST_F(CalcTableTest, ASecondWindowOfAReportCarriesTheWindowCount)
{
    TKumuFeld* first = ShowNewResult(1);
    TKumuFeld* second = ShowNewResult(2);

    // Windows are indexed in the order they were opened, 0 being the oldest. The count enters the
    // caption from the second window on.
    ASSERT_EQ(Registry().WindowCount(2), 2);
    EXPECT_EQ(WindowAt(2, 0)->caption, QStringLiteral("Betriebsergebnis"));
    EXPECT_EQ(WindowAt(2, 1)->caption, QStringLiteral("Betriebsergebnis [2]"));
    EXPECT_EQ(WindowAt(2, 0)->Table(), first);
    EXPECT_EQ(WindowAt(2, 1)->Table(), second);
    EXPECT_EQ(WindowAt(2, 1)->shown, 1);
    // The window owns the result now; the list still finds it.
    EXPECT_EQ(Registry().HeldTable(2), nullptr);
    // The layout flag goes together with the held table: once the window has taken the table, the
    // report has no layout of its own.
    EXPECT_FALSE(Registry().GetFlags(2) & TTableObject::kLayoutBuilt);
    EXPECT_EQ(Table(2), second);
}

TEST_F(CalcTableTest, TheCostUnitCaptionTellsWhetherTheStructureCostsAreAllocated)
{
    Calculated();
    Registry().ShowTable(8);
    EXPECT_EQ(Newest(8)->caption, QStringLiteral("Kostenträger ohne Strukturkostenumlage"));
    EXPECT_EQ(Newest(8)->Cube(), Registry().GetResultField(8).KTCube());

    // Without a new result the second ShowTable would only bring the first window to the front.
    Watcher().SetNeedsRecalc(true);
    Calculated();
    // Set before showing, because the caption is chosen from the state of the cube at that moment;
    // afterwards the window owns the cube and HeldCube no longer gives it.
    Registry().HeldCube(8)->SetAllocated(true);
    Registry().ShowTable(8);
    EXPECT_EQ(Newest(8)->caption, QStringLiteral("Kostenträger inkl. Strukturkostenumlage [2]"));
    EXPECT_EQ(Registry().WindowShowing(Newest(8)->Cube()), Newest(8));
}

TEST_F(CalcTableTest, ClosingTheOnlyWindowKeepsTheResultForTheNextShow)
{
    TKumuFeld* table = ShowNewResult(7);
    // The mark is set only to show that closing the window removes it while the table itself goes
    // back to the report.
    table->SetMarked(1, true);
    Newest(2)->Close();

    EXPECT_EQ(Registry().WindowCount(2), 0);
    EXPECT_EQ(Registry().HeldTable(2), table);
    EXPECT_FALSE(table->IsMarked(1));
    EXPECT_TRUE(Registry().IsCalculated(2));
    EXPECT_TRUE(Registry().CalculateTable(2));

    Registry().ShowTable(2);
    ASSERT_EQ(Registry().WindowCount(2), 1);
    EXPECT_EQ(Newest(2)->Table(), table);
    EXPECT_EQ(Newest(2)->Table()->GetValue(1, 1), 7);
    EXPECT_EQ(Newest(2)->caption, QStringLiteral("Betriebsergebnis"));

    // Showing again with nothing new brings the window to the front.
    Registry().ShowTable(2);
    EXPECT_EQ(Registry().WindowCount(2), 1);
    EXPECT_EQ(Newest(2)->broughtToFront, 1);
}

// The report keeps the newest of its windows' results, whichever window
// closes first.
TEST_F(CalcTableTest, TheNewestResultStaysWhenWindowsClose)
{
    for (bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst);
        // The round before ends with both windows closed and its newest result held by the report,
        // so each round has to start afresh.
        Registry().ResetTables();
        ShowNewResult(1);
        TKumuFeld* newest = ShowNewResult(2);
        FakeWindow* older = WindowAt(2, 0);
        FakeWindow* newer = WindowAt(2, 1);
        (newestFirst ? newer : older)->Close();
        // If the newer window closes first, its result returns to the report at once, and the
        // older result must not replace it later. If the older closes first, its result is
        // outdated and the report holds nothing until the newer one closes.
        EXPECT_EQ(Registry().HeldTable(2), newestFirst ? newest : nullptr);
        (newestFirst ? older : newer)->Close();
        EXPECT_EQ(Registry().HeldTable(2), newest);
        EXPECT_EQ(Registry().GetResultField(2).Table(), newest);
    }
}

TEST_F(CalcTableTest, ARecalculationClearsTheReportsAndKeepsTheWindows)
{
    TKumuFeld* shown = ShowNewResult(5);
    Registry().ShowTable(1);

    // The watcher alone triggers the clearing; no call to the registry is needed.
    Watcher().SetNeedsRecalc(true);

    for (int number = 0; number < kTableCount; ++number) {
        EXPECT_FALSE(Registry().IsCalculated(number)) << number;
        EXPECT_FALSE(Registry().GetFlags(number) & TTableObject::kLayoutBuilt) << number;
        // Null for two reasons: reports 1 and 2 gave their results to windows, while the results
        // of the others were dropped.
        EXPECT_EQ(Registry().HeldTable(number), nullptr) << number;
    }
    EXPECT_EQ(Newest(2)->Table(), shown);
    EXPECT_NE(Newest(1)->Cube(), nullptr);
    // Results that went are no longer found; those of the windows are.
    EXPECT_EQ(Registry().GetResultField(2).Table(), shown);
    EXPECT_TRUE(Registry().GetResultField(3).IsNull());
}

TEST_F(CalcTableTest, CloseAllWindowsClosesThreeWindowsOfOneReport)
{
    ShowNewResult(1);
    ShowNewResult(2);
    TKumuFeld* newest = ShowNewResult(3);
    ASSERT_EQ(Registry().WindowCount(2), 3);

    Registry().MinimizeAllWindows();
    EXPECT_TRUE(WindowAt(2, 2)->minimized);
    // The count falls to 0 as windows close; three windows of one report show that none is skipped
    // while the list shrinks.
    Registry().CloseAllWindows();

    EXPECT_EQ(m_factory.closed, 3);
    EXPECT_TRUE(m_factory.alive.empty());
    EXPECT_EQ(Registry().WindowCount(2), 0);
    EXPECT_EQ(Registry().HeldTable(2), newest);
}

TEST_F(CalcTableTest, UpdateExistingTablesShowsANewResultInTheNewestWindow)
{
    Registry().SetUpdateExistingTables(true);
    for (int number = 0; number < kTableCount; ++number)
        EXPECT_TRUE(Registry().GetFlags(number) & TTableObject::kReuseNewest) << number;

    ShowNewResult(1);
    FakeWindow* window = Newest(2);
    // The new table replaces the one in the open window, so the window count stays at 1 and the
    // caption gets no number.
    TKumuFeld* second = ShowNewResult(2);
    EXPECT_EQ(Registry().WindowCount(2), 1);
    EXPECT_EQ(Newest(2), window);
    EXPECT_EQ(window->Table(), second);
    EXPECT_EQ(window->caption, QStringLiteral("Betriebsergebnis"));

    Registry().SetUpdateExistingTables(false);
    EXPECT_FALSE(Registry().GetFlags(5) & TTableObject::kReuseNewest);
}

TEST_F(CalcTableTest, SeveralColumnsPerPeriodGetPeriodGroupTitles)
{
    // Set before the result is made, since its columns follow from it: 3 periods x 2 columns = 6.
    m_model.Vari().SetColumnsPerPeriod(2);
    ShowNewResult(1);
    const model::TTime& time = m_model.Time();
    // First column, last column and title of each group. Period p, counted from 0, covers columns
    // 2p + 1 to 2p + 2, so period 1 has columns 3 and 4.
    const std::vector<std::tuple<int, int, QString>> expected = {
        {1, 2, time.PeriodToText(0, true)},
        {3, 4, time.PeriodToText(1, true)},
        {5, 6, time.PeriodToText(2, true)},
    };
    EXPECT_TRUE(Newest(2)->groupTitles);
    EXPECT_EQ(Newest(2)->groups, expected);
    EXPECT_EQ(Newest(2)->Table()->GetColumnCount(), 6);
}

TEST_F(CalcTableTest, TheShownTableTakesTheDisplayFactorOfTheSettings)
{
    struct Case {
        TOutputFactor output;
        platform::Extended factor;
    };
    // The factor is the reciprocal of the setting, 1 / 1000 = 0.001, but only if output is
    // switched on and the setting is positive. Off, 0 and -5 all give 1, which also avoids a
    // division by zero.
    const Case cases[] = {
        {{true, 1000}, 0.001L},
        {{false, 1000}, 1},
        {{true, 0}, 1},
        {{true, -5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.output.factor));
        Registry().SetOutputFactorSource([&] { return c.output; });
        ShowNewResult(1500);
        // An exact comparison: where Extended is wider than double, a factor rounded through
        // double would not equal 0.001L.
        EXPECT_EQ(Newest(2)->Table()->GetFactor(), c.factor);
    }
}

TEST_F(CalcTableTest, TheRegistryFollowsTheProjectSettings)
{
    shell::TWatchIt watcher;
    shell::TPropertyObject settings(watcher);
    settings.SetOutputFactor(1000);
    settings.SetFactorOutput(true);
    // The settings already have their values here, so following must take over the present state;
    // the changes to SetUpdateTables below test that later ones arrive too.
    Registry().FollowSettings(settings);
    ShowNewResult(1500);
    EXPECT_EQ(Newest(2)->Table()->GetFactor(), 0.001L);

    settings.SetUpdateTables(true);
    EXPECT_TRUE(Registry().GetUpdateExistingTables());
    EXPECT_TRUE(Registry().GetFlags(2) & TTableObject::kReuseNewest);
    settings.SetUpdateTables(false);
    EXPECT_FALSE(Registry().GetUpdateExistingTables());
}

TEST_F(CalcTableTest, WithoutAFactoryTheResultStaysWithItsReport)
{
    Registry().SetWindowFactory(nullptr);
    TKumuFeld* table = ShowNewResult(1);
    EXPECT_EQ(Registry().WindowCount(2), 0);
    EXPECT_EQ(Registry().HeldTable(2), table);
    EXPECT_TRUE(Registry().GetFlags(2) & TTableObject::kLayoutBuilt);
}

// The registry that goes lets its windows go without their reports, and
// the watcher no longer reaches it.
TEST_F(CalcTableTest, AGoingRegistryFreesItsWindowsAndLeavesTheWatcher)
{
    ShowNewResult(1);
    Registry().ShowTable(1);
    ASSERT_EQ(m_factory.alive.size(), 2u);
    // The windows are freed without Close, which would hand their results back to reports that are
    // themselves going; hence closed stays 0.
    m_registry.reset();
    EXPECT_TRUE(m_factory.alive.empty());
    EXPECT_EQ(m_factory.closed, 0);
    // Nothing is asserted here: the call itself is the test, as a watcher still connected would
    // reach the destroyed registry.
    Watcher().SetNeedsRecalc(true);
}

} // namespace
