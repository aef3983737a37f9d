// The window "Anlagen im Bau" as a user drives it: an item, an addition and
// a transfer onto a fixed asset chosen in the asset dialog, the balance
// after each, and a protected project.

#include "finance/ui/abubaudlg.h"
#include "finance/ui/abudlg.h"

#include "calc/run/project.h"
#include "finance/abubau.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace finance;
using uitest::Child;

namespace {

class AbuBauWindowTest : public ::testing::Test {
protected:
    AbuBauWindowTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = calc::CreateModelObjects(m_folder.Path(), 3);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt")))->GetId();
        m_presse = aburuntest::AddGroup(m_project->AssetRegister(),
                                        aburuntest::TGroup(QStringLiteral("Maschinen"), m_werkstatt),
                                        {aburuntest::TAsset(QStringLiteral("Presse"), 5000, aburuntest::Month(1, 2002),
                                                            aburuntest::Month(6, 2002), 60)})[0];
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~AbuBauWindowTest() override
    {
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    static void Click(QWidget& window, const char* name)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 2000);
        auto* button = Child<QPushButton>(window, name);
        if (!button)
            return;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
    std::int32_t m_werkstatt = 0;
    std::int32_t m_presse = 0;
};

TEST_F(AbuBauWindowTest, AnAdditionAndATransferOntoAChosenAssetMoveTheBalance)
{
    TfrmAbuBau window(m_project->AssetRegister());
    uitest::ShowActive(window);
    m_ui->inputs.push_back(QStringLiteral("Halle im Bau"));
    Click(window, "btnNew");
    auto* list = Child<QTreeWidget>(window, "lvAbuBau");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Halle im Bau"));

    uitest::WhenModal([&](QWidget& dialog) {
        Child<QLineEdit>(dialog, "edtBetrag")->setText(QStringLiteral("1.000"));
        Click(dialog, "btnOK");
    });
    Click(window, "btnNewVorgang");
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1.000,00"));

    uitest::WhenModal([&](QWidget& dialog) {
        Child<QComboBox>(dialog, "cboVorgang")->setCurrentText(QStringLiteral("Umbuchung"));
        Child<QLineEdit>(dialog, "edtBetrag")->setText(QStringLiteral("400"));
        Child<QLineEdit>(dialog, "edtDatum")->setText(QStringLiteral("3/2002"));
        // OK without an asset keeps the dialog open.
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        uitest::WhenModal([&](QWidget& picker) {
            auto& abu = dynamic_cast<TfrmAbu&>(picker);
            abu.ChooseCostCentre(m_werkstatt);
            auto* tree = Child<QTreeWidget>(abu, "tvwInvName");
            const QList<QTreeWidgetItem*> found =
                tree->findItems(QStringLiteral("Presse"), Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty())
                tree->setCurrentItem(found.first());
            EXPECT_EQ(Child<QPushButton>(abu, "btnOK")->text(), QStringLiteral("Übernehmen"));
            Click(abu, "btnOK");
        });
        Click(dialog, "btnPick");
        EXPECT_EQ(Child<QLabel>(dialog, "lblInvest")->text(), QStringLiteral("Presse"));
        Click(dialog, "btnOK");
    });
    Click(window, "btnNewVorgang");
    // Before the commissioning: the information, and the transfer stands.
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_TRUE(m_ui->messages.back().text.startsWith(QStringLiteral("Die Umbuchung des Betrages erfolgt vor")));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("600,00"));
    TAucTables tables(m_project->AssetRegister());
    const std::vector<TAucTransaction> rows = tables.Transactions(tables.Items()[0].id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].destId, m_presse);
    EXPECT_EQ(rows[1].destName, QStringLiteral("Werkstatt\\Presse"));
    EXPECT_EQ(rows[1].datum, aburuntest::Month(3, 2002));

    // Deleting the transfer brings the balance back.
    Child<QTableWidget>(window, "dbgVorgang")->setCurrentCell(1, 0);
    Click(window, "btnDelVorgang");
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1.000,00"));
}

TEST_F(AbuBauWindowTest, AProtectedProjectShowsTheItemsAndChangesNothing)
{
    TAucTables(m_project->AssetRegister()).AddItem(QStringLiteral("A"));
    m_project->Watcher().SetWriteAllowed(false);
    TfrmAbuBau window(m_project->AssetRegister());
    uitest::ShowActive(window);
    EXPECT_EQ(Child<QTreeWidget>(window, "lvAbuBau")->topLevelItemCount(), 1);
    for (const char* name : {"btnNew", "btnChange", "btnDelete", "btnVari", "btnNewVorgang", "btnChangeVorgang",
                             "btnDelVorgang"})
        EXPECT_FALSE(Child<QPushButton>(window, name)->isEnabled()) << name;
    m_project->Watcher().SetWriteAllowed(true);
}

} // namespace
