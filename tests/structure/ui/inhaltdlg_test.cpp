/*
 * Drives the content dialogs of cost centres and cost units with simulated clicks and keys, and
 * checks what reaches the model. The fixture builds a small model, opens a dialog on a contents
 * object and finds its widgets by object name. Edits collect in the dialog, and the tests then
 * build a fresh contents object on the same node to see whether OK stored them and Cancel dropped
 * them. The watcher's flags and its signal count show whether a change was marked, and how often.
 * A handler for a modal form has to be registered before the click that opens the form.
 */
#include "structure/ui/inhaltdlg.h"

#include "calc/kumufeld.h"
#include "model/ui/realedit.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/grids.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/structuretest.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using namespace structure;
using namespace structuretest;
using uitest::Child;

namespace {

// The table windows and node reports of a user interface that can show
// tables: they write down which tables were asked for.
struct TTablesShown : ITableWindows, INodeReports {
    // Modes stand in the order they were asked for. Parameter tables and cost reports share this
    // list, so an entry alone does not tell which of the two calls made it.
    std::vector<int> modes;
    // Without table windows bbnParamTab is disabled, as the first test checks; this answer is what
    // lets the button tests press it.
    bool CanShowTables() const override { return true; }
    void ShowTable(int, const QString&, std::unique_ptr<calc::TKumuFeld>) override {}
    void ShowParamTable(TTabInhalt&, int mode) override { modes.push_back(mode); }
    std::unique_ptr<calc::TKumuFeld> BuildParamField(TTabInhalt&, int) override { return nullptr; }
    std::unique_ptr<calc::TKumuFeld> CostReport(TKSTInhalt&, int mode, bool) override
    {
        modes.push_back(mode);
        return nullptr;
    }
    std::unique_ptr<calc::TKumuFeld> CostReport(TKTInhalt&, int mode, bool) override
    {
        modes.push_back(mode);
        return nullptr;
    }
};

// Cost centres "Kostenstellen" (10) with the leaves "Dreherei" (11) and
// "Lager" (12), cost units "Kostenträger" (10) with "Stuhl" (11); the
// cost-centre parameter "Fläche" [m²], the cost-unit parameter "Menge" and
// the group "Gruppe A" (id 3).
class InhaltDlgTest : public ModelFixture {
protected:
    void SetUp() override
    {
        uitest::UseTestFolders();
        KST().Root()->SetCaption(QStringLiteral("Kostenstellen"));
        m_dreherei = KST().AddChildNode(KST().Root(), QStringLiteral("Dreherei"));
        m_lager = KST().AddChildNode(KST().Root(), QStringLiteral("Lager"));
        KT().Root()->SetCaption(QString::fromUtf8("Kostenträger"));
        m_stuhl = KT().AddChildNode(KT().Root(), QStringLiteral("Stuhl"));
        m_flaeche = AddParam(m_model.KSTParams(), QString::fromUtf8("Fläche"));
        m_flaeche->SetUnitName(QString::fromUtf8("m²"));
        AddParam(m_model.KTParams(), QStringLiteral("Menge"));
        // The scripted answer to the name prompt, put in place before NewGroupe asks for it; the
        // name passed below is empty.
        m_ui->inputs = {QStringLiteral("Gruppe A")};
        QString name;
        m_model.KTGroups().NewGroupe(name);
        // Building the model may itself set watch flags. Clearing them last means that a test
        // which finds flags has caused them itself.
        testsupport::ClearWatchFlags(Watcher());
    }
    void TearDown() override
    {
        // The dialog was built on a reference to the contents, so it has to go first.
        m_dialog.reset();
        m_contents.reset();
        // The table object is a local of the test body and is already gone here, so the model must
        // not keep pointers to it.
        m_model.SetTableWindows(nullptr);
        m_model.SetNodeReports(nullptr);
    }

    TfrmKSTInhalt& OpenKST(model::TNode* node)
    {
        auto contents = std::make_unique<TKSTInhalt>(m_model, node);
        auto dialog = std::make_unique<TfrmKSTInhalt>(nullptr, *contents, m_typesMode);
        // The reference is taken before the move, which leaves the local pointer null. It stays
        // valid until the next OpenKST or OpenKT call, or until TearDown.
        TfrmKSTInhalt& shown = *dialog;
        // On a second opening within a test this assignment destroys the previous dialog while its
        // contents are still alive. With the next line first, the old dialog would be left
        // referring to destroyed contents.
        m_dialog = std::move(dialog);
        m_contents = std::move(contents);
        uitest::ShowActive(shown);
        return shown;
    }
    TfrmKTInhalt& OpenKT(model::TNode* node)
    {
        auto contents = std::make_unique<TKTInhalt>(m_model, node);
        auto dialog = std::make_unique<TfrmKTInhalt>(nullptr, *contents, m_typesMode);
        TfrmKTInhalt& shown = *dialog;
        // The dialog is replaced before the contents, for the same reason as in OpenKST.
        m_dialog = std::move(dialog);
        m_contents = std::move(contents);
        uitest::ShowActive(shown);
        return shown;
    }
    // Needs an open dialog: m_dialog is null until OpenKST or OpenKT has run.
    template <class T>
    T* Get(const char* name) { return Child<T>(*m_dialog, name); }
    void Press(const char* button) { QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton); }
    void Type(const char* edit, const QString& text)
    {
        auto* field = Get<QLineEdit>(edit);
        // Selecting the old text makes the first key replace it; otherwise the new name would be
        // mixed with the one already there.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The configuration dialog, all parameters on, closed with OK.
    void ConfigureAll()
    {
        // Registered before the press, because the configuration dialog is modal and the press
        // does not return until something has closed it.
        uitest::WhenModal([](QWidget& config) {
            QTest::mouseClick(Child<QPushButton>(config, "btnParamsOn"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(config, "btnOK"), Qt::LeftButton);
        });
        Press("bbnConfig");
        // The configuration dialog was the active window; the keys typed afterwards are meant for
        // this one again.
        uitest::ShowActive(*m_dialog);
    }
    // Reads the node anew from the model, so values that only the open dialog holds do not show up
    // here.
    TKSTInhalt Stored(model::TNode* node) { return TKSTInhalt(m_model, node); }

    platform::ScriptedUiGuard m_ui;
    model::TNode* m_dreherei = nullptr;
    model::TNode* m_lager = nullptr;
    model::TNode* m_stuhl = nullptr;
    TParam* m_flaeche = nullptr;
    std::unique_ptr<TTabInhalt> m_contents;
    // Declared after m_contents, so that it is also destroyed before it when the fixture itself
    // goes.
    std::unique_ptr<TfrmTabInhalt> m_dialog;
    // The types mode the dialogs open in.
    bool m_typesMode = false;
};

TEST_F(InhaltDlgTest, CostCentreOkWritesNameNumberKindOptionAndConfiguration)
{
    TfrmKSTInhalt& dialog = OpenKST(m_dreherei);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kostenstelle definieren"));
    EXPECT_EQ(Get<QComboBox>("cboArt")->currentIndex(), kKSTMain);
    EXPECT_EQ(Get<QLabel>("lblUmlage")->text(), QStringLiteral("Strukturkostenumlage auf Kostenträger"));
    EXPECT_EQ(Get<QLabel>("lblParam")->text(), UmlageRuleText(0));
    EXPECT_TRUE(Get<QLabel>("lblInfo")->text().startsWith(QStringLiteral("Die Kostentstelle wurde noch nicht")));
    EXPECT_FALSE(Get<QPushButton>("bbnBook")->isEnabled()) << "no structure accounts";
    EXPECT_FALSE(Get<QPushButton>("bbnParamTab")->isEnabled()) << "no table windows";

    // The spy starts after the opening and covers everything from the configuration to OK.
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    ConfigureAll();
    EXPECT_EQ(m_flaeche->GetUsedCells(), 0) << "the configuration is the dialog's until OK";
    QTreeWidget* list = dialog.CellList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(Get<QLabel>("lblInfo")->isVisible());
    // One row only: "Menge" is a cost-unit parameter and does not belong in a cost centre's list.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8("Fläche"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QString::fromUtf8("m²"));
    // Value columns start at index 3, behind the name and the unit. A used cell without a curve of
    // its own reads "global".
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("global"));

    Type("edtName", QStringLiteral("Schleiferei"));
    Type("edtNr", QStringLiteral("4711"));
    Get<QComboBox>("cboArt")->setCurrentIndex(kKSTGeneral);
    EXPECT_EQ(Get<QLabel>("lblUmlage")->text(), QStringLiteral("Strukturkostenumlage auf Kostenstellen"));
    Get<QComboBox>("cboUmlage")->setCurrentIndex(1);
    // Choosing another option leaves the rule text as it was at the opening; only the option
    // number changes, as the stored values below confirm.
    EXPECT_EQ(Get<QLabel>("lblParam")->text(), UmlageRuleText(0));
    Press("btnOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const TKSTInhalt stored = Stored(m_dreherei);
    EXPECT_EQ(stored.GetName(), QStringLiteral("Schleiferei"));
    EXPECT_EQ(stored.GetNr(), 4711);
    EXPECT_EQ(stored.GetArt(), kKSTGeneral);
    EXPECT_EQ(stored.GetUmlageArt(), 1);
    EXPECT_EQ(stored.GetUmlage().kind, kUmlageRule);
    // Stops the test on null, since the next line dereferences the item. A cell that was never
    // stored has no item at all, as the cancel test shows.
    ASSERT_NE(stored.GetItem(0, 0), nullptr);
    EXPECT_TRUE(stored.GetItem(0, 0)->IsUsed()) << "the configuration reached the cube";
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    // Name, number, kind, option and configuration make five edits, yet OK gives a single signal.
    EXPECT_EQ(status.count(), 1) << "one change, marked once";
}

TEST_F(InhaltDlgTest, CostCentreCancelChangesNothing)
{
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    OpenKST(m_dreherei);
    ConfigureAll();
    // Proves that the configuration had arrived in the dialog, so that Cancel really has something
    // to discard.
    ASSERT_NE(m_dialog->CellList(), nullptr);
    Type("edtName", QStringLiteral("Schleiferei"));
    Get<QComboBox>("cboUmlage")->setCurrentIndex(3);
    Press("btnCancel");

    const TKSTInhalt stored = Stored(m_dreherei);
    EXPECT_EQ(stored.GetName(), QStringLiteral("Dreherei"));
    EXPECT_EQ(stored.GetUmlage().kind, kUmlageRule);
    EXPECT_EQ(stored.GetItem(0, 0), nullptr);
    EXPECT_EQ(m_flaeche->GetUsedCells(), 0);
    // Uses are counted at the property as well as at the parameter, and both counts have to stay
    // at zero.
    EXPECT_EQ(m_model.KSTParams().GetProperty(0)->usedCells, 0);
    EXPECT_EQ(Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);
}

TEST_F(InhaltDlgTest, WriteProtectedProjectShowsEverythingAndWritesNothing)
{
    // Set before the opening, so that the checks cover the state the dialog starts in.
    Watcher().SetWriteAllowed(false);
    TfrmKSTInhalt& dialog = OpenKST(m_dreherei);
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("!  -  ")));
    EXPECT_TRUE(Get<QLineEdit>("edtName")->isReadOnly());
    EXPECT_TRUE(Get<QLineEdit>("edtNr")->isReadOnly());
    EXPECT_FALSE(Get<QComboBox>("cboArt")->isEnabled());
    EXPECT_FALSE(Get<QComboBox>("cboUmlage")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("btnUmlage")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("bbnConfig")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("btnOK")->isEnabled());

    // Calls the handler directly, past the disabled button. No modal handler is registered, so the
    // call must return without opening the configuration. Likewise setText gets past a read-only
    // field, which stops only the user's input.
    dialog.btnConfigClick();
    Get<QLineEdit>("edtName")->setText(QStringLiteral("Schleiferei"));
    dialog.EditCell(0, 0);
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored(m_dreherei).GetName(), QStringLiteral("Dreherei"));
    EXPECT_EQ(m_flaeche->GetUsedCells(), 0);
}

TEST_F(InhaltDlgTest, BranchDisablesBookingConfigurationKindAndApportionment)
{
    // The root counts as a branch because "Dreherei" and "Lager" hang below it.
    TfrmKSTInhalt& dialog = OpenKST(KST().Root());
    EXPECT_FALSE(Get<QPushButton>("bbnBook")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("bbnConfig")->isEnabled());
    EXPECT_FALSE(Get<QComboBox>("cboArt")->isEnabled());
    EXPECT_FALSE(Get<QComboBox>("cboUmlage")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("btnUmlage")->isEnabled());
    EXPECT_EQ(Get<QLabel>("lblInfo")->text(), QString());
    EXPECT_EQ(dialog.CellList(), nullptr);

    // The name can still change.
    Type("edtName", QStringLiteral("Betrieb"));
    Press("btnOK");
    EXPECT_EQ(KST().Root()->GetCaption(), QStringLiteral("Betrieb"));
}

// A branch asks for the scope before anything happens; cancelling the
// question leaves the dialog open and the node as it was. A leaf asks nothing.
TEST_F(InhaltDlgTest, TableButtonsAskTheScopeOnABranch)
{
    // Handed to the model before the dialog opens; the buttons are expected to be enabled from the
    // start.
    TTablesShown tables;
    m_model.SetTableWindows(&tables);
    m_model.SetNodeReports(&tables);

    TfrmKSTInhalt& branch = OpenKST(KST().Root());
    ASSERT_TRUE(Get<QPushButton>("bbnParamTab")->isEnabled());
    // An unsaved edit that serves as a probe: the caption in the model shows whether the OK
    // handler has run.
    Type("edtName", QStringLiteral("Betrieb"));
    uitest::WhenModal([](QWidget& question) {
        EXPECT_EQ(question.windowTitle(), QStringLiteral("Auswertungsoptionen"));
        QTest::mouseClick(Child<QPushButton>(question, "btnCancel"), Qt::LeftButton);
    });
    Press("bbnParamTab");
    EXPECT_TRUE(branch.isVisible());
    // 0 is also the value of a rejected dialog, so it takes the visibility check above to show
    // that the dialog is still open.
    EXPECT_EQ(branch.result(), 0);
    EXPECT_TRUE(tables.modes.empty());
    EXPECT_EQ(KST().Root()->GetCaption(), QStringLiteral("Kostenstellen"));
    uitest::ShowActive(branch);

    uitest::WhenModal([](QWidget& question) {
        QTest::mouseClick(Child<QPushButton>(question, "btnOK"), Qt::LeftButton);
    });
    Press("bbnKATab");
    EXPECT_EQ(branch.result(), QDialog::Accepted);
    EXPECT_EQ(tables.modes, std::vector<int>{3});
    EXPECT_EQ(KST().Root()->GetCaption(), QStringLiteral("Betrieb")) << "the OK handler ran first";

    tables.modes.clear();
    // Destroys the branch dialog, so the reference to it must not be used from here on.
    OpenKST(m_lager);
    // No modal handler is registered for the leaf: a scope question would find nobody to answer
    // it.
    Press("bbnParamTab");
    EXPECT_EQ(tables.modes, std::vector<int>{1});
}

TEST_F(InhaltDlgTest, CostUnitOkWritesNameNumberAndGroup)
{
    TfrmKTInhalt& dialog = OpenKT(m_stuhl);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Kostenträger definieren"));
    auto* groups = Get<QComboBox>("cboKTGroupe");
    // "Standard" and the group made in SetUp. Index and id differ: entry 1 is the group with id 3,
    // and the id is what gets stored.
    ASSERT_EQ(groups->count(), 2);
    EXPECT_EQ(groups->currentText(), QStringLiteral("Standard"));

    Type("edtName", QStringLiteral("Sessel"));
    Type("edtKTNr", QStringLiteral("12"));
    groups->setCurrentIndex(1);
    Press("btnOK");

    const TKTInhalt stored(m_model, m_stuhl);
    EXPECT_EQ(m_stuhl->GetCaption(), QStringLiteral("Sessel"));
    EXPECT_EQ(stored.GetNr(), 12);
    EXPECT_EQ(stored.GetGroupeId(), 3);
    EXPECT_EQ(m_model.KTGroups().GetGroupe(1)->GetUseCount(), 1);
    EXPECT_TRUE(Watcher().GetDataChanged());
}

TEST_F(InhaltDlgTest, CostUnitCancelAndBadNumber)
{
    OpenKT(m_stuhl);
    Type("edtName", QStringLiteral("Sessel"));
    Get<QComboBox>("cboKTGroupe")->setCurrentIndex(1);
    Press("btnCancel");
    EXPECT_EQ(m_stuhl->GetCaption(), QStringLiteral("Stuhl"));
    EXPECT_EQ(TKTInhalt(m_model, m_stuhl).GetGroupeId(), TKTGroupe::kStandardId);

    TfrmKTInhalt& dialog = OpenKT(m_stuhl);
    // Eleven digits, beyond the 2147483647 of a 32-bit int. setText enters them without the check
    // a validator would make on typed keys. OK must then report a message, stay open and leave the
    // number at 0.
    Get<QLineEdit>("edtKTNr")->setText(QStringLiteral("99999999999"));
    Press("btnOK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(TKTInhalt(m_model, m_stuhl).GetNr(), 0);
}

// In the types mode the cells are a grid; a click on a cell opens the time
// dynamics of that cell under the type's and the parameter's name.
TEST_F(InhaltDlgTest, TypesModeGridEditsTheCellItShows)
{
    // Has to be set before OpenKST, which passes it to the dialog's constructor.
    m_typesMode = true;
    m_model.KSTParams().AddColumn(QStringLiteral("Plan"));
    {
        TKSTInhalt contents(m_model, m_dreherei);
        // Parameter 0, column 1: the added "Plan" stands behind the column that already exists.
        // Column 0 stays unused.
        contents.SetCellUsed(0, 1, true);
        contents.Commit();
    }
    TfrmKSTInhalt& dialog = OpenKST(m_dreherei);
    platform::ui::TClickGrid* grid = dialog.CellGrid();
    ASSERT_NE(grid, nullptr);
    // The parameter names and "Plan" make two; the unused column 0 is left out, or there would be
    // three. Grid cells are addressed by column first, then row, the reverse of SetCellUsed.
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->GetCellText(1, 0), QStringLiteral("Plan"));
    EXPECT_EQ(grid->GetCellText(0, 1), QString::fromUtf8("Fläche [m²]"));
    EXPECT_EQ(grid->GetCellText(1, 1), QStringLiteral("global"));

    QString caption;
    uitest::WhenModal([&caption](QWidget& form) {
        caption = form.windowTitle();
        QTest::mouseClick(Child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    });
    grid->ActivateCell(1, 1);
    EXPECT_EQ(caption, QString::fromUtf8("Plan -- Fläche [m²]"));
    EXPECT_FALSE(dialog.Changed());
}

// A double click on a list row edits the row's first used cell, not the
// first column of the view.
TEST_F(InhaltDlgTest, ListRowEditsItsFirstUsedCell)
{
    m_model.KSTParams().AddColumn(QStringLiteral("Plan"));
    AddParam(m_model.KSTParams(), QStringLiteral("Mitarbeiter"));
    {
        TKSTInhalt contents(m_model, m_dreherei);
        contents.SetCellUsed(0, 0, true);
        // "Mitarbeiter" is used in column 1 only, while row 0 uses column 0. Both columns
        // therefore appear in the list, and row 1 starts with an empty one.
        contents.SetCellUsed(1, 1, true);
        contents.Commit();
    }
    TfrmKSTInhalt& dialog = OpenKST(m_dreherei);
    QTreeWidget* list = dialog.CellList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("leer"));
    EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("global"));

    QString caption;
    uitest::WhenModal([&caption](QWidget& form) {
        caption = form.windowTitle();
        QTest::mouseClick(Child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    });
    const QPoint row = list->visualItemRect(list->topLevelItem(1)).center();
    // The single click selects the row before the double click opens its cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(caption, QStringLiteral("Mitarbeiter [ - ]"));
    EXPECT_FALSE(dialog.Changed());
    // The empty cell in front must not come into being through the double click.
    EXPECT_FALSE(dialog.CellValues()[1][0].exists);
}

// A cell's time dynamics edited in the dialog: cancelled, the node, the
// table and the project stay untouched; confirmed, the node's own curve is
// stored as one change, marked once.
TEST_F(InhaltDlgTest, CellEditIsStoredOnlyByOk)
{
    {
        TKSTInhalt contents(m_model, m_dreherei);
        contents.SetCellUsed(0, 0, true);
        contents.Commit();
    }
    // The commit above marks the project as changed; without this the check for zero flags after
    // Cancel would fail.
    testsupport::ClearWatchFlags(Watcher());
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    // Opens the first row's cell, enters 5 for the first year and confirms the cell's form. The
    // dialog itself stays open, so the caller decides between Cancel and OK.
    const auto editFirstCell = [this](TfrmTabInhalt& dialog) {
        uitest::WhenModal([](QWidget& form) {
            uitest::ShowActive(form);
            auto* year = Child<model::TRealEdit>(form, "Year1Edit");
            // The field takes its value when it loses the focus it had.
            year->setFocus();
            year->selectAll();
            QTest::keyClicks(year, QStringLiteral("5"));
            // Tab takes the focus away, so the field takes over the 5 before the form is
            // confirmed.
            QTest::keyClick(year, Qt::Key_Tab);
            QTest::mouseClick(Child<QPushButton>(form, "btnOK"), Qt::LeftButton);
        });
        QTreeWidget* list = dialog.CellList();
        ASSERT_NE(list, nullptr);
        const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        uitest::ShowActive(dialog);
        EXPECT_TRUE(dialog.Changed());
        // The row no longer reads "global" once the form is closed, although nothing has been
        // stored yet.
        EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("firnu"));
    };

    editFirstCell(OpenKST(m_dreherei));
    Press("btnCancel");
    TKSTInhalt cancelled = Stored(m_dreherei);
    EXPECT_TRUE(cancelled.GetItem(0, 0)->IsGlobal());
    EXPECT_FALSE(cancelled.GetItem(0, 0)->IsModeLocal());
    EXPECT_FALSE(cancelled.CellValues()[0][0].zd.has_value());
    // The cell was in use before, so a curve of its own must not count as a second use.
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
    EXPECT_EQ(Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);

    // The second pass starts again from the stored node; the first dialog and its edit are gone.
    editFirstCell(OpenKST(m_dreherei));
    Press("btnOK");
    TKSTInhalt confirmed = Stored(m_dreherei);
    EXPECT_FALSE(confirmed.GetItem(0, 0)->IsGlobal());
    EXPECT_TRUE(confirmed.GetItem(0, 0)->IsModeLocal());
    const auto own = confirmed.CellValues()[0][0].zd;
    ASSERT_TRUE(own.has_value());
    // The first year is index 0 of the curve.
    EXPECT_EQ(own->GetItem(0), 5);
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    // The spy has run through both passes: none from Cancel and one from OK.
    EXPECT_EQ(status.count(), 1);
}

} // namespace
