// The window "Anlagen im Bau" as a user drives it: an item, an addition and
// a transfer onto a fixed asset chosen in the asset dialog, the balance
// after each, a transaction held to its rules and then changed, and a
// protected project.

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
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace finance;
using uitest::Child;

namespace {

// Each test gets its own project in a temporary folder, with one cost centre and one asset that
// can receive a transfer. The tests find widgets by object name, click them as a user would, and
// compare what the window shows with what TAucTables reads from the same asset register. A
// dialog's script is handed to WhenModal before the click that opens the dialog, because that
// click returns only once the dialog has closed.
class AbuBauWindowTest : public ::testing::Test {
protected:
    AbuBauWindowTest()
    {
        uitest::UseTestFolders();
        // The switch is static and outlives the fixture, so the destructor turns it back on for
        // tests that follow.
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = calc::CreateModelObjects(m_folder.Path(), 3);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt")))->GetId();
        // Added in 1/2002 but commissioned only in 6/2002: a transfer dated 3/2002 falls between
        // the two, which the first test needs for its message. AddGroup returns the ids in the
        // order of the assets, so [0] is the Presse.
        m_presse = aburuntest::AddGroup(m_project->AssetRegister(),
                                        aburuntest::TGroup(QStringLiteral("Maschinen"), m_werkstatt),
                                        {aburuntest::TAsset(QStringLiteral("Presse"), 5000, aburuntest::Month(1, 2002),
                                                            aburuntest::Month(6, 2002), 60)})[0];
        // Building the model counts as a change; clearing the marks lets a test start from an
        // unchanged project.
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~AbuBauWindowTest() override
    {
        // Released here rather than with the members, so that the project is gone before the
        // assistant is enabled again.
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    static void Click(QWidget& window, const char* name)
    {
        // A dialog opened over another window has to be the active one before its buttons are
        // clicked. The result of the wait is dropped, so a timeout alone does not fail the test.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 2000);
        auto* button = Child<QPushButton>(window, name);
        if (!button)
            return;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Members are destroyed in reverse order: the folder and the scripted answers must outlive the
    // project that is declared after them.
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
    // The name is asked for while btnNew is being handled, so the answer has to be queued before
    // the click.
    m_ui->inputs.push_back(QStringLiteral("Halle im Bau"));
    Click(window, "btnNew");
    auto* list = Child<QTreeWidget>(window, "lvAbuBau");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Halle im Bau"));

    uitest::WhenModal([&](QWidget& dialog) {
        // The dot groups thousands in German notation: "1.000" is one thousand and comes back as
        // "1.000,00". Kind and date keep the dialog's presets.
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
        // Registered only now, after the refused OK, so that it meets the asset dialog opened by
        // btnPick.
        uitest::WhenModal([&](QWidget& picker) {
            // The cast to a reference throws if another window came up, instead of going on with a
            // wrong one.
            auto& abu = dynamic_cast<TfrmAbu&>(picker);
            // The Presse belongs to this cost centre, so it is chosen before the tree is searched.
            abu.ChooseCostCentre(m_werkstatt);
            auto* tree = Child<QTreeView>(abu, "tvwInvName");
            const QModelIndexList found =
                tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Presse"), 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty())
                tree->setCurrentIndex(found.first());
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
    // 3/2002 lies before the Presse's commissioning in 6/2002. The text only informs: the balance
    // still falls to 1000 - 400 = 600.
    EXPECT_TRUE(m_ui->messages.back().text.startsWith(QStringLiteral("Die Umbuchung des Betrages erfolgt vor")));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("600,00"));
    TAucTables tables(m_project->AssetRegister());
    const std::vector<TAucTransaction> rows = tables.Transactions(tables.Items()[0].id);
    ASSERT_EQ(rows.size(), 2u);
    // Row 0 is the addition, row 1 the transfer.
    EXPECT_EQ(rows[1].destId, m_presse);
    EXPECT_EQ(rows[1].destName, QStringLiteral("Werkstatt\\Presse"));
    EXPECT_EQ(rows[1].datum, aburuntest::Month(3, 2002));

    // Deleting the transfer brings the balance back.
    Child<QTableWidget>(window, "dbgVorgang")->setCurrentCell(1, 0);
    Click(window, "btnDelVorgang");
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1.000,00"));
}

// OK applies the transaction's value: a date that names no month and an
// amount that is no positive number keep the dialog open at their fields
// and store nothing; "Vorgang ändern..." edits the same row.
TEST_F(AbuBauWindowTest, OkHoldsATransactionToItsRulesAndAChangeEditsItsRow)
{
    TfrmAbuBau window(m_project->AssetRegister());
    uitest::ShowActive(window);
    m_ui->inputs.push_back(QStringLiteral("Halle im Bau"));
    Click(window, "btnNew");
    auto* list = Child<QTreeWidget>(window, "lvAbuBau");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The same reader serves the whole test, also inside the open dialog, to see what has been
    // stored so far.
    TAucTables tables(m_project->AssetRegister());
    const std::int32_t item = tables.Items().at(0).id;

    uitest::WhenModal([&](QWidget& dialog) {
        auto* datum = Child<QLineEdit>(dialog, "edtDatum");
        auto* betrag = Child<QLineEdit>(dialog, "edtBetrag");
        // Untouched, the amount 0 is refused.
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts().back(), QStringLiteral("Bitte geben Sie einen Betrag größer als 0 ein."));
        EXPECT_EQ(dialog.focusWidget(), betrag);
        // The amount is now valid, which leaves the date as the only reason for a refusal; "1.500"
        // stays in its field for the third OK.
        datum->setText(QStringLiteral("Mai"));
        betrag->setText(QStringLiteral("1.500"));
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts().back(), QStringLiteral("\"Mai\" ist kein gültiges Datum."));
        EXPECT_EQ(dialog.focusWidget(), datum);
        // Two refusals have passed and no row exists yet.
        EXPECT_TRUE(tables.Transactions(item).empty());
        datum->setText(QStringLiteral("5/2002"));
        Click(dialog, "btnOK");
        EXPECT_FALSE(dialog.isVisible());
    });
    Click(window, "btnNewVorgang");
    std::vector<TAucTransaction> rows = tables.Transactions(item);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].datum, aburuntest::Month(5, 2002));
    EXPECT_EQ(double(rows[0].wert), 1500);

    uitest::WhenModal([&](QWidget& dialog) {
        auto* betrag = Child<QLineEdit>(dialog, "edtBetrag");
        EXPECT_EQ(betrag->text(), QStringLiteral("1.500,00"));
        betrag->setText(QStringLiteral("2000"));
        Click(dialog, "btnOK");
    });
    // The test selects no row itself: the transaction just added is the one the window changes.
    Click(window, "btnChangeVorgang");
    rows = tables.Transactions(item);
    // Still one row, so the change replaced 1500 by 2000 and did not append a second transaction.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(double(rows[0].wert), 2000);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("2.000,00"));
}

TEST_F(AbuBauWindowTest, AProtectedProjectShowsTheItemsAndChangesNothing)
{
    // Added while writing is still allowed; with an item present, an empty list cannot be why the
    // item buttons are disabled.
    TAucTables(m_project->AssetRegister()).AddItem(QStringLiteral("A"));
    // Set before the window is built, so that it opens on a project already protected.
    m_project->Watcher().SetWriteAllowed(false);
    TfrmAbuBau window(m_project->AssetRegister());
    uitest::ShowActive(window);
    EXPECT_EQ(Child<QTreeWidget>(window, "lvAbuBau")->topLevelItemCount(), 1);
    for (const char* name : {"btnNew", "btnChange", "btnDelete", "btnVari", "btnNewVorgang", "btnChangeVorgang",
                             "btnDelVorgang"})
        EXPECT_FALSE(Child<QPushButton>(window, name)->isEnabled()) << name;
    // Lifted before the window and the project are torn down.
    m_project->Watcher().SetWriteAllowed(true);
}

} // namespace
