/*
 * Drives the key figure list, its editor and its value picker through their widgets, found by
 * object name, and checks the result in the project's model. The fixture builds a project in a
 * temporary folder, and every test changes it by clicks or by direct calls. User prompts and file
 * dialogs are answered from queues in the scripted user interface, so an answer has to be queued
 * before the click that asks for it. Change reports are read from the project's watcher, whose
 * flags are cleared before a step that is to prove its own report.
 */
#include "calc/ui/kzdlg.h"

#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/calcform.h"
#include "model/tree.h"
#include "model/ui/formulapanel.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/strukt.h"
#include "structure/roles.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace calc;

namespace {

// The table windows of the user interface: what they were asked to show.
struct TShownTables : structure::ITableWindows {
    // One entry per ShowTable call, in call order; the calculation test compares the whole vector,
    // so an extra or missing call fails it.
    std::vector<QString> titles;
    bool CanShowTables() const override { return true; }
    // The table comes in by value and is not kept, so it is gone once the call is over; only the
    // title is recorded.
    void ShowTable(int kind, const QString& title, std::unique_ptr<TKumuFeld>) override
    {
        EXPECT_EQ(kind, 18);
        titles.push_back(title);
    }
};

// A project with the cost unit "Produkt A", two key figures ("B" uses "A")
// and "KZ.LST" of one category.
class KZDialogTest : public ::testing::Test {
protected:
    KZDialogTest()
    {
        QStandardPaths::setTestModeEnabled(true);
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = CreateModelObjects(m_folder.Path());
        auto& kt = m_project->Strukt(structure::StructureKind::KT);
        kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
        const QString kzList = m_folder.Path() + QStringLiteral("/KZ.LST");
        testsupport::WriteAll(kzList, testsupport::ShortStringBlock("[Bilanz](BIL)") +
                                          testsupport::ShortStringBlock("Eigenkapital (63)"));
        // The file name is set by a free function, not on the project, so it outlives the fixture
        // unless the destructor sets it again.
        SetKZListFileName(kzList);
        m_a = List().NewKeyFigure();
        m_a->SetName(QStringLiteral("A"));
        m_a->SetFormula(QStringLiteral("1"));
        m_b = List().NewKeyFigure();
        m_b->SetName(QStringLiteral("B"));
        // References are stored by handle, not by name: with handle 7 for "A" the formula reads
        // "2*#7#". This one reference is what makes "A" a used key figure.
        m_b->SetFormula(QStringLiteral("2*#%1#").arg(m_a->Handle()));
        // Building the model counts as changes too; without this the first check of GetDataChanged
        // would pass whatever the dialog did.
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~KZDialogTest() override
    {
        // The dialog works on the project's list and has to go before it. The table windows are a
        // local of the test, already destroyed here, so the project's pointer to them is cleared
        // before the project is torn down.
        m_dialog.reset();
        m_project->SetTableWindows(nullptr);
        m_project.reset();
        SetKZListFileName(QString());
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    TKZList& List() { return m_project->KeyFigures(); }
    TKZGroupeList& Groups() { return m_project->KeyFigureGroups(); }

    // Shows the dialog without a modal loop, so the test goes on at once and can click. The
    // fixture owns the dialog; the returned reference holds until the next call or the teardown.
    TfrmKZList& OpenList()
    {
        m_dialog = std::make_unique<TfrmKZList>(List());
        m_dialog->show();
        return *m_dialog;
    }
    // ASSERT macros need a void function, so a wrong object name is recorded as a failure and null
    // goes back to the caller.
    template <class T>
    T* Get(QWidget* in, const char* name)
    {
        T* child = in->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Looks for QAbstractButton, which covers push buttons and tool buttons alike. A disabled
    // button ignores the click.
    void Click(QWidget* in, const char* name) { QTest::mouseClick(Get<QAbstractButton>(in, name), Qt::LeftButton); }
    void SelectKZ(int row)
    {
        auto* view = Get<QTreeWidget>(m_dialog.get(), "lvwKZ");
        view->setCurrentItem(view->topLevelItem(row));
    }
    // Names as displayed, top to bottom, so the tests compare the view's order apart from the
    // list's own.
    std::vector<QString> Rows()
    {
        std::vector<QString> rows;
        auto* view = Get<QTreeWidget>(m_dialog.get(), "lvwKZ");
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            rows.push_back(view->topLevelItem(i)->text(0));
        return rows;
    }

    // Declared first and so destroyed last: the folder outlives the project and the dialog that
    // use files in it.
    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TProject> m_project;
    std::unique_ptr<TfrmKZList> m_dialog;
    // Plain pointers to figures made by the list. After a load the test asks List() again instead
    // of using them.
    TKZ* m_a = nullptr;
    TKZ* m_b = nullptr;
};

TEST_F(KZDialogTest, DeleteOnlyForUnusedKeyFiguresAndMovesReportAChange)
{
    TfrmKZList& dialog = OpenList();
    EXPECT_EQ(Rows(), (std::vector<QString>{"A", "B"}));
    SelectKZ(0);
    // "A" is current and the formula of "B" refers to it, so it must not be deletable; as first
    // row it cannot move up either.
    EXPECT_FALSE(Get<QPushButton>(&dialog, "btnDeleteKZ")->isEnabled());
    EXPECT_FALSE(Get<QToolButton>(&dialog, "btnKZUp")->isEnabled());

    Click(&dialog, "btnKZDown");
    EXPECT_EQ(Rows(), (std::vector<QString>{"B", "A"}));
    EXPECT_EQ(List().GetItem(1), m_a);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
    testsupport::ClearWatchFlags(m_project->Watcher());
    // Nothing is selected again in between: the selection has to travel with "A" to row 1, or this
    // click would not bring it back to row 0.
    Click(&dialog, "btnKZUp");
    EXPECT_EQ(Rows(), (std::vector<QString>{"A", "B"}));
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());

    SelectKZ(1);
    ASSERT_TRUE(Get<QPushButton>(&dialog, "btnDeleteKZ")->isEnabled());
    Click(&dialog, "btnDeleteKZ");
    EXPECT_EQ(Rows(), (std::vector<QString>{"A"}));
    // Deleting "B" also drops its reference, so "A" becomes unused and its delete button is
    // enabled.
    EXPECT_EQ(m_a->GetUseCount(), 0);
    EXPECT_TRUE(Get<QPushButton>(&dialog, "btnDeleteKZ")->isEnabled());

    testsupport::ClearWatchFlags(m_project->Watcher());
    Click(&dialog, "btnNewKZ");
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());

    // Groups: new, moved with a change, deleted while empty.
    m_ui->inputs.push_back(QStringLiteral("Eins"));
    // Answers are taken in order, one per click on btnNewGroupe: "Eins" becomes group 0, "Zwei"
    // group 1.
    m_ui->inputs.push_back(QStringLiteral("Zwei"));
    Click(&dialog, "btnNewGroupe");
    Click(&dialog, "btnNewGroupe");
    ASSERT_EQ(Groups().Count(), 2);
    testsupport::ClearWatchFlags(m_project->Watcher());
    // The group made last is the current one, so this moves "Zwei" from 1 to 0.
    Click(&dialog, "btnGroupeUp");
    EXPECT_EQ(Groups().GetItem(0)->GetName(), QStringLiteral("Zwei"));
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
    m_a->SetGroup(Groups().GetItem(0)->GetId());
    // SetGroup went past the dialog. Setting the row that is already current signals nothing, so
    // the test leaves it and comes back to have the button state worked out again.
    Get<QListWidget>(&dialog, "lbxGroupes")->setCurrentRow(1);
    Get<QListWidget>(&dialog, "lbxGroupes")->setCurrentRow(0);
    EXPECT_FALSE(Get<QPushButton>(&dialog, "btnDeleteGroupe")->isEnabled());
}

TEST_F(KZDialogTest, ProtectedProjectDisablesEveryChange)
{
    m_project->Watcher().SetWriteAllowed(false);
    TfrmKZList& dialog = OpenList();
    SelectKZ(1);
    // Row 1 is "B", unused and not at the top; without the protection it could be deleted and
    // moved up, so the disabled buttons come from the protection alone.
    for (const char* name : {"btnNewKZ", "btnDeleteKZ", "btnKZUp", "btnLoad", "btnNewGroupe"})
        EXPECT_FALSE(Get<QAbstractButton>(&dialog, name)->isEnabled()) << name;
    // Called directly because a disabled button swallows clicks: the methods have to refuse by
    // themselves. If MoveKZ worked, "B" would stand at index 0.
    dialog.MoveKZ(-1);
    dialog.NewKZClick();
    EXPECT_EQ(List().GetItem(0), m_a);
    EXPECT_EQ(List().Count(), 2);
    m_project->Watcher().SetWriteAllowed(true);
}

TEST_F(KZDialogTest, CalculateShowsTheTableWithTheTitle)
{
    RegisterKZDialogs(m_ui.ui());
    TShownTables windows;
    m_project->SetTableWindows(&windows);
    m_project->CalcTable().SetCalculated(1, true);
    for (const QString& title : {QString(), QStringLiteral("Mein Titel")}) {
        // Edit() blocks in a modal loop, so the clicks are queued first and run once that loop is
        // going. Capturing by reference is fine, as Edit() returns within the same pass.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmKZList*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            Get<QLineEdit>(dialog, "edtTitle")->setText(title);
            Click(dialog, "btnCalc");
        });
        EXPECT_TRUE(List().Edit());
    }
    // An empty title field gives the default "Kennzahlen"; a typed title is passed on unchanged.
    EXPECT_EQ(windows.titles, (std::vector<QString>{"Kennzahlen", "Mein Titel"}));

    // Closed with "Schließen": no table, positions renewed.
    List().Exchange(0, 1);
    QTimer::singleShot(0, [&] { Click(QApplication::activeModalWidget(), "btnOK"); });
    EXPECT_TRUE(List().Edit());
    EXPECT_EQ(windows.titles.size(), 2u);
    // After the exchange "A" stands at index 1, and its stored position has caught up with that.
    EXPECT_EQ(m_a->GetPosition(), 1);
}

TEST_F(KZDialogTest, LoadAndSaveThroughTheFileDialogs)
{
    TfrmKZList& dialog = OpenList();
    const QString file = m_folder.Path() + QStringLiteral("/export.knz");
    m_ui->fileNames.push_back(file);
    Click(&dialog, "btnSave");
    ASSERT_TRUE(QFile::exists(file));

    // Makes the list differ from the file, so that reading "A" again shows the load took place.
    // Two rows afterwards mean it replaced the figures instead of appending them.
    m_a->SetName(QStringLiteral("geändert"));
    testsupport::ClearWatchFlags(m_project->Watcher());
    m_ui->fileNames.push_back(file);
    Click(&dialog, "btnLoad");
    EXPECT_EQ(Rows(), (std::vector<QString>{"A", "B"}));
    // The expected formula is built from the handle "A" has after the load, so the reference has
    // to point to the loaded figure.
    EXPECT_EQ(List().GetItem(1)->GetFormula(), QStringLiteral("2*#%1#").arg(List().GetItem(0)->Handle()));
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());

    // A bad file says so and changes nothing.
    testsupport::WriteAll(file, QByteArray("\x01\x00", 2));
    m_ui->fileNames.push_back(file);
    Click(&dialog, "btnLoad");
    EXPECT_EQ(List().Count(), 2);
    // Exactly one message over the whole test: the save and the good load said nothing.
    EXPECT_EQ(m_ui->messages.size(), 1u);
}

TEST_F(KZDialogTest, EditorTakesPickedValuesAndStoresOnOk)
{
    m_ui->inputs.push_back(QStringLiteral("Gruppe"));
    ASSERT_NE(Groups().NewGroup(), nullptr);
    TfrmKZ editor(*m_a);
    editor.show();
    EXPECT_EQ(Get<QTreeWidget>(&editor, "tvwParam")->topLevelItemCount(), 6);

    TfrmMoreKZ picker(List(), false);
    auto* nodes = Get<QTreeView>(&picker, "tvwKT");
    auto* values = Get<QTreeWidget>(&picker, "tvwKA");
    EXPECT_TRUE(picker.Result().isEmpty());
    // Searches the whole tree from its first node and stops at one hit; without a hit value(0) is
    // an invalid index and the picker's result would not match.
    nodes->setCurrentIndex(nodes->model()
                               ->match(nodes->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Produkt A"), 1,
                                       Qt::MatchRecursive)
                               .value(0));
    values->setCurrentItem(values->findItems(QStringLiteral("GESAMT"), Qt::MatchRecursive).value(0));
    EXPECT_EQ(picker.Result(), QStringLiteral("KT : Produkt A, GESAMT"));

    Get<QLineEdit>(&editor, "edtName")->setText(QStringLiteral("Neu"));
    Get<QLineEdit>(&editor, "edtUnitName")->setText(QStringLiteral("€"));
    Get<QComboBox>(&editor, "cboGroupe")->setCurrentIndex(0);
    auto* field = editor.findChild<QTextEdit*>();
    field->clear();
    // Goes in at the cursor of the emptied field, so the three insertions form one sum of two
    // references.
    editor.Parser()->InsertReference(picker.Result());
    field->insertPlainText(QStringLiteral("+"));
    editor.Parser()->InsertReference(QStringLiteral("BIL : Eigenkapital"));
    Click(&editor, "btnOK");
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(m_a->GetName(), QStringLiteral("Neu"));
    EXPECT_EQ(m_a->GetDisplayName(), QStringLiteral("Neu [€]"));
    EXPECT_EQ(m_a->GetGroup(), Groups().GetItem(0)->GetId());
    const std::vector<structure::TReferable*> used = structure::ReferencedItems(m_a->GetFormula());
    ASSERT_EQ(used.size(), 2u);
    // "Eigenkapital (63)" from the list file carries the number 63, which is held in the upper 16
    // bits: 63 * 65536 = 4128768.
    EXPECT_TRUE(List().EncodedValueOf(used[1]->Handle()) == std::optional<std::int32_t>(63 << 16));

    // An unknown name keeps the dialog open with the panel's message.
    TfrmKZ again(*m_a);
    again.show();
    again.findChild<QTextEdit*>()->insertPlainText(QStringLiteral("+[gibt es nicht]"));
    Click(&again, "btnOK");
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_TRUE(again.Parser()->StatusText().contains(QStringLiteral("Undefinierte User-Funktion")));
}

// The editor's fields are one edit: OK marks once; a key figure without a
// name is refused at the name field and keeps what it had.
TEST_F(KZDialogTest, EditorAppliesItsFieldsOnceAndNeedsAName)
{
    TfrmKZ editor(*m_a);
    editor.show();
    Get<QLineEdit>(&editor, "edtName")->setText(QStringLiteral("Rendite"));
    Get<QLineEdit>(&editor, "edtUnitName")->setText(QStringLiteral("%"));
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    Click(&editor, "btnOK");
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(m_a->GetDisplayName(), QStringLiteral("Rendite [%]"));
    // Name and unit both changed, yet the watcher signalled once.
    EXPECT_EQ(status.count(), 1);

    TfrmKZ unnamed(*m_a);
    unnamed.show();
    // Blanks alone count as no name. The unit is changed as well, to show that a refusal stores
    // none of the fields.
    Get<QLineEdit>(&unnamed, "edtName")->setText(QStringLiteral("  "));
    Get<QLineEdit>(&unnamed, "edtUnitName")->setText(QStringLiteral("T€"));
    Click(&unnamed, "btnOK");
    EXPECT_NE(unnamed.result(), QDialog::Accepted);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Bitte geben Sie eine Bezeichnung für die Kennzahl ein.")});
    EXPECT_EQ(unnamed.focusWidget(), Get<QLineEdit>(&unnamed, "edtName"));
    EXPECT_EQ(m_a->GetDisplayName(), QStringLiteral("Rendite [%]"));
    // The spy still listens from the first editor, so an unchanged count means the refused OK
    // reported nothing.
    EXPECT_EQ(status.count(), 1);
}

TEST_F(KZDialogTest, MissingListRaisesWhenTheEditorOpens)
{
    SetKZListFileName(m_folder.Path() + QStringLiteral("/fehlt.lst"));
    // The exception comes from the constructor; the editor is not shown first.
    EXPECT_THROW(TfrmKZ editor(*m_a), platform::EInOutError);
}

} // namespace
