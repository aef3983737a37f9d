/*
 * Runs the cost-unit group dialog on a real TKTGroupes and parameter list and checks what reaches
 * the groups, the parameters' use counts and the watch flags. Tests that look at the controls
 * build the dialog through Open and keep it in m_dialog. Tests of confirming and cancelling go
 * through Edit, which queues the user's steps first because EditGroupes returns only when the
 * dialog is closed. Input boxes are answered from the queue in m_ui, so each answer is set before
 * the button that asks for it.
 */
#include "structure/ui/ktgroupdlg.h"

#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "support/testsupport.h"

#include "model/ui/uitest.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

using namespace structure;
using uitest::Child;

namespace {

// Two cost-unit parameters; the groups "Standard" and "Gruppe A" (id 3, no
// parameter).
class KTGroupesDlgTest : public ::testing::Test {
protected:
    KTGroupesDlgTest()
    {
        uitest::UseTestFolders();
        for (const char* name : {"Menge", "Fläche"}) {
            auto param = m_params.NewParam();
            param->SetName(QString::fromUtf8(name));
            m_params.AddParam(std::move(param));
        }
        m_groups.SetParamList(&m_params);
        // NewGroupe asks for the name through the scripted UI and takes this answer, so it must be
        // queued before the call.
        m_ui->inputs = {QStringLiteral("Gruppe A")};
        QString name;
        m_groups.NewGroupe(name);
        RegisterKTGroupesDlg(m_ui.ui());
        // Drops what the set-up marked, so that NewRenameDelete can compare the flags for equality
        // and see only the dialog's own changes.
        testsupport::ClearWatchFlags(m_watcher);
    }

    // Builds the dialog without EditGroupes, so the test keeps control while it is shown. Get
    // works on m_dialog and therefore needs an Open before it.
    TfrmKTGroupes& Open()
    {
        m_dialog = std::make_unique<TfrmKTGroupes>(m_groups);
        uitest::ShowActive(*m_dialog);
        return *m_dialog;
    }
    // EditGroupes with the dialog driven by act.
    bool Edit(std::function<void(QWidget&)> act)
    {
        // Has to be registered before EditGroupes, which blocks until the dialog ends. For the
        // same reason act must finish with a button that closes the dialog.
        uitest::WhenModal([act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            act(window);
        });
        return m_groups.EditGroupes();
    }

    template <class T>
    T* Get(const char* name) { return Child<T>(*m_dialog, name); }

    static void Select(QWidget& dialog, int row)
    {
        // An item view takes its mouse events on the viewport, and visualItemRect gives the row in
        // viewport coordinates. The click selects as a user would.
        auto* list = Child<QListWidget>(dialog, "lbxKTGroupes");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    static void Press(QWidget& dialog, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
    }
    static QStringList Lines(QWidget& dialog)
    {
        auto* list = Child<QListWidget>(dialog, "lbxKTGroupes");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    TParam* Param(int position) const { return m_params.GetParam(position); }
    int Flags() { return m_watcher.Flags(); }

    // The order matters: the watcher exists before the time, parameters and groups built on it,
    // and m_dialog comes last so that it is destroyed before the groups it refers to.
    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    TKTParamList m_params{m_watcher, m_time};
    TKTGroupes m_groups{m_watcher};
    std::unique_ptr<TfrmKTGroupes> m_dialog;
};

TEST_F(KTGroupesDlgTest, ShowsGroupsParametersAndWhatMayBeDeleted)
{
    // Parameter 1 is entry 2 of the combo box, because entry 0 stands for no parameter. The
    // assignment also gives the parameter the use count of 1 checked at the end.
    m_groups.GetGroupe(1)->SetParam(Param(1));
    TfrmKTGroupes& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kostenträgergruppen"));
    EXPECT_EQ(Lines(dialog), (QStringList{"Standard", "Gruppe A"}));
    auto* params = Get<QComboBox>("cboKTParams");
    ASSERT_EQ(params->count(), 3);
    EXPECT_EQ(params->itemText(0), QStringLiteral(" - keiner - "));
    EXPECT_EQ(params->itemText(2), Param(1)->GetCaption());

    // "Standard" is selected and cannot be deleted, right from the start.
    EXPECT_EQ(Get<QListWidget>("lbxKTGroupes")->currentRow(), 0);
    EXPECT_EQ(params->currentIndex(), 0);
    EXPECT_FALSE(Get<QPushButton>("btnDelete")->isEnabled());

    Select(dialog, 1);
    EXPECT_EQ(params->currentIndex(), 2);
    EXPECT_TRUE(Get<QPushButton>("btnDelete")->isEnabled());

    // A group with cost units cannot be deleted either.
    m_groups.GetGroupe(1)->SetUseCount(1);
    // The use count was raised past the open dialog. Leaving row 1 and returning makes the dialog
    // decide again whether the group may be deleted.
    Select(dialog, 0);
    Select(dialog, 1);
    EXPECT_FALSE(Get<QPushButton>("btnDelete")->isEnabled());
    EXPECT_EQ(Param(1)->GetUseCount(), 1) << "showing a group moves no counts";
}

TEST_F(KTGroupesDlgTest, AssignedParameterCountsOnlyWhenConfirmed)
{
    // Gives group 1 the first parameter (entry 1) and moves to row 0 before closing, so the choice
    // has to survive a change of selection. The button name is captured by value because the
    // returned lambda outlives this call.
    auto assign = [](const char* button) {
        return [button](QWidget& dialog) {
            Select(dialog, 1);
            Child<QComboBox>(dialog, "cboKTParams")->setCurrentIndex(1);
            Select(dialog, 0);
            Press(dialog, button);
        };
    };
    // Cancel runs first: it must leave the group without a parameter, so the same steps with OK
    // start from the same state.
    EXPECT_FALSE(Edit(assign("btnCancel")));
    EXPECT_EQ(m_groups.GetGroupe(1)->GetParam(), nullptr);
    EXPECT_EQ(Param(0)->GetUseCount(), 0);
    // The moved use counts marked the data as changed on their way; the
    // groups ask for no recalculation.
    EXPECT_FALSE(Flags() & shell::TWatchIt::kNeedsRecalc);

    EXPECT_TRUE(Edit(assign("btnOK")));
    EXPECT_EQ(m_groups.GetGroupe(1)->GetParam(), Param(0));
    EXPECT_EQ(m_groups.GetGroupe(0)->GetParam(), nullptr) << "the choice stays with its group";
    EXPECT_EQ(Param(0)->GetUseCount(), 1);
    EXPECT_TRUE(Flags() & shell::TWatchIt::kNeedsRecalc);
}

// New, rename and delete change the dialog's groups, which OK applies;
// deleting the group shown must not hand its parameter to the group selected
// next.
TEST_F(KTGroupesDlgTest, NewRenameDelete)
{
    TfrmKTGroupes& dialog = Open();
    // One answer for each button: "Gruppe B" goes to New, "Gruppe C" to Rename.
    m_ui->inputs = {QStringLiteral("Gruppe B"), QStringLiteral("Gruppe C")};
    Press(dialog, "btnNew");
    EXPECT_EQ(Lines(dialog), (QStringList{"Standard", "Gruppe A", "Gruppe B"}));
    EXPECT_EQ(Get<QListWidget>("lbxKTGroupes")->currentRow(), 0);
    EXPECT_EQ(m_groups.Count(), 2) << "nothing changes before OK";

    // New leaves row 0 selected, so the new group has to be picked before it can be renamed.
    Select(dialog, 2);
    Press(dialog, "btnRename");
    EXPECT_EQ(Lines(dialog).last(), QStringLiteral("Gruppe C"));
    EXPECT_EQ(m_ui->prompts.last(), QStringLiteral("Kostengrägergruppe umbenennen: Neuer Name der Gruppe : "));

    // Gives the group about to be deleted a parameter. After the deletion "Standard" must show
    // entry 0, not this entry 2.
    Get<QComboBox>("cboKTParams")->setCurrentIndex(2);
    EXPECT_EQ(Param(1)->GetUseCount(), 0);
    Press(dialog, "btnDelete");
    EXPECT_EQ(Lines(dialog), (QStringList{"Standard", "Gruppe A"}));
    EXPECT_EQ(Get<QListWidget>("lbxKTGroupes")->currentRow(), 0);
    EXPECT_EQ(Get<QComboBox>("cboKTParams")->currentIndex(), 0);

    // A cancelled input changes nothing.
    m_ui->inputs = {std::nullopt, std::nullopt};
    Press(dialog, "btnNew");
    Press(dialog, "btnRename");
    EXPECT_EQ(Lines(dialog), (QStringList{"Standard", "Gruppe A"}));

    // Renamed, then OK: one change; the deleted new group used up its id.
    Select(dialog, 1);
    m_ui->inputs = {QStringLiteral("Gruppe D")};
    Press(dialog, "btnRename");
    Press(dialog, "btnOK");
    ASSERT_EQ(m_groups.Count(), 2);
    EXPECT_EQ(m_groups.GetGroupe(1)->GetName(), QStringLiteral("Gruppe D"));
    EXPECT_EQ(m_groups.GetGroupe(0)->GetParam(), nullptr);
    EXPECT_EQ(Param(1)->GetUseCount(), 0);
    // "Gruppe A" has id 3 and the deleted "Gruppe B" took 4, so the next id is 5 although only two
    // groups remain.
    EXPECT_EQ(m_groups.GetNextGroupId(), 5);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

TEST_F(KTGroupesDlgTest, ProtectedProjectShowsReadOnly)
{
    m_watcher.SetWriteAllowed(false);
    TfrmKTGroupes& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("!  -  Kostenträgergruppen  -  !"));
    // Without write protection this row would enable Delete, so the disabled button below is due
    // to the protection and not to "Standard" being selected.
    Select(dialog, 1);
    for (const char* name : {"btnOK", "btnNew", "btnDelete", "btnRename"})
        EXPECT_FALSE(Get<QPushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(Get<QComboBox>("cboKTParams")->isEnabled());
    // The Return key must not confirm the dialog past the disabled OK button.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_groups.Count(), 2);
}

} // namespace
