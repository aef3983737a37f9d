// Every editor of the program opened on a write-protected project and left
// without a change, once with Escape and once by closing its window: none
// asks for a change (the change helper would refuse it and warn the user),
// none marks the project, and the user sees no warning.

#include "app/programsetup.h"
#include "app/mainform.h"
#include "quietoptions.h"

#include "calc/baboptions.h"
#include "calc/drilldown.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/fmbeproperties.h"
#include "finance/ui/anlagendlg.h"
#include "finance/ui/vorgabendlg.h"
#include "finance/vorgaben.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/preisrate.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/ui/inhaltdlg.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using structure::StructureKind;

// How the user leaves the editor.
enum class Leave { Escape, Close };

// Leaves the next modal window as leave says once it is up; Stop ends the
// wait when none came.
class TLeaveNextModal {
public:
    // An editor holds its caller until its window is gone, so this object has to exist before the
    // editor is opened. The timer then fires inside the dialog's own event loop, every 10 ms,
    // until a modal window is found.
    explicit TLeaveNextModal(Leave leave)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, leave] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopping first limits the object to one window: a modal window that comes up later
            // is not left by it.
            m_timer.stop();
            m_left = true;
            if (leave == Leave::Close) {
                modal->close();
                return;
            }
            QTest::keyClick(modal, Qt::Key_Escape);
            // A window that ignores Escape would hold the test.
            QTimer::singleShot(500, modal, [modal] {
                // modal is also the context object of this single shot, so the call is dropped if
                // the dialog has been destroyed meanwhile, and one that is merely hidden is
                // skipped here. Closing a window that is still up lets the editor return, so the
                // test goes on with a failure instead of hanging.
                if (modal->isVisible()) {
                    ADD_FAILURE() << "Escape leaves no " << modal->objectName().toStdString();
                    modal->close();
                }
            });
        });
        m_timer.start();
    }
    // Tells that a window came up and was acted on, not that it has gone.
    bool Left() const { return m_left; }

private:
    // Polling ends with this member, so the wait for a window that never comes lasts no longer
    // than the object.
    QTimer m_timer;
    bool m_left = false;
};

// Each test gets its own main form and project, filled first and protected last, and starts with
// watch flags and messages cleared.
class ProtectedDialogs : public ::testing::Test {
public:
    ProtectedDialogs()
    {
        uitest::UseTestFolders();
        app::RegisterProgramDialogs(platform::Ui());
        m_form = std::make_unique<app::TMainForm>(apptest::QuietOptions(m_app.Path(), m_temp.Path()));
        m_form->show();
        structure::RegisterInhaltDialogs(platform::Ui(), m_form->ParamAccess());

        // Something in every list, made while the project may be changed.
        calc::TProject& p = m_form->Project();
        structure::TStrukt& centres = p.Strukt(StructureKind::KST);
        centre = centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt"));
        structure::TStrukt& units = p.Strukt(StructureKind::KT);
        unit = units.AddChildNode(units.Root(), QStringLiteral("Produkt"));
        structure::TStrukt& accounts = p.Strukt(StructureKind::KA);
        // A direct-cost and a neutral account: their dialogs differ.
        account = accounts.AddChildNode(accounts.FindNodeById(13), QStringLiteral("Material"));
        neutral = accounts.AddChildNode(accounts.FindNodeById(19), QStringLiteral("Spenden"));
        structure::TGlobalParamList& globals = p.GlobalParams();
        // AddParam takes the parameter over and returns a pointer to it, through which the name is
        // set. GetParam(0) in the test relies on this list not being empty.
        globals.AddParam(std::make_unique<structure::TGlobalParam>(globals))->SetName(QStringLiteral("Miete"));
        p.KeyFigures().NewKeyFigure();
        finance::TVorgabenDB& transactions = p.TransactionDB();
        // SetKind chooses the kind that the load and save calls work on. One stored item for each
        // kind is what lets EditTransaction call front() later.
        for (int kind = 0; kind < finance::TVorgabenDB::kKindCount; ++kind) {
            transactions.SetKind(kind);
            transactions.LoadItems().push_back(transactions.NewItem());
            transactions.SaveItems();
        }
        // The order counts: pending events of the set-up run first, as they could still mark the
        // project, then the flags are cleared, and the project is protected last, because the
        // additions above need it changeable.
        QCoreApplication::processEvents();
        testsupport::ClearWatchFlags(p.Watcher());
        m_form->SetEditable(false);
        m_ui->messages.clear();
    }
    ~ProtectedDialogs() override { m_form.reset(); }

    calc::TProject& P() { return m_form->Project(); }

    // Declared before m_form, the user interface guard and both folders exist when the form is
    // built and outlast it.
    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_app;
    testsupport::TempFolder m_temp;
    std::unique_ptr<app::TMainForm> m_form;
    // The nodes hang in the project's trees; these pointers own nothing and hold only as long as
    // m_form.
    model::TNode* centre = nullptr;
    model::TNode* unit = nullptr;
    model::TNode* account = nullptr;
    model::TNode* neutral = nullptr;
};

// Opens an item of the transaction database's kind in its own dialog.
void EditTransaction(calc::TProject& p, int kind)
{
    finance::TVorgabenDB& transactions = p.TransactionDB();
    transactions.SetKind(kind);
    transactions.LoadItems().front()->Edit();
    // The items are released without SaveItems, so this function itself stores nothing.
    transactions.FreeItems();
}

TEST_F(ProtectedDialogs, LeavingAnEditorUnchangedAsksForNoChange)
{
    struct Editor {
        const char* name;
        std::function<void(ProtectedDialogs&)> open;
    };
    // Objects made on the spot, such as TKAInhalt, live until the end of their full expression and
    // so outlast Edit. The transaction kinds 0 to 3 appear twice, once as a list and once as a
    // single item.
    const Editor editors[] = {
        {"Planungszeitraum", [](ProtectedDialogs& t) { t.P().Time().Edit(); }},
        {"Währungen", [](ProtectedDialogs& t) { t.P().CurrencyTab().Edit(); }},
        {"kalkulatorische Kosten", [](ProtectedDialogs& t) { t.P().KalkKost().Edit(); }},
        {"Preisindex", [](ProtectedDialogs& t) { t.P().PriceIndex().Edit(); }},
        {"Kostenträgergruppen", [](ProtectedDialogs& t) { t.P().KTGroups().EditGroupes(); }},
        {"globale Parameter", [](ProtectedDialogs& t) { t.P().GlobalParams().EditParams(); }},
        {"globaler Parameter", [](ProtectedDialogs& t) { t.P().GlobalParams().GetParam(0)->Edit(); }},
        {"Konto", [](ProtectedDialogs& t) { structure::TKAInhalt(t.P(), t.account).Edit(); }},
        {"neutrales Konto", [](ProtectedDialogs& t) { structure::TKAInhalt(t.P(), t.neutral).Edit(); }},
        {"Kostenstelle", [](ProtectedDialogs& t) { structure::TKSTInhalt(t.P(), t.centre).Edit(); }},
        {"Kostenträger", [](ProtectedDialogs& t) { structure::TKTInhalt(t.P(), t.unit).Edit(); }},
        {"Lager", [](ProtectedDialogs& t) { t.P().RHBList().EditPlain(); }},
        {"Varianten", [](ProtectedDialogs& t) { t.P().Vari().EditCalcVariants(); }},
        {"BAB-Einstellungen", [](ProtectedDialogs& t) { t.P().BABSettings().Edit(); }},
        {"Drill-down", [](ProtectedDialogs& t) { t.P().DrillDown().Edit(); }},
        {"Kennzahlen", [](ProtectedDialogs& t) { t.P().KeyFigures().Edit(); }},
        {"Fördermittel und Beiträge", [](ProtectedDialogs& t) { t.P().FMBEProperties().Edit(); }},
        {"Liste Fördermittel", [](ProtectedDialogs& t) { finance::ShowListDialog(t.P().TransactionDB(), 0); }},
        {"Liste Beiträge", [](ProtectedDialogs& t) { finance::ShowListDialog(t.P().TransactionDB(), 1); }},
        {"Liste Kredite", [](ProtectedDialogs& t) { finance::ShowListDialog(t.P().TransactionDB(), 2); }},
        {"Liste Kontokorrentkredite",
         [](ProtectedDialogs& t) { finance::ShowListDialog(t.P().TransactionDB(), 3); }},
        {"Fördermittel", [](ProtectedDialogs& t) { EditTransaction(t.P(), 0); }},
        {"Beitrag", [](ProtectedDialogs& t) { EditTransaction(t.P(), 1); }},
        {"Kredit", [](ProtectedDialogs& t) { EditTransaction(t.P(), 2); }},
        {"Kontokorrentkredit", [](ProtectedDialogs& t) { EditTransaction(t.P(), 3); }},
        {"Anlagenbuchhaltung", [](ProtectedDialogs& t) { finance::ShowAnlagenDialog(t.P().AssetRegister()); }},
    };
    shell::TWatchIt& watcher = P().Watcher();
    QSignalSpy refused(&watcher, &shell::TWatchIt::editRefused);
    for (const Editor& editor : editors) {
        for (const Leave leave : {Leave::Escape, Leave::Close}) {
            // Adds the editor and the way of leaving it to failure messages of this round, which
            // would otherwise all point at the same lines.
            SCOPED_TRACE(std::string(editor.name) + (leave == Leave::Escape ? " (Escape)" : " (Schließen)"));
            TLeaveNextModal leaving(leave);
            editor.open(*this);
            EXPECT_TRUE(leaving.Left()) << "no dialog opened";
            // Queued work of the closed window might still ask for a change, so it has to run
            // before the checks.
            QCoreApplication::processEvents();
            EXPECT_EQ(refused.count(), 0);
            // The flags are not reset between rounds, unlike the spy and the messages below, so a
            // mark left by one editor can show in later rounds too; the first failing trace names
            // the cause.
            EXPECT_EQ(watcher.Flags(), 0);
            EXPECT_FALSE(m_ui->MessageTexts().contains(shell::RefusedEditText()));
            refused.clear();
            m_ui->messages.clear();
        }
    }
}

} // namespace
