// The parameter table dialog, the parameter dialog and the cell editor,
// driven through their named controls on a whole model.

#include "structure/ui/paramdlg.h"
#include "structure/ui/paramtabdlg.h"

#include "../structuretest.h"

#include "model/ui/realedit.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/grids.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/paramaccess.h"
#include "structure/paramlist.h"
#include "structure/units.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace structure;
using uitest::Child;

namespace {

// Runs act on the next modal window once it is up and active, so that typing
// reaches its fields and leaving a field commits it.
void WhenActive(std::function<void(QWidget&)> act)
{
    // act is captured by copy because the window comes up after WhenActive has returned, when its
    // parameter no longer exists.
    uitest::WhenModal([act](QWidget& window) {
        uitest::ShowActive(window);
        act(window);
    });
}

// Tests drive the dialogs in two ways. Open() builds the table dialog directly, without a modal
// loop, and the member forms of Get, Press, Enabled and Shown work on it, so they need Open()
// first. EditTable() takes the program's own route through the registered dialogs and hands the
// modal window to the test's actions.
class ParamTabDlgTest : public structuretest::ModelFixture {
protected:
    ParamTabDlgTest()
    {
        uitest::UseTestFolders();
        // The access code is read from a settings store of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // QSettings keeps a separate path per format, so both formats are redirected to the
        // temporary folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        RegisterParamDialogs(m_ui.ui(), m_access);
        RegisterParamTableDialogs(m_ui.ui(), m_access);
    }
    // The dialog goes first, while the access object, the scripted UI and the base fixture's model
    // still exist.
    ~ParamTabDlgTest() override
    {
        m_dialog.reset();
    }

    TKTParamList& Table() { return m_model.KTParams(); }

    // The types mode is passed as a plain bool when the dialog is built, so a test must call
    // m_access.SetTypesMode() before Open(). A second call replaces the earlier dialog.
    TfrmVorgTab& Open()
    {
        m_dialog = std::make_unique<TfrmVorgTab>(false, m_access.TypesMode());
        m_dialog->SetList(Table());
        uitest::ShowActive(*m_dialog);
        // Cleared last, so that flags raised by preparing the table or by filling the dialog do
        // not count. Tests that compare Flags() with an exact value after Open() rely on this.
        testsupport::ClearWatchFlags(Watcher());
        return *m_dialog;
    }
    // EditTable with each round's dialog driven by the next action.
    bool EditTable(std::vector<std::function<void(QWidget&)>> rounds)
    {
        // The remaining rounds and the scheduling function are shared, because the lambdas that
        // use them run later, inside the modal loops of Table().EditTable(). With two rounds, the
        // first is taken before the call and the second when the first window is up; the second
        // window then finds the list empty and arms nothing.
        auto next = std::make_shared<std::vector<std::function<void(QWidget&)>>>(std::move(rounds));
        auto schedule = std::make_shared<std::function<void()>>();
        *schedule = [next, schedule] {
            if (next->empty())
                return;
            auto act = next->front();
            next->erase(next->begin());
            // The next round is armed before act runs, because act closes the dialog and EditTable
            // may show the following one at once. In the last round nothing is armed here, so act
            // can arm a driver for a dialog it opens itself.
            WhenActive([act, schedule](QWidget& window) {
                (*schedule)();
                act(window);
            });
        };
        (*schedule)();
        // Blocks until the last round has closed its dialog, so the first driver has to be armed
        // before this call.
        const bool result = Table().EditTable();
        *schedule = nullptr;
        return result;
    }

    template <class T>
    static T* Get(QWidget& window, const char* name) { return Child<T>(window, name); }
    template <class T>
    T* Get(const char* name) { return Child<T>(*m_dialog, name); }

    static void Press(QWidget& window, const char* button, Qt::KeyboardModifiers keys = {})
    {
        // keys are the modifiers held during the click; the test of the mode switch closes the
        // dialog with Shift and Ctrl this way.
        QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton, keys);
    }
    void Press(const char* button) { Press(*m_dialog, button); }
    // After a dialog of its own the table dialog is active again (the
    // offscreen platform does not hand the activation back by itself), and
    // its buttons with it.
    void BackFromDialog() { uitest::ShowActive(*m_dialog); }
    bool Enabled(const char* button) { return Get<QPushButton>(button)->isEnabled(); }
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false for a
    // button whose window is not on screen.
    bool Shown(const char* button) { return !Get<QPushButton>(button)->isHidden(); }

    // The list's lines, "name|short name|unit|status".
    QStringList Lines()
    {
        QStringList lines;
        // An empty table has no list widget at all, so a null result is legitimate here and gives
        // an empty list of lines.
        auto* list = m_dialog->findChild<QTreeWidget*>(QStringLiteral("lvParams"));
        for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
            QStringList texts;
            for (int c = 0; c < 4; ++c)
                texts << list->topLevelItem(i)->text(c);
            lines << texts.join(QLatin1Char('|'));
        }
        return lines;
    }
    void SelectLine(int row)
    {
        auto* list = Get<QTreeWidget>("lvParams");
        list->setCurrentItem(list->topLevelItem(row));
    }
    // The counterpart of Lines(): the order and names as the table itself holds them, whatever the
    // dialog displays.
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Table().Count(); ++i)
            names << Table().GetParam(i)->GetName();
        return names;
    }

    // Clicks a grid cell (titles in row and column 0).
    static void ClickGrid(platform::ui::TClickGrid& grid, int col, int row)
    {
        // The cell rectangle is in viewport coordinates, so the events go to the viewport and not
        // to the grid widget.
        const QPoint at = grid.CellRect(col, row).center();
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
    }

    // Types into a field and leaves it with Tab. Key clicks know no
    // umlauts: such a text is inserted as a whole.
    static void Type(QLineEdit* edit, const QString& text)
    {
        // Without the focus the Tab at the end would not be a leaving of this field, and an editor
        // that commits on leaving would keep its old value.
        edit->setFocus();
        edit->selectAll();
        // "Menge" is typed key by key, while "Fläche" is inserted because ä is 0xE4, above the
        // limit of 0x80. An empty text counts as ASCII and merely clears the field.
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        } else {
            // insert() replaces the selected text, so this branch needs no Delete key first.
            edit->insert(text);
        }
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    int Flags() { return Watcher().Flags(); }

    // Built before the constructor body runs, which needs its path for the settings, and removed
    // with its contents when the fixture goes.
    QTemporaryDir m_settings;
    // Stands in for the user at simple prompts: tests queue answers in inputs and passwords and
    // read back what was asked from prompts and MessageTexts().
    platform::ScriptedUiGuard m_ui;
    // The session's types mode, as the main window keeps it.
    TParamAccess m_access;
    std::unique_ptr<TfrmVorgTab> m_dialog;
};

// ------------------------------------------------------------ the table dialog

TEST_F(ParamTabDlgTest, EmptyTableOffersOnlyANewParameter)
{
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Kostenträgerparameter"));
    EXPECT_TRUE(Get<QLabel>("lblEmpty")->isVisible());
    EXPECT_EQ(Get<QLabel>("lblEmpty")->text(), QStringLiteral("keine Parameter angelegt"));
    // The label takes the place of the list, which is not even created while there are no
    // parameters.
    EXPECT_EQ(m_dialog->findChild<QTreeWidget*>(QStringLiteral("lvParams")), nullptr);
    EXPECT_TRUE(Enabled("btnNewRow"));
    for (const char* name : {"btnChangeRow", "btnDelRow", "btnFT", "bbnUp", "bbnDown"})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {"btnNewCol", "btnChangeCol", "btnDelCol"})
        EXPECT_FALSE(Shown(name)) << name;
    EXPECT_EQ(Get<QPushButton>("btnOK")->text(), QStringLiteral("Schließen"));

    // "Schließen" is the cancel button too.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
}

// The whole way: EditTable, "Neuer Parameter...", the parameter dialog, the
// new line, "Schließen", and the change reported.
TEST_F(ParamTabDlgTest, NewParameterAppearsAndIsReported)
{
    // The spy is connected before EditTable so that it sees each status change of the whole run;
    // the count at the end proves that adding the parameter and its value is announced once.
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    const bool confirmed = EditTable({[this](QWidget& table) {
        // The driver for the parameter dialog is armed before the button is pressed, because that
        // click returns only after the parameter dialog has closed.
        WhenActive([](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kostenträgerparameter definieren"));
            Type(Get<QLineEdit>(dialog, "NameEdit"), QStringLiteral("Menge"));
            Type(Get<QComboBox>(dialog, "UnitNameBox")->lineEdit(), QStringLiteral("Stück/Monat"));
            Press(dialog, "btnOK");
        });
        Press(table, "btnNewRow");
        uitest::ShowActive(table);
        auto* list = Get<QTreeWidget>(table, "lvParams");
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Menge"));
        EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("leer"));
        EXPECT_FALSE(Get<QLabel>(table, "lblEmpty")->isVisible());
        // Back from the parameter dialog the buttons follow the new line,
        // not the state they had when it opened.
        EXPECT_TRUE(Get<QPushButton>(table, "btnChangeRow")->isEnabled());
        // The change is already reported while the table dialog is still open, so it does not
        // depend on how the table is closed.
        EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
        Press(table, "btnOK");
    }});
    EXPECT_TRUE(confirmed);
    ASSERT_EQ(Table().Count(), 1);
    EXPECT_EQ(Table().GetParam(0)->GetUnitName(), QStringLiteral("Stück/Monat"));
    // The slash in "Stück/Monat" makes it a specific quantity, category 1. The test never touches
    // the category box itself.
    EXPECT_EQ(Table().GetParam(0)->GetCategory(), 1);
    EXPECT_GE(UnitList().IndexOf(QStringLiteral("Stück/Monat")), 0);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_EQ(status.count(), 1) << "the new parameter with its value is one change";

    // A cancelled new parameter adds nothing.
    testsupport::ClearWatchFlags(Watcher());
    EditTable({[](QWidget& table) {
        WhenActive([](QWidget& dialog) {
            Type(Get<QLineEdit>(dialog, "NameEdit"), QStringLiteral("Fläche"));
            Press(dialog, "btnCancel");
        });
        Press(table, "btnNewRow");
        uitest::ShowActive(table);
        Press(table, "btnOK");
    }});
    EXPECT_EQ(Table().Count(), 1);
    EXPECT_EQ(Flags(), 0);
}

TEST_F(ParamTabDlgTest, AParameterInUseCannotBeDeleted)
{
    TParam* used = AddParam(Table(), QStringLiteral("Menge"));
    AddParam(Table(), QStringLiteral("Preis"));
    // The price's rule names the quantity.
    SetFormulaCell(Table(), 1, structuretest::RefT(used) + QStringLiteral("*2"));
    ASSERT_EQ(used->GetUseCount(), 1);
    Open();

    SelectLine(0);
    EXPECT_FALSE(Enabled("btnDelRow"));
    EXPECT_TRUE(Enabled("btnChangeRow"));
    SelectLine(1);
    ASSERT_TRUE(Enabled("btnDelRow"));
    // Deleting "Preis" takes its formula along, so the use count of "Menge" falls from 1 to 0.
    // That is what allows the second deletion further down.
    Press("btnDelRow");
    EXPECT_EQ(Names(), QStringList{"Menge"});
    EXPECT_EQ(used->GetUseCount(), 0) << "the deleted row's rule gave up its reference";
    EXPECT_EQ(Lines(), QStringList{"Menge|||leer"});
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    // The last one goes too; the panel says so again.
    SelectLine(0);
    Press("btnDelRow");
    EXPECT_EQ(Table().Count(), 0);
    EXPECT_TRUE(Get<QLabel>("lblEmpty")->isVisible());
    EXPECT_FALSE(Enabled("btnChangeRow"));
}

TEST_F(ParamTabDlgTest, UpAndDownSwapTheSelectedParameter)
{
    for (const char* name : {"A", "B", "C"})
        AddParam(Table(), QString::fromLatin1(name));
    Open();
    SelectLine(0);
    EXPECT_FALSE(Enabled("bbnUp"));
    EXPECT_TRUE(Enabled("bbnDown"));

    SelectLine(1);
    // From A, B, C the selected B moves up to give B, A, C. The two moves down that follow carry
    // the same B through A, B, C to A, C, B, which works only because the selection travels with
    // the parameter.
    Press("bbnUp");
    EXPECT_EQ(Names(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(m_dialog->SelectedParam(), 0) << "the moved line stays selected";
    EXPECT_FALSE(Enabled("bbnUp"));
    Press("bbnDown");
    Press("bbnDown");
    EXPECT_EQ(Names(), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(m_dialog->SelectedParam(), 2);
    EXPECT_FALSE(Enabled("bbnDown"));
    EXPECT_EQ(Lines().first(), QStringLiteral("A|||leer"));
    // The stored position of each parameter has to match its index again after the swaps.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Table().GetParam(i)->GetPosition(), i);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

TEST_F(ParamTabDlgTest, TypesModeAddsRenamesAndDeletesColumns)
{
    AddParam(Table(), QStringLiteral("Menge"));
    Table().GetParam(0)->SetUnitName(QStringLiteral("kg"));
    testsupport::ClearWatchFlags(Watcher());
    // Has to come before Open(), which hands the mode to the dialog's constructor.
    m_access.SetTypesMode(true);
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Kostenträgerparameter und -typen"));
    for (const char* name : {"btnFT", "bbnUp", "bbnDown"})
        EXPECT_FALSE(Shown(name)) << name;
    auto* grid = Get<platform::ui::TClickGrid>("grdParams");
    // Cells are addressed by column, then row, and titles fill column 0 and row 0. Property p of
    // parameter r is therefore at (p + 1, r + 1), so the first value is at (1, 1).
    EXPECT_EQ(grid->GetCellText(1, 0), QStringLiteral("Standard"));
    EXPECT_EQ(grid->GetCellText(0, 1), QStringLiteral("Menge [kg]"));
    EXPECT_EQ(grid->GetCellText(1, 1), QStringLiteral("leer"));
    EXPECT_FALSE(Enabled("btnDelCol")) << "the only column stays";

    // A cell click opens the cell editor, named by column and parameter.
    QString caption;
    // The caption is only stored here and compared after the editor has closed. Cancel keeps the
    // cell as it was, so "leer" still holds for the checks below.
    WhenActive([&caption](QWidget& form) {
        caption = form.windowTitle();
        Press(form, "btnCancel");
    });
    ClickGrid(*grid, 1, 1);
    BackFromDialog();
    EXPECT_EQ(caption, QStringLiteral("Standard -- Menge [kg]"));

    // The queued text answers the input box that the new column button opens, and must be there
    // before the click.
    m_ui->inputs = {QStringLiteral("Winter")};
    Press("btnNewCol");
    ASSERT_EQ(Table().GetPropertyCount(), 2);
    EXPECT_EQ(Table().GetProperty(1)->columnName, QStringLiteral("Winter"));
    EXPECT_EQ(grid->GetCellText(2, 0), QStringLiteral("Winter"));
    EXPECT_EQ(grid->GetCellText(2, 1), QStringLiteral("leer"));
    // PeekCell takes the parameter first and the property second, the reverse of the grid's order:
    // (0, 1) is "Menge" in the new column, shown at grid cell (2, 1).
    EXPECT_NE(Table().PeekCell(0, 1), nullptr) << "a shown status has its cell";
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_TRUE(Enabled("btnDelCol"));

    // Renaming: the input box, the column and its title; the project counts
    // as changed.
    testsupport::ClearWatchFlags(Watcher());
    // The column buttons work on the selected cell's column; grid column 2 is property 1, the one
    // just added.
    grid->SelectCellAt(2, 1);
    m_ui->inputs = {QStringLiteral("Sommer")};
    Press("btnChangeCol");
    EXPECT_EQ(m_ui->prompts.last(), QStringLiteral("Eigenschaft ändern: Neue Bezeichnung der Eigenschaft :"));
    EXPECT_EQ(Table().GetProperty(1)->columnName, QStringLiteral("Sommer"));
    EXPECT_EQ(grid->GetCellText(2, 0), QStringLiteral("Sommer"));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_TRUE(Flags() & shell::TWatchIt::kDataChanged);

    // A click on a column title renames too; a cancelled input keeps the name.
    m_ui->inputs = {std::nullopt};
    ClickGrid(*grid, 1, 0);
    EXPECT_EQ(m_ui->prompts.size(), 3) << "new, rename by button, rename by title";
    EXPECT_EQ(m_ui->prompts.last(), QStringLiteral("Eigenschaft ändern: Neue Bezeichnung der Eigenschaft :"));
    EXPECT_EQ(Table().GetProperty(0)->columnName, QStringLiteral("Standard"));

    // Selects "Standard", property 0. Once it is deleted, "Sommer" moves from index 1 to 0, and
    // the grid keeps two columns: the titles and this one.
    grid->SelectCellAt(1, 1);
    Press("btnDelCol");
    ASSERT_EQ(Table().GetPropertyCount(), 1);
    EXPECT_EQ(Table().GetProperty(0)->columnName, QStringLiteral("Sommer"));
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_FALSE(Enabled("btnDelCol"));
}

TEST_F(ParamTabDlgTest, ShiftCtrlCloseSwitchesTheModeOnlyWithTheAccessCode)
{
    AddParam(Table(), QStringLiteral("Menge"));

    // A plain close asks nothing.
    Open();
    Press("btnOK");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->ModeChanged());
    EXPECT_TRUE(m_ui->prompts.isEmpty());

    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    // A wrong code, then the prompt cancelled: closed normally, mode kept.
    m_ui->passwords = {QStringLiteral("Firnu"), std::nullopt};
    Open();
    Press(*m_dialog, "btnOK", both);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->ModeChanged());
    EXPECT_FALSE(m_access.TypesMode());
    EXPECT_EQ(m_ui->prompts, (QStringList{"Kennwortabfrage: Kennwort :", "Kennwortabfrage: Kennwort :"}));

    // The right code: EditTable shows the table again, in the types mode, and
    // the same way back.
    m_ui->passwords = {QStringLiteral("firnu"), QStringLiteral("firnu")};
    QStringList captions;
    const auto toggle = [&captions, both](QWidget& dialog) {
        captions << dialog.windowTitle();
        Press(dialog, "btnOK", both);
    };
    // Three rounds, because EditTable shows the dialog anew after each change of mode: toggling
    // twice gives the plain, the types and again the plain caption, and the plain close ends the
    // loop.
    const bool confirmed = EditTable({toggle, toggle, [&captions](QWidget& dialog) {
                                          captions << dialog.windowTitle();
                                          Press(dialog, "btnOK");
                                      }});
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(captions, (QStringList{"Kostenträgerparameter", "Kostenträgerparameter und -typen",
                                     "Kostenträgerparameter"}));
    EXPECT_FALSE(m_access.TypesMode());
}

// ------------------------------------------------------------ the parameter dialog

class ParamDlgTest : public ParamTabDlgTest {
protected:
    // Adds a parameter with every visible text set, so that a field lost on the way through the
    // dialog shows up. The money flag is set because the dialog hides it for cost centres and must
    // still hand it back.
    ParamDlgTest()
    {
        m_param = AddParam(Table(), QStringLiteral("Fläche"));
        m_param->SetShortName(QStringLiteral("Fl"));
        m_param->SetUnitName(QStringLiteral("m²"));
        m_param->SetMoneyRelated(true);
        UnitList().AddUnit(QStringLiteral("Stück"));
        // OpenParam(), unlike Open(), does not clear the flags, so the preparation has to do it.
        testsupport::ClearWatchFlags(Watcher());
    }
    // costCentres selects the caption and hides the money and calculation boxes. The dialog works
    // on m_param directly, and calling this again replaces the previous dialog.
    TfrmKTParam& OpenParam(bool costCentres = false)
    {
        m_paramDialog = std::make_unique<TfrmKTParam>(*m_param, UnitList(), costCentres);
        uitest::ShowActive(*m_paramDialog);
        return *m_paramDialog;
    }

    TParam* m_param = nullptr;
    std::unique_ptr<TfrmKTParam> m_paramDialog;
};

TEST_F(ParamDlgTest, ShowsTheParameterAndStoresOnOK)
{
    TfrmKTParam& dialog = OpenParam(true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kostenstellenparameter definieren"));
    EXPECT_EQ(Get<QLineEdit>(dialog, "NameEdit")->text(), QStringLiteral("Fläche"));
    EXPECT_EQ(Get<QLineEdit>(dialog, "ShortNameEdit")->text(), QStringLiteral("Fl"));
    EXPECT_EQ(Get<QComboBox>(dialog, "UnitNameBox")->currentText(), QStringLiteral("m²"));
    EXPECT_GE(UnitList().IndexOf(QStringLiteral("m²")), 0) << "the parameter's unit joins the list";
    EXPECT_EQ(Get<QComboBox>(dialog, "ArtBox")->currentText(), QStringLiteral("allgemeine Menge"));
    EXPECT_TRUE(Get<QCheckBox>(dialog, "ShowCheck")->isChecked());
    EXPECT_TRUE(Get<QCheckBox>(dialog, "MoneyCheck")->isHidden());
    EXPECT_TRUE(Get<QCheckBox>(dialog, "CalcCheck")->isHidden());

    Type(Get<QLineEdit>(dialog, "NameEdit"), QStringLiteral("Nutzfläche"));
    // The index from the unit list is used for the box as well, so both have to keep their units
    // in the same order.
    Get<QComboBox>(dialog, "UnitNameBox")->setCurrentIndex(UnitList().IndexOf(QStringLiteral("Stück")));
    // A click toggles: rounding goes from off to on, and showing in tables, checked a moment ago,
    // goes to off.
    Get<QCheckBox>(dialog, "RoundCheck")->click();
    Get<QCheckBox>(dialog, "ShowCheck")->click();
    Press(dialog, "btnOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_param->GetName(), QStringLiteral("Nutzfläche"));
    EXPECT_EQ(m_param->GetUnitName(), QStringLiteral("Stück"));
    EXPECT_TRUE(m_param->GetRound());
    EXPECT_FALSE(m_param->GetShowInTables());
    EXPECT_TRUE(m_param->GetMoneyRelated()) << "the hidden flag is carried through";
    EXPECT_TRUE(Flags() & shell::TWatchIt::kNeedsRecalc);
}

TEST_F(ParamDlgTest, UnitTextSetsTheCategory)
{
    struct Case {
        const char* unit;
        const char* category;
    };
    TfrmKTParam& dialog = OpenParam();
    auto* unit = Get<QComboBox>(dialog, "UnitNameBox");
    // The slash decides, even when it stands alone. The order alternates between the two
    // categories, so a box that stopped following the text would fail at the next case.
    for (const Case& c : {Case{"Stück/Monat", "spezifische Menge"}, Case{"Stück", "allgemeine Menge"},
                          Case{"/", "spezifische Menge"}, Case{"", "allgemeine Menge"}}) {
        // The field is changed without leaving it, unlike in Type(), so the category has to follow
        // the text itself. For the empty unit the Delete key alone makes the change.
        unit->lineEdit()->selectAll();
        QTest::keyClick(unit->lineEdit(), Qt::Key_Delete);
        unit->lineEdit()->insert(QString::fromUtf8(c.unit));
        EXPECT_EQ(Get<QComboBox>(dialog, "ArtBox")->currentText(), QString::fromUtf8(c.category)) << c.unit;
    }
}

TEST_F(ParamDlgTest, EmptyNameWarnsAndCancelChangesNothing)
{
    TfrmKTParam& dialog = OpenParam();
    // Blanks alone count as no name. The new unit on the next line would also change the category,
    // so the checks after Cancel can show that name, unit, category and unit list are all left
    // alone.
    Type(Get<QLineEdit>(dialog, "NameEdit"), QStringLiteral("  "));
    Type(Get<QComboBox>(dialog, "UnitNameBox")->lineEdit(), QStringLiteral("t/h"));
    Press(dialog, "btnOK");
    EXPECT_EQ(m_ui->MessageTexts(),
              QStringList{QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein.")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_param->GetName(), QStringLiteral("Fläche"));

    Press(dialog, "btnCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(m_param->GetName(), QStringLiteral("Fläche"));
    EXPECT_EQ(m_param->GetUnitName(), QStringLiteral("m²"));
    EXPECT_EQ(m_param->GetCategory(), 0);
    // IndexOf gives a negative value for a unit it does not find.
    EXPECT_LT(UnitList().IndexOf(QStringLiteral("t/h")), 0);
    EXPECT_EQ(Flags(), 0);
}

// ------------------------------------------------------------ the cell editor

TEST_F(ParamTabDlgTest, CellEditorStoresWithPermissionOnly)
{
    // Gives the operand box a global entry, so that the list checked later has both kinds, "GP"
    // and "KT".
    auto global = std::make_unique<TGlobalParam>(GlobalParams());
    global->SetName(QStringLiteral("Inflation"));
    GlobalParams().AddParam(std::move(global));
    AddParam(Table(), QStringLiteral("Menge"));
    AddParam(Table(), QStringLiteral("Preis"));
    Open();
    SelectLine(0);

    // Without edit permission: the editor shows, OK changes nothing.
    Watcher().SetWriteAllowed(false);
    WhenActive([](QWidget& form) {
        Type(Get<model::TRealEdit>(form, "Year1Edit"), QStringLiteral("5"));
        Press(form, "btnOK");
        EXPECT_TRUE(form.isVisible());
        Press(form, "btnCancel");
    });
    Press("btnFT");
    BackFromDialog();
    EXPECT_EQ(Table().GetCell(0, 0)->GetZD().GetItem(0), 0);
    EXPECT_EQ(Flags(), 0);

    Watcher().SetWriteAllowed(true);
    QStringList operands;
    QString caption;
    // Capturing by reference works here because the click on btnFT returns only after the editor
    // has closed, while the locals still exist.
    WhenActive([&](QWidget& form) {
        caption = form.windowTitle();
        auto* box = Get<QComboBox>(form, "ParamBox");
        for (int i = 0; i < box->count(); ++i)
            operands << box->itemText(i);
        Type(Get<model::TRealEdit>(form, "Year1Edit"), QStringLiteral("5"));
        Press(form, "btnOK");
    });
    Press("btnFT");
    BackFromDialog();
    EXPECT_EQ(caption, QStringLiteral("Menge [ - ]"));
    // "KT : Menge" is absent: the parameter being edited is not offered as an operand of its own
    // value.
    EXPECT_EQ(operands, (QStringList{"GP : Inflation", "KT : Preis"}));
    // The pointer is used again after the next edit, so the editor has to change this cell in
    // place instead of replacing it.
    const TTabObject* cell = Table().PeekCell(0, 0);
    EXPECT_EQ(cell->GetZD().GetItem(0), 5);
    EXPECT_EQ(cell->GetCellEmpty(), 0);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_EQ(Lines().first(), QStringLiteral("Menge|||bebucht"));

    // Back to zero: the cell is empty again.
    WhenActive([](QWidget& form) {
        Type(Get<model::TRealEdit>(form, "Year1Edit"), QStringLiteral("0"));
        Press(form, "btnOK");
    });
    Press("btnFT");
    BackFromDialog();
    EXPECT_EQ(cell->GetCellEmpty(), 1);
    EXPECT_EQ(Lines().first(), QStringLiteral("Menge|||leer"));
}

TEST_F(ParamTabDlgTest, ProtectedProjectShowsButChangesNothing)
{
    AddParam(Table(), QStringLiteral("A"));
    AddParam(Table(), QStringLiteral("B"));
    Watcher().SetWriteAllowed(false);
    Open();
    // The second of two unused parameters could be deleted and moved up, so those buttons are off
    // because of the missing permission and not because of the position.
    SelectLine(1);
    for (const char* name : {"btnNewRow", "btnDelRow", "bbnUp", "bbnDown"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("btnChangeRow")) << "the parameter can be looked at";
    EXPECT_TRUE(Enabled("btnFT"));

    WhenActive([](QWidget& dialog) {
        EXPECT_FALSE(Get<QPushButton>(dialog, "btnOK")->isEnabled());
        Type(Get<QLineEdit>(dialog, "NameEdit"), QStringLiteral("X"));
        // Return would normally press the default button. With OK disabled the dialog must stay
        // open, so the typed "X" cannot get into the table this way.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        Press(dialog, "btnCancel");
    });
    Press("btnChangeRow");
    BackFromDialog();
    EXPECT_EQ(Names(), (QStringList{"A", "B"}));

    m_dialog.reset();
    m_access.SetTypesMode(true);
    Open();
    // Here the button for changing the row is off too, although the plain table above still
    // offered it for looking at the parameter.
    for (const char* name : {"btnNewCol", "btnChangeCol", "btnDelCol", "btnChangeRow", "btnDelRow"})
        EXPECT_FALSE(Enabled(name)) << name;
    // With permission a click on this title opens the rename prompt, so an empty prompt list shows
    // that the click was ignored.
    ClickGrid(*Get<platform::ui::TClickGrid>("grdParams"), 1, 0);
    EXPECT_TRUE(m_ui->prompts.isEmpty()) << "titles are not renamed";
}

} // namespace
