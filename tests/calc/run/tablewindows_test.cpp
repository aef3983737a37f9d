// The table-window role: node tables and free tables reach new windows of
// the report registry under 17 and 18, and only while a window factory is
// registered.

#include "calc/run/project.h"
#include "calc/run/tablewindows.h"
#include "registrytest.h"
#include "structure/nodereports.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace calc;
using namespace registrytest;

namespace {

// A table of one row with a child row, collapsed.
std::unique_ptr<TKumuFeld> SmallTable(platform::Extended value)
{
    std::unique_ptr<TKumuFeld> table = TKumuFeld::CreateSize(1, 0);
    model::TNode* top = table->AddRow(0, QStringLiteral("oben"));
    table->AddRow(top->GetNumber(), QStringLiteral("unten"));
    top->SetExpanded(false);
    table->SetValue(1, 1, value);
    return table;
}

class TableWindowsTest : public RegistryFixture {
protected:
    TableWindowsTest() : m_windows(Registry()) {}

    TTableWindows m_windows;
};

TEST_F(TableWindowsTest, EachTableGetsANewWindowOfItsNumberWithTheTitle)
{
    ASSERT_TRUE(m_windows.CanShowTables());
    const std::pair<int, const char*> cases[] = {
        {kNodeTableNumber, "Parameter für Kostenstelle \"Werk\""},
        {kNodeTableNumber, "Parameter für Kostenstelle \"Werk\""},
        {kFreeTableNumber, "Globale Parameter"},
    };
    int value = 0;
    for (const auto& [number, title] : cases) {
        m_windows.ShowTable(number, QString::fromUtf8(title), SmallTable(++value));
        FakeWindow* window = Newest(number);
        ASSERT_NE(window, nullptr) << title;
        EXPECT_EQ(window->number, number);
        EXPECT_EQ(window->caption, QString::fromUtf8(title));
        EXPECT_EQ(window->shown, 1);
        ASSERT_NE(window->Table(), nullptr);
        EXPECT_EQ(window->Table()->GetValue(1, 1), value);
        // Shown with every row open.
        EXPECT_EQ(window->Table()->GetVisibleCount(), 2);
    }
    // A second node table is a window of its own; the caption stays.
    EXPECT_EQ(Registry().WindowCount(kNodeTableNumber), 2);
    EXPECT_EQ(Registry().WindowCount(kFreeTableNumber), 1);

    // A closed window keeps nothing back: the numbers never hold a result.
    WindowAt(kNodeTableNumber, 0)->Close();
    EXPECT_EQ(Registry().WindowCount(kNodeTableNumber), 1);
    EXPECT_EQ(Registry().HeldTable(kNodeTableNumber), nullptr);
    EXPECT_EQ(m_factory.alive.size(), 2u);

    // Any other number shows nothing.
    m_windows.ShowTable(2, QStringLiteral("Betriebsergebnis"), SmallTable(1));
    EXPECT_EQ(Registry().WindowCount(2), 0);
}

TEST_F(TableWindowsTest, WithoutAFactoryNothingCanBeShown)
{
    Registry().SetWindowFactory(nullptr);
    EXPECT_FALSE(m_windows.CanShowTables());
    m_windows.ShowTable(kNodeTableNumber, QStringLiteral("Tabelle"), SmallTable(1));
    EXPECT_EQ(Registry().WindowCount(kNodeTableNumber), 0);
    EXPECT_TRUE(m_factory.alive.empty());

    // The structure asks the current model's role.
    m_model.SetTableWindows(&m_windows);
    EXPECT_FALSE(structure::CanShowTables());
    Registry().SetWindowFactory(&m_factory);
    EXPECT_TRUE(structure::CanShowTables());
    m_model.SetTableWindows(nullptr);
    EXPECT_FALSE(structure::CanShowTables());
}

// Windows of node tables do not travel in the result cache: one open while
// the cache is saved leaves it readable.
TEST_F(TableWindowsTest, OpenNodeTablesLeaveTheResultCacheReadable)
{
    testsupport::TempFolder projectFolder;
    const QString projectFile = projectFolder.File(QStringLiteral("Plan.tvr"));
    testsupport::WriteAll(projectFile, "Projektdatei");
    Calculated();
    Table(2)->SetValue(1, 1, 7);
    Watcher().SetNeedsRecalc(false);
    m_windows.ShowTable(kNodeTableNumber, QStringLiteral("Knoten"), SmallTable(1));
    m_windows.ShowTable(kFreeTableNumber, QStringLiteral("Frei"), SmallTable(2));

    Registry().SaveCalcCache(m_model.WorkFolder(), projectFile);
    Registry().LoadCalcCache(m_model.WorkFolder(), projectFile);

    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    EXPECT_TRUE(Registry().IsCalculated(2));
    ASSERT_NE(Registry().HeldTable(2), nullptr);
    EXPECT_EQ(Registry().HeldTable(2)->GetValue(1, 1), 7);
    EXPECT_EQ(Registry().WindowCount(kNodeTableNumber), 0);
    EXPECT_EQ(Registry().WindowCount(kFreeTableNumber), 0);
}

// The project registers its node reports and table windows on itself and
// takes them back when it goes.
TEST(ProjectTableWindows, TheProjectRegistersBothRoles)
{
    testsupport::TempFolder folder;
    FakeFactory factory;
    {
        TProject project(folder.Path());
        ASSERT_TRUE(project.IsCurrent());
        ASSERT_NE(project.TableWindowsOrNull(), nullptr);
        EXPECT_NO_THROW(project.NodeReports());
        EXPECT_FALSE(structure::CanShowTables());

        project.CalcTable().SetWindowFactory(&factory);
        EXPECT_TRUE(structure::CanShowTables());
        project.TableWindows().ShowTable(kNodeTableNumber, QStringLiteral("Knoten"), SmallTable(3));
        ASSERT_EQ(project.CalcTable().WindowCount(kNodeTableNumber), 1);
        EXPECT_EQ(factory.alive.size(), 1u);
    }
    // The window went with the registry.
    EXPECT_TRUE(factory.alive.empty());
    EXPECT_FALSE(structure::CanShowTables());
}

} // namespace
