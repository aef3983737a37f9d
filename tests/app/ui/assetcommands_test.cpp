// The main window's asset commands on the register: "AVneu" opens
// "Anlagenbuchhaltung" on the open project and what it applies reaches the
// register; "Statistik" counts the assets the asset tools see, not the
// register's rows (an asset in the Papierkorb is not counted).

#include "app/mainform.h"
#include "quietoptions.h"

#include "calc/run/project.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "finance/ui/anlagendlg.h"
#include "finance/ui/vorgabendlg.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;

// Opens the main window on temporary folders and gives its project one cost centre with a group of
// two assets. The tests reach the assets through m_ids, in the order they were added: "Presse" is
// 0 and "Bohrer" is 1.
class AssetCommandsTest : public ::testing::Test {
protected:
    AssetCommandsTest()
    {
        uitest::UseTestFolders();
        finance::RegisterFinanceDialogs(platform::Ui());
        m_form = std::make_unique<app::TMainForm>(apptest::QuietOptions(m_app.Path(), m_temp.Path()));
        m_form->show();

        calc::TProject& project = m_form->Project();
        structure::TStrukt& centres = project.Strukt(structure::StructureKind::KST);
        model::TNode* node = centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt"));
        structure::TKSTInhalt centre(project, node);
        centre.SetArt(structure::kKSTMain);
        centre.SetUmlageArt(0);
        centre.Commit();
        // The asset group refers to its cost centre by this id, so the node has to exist before
        // AddGroup runs.
        m_werkstatt = structure::NodeDataOf(node)->GetId();
        m_ids = aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Maschinen"), m_werkstatt),
                                     {TAsset(QStringLiteral("Presse"), 12000, Month(1, 2002), Month(1, 2002), 24),
                                      TAsset(QStringLiteral("Bohrer"), 600, Month(1, 2002), Month(1, 2002), 12)});
    }
    ~AssetCommandsTest() override { m_form.reset(); }

    finance::TAbus& Abus() { return m_form->Project().AssetRegister(); }
    void Trigger(const char* name) { uitest::Child<QAction>(*m_form, name)->trigger(); }

    // Declared ahead of m_form, so the scripted UI and the folders exist before the window that
    // uses them and outlive it.
    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_app;
    testsupport::TempFolder m_temp;
    std::unique_ptr<app::TMainForm> m_form;
    std::int32_t m_werkstatt = 0;
    std::vector<std::int32_t> m_ids;
};

// Changes the investment of one asset in the dialog and then reads both assets back from the
// register, so the result is checked in the stored data and not in the dialog's fields.
TEST_F(AssetCommandsTest, AVneuEditsTheOpenProjectsRegister)
{
    auto* command = uitest::Child<QAction>(*m_form, "meiAVneu");
    ASSERT_TRUE(command->isEnabled());
    // Clears whatever the fixture's own entries raised, so that a data change reported at the end
    // comes from the dialog.
    testsupport::ClearWatchFlags(m_form->Project().Watcher());
    // The checks inside the handler count for nothing if no dialog opens; this flag, asserted
    // after the trigger, shows that the handler ran.
    bool seen = false;
    uitest::WhenModal([&](QWidget& window) {
        seen = true;
        auto* dialog = dynamic_cast<finance::TAnlagenDlg*>(&window);
        ASSERT_NE(dialog, nullptr);
        // Keyboard focus needs an active window, and the typing below depends on it.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        auto* tree = uitest::Child<QTreeView>(window, "tvKST");
        // Searches the whole tree from its first row for one exact caption; value(0) gives an
        // invalid index when nothing matches.
        tree->setCurrentIndex(tree->model()
                                  ->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Maschinen"), 1,
                                          Qt::MatchExactly | Qt::MatchRecursive)
                                  .value(0));
        auto* list = uitest::Child<QTreeWidget>(window, "lvAnlagen");
        list->setCurrentItem(list->findItems(QStringLiteral("Bohrer"), Qt::MatchExactly).value(0));
        // Confirms that selecting the row brought up the asset's page before anything is typed
        // into it.
        ASSERT_EQ(dialog->PageModeNow(), finance::TAnlagenDlg::kPageAsset);
        auto* pages = uitest::Child<QTabWidget>(window, "PageControl");
        pages->setCurrentWidget(uitest::Child<QWidget>(window, "tsZugang"));
        auto* invest = uitest::Child<QLineEdit>(window, "redtInvest");
        invest->setFocus();
        // Typed digits replace the selected text; without the selection they would be inserted
        // into the old amount.
        invest->selectAll();
        QTest::keyClicks(invest, QStringLiteral("900"));
        // Leaving the field ends the edit, as QLineEdit reports editingFinished when it loses the
        // focus.
        QTest::keyClick(invest, Qt::Key_Tab);
        QTest::mouseClick(uitest::Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
        // If OK did not close the dialog, it is closed here so that the modal call can return and
        // the test fails at its checks instead of hanging.
        if (window.isVisible())
            dialog->reject();
    });
    command->trigger();
    ASSERT_TRUE(seen);
    // "Bohrer" goes from 600 to 900 while "Presse" keeps its 12000, which shows that the edit
    // reached the selected asset alone.
    EXPECT_EQ(double(Abus().LoadItem(m_ids[1])->GetInvest()), 900);
    EXPECT_EQ(double(Abus().LoadItem(m_ids[0])->GetInvest()), 12000);
    EXPECT_TRUE(m_form->Project().Watcher().GetDataChanged());
}

// A write-protected project offers neither of the commands that only change
// the register; the register itself stays open for reading.
TEST_F(AssetCommandsTest, WriteProtectionDisablesAVneuAndTheImport)
{
    m_form->SetEditable(false);
    EXPECT_FALSE(uitest::Child<QAction>(*m_form, "meiAVneu")->isEnabled());
    EXPECT_FALSE(uitest::Child<QAction>(*m_form, "meiAssetImport")->isEnabled());
    EXPECT_TRUE(uitest::Child<QAction>(*m_form, "meiAbu")->isEnabled());
    // Switching back shows that the commands follow the editable state in both directions.
    m_form->SetEditable(true);
    EXPECT_TRUE(uitest::Child<QAction>(*m_form, "meiAVneu")->isEnabled());
    EXPECT_TRUE(uitest::Child<QAction>(*m_form, "meiAssetImport")->isEnabled());
}

// Of the fixture's two assets one is marked deleted, so the statistics have to say 1 although both
// can still be loaded.
TEST_F(AssetCommandsTest, StatisticsCountTheAssetsOutsideThePapierkorb)
{
    // "Presse" deleted in the register goes to the Papierkorb.
    Abus().OpenItemQuery();
    // The deleted mark is set on the loaded objects, so the groups must be loaded first and saved
    // before FreeGroups lets them go.
    Abus().LoadGroups(m_werkstatt, false);
    for (const auto& entry : Abus().Loaded())
        for (int g = 0; g < entry->GroupCount(); ++g)
            for (const auto& asset : entry->Group(g)->Items())
                if (asset->GetID() == m_ids[0])
                    asset->SetDeleted(true);
    Abus().SaveChanges();
    Abus().FreeGroups();
    Abus().CloseItemQuery();
    // The deleted asset is still found by its id, so a count of 1 below cannot come from a missing
    // row.
    ASSERT_TRUE(Abus().LoadItem(m_ids[0]));

    Trigger("meiStatistik");
    // Guards the back() calls below, which are undefined on an empty list.
    ASSERT_FALSE(m_ui->messages.empty());
    // The "\r" ends the number, so a count such as 12 does not pass as 1.
    EXPECT_TRUE(m_ui->messages.back().text.startsWith(QStringLiteral("Anzahl Anlagen : 1\r")))
        << m_ui->messages.back().text.toStdString();
}

} // namespace
