// The HTML export settings dialog driven through its controls.

#include "output/ui/htmlexportdlg.h"

#include "calc/kumufeld.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace output;

namespace {

// Runs the HTML export dialog against a project time of 24 months that starts in January 2027,
// with user input simulated by clicks and scripted answers. The fixture clears the stored settings
// first, so each of its tests starts as a new user. A test then clicks controls through the Click
// helper and reads the outcome from the dialog's lists, from Options() or from the written page.
// Choices travel between dialogs through the stored settings once OK is pressed. The size texts
// are checked apart, without a dialog.
const QString kOptions = QStringLiteral("Software/Kelvarion/Tivaro/Control/HTMLExport");
const QString kColours = QStringLiteral("Software/Kelvarion/Tivaro/Control/ColorsHTML");

// The member order matters: m_time is built from m_watch, so m_watch has to be declared before it.
class HtmlExportDlgTest : public ::testing::Test {
protected:
    HtmlExportDlgTest() : m_time(m_watch)
    {
        // Both groups go before a test builds its dialog; otherwise choices stored by an earlier
        // test would show up as defaults here.
        QSettings settings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
        settings.remove(kOptions);
        settings.remove(kColours);
        // Type 3 stands for months and 0 for years, so these 24 periods cover two years.
        m_time.SetPeriodType(3);
        m_time.SetBeginMonth(model::TTime::MonthIndex(1, 2027));
        m_time.SetPeriodCount(24);
    }

    template <class T> static T* Find(QWidget& dialog, const char* name)
    {
        // A missing child is recorded as a failure with its name, but the null pointer is still
        // returned: the fatal assertions of gtest need a void function and can't be used here.
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A click as the user gives it: the dialog shown, the control's page in
    // front.
    static void Click(QWidget* widget)
    {
        QWidget* dialog = widget->window();
        dialog->show();
        // A widget on a hidden tab gets no proper click, so the page that contains it is brought
        // forward. For a button outside the pages, such as OK, no page matches and the current one
        // stays.
        if (auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("PageControl"))) {
            for (int i = 0; i < pages->count(); ++i) {
                if (pages->widget(i)->isAncestorOf(widget))
                    pages->setCurrentIndex(i);
            }
        }
        // Showing and switching pages take effect through events; they have to run before the
        // widget's height is read and the click is sent.
        QApplication::processEvents();
        // Radio buttons and check boxes take clicks on their box and text,
        // at their left.
        const bool box = qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget);
        // A null QPoint makes QTest click the centre, which suits push buttons. On a wide check
        // box the centre can lie beyond the text and miss, hence the point 6 pixels from the left
        // at half height.
        QTest::mouseClick(widget, Qt::LeftButton, {}, box ? QPoint(6, widget->height() / 2) : QPoint());
    }

    // Counts fully checked rows; the tests compare it with the size of a block to see that no row
    // outside it was touched.
    static int Checked(const QListWidget* list)
    {
        int n = 0;
        for (int i = 0; i < list->count(); ++i)
            n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
        return n;
    }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watch;
    model::TTime m_time;
    // The first colour comes back as fixedColor and the third as negativeColor when the preview's
    // colours are chosen.
    const calc::TTableColors m_preview{0x112233, 0x445566, 0x778899};
};

TEST_F(HtmlExportDlgTest, AFreshUserGetsTheDefaults)
{
    THTMLExportDlg dialog(30, m_preview, &m_time);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "rbDVFarbe")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbPreview")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "cbExcel")->isChecked());
    EXPECT_EQ(Find<QPushButton>(dialog, "btnEigene1")->text(), QStringLiteral("Eigene Belegung 1"));
    EXPECT_EQ(Find<QPushButton>(dialog, "btnEigene2")->text(), QStringLiteral("Eigene Belegung 2"));
    // An assignment is a string with one digit for each table, '0' for unticked. It has 27 digits
    // although the list shows 26 rows.
    EXPECT_EQ(dialog.Assignment(0), QString(27, QLatin1Char('0')));
    // The pages of the project export, the periods first.
    auto* pages = Find<QTabWidget>(dialog, "PageControl");
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Perioden"));
    EXPECT_FALSE(Find<QCheckBox>(dialog, "cbCollapsed")->isEnabled());
    EXPECT_EQ(dialog.Periods()->count(), 24);
    EXPECT_EQ(dialog.Tables()->count(), 26);
    // The list keeps the dialog's own words where they differ from the pages' titles.
    EXPECT_EQ(dialog.Tables()->item(0)->text(), QStringLiteral("Parameter der Kostenrägerstruktur"));
    EXPECT_EQ(dialog.Tables()->item(22)->text(), QStringLiteral("Kostenträger - Kosten-Erlöse"));
    EXPECT_EQ(dialog.Tables()->item(24)->text(), QStringLiteral("Kostenstellen - Kosten / Erlöse"));

    // Options() is read after OK, with no table ticked: tableEntries is therefore the length of
    // the list, not the number of ticks. exportedPeriods is 25 for 24 listed periods.
    Click(Find<QPushButton>(dialog, "btnOK"));
    EXPECT_EQ(dialog.Options().fixedColor, 0x112233);
    EXPECT_EQ(dialog.Options().negativeColor, 0x778899);
    EXPECT_EQ(dialog.Options().withoutForm, 1);
    EXPECT_EQ(dialog.Options().oneSheet, 1);
    EXPECT_EQ(dialog.Options().tableEntries, 26);
    EXPECT_EQ(dialog.Options().exportedPeriods, 25);
    EXPECT_EQ(dialog.Options().periodKind, 3);
}

TEST_F(HtmlExportDlgTest, OverviewKindsAreNoFinerThanTheProjectsPeriods)
{
    {
        // The inner block ends this dialog before the project's time, which it was given by
        // pointer, is changed for the second half.
        THTMLExportDlg dialog(30, m_preview, &m_time);
        for (const char* name : {"rbYear", "rbHalfYear", "rbQuarter", "rbMonth"})
            EXPECT_TRUE(Find<QRadioButton>(dialog, name)->isEnabled()) << name;
        // Quarters of the 24 months: eight periods; the project keeps its own.
        Click(Find<QRadioButton>(dialog, "rbQuarter"));
        // 24 months divided by 3 give 8 quarters. The list is rebuilt at the click, without OK.
        EXPECT_EQ(dialog.Periods()->count(), 8);
        EXPECT_EQ(dialog.Options().periodKind, 2);
        // The choice must not reach the project's time object, which the dialog was given by
        // pointer and not as a copy.
        EXPECT_EQ(m_time.GetPeriodType(), 3);
        EXPECT_EQ(m_time.GetPeriodCount(), 24);
    }
    // With yearly periods there is nothing to split into months or quarters, so the year is the
    // one kind left to choose.
    m_time.SetPeriodType(0);
    m_time.SetPeriodCount(3);
    THTMLExportDlg dialog(30, m_preview, &m_time);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "rbYear")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(dialog, "rbYear")->isChecked());
    for (const char* name : {"rbHalfYear", "rbQuarter", "rbMonth"})
        EXPECT_FALSE(Find<QRadioButton>(dialog, name)->isEnabled()) << name;
}

TEST_F(HtmlExportDlgTest, GroupButtonsToggleTheirBlock)
{
    THTMLExportDlg dialog(30, m_preview, &m_time);
    QListWidget* tables = dialog.Tables();
    auto* liquidity = Find<QPushButton>(dialog, "btnLiquiditaet");
    // Row 5 lies inside the liquidity block, rows 4 to 8, so the block starts out partly checked.
    tables->item(5)->setCheckState(Qt::Checked);
    Click(liquidity); // some checked: all five
    EXPECT_EQ(Checked(tables), 5);
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(tables->item(i)->checkState(), Qt::Checked);
    Click(liquidity); // all checked: none
    EXPECT_EQ(Checked(tables), 0);
    Click(Find<QPushButton>(dialog, "btnParameter"));
    // The list was empty before this click, so the count is the size of the parameter block alone.
    EXPECT_EQ(Checked(tables), 6);
    Click(Find<QPushButton>(dialog, "btnAllTables"));
    EXPECT_EQ(Checked(tables), 26);
    Click(Find<QPushButton>(dialog, "btnClearTables"));
    EXPECT_EQ(Checked(tables), 0);

    // An own button takes the current checks and gives them back later.
    tables->item(2)->setCheckState(Qt::Checked);
    tables->item(16)->setCheckState(Qt::Checked);
    // The slots count from 0: slot 1 belongs to btnEigene2.
    dialog.TakeAssignment(1);
    // The digit at position i stands for row i, so the ones sit at positions 2 and 16.
    EXPECT_EQ(dialog.Assignment(1), QStringLiteral("001000000000000010000000000"));
    // The list is emptied first, so the two checks found afterwards can only come from the stored
    // assignment.
    Click(Find<QPushButton>(dialog, "btnClearTables"));
    Click(Find<QPushButton>(dialog, "btnEigene2"));
    EXPECT_EQ(Checked(tables), 2);
    EXPECT_EQ(tables->item(16)->checkState(), Qt::Checked);
    // The answer has to be queued before the call, because the prompt for the new name takes it
    // from the script.
    m_ui->inputs.push_back(QStringLiteral("Abschluss"));
    dialog.RenameOwnButton(1);
    EXPECT_EQ(Find<QPushButton>(dialog, "btnEigene2")->text(), QStringLiteral("Abschluss"));
}

TEST_F(HtmlExportDlgTest, ChoicesSurviveARestart)
{
    {
        THTMLExportDlg dialog(30, m_preview, &m_time);
        // Each click moves a control away from its default: preview goes off and Excel goes on.
        // Reading the defaults back could therefore not pass for stored choices.
        Click(Find<QRadioButton>(dialog, "rbOhneFarbe"));
        Click(Find<QCheckBox>(dialog, "cbPreview"));
        Click(Find<QCheckBox>(dialog, "cbExcel"));
        dialog.Tables()->item(3)->setCheckState(Qt::Checked);
        dialog.TakeAssignment(0);
        Click(Find<QPushButton>(dialog, "btnOK"));
        // Without colours the cells get a white ground and negative numbers black, whatever the
        // preview uses.
        EXPECT_EQ(dialog.Options().fixedColor, 0xFFFFFF);
        EXPECT_EQ(dialog.Options().negativeColor, 0);
        // Row i sets bit i of the mask, so row 3 alone gives 8.
        EXPECT_EQ(dialog.Options().tableMask, 1 << 3);
        EXPECT_EQ(dialog.Options().sideFile, 1);
    }
    THTMLExportDlg again(30, m_preview, &m_time);
    EXPECT_TRUE(Find<QRadioButton>(again, "rbOhneFarbe")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(again, "cbPreview")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(again, "cbExcel")->isChecked());
    EXPECT_EQ(again.Assignment(0), QStringLiteral("000100000000000000000000000"));
    // A cancelled dialog writes nothing.
    Click(Find<QCheckBox>(again, "cbPreview"));
    // The click before turned the preview on in this dialog; the third dialog still finds it off,
    // as the first one stored it.
    Click(Find<QPushButton>(again, "btnCancel"));
    THTMLExportDlg third(30, m_preview, &m_time);
    EXPECT_FALSE(Find<QCheckBox>(third, "cbPreview")->isChecked());
}

TEST_F(HtmlExportDlgTest, ExtraFilesRefuseUmlautsAndBlanksAndKeepTheOthers)
{
    testsupport::TempFolder folder;
    // The first name has an umlaut and the third a blank; the other two are acceptable.
    const QStringList names{QStringLiteral("Übersicht.html"), QStringLiteral("gute.html"),
                            QStringLiteral("mit blank.html"), QStringLiteral("zweite.htm")};
    QStringList paths;
    for (const QString& name : names) {
        paths << folder.File(name);
        // The content is 7 + 5 + 8 = 20 characters, which the size label below shows as "20 Byte";
        // its title is what the title label shows.
        testsupport::WriteAll(paths.back(), "<title>Seite</title>");
    }
    THTMLExportDlg dialog(30, m_preview, &m_time);
    // One queued list answers one call of AddExtraFiles: first all four files, then a file that is
    // already listed.
    m_ui->fileNameLists.push_back(paths);
    m_ui->fileNameLists.push_back({paths[1]});
    dialog.AddExtraFiles();
    // Two of four files are refused with a message each, and the rest keep their order. The
    // assertion ends the test here if rows are missing, since the next lines use them.
    ASSERT_EQ(dialog.ExtraFiles()->count(), 2);
    EXPECT_EQ(dialog.ExtraFiles()->item(0)->text(), paths[1]);
    EXPECT_EQ(dialog.ExtraFiles()->item(1)->text(), paths[3]);
    ASSERT_EQ(m_ui->messages.size(), 2u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Dateiname darf keinen Umlaut, Sonder- oder Leerzeichen "
                                                     "enthalten, Datei ")
                                          + paths[0] + QStringLiteral(" wird nicht hinzugefügt."));
    dialog.AddExtraFiles();
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Datei ") + paths[1] + QStringLiteral(" ist schon vorhanden."));
    EXPECT_EQ(dialog.ExtraFiles()->count(), 2);

    auto* exclude = Find<QPushButton>(dialog, "btnExclude");
    EXPECT_FALSE(exclude->isEnabled());
    // Selecting a row enables the exclude button and fills the labels from that file.
    dialog.ExtraFiles()->setCurrentRow(1);
    EXPECT_EQ(Find<QLabel>(dialog, "lblTitle")->text(), QStringLiteral("Seite"));
    EXPECT_EQ(Find<QLabel>(dialog, "lblSize")->text(), QStringLiteral("20 Byte"));
    Click(exclude);
    EXPECT_EQ(dialog.ExtraFiles()->count(), 1);
    // After the last row is removed the selection moves to the remaining one.
    EXPECT_EQ(dialog.ExtraFiles()->currentRow(), 0);
}

TEST_F(HtmlExportDlgTest, OneTableWritesTheColumnsLeftTicked)
{
    calc::TKumuFeld table;
    for (const char* title : {"Ist", "Plan", "Abweichung"})
        table.AddColumn(0, QString::fromLatin1(title), false);
    table.AddRow(0, QStringLiteral("Umsatz"));
    // The values stand in columns 1 to 3 of row 1, while the dialog's column list counts from 0:
    // its item 1 is "Plan", column 2 of the table.
    table.SetText(1, 1, QStringLiteral("IST-WERT"));
    table.SetText(1, 2, QStringLiteral("PLAN-WERT"));
    table.SetText(1, 3, QStringLiteral("ABW-WERT"));
    // Registering makes ExportHTML open this dialog; the callback hands it the preview's colours.
    RegisterHtmlExportDlg(m_ui.ui(), [this] { return m_preview; });
    testsupport::TempFolder folder;
    const QString page = folder.File(QStringLiteral("umsatz.html"));
    m_ui->fileNames.push_back(page);
    // The user unticks "Plan" and confirms.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<THTMLExportDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Columns()->item(1)->setCheckState(Qt::Unchecked);
        Click(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")));
    });
    table.ExportHTML(QStringLiteral("Umsatz"), 2, QStringLiteral("Firma.tvr"));
    const QByteArray bytes = testsupport::ReadAll(page);
    EXPECT_TRUE(bytes.contains("IST-WERT"));
    EXPECT_FALSE(bytes.contains("PLAN-WERT"));
    EXPECT_TRUE(bytes.contains("ABW-WERT"));
    // The page title joins the table's title with the project's file name without its ending.
    EXPECT_TRUE(bytes.contains("Umsatz von Projekt Firma"));
    EXPECT_EQ(m_ui->openedDocuments, QStringList{page});
}

TEST(HtmlExportSize, SizeTexts)
{
    EXPECT_EQ(HtmlFileSizeText(0), QStringLiteral("0 Byte"));
    EXPECT_EQ(HtmlFileSizeText(1023), QStringLiteral("1023 Byte"));
    EXPECT_EQ(HtmlFileSizeText(1024), QStringLiteral("1 kByte"));
    // The remainder is cut off, not rounded or shown: 7 bytes over 5 MByte still read "5 MByte".
    EXPECT_EQ(HtmlFileSizeText(5 * 1024 * 1024 + 7), QStringLiteral("5 MByte"));
    // The LL suffix is needed because 3 * 1024 * 1024 * 1024 = 3221225472 exceeds a 32-bit int.
    EXPECT_EQ(HtmlFileSizeText(3LL * 1024 * 1024 * 1024), QStringLiteral("3 GByte"));
}

} // namespace
