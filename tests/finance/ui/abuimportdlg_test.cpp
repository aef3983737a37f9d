// The import wizard and the export dialog as a user drives them: a file
// split at the chosen separator, columns assigned to fields, the import
// with a failed row corrected in the error list, and an export written
// with the dialog's choice, which the settings keep.

#include "finance/ui/abuexportdlg.h"
#include "finance/ui/abuimportdlg.h"

#include "calc/ui/barwindow.h"
#include "calc/ui/calcwindow.h"

#include "calc/run/project.h"
#include "finance/abuadapter.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/combobox.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace finance;
using uitest::Child;

namespace {

class AssetImportDialogTest : public ::testing::Test {
protected:
    AssetImportDialogTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = calc::CreateModelObjects(m_folder.Path(), 3);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt"));
    }
    ~AssetImportDialogTest() override
    {
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    TAbus& Abus() { return m_project->AssetRegister(); }

    QStringList Names()
    {
        TAssetAdapters adapters(Abus(), *m_project);
        adapters.Load();
        QStringList names;
        for (int i = 0; i < adapters.Assets().Count(); ++i)
            names << adapters.Assets().GetItem(i)->Name + QLatin1Char('|') + adapters.Assets().GetItem(i)->GetKSTName();
        return names;
    }

    static void Click(QWidget& window, const char* name)
    {
        auto* button = Child<QPushButton>(window, name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
};

TEST_F(AssetImportDialogTest, ColumnsAreAssignedAndAFailedRowIsCorrectedInTheErrorList)
{
    TAnlagenImportDlg wizard(Abus(), QStringLiteral("a.csv"),
                             QStringLiteral("Name,Betrag,Datum,ND,Stelle\r\nPresse,100,1.2002,12,Werkstatt\r\n"
                                            ",200,1.2002,12,Werkstatt\r\n"));
    uitest::ShowActive(wizard);
    auto* table = Child<QTableWidget>(wizard, "StringGrid1");
    EXPECT_EQ(table->columnCount(), 1); // split at ";" first
    QTest::mouseClick(Child<QRadioButton>(wizard, "rbSeparator2"), Qt::LeftButton); // "  Komma"
    ASSERT_EQ(table->columnCount(), 5);
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("Stelle"));
    Click(wizard, "btnNext");
    EXPECT_EQ(wizard.Step(), 1);

    // Start without the required fields: the message names them.
    Click(wizard, "btnNext");
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_TRUE(m_ui->messages.back().text.contains(QStringLiteral("Kostenstelle")));

    auto* field = Child<QComboBox>(wizard, "cboField");
    // The field list is the program's own combo box: the required fields in
    // red, one of Zugang and Inbetriebnahme in dark red.
    const auto* list = wizard.findChild<platform::ui::TKwiComboBox*>(QStringLiteral("kwiField"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Combo(), field);
    EXPECT_EQ(list->Items().Count(), kImportFieldCount);
    EXPECT_EQ(list->Items().GetFontColor(kImpName), QColor(255, 0, 0));
    EXPECT_EQ(list->Items().GetFontColor(kImpZugang), QColor(128, 0, 0));
    EXPECT_FALSE(list->Items().GetFontColor(kImpNummer).isValid());
    const int fields[] = {kImpName, kImpInvest, kImpZugang, kImpNutzungsdauer, kImpKostenstelle};
    for (int column = 0; column < 5; ++column) {
        table->setCurrentCell(0, column);
        Choose(field, fields[column]);
    }
    EXPECT_EQ(wizard.Mapping().column[kImpKostenstelle], 5);
    // Assigning the name column as a date asks; No keeps the assignment.
    m_ui->answers.push_back(platform::MbNo);
    table->setCurrentCell(0, 0);
    Choose(field, kImpAbgang);
    EXPECT_EQ(wizard.Mapping().column[kImpName], 1);
    EXPECT_EQ(wizard.Mapping().column[kImpAbgang], 0);

    m_ui->answers.push_back(platform::MbYes); // edit the error list
    Click(wizard, "btnNext");
    EXPECT_TRUE(m_ui->messages.back().text.startsWith(
        QStringLiteral("Es wurden 1 Anlagen importiert\r\n1 Anlage konnten nicht importiert werden.")));
    EXPECT_EQ(Names(), (QStringList{"Presse|Werkstatt"}));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Fehlerhafte Einträge"));
    EXPECT_EQ(table->item(0, 0)->background().color(), QColor(255, 0, 0));

    // The wizard that gave way to the progress window is back in front.
    EXPECT_TRUE(wizard.isVisible());
    uitest::ShowActive(wizard);
    table->item(0, 0)->setText(QStringLiteral("Stanze"));
    Click(wizard, "btnNext");
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Es wurden 1 Anlagen importiert"));
    EXPECT_EQ(Names(), (QStringList{"Presse|Werkstatt", "Stanze|Werkstatt"}));
    EXPECT_FALSE(wizard.isVisible());
}

// While the import runs the wizard gives way to the progress window
// "Anlagen Import", which names each step, the error list's too; the wizard
// comes back with the error list.
TEST_F(AssetImportDialogTest, TheImportShowsItsStepsInTheProgressWindow)
{
    calc::RegisterCalcWindows(platform::Ui());
    QStringList lines{QStringLiteral("Name;Betrag;Datum;ND;Stelle")};
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("A%1;%2;1.2002;12;Werkstatt").arg(i).arg(i == 7 ? QStringLiteral("viel") : QStringLiteral("5"));
    TAnlagenImportDlg wizard(Abus(), QStringLiteral("a.csv"), lines.join(QLatin1Char('\n')));
    uitest::ShowActive(wizard);
    Click(wizard, "btnNext");
    auto* table = Child<QTableWidget>(wizard, "StringGrid1");
    auto* field = Child<QComboBox>(wizard, "cboField");
    const int fields[] = {kImpName, kImpInvest, kImpZugang, kImpNutzungsdauer, kImpKostenstelle};
    for (int column = 0; column < 5; ++column) {
        table->setCurrentCell(0, column);
        Choose(field, fields[column]);
    }

    QStringList steps;
    bool wizardShown = false;
    int largest = 0;
    m_ui->onProcessEvents = [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* bar = qobject_cast<calc::TBarWindow*>(window);
            if (!bar || !bar->isVisible() || !bar->Bar() || bar->Bar()->Text().isEmpty())
                continue;
            EXPECT_EQ(bar->windowTitle(), QStringLiteral("Anlagen Import"));
            EXPECT_EQ(bar->Bar()->Maximum(), 300);
            largest = std::max(largest, bar->Bar()->GetPosition());
            if (steps.isEmpty() || steps.back() != bar->Bar()->Text())
                steps << bar->Bar()->Text();
            wizardShown = wizardShown || wizard.isVisible();
        }
    };
    m_ui->answers.push_back(platform::MbYes); // edit the error list
    Click(wizard, "btnNext");
    m_ui->onProcessEvents = nullptr;
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Einlesen und überprüfen der Daten "),
                                  QStringLiteral("Erzeugen der Kostenstellen "), QStringLiteral("Erzeugen der Anlagegruppen"),
                                  QStringLiteral("Anlegen der Kostenstellen"), QStringLiteral("Anlegen der Anlagegruppen"),
                                  QStringLiteral("Anlegen der Anlagen"), QStringLiteral("Fehlerliste wird erstellt")}));
    EXPECT_EQ(largest, 300);
    EXPECT_FALSE(wizardShown);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Fehlerhafte Einträge"));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<calc::TBarWindow*>(window) && window->isVisible());
}

// Rows that broke a rule come back with the offending cell in red, which
// says why; the line under the grid says it for the current row. A cell
// corrected loses its mark, and the corrected rows go in with "OK".
TEST_F(AssetImportDialogTest, TheErrorListMarksTheCellThatBrokeARuleAndSaysWhy)
{
    TAnlagenImportDlg wizard(Abus(), QStringLiteral("a.csv"),
                             QStringLiteral("Name;Betrag;Datum;ND;Stelle\r\n"
                                            "Presse;-100;1.2002;12;Werkstatt\r\n"
                                            "Regal;100;1.2002;-12;Werkstatt\r\n"
                                            " ;100;1.2002;12;Werkstatt\r\n"
                                            "Riese;1e308;1.2002;12;Werkstatt\r\n"
                                            "Gut;1;1.2002;12;Werkstatt\r\n"));
    uitest::ShowActive(wizard);
    Click(wizard, "btnNext");
    auto* table = Child<QTableWidget>(wizard, "StringGrid1");
    auto* field = Child<QComboBox>(wizard, "cboField");
    const int fields[] = {kImpName, kImpInvest, kImpZugang, kImpNutzungsdauer, kImpKostenstelle};
    for (int column = 0; column < 5; ++column) {
        table->setCurrentCell(0, column);
        Choose(field, fields[column]);
    }
    m_ui->answers.push_back(platform::MbYes); // edit the error list
    Click(wizard, "btnNext");
    EXPECT_EQ(Names(), (QStringList{"Gut|Werkstatt"}));
    ASSERT_EQ(table->rowCount(), 4);
    uitest::ShowActive(wizard);
    const QColor red(255, 0, 0);
    const struct {
        int row, column;
        const char* why;
    } marked[] = {{0, 1, "Die Investitionssumme darf nicht negativ sein."},
                  {1, 3, "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
                  {2, 0, "Die Anlage hat keinen Namen."},
                  {3, 1, "Die Investitionssumme ist zu groß: ein Betrag darf höchstens 1,7E+38 sein."}};
    for (const auto& m : marked) {
        for (int column = 0; column < 5; ++column) {
            const QTableWidgetItem* item = table->item(m.row, column);
            EXPECT_EQ(item->background().color() == red, column == m.column) << m.row << "/" << column;
        }
        EXPECT_EQ(table->item(m.row, m.column)->toolTip(), QString::fromUtf8(m.why));
    }
    auto* why = Child<QLabel>(wizard, "lblFehler");
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), QStringLiteral("Zeile 1: Die Investitionssumme darf nicht negativ sein."));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(3, 2)).center());
    EXPECT_EQ(why->text(),
              QString::fromUtf8("Zeile 4: Die Investitionssumme ist zu groß: ein Betrag darf höchstens 1,7E+38 sein."));

    table->item(0, 1)->setText(QStringLiteral("100"));
    EXPECT_NE(table->item(0, 1)->background().color(), red);
    table->item(3, 1)->setText(QStringLiteral("1e30"));
    m_ui->answers.push_back(platform::MbYes);
    Click(wizard, "btnNext");
    QStringList names = Names();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Gut|Werkstatt", "Presse|Werkstatt", "Riese|Werkstatt"}));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(why->text(), QStringLiteral("Zeile 1: Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."));
}

// The file of the error-list tests: "Gut" goes in; the others fail, at an
// investment and a life that are no number, a point in an Eigenleistung and
// a point in a Preissteigerung. The empty optional amounts read as 0.
const char* const kFaultyFile = "Name;Betrag;Eigenleistung;Datum;ND;Stelle;Erlös;Preis\r\n"
                                "Presse;abc;;1.2002;x;Werkstatt;;\r\n"
                                "Regal;100;1.5;1.2002;12;Werkstatt;;\r\n"
                                "Stuhl;100;;1.2002;12;Werkstatt;;2.5\r\n"
                                "Gut;1;;1.2002;12;Werkstatt;;2,5\r\n";
const int kFaultyFields[] = {kImpName,          kImpInvest,       kImpEigenleistung, kImpZugang,
                             kImpNutzungsdauer, kImpKostenstelle, kImpErloes,        kImpPreissteigerung};

class AssetImportErrorListTest : public AssetImportDialogTest {
protected:
    // The wizard on the file, its columns assigned through the field box
    // after a click on each column's cell, imported, in the error list.
    void OpenErrorList(const QString& file,
                       const std::vector<int>& fields = {std::begin(kFaultyFields), std::end(kFaultyFields)})
    {
        m_wizard = std::make_unique<TAnlagenImportDlg>(Abus(), QStringLiteral("a.csv"), file);
        uitest::ShowActive(*m_wizard);
        Click(*m_wizard, "btnNext");
        m_table = Child<QTableWidget>(*m_wizard, "StringGrid1");
        m_field = Child<QComboBox>(*m_wizard, "cboField");
        m_why = Child<QLabel>(*m_wizard, "lblFehler");
        for (int column = 0; column < int(fields.size()); ++column) {
            ClickCell(0, column);
            Choose(m_field, fields[std::size_t(column)]);
        }
        m_ui->answers.push_back(platform::MbYes); // edit the error list
        Click(*m_wizard, "btnNext");
        uitest::ShowActive(*m_wizard);
    }

    void ClickCell(int row, int column)
    {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(row, column)).center());
        EXPECT_EQ(m_table->currentRow(), row);
        EXPECT_EQ(m_table->currentColumn(), column);
    }

    // As the user corrects a cell: a click on it (which opens the editor,
    // on the cell already current once the time of a double click is
    // over), the new text typed over the old one and Enter.
    void Correct(int row, int column, const QString& text)
    {
        ClickCell(row, column);
        const auto editor = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }, 2000)) << row << "/" << column;
        editor()->selectAll();
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QTest::keyClicks(editor(), text);
        QTest::keyClick(editor(), Qt::Key_Return);
        // The grid takes the editor's text in its next round of events.
        QApplication::processEvents();
        EXPECT_EQ(m_table->item(row, column)->text(), text);
    }

    // The columns (from 0) of the row whose cells are red.
    std::vector<int> RedColumns(int row) const
    {
        std::vector<int> red;
        for (int column = 0; column < m_table->columnCount(); ++column)
            if (m_table->item(row, column)->background().color() == QColor(255, 0, 0))
                red.push_back(column);
        return red;
    }

    std::unique_ptr<TAnlagenImportDlg> m_wizard;
    QTableWidget* m_table = nullptr;
    QComboBox* m_field = nullptr;
    QLabel* m_why = nullptr;
};

// Red are the cells the import refuses, an empty optional amount is none of
// them.
TEST_F(AssetImportErrorListTest, OnlyTheCellsTheImportRefusesAreRed)
{
    OpenErrorList(QString::fromUtf8(kFaultyFile));
    EXPECT_EQ(Names(), (QStringList{"Gut|Werkstatt"}));
    ASSERT_EQ(m_table->rowCount(), 3);
    EXPECT_EQ(RedColumns(0), (std::vector<int>{1, 4}));
    EXPECT_EQ(RedColumns(1), (std::vector<int>{2}));
    EXPECT_EQ(RedColumns(2), (std::vector<int>{7}));
    EXPECT_EQ(m_table->item(1, 2)->toolTip(), QStringLiteral("Die Eigenleistung ist keine Zahl."));
    EXPECT_EQ(m_why->text(), QStringLiteral("Zeile 1: Die Investsumme ist keine Zahl."));
}

// After each correction the line under the grid and the marks say what is
// at fault in the row now: a cell still wrong stays red, the row's next
// fault comes up, a row that reads says nothing; the corrected rows go in.
TEST_F(AssetImportErrorListTest, ACorrectionShowsWhatIsAtFaultNow)
{
    OpenErrorList(QString::fromUtf8(kFaultyFile));
    ASSERT_EQ(m_table->rowCount(), 3);
    const struct {
        int row, column;
        const char* text;
        const char* why; // the line under the grid
        std::vector<int> red;
    } steps[] = {
        {0, 1, "xyz", "Zeile 1: Die Investsumme ist keine Zahl.", {1, 4}},
        {0, 1, "100", "Zeile 1: Die Nutzungsdauer ist keine Zahl.", {4}},
        {0, 4, "12", "", {}},
        {1, 1, "-100", "Zeile 2: Die Eigenleistung ist keine Zahl.", {2}},
        {1, 2, "1,5", "Zeile 2: Die Investitionssumme darf nicht negativ sein.", {1}},
        {1, 1, "100", "", {}},
        {2, 7, "", "", {}},
    };
    for (const auto& step : steps) {
        Correct(step.row, step.column, QString::fromUtf8(step.text));
        EXPECT_EQ(m_why->text(), QString::fromUtf8(step.why)) << step.row << "/" << step.column << " " << step.text;
        EXPECT_EQ(RedColumns(step.row), step.red) << step.row << "/" << step.column << " " << step.text;
    }
    EXPECT_EQ(m_table->item(1, 1)->toolTip(), QString());
    ClickCell(0, 3);
    EXPECT_EQ(m_why->text(), QString());

    Click(*m_wizard, "btnNext");
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Es wurden 3 Anlagen importiert"));
    QStringList names = Names();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Gut|Werkstatt", "Presse|Werkstatt", "Regal|Werkstatt", "Stuhl|Werkstatt"}));
}

// A disposal date that is no date comes back red with its message, and so
// does an asset number that is no whole number; an empty asset number,
// commissioning or disposal is no fault and not red. Corrected, the row
// goes in with the disposal month typed.
TEST_F(AssetImportErrorListTest, ADisposalDateThatIsNoDateComesBackRedUntilItIsOne)
{
    OpenErrorList(QStringLiteral("Name;Nr;Betrag;Datum;Start;ND;Stelle;Abgang\r\n"
                                 "Presse;1;100;1.2002;;12;Werkstatt;Juni 2003\r\n"
                                 "Regal;;100;1.2002;;x;Werkstatt;\r\n"
                                 "Tisch;A-1;100;1.2002;;12;Werkstatt;\r\n"),
                  {kImpName, kImpNummer, kImpInvest, kImpZugang, kImpInbetriebnahme, kImpNutzungsdauer,
                   kImpKostenstelle, kImpAbgang});
    EXPECT_TRUE(Names().isEmpty());
    ASSERT_EQ(m_table->rowCount(), 3);
    EXPECT_EQ(RedColumns(0), (std::vector<int>{7}));
    EXPECT_EQ(RedColumns(1), (std::vector<int>{5}));
    EXPECT_EQ(RedColumns(2), (std::vector<int>{1}));
    EXPECT_EQ(m_why->text(), QStringLiteral("Zeile 1: Das Abgangsdatum ist kein Datum."));
    EXPECT_EQ(m_table->item(2, 1)->toolTip(), QStringLiteral("Die Anlagennummer ist keine ganze Zahl."));

    Correct(0, 7, QStringLiteral("15.6.2003"));
    EXPECT_EQ(m_why->text(), QString());
    EXPECT_EQ(RedColumns(0), (std::vector<int>{}));
    Correct(1, 5, QStringLiteral("12"));
    Correct(2, 1, QString());
    EXPECT_EQ(RedColumns(2), (std::vector<int>{}));
    Click(*m_wizard, "btnNext");
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Es wurden 3 Anlagen importiert"));

    TAssetAdapters adapters(Abus(), *m_project);
    adapters.Load();
    ASSERT_EQ(adapters.Assets().Count(), 3);
    for (int i = 0; i < adapters.Assets().Count(); ++i) {
        const TAnlageItem& a = *adapters.Assets().GetItem(i);
        EXPECT_EQ(a.VorzeitigerAbgang, a.Name == QStringLiteral("Presse")) << a.Name.toStdString();
        if (a.VorzeitigerAbgang)
            EXPECT_EQ(a.Abgang, QDate(2003, 6, 1));
    }
}

// Enter on a cell of the error list opens it for the correction, as the
// help line says, and does not run the import as "OK" would.
TEST_F(AssetImportErrorListTest, EnterOnACellOpensItForTheCorrection)
{
    OpenErrorList(QString::fromUtf8(kFaultyFile));
    const std::size_t shown = m_ui->messages.size();
    ClickCell(0, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // closes the editor the click opened
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), m_table);
    QTest::keyClick(m_table, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("100"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(m_ui->messages.size(), shown);
    EXPECT_EQ(m_table->rowCount(), 3);
    EXPECT_EQ(m_table->item(0, 1)->text(), QStringLiteral("100"));
    EXPECT_EQ(m_why->text(), QStringLiteral("Zeile 1: Die Nutzungsdauer ist keine Zahl."));
}

// A row that read but could not be written keeps what the writing said
// until the cell it names is corrected: reading the row again cannot tell.
TEST_F(AssetImportErrorListTest, AFaultOfWritingStaysUntilItsCellIsCorrected)
{
    structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
    structure::TNodeData* parent = structure::NodeDataOf(kst.FindNodeById(10));
    ASSERT_TRUE(parent);
    parent->SetSubdividable(false);
    OpenErrorList(QStringLiteral("Name;Betrag;Eigenleistung;Datum;ND;Stelle;Erlös;Preis\r\n"
                                 "Presse;1;;1.2002;12;Lager;;\r\n"));
    ASSERT_EQ(m_table->rowCount(), 1);
    const QString cannot = QStringLiteral("Zeile 1: Die Kostenstelle kann nicht angelegt werden.");
    EXPECT_EQ(m_why->text(), cannot);
    Correct(0, 0, QStringLiteral("Stanze"));
    EXPECT_EQ(m_why->text(), cannot);
    EXPECT_EQ(RedColumns(0), (std::vector<int>{5}));
    Correct(0, 5, QStringLiteral("Werkstatt"));
    EXPECT_EQ(m_why->text(), QString());
    EXPECT_EQ(RedColumns(0), (std::vector<int>{}));
}

// The boxes "Feldname" and "Anlagenfeld" name the column of the current
// cell, in the assignment and in the error list, where a field chosen goes
// to that column.
TEST_F(AssetImportErrorListTest, TheFieldBoxesNameTheColumnOfTheCurrentCell)
{
    OpenErrorList(QString::fromUtf8(kFaultyFile));
    auto* name = Child<QLineEdit>(*m_wizard, "edtFieldName");
    const QStringList headers{"Name", "Betrag", "Eigenleistung", "Datum", "ND", "Stelle", "Erlös", "Preis"};
    for (const int row : {2, 0})
        for (int column = 0; column < int(std::size(kFaultyFields)); ++column) {
            ClickCell(row, column);
            EXPECT_EQ(name->text(), headers[column]) << row << "/" << column;
            EXPECT_EQ(m_field->currentIndex(), kFaultyFields[column]) << row << "/" << column;
        }
    ClickCell(1, 6);
    Choose(m_field, kImpNone);
    EXPECT_EQ(m_wizard->Mapping().column[kImpErloes], 0);
    EXPECT_EQ(m_wizard->Mapping().column[kImpPreissteigerung], 8);
    ClickCell(1, 3);
    EXPECT_EQ(name->text(), QStringLiteral("Datum"));
    EXPECT_EQ(m_field->currentIndex(), kImpZugang);

    // A required field taken away there is named on "OK", and the error
    // list stays as it was, for the field to be assigned again.
    ClickCell(0, 5);
    Choose(m_field, kImpNone);
    Click(*m_wizard, "btnNext");
    EXPECT_TRUE(m_ui->messages.back().text.contains(QStringLiteral("Kostenstelle")));
    EXPECT_EQ(m_wizard->windowTitle(), QStringLiteral("Fehlerhafte Einträge"));
    EXPECT_TRUE(m_why->isVisible());
    EXPECT_EQ(m_why->text(), QStringLiteral("Zeile 1: Die Investsumme ist keine Zahl."));
    EXPECT_EQ(m_table->editTriggers(), QAbstractItemView::AllEditTriggers);
    Choose(m_field, kImpKostenstelle);
    EXPECT_EQ(m_wizard->Mapping().column[kImpKostenstelle], 6);
}

TEST_F(AssetImportDialogTest, AProtectedProjectImportsNothing)
{
    m_project->Watcher().SetWriteAllowed(false);
    TAnlagenImportDlg wizard(Abus(), QStringLiteral("a.csv"), QStringLiteral("a;1;1.2002;12;Werkstatt"));
    uitest::ShowActive(wizard);
    Click(wizard, "btnNext");
    EXPECT_FALSE(Child<QPushButton>(wizard, "btnNext")->isEnabled());
    m_project->Watcher().SetWriteAllowed(true);
}

TEST_F(AssetImportDialogTest, TheExportWritesTheChosenFileAndKeepsTheChoice)
{
    aburuntest::AddGroup(Abus(), aburuntest::TGroup(QStringLiteral("G"), structure::NodeDataOf(
                                                        m_project->Strukt(structure::StructureKind::KST).Root()->GetFirstChild())->GetId()),
                         {aburuntest::TAsset(QStringLiteral("A"), 10, aburuntest::Month(1, 2002),
                                             aburuntest::Month(1, 2002), 12)});
    const QString path = m_folder.File(QStringLiteral("out.csv"));
    {
        TAnlagenExportDlg dialog(Abus());
        uitest::ShowActive(dialog);
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbCSV"), Qt::LeftButton);
        EXPECT_TRUE(Child<QComboBox>(dialog, "cbTrenner")->isEnabled());
        QTest::mouseClick(Child<QPushButton>(dialog, "btnNone"), Qt::LeftButton);
        Child<QComboBox>(dialog, "cbTextKZ")->setCurrentText(QStringLiteral("<kein>"));
        m_ui->fileNames.push_back(path);
        Click(dialog, "btnOK");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(testsupport::ReadAll(path), QByteArray("Anlagename\r\nA"));
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Es wurden 1 Anlagen exportiert"));

    // The next dialog starts with the choice.
    TAnlagenExportDlg again(Abus());
    EXPECT_TRUE(Child<QRadioButton>(again, "rbCSV")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(again, "cbInvest")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(again, "cbName")->isChecked());
    QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"))
        .remove(QStringLiteral("Software/Kelvarion/Tivaro/Control/Import/Export"));
}

} // namespace
