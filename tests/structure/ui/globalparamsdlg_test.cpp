/*
 * Drives the list dialog of the global parameters, together with the define dialog and the
 * time-dynamics dialog that open from it, by simulated mouse and keys. Tests show the list either
 * with Open() or through the model's own EditParams(), which runs it modally. A modal dialog
 * blocks the click that opens it, so its answer is handed to uitest::WhenModal beforehand;
 * Reactivate() then brings the list back to the front. Results are compared in the lines on
 * screen, in the model's parameter list and in the watch flags, which the fixture clears after
 * building its data.
 */
#include "structure/ui/globalparamsdlg.h"

#include "calc/kumufeld.h"
#include "model/horizon.h"
#include "model/ui/formulapanel.h"
#include "model/ui/zdform.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/roles.h"
#include "structure/structuretest.h"
#include "structure/units.h"
#include "support/testsupport.h"

#include "model/ui/uitest.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>

using namespace structure;
using structuretest::Formula;
using structuretest::Ref;
using uitest::Child;

namespace {

// Table windows that show nothing but keep what they were given.
class TFakeWindows : public ITableWindows {
public:
    // Tests turn this off to see the table button go off with it.
    bool canShow = true;
    int shown = 0;
    QString title;
    int rows = 0;

    bool CanShowTables() const override { return canShow; }
    // Takes ownership of the table and drops it on return, keeping just the row count; without a
    // table the count is 0.
    void ShowTable(int, const QString& text, std::unique_ptr<calc::TKumuFeld> table) override
    {
        ++shown;
        title = text;
        rows = table ? table->GetRowCount() : 0;
    }
};

// The global parameters "Basis" (used by "Umsatz"'s formula), "Zins" and
// "Umsatz"; one cost-unit and one cost-centre parameter; five periods; table
// windows that can show.
class GlobalParamsDlgTest : public structuretest::ModelFixture {
protected:
    GlobalParamsDlgTest() : m_list(m_model.GlobalParams())
    {
        uitest::UseTestFolders();
        m_model.Time().SetPeriodCount(5);
        // The model gets a bare pointer to a member of this fixture, which the destructor has to
        // take back.
        m_model.SetTableWindows(&m_windows);
        AddParam(m_model.KTParams(), QStringLiteral("Menge"));
        AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
        m_basis = Add(QStringLiteral("Basis"));
        Add(QStringLiteral("Zins"))->SetUnitName(QStringLiteral("%"));
        // This reference gives "Basis" a use count of 1, which is what later keeps it from being
        // deleted.
        Add(QStringLiteral("Umsatz"))->SetFormula(Formula(Ref(m_basis) + QStringLiteral("(T)*2")));
        // Lets EditParams() of the parameter list find a dialog to run.
        RegisterGlobalParamsDlg(m_ui.ui());
        // Adding the parameters counted as changes; from here on, flags of 0 mean that the dialog
        // changed nothing.
        testsupport::ClearWatchFlags(Watcher());
    }
    ~GlobalParamsDlgTest() override
    {
        // The fixture's own members, m_windows among them, die before the base class with the
        // model does, so the model must not keep the pointer.
        m_model.SetTableWindows(nullptr);
    }

    // The list owns the parameter afterwards; the returned pointer is valid as long as the
    // parameter stays in the list.
    TGlobalParam* Add(const QString& name)
    {
        auto param = std::make_unique<TGlobalParam>(m_list);
        param->SetName(name);
        return m_list.AddParam(std::move(param));
    }

    TfrmGlobalParams& Open()
    {
        // The assignment builds the new dialog before it drops an old one, so tests that open
        // several times reset m_dialog in between.
        m_dialog = std::make_unique<TfrmGlobalParams>(m_request);
        uitest::ShowActive(*m_dialog);
        return *m_dialog;
    }
    template <class T>
    T* Get(const char* name) { return Child<T>(*m_dialog, name); }
    bool Enabled(const char* name) { return Get<QPushButton>(name)->isEnabled(); }

    // Takes the window as an argument, unlike Get(), because the nested dialogs need it as well as
    // the list.
    static void Press(QWidget& window, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton);
    }
    static void SelectLine(QWidget& window, int row)
    {
        auto* list = Child<QTreeView>(window, "lvwParams");
        // Item views receive the mouse on their viewport, and visualRect() is in its coordinates.
        // The click goes to the middle of the first column's cell.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }
    static void Type(QWidget& window, const char* field, const QString& text)
    {
        auto* edit = Child<QLineEdit>(window, field);
        edit->selectAll();
        // Typing an empty string sends no key and would leave the old text standing, so the
        // selected text is deleted instead.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // The lines of the list, "name|short name|unit".
    static QStringList Lines(QWidget& window)
    {
        // Reads what the view's model displays and not the parameter list, so a line that was not
        // refreshed after a change is noticed. "Zins" with the unit "%" and no short name reads
        // "Zins||%".
        const QAbstractItemModel* model = Child<QTreeView>(window, "lvwParams")->model();
        QStringList lines;
        for (int row = 0; row < model->rowCount(); ++row)
            lines << QStringList{model->index(row, 0).data().toString(), model->index(row, 1).data().toString(),
                                 model->index(row, 2).data().toString()}
                         .join(QLatin1Char('|'));
        return lines;
    }
    // The define dialog of the next modal window: fields typed, then button.
    static void AnswerDefine(const QString& name, const QString& unit, const char* button)
    {
        // Captures by value, because the handler runs after this function has returned. The short
        // name is the first two letters of the name, "Pr" for "Preise".
        uitest::WhenModal([=](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            Type(window, "edtName", name);
            Type(window, "edtShortName", name.left(2));
            Child<QComboBox>(window, "cboUnitName")->setCurrentText(unit);
            Press(window, button);
        });
    }
    // After a nested dialog the list dialog is active again.
    void Reactivate()
    {
        uitest::ShowActive(*m_dialog);
        QTRY_VERIFY(Enabled("btnClose"));
    }

    // The order of these members matters: m_request takes the address behind m_list and so follows
    // it, and m_dialog comes last so that it is destroyed before everything it was built on.
    platform::ScriptedUiGuard m_ui;
    TFakeWindows m_windows;
    TGlobalParamList& m_list;
    TGlobalParam* m_basis = nullptr;
    TGlobalParamsEditRequest m_request{&m_list, false};
    std::unique_ptr<TfrmGlobalParams> m_dialog;
};

TEST_F(GlobalParamsDlgTest, ListShowsParametersAndEnablesByUseAndPlace)
{
    TfrmGlobalParams& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Globale Parameter"));
    EXPECT_EQ(dialog.property("helpContext").toInt(), 990);
    auto* list = Get<QTreeView>("lvwParams");
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Abkürzung"));
    EXPECT_EQ(list->header()->sectionSize(0), 178);
    EXPECT_EQ(Lines(dialog), (QStringList{"Basis||", "Zins||%", "Umsatz||"}));
    EXPECT_EQ(dialog.Selected(), 0);
    EXPECT_EQ(Get<QPushButton>("bbnParamTab")->toolTip(), QStringLiteral("Tabelle für Parameter erzeugen"));

    struct Case {
        int row;
        bool del, up, down;
    };
    // "Basis" is named by "Umsatz"'s formula and cannot go.
    for (const Case& c : {Case{0, false, false, true}, Case{1, true, true, true}, Case{2, true, true, false}}) {
        SelectLine(dialog, c.row);
        EXPECT_EQ(dialog.Selected(), c.row);
        EXPECT_EQ(Enabled("btnDelete"), c.del) << c.row;
        EXPECT_EQ(Enabled("bbnUp"), c.up) << c.row;
        EXPECT_EQ(Enabled("bbnDown"), c.down) << c.row;
        EXPECT_TRUE(Enabled("btnDefine")) << c.row;
        EXPECT_TRUE(Enabled("btnNew")) << c.row;
    }

    // Deleting takes the line; the selection stays at its place.
    SelectLine(dialog, 1);
    Press(dialog, "btnDelete");
    EXPECT_EQ(Lines(dialog), (QStringList{"Basis||", "Umsatz||"}));
    EXPECT_EQ(m_list.Count(), 2);
    // "Umsatz" has moved up into row 1 and is now selected, so the next press deletes it without
    // another click.
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_TRUE(Watcher().Flags() & shell::TWatchIt::kDataChanged);
    Press(dialog, "btnDelete");
    // With "Umsatz" gone the count falls from 1 to 0, and "Basis" can now be deleted too.
    EXPECT_EQ(m_basis->GetUseCount(), 0) << "the deleted formula gave up its reference";
    SelectLine(dialog, 0);
    ASSERT_TRUE(Enabled("btnDelete"));
    Press(dialog, "btnDelete");
    EXPECT_EQ(m_list.Count(), 0);
    // An empty list has no selection, reported as -1, and the buttons that work on a parameter go
    // off.
    EXPECT_EQ(dialog.Selected(), -1);
    for (const char* name : {"btnDelete", "btnDefine", "bbnUp", "bbnDown", "bbnParamTab"})
        EXPECT_FALSE(Enabled(name)) << name;
}

// "Parameter" needs a parameter and table windows that can show.
TEST_F(GlobalParamsDlgTest, ParamTableButtonNeedsParametersAndWindows)
{
    Open();
    EXPECT_TRUE(Enabled("bbnParamTab"));
    m_dialog.reset();

    // Each change to the table windows is followed by a fresh Open(), so what is checked here is
    // the state of the button on opening.
    m_windows.canShow = false;
    Open();
    EXPECT_FALSE(Enabled("bbnParamTab"));
    m_dialog.reset();

    // No table windows at all must be handled like windows that cannot show.
    m_model.SetTableWindows(nullptr);
    Open();
    EXPECT_FALSE(Enabled("bbnParamTab"));
}

TEST_F(GlobalParamsDlgTest, NewParameterIsAddedOnlyOnOk)
{
    TfrmGlobalParams& dialog = Open();
    // Counts from after the opening, so the one expected signal belongs to the new parameter
    // alone.
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    AnswerDefine(QStringLiteral("Preise"), QStringLiteral("EUR"), "btnOK");
    Press(dialog, "btnNew");
    Reactivate();
    EXPECT_EQ(status.count(), 1) << "the new parameter with its value is one change";
    EXPECT_EQ(Lines(dialog).last(), QStringLiteral("Preise|Pr|EUR"));
    // The fixture's three parameters hold 0 to 2, so the new one gets 3 as its line, its id and
    // its position.
    EXPECT_EQ(dialog.Selected(), 3);
    EXPECT_EQ(m_list.GetParam(3)->GetId(), 3);
    EXPECT_EQ(m_list.GetParam(3)->GetPosition(), 3);
    // The "%" of "Zins" was set directly on the parameter and is not in the project's units; "EUR"
    // got there through the OK of the dialog.
    EXPECT_EQ(m_model.Units().Units(), QStringList{QStringLiteral("EUR")});
    EXPECT_TRUE(Enabled("btnDelete")) << "the buttons follow the new selection";

    // Clears the change just made, so that the check for 0 at the end speaks for the two abandoned
    // dialogs.
    testsupport::ClearWatchFlags(Watcher());
    // Cancel and Escape add nothing.
    AnswerDefine(QStringLiteral("Kosten"), QStringLiteral("Stk"), "btnCancel");
    Press(dialog, "btnNew");
    Reactivate();
    uitest::WhenModal([](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Type(window, "edtName", QStringLiteral("Kosten"));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    Press(dialog, "btnNew");
    Reactivate();
    EXPECT_EQ(m_list.Count(), 4);
    EXPECT_EQ(Lines(dialog).size(), 4);
    EXPECT_EQ(dialog.Selected(), 3);
    // The unit "Stk" typed before Cancel must not have reached the project's units either.
    EXPECT_EQ(m_model.Units().Count(), 1);
    EXPECT_EQ(Watcher().Flags(), 0);
}

// Define and a double click open the selected parameter; OK updates its line.
TEST_F(GlobalParamsDlgTest, DefineUpdatesTheLine)
{
    // Puts one unit into the project that no parameter uses, to tell it apart from the "%" that
    // only "Zins" has.
    m_model.Units().AddUnit(QStringLiteral("Stk"));
    TfrmGlobalParams& dialog = Open();
    QStringList offered;
    uitest::WhenModal([&](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Globalen Parameter definieren"));
        EXPECT_EQ(Child<QLineEdit>(window, "edtName")->text(), QStringLiteral("Zins"));
        auto* units = Child<QComboBox>(window, "cboUnitName");
        for (int i = 0; i < units->count(); ++i)
            offered << units->itemText(i);
        EXPECT_EQ(units->currentText(), QStringLiteral("%"));
        Type(window, "edtName", QStringLiteral("Zinssatz"));
        // Return has to act as OK here, since no button is pressed.
        QTest::keyClick(&window, Qt::Key_Return);
    });
    SelectLine(dialog, 1);
    auto* list = Get<QTreeView>("lvwParams");
    // The double click opens the dialog by itself, so the handler was set up above, before the
    // line was even selected.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    Reactivate();
    EXPECT_EQ(offered, (QStringList{"Stk", "%"})) << "the parameter's own unit is offered too";
    EXPECT_EQ(Lines(dialog)[1], QStringLiteral("Zinssatz||%"));
    EXPECT_EQ(m_list.GetParam(1)->GetName(), QStringLiteral("Zinssatz"));
    EXPECT_EQ(dialog.Selected(), 1);
    // Confirming the dialog has added the parameter's own "%" to the project's units, behind
    // "Stk".
    EXPECT_EQ(m_model.Units().Units(), (QStringList{"Stk", "%"}));

    // Cancel changes nothing.
    AnswerDefine(QStringLiteral("anders"), QStringLiteral("kg"), "btnCancel");
    Press(dialog, "btnDefine");
    Reactivate();
    EXPECT_EQ(Lines(dialog)[1], QStringLiteral("Zinssatz||%"));
}

// Formulas name a global parameter by its name: "Neuer Parameter" and
// "definieren" refuse an empty name and one or an abbreviation another
// parameter has, with the rule's message; the dialog stays open at the field
// and nothing is added or changed. Twice in a row, too.
TEST_F(GlobalParamsDlgTest, EmptyOrTakenNamesAreRefused)
{
    // Gives the cases below an abbreviation to collide with. Setting it is a change of its own, so
    // the flags are cleared once more.
    m_basis->SetShortName(QStringLiteral("ZS"));
    testsupport::ClearWatchFlags(Watcher());
    TfrmGlobalParams& dialog = Open();
    struct Case {
        const char* button;
        QString name;
        QString shortName;
        QString message;
        const char* field;
    };
    // Blanks alone count as an empty name, and case makes no difference: "umsatz" collides with
    // "Umsatz" and "zs" with "ZS", while the message quotes the text as typed. Where name and
    // abbreviation are both taken, as in the first btnDefine case, the abbreviation is the one
    // reported.
    const Case cases[] = {
        {"btnNew", QString(), QString(), QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."),
         "edtName"},
        {"btnNew", QString(), QString(), QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."),
         "edtName"},
        {"btnNew", QStringLiteral("   "), QStringLiteral("X"),
         QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."), "edtName"},
        {"btnNew", QStringLiteral("Zinsen"), QStringLiteral("ZS"),
         QStringLiteral("Die Abkürzung \"ZS\" hat schon der globale Parameter \"Basis\"."), "edtShortName"},
        {"btnNew", QStringLiteral("umsatz"), QString(),
         QStringLiteral("Es gibt schon einen globalen Parameter mit der Bezeichnung \"umsatz\"."), "edtName"},
        {"btnDefine", QStringLiteral("Umsatz"), QStringLiteral("zs"),
         QStringLiteral("Die Abkürzung \"zs\" hat schon der globale Parameter \"Basis\"."), "edtShortName"},
        {"btnDefine", QString(), QString(), QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."),
         "edtName"},
    };
    // This selection has to last through all cases, because the btnDefine ones edit "Zins"; a
    // refused entry must therefore not move it.
    SelectLine(dialog, 1); // "Zins"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.button);
        // Drops the messages of the case before, so that exactly one is expected each time.
        m_ui->messages.clear();
        bool open = false;
        QString focused;
        uitest::WhenModal([&](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            Type(window, "edtName", c.name);
            Type(window, "edtShortName", c.shortName);
            Press(window, "btnOK");
            // Read inside the handler: after the Escape below, the dialog is closed in any case
            // and would tell nothing about the refusal.
            open = window.isVisible();
            // The dialog's own focus: which window the platform has active
            // just then is its own affair.
            focused = window.focusWidget() ? window.focusWidget()->objectName() : QString();
            // A refused OK leaves the dialog open, so it needs another way out before the press
            // that opened it can return.
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        Press(dialog, c.button);
        Reactivate();
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{c.message});
        EXPECT_TRUE(open);
        EXPECT_EQ(focused, QLatin1String(c.field));
        EXPECT_EQ(m_list.Count(), 3);
        EXPECT_EQ(Lines(dialog), (QStringList{"Basis|ZS|", "Zins||%", "Umsatz||"}));
        EXPECT_EQ(Watcher().Flags(), 0);
    }

    // A parameter keeps its own name and abbreviation.
    m_ui->messages.clear();
    // The check for taken names has to leave out the parameter being edited, otherwise changing
    // just its unit would be refused.
    uitest::WhenModal([](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Type(window, "edtName", QStringLiteral("Basis"));
        Type(window, "edtShortName", QStringLiteral("ZS"));
        Child<QComboBox>(window, "cboUnitName")->setCurrentText(QStringLiteral("EUR"));
        Press(window, "btnOK");
    });
    SelectLine(dialog, 0);
    Press(dialog, "btnDefine");
    Reactivate();
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(Lines(dialog)[0], QStringLiteral("Basis|ZS|EUR"));
}

// Moving keeps the selection on the moved parameter; on closing every
// position is the parameter's index, and "Parameter" asks for the table.
TEST_F(GlobalParamsDlgTest, UpDownReorderAndCloseWritesPositions)
{
    // Runs the list through EditParams() and returns its result. The handler does the same moves
    // each time and differs only in the button that closes the dialog.
    auto drive = [this](const char* closeButton) {
        uitest::WhenModal([=](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            auto& dialog = static_cast<TfrmGlobalParams&>(window);
            // From Basis, Zins, Umsatz, two steps down give Zins, Umsatz, Basis; then "Umsatz" in
            // row 1 goes up, which leaves Umsatz, Zins, Basis.
            SelectLine(window, 0);
            Press(window, "bbnDown");
            EXPECT_EQ(dialog.Selected(), 1);
            Press(window, "bbnDown");
            EXPECT_EQ(dialog.Selected(), 2);
            EXPECT_FALSE(Child<QPushButton>(window, "bbnDown")->isEnabled());
            SelectLine(window, 1);
            Press(window, "bbnUp");
            EXPECT_EQ(dialog.Selected(), 0);
            Press(window, closeButton);
        });
        return m_list.EditParams();
    };
    EXPECT_TRUE(drive("btnClose"));
    QStringList names;
    for (int i = 0; i < m_list.Count(); ++i) {
        names << m_list.GetParam(i)->GetName();
        EXPECT_EQ(m_list.GetParam(i)->GetPosition(), i);
    }
    EXPECT_EQ(names, (QStringList{"Umsatz", "Zins", "Basis"}));
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kDataChanged);
    // btnClose ends the dialog without asking for a table; only the second run does that.
    EXPECT_EQ(m_windows.shown, 0);

    EXPECT_TRUE(drive("bbnParamTab"));
    EXPECT_EQ(m_windows.shown, 1);
    EXPECT_EQ(m_windows.title, QStringLiteral("Globale Parameter"));
    // The same moves applied to Umsatz, Zins, Basis give Basis, Zins, Umsatz, so "Basis" is in
    // front again.
    EXPECT_EQ(m_list.GetParam(0)->GetName(), QStringLiteral("Basis"));

    // Closing the window otherwise is no "Schließen".
    uitest::WhenModal([](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_FALSE(m_list.EditParams());
}

TEST_F(GlobalParamsDlgTest, ProtectedProjectEditsNothing)
{
    Watcher().SetWriteAllowed(false);
    TfrmGlobalParams& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("!  -  Globale Parameter  -  !"));
    // The middle line would otherwise allow deleting and both moves, so the buttons are off
    // because of the protection and not because of the place in the list.
    SelectLine(dialog, 1);
    for (const char* name : {"btnNew", "btnDelete", "bbnUp", "bbnDown"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("btnDefine")) << "the parameter can still be looked at";

    QStringList disabled;
    uitest::WhenModal([&](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const char* name : {"btnOK", "edtName", "edtShortName", "cboUnitName", "lblName", "lblShortName",
                                 "lblUnitName"})
            if (!Child<QWidget>(window, name)->isEnabled())
                disabled << QLatin1String(name);
        EXPECT_TRUE(Child<QPushButton>(window, "btnFT")->isEnabled());
        QTest::keyClick(&window, Qt::Key_Return);
        // With OK disabled, Return is not expected to close the dialog; Cancel then ends it so
        // that the press on btnDefine can return. If Return did close it, there is nothing left to
        // press.
        if (window.isVisible())
            Press(window, "btnCancel");
    });
    Press(dialog, "btnDefine");
    Reactivate();
    // Seven names are tested above, so all of them have to be disabled; the message lists those
    // that were.
    EXPECT_EQ(disabled.size(), 7) << disabled.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_list.GetParam(1)->GetName(), QStringLiteral("Zins"));
    EXPECT_EQ(m_list.Count(), 3);
    EXPECT_EQ(Watcher().Flags(), 0);
}

// btnFT edits copies: the calculation rule and the mode reach the parameter
// only when both the time-dynamics dialog and the define dialog say OK.
TEST_F(GlobalParamsDlgTest, TimeDynamicsDialogChangesRuleOnlyOnOk)
{
    struct Case {
        bool ftOk, defineOk;
    };
    TGlobalParam* zins = m_list.GetParam(1);
    // The case that stores the formula comes last, because the two before it expect the parameter
    // still to be in time-dynamics mode with an empty formula.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        QString caption;
        QStringList operands;
        uitest::WhenModal([&, c](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            Type(window, "edtName", QStringLiteral("Zinsen neu"));
            // The inner handler is set up while the outer dialog is already open and before btnFT
            // is pressed; the two dialogs are nested, each blocking the press that opened it.
            uitest::WhenModal([&, c](QWidget& zdWindow) {
                auto* form = qobject_cast<model::TZDForm*>(&zdWindow);
                ASSERT_NE(form, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowActive(form));
                caption = form->windowTitle();
                auto* box = Child<QComboBox>(*form, "ParamBox");
                for (int i = 0; i < box->count(); ++i)
                    operands << box->itemText(i);
                // Switches to the calculation rule; ParamButton then inserts the operand chosen in
                // the box, here the first one, "Basis".
                Child<QRadioButton>(*form, "RVRadio")->click();
                box->setCurrentIndex(0);
                Press(*form, "ParamButton");
                Press(*form, c.ftOk ? "btnOK" : "btnCancel");
            });
            Press(window, "btnFT");
            // The closed inner dialog may have left another window active, so the define dialog is
            // brought back before its buttons are pressed.
            uitest::ShowActive(window);
            QTRY_VERIFY(Child<QPushButton>(window, "btnOK")->isEnabled());
            Press(window, c.defineOk ? "btnOK" : "btnCancel");
        });
        EXPECT_EQ(zins->Edit(), c.defineOk);
        EXPECT_EQ(caption, QStringLiteral("Zinsen neu")) << "titled with the name as typed";
        // "Zins" itself is not among the operands of its own rule; the cost-unit and cost-centre
        // parameters follow the global ones.
        EXPECT_EQ(operands, (QStringList{"GP : Basis", "GP : Umsatz", "KT : Menge", "KST : Fläche"}));
        // With OK in only one of the two dialogs the rule is lost, although an OK in the define
        // dialog alone still makes Edit() return true.
        const bool stored = c.ftOk && c.defineOk;
        EXPECT_EQ(zins->GetMode(), stored ? TGlobalParam::kModeFormula : TGlobalParam::kModeZD) << c.ftOk;
        EXPECT_EQ(zins->GetFormula().formula, stored ? Ref(m_basis) + QStringLiteral("(T)") : QString()) << c.ftOk;
        // The formula of "Umsatz" always counts as one use of "Basis"; a stored rule in "Zins"
        // adds the second. An abandoned copy must not leave its reference behind.
        EXPECT_EQ(m_basis->GetUseCount(), stored ? 2 : 1) << c.ftOk;
    }
}

} // namespace
